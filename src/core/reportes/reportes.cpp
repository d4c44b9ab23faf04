#include "core/reportes/reportes.h"
#include "core/reportes/ventas_por_medio.h"

#include "core/base/archivos.h"
#include "core/base/db.h"
#include "core/base/formato.h"
#include "core/reportes/vencimientos.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace pos {

namespace {

using A = Alineacion;

// Fixed decimals written the same whatever the process locale says, the
// rounding being that of the exact stored double, ties to even. Writes into
// `buf` and returns the length; "-0.00" comes out as "0.00", no negative amount.
int decimales_en(char* buf, std::size_t tam, double x, int n) {
    if (!std::isfinite(x)) x = 0.0;
    const auto r = std::to_chars(buf, buf + tam, x, std::chars_format::fixed, n);
    int largo = static_cast<int>(r.ptr - buf);
    if (buf[0] == '-' && std::all_of(buf + 1, buf + largo, [](char c) { return c == '0' || c == '.'; })) {
        std::memmove(buf, buf + 1, --largo);
    }
    return largo;
}

// The report tables write a hundred thousand rows of amounts: each text is
// built in a buffer and becomes a QString once.
QString decimales(double x, int n, char sufijo = 0) {
    char buf[400];
    int largo = decimales_en(buf, sizeof buf - 1, x, n);
    if (sufijo) buf[largo++] = sufijo;
    return QString::fromLatin1(buf, largo);
}

QString dos_dec(double x) { return decimales(x, 2); }
QString un_dec(double x) { return decimales(x, 1); }
// A share written as the amounts beside it are: "12,8 %", "1.234,5 %".
QString texto_porcentaje(double x) {
    QString s = decimales(x, 1);
    const int punto = s.indexOf('.');
    s[punto] = ',';
    const int inicio = s.startsWith('-') ? 1 : 0;
    for (int i = punto - 3; i > inicio; i -= 3) s.insert(i, '.');
    return s + QStringLiteral(" %");
}
QString entero(long long n) { return QString::number(n); }

QString texto_iso(const QDate& fecha) { return fecha.toString(QStringLiteral("yyyy-MM-dd")); }
QDate hoy_o(std::optional<QDate> hoy) { return hoy.value_or(QDate::currentDate()); }

// "YYYY-MM-DD..." as dd/mm/yyyy (or dd/mm); other texts as they are.
QString dia_de_texto(const QString& iso, bool con_anio) {
    if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-') return iso;
    const QString dm = iso.mid(8, 2) + '/' + iso.mid(5, 2);
    return con_anio ? dm + '/' + iso.left(4) : dm;
}

QString sufijo_rango(const RangoFechas& r) { return texto_iso(r.desde) + QStringLiteral("_a_") + texto_iso(r.hasta); }

Reporte nuevo(int tab) {
    Reporte r;
    r.columnas = columnas_reporte(tab);
    r.exportacion.nombre = nombre_tab(tab);
    return r;
}

// Article ids below this index tables directly; larger ones go to a hash table.
constexpr long long ID_DIRECTO_MAXIMO = 1 << 24;

struct VentasArticulo {
    long long articulo_id = 0;
    double cantidad = 0.0;
    double importe = 0.0;
    double costo = 0.0;  // line cost × quantity, summed
    bool vendido = false;
};

struct LineasDelRango {
    std::vector<VentasArticulo> por_articulo;  // one per article sold
    double unidades = 0.0;                     // every line of the range
};

// The stretches of the summary that cover a range of whole days: the whole
// months inside it from the monthly sums, the days before and after them from
// the daily ones.
struct TramosResumen {
    std::optional<std::pair<QString, QString>> meses;  // "yyyy-MM", both included
    std::vector<std::pair<QString, QString>> dias;     // "yyyy-MM-dd", both included
};

TramosResumen tramos_de(const QDate& desde, const QDate& hasta) {
    TramosResumen t;
    if (!desde.isValid() || !hasta.isValid() || hasta < desde) return t;
    const QDate primer_mes = desde.day() == 1 ? desde : QDate(desde.year(), desde.month(), 1).addMonths(1);
    const QDate fin_ultimo_mes =
        hasta.day() == hasta.daysInMonth() ? hasta : QDate(hasta.year(), hasta.month(), 1).addDays(-1);
    if (primer_mes > fin_ultimo_mes) {
        t.dias.emplace_back(texto_iso(desde), texto_iso(hasta));
        return t;
    }
    const auto mes = [](const QDate& d) { return d.toString(QStringLiteral("yyyy-MM")); };
    t.meses.emplace(mes(primer_mes), mes(fin_ultimo_mes));
    if (desde < primer_mes) t.dias.emplace_back(texto_iso(desde), texto_iso(primer_mes.addDays(-1)));
    if (fin_ultimo_mes < hasta) t.dias.emplace_back(texto_iso(fin_ultimo_mes.addDays(1)), texto_iso(hasta));
    return t;
}

// What each article sold in the range, from the per-day and per-month sums the
// file keeps (see the start-up steps). Article ids are small and dense: the sums
// sit in a table indexed by the id itself, with a hash table for an id too large.
LineasDelRango lineas_del_rango(Db& db, const RangoFechas& r) {
    LineasDelRango res;
    std::vector<VentasArticulo> por_id;
    std::unordered_map<long long, VentasArticulo> otros;
    // Sized once for the catalogue; a larger id (an article since deleted) still grows it.
    const long long mayor_id = db.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM articulos")).toLongLong();
    if (mayor_id >= 0 && mayor_id < ID_DIRECTO_MAXIMO) por_id.resize(mayor_id + 1);
    const auto sumar = [&](const FilaLeida& st) {
        const long long id = st.entero(0);
        const double cantidad = st.real(1);
        VentasArticulo* v;
        if (id >= 0 && id < ID_DIRECTO_MAXIMO) {
            if (id >= static_cast<long long>(por_id.size()))
                por_id.resize(std::max<std::size_t>(id + 1, por_id.size() * 2));
            v = &por_id[id];
        } else {
            v = &otros[id];
        }
        v->vendido = true;
        v->cantidad += cantidad;
        v->importe += st.real(2);
        v->costo += st.real(3);
        res.unidades += cantidad;
    };
    const TramosResumen tramos = tramos_de(r.desde, r.hasta);
    if (tramos.meses) {
        db.recorrer(QStringLiteral("SELECT articulo_id, cantidad, importe, costo FROM ventas_mes_articulo "
                                   "WHERE mes BETWEEN ? AND ?"),
                    {tramos.meses->first, tramos.meses->second}, sumar);
    }
    for (const auto& [primero, ultimo] : tramos.dias) {
        db.recorrer(QStringLiteral("SELECT articulo_id, cantidad, importe, costo FROM ventas_dia_articulo "
                                   "WHERE dia BETWEEN ? AND ?"),
                    {primero, ultimo}, sumar);
    }
    for (std::size_t id = 0; id < por_id.size(); ++id) {
        if (!por_id[id].vendido) continue;
        res.por_articulo.push_back(por_id[id]);
        res.por_articulo.back().articulo_id = static_cast<long long>(id);
    }
    for (auto& [id, v] : otros) {
        res.por_articulo.push_back(v);
        res.por_articulo.back().articulo_id = id;
    }
    return res;
}

struct DatosArticulo {
    QString codigo;
    QString descripcion;
};

// Code and description of the articles sold, looked up by id; those no longer in
// the catalogue are absent. Read in one pass over the catalogue into a table
// indexed like the sums.
class DatosArticulos {
public:
    DatosArticulos(Db& db, const std::vector<VentasArticulo>& vendidos) {
        std::unordered_set<long long> otros_buscados;
        for (const auto& v : vendidos) {
            if (v.articulo_id >= 0 && v.articulo_id < ID_DIRECTO_MAXIMO) {
                if (v.articulo_id >= static_cast<long long>(directos_.size())) directos_.resize(v.articulo_id + 1);
                directos_[v.articulo_id].buscado = true;
            } else {
                otros_buscados.insert(v.articulo_id);
            }
        }
        db.recorrer(QLatin1String("SELECT id, codigo, descripcion FROM articulos"), {}, [&](const FilaLeida& st) {
            const long long id = st.entero(0);
            if (id >= 0 && id < static_cast<long long>(directos_.size())) {
                Entrada& e = directos_[id];
                if (e.buscado) e.datos.emplace(DatosArticulo{st.texto(1), st.texto(2)});
            } else if (otros_buscados.count(id)) {
                otros_.emplace(id, DatosArticulo{st.texto(1), st.texto(2)});
            }
        });
    }

    const DatosArticulo* buscar(long long id) const {
        if (id >= 0 && id < static_cast<long long>(directos_.size()))
            return directos_[id].datos ? &*directos_[id].datos : nullptr;
        const auto it = otros_.find(id);
        return it != otros_.end() ? &it->second : nullptr;
    }

private:
    struct Entrada {
        bool buscado = false;
        std::optional<DatosArticulo> datos;
    };
    std::vector<Entrada> directos_;
    std::unordered_map<long long, DatosArticulo> otros_;
};

}  // namespace

QString color_de_tag(const QString& tag) {
    if (tag == QLatin1String(TAG_SIN_STOCK) || tag == QLatin1String(TAG_VENCIDO))
        return QLatin1String(vencimientos::COLOR_VENCIDO);
    if (tag == QLatin1String(TAG_POR_VENCER)) return QLatin1String(vencimientos::COLOR_POR_VENCER);
    return {};
}

QString nombre_tab(int tab) {
    static const char* const nombres[CANTIDAD_TABS] = {
        "Ventas del día", "Ventas por período", "Artículos más vendidos", "Ventas por departamento",
        "Rentabilidad",   "Stock valorizado",   "Stock bajo mínimo",      "Reposición por proveedor",
        "Vencimientos"};
    if (tab < 0 || tab >= CANTIDAD_TABS) return {};
    return QString::fromUtf8(nombres[tab]);
}

std::vector<ColumnaReporte> columnas_reporte(int tab) {
    auto c = [](const char* titulo, int ancho, A al = A::izquierda) {
        return ColumnaReporte{QString::fromUtf8(titulo), std::max(ancho, 50), al};
    };
    switch (tab) {
    case TAB_VENTAS_DIA:
        return {c("Hora", 80),     c("Comprobante", 170), c("Cajero", 140),
                c("Cliente", 240), c("Pago", 140),        c("Total", 120, A::derecha)};
    case TAB_VENTAS_PERIODO:
        return {c("Fecha", 130), c("Tickets", 90, A::derecha), c("Total", 140, A::derecha)};
    case TAB_ARTICULOS_TOP:
        return {c("#", 40),
                c("Código", 110),
                c("Descripción", 320),
                c("Cant. vendida", 110, A::derecha),
                c("Importe", 130, A::derecha),
                c("% del total", 100, A::derecha)};
    case TAB_VENTAS_DEPARTAMENTO:
        return {c("Departamento", 300), c("Unidades", 120, A::derecha), c("Importe", 150, A::derecha),
                c("% del total", 110, A::derecha)};
    case TAB_RENTABILIDAD:
        return {c("Código", 100),
                c("Descripción", 270),
                c("Cant.", 80, A::derecha),
                c("Venta", 120, A::derecha),
                c("Costo", 120, A::derecha),
                c("Ganancia", 120, A::derecha),
                c("Margen %", 90, A::derecha)};
    case TAB_STOCK_VALORIZADO:
        return {c("Código", 100),
                c("Descripción", 260),
                c("Stock", 80, A::derecha),
                c("Costo u.", 100, A::derecha),
                c("Valor costo", 130, A::derecha),
                c("P. venta u.", 100, A::derecha),
                c("Valor venta", 130, A::derecha)};
    case TAB_STOCK_BAJO_MINIMO:
        return {c("Código", 120), c("Descripción", 340), c("Departamento", 180), c("Stock", 100, A::derecha),
                c("Stock mín.", 100, A::derecha)};
    case TAB_REPOSICION:
        return {c("Código", 100),
                c("Descripción", 280),
                c("Stock", 80, A::derecha),
                c("Mínimo", 80, A::derecha),
                c("A reponer", 90, A::derecha),
                c("Costo u.", 100, A::derecha),
                c("Costo total", 130, A::derecha)};
    case TAB_VENCIMIENTOS:
        return {c("Código", 100),           c("Descripción", 280),      c("Proveedor", 170),
                c("Stock", 80, A::derecha), c("Vence", 100, A::centro), c("Estado", 160)};
    default:
        return {};
    }
}

QString pie_inicial(int tab) {
    const QString cero = _fmt_money(0.0);
    switch (tab) {
    case TAB_VENTAS_DIA:
        return QStringLiteral("Total del día: $") + cero;
    case TAB_VENTAS_PERIODO:
        return QStringLiteral("Total del período: $") + cero;
    case TAB_VENTAS_DEPARTAMENTO:
        return QStringLiteral("Total: $") + cero;
    case TAB_RENTABILIDAD:
        return QStringLiteral("Ganancia total: $") + cero;
    case TAB_STOCK_VALORIZADO:
        return QStringLiteral("Valor a costo: $") + cero + QStringLiteral("   |   Valor a venta: $") + cero;
    case TAB_REPOSICION:
        return QStringLiteral("Costo estimado de reposición: $") + cero;
    default:
        return {};
    }
}

// ---- Dates and money ----

std::optional<QDate> _parse_fecha(const QString& texto) {
    static const QRegularExpression forma(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    const auto m = forma.match(texto.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QDate fecha(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!fecha.isValid()) return std::nullopt;
    return fecha;
}

QString fmt_fecha(const QDate& fecha) { return fecha.toString(QStringLiteral("dd/MM/yyyy")); }

RangoFechas rango_de(const QDate& desde, const QDate& hasta) {
    return {desde, hasta, texto_iso(desde) + QStringLiteral(" 00:00:00"),
            texto_iso(hasta.addDays(1)) + QStringLiteral(" 00:00:00")};
}

LecturaRango _leer_rango(const QString& desde, const QString& hasta) {
    const auto d = _parse_fecha(desde);
    const auto h = _parse_fecha(hasta);
    if (!d || !h)
        return {std::nullopt, QStringLiteral("Fecha inválida"),
                QStringLiteral("Ingresá ambas fechas en formato dd/mm/aaaa.")};
    if (*d > *h)
        return {std::nullopt, QStringLiteral("Rango inválido"),
                QStringLiteral("La fecha 'Desde' no puede ser posterior a 'Hasta'.")};
    return {rango_de(*d, *h), {}, {}};
}

QString _fmt_money(double monto) {
    char num[400];
    const int largo = decimales_en(num, sizeof num, monto, 2);
    const bool negativo = num[0] == '-';
    const char* digitos = num + (negativo ? 1 : 0);
    const int enteros = static_cast<int>(num + largo - 3 - digitos);  // before ".dd"
    char out[560];
    int n = 0;
    if (negativo) out[n++] = '-';
    for (int i = 0; i < enteros; ++i) {
        if (i > 0 && (enteros - i) % 3 == 0) out[n++] = '.';
        out[n++] = digitos[i];
    }
    out[n++] = ',';
    out[n++] = num[largo - 2];
    out[n++] = num[largo - 1];
    return QString::fromLatin1(out, n);
}

QString _fmt_money(const QVariant& monto) { return _fmt_money(monto.isNull() ? 0.0 : monto.toDouble()); }

QString Celda::en_pantalla() const {
    switch (tipo) {
    case Tipo::dinero:
        return _fmt_money(numero);
    case Tipo::porcentaje:
        return texto_porcentaje(numero);
    case Tipo::texto:
        break;
    }
    return texto;
}

QString Celda::exportada() const {
    switch (tipo) {
    case Tipo::dinero:
        return dos_dec(numero);
    case Tipo::porcentaje:
        return un_dec(numero);
    case Tipo::texto:
        break;
    }
    return texto;
}

namespace {

QStringList textos_de(const std::vector<Celda>& celdas, QString (Celda::*escribir)() const) {
    QStringList textos;
    textos.reserve(static_cast<qsizetype>(celdas.size()));
    for (const Celda& c : celdas) textos << (c.*escribir)();
    return textos;
}

}  // namespace

QStringList FilaReporte::en_pantalla() const { return textos_de(celdas, &Celda::en_pantalla); }

QStringList FilaReporte::exportada() const { return textos_de(celdas, &Celda::exportada); }

// ---- Tab 0: the day's sales ----

Reporte reporte_ventas_dia(Db& db, const QDate& dia) {
    Reporte r = nuevo(TAB_VENTAS_DIA);
    const RangoFechas rango = rango_de(dia, dia);
    const auto filas = db.query(QStringLiteral(R"(
SELECT v.fecha, v.tipo_comprobante, v.nro_comprobante, cj.nombre, cl.id, cl.nombre,
       v.pago_efectivo, v.pago_tarjeta, v.pago_cta_cte, v.total
FROM ventas v
LEFT JOIN cajas c ON c.id = v.caja_id
LEFT JOIN cajeros cj ON cj.id = c.cajero_id
LEFT JOIN clientes cl ON cl.id = v.cliente_id
WHERE v.fecha >= ? AND v.fecha < ?
ORDER BY v.fecha, v.id)"),
                                {rango.ts_desde, rango.ts_hasta});
    double suma = 0.0;
    for (const Fila& f : filas) {
        const QString fecha = f[0].toString();
        const QString hora = fecha.size() >= 16 ? fecha.mid(11, 5) : QString();
        const QString comprobante = (f[1].toString() + ' ' + f[2].toString()).trimmed();
        const QString cajero = f[3].isNull() ? QStringLiteral("—") : f[3].toString();
        const QString cliente = f[4].isNull() ? QStringLiteral("Consumidor Final") : f[5].toString();
        // A credit note's amounts are negative: its ways are read from their size.
        const double efectivo = std::fabs(f[6].toDouble()), tarjeta = std::fabs(f[7].toDouble()),
                     cta = std::fabs(f[8].toDouble());
        const double total = f[9].toDouble();
        suma += total;
        // Cash and card as the counter records them; a part charged to the
        // customer's account makes the sale "Mixto" with any other part, or
        // "Cta. Cte." on its own.
        const int partes = (efectivo > 0) + (tarjeta > 0) + (cta > 0);
        QString pago = QStringLiteral("Efectivo");
        if (partes > 1) pago = QStringLiteral("Mixto");
        else if (tarjeta > 0) pago = QStringLiteral("Tarjeta");
        else if (cta > 0) pago = QStringLiteral("Cta. Cte.");
        r.filas.push_back({{hora, comprobante, cajero, cliente, pago, Celda::dinero(total)}, {}});
    }
    r.pie = QStringLiteral("Total del día: $") + _fmt_money(suma);
    // A day with cards, transfers or wallets says what each way took, as its Z does.
    std::vector<VentasPorMedio> medios;
    try {
        medios = ventas_por_medio_de_pago(db, rango);
    } catch (const DbError&) {
        // A file whose start-up steps have not kept the payment lines yet.
    }
    const bool con_otros =
        std::any_of(medios.begin(), medios.end(), [](const VentasPorMedio& m) { return tipo_es_otro_medio(m.tipo); });
    if (con_otros)
        for (const VentasPorMedio& m : medios) r.pie += QStringLiteral(" · %1: $%2").arg(m.nombre, _fmt_money(m.total));
    r.exportacion.encabezados = QStringList{"Hora", "Comprobante", "Cajero", "Cliente", "Pago", "Total"};
    r.exportacion.nombre_sugerido = QStringLiteral("ventas_dia_") + texto_iso(dia);
    return r;
}

// ---- Tab 1: sales per day of a period ----

ReportePeriodo reporte_ventas_periodo(Db& db, const RangoFechas& rango) {
    ReportePeriodo r;
    static_cast<Reporte&>(r) = nuevo(TAB_VENTAS_PERIODO);
    const auto filas = db.query(QStringLiteral(R"(
SELECT substr(fecha, 1, 10) AS dia, SUM(CASE WHEN venta_origen_id IS NULL THEN 1 ELSE 0 END), SUM(total)
FROM ventas WHERE fecha >= ? AND fecha < ?
GROUP BY dia ORDER BY dia)"),
                                {rango.ts_desde, rango.ts_hasta});
    double suma = 0.0;
    for (const Fila& f : filas) {
        const QString dia = f[0].toString();
        const long long tickets = f[1].toLongLong();
        const double total = f[2].isNull() ? 0.0 : f[2].toDouble();
        suma += total;
        r.filas.push_back({{dia_de_texto(dia, true), entero(tickets), Celda::dinero(total)}, {}});
        r.grafico.push_back({dia_de_texto(dia, false), total});
    }
    r.pie = QStringLiteral("Total del período: $") + _fmt_money(suma);
    r.exportacion.encabezados = QStringList{"Fecha", "Tickets", "Total"};
    r.exportacion.nombre_sugerido = QStringLiteral("ventas_periodo_") + sufijo_rango(rango);
    return r;
}

// ---- Tab 2: best-selling articles ----

Reporte reporte_articulos_mas_vendidos(Db& db, const RangoFechas& rango) {
    Reporte r = nuevo(TAB_ARTICULOS_TOP);
    LineasDelRango lineas = lineas_del_rango(db, rango);
    const double unidades = lineas.unidades;
    auto& vendidos = lineas.por_articulo;
    std::sort(vendidos.begin(), vendidos.end(), [](const VentasArticulo& a, const VentasArticulo& b) {
        return a.cantidad != b.cantidad ? a.cantidad > b.cantidad : a.articulo_id < b.articulo_id;
    });
    // The first twenty that still exist in the catalogue.
    std::vector<Fila> filas;
    for (const auto& v : vendidos) {
        if (filas.size() == 20) break;
        const auto art =
            db.query_one(QStringLiteral("SELECT codigo, descripcion FROM articulos WHERE id = ?"), {v.articulo_id});
        if (art) filas.push_back({(*art)[0], (*art)[1], v.cantidad, v.importe});
    }
    int puesto = 0;
    for (const Fila& f : filas) {
        ++puesto;
        const double cantidad = f[2].toDouble(), importe = f[3].toDouble();
        const double parte = unidades != 0.0 ? cantidad / unidades * 100.0 : 0.0;
        r.filas.push_back({{entero(puesto), f[0].toString(), f[1].toString(), Celda::dinero(cantidad),
                            Celda::dinero(importe), Celda::porcentaje(parte)},
                           {}});
    }
    r.exportacion.encabezados = QStringList{"#", "Código", "Descripción", "Cantidad", "Importe", "% del total"};
    r.exportacion.nombre_sugerido = QStringLiteral("articulos_top_") + sufijo_rango(rango);
    return r;
}

// ---- Tab 3: sales per department ----

Reporte reporte_ventas_departamento(Db& db, const RangoFechas& rango) {
    Reporte r = nuevo(TAB_VENTAS_DEPARTAMENTO);
    const LineasDelRango lineas = lineas_del_rango(db, rango);
    const QString sin_departamento = QStringLiteral("Sin departamento");
    std::unordered_map<long long, QString> nombres;
    for (const Fila& f : db.query(QStringLiteral("SELECT id, nombre FROM departamentos")))
        nombres.emplace(f[0].toLongLong(), f[1].isNull() ? sin_departamento : f[1].toString());
    std::unordered_map<long long, long long> departamento;  // article -> department, 0 when none
    db.recorrer(QLatin1String("SELECT id, COALESCE(departamento_id, 0) FROM articulos"), {},
                [&](const FilaLeida& st) { departamento.emplace(st.entero(0), st.entero(1)); });
    // Departments with the same name are one row, and so are articles without
    // a department and those whose department is gone.
    QHash<QString, int> indice;
    std::vector<Fila> filas;
    for (const auto& v : lineas.por_articulo) {
        const auto d = departamento.find(v.articulo_id);
        if (d == departamento.end()) continue;  // article no longer in the catalogue
        const auto n = nombres.find(d->second);
        const QString nombre = n != nombres.end() ? n->second : sin_departamento;
        auto it = indice.find(nombre);
        if (it == indice.end()) {
            it = indice.insert(nombre, static_cast<int>(filas.size()));
            filas.push_back({nombre, 0.0, 0.0});
        }
        Fila& f = filas[*it];
        f[1] = f[1].toDouble() + v.cantidad;
        f[2] = f[2].toDouble() + v.importe;
    }
    std::stable_sort(filas.begin(), filas.end(),
                     [](const Fila& a, const Fila& b) { return a[2].toDouble() > b[2].toDouble(); });
    double total = 0.0;
    for (const Fila& f : filas) total += f[2].toDouble();
    for (const Fila& f : filas) {
        const double unidades = f[1].toDouble(), importe = f[2].toDouble();
        const double parte = total != 0.0 ? importe / total * 100.0 : 0.0;
        r.filas.push_back(
            {{f[0].toString(), Celda::dinero(unidades), Celda::dinero(importe), Celda::porcentaje(parte)}, {}});
    }
    r.pie = QStringLiteral("Total: $") + _fmt_money(total);
    r.exportacion.encabezados = QStringList{"Departamento", "Unidades", "Importe", "% del total"};
    r.exportacion.nombre_sugerido = QStringLiteral("ventas_departamento_") + sufijo_rango(rango);
    return r;
}

// ---- Tab 4: profitability ----

Reporte reporte_rentabilidad(Db& db, const RangoFechas& rango) {
    Reporte r = nuevo(TAB_RENTABILIDAD);
    LineasDelRango lineas = lineas_del_rango(db, rango);
    auto& vendidos = lineas.por_articulo;
    std::sort(vendidos.begin(), vendidos.end(), [](const VentasArticulo& a, const VentasArticulo& b) {
        const double ga = a.importe - a.costo, gb = b.importe - b.costo;
        return ga != gb ? ga > gb : a.articulo_id < b.articulo_id;
    });
    const DatosArticulos datos(db, vendidos);
    r.filas.reserve(vendidos.size());
    double ganancia_total = 0.0;
    for (const auto& v : vendidos) {
        const DatosArticulo* art = datos.buscar(v.articulo_id);
        if (!art) continue;  // article no longer in the catalogue
        const QString& codigo = art->codigo;
        const QString& descripcion = art->descripcion;
        const double cantidad = v.cantidad, venta = v.importe, costo = v.costo;
        const double ganancia = venta - costo;
        const double margen = venta != 0.0 ? ganancia / venta * 100.0 : 0.0;
        ganancia_total += ganancia;
        r.filas.push_back({{codigo, descripcion, Celda::dinero(cantidad), Celda::dinero(venta), Celda::dinero(costo),
                            Celda::dinero(ganancia), Celda::porcentaje(margen)},
                           {}});
    }
    r.pie = QStringLiteral("Ganancia total: $") + _fmt_money(ganancia_total);
    r.exportacion.encabezados =
        QStringList{"Código", "Descripción", "Cantidad", "Venta", "Costo", "Ganancia", "Margen %"};
    r.exportacion.nombre_sugerido = QStringLiteral("rentabilidad_") + sufijo_rango(rango);
    return r;
}

// ---- Tab 5: stock valued at cost and at sale price ----

Reporte reporte_stock_valorizado(Db& db, std::optional<QDate> hoy) {
    Reporte r = nuevo(TAB_STOCK_VALORIZADO);
    const auto filas = db.query(QStringLiteral(R"(
SELECT codigo, descripcion, stock, COALESCE(precio_costo, 0.0) AS costo, COALESCE(precio_unitario, 0.0)
FROM articulos WHERE stock > 0
ORDER BY stock * COALESCE(precio_costo, 0.0) DESC, id)"));
    r.filas.reserve(filas.size());
    double total_costo = 0.0, total_venta = 0.0;
    for (const Fila& f : filas) {
        const double stock = f[2].toDouble(), costo = f[3].toDouble(), precio = f[4].toDouble();
        const double valor_costo = stock * costo, valor_venta = stock * precio;
        total_costo += valor_costo;
        total_venta += valor_venta;
        r.filas.push_back({{f[0].toString(), f[1].toString(), Celda::dinero(stock), Celda::dinero(costo),
                            Celda::dinero(valor_costo), Celda::dinero(precio), Celda::dinero(valor_venta)},
                           {}});
    }
    r.pie = QStringLiteral("Valor a costo: $") + _fmt_money(total_costo) + QStringLiteral("   |   Valor a venta: $") +
            _fmt_money(total_venta);
    r.exportacion.encabezados = QStringList{"Código",        "Descripción",    "Stock",        "Costo unit.",
                                            "Valor a costo", "P. venta unit.", "Valor a venta"};
    r.exportacion.nombre_sugerido = QStringLiteral("stock_valorizado_") + texto_iso(hoy_o(hoy));
    return r;
}

// ---- Tab 6: stock at or below its minimum ----

Reporte reporte_stock_bajo_minimo(Db& db, std::optional<QDate> hoy) {
    Reporte r = nuevo(TAB_STOCK_BAJO_MINIMO);
    const auto filas = db.query(QStringLiteral(R"(
SELECT a.codigo, a.descripcion, COALESCE(dp.nombre, ?), COALESCE(a.stock, 0.0) AS stock, a.stock_minimo
FROM articulos a LEFT JOIN departamentos dp ON dp.id = a.departamento_id
WHERE COALESCE(a.stock, 0.0) <= a.stock_minimo
ORDER BY a.stock_minimo - COALESCE(a.stock, 0.0) DESC, a.descripcion)"),
                                {QStringLiteral("Sin departamento")});
    for (const Fila& f : filas) {
        const double stock = f[3].toDouble(), minimo = f[4].toDouble();
        r.filas.push_back(
            {{f[0].toString(), f[1].toString(), f[2].toString(), Celda::dinero(stock), Celda::dinero(minimo)},
             stock <= 0.0 ? QLatin1String(TAG_SIN_STOCK) : QString()});
    }
    r.exportacion.encabezados = QStringList{"Código", "Descripción", "Departamento", "Stock", "Stock mínimo"};
    r.exportacion.nombre_sugerido = QStringLiteral("stock_bajo_minimo_") + texto_iso(hoy_o(hoy));
    return r;
}

// ---- Tab 7: replenishment per supplier ----

std::vector<OpcionProveedor> proveedores_reposicion(Db& db) {
    std::vector<OpcionProveedor> lista;
    for (const Fila& f : db.query(QStringLiteral("SELECT id, nombre FROM proveedores ORDER BY nombre, id")))
        lista.push_back({f[0].toInt(), f[1].toString()});
    return lista;
}

Reporte reporte_reposicion(Db& db, const std::optional<OpcionProveedor>& proveedor, std::optional<QDate> hoy) {
    Reporte r = nuevo(TAB_REPOSICION);
    QString sql = QStringLiteral(R"(
SELECT a.codigo, a.descripcion, COALESCE(a.stock, 0.0), a.stock_minimo, COALESCE(a.precio_costo, 0.0)
FROM articulos a LEFT JOIN proveedores p ON p.id = a.proveedor_id
WHERE COALESCE(a.stock, 0.0) <= a.stock_minimo AND a.stock_minimo > 0 %1
ORDER BY p.nombre, a.descripcion)");
    QVariantList params;
    if (proveedor) {
        sql = sql.arg(QStringLiteral("AND a.proveedor_id = ?"));
        params << proveedor->id;
    } else {
        sql = sql.arg(QString());
    }
    double total = 0.0;
    for (const Fila& f : db.query(sql, params)) {
        const double stock = f[2].toDouble(), minimo = f[3].toDouble(), costo = f[4].toDouble();
        const double reponer = std::max(minimo - stock, 1.0);
        const double linea = reponer * costo;
        total += linea;
        r.filas.push_back({{f[0].toString(), f[1].toString(), Celda::dinero(stock), Celda::dinero(minimo),
                            Celda::dinero(reponer), Celda::dinero(costo), Celda::dinero(linea)},
                           {}});
    }
    r.pie = QStringLiteral("Costo estimado de reposición: $") + _fmt_money(total);
    r.exportacion.encabezados =
        QStringList{"Código", "Descripción", "Stock", "Mínimo", "A reponer", "Costo unit.", "Costo total"};
    // The supplier's name goes into a file name: anything but letters and
    // digits becomes "_", so it cannot point to another folder.
    const QString elegido = proveedor ? proveedor->nombre : QString::fromUtf8(TODOS_LOS_PROVEEDORES);
    r.exportacion.nombre_sugerido =
        QStringLiteral("reposicion_") + nombre_seguro(elegido) + '_' + texto_iso(hoy_o(hoy));
    return r;
}

// ---- Tab 8: expiry ----

Reporte reporte_vencimientos(Db& db, int dias_aviso, bool incluir_sin_stock, std::optional<QDate> hoy) {
    Reporte r = nuevo(TAB_VENCIMIENTOS);
    const auto filas = vencimientos::consultar_vencimientos(db, dias_aviso, !incluir_sin_stock, hoy);
    for (const auto& v : filas) {
        const QString vence = fmt_fecha(v.fecha);
        const QString estado = vencimientos::texto_dias(v.dias);
        r.filas.push_back({{v.codigo, v.descripcion, v.proveedor, Celda::dinero(v.stock), vence, estado},
                           QLatin1String(v.vencido() ? TAG_VENCIDO : TAG_POR_VENCER)});
    }
    const auto res = vencimientos::resumen(filas);
    r.pie = QStringLiteral("Vencidos: %1   |   Por vencer: %2").arg(res.vencidos).arg(res.por_vencer);
    r.exportacion.encabezados = QStringList{"Código", "Descripción", "Proveedor", "Stock", "Vence", "Estado"};
    r.exportacion.nombre_sugerido = QStringLiteral("vencimientos_") + texto_iso(hoy_o(hoy));
    return r;
}

// ---- The period chart ----

GraficoBarras geometria_grafico(int w, int h, const std::vector<BarraDia>& dias, int margen) {
    GraficoBarras g;
    g.margen = margen;
    if (w < margen + 15 || h < 60) {
        g.en_blanco = true;
        return g;
    }
    if (dias.empty()) {
        g.sin_datos = true;
        return g;
    }
    const double ancho_plot = w - margen - 15, alto_plot = h - 60;
    const double base = h - 40;
    double maximo = 0.0;
    for (const auto& d : dias) maximo = std::max(maximo, d.valor);
    g.escala_maxima = maximo > 0.0 ? maximo : 1.0;
    for (double fraccion : {0.0, 0.5, 1.0}) {
        g.escalas.push_back({base - alto_plot * fraccion, _fmt_money(g.escala_maxima * fraccion), fraccion > 0.0});
    }
    const int n = static_cast<int>(dias.size());
    const double slot = ancho_plot / n;
    const double ancho_barra = std::min(slot * 0.6, 60.0);
    // At most 12 dates, and never closer than 40 pixels: a narrow chart labels fewer days
    // rather than running their dates together.
    int paso = std::max(1, n / 12);
    while (paso < n && slot * paso < 40.0) ++paso;
    for (int i = 0; i < n; ++i) {
        const double centro = margen + slot * i + slot / 2;
        const double alto = std::max(dias[i].valor, 0.0) / g.escala_maxima * alto_plot;
        g.barras.push_back({centro - ancho_barra / 2, base - alto, centro + ancho_barra / 2, base, centro,
                            i % paso == 0 ? dias[i].etiqueta : QString()});
    }
    return g;
}

// ---- CSV export ----

QString celda_exportable(const QString& texto) {
    static const QRegularExpression numero(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
    const QString limpio = sin_controles(texto);
    if (texto.isEmpty() || numero.match(texto).hasMatch()) return limpio;
    // A spreadsheet reads a cell that starts with one of these as a formula (or a link).
    const char16_t primero = texto.front().unicode();
    if (primero == '=' || primero == '+' || primero == '-' || primero == '@' || primero == '\t' || primero == '\r')
        return QLatin1Char('\'') + limpio;
    return limpio;
}

namespace {

void registro_csv(QByteArray& salida, const QStringList& campos) {
    for (int i = 0; i < campos.size(); ++i) {
        if (i) salida += ';';
        const QString c = celda_exportable(campos[i]);
        if (c.contains(';') || c.contains('"') || c.contains('\n') || c.contains('\r')) {
            QString q = c;
            q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            salida += '"' + q.toUtf8() + '"';
        } else {
            salida += c.toUtf8();
        }
    }
    salida += "\r\n";
}

const QByteArray BOM("\xEF\xBB\xBF");

}  // namespace

QByteArray texto_csv(const QStringList& encabezados, const std::vector<QStringList>& filas) {
    QByteArray salida = BOM;
    registro_csv(salida, encabezados);
    for (const auto& f : filas) registro_csv(salida, f);
    return salida;
}

QByteArray texto_csv(const DatosExportacion& datos, const std::vector<FilaReporte>& filas) {
    QByteArray salida = BOM;
    registro_csv(salida, datos.encabezados);
    for (const auto& f : filas) registro_csv(salida, f.exportada());
    return salida;
}

void exportar_csv(const QString& ruta, const DatosExportacion& datos, const std::vector<FilaReporte>& filas) {
    escribir_archivo_entero(ruta, texto_csv(datos, filas));
}

}  // namespace pos

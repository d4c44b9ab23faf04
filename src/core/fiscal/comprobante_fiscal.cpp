#include "core/fiscal/comprobante_fiscal.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>

namespace pos::fiscal {

namespace {

long long centavos(double x) { return std::llround(x * 100.0); }
double pesos(long long c) { return static_cast<double>(c) / 100.0; }

// An amount as ARCA's examples write it: no exponent, no trailing zeros, a point.
QByteArray numero_json(double x) {
    QByteArray t = QByteArray::number(x, 'f', 2);
    while (t.endsWith('0')) t.chop(1);
    if (t.endsWith('.')) t.chop(1);
    return t;
}

}  // namespace

const std::vector<Alicuota>& alicuotas() {
    static const std::vector<Alicuota> lista = {{0.0, 3}, {2.5, 9}, {5.0, 8}, {10.5, 4}, {21.0, 5}, {27.0, 6}};
    return lista;
}

std::optional<int> id_alicuota(double tasa) {
    for (const Alicuota& a : alicuotas())
        if (std::abs(a.tasa - tasa) < 1e-9) return a.id_arca;
    return std::nullopt;
}

Desglose desglosar(const std::vector<LineaGravada>& lineas, double total) {
    Desglose d;
    const long long objetivo = centavos(total);
    d.total = pesos(objetivo);
    long long suma = 0;
    for (const LineaGravada& l : lineas) suma += centavos(l.importe);
    if (lineas.empty()) return d;

    // The total spread over the lines in proportion to their amounts, whole cents, the
    // cents left over going to the lines with the largest remainders (then the first).
    std::vector<long long> parte(lineas.size(), 0);
    if (suma == 0) {
        parte[0] = objetivo;
    } else {
        std::vector<std::pair<long double, size_t>> restos;
        long long repartido = 0;
        for (size_t i = 0; i < lineas.size(); ++i) {
            const long double exacta =
                static_cast<long double>(objetivo) * centavos(lineas[i].importe) / static_cast<long double>(suma);
            parte[i] = static_cast<long long>(std::floor(exacta));
            repartido += parte[i];
            restos.emplace_back(exacta - parte[i], i);
        }
        std::stable_sort(restos.begin(), restos.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (size_t k = 0; repartido < objetivo; ++k, ++repartido) ++parte[restos[k % restos.size()].second];
    }

    std::map<double, long long> por_tasa;  // ordered by rate
    for (size_t i = 0; i < lineas.size(); ++i) por_tasa[lineas[i].tasa] += parte[i];
    long long neto = 0, iva = 0;
    for (const auto& [tasa, bruto] : por_tasa) {
        const long long base = std::llround(static_cast<long double>(bruto) / (1.0L + tasa / 100.0L));
        neto += base;
        iva += bruto - base;
        d.por_tasa.push_back({tasa, id_alicuota(tasa).value_or(0), pesos(base), pesos(bruto - base)});
    }
    d.neto = pesos(neto);
    d.iva = pesos(iva);
    return d;
}

QString solo_digitos(const QString& s) {
    QString d;
    for (const QChar c : s)
        if (c.isDigit()) d += c;
    return d;
}

bool cuit_valido(const QString& cuit) {
    const QString d = solo_digitos(cuit);
    if (d.size() != 11) return false;
    static const int pesos_cuit[] = {5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
    int suma = 0;
    for (int i = 0; i < 10; ++i) suma += d[i].digitValue() * pesos_cuit[i];
    int verificador = 11 - suma % 11;
    if (verificador == 11) verificador = 0;
    if (verificador == 10) return false;
    return verificador == d[10].digitValue();
}

Receptor receptor(const QString& condicion_cliente, const QString& cuit_cliente) {
    Receptor r;
    const QString digitos = solo_digitos(cuit_cliente);
    if (cuit_valido(cuit_cliente)) {
        r.doc_tipo = DOC_CUIT;
        r.doc_nro = digitos.toLongLong();
    } else if (digitos.size() == 7 || digitos.size() == 8) {
        r.doc_tipo = DOC_DNI;
        r.doc_nro = digitos.toLongLong();
    }
    const QString c = condicion_cliente.trimmed();
    if (c == QLatin1String("Responsable Inscripto")) r.condicion_iva_id = 1;
    else if (c == QLatin1String("Exento")) r.condicion_iva_id = 4;
    else if (c == QLatin1String("Monotributista") || c == QLatin1String("Monotributo")) r.condicion_iva_id = 6;
    else r.condicion_iva_id = 5;
    return r;
}

std::optional<int> clase_comprobante(const QString& condicion_emisor, const QString& tipo_local,
                                     const QString& condicion_cliente, const QString& cuit_cliente) {
    if (tipo_local == QLatin1String("PRESUPUESTO")) return std::nullopt;
    const bool nota = tipo_local == QLatin1String("NOTA DE CREDITO");
    if (condicion_emisor.trimmed() == QLatin1String(EMISOR_MONOTRIBUTO)) return nota ? NOTA_CREDITO_C : FACTURA_C;
    const bool a = condicion_cliente.trimmed() == QLatin1String("Responsable Inscripto") && cuit_valido(cuit_cliente);
    if (a) return nota ? NOTA_CREDITO_A : FACTURA_A;
    return nota ? NOTA_CREDITO_B : FACTURA_B;
}

QString nombre_clase(int clase) {
    switch (clase) {
    case FACTURA_A:
        return QStringLiteral("Factura A");
    case FACTURA_B:
        return QStringLiteral("Factura B");
    case FACTURA_C:
        return QStringLiteral("Factura C");
    case NOTA_CREDITO_A:
        return QStringLiteral("Nota de crédito A");
    case NOTA_CREDITO_B:
        return QStringLiteral("Nota de crédito B");
    case NOTA_CREDITO_C:
        return QStringLiteral("Nota de crédito C");
    default:
        return QString::number(clase);
    }
}

QString numero_arca(int punto_venta, long long numero) {
    return QStringLiteral("%1-%2").arg(punto_venta, 5, 10, QLatin1Char('0')).arg(numero, 8, 10, QLatin1Char('0'));
}

bool discrimina_iva(int clase) { return clase == FACTURA_A || clase == NOTA_CREDITO_A; }

QByteArray json_qr(const DatosQr& d) {
    const auto numero = [](const QString& texto) {
        const QString digitos = solo_digitos(texto);
        return digitos.isEmpty() ? QByteArray("0") : digitos.toLatin1();
    };
    QByteArray j = "{\"ver\":1";
    j += ",\"fecha\":\"" + d.fecha.toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + '"';
    j += ",\"cuit\":" + numero(d.cuit_emisor);
    j += ",\"ptoVta\":" + QByteArray::number(d.punto_venta);
    j += ",\"tipoCmp\":" + QByteArray::number(d.clase);
    j += ",\"nroCmp\":" + QByteArray::number(d.numero);
    j += ",\"importe\":" + numero_json(d.importe);
    j += ",\"moneda\":\"PES\",\"ctz\":1";
    j += ",\"tipoDocRec\":" + QByteArray::number(d.doc_tipo);
    j += ",\"nroDocRec\":" + QByteArray::number(d.doc_nro);
    j += ",\"tipoCodAut\":\"E\"";
    j += ",\"codAut\":" + numero(d.cae) + '}';
    return j;
}

QString url_qr(const DatosQr& d) {
    return QStringLiteral("https://www.afip.gob.ar/fe/qr/?p=") + QString::fromLatin1(json_qr(d).toBase64());
}

}  // namespace pos::fiscal

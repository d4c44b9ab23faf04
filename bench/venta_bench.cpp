// Recording and printing one sale, and the end-of-shift summary, on the year-sized shop
// (tienda.h). They write, so they work on a copy of the cached shop on the local disk:
//   BM_RegistrarVenta/0      one sale of 4 lines recorded whole: next voucher number, sale row,
//                            lines, stock, commit to disk (cash, "Consumidor Final")
//   BM_RegistrarVenta/1      the same on a customer's account: also the ledger debit
//   BM_RegistrarVenta/2      the same paid three ways: part on the account, part with a credit
//                            card in 3 instalments (its surcharge), cash the rest; the payment lines
//   BM_RegistrarNotaCredito  a credit note giving back one line of a 4-line cash sale: the sale
//                            and earlier notes read again under the lock, note row, line, stock
//   BM_TicketPdf             the 80 mm PDF ticket of a 20-line sale, written to disk
//   BM_TicketTexto           the text ticket of that sale, read back from the database and written
//   BM_ResumenZ              the Z summary of a register with 2 000 sales and its text
//   BM_EscrituraSincronizada 4 KiB written and synced: what the disk alone costs a durable write
// Run: ./build/bin/bench_venta
#include "core/base/configuracion.h"
#include "core/base/db.h"
#include "core/base/formato.h"
#include "core/caja/caja.h"
#include "core/catalogo/articulos.h"
#include "core/impresion/ticket.h"
#include "core/impresion/ticket_pdf.h"
#include "core/personas/clientes.h"
#include "core/ventas/devoluciones.h"
#include "core/ventas/medios_pago.h"
#include "core/ventas/venta_en_curso.h"
#include "tienda.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>

namespace {

constexpr int VENTAS_CAJA_Z = 2000;

struct Tienda {
    pos::bench::TamanoTienda tamano;
    // Beside the cache, so the copy is on the same local disk as the build.
    QTemporaryDir dir{
        (QDir().mkpath(QStringLiteral(TOLVANE_BENCH_DATA)), QStringLiteral(TOLVANE_BENCH_DATA "/trabajo-XXXXXX"))};
    std::unique_ptr<pos::Db> db;
    pos::ConfigMap config;
    std::vector<pos::ArticuloVenta> articulos;
    pos::Cliente cliente;
    int caja_ventas = 0;
    int caja_z = 0;
    int venta_20 = 0;
    pos::VentaRegistrada registrada_20;
    pos::OpcionPago efectivo, credito_3, cuenta;

    Tienda() {
        double segundos = 0;
        const QString cache = pos::bench::tienda_anual(QStringLiteral(TOLVANE_BENCH_DATA), tamano, &segundos);
        if (segundos > 0) std::fprintf(stderr, "Tienda generada en %.1f s: %s\n", segundos, qPrintable(cache));
        const QString ruta = QDir(dir.path()).filePath(QStringLiteral("pos_database.db"));
        if (!QFile::copy(cache, ruta)) throw std::runtime_error("no se pudo copiar la tienda");
        QFile(ruta).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        db = std::make_unique<pos::Db>(ruta);
        config = pos::cargar_config(*db);
        // The registers of the shop's last day are still open; sales go into the newest.
        caja_ventas = pos::caja_abierta_actual(*db)->id;
        caja_z = pos::bench::caja_con_ventas(*db, VENTAS_CAJA_Z, tamano);

        std::mt19937 rng(11);
        for (int i = 0; i < 2000; ++i) {
            const QString codigo = QStringLiteral("A%1").arg(1 + rng() % tamano.articulos, 6, 10, QLatin1Char('0'));
            if (auto a = pos::buscar_articulo_por_codigo(*db, codigo)) articulos.push_back(*a);
        }
        cliente = *pos::obtener_cliente(*db, 2);
        for (const pos::OpcionPago& o : pos::opciones_de_pago(pos::listar_medios_pago(*db, true))) {
            if (o.tipo == pos::TipoMedioPago::efectivo) efectivo = o;
            if (o.tipo == pos::TipoMedioPago::cuenta_corriente) cuenta = o;
            if (o.tipo == pos::TipoMedioPago::credito && o.cuotas == 3) credito_3 = o;
        }

        // The 20-line sale the tickets are printed from.
        pos::VentaEnCurso v;
        for (int i = 0; i < 20; ++i) v.carrito.agregar(articulos[i], 1 + i % 3, articulos[i].precio_unitario);
        pos::Pago pago;
        pago.efectivo = std::ceil(v.totales().total / 1000) * 1000;
        pago.vuelto = pago.efectivo - v.totales().total;
        registrada_20 = pos::registrar_venta(*db, config, v, caja_ventas, pago);
        venta_20 = registrada_20.venta_id;
    }
};

Tienda& tienda() {
    static Tienda t;
    return t;
}

// A sale of the next four articles of the catalogue.
pos::VentaEnCurso cuatro_lineas(Tienda& t, size_t& siguiente) {
    pos::VentaEnCurso v;
    for (int l = 0; l < 4; ++l) {
        const pos::ArticuloVenta& a = t.articulos[siguiente++ % t.articulos.size()];
        v.carrito.agregar(a, 1, a.precio_unitario);
    }
    return v;
}

void BM_RegistrarVenta(benchmark::State& state) {
    Tienda& t = tienda();
    const bool a_cuenta = state.range(0) == 1;
    const bool tres_medios = state.range(0) == 2;
    size_t siguiente = 100;
    for (auto _ : state) {
        state.PauseTiming();
        pos::VentaEnCurso v = cuatro_lineas(t, siguiente);
        pos::Pago pago;
        if (tres_medios) {
            v.set_cliente(t.cliente);
            const double total = v.totales().total;
            const auto cobro = pos::calcular_cobro(
                total, {{t.cuenta, pos::redondear2(total / 3), {}}, {t.credito_3, pos::redondear2(total / 3), "0042"}},
                t.efectivo, total);
            pago.efectivo = total;
            pago.vuelto = cobro.vuelto;
            pago.lineas = cobro.lineas;
        } else if (a_cuenta) {
            v.set_cliente(t.cliente);
            pago.cta_cte = v.totales().total;
            pago.forma_pago = QStringLiteral("Cta. Cte.");
        } else {
            pago.efectivo = v.totales().total;
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(pos::registrar_venta(*t.db, t.config, v, t.caja_ventas, pago));
    }
    state.SetLabel(tres_medios ? "4 líneas, cuenta + crédito 3 cuotas + efectivo"
                   : a_cuenta  ? "4 líneas, a cuenta del cliente"
                               : "4 líneas, efectivo");
}
BENCHMARK(BM_RegistrarVenta)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RegistrarNotaCredito(benchmark::State& state) {
    Tienda& t = tienda();
    size_t siguiente = 5000;
    for (auto _ : state) {
        state.PauseTiming();
        pos::VentaEnCurso v = cuatro_lineas(t, siguiente);
        pos::Pago pago;
        pago.efectivo = v.totales().total;
        const int venta = pos::registrar_venta(*t.db, t.config, v, t.caja_ventas, pago).venta_id;
        pos::PedidoDevolucion pedido;
        pedido.venta_id = venta;
        pedido.caja_id = t.caja_ventas;
        pedido.cantidades[pos::venta_devolvible(*t.db, venta)->lineas.front().linea_id] = 1;
        state.ResumeTiming();
        benchmark::DoNotOptimize(pos::registrar_devolucion(*t.db, t.config, pedido));
    }
}
BENCHMARK(BM_RegistrarNotaCredito)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TicketPdf(benchmark::State& state) {
    Tienda& t = tienda();
    const pos::VentaData datos = pos::armar_venta_data(t.registrada_20, t.config, QStringLiteral("Marta"));
    QTemporaryDir salida;
    QString ruta;
    for (auto _ : state) ruta = pos::generar_ticket_pdf(datos, salida.path());
    state.SetLabel(std::to_string(datos.items.size()) + " líneas, " + std::to_string(QFileInfo(ruta).size() / 1024) +
                   " KiB");
}
BENCHMARK(BM_TicketPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TicketTexto(benchmark::State& state) {
    Tienda& t = tienda();
    const pos::Pago& p = t.registrada_20.pago;
    QTemporaryDir salida;
    for (auto _ : state) {
        const auto ticket =
            pos::construir_ticket_txt(*t.db, t.config, t.venta_20, p.efectivo, p.tarjeta, p.vuelto, p.forma_pago);
        benchmark::DoNotOptimize(pos::guardar_ticket_txt(salida.path(), *ticket));
    }
    state.SetLabel("20 líneas");
}
BENCHMARK(BM_TicketTexto)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResumenZ(benchmark::State& state) {
    Tienda& t = tienda();
    int tickets = 0;
    for (auto _ : state) {
        const auto resumen = pos::calcular_resumen_z(*t.db, t.caja_z);
        pos::CierreCaja cierre;
        static_cast<pos::ResumenZ&>(cierre) = *resumen;
        cierre.monto_declarado = resumen->efectivo_esperado;
        benchmark::DoNotOptimize(pos::construir_resumen_z_txt(cierre, t.config));
        tickets = resumen->cant_tickets;
    }
    state.SetLabel(std::to_string(tickets) + " ventas en la caja");
}
BENCHMARK(BM_ResumenZ)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor under every durable write on this disk: 4 KiB written and synced. A sale's commit
// syncs the journal and the database; a text ticket is synced before it replaces the old one.
void BM_EscrituraSincronizada(benchmark::State& state) {
    QTemporaryDir salida{QStringLiteral(TOLVANE_BENCH_DATA "/sync-XXXXXX")};
    const QByteArray ruta = QDir(salida.path()).filePath(QStringLiteral("prueba")).toLocal8Bit();
    const int fd = ::open(ruta.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) throw std::runtime_error("no se pudo crear el archivo de prueba");
    char bloque[4096] = {};
    for (auto _ : state) {
        if (::pwrite(fd, bloque, sizeof bloque, 0) != sizeof bloque || ::fsync(fd) != 0)
            throw std::runtime_error("no se pudo escribir el archivo de prueba");
    }
    ::close(fd);
}
BENCHMARK(BM_EscrituraSincronizada)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

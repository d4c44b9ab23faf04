// A till without a window, for tests that run several processes on one database file:
//   prueba_caja vender BASE CANTIDAD CAJA   records CANTIDAD sales of article "A" into register CAJA
//   prueba_caja vender-hasta BASE CAJA PAUSA_MS FIN
//                                           sells one unit of "A" every PAUSA_MS until the file FIN
//                                           exists; prints "vendidas N espera_maxima_ms T" (T: the
//                                           longest a sale took)
//   prueba_caja cerrar BASE CAJA            closes register CAJA
//   prueba_caja devolver BASE VENTA CANTIDAD CAJA  gives back one unit of the first line of sale
//                                           VENTA, CANTIDAD times, cash out of register CAJA
//   prueba_caja contar BASE RECUENTO CODIGO VECES  scans article CODIGO into count RECUENTO, one
//                                           unit VECES times ("contadas N rechazadas M")
// Prints one line "vendidas N rechazadas M" / "devueltas N rechazadas M" or "cerrada" /
// "rechazo: <text>"; exit 0 unless
// something other than a business refusal failed.
#include "core/base/db.h"
#include "core/caja/caja.h"
#include "core/catalogo/articulos.h"
#include "core/catalogo/recuentos.h"
#include "core/ventas/devoluciones.h"
#include "core/ventas/ventas.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace pos;

namespace {

int vender(const char* base, int cantidad, int caja) {
    Db db(QString::fromUtf8(base));
    const auto articulo = buscar_articulo_por_codigo(db, QStringLiteral("A"));
    if (!articulo) {
        std::fprintf(stderr, "sin articulo A\n");
        return 2;
    }
    int vendidas = 0, rechazadas = 0;
    for (int i = 0; i < cantidad; ++i) {
        VentaEnCurso venta;
        venta.carrito.agregar(*articulo, 1.0, articulo->precio_unitario);
        try {
            registrar_venta(db, {}, venta, caja, Pago{articulo->precio_unitario, 0, 0, 0, {}});
            ++vendidas;
        } catch (const Rechazo&) {
            ++rechazadas;
        }
        std::printf("vendida %d\n", vendidas);  // progress for the kill test
        std::fflush(stdout);
    }
    std::printf("vendidas %d rechazadas %d\n", vendidas, rechazadas);
    return 0;
}

int vender_hasta(const char* base, int caja, int pausa_ms, const char* fin) {
    Db db(QString::fromUtf8(base));
    const auto articulo = buscar_articulo_por_codigo(db, QStringLiteral("A"));
    if (!articulo) {
        std::fprintf(stderr, "sin articulo A\n");
        return 2;
    }
    int vendidas = 0;
    qint64 espera_maxima = 0;
    while (!QFileInfo::exists(QString::fromUtf8(fin))) {
        VentaEnCurso venta;
        venta.carrito.agregar(*articulo, 1.0, articulo->precio_unitario);
        QElapsedTimer reloj;
        reloj.start();
        registrar_venta(db, {}, venta, caja, Pago{articulo->precio_unitario, 0, 0, 0, {}});
        espera_maxima = std::max(espera_maxima, reloj.elapsed());
        std::printf("vendida %d\n", ++vendidas);
        std::fflush(stdout);
        QThread::msleep(static_cast<unsigned long>(pausa_ms));
    }
    std::printf("vendidas %d espera_maxima_ms %lld\n", vendidas, static_cast<long long>(espera_maxima));
    return 0;
}

int cerrar(const char* base, int caja) {
    Db db(QString::fromUtf8(base));
    try {
        cerrar_caja(db, caja, 0.0);
        std::printf("cerrada\n");
    } catch (const Rechazo& r) {
        std::printf("rechazo: %s\n", r.what());
    }
    return 0;
}

int devolver(const char* base, int venta_id, int cantidad, int caja) {
    Db db(QString::fromUtf8(base));
    const auto venta = venta_devolvible(db, venta_id);
    if (!venta || venta->lineas.empty()) {
        std::fprintf(stderr, "sin venta %d\n", venta_id);
        return 2;
    }
    int devueltas = 0, rechazadas = 0;
    for (int i = 0; i < cantidad; ++i) {
        PedidoDevolucion pedido;
        pedido.venta_id = venta_id;
        pedido.caja_id = caja;
        pedido.cantidades[venta->lineas.front().linea_id] = 1.0;
        try {
            registrar_devolucion(db, {}, pedido);
            ++devueltas;
        } catch (const Rechazo&) {
            ++rechazadas;
        }
    }
    std::printf("devueltas %d rechazadas %d\n", devueltas, rechazadas);
    return 0;
}

int contar_unidades(const char* base, int recuento, const char* codigo, int veces) {
    Db db(QString::fromUtf8(base));
    const auto articulo = buscar_articulo_por_codigo(db, QString::fromUtf8(codigo));
    if (!articulo) {
        std::fprintf(stderr, "sin articulo %s\n", codigo);
        return 2;
    }
    int contadas = 0, rechazadas = 0;
    for (int i = 0; i < veces; ++i) {
        try {
            contar(db, recuento, articulo->id, 1.0);
            ++contadas;
        } catch (const Rechazo&) {
            ++rechazadas;
        }
    }
    std::printf("contadas %d rechazadas %d\n", contadas, rechazadas);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 5 && std::strcmp(argv[1], "vender") == 0)
            return vender(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
        if (argc == 6 && std::strcmp(argv[1], "vender-hasta") == 0)
            return vender_hasta(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
        if (argc == 4 && std::strcmp(argv[1], "cerrar") == 0) return cerrar(argv[2], std::atoi(argv[3]));
        if (argc == 6 && std::strcmp(argv[1], "devolver") == 0)
            return devolver(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
        if (argc == 6 && std::strcmp(argv[1], "contar") == 0)
            return contar_unidades(argv[2], std::atoi(argv[3]), argv[4], std::atoi(argv[5]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    std::fprintf(
        stderr,
        "uso: prueba_caja vender BASE CANTIDAD CAJA | vender-hasta BASE CAJA PAUSA_MS FIN | cerrar BASE CAJA | "
        "devolver BASE VENTA CANTIDAD CAJA | contar BASE RECUENTO CODIGO VECES\n");
    return 2;
}

#include "core/impresion/impresora.h"
#include "core/base/db.h"
#include "core/base/os_services.h"
#include "core/caja/caja.h"
#include "core/impresion/emision.h"
#include "core/impresion/escpos.h"
#include "core/impresion/ticket.h"
#include "core/ventas/venta_en_curso.h"
#include "fake_os.h"

#include <tuple>
#include "fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

using namespace pos;
using pos::test::escribir_sql;
using pos::test::TiendaTemporal;

namespace {

// The bytes each code page gives the letters of a Spanish ticket, written out by hand.
const std::map<QString, std::map<PaginaCodigos, QByteArray>> LETRAS = {
    {"ñ", {{PaginaCodigos::pc858, "\xA4"}, {PaginaCodigos::pc850, "\xA4"}, {PaginaCodigos::wpc1252, "\xF1"}}},
    {"Ñ", {{PaginaCodigos::pc858, "\xA5"}, {PaginaCodigos::pc850, "\xA5"}, {PaginaCodigos::wpc1252, "\xD1"}}},
    {"á", {{PaginaCodigos::pc858, "\xA0"}, {PaginaCodigos::pc850, "\xA0"}, {PaginaCodigos::wpc1252, "\xE1"}}},
    {"é", {{PaginaCodigos::pc858, "\x82"}, {PaginaCodigos::pc850, "\x82"}, {PaginaCodigos::wpc1252, "\xE9"}}},
    {"É", {{PaginaCodigos::pc858, "\x90"}, {PaginaCodigos::pc850, "\x90"}, {PaginaCodigos::wpc1252, "\xC9"}}},
    {"í", {{PaginaCodigos::pc858, "\xA1"}, {PaginaCodigos::pc850, "\xA1"}, {PaginaCodigos::wpc1252, "\xED"}}},
    {"ó", {{PaginaCodigos::pc858, "\xA2"}, {PaginaCodigos::pc850, "\xA2"}, {PaginaCodigos::wpc1252, "\xF3"}}},
    {"ú", {{PaginaCodigos::pc858, "\xA3"}, {PaginaCodigos::pc850, "\xA3"}, {PaginaCodigos::wpc1252, "\xFA"}}},
    {"ü", {{PaginaCodigos::pc858, "\x81"}, {PaginaCodigos::pc850, "\x81"}, {PaginaCodigos::wpc1252, "\xFC"}}},
    {"¡", {{PaginaCodigos::pc858, "\xAD"}, {PaginaCodigos::pc850, "\xAD"}, {PaginaCodigos::wpc1252, "\xA1"}}},
    {"¿", {{PaginaCodigos::pc858, "\xA8"}, {PaginaCodigos::pc850, "\xA8"}, {PaginaCodigos::wpc1252, "\xBF"}}},
    {"Ó", {{PaginaCodigos::pc858, "\xE0"}, {PaginaCodigos::pc850, "\xE0"}, {PaginaCodigos::wpc1252, "\xD3"}}},
    {"Ú", {{PaginaCodigos::pc858, "\xE9"}, {PaginaCodigos::pc850, "\xE9"}, {PaginaCodigos::wpc1252, "\xDA"}}},
    {"€", {{PaginaCodigos::pc858, "\xD5"}, {PaginaCodigos::pc850, "?"}, {PaginaCodigos::wpc1252, "\x80"}}},
};
const unsigned char NUMERO_ESC_T[] = {19, 2, 16};  // pc858, pc850, wpc1252

QByteArray a_mano(const QString& texto, PaginaCodigos p) {
    QByteArray b;
    for (QChar c : texto) {
        if (c.unicode() < 0x80) b += static_cast<char>(c.unicode());
        else b += LETRAS.at(QString(c)).at(p);
    }
    return b;
}

// The whole document as the printer must receive it.
QByteArray esperado(const QStringList& lineas, const std::set<int>& destacadas, PaginaCodigos p, bool cajon) {
    QByteArray b("\x1B@\x1Bt", 4);
    b += static_cast<char>(NUMERO_ESC_T[static_cast<int>(p)]);
    for (int i = 0; i < lineas.size(); ++i) {
        if (destacadas.count(i))
            b += QByteArray(
                "\x1B"
                "E\x01\x1D!\x01",
                6);
        b += a_mano(lineas[i], p);
        if (destacadas.count(i))
            b += QByteArray(
                "\x1D!\x00\x1B"
                "E\x00",
                6);
        b += '\n';
    }
    b += QByteArray("\x1DV\x42\x00", 4);
    if (cajon) b += QByteArray("\x1Bp\x00\x19\xFA", 5);
    return b;
}

// A network printer on 127.0.0.1: keeps every byte of each connection and answers ESC/POS
// real-time status requests (DLE EOT n) as a printer in the given state would (the requests
// are not kept with the job).
enum class EstadoImpresora { en_linea, sin_papel, tapa_abierta, fuera_de_linea, muda, no_lee };

char respuesta_de_estado(EstadoImpresora e, char n) {
    switch (n) {
    case 1:  // bit 3: off line
        return e == EstadoImpresora::fuera_de_linea || e == EstadoImpresora::tapa_abierta ? '\x1A' : '\x12';
    case 2:  // bit 2: cover open; bit 5: stopped for lack of paper
        return e == EstadoImpresora::tapa_abierta ? '\x16' : e == EstadoImpresora::sin_papel ? '\x32' : '\x12';
    default:  // n = 4, bits 5 and 6: paper end
        return e == EstadoImpresora::sin_papel ? '\x72' : '\x12';
    }
}

class ImpresoraDeRed {
public:
    explicit ImpresoraDeRed(EstadoImpresora estado = EstadoImpresora::en_linea) : estado_(estado) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t largo = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &largo);
        puerto_ = ntohs(a.sin_port);
        ::listen(fd_, 4);
        hilo_ = std::thread([this] {
            for (;;) {
                const int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0 || parar_) {
                    if (c >= 0) ::close(c);
                    return;
                }
                QByteArray recibido;
                if (estado_ == EstadoImpresora::no_lee) {
                    while (!parar_) QThread::msleep(20);  // takes the connection, never reads it
                    ::close(c);
                    return;
                }
                char buf[4096];
                for (ssize_t n; (n = ::read(c, buf, sizeof buf)) > 0;) {
                    recibido.append(buf, n);
                    for (qsizetype i;
                         (i = recibido.indexOf(QByteArray("\x10\x04", 2))) >= 0 && i + 2 < recibido.size();) {
                        const char r = respuesta_de_estado(estado_, recibido[i + 2]);
                        if (estado_ != EstadoImpresora::muda) (void)::write(c, &r, 1);
                        recibido.remove(i, 3);
                    }
                }
                ::close(c);
                std::lock_guard<std::mutex> l(m_);
                trabajos_.push_back(recibido);
            }
        });
    }
    ~ImpresoraDeRed() {
        parar_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        hilo_.join();
    }
    QString destino() const { return QStringLiteral("127.0.0.1:%1").arg(puerto_); }
    int puerto() const { return puerto_; }
    // Waits (up to 10 s) for the n-th job to arrive.
    QByteArray trabajo(size_t n) {
        for (int i = 0; i < 1000; ++i) {
            {
                std::lock_guard<std::mutex> l(m_);
                if (trabajos_.size() > n) return trabajos_[n];
            }
            QThread::msleep(10);
        }
        return {};
    }

private:
    EstadoImpresora estado_;
    int fd_ = -1;
    int puerto_ = 0;
    std::atomic<bool> parar_{false};
    std::thread hilo_;
    std::mutex m_;
    std::vector<QByteArray> trabajos_;
};

// The system's printing, for real: what the program uses outside the tests.
class SistemaReal : public OsServices {
public:
    bool abrir_archivo(const QString&) override { return false; }
    bool imprimir_texto(const QString&, QString*) override { return false; }
    QStringList listar_impresoras() override { return {}; }
    QString enviar_a_impresora(const QString& destino, const QByteArray& bytes, bool pedir_estado) override {
        const EnvioImpresora e = pos::enviar_a_impresora(destino, bytes, 5000, pedir_estado);
        return e.impreso ? QString() : e.motivo;
    }
};

struct Recibos : ::testing::Test {
    TiendaTemporal tienda;
    ConfigMap config{{"nombre_negocio", "Almacén Ñandú"},
                     {"cuit_negocio", ""},
                     {"direccion_negocio", "Calle 12 Nro 345"},
                     {"telefono_negocio", ""},
                     {"ticket_pie_pagina", "¡Gracias! ¿Volvés?"}};

    int venta(double efectivo, double tarjeta) {
        Db& db = tienda.db();
        escribir_sql(
            db,
            "INSERT INTO ventas (fecha, tipo_comprobante, nro_comprobante, cliente_id, subtotal, total, pago_efectivo, "
            "pago_tarjeta) VALUES ('2025-03-05 14:07:31', 'TICKET FISCAL', 'TF-00000042', 1, 17370, 17370, ?, ?)",
            {efectivo, tarjeta});
        const int id = static_cast<int>(db.last_insert_id());
        const std::pair<const char*, double> lineas[] = {{"Yerba Pé 1kg", 15600}, {"Azúcar común ü", 1770}};
        for (const auto& [d, p] : lineas) {
            escribir_sql(db, "INSERT INTO articulos (codigo, descripcion, precio_unitario, stock) VALUES (?, ?, ?, 0)",
                         {QStringLiteral("%1-%2").arg(id).arg(p), QString::fromUtf8(d), p});
            escribir_sql(db,
                         "INSERT INTO detalle_ventas (venta_id, articulo_id, cantidad, precio_unitario, importe) "
                         "VALUES (?, ?, 1, ?, ?)",
                         {id, db.last_insert_id(), p, p});
        }
        return id;
    }
    VentaRegistrada registrada(int id, double efectivo, double tarjeta) {
        VentaRegistrada v;
        v.venta_id = id;
        v.nro_comprobante = "TF-00000042";
        v.pago.efectivo = efectivo;
        v.pago.tarjeta = tarjeta;
        v.pago.forma_pago = efectivo > 0 ? "Efectivo" : "Tarjeta";
        return v;
    }
};

}  // namespace

TEST(Escpos, SpanishLettersInEveryCodePageAndPlainLettersForWhatItLacks) {
    const QString texto = QString::fromUtf8("ñÑ áéÉíóú ü ¡¿ $ €");
    for (PaginaCodigos p : {PaginaCodigos::pc858, PaginaCodigos::pc850, PaginaCodigos::wpc1252}) {
        EXPECT_EQ(codificar_escpos(texto, p), a_mano(texto, p)) << nombre_pagina_codigos(p).toStdString();
        // Missing from the table: the letter without its mark, or "?" when it has none.
        EXPECT_EQ(codificar_escpos(QString::fromUtf8("Łódź ő ☕"), p), QByteArray("?") + a_mano("ó", p) + "dz o ?");
        // Control characters never reach the printer (ESC @ would reset it mid-ticket).
        EXPECT_EQ(codificar_escpos(QString::fromUtf8("a\x1b@b\x07"), p), QByteArray("a@b"));
    }
    EXPECT_EQ(pagina_codigos_de("pc850"), PaginaCodigos::pc850);
    EXPECT_EQ(pagina_codigos_de("cp437"), std::nullopt);
}

// The text ticket, 42 and 32 columns, in each code page: initialise, code page, business
// name and total emphasised, cut, and the drawer's pulse only for a sale with cash.
TEST_F(Recibos, TheSampleSaleAsWholeBytesAtBothWidthsAndEveryCodePage) {
    const int efectivo = venta(17370, 0);
    const int tarjeta = venta(0, 17370);
    for (const char* ancho : {"42", "32"}) {
        config["ticket_ancho_chars"] = ancho;
        for (const char* pagina : {"PC858", "PC850", "WPC1252"}) {
            config["ticket_pagina_codigos"] = pagina;
            const PaginaCodigos p = *pagina_codigos_de(pagina);
            for (const auto& [id, cajon] : {std::pair{efectivo, true}, std::pair{tarjeta, false}}) {
                const auto t = construir_ticket_txt(tienda.db(), config, id, cajon ? 17370 : 0, cajon ? 0 : 17370, 0,
                                                    cajon ? "Efectivo" : "Tarjeta");
                const QStringList lineas = t->texto.split('\n');
                ASSERT_EQ(t->destacadas.size(), 2u);
                EXPECT_TRUE(lineas[*t->destacadas.begin()].contains(QString::fromUtf8("ALMACÉN ÑANDÚ")));
                EXPECT_TRUE(lineas[*t->destacadas.rbegin()].startsWith("TOTAL A PAGAR:"));
                EXPECT_EQ(documento_escpos(lineas, t->destacadas, opciones_escpos(config, cajon)),
                          esperado(lineas, t->destacadas, p, cajon))
                    << ancho << " " << pagina << " " << cajon;
            }
        }
    }
    config["ticket_abrir_cajon"] = "0";
    EXPECT_FALSE(opciones_escpos(config, true).abrir_cajon);
}

// A sale's ticket reaches a network printer (a listener on 127.0.0.1) as exactly those
// bytes, its file stays in the tickets folder, and a printer that is not there is told.
TEST_F(Recibos, ASaleReachesANetworkPrinterAndAMissingOneIsTold) {
    ImpresoraDeRed impresora;
    SistemaReal os;
    config["ticket_modo"] = "escpos";
    config["impresora_nombre"] = impresora.destino();
    const int id = venta(17370, 0);
    const QString tickets = QDir(tienda.dir()).filePath("tickets");
    const TicketEmitido r = emitir_ticket_venta(tienda.db(), config, registrada(id, 17370, 0), "Ana", tickets, os);
    EXPECT_TRUE(r.impreso) << r.motivo.toStdString();
    const auto t = construir_ticket_txt(tienda.db(), config, id, 17370, 0, 0, "Efectivo");
    EXPECT_EQ(impresora.trabajo(0), esperado(t->texto.split('\n'), t->destacadas, PaginaCodigos::pc858, true));
    EXPECT_TRUE(QFileInfo::exists(r.archivo));

    // A reprint says so and keeps the drawer shut.
    const TicketEmitido otra = reimprimir_ticket(tienda.db(), config, id, tickets, os);
    EXPECT_TRUE(otra.impreso);
    const QByteArray reimpreso = impresora.trabajo(1);
    EXPECT_TRUE(reimpreso.contains(a_mano(QString::fromUtf8("*** REIMPRESIÓN ***"), PaginaCodigos::pc858)));
    EXPECT_FALSE(reimpreso.contains(QByteArray("\x1Bp", 2)));

    // The sale's own ticket tried again from the "not printed" box is the customer's first:
    // not marked, and the drawer opens for its cash.
    const TicketEmitido primera = reimprimir_ticket(tienda.db(), config, id, tickets, os, true);
    EXPECT_TRUE(primera.impreso);
    const QByteArray primer_ticket = impresora.trabajo(2);
    EXPECT_FALSE(primer_ticket.contains(a_mano(QString::fromUtf8("REIMPRESIÓN"), PaginaCodigos::pc858)));
    EXPECT_TRUE(primer_ticket.contains(QByteArray("\x1Bp", 2)));

    // Nobody listening on that port: not printed, with the reason; the file is still kept.
    const int libre = impresora.puerto();
    config["impresora_nombre"] = QStringLiteral("127.0.0.1:%1").arg(libre == 1 ? 2 : 1);
    const TicketEmitido fallo = emitir_ticket_venta(tienda.db(), config, registrada(id, 17370, 0), "Ana", tickets, os);
    EXPECT_FALSE(fallo.impreso);
    EXPECT_TRUE(fallo.motivo.startsWith("No se pudo conectar con la impresora de red")) << fallo.motivo.toStdString();
    EXPECT_TRUE(
        fallo.motivo.endsWith(QString::fromUtf8(": rechazó la conexión (¿está encendida? ¿es ese el puerto?).")))
        << fallo.motivo.toStdString();
    EXPECT_TRUE(QFileInfo::exists(fallo.archivo));
}

// A reprint says what the customer handed and got back, as the first ticket did: a split
// sale of $ 17370 (17000 on card) paid with $ 500 in cash got $ 130 back. A sale recorded
// before these were kept prints its cash share and no change.
TEST_F(Recibos, AReprintShowsTheCashHandedAndTheChange) {
    pos::test::FakeOsServices os;
    config["ticket_modo"] = "texto";
    const QString tickets = QDir(tienda.dir()).filePath("tickets");
    const int id = venta(370, 17000);
    escribir_sql(tienda.db(), "UPDATE ventas SET efectivo_entregado = 500, vuelto = 130 WHERE id = ?", {id});
    const int antigua = venta(370, 17000);
    for (const auto& [venta_id, entregado, vuelto] :
         {std::tuple{id, "PAGO CON EFECTIVO: $500.00", "VUELTO: $130.00"},
          std::tuple{antigua, "PAGO CON EFECTIVO: $370.00", "VUELTO: $0.00"}}) {
        const TicketEmitido r = reimprimir_ticket(tienda.db(), config, venta_id, tickets, os);
        ASSERT_TRUE(r.impreso) << r.motivo.toStdString();
        QFile f(r.archivo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString texto = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(texto.contains(entregado)) << texto.toStdString();
        EXPECT_TRUE(texto.contains(vuelto)) << texto.toStdString();
    }
}

// The drawer opens for a sale paid at least partly in cash, and only then: a sale on card or
// on the customer's account leaves it shut (ESC p is the drawer's pulse).
TEST_F(Recibos, OnlyASalePaidPartlyInCashOpensTheDrawer) {
    ImpresoraDeRed impresora;
    SistemaReal os;
    config["ticket_modo"] = "escpos";
    config["impresora_nombre"] = impresora.destino();
    const QString tickets = QDir(tienda.dir()).filePath("tickets");
    struct Caso {
        const char* nombre;
        double efectivo, tarjeta, cuenta;
        bool cajon;
    };
    const Caso casos[] = {
        {"efectivo", 17370, 0, 0, true},
        {"tarjeta", 0, 17370, 0, false},
        {"cuenta corriente", 0, 0, 17370, false},
        {"efectivo y tarjeta", 370, 17000, 0, true},
    };
    int trabajo = 0;
    for (const Caso& c : casos) {
        VentaRegistrada v = registrada(venta(c.efectivo, c.tarjeta), c.efectivo, c.tarjeta);
        v.pago.cta_cte = c.cuenta;
        const TicketEmitido r = emitir_ticket_venta(tienda.db(), config, v, "Ana", tickets, os);
        ASSERT_TRUE(r.impreso) << c.nombre << ": " << r.motivo.toStdString();
        EXPECT_EQ(impresora.trabajo(trabajo++).contains(QByteArray("\x1Bp", 2)), c.cajon) << c.nombre;
    }
}

// Handed to the kernel is not printed: the printer is asked how it is once the ticket is in,
// and only one on line, with paper and its cover closed, within two seconds, has printed it.
TEST_F(Recibos, ATicketCountsAsPrintedOnlyWhenThePrinterSaysItCan) {
    struct Caso {
        const char* nombre;
        EstadoImpresora estado;
        bool pedir_estado;
        const char* motivo;  // empty: printed
    };
    const Caso casos[] = {
        {"en línea", EstadoImpresora::en_linea, true, ""},
        {"sin papel", EstadoImpresora::sin_papel, true, "se le terminó el papel"},
        {"tapa abierta", EstadoImpresora::tapa_abierta, true, "tiene la tapa abierta"},
        {"fuera de línea", EstadoImpresora::fuera_de_linea, true, "está fuera de línea"},
        {"no contesta", EstadoImpresora::muda, true, "no respondió la consulta de estado"},
        {"no lee nada", EstadoImpresora::no_lee, true, "no respondió la consulta de estado"},
        // Marked in the settings as a printer that never answers: not asked.
        {"no contesta, marcada", EstadoImpresora::muda, false, ""},
    };
    const QByteArray ticket = documento_escpos({"TICKET", "TOTAL $ 10,00"}, {}, OpcionesEscpos{});
    for (const Caso& c : casos) {
        ImpresoraDeRed impresora(c.estado);
        const EnvioImpresora e = enviar_a_impresora(impresora.destino(), ticket, 5000, c.pedir_estado);
        if (*c.motivo == '\0') {
            EXPECT_TRUE(e.impreso) << c.nombre << ": " << e.motivo.toStdString();
            EXPECT_EQ(impresora.trabajo(0), ticket) << c.nombre;  // the requests are not part of the job
        } else {
            EXPECT_FALSE(e.impreso) << c.nombre;
            EXPECT_TRUE(e.motivo.contains(QString::fromUtf8(c.motivo))) << c.nombre << ": " << e.motivo.toStdString();
        }
    }

    // The counter asks for a ticket and a Z, never for the drawer's pulse; the setting turns it off.
    pos::test::FakeOsServices os;
    config["ticket_modo"] = "escpos";
    config["impresora_nombre"] = "127.0.0.1:9100";
    const int id = venta(17370, 0);
    const QString tickets = QDir(tienda.dir()).filePath("tickets");
    emitir_ticket_venta(tienda.db(), config, registrada(id, 17370, 0), "Ana", tickets, os);
    abrir_cajon(config, os);
    config["impresora_sin_estado"] = "1";
    emitir_ticket_venta(tienda.db(), config, registrada(id, 17370, 0), "Ana", tickets, os);
    EXPECT_EQ(os.con_estado, std::vector<bool>({true, false, false}));
}

// Through a CUPS server started for the test run: a raw queue pointed at the listener gets
// the ticket; a stopped queue and a queue that does not exist are told, never "printed".
TEST_F(Recibos, ThroughACupsRawQueueAndWhenTheQueueIsStoppedOrMissing) {
    if (qgetenv("TOLVANE_CUPS_PRUEBA").isEmpty()) GTEST_SKIP() << "sin el CUPS de prueba (scripts/test lo arranca)";
    ImpresoraDeRed impresora;
    SistemaReal os;
    const QString servidor = QString::fromLocal8Bit(qgetenv("CUPS_SERVER"));
    const QString cola = QStringLiteral("recibos_%1").arg(::getpid());
    auto lpadmin = [&](const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("lpadmin"), QStringList{"-h", servidor} + args);
        p.waitForFinished(15000);
        return p.exitCode();
    };
    ASSERT_EQ(
        lpadmin({"-p", cola, "-E", "-v", QStringLiteral("socket://127.0.0.1:%1").arg(impresora.puerto()), "-m", "raw"}),
        0);

    config["ticket_modo"] = "escpos";
    config["impresora_nombre"] = cola;
    const int id = venta(17370, 0);
    const QString tickets = QDir(tienda.dir()).filePath("tickets");
    const TicketEmitido r = emitir_ticket_venta(tienda.db(), config, registrada(id, 17370, 0), "Ana", tickets, os);
    EXPECT_TRUE(r.impreso) << r.motivo.toStdString();
    const auto t = construir_ticket_txt(tienda.db(), config, id, 17370, 0, 0, "Efectivo");
    EXPECT_EQ(impresora.trabajo(0), esperado(t->texto.split('\n'), t->destacadas, PaginaCodigos::pc858, true));

    QProcess::execute(QStringLiteral("cupsdisable"), {"-h", servidor, cola});
    const TicketEmitido detenida =
        emitir_ticket_venta(tienda.db(), config, registrada(id, 17370, 0), "Ana", tickets, os);
    EXPECT_FALSE(detenida.impreso);
    EXPECT_EQ(detenida.motivo, QStringLiteral("La impresora «%1» está detenida (pausada).").arg(cola));
    EXPECT_TRUE(QFileInfo::exists(detenida.archivo));

    config["impresora_nombre"] = "no_existe_" + cola;
    const TicketEmitido falta = emitir_ticket_venta(tienda.db(), config, registrada(id, 17370, 0), "Ana", tickets, os);
    EXPECT_FALSE(falta.impreso);
    EXPECT_EQ(falta.motivo,
              QStringLiteral("La impresora «no_existe_%1» no existe en el sistema de impresión.").arg(cola));
    lpadmin({"-x", cola});
}

TEST(Impresora, DestinationsAndAnEmptyChoice) {
    for (const char* red : {"192.168.0.50:9100", "impresora.local:9100", " 127.0.0.1:9100 "})
        EXPECT_TRUE(es_destino_de_red(red)) << red;
    for (const char* cola : {"Termica_80mm", "recibos", "host:puerto", "a:b:9100"})
        EXPECT_FALSE(es_destino_de_red(cola)) << cola;
    const EnvioImpresora e = enviar_a_impresora("  ", "x");
    EXPECT_FALSE(e.impreso);
    EXPECT_EQ(e.motivo, QString::fromUtf8("No hay una impresora de tickets elegida en Configuración → Impresora."));
}

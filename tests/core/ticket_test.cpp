#include "core/impresion/ticket.h"
#include "core/base/db.h"
#include "core/base/os_services.h"
#include "core/impresion/ticket_pdf.h"
#include "core/impresion/ticket_pdf_medidas.h"
#include "fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace pos;
using pos::test::escribir_sql;
using pos::test::TiendaTemporal;

namespace {

struct TicketTexto : ::testing::Test {
    TiendaTemporal tienda;
    ConfigMap config{{"nombre_negocio", "Almacén Central"},
                     {"cuit_negocio", ""},
                     {"direccion_negocio", "Calle 12 Nro 345"},
                     {"telefono_negocio", "555-0100"},
                     {"ticket_pie_pagina", "¡Gracias por su compra!"}};

    int venta(const std::vector<std::tuple<QString, double, double>>& lineas, double descuento = 0, double recargo = 0,
              int cliente = 1) {
        Db& db = tienda.db();
        double subtotal = 0;
        for (const auto& [d, c, p] : lineas) subtotal += c * p;
        escribir_sql(
            db,
            "INSERT INTO ventas (fecha, tipo_comprobante, nro_comprobante, cliente_id, subtotal, descuento, recargo, "
            "total) VALUES ('2025-03-05 14:07:31', 'TICKET FISCAL', 'TF-00000042', ?, ?, ?, ?, ?)",
            {cliente, subtotal, descuento, recargo, subtotal - descuento + recargo});
        const int id = static_cast<int>(db.last_insert_id());
        int n = 0;
        for (const auto& [d, c, p] : lineas) {
            escribir_sql(db, "INSERT INTO articulos (codigo, descripcion, precio_unitario, stock) VALUES (?, ?, ?, 0)",
                         {QStringLiteral("A%1-%2").arg(id).arg(++n), d, p});
            escribir_sql(db,
                         "INSERT INTO detalle_ventas (venta_id, articulo_id, cantidad, precio_unitario, importe) "
                         "VALUES (?, ?, ?, ?, ?)",
                         {id, db.last_insert_id(), c, p, c * p});
        }
        return id;
    }
    QStringList lineas(int id, double efectivo = 0, double tarjeta = 0, double vuelto = 0,
                       const QString& forma = "Efectivo") {
        return construir_ticket_txt(tienda.db(), config, id, efectivo, tarjeta, vuelto, forma)->texto.split('\n');
    }
};

}  // namespace

TEST_F(TicketTexto, SampleSaleLineForLine) {
    const int id = venta({{"Yerba 1kg", 3, 5200}, {"Galletitas de agua surtidas x 3u", 2, 1850}}, 1930);
    const auto ticket = construir_ticket_txt(tienda.db(), config, id, 20000, 0, 2630, "Efectivo");
    ASSERT_TRUE(ticket);
    const QString esperado = QString::fromUtf8(
        "             ALMACÉN CENTRAL              \n"
        "             Calle 12 Nro 345             \n"
        "              Tel: 555-0100               \n"
        "==========================================\n"
        "COMPROBANTE: TICKET FISCAL\n"
        "NUMERO: TF-00000042\n"
        "FECHA: 2025-03-05 14:07:31\n"
        "------------------------------------------\n"
        "CLIENTE: Consumidor Final\n"
        "COND. IVA: Consumidor Final\n"
        "==========================================\n"
        "DESCRIPCION          CANT   P.UNT    TOTAL\n"
        "------------------------------------------\n"
        "Yerba 1kg               3 5200.00 15600.00\n"
        "Galletitas de agua surtidas x 3u\n"
        "  2 x $1850.00                    $3700.00\n"
        "==========================================\n"
        "SUBTOTAL:                        $19300.00\n"
        "DESCUENTO:                       -$1930.00\n"
        "==========================================\n"
        "TOTAL A PAGAR:                   $17370.00\n"
        "------------------------------------------\n"
        "FORMA DE PAGO: Efectivo\n"
        "PAGO CON EFECTIVO: $20000.00\n"
        "VUELTO: $2630.00\n"
        "==========================================\n"
        "         ¡Gracias por su compra!          \n"
        "\n\n\n\n\n");
    EXPECT_EQ(ticket->texto.split('\n'), esperado.split('\n'));
    EXPECT_EQ(ticket->nombre_archivo, "TICKET_FISCAL_TF_00000042.txt");
}

TEST_F(TicketTexto, WidthSetting) {
    const std::pair<std::optional<QString>, int> casos[] = {{std::nullopt, 42},
                                                            {QStringLiteral("abc"), 42},
                                                            {QStringLiteral("10"), 24},
                                                            {QStringLiteral("32"), 32},
                                                            {QStringLiteral(" 48 "), 48}};
    for (const auto& [valor, ancho] : casos) {
        ConfigMap c;
        if (valor) c.insert("ticket_ancho_chars", *valor);
        EXPECT_EQ(ancho_ticket(c), ancho) << valor.value_or("<ausente>").toStdString();
    }
    config.insert("ticket_ancho_chars", "10");
    const int id = venta({{"Pan", 1, 10}});
    const QStringList l = lineas(id);
    EXPECT_TRUE(l.contains("Pan         1  10.00   10.00"));  // 8 + 5 + 7 + 8 = 28 characters
    EXPECT_TRUE(l.contains(QString(24, '=')));
}

TEST_F(TicketTexto, LongDescriptionCardSaleAndNoAdjustments) {
    const int id = venta({{"Descripción de 25 letras.", 2, 3400}});
    const QStringList l = lineas(id, 0, 6800, 0, "Tarjeta");
    const int i = static_cast<int>(l.indexOf("Descripción de 25 letras."));
    ASSERT_GE(i, 0);
    EXPECT_EQ(l[i + 1], "  2 x $3400.00" + QString(20, ' ') + "$6800.00");
    for (const QString& x : l) {
        EXPECT_FALSE(x.startsWith("DESCUENTO:") || x.startsWith("RECARGO:") || x.startsWith("PAGO CON EFECTIVO:"))
            << x.toStdString();
        EXPECT_FALSE(x.startsWith("TEL:") || x.startsWith("DOMICILIO:"));
    }
    EXPECT_TRUE(l.contains("PAGO CON TARJETA: $6800.00"));
    EXPECT_TRUE(l.contains("VUELTO: $0.00"));
}

TEST_F(TicketTexto, CustomerDataSurchargeAndACutAmountRow) {
    escribir_sql(tienda.db(),
                 "INSERT INTO clientes (id, nombre, condicion_iva, domicilio, localidad, telefono) "
                 "VALUES (2, 'Vecino', 'Monotributista', 'Mitre 10', '', '-')");
    config.insert("moneda", "ARS$");
    config.insert("ticket_ancho_chars", "24");
    const int id = venta({{"Una descripción bien larga", 1, 99999999.99}}, 0, 12.5, 2);
    const QStringList l = lineas(id, 100000000, 0, 0);
    EXPECT_TRUE(l.contains("CLIENTE: Vecino"));
    EXPECT_TRUE(l.contains("COND. IVA: Monotributista"));
    EXPECT_TRUE(l.contains("DOMICILIO: Mitre 10"));
    for (const QString& x : l) EXPECT_FALSE(x.startsWith("TEL:"));  // "-" counts as none
    EXPECT_TRUE(l.contains("RECARGO:" + QString(6, ' ') + "+ARS$12.50"));
    // Label and amount cannot both fit: one blank between them, cut at the width.
    EXPECT_TRUE(l.contains("  1 x ARS$99999999.99 AR"));
}

TEST_F(TicketTexto, MissingSaleAndFilesReplacedInsideTheTicketsFolder) {
    EXPECT_FALSE(construir_ticket_txt(tienda.db(), config, 999, 0, 0, 0, "Efectivo"));
    const QString carpeta = QDir(tienda.dir()).filePath("tickets");
    TicketTxt t{"uno", nombre_seguro("TICKET FISCAL_../../etc/x") + ".txt", {}, {}};
    const QString ruta = guardar_ticket_txt(carpeta, t);
    EXPECT_EQ(QFileInfo(ruta).absolutePath(), QDir(carpeta).absolutePath());
    t.texto = "dos";
    EXPECT_EQ(guardar_ticket_txt(carpeta, t), ruta);
    QFile f(ruta);
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), "dos");
}

// ---------------------------------------------------------------- PDF

namespace {

VentaData venta_de_ejemplo() {
    VentaData v;
    v.negocio = {"Almacén Central", "30-12345678-9", "Calle 12 Nro 345", "555-0100"};
    v.fecha = "05/03/2025 14:07";
    v.nro_comprobante = "TF-00000042";
    v.cajero = "Ana";
    v.items = {{"Yerba 1kg", 1, 5200, 5200}, {"Azúcar", 2, 1000, 2000}, {"Sal", 1.25, 800, 1000}};
    v.subtotal = 8200;
    v.total = 8200;
    v.efectivo = 10000;
    v.vuelto = 1800;
    return v;
}

QString correr(const QString& programa, const QStringList& args) {
    QProcess p;
    p.start(programa, args);
    if (!p.waitForFinished(20000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

TEST(TicketPdf, GridWrapAndQuantityHelpers) {
    EXPECT_EQ(ticket80::COL_DESC, 22);
    EXPECT_EQ(ticket80::CHARS_POR_LINEA, 44);
    EXPECT_EQ(_fmt_cant(3.0), "3");
    EXPECT_EQ(_fmt_cant(1.25), "1.25");
    EXPECT_EQ(_fmt_cant(0.333), "0.333");
    EXPECT_EQ(_fmt_cant(1.255), "1.255");  // a weighed article: the line must add up
    EXPECT_EQ(_wrap_mono(QString(60, 'x'), 44), QStringList({QString(44, 'x'), QString(16, 'x')}));
    EXPECT_EQ(_wrap_mono("   ", 44), QStringList({""}));
    EXPECT_EQ(_wrap_mono("uno dos tres", 7), QStringList({"uno dos", "tres"}));

    const QStringList filas = _filas_items({{"Yerba", 3, 5200, 15600}, {QString(30, 'D'), 2, 10, 20}});
    EXPECT_EQ(filas[0], "DESCRIPCION" + QString(11, ' ') + " CANT  P.UNIT  IMPORTE");
    EXPECT_EQ(filas[1], "Yerba" + QString(17, ' ') + "    3 5200.00 15600.00");
    EXPECT_EQ(filas[2], QString(30, 'D'));
    EXPECT_EQ(filas[3], QString(22, ' ') + "    2   10.00    20.00");

    // A weighed quantity and an 8-character price keep a blank between them, and a
    // description exactly as wide as its column still leaves one before the quantity.
    const QStringList pesadas = _filas_items({{"Queso", 1.255, 12000, 15060}, {QString(22, 'E'), 1.5, 12000, 18000}});
    EXPECT_EQ(pesadas[1], "Queso" + QString(15, ' ') + " 1.255 12000.00 15060.00");
    // With the blanks the row would be 46 characters: the figures go on their own line.
    EXPECT_EQ(pesadas[2], QString(22, 'E'));
    EXPECT_EQ(pesadas[3], QString(20, ' ') + "   1.5 12000.00 18000.00");
    for (const QString& f : pesadas) EXPECT_LE(f.size(), ticket80::CHARS_POR_LINEA) << f.toStdString();
}

TEST_F(TicketTexto, FiguresNeverRunTogetherAndADescriptionAsWideAsItsColumnFits) {
    // 42 columns: description 20, quantity 5, unit price 8, total 9.
    const int id = venta({{QString(20, 'D'), 1, 10}, {"Queso", 10.255, 1000}});
    const QStringList l = lineas(id);
    EXPECT_TRUE(l.contains(QString(20, 'D') + "    1   10.00    10.00")) << l.join('\n').toStdString();
    // "10.255" is wider than its column: the two-line form, nothing run together.
    const int i = static_cast<int>(l.indexOf("Queso"));
    ASSERT_GE(i, 0) << l.join('\n').toStdString();
    EXPECT_TRUE(l[i + 1].startsWith("  10.255 x $1000.00")) << l[i + 1].toStdString();
}

// A character the PDF's base fonts cannot draw is one visible "?", never one per UTF-16 half.
// A supplier's description reaches a receipt printer: its control bytes (ESC @ resets the
// printer, ESC p opens the drawer) never do, in the text ticket nor in the PDF, and a huge
// description takes at most two lines of the PDF.
TEST_F(TicketTexto, ControlCharactersAndHugeDescriptionsStayOffTheTicket) {
    config["ticket_pie_pagina"] = QString::fromUtf8("Gracias\x1bp\x1a\x19!");
    const int id = venta({{QString::fromUtf8("Yerba\x1b@ 1kg\x07"), 1, 10}, {QString(20000, 'x'), 1, 5}});
    const QString texto = construir_ticket_txt(tienda.db(), config, id, 15, 0, 0, "Efectivo")->texto;
    for (QChar c : texto) EXPECT_TRUE(c == QLatin1Char(10) || c.unicode() >= 0x20) << int(c.unicode());
    EXPECT_TRUE(texto.contains("Yerba@ 1kg")) << texto.toStdString();
    EXPECT_TRUE(texto.contains("Graciasp!")) << texto.toStdString();
    EXPECT_LT(texto.size(), 2000);

    const QStringList filas =
        _filas_items({{QString::fromUtf8("Caja\x1b@"), 1, 10, 10}, {QString(20000, 'x'), 1, 5, 5}});
    ASSERT_EQ(filas.size(), 5);  // heading, one row, two lines of the long one and its figures
    EXPECT_TRUE(filas[1].startsWith("Caja@ "));
    EXPECT_EQ(filas[3], QString(41, 'x') + "...");
}

TEST(TicketPdf, AnUndrawableCharacterBecomesOnePlaceholder) {
    TiendaTemporal tienda;
    VentaData v = venta_de_ejemplo();
    v.negocio.nombre = QString::fromUtf8("Kiosco \xF0\x9F\x98\x80 Sol");
    const QString ruta = generar_ticket_pdf(v, QDir(tienda.dir()).filePath("tickets"));
    const QString texto = correr("pdftotext", {"-layout", ruta, "-"});
    if (texto.isEmpty()) GTEST_SKIP() << "poppler-utils is not installed";
    EXPECT_TRUE(texto.contains("KIOSCO ? SOL")) << texto.toStdString();
}

TEST(TicketPdf, HeightFollowsTheContent) {
    VentaData v = venta_de_ejemplo();
    v.pie = "¡Gracias por su compra!";
    EXPECT_NEAR(componer_ticket(v).alto(), 337.79, 0.005);
    VentaData sin_datos = v;
    sin_datos.negocio.cuit.clear();
    sin_datos.negocio.domicilio.clear();
    sin_datos.negocio.telefono.clear();
    EXPECT_NEAR(componer_ticket(v).alto() - componer_ticket(sin_datos).alto(), 3 * 9.8, 1e-9);
}

TEST(TicketPdf, FileSizeTextAndFonts) {
    TiendaTemporal tienda;
    const QString carpeta = QDir(tienda.dir()).filePath("tickets");
    const QString ruta = generar_ticket_pdf(venta_de_ejemplo(), carpeta);
    EXPECT_EQ(QFileInfo(ruta).fileName(), "ticket_TF_00000042.pdf");

    const QString info = correr("pdfinfo", {ruta});
    if (info.isEmpty()) GTEST_SKIP() << "poppler-utils is not installed";
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+226\\.77\\d* x 337\\.79\\d* pts")))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n")));

    const QString texto = correr("pdftotext", {"-layout", ruta, "-"});
    EXPECT_TRUE(texto.contains("ALMACÉN CENTRAL")) << texto.toStdString();
    EXPECT_TRUE(texto.contains("DESCRIPCION")) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QRegularExpression("Yerba 1kg\\s+1\\s+5200\\.00\\s+5200\\.00")));
    EXPECT_TRUE(texto.contains(QRegularExpression("Sal\\s+1\\.25\\s+800\\.00\\s+1000\\.00")));
    EXPECT_TRUE(texto.contains("QR fiscal (pendiente)"));

    QStringList fuentes;
    const QStringList filas = correr("pdffonts", {ruta}).split('\n', Qt::SkipEmptyParts);
    for (int i = 2; i < filas.size(); ++i) fuentes << filas[i].section(' ', 0, 0);
    fuentes.sort();
    EXPECT_EQ(fuentes, QStringList({"Courier", "Helvetica", "Helvetica-Bold", "Helvetica-Oblique"}));

    // Same number, same file; no number key, ticket_ticket.pdf.
    EXPECT_EQ(generar_ticket_pdf(venta_de_ejemplo(), carpeta), ruta);
    VentaData sin_numero = venta_de_ejemplo();
    sin_numero.nro_comprobante.reset();
    EXPECT_EQ(QFileInfo(generar_ticket_pdf(sin_numero, carpeta)).fileName(), "ticket_ticket.pdf");
    EXPECT_EQ(QDir(carpeta).entryList(QDir::Files).size(), 2);  // no temporary files left behind
}

namespace {
class OsQueFalla : public OsServices {
public:
    int aperturas = 0;
    bool abrir_archivo(const QString&) override { return ++aperturas, false; }
    bool imprimir_texto(const QString&, QString*) override { return false; }
    QStringList listar_impresoras() override { return {}; }
    QString enviar_a_impresora(const QString&, const QByteArray&, bool) override {
        return QStringLiteral("sin impresora");
    }
};
}  // namespace

// A viewer that cannot start is a failure too: the counter then prints the text ticket.
TEST(TicketPdf, OpeningFailsForAMissingFileAndForAViewerThatCannotStart) {
    TiendaTemporal tienda;
    OsQueFalla os;
    EXPECT_THROW(imprimir_pdf(QDir(tienda.dir()).filePath("no.pdf"), os), std::exception);
    EXPECT_EQ(os.aperturas, 0);
    const QString ruta = generar_ticket_pdf(venta_de_ejemplo(), tienda.dir());
    EXPECT_THROW(imprimir_pdf(ruta, os), std::runtime_error);
    EXPECT_EQ(os.aperturas, 1);
}

// A sale paid with a credit card in instalments: its surcharge before the total, and each way
// with its amount and reference.
TEST(TicketPdf, EachWayItsSurchargeAndReference) {
    TiendaTemporal tienda;
    VentaData v = venta_de_ejemplo();
    OpcionPago credito{7, QStringLiteral("Crédito"), TipoMedioPago::credito, 3, 10, true, false};
    OpcionPago efectivo{1, QStringLiteral("Efectivo"), TipoMedioPago::efectivo, std::nullopt, 0, false, true};
    v.pagos = {{efectivo, 3200, 0, {}}, {credito, 5000, 500, QStringLiteral("0042")}};
    v.total = *v.total + 500;
    v.efectivo = 3200;
    const QString ruta = generar_ticket_pdf(v, QDir(tienda.dir()).filePath("tickets"));
    const QString texto = correr("pdftotext", {"-layout", ruta, "-"});
    if (texto.isEmpty()) GTEST_SKIP() << "poppler-utils is not installed";
    EXPECT_TRUE(texto.contains(QRegularExpression("Recargo Crédito 3 cuotas 10 %:\\s+\\+ \\$ 500\\.00")))
        << texto.toStdString();
    EXPECT_TRUE(texto.contains("Forma de pago: Efectivo y Crédito 3 cuotas")) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QRegularExpression("Crédito 3 cuotas:\\s+\\$ 5500\\.00"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains("Ref.: 0042")) << texto.toStdString();
}

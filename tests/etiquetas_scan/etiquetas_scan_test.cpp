// The bars on a shelf label must scan. Each drawing is rendered to a picture with
// Qt's SVG renderer, as a browser would print it, and read back with the ZBar decoder.
#include "core/catalogo/etiquetas.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>
#include <zbar.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace pos;

namespace {

struct Resolucion {
    const char* nombre;
    double px_por_mm;  // 0: four pixels per module, whatever the millimetres
};

// The drawing at its millimetre size (stretched as the page stretches it), on white,
// with a white margin around it.
QImage renderizar(const QString& svg, double ancho_mm, double alto_mm, const Resolucion& r) {
    const double escala = r.px_por_mm > 0 ? r.px_por_mm : 4.0 * 113.0 / ancho_mm;
    const int ancho = static_cast<int>(std::lround(ancho_mm * escala));
    const int alto = static_cast<int>(std::lround(alto_mm * escala));
    const int margen = 40;
    QImage img(ancho + 2 * margen, alto + 2 * margen, QImage::Format_Grayscale8);
    img.fill(Qt::white);
    QSvgRenderer renderer(svg.toUtf8());
    EXPECT_TRUE(renderer.isValid()) << svg.toStdString();
    QPainter p(&img);
    renderer.render(&p, QRectF(margen, margen, ancho, alto));
    p.end();
    return img;
}

// Every symbol ZBar finds in the picture, with EAN-13 as the only symbology it looks for.
std::vector<std::string> decodificar(const QImage& img) {
    using namespace zbar;  // the C interface, which the header puts in this namespace for C++
    const int w = img.width(), h = img.height();
    std::vector<unsigned char> gris(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) std::memcpy(&gris[static_cast<size_t>(y) * w], img.constScanLine(y), w);

    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_EAN13, ZBAR_CFG_ENABLE, 1);
    zbar_image_t* imagen = zbar_image_create();
    zbar_image_set_format(imagen, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(imagen, w, h);
    zbar_image_set_data(imagen, gris.data(), gris.size(), nullptr);

    std::vector<std::string> leidos;
    if (zbar_scan_image(scanner, imagen) > 0) {
        for (const zbar_symbol_t* s = zbar_image_first_symbol(imagen); s; s = zbar_symbol_next(s)) {
            EXPECT_EQ(zbar_symbol_get_type(s), ZBAR_EAN13);
            leidos.emplace_back(zbar_symbol_get_data(s));
        }
    }
    zbar_image_destroy(imagen);
    zbar_image_scanner_destroy(scanner);
    return leidos;
}

int pixeles_oscuros(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        const uchar* fila = img.constScanLine(y);
        for (int x = 0; x < img.width(); ++x) n += fila[x] < 128;
    }
    return n;
}

// Codes with every first digit and seeded random bodies; the check digit makes them valid.
std::vector<QString> codigos_de_prueba(int por_digito) {
    std::mt19937 gen(20240611);
    std::uniform_int_distribution<int> digito(0, 9);
    std::vector<QString> codigos;
    for (int primero = 0; primero <= 9; ++primero) {
        for (int n = 0; n < por_digito; ++n) {
            QString doce(QChar('0' + primero));
            for (int i = 0; i < 11; ++i) doce += QChar('0' + digito(gen));
            codigos.push_back(doce + calcular_digito_ean13(doce));
        }
    }
    codigos.push_back(QStringLiteral("7790001112224"));
    codigos.push_back(QStringLiteral("0000000000000"));
    codigos.push_back(QStringLiteral("9999999999994"));
    return codigos;
}

const Resolucion RESOLUCIONES[] = {{"4 px por modulo", 0}, {"600 dpi", 600 / 25.4}, {"300 dpi", 300 / 25.4}};

}  // namespace

TEST(EtiquetasEscaneo, EveryValidCodeDecodesToItselfAtEverySize) {
    const auto codigos = codigos_de_prueba(6);
    int leidas = 0;
    for (const auto& f : FORMATOS) {
        const TamanosEtiqueta t = _tamanos(QString::fromLatin1(f.clave));
        for (const auto& r : RESOLUCIONES) {
            for (const QString& codigo : codigos) {
                ASSERT_TRUE(es_ean13_valido(codigo));
                const QString svg = ean13_svg(codigo, t.barras_ancho_mm, t.barras_alto_mm);
                const auto leidos = decodificar(renderizar(svg, t.barras_ancho_mm, t.barras_alto_mm, r));
                EXPECT_EQ(leidos, std::vector<std::string>{codigo.toStdString()})
                    << f.clave << ", " << r.nombre << ": " << codigo.toStdString();
                leidas += leidos.size() == 1;
            }
        }
    }
    EXPECT_EQ(leidas, static_cast<int>(codigos.size() * FORMATOS.size() * std::size(RESOLUCIONES)));
}

TEST(EtiquetasEscaneo, LabelsWithoutValidCodeHaveNothingToScan) {
    const char* invalidos[] = {"7790001112223", "779000111222", "77900011122A4", "", "4006381333932"};
    const TamanosEtiqueta t = _tamanos(QStringLiteral("grande"));
    for (const char* c : invalidos) {
        const QImage img = renderizar(ean13_svg(QString::fromLatin1(c), t.barras_ancho_mm, t.barras_alto_mm),
                                      t.barras_ancho_mm, t.barras_alto_mm, RESOLUCIONES[1]);
        EXPECT_GT(pixeles_oscuros(img), 0) << c;  // the code, or SIN CODIGO, is printed as text
        EXPECT_TRUE(decodificar(img).empty()) << c;
    }
}

TEST(EtiquetasEscaneo, OneModuleOffChangesWhatIsRead) {
    // The decoder really reads the drawing: a bar moved by one module no longer gives the code.
    QString svg = ean13_svg(QStringLiteral("7790001112224"), 55, 16);
    const int i = svg.indexOf(QStringLiteral("<rect x=\"15\""));
    ASSERT_GE(i, 0);
    svg.replace(i, 12, QStringLiteral("<rect x=\"16\""));
    const auto leidos = decodificar(renderizar(svg, 55, 16, RESOLUCIONES[1]));
    EXPECT_TRUE(leidos.empty() || leidos.front() != "7790001112224");
}

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // the digits under the bars need fonts
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

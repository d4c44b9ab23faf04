/*
 * Drives the first-run wizard and the start-up call around it against a temporary shop, with
 * scripted prompts standing in for message boxes. The wizard tests fill in its fields directly,
 * save or cancel, then compare three things: the recorded prompt, the wizard's result, and what a
 * database connection reads back. The start-up tests call ensure_first_run, which does not return
 * until the wizard is answered, so the answer has to be scheduled beforehand on a timer. Its
 * `salida` is empty when the program may go on, 0 when the user chose to leave and 1 when the shop
 * cannot be written.
 */
#include "core/base/configuracion.h"
#include "core/base/db.h"
#include "core/base/esquema.h"
#include "core/caja/caja.h"
#include "fixtures.h"
#include "scripted_prompts.h"
#include "ui/arranque/first_run.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

using namespace pos;
using namespace pos::test;

namespace {

// Runs `accion` on the wizard as soon as it is on screen (the start-up's waiting notice
// comes first and handles events of its own), once.
void cuando_aparezca_el_asistente(std::function<void(AsistenteInicial*)> accion) {
    // No parent and no context object own this timer, so it lives until its own handler deletes
    // it. It must be started before the blocking start-up call, whose event handling is what makes
    // it tick.
    auto* reloj = new QTimer;
    QObject::connect(reloj, &QTimer::timeout, [reloj, accion] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // The list of top-level widgets also holds hidden ones and other windows, so both the
            // type and the visibility are checked; otherwise the timer tries again 10 ms later.
            if (auto* a = qobject_cast<AsistenteInicial*>(w); a && a->isVisible()) {
                // Stopped before `accion` runs, so that events handled inside the action cannot
                // fire it a second time. deleteLater is needed because the timer is still emitting
                // the signal being handled.
                reloj->stop();
                reloj->deleteLater();
                accion(a);
                return;
            }
        }
    });
    reloj->start(10);
}

// Member order matters: `w` is declared last and so destroyed first, while the shop and the
// prompts it was built with still exist.
struct Asistente : ::testing::Test {
    TiendaTemporal tienda;
    ScriptedPrompts prompts;
    std::unique_ptr<AsistenteInicial> w;

    void SetUp() override {
        w = std::make_unique<AsistenteInicial>(tienda.db(), prompts);
        w->show();
    }
    // The least that a save accepts: the supervisor's name keeps its default and the fiscal box
    // stays unticked.
    void llenar_valido() {
        w->nombre_entry->setText("Almacén Central");  // keyClicks types ASCII only
        QTest::keyClicks(w->pin_entry, "1234");
        QTest::keyClicks(w->pin2_entry, "1234");
    }
    // Reads through a connection of its own, so the tests see what was stored rather than what the
    // wizard holds in memory.
    ConfigMap config() {
        Db db(tienda.db_path());
        return cargar_config(db);
    }
};

}  // namespace

TEST_F(Asistente, WindowTextsAndInitialState) {
    EXPECT_EQ(w->windowTitle(), "Configuración inicial - Punto de Venta");
    EXPECT_EQ(w->supervisor_entry->text(), "Supervisor");
    EXPECT_EQ(w->pin_entry->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(w->fiscal_check->isChecked());
    EXPECT_FALSE(w->fiscal_cuit_entry->isEnabled());
    QTest::mouseClick(w->fiscal_check, Qt::LeftButton);
    EXPECT_TRUE(w->fiscal_cuit_entry->isEnabled());
    EXPECT_TRUE(w->fiscal_key_entry->isEnabled());
}

TEST_F(Asistente, PinFieldsTakeOnlyDigits) {
    // Each key is a separate insertion, so only the letters are dropped: 1, 2, 3 and 4 get in one
    // by one. The paste below arrives as a single insertion.
    QTest::keyClicks(w->pin_entry, "12a3b4");
    EXPECT_EQ(w->pin_entry->text(), "1234");
    QApplication::clipboard()->setText("99x9");
    w->pin2_entry->setFocus();
    w->pin2_entry->paste();
    EXPECT_EQ(w->pin2_entry->text(), "");  // mixed text refused as a whole
}

// Each case fills in just enough to pass the earlier checks and fail the next, which pins their
// order: name, supervisor, PIN length, PIN match, CUIT, point of sale. The first case lacks a PIN
// too, yet only the name is reported.
TEST_F(Asistente, ChecksInOrderEachLeavingTheWizardOpen) {
    struct Caso {
        std::function<void(AsistenteInicial&)> preparar;
        const char* titulo;
        const char* texto;
    };
    const Caso casos[] = {
        {[](auto&) {}, "Falta un dato", "Ingrese el nombre del comercio."},
        {[](auto& a) {
             a.nombre_entry->setText("X");
             // Spaces alone count as an empty name.
             a.supervisor_entry->setText("  ");
         },
         "Falta un dato", "Ingrese el nombre del supervisor."},
        {[](auto& a) {
             a.nombre_entry->setText("X");
             // Both PINs are equal, so the length is the only thing wrong with them.
             a.pin_entry->setText("123");
             a.pin2_entry->setText("123");
         },
         "PIN inválido", "El PIN debe tener al menos 4 dígitos."},
        {[](auto& a) {
             a.nombre_entry->setText("X");
             a.pin_entry->setText("1234");
             a.pin2_entry->setText("1235");
         },
         "PIN no coincide", "Los dos PIN ingresados no coinciden."},
        {[](auto& a) {
             a.nombre_entry->setText("X");
             a.pin_entry->setText("1234");
             a.pin2_entry->setText("1234");
             a.fiscal_check->setChecked(true);
             a.fiscal_cuit_entry->setText("123456");
         },
         "CUIT inválido",
         "Para activar la facturación electrónica, ingresá un CUIT válido (11 dígitos, con su dígito verificador)."},
        {[](auto& a) {
             a.nombre_entry->setText("X");
             a.pin_entry->setText("1234");
             a.pin2_entry->setText("1234");
             a.fiscal_check->setChecked(true);
             // The check digit weighs the first ten digits by 5,4,3,2,7,6,5,4,3,2: for 2012345678
             // the sum is 148, 148 mod 11 is 5, and 11 - 5 gives 6. So 9 is refused here and the
             // cases below, ending in 6, get past this check.
             a.fiscal_cuit_entry->setText("20-12345678-9");  // eleven digits, the last one wrong
         },
         "CUIT inválido",
         "Para activar la facturación electrónica, ingresá un CUIT válido (11 dígitos, con su dígito verificador)."},
        {[](auto& a) {
             a.nombre_entry->setText("X");
             a.pin_entry->setText("1234");
             a.pin2_entry->setText("1234");
             a.fiscal_check->setChecked(true);
             a.fiscal_cuit_entry->setText("20-12345678-6");
             // Just under the lower limit of 1.
             a.fiscal_pv_entry->setText("0");
         },
         "Punto de venta inválido", "Ingresá un punto de venta válido (número entre 1 y 99998)."},
        {[](auto& a) {
             a.nombre_entry->setText("X");
             a.pin_entry->setText("1234");
             a.pin2_entry->setText("1234");
             a.fiscal_check->setChecked(true);
             // The same CUIT without hyphens is accepted as well, so this case reaches the point
             // of sale check.
             a.fiscal_cuit_entry->setText("20123456786");
             a.fiscal_pv_entry->setText("1a");
         },
         "Punto de venta inválido", "Ingresá un punto de venta válido (número entre 1 y 99998)."},

    };
    for (const auto& c : casos) {
        // A new wizard for each case, so no field keeps a value from the one before.
        auto a = std::make_unique<AsistenteInicial>(tienda.db(), prompts);
        // Without clearing, a case that warned about nothing would be judged by the previous
        // case's prompt.
        prompts.limpiar();
        c.preparar(*a);
        EXPECT_FALSE(a->_guardar()) << c.texto;
        ASSERT_NE(prompts.ultima(), nullptr);
        EXPECT_EQ(prompts.ultima()->tipo, "warning");
        EXPECT_EQ(prompts.ultima()->titulo, QString::fromUtf8(c.titulo));
        EXPECT_EQ(prompts.ultima()->texto, QString::fromUtf8(c.texto));
        EXPECT_FALSE(a->resultado().has_value());
    }
    Db db(tienda.db_path());
    // Counted once after the loop: none of the refused saves may have left a supervisor behind.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM cajeros").toInt(), 0);
}

TEST_F(Asistente, SaveStoresBusinessFiscalDataAndSupervisorDigest) {
    llenar_valido();
    // The shop's own CUIT is trimmed but not verified, unlike the fiscal one: " 30-1 " is stored
    // as "30-1".
    QTest::keyClicks(w->cuit_entry, " 30-1 ");
    QTest::keyClicks(w->domicilio_entry, "Calle 1");
    QTest::mouseClick(w->fiscal_check, Qt::LeftButton);
    QTest::keyClicks(w->fiscal_cuit_entry, "20-12345678-6");
    // Valid as the number 1, but stored as typed, leading zeros included.
    QTest::keyClicks(w->fiscal_pv_entry, "0001");
    QTest::mouseClick(w->crear_button, Qt::LeftButton);

    EXPECT_EQ(w->resultado(), AsistenteInicial::Resultado::Guardado);
    // Ticked without a certificate: the data is kept, the switch waits for it, and the box says where.
    ASSERT_TRUE(prompts.hubo("info", "Listo"));
    EXPECT_TRUE(prompts.ultima()->texto.contains(QString::fromUtf8("Configuración → Facturación electrónica")))
        << prompts.ultima()->texto.toStdString();
    const ConfigMap c = config();
    EXPECT_EQ(c.value("nombre_negocio"), "Almacén Central");
    EXPECT_EQ(c.value("cuit_negocio"), "30-1");
    EXPECT_EQ(c.value("direccion_negocio"), "Calle 1");
    // Neither the currency nor the ticket footer was typed in this test; saving fills them in.
    EXPECT_EQ(c.value("moneda"), "$");
    EXPECT_EQ(c.value("ticket_pie_pagina"), "¡Gracias por su compra!");
    EXPECT_EQ(c.value("fiscal_activo"), "0");
    EXPECT_EQ(c.value("fiscal_cuit"), "20-12345678-6");
    EXPECT_EQ(c.value("fiscal_punto_venta"), "0001");
    Db db(tienda.db_path());
    const auto s = db.query_one("SELECT nombre, pin, rol FROM cajeros");
    ASSERT_TRUE(s);
    EXPECT_EQ((*s)[0].toString(), "Supervisor");
    // The stored value is checked through pin_coincide instead of being compared with "1234",
    // because the column holds a digest.
    EXPECT_TRUE(pin_coincide((*s)[1].toString(), "1234"));
    EXPECT_FALSE(pin_en_forma_antigua((*s)[1].toString()));
    EXPECT_EQ((*s)[2].toString(), "supervisor");
}

// With a certificate named, the settings tab's checks apply: one that cannot be read stops
// the wizard on its field, and nothing is stored.
TEST_F(Asistente, ACertificateThatDoesNotWorkStopsOnItsField) {
    llenar_valido();
    w->fiscal_check->setChecked(true);
    w->fiscal_cuit_entry->setText("20123456786");
    w->fiscal_pv_entry->setText("2");
    w->fiscal_cert_entry->setText(QDir(tienda.dir()).filePath("no_existe.pem"));
    w->fiscal_key_entry->setText(QDir(tienda.dir()).filePath("no_existe.key"));
    w->show();
    EXPECT_FALSE(w->_guardar());
    ASSERT_NE(prompts.ultima(), nullptr);
    EXPECT_EQ(prompts.ultima()->titulo, QString::fromUtf8("Facturación electrónica"));
    // Neither file exists, and the message has to name the certificate, matching the field that
    // gets the focus.
    EXPECT_TRUE(prompts.ultima()->texto.contains(QStringLiteral("no_existe.pem")))
        << prompts.ultima()->texto.toStdString();
    // focusWidget() gives the window's own focus child, so the check holds even when the window is
    // not the active one, as can happen in a test run.
    EXPECT_EQ(w->focusWidget(), w->fiscal_cert_entry);
    Db db(tienda.db_path());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM cajeros").toInt(), 0);
}

TEST_F(Asistente, FiscalDataTypedThenUntickedIsStoredSwitchedOff) {
    llenar_valido();
    w->fiscal_check->setChecked(true);
    // Too short to pass the CUIT check, so the save below succeeds only because unticking the box
    // skips that check while keeping the text.
    QTest::keyClicks(w->fiscal_cuit_entry, "123");
    w->fiscal_check->setChecked(false);
    EXPECT_TRUE(w->_guardar());
    EXPECT_EQ(config().value("fiscal_activo"), "0");
    EXPECT_EQ(config().value("fiscal_cuit"), "123");
}

// A database with a cashier belongs to a shop already in use (another till may be
// selling on it): the wizard must not overwrite its settings or add a supervisor.
TEST_F(Asistente, ADatabaseWithCashiersIsNeverTakenOverAndNothingIsWritten) {
    tienda.db();
    // The cashier is added after SetUp has built the wizard, so the save itself has to look for
    // cashiers; a check made only on opening would miss this one.
    tienda.agregar_cajero("Otra", "9999", "supervisor");
    llenar_valido();
    EXPECT_FALSE(w->_guardar());
    ASSERT_NE(prompts.ultima(), nullptr);
    EXPECT_EQ(prompts.ultima()->titulo, "Comercio ya configurado");
    EXPECT_FALSE(w->resultado().has_value());
    // A cashier alone does not make the business count as configured, so this also shows that the
    // refused save wrote no business data.
    EXPECT_FALSE(_negocio_configurado(tienda.db_path()));
    EXPECT_EQ(tienda.db().scalar("SELECT COUNT(*) FROM cajeros").toInt(), 1);
}

// The PIN typed twice, Enter saves: a keyboard-only owner never has to reach for the button.
TEST_F(Asistente, EnterOnTheRepeatedPinSaves) {
    llenar_valido();
    QTest::keyClick(w->pin2_entry, Qt::Key_Return);
    EXPECT_EQ(w->resultado(), AsistenteInicial::Resultado::Guardado);
    EXPECT_TRUE(_negocio_configurado(tienda.db_path()));
}

TEST_F(Asistente, CancelAsksAndOnlyYesLeaves) {
    prompts.responder(false);
    EXPECT_FALSE(w->_cancelar());
    EXPECT_EQ(prompts.ultima()->titulo, "Salir");
    EXPECT_EQ(prompts.ultima()->texto, "El sistema no puede usarse sin configuración inicial.\n¿Salir del programa?");
    EXPECT_FALSE(w->resultado().has_value());
    // The answer has to be in place before close(), because the question is asked inside that
    // call.
    prompts.responder(true);
    w->close();  // the window manager's close button asks the same
    EXPECT_EQ(w->resultado(), AsistenteInicial::Resultado::Salir);
}

TEST(PrimerArranque, EmptyFolderGetsFoldersDatabaseAndTheWizard) {
    TiendaTemporal tienda;
    ScriptedPrompts prompts;
    // Answer the wizard once it is on screen.
    cuando_aparezca_el_asistente([](AsistenteInicial* a) {
        a->nombre_entry->setText("Kiosco");
        a->pin_entry->setText("4321");
        a->pin2_entry->setText("4321");
        a->_guardar();
    });
    EXPECT_EQ(ensure_first_run(tienda.paths(), prompts).salida, std::nullopt);
    EXPECT_TRUE(QDir(tienda.dir()).exists("tickets"));
    EXPECT_TRUE(QDir(tienda.dir()).exists("backups"));
    // This folder is not part of what start-up creates.
    EXPECT_FALSE(QDir(tienda.dir()).exists("etiquetas"));
    EXPECT_TRUE(_negocio_configurado(tienda.db_path()));

    // Second start: no wizard.
    prompts.limpiar();
    // No timer is armed this time, so nothing would answer a wizard if one appeared.
    EXPECT_EQ(ensure_first_run(tienda.paths(), prompts).salida, std::nullopt);
    EXPECT_TRUE(prompts.llamadas.empty());
}

// The mark that tells the next start about a crash is held for as long as the start's
// result lives (the whole run of the program), not only while the shop opens.
TEST(PrimerArranque, TheUsageMarkIsHeldUntilTheProgramEnds) {
    TiendaTemporal tienda;
    // With the business already configured, start-up goes through without a wizard and needs no
    // scheduled answer.
    tienda.configurar_negocio();
    ScriptedPrompts prompts;
    // Lists the folder again on each call, so the same lambda shows the mark both present and
    // gone.
    auto marcas = [&] { return QDir(tienda.dir()).entryList({"tolvane_en_uso.*"}, QDir::Files); };
    {
        // The result must have a name here: reading `.salida` from a temporary, as other tests do,
        // would destroy it and release the mark at the end of that statement. The inner block sets
        // where its life ends.
        const Arranque arranque = ensure_first_run(tienda.paths(), prompts);
        ASSERT_EQ(arranque.salida, std::nullopt);
        EXPECT_EQ(marcas().size(), 1);
        EXPECT_TRUE(MarcaDeUso::abandonadas(tienda.paths()).isEmpty()) << "the running program holds its mark";
    }
    EXPECT_TRUE(marcas().isEmpty());
}

TEST(PrimerArranque, LeavingTheWizardEndsWithStatusZero) {
    TiendaTemporal tienda;
    ScriptedPrompts prompts;
    prompts.responder(true);
    cuando_aparezca_el_asistente([](AsistenteInicial* a) { a->_cancelar(); });
    EXPECT_EQ(ensure_first_run(tienda.paths(), prompts).salida, 0);
}

// Before, a folder the user could not write stopped start-up with the database's own English
// text and no path, or let the counter open and failed at the first sale.
TEST(PrimerArranque, AShopThatCannotBeWrittenStopsBeforeAnythingIsCreated) {
    // `nombrada` works out, from the paths as `preparar` left them, which folder the error must
    // name. `solo_sin_root` marks the cases that rely on file permissions.
    struct Caso {
        const char* nombre;
        bool solo_sin_root;
        std::function<void(TiendaTemporal&, AppPaths&)> preparar;
        std::function<QString(const AppPaths&)> nombrada;
    };
    const Caso casos[] = {
        {"carpeta de la base inexistente", false,
         [](TiendaTemporal& t, AppPaths& p) { p.db_path = QDir(t.dir()).filePath("red/sin_permiso/x/pos.db"); },
         [](const AppPaths& p) { return QFileInfo(p.db_path).path(); }},
        {"carpeta de la tienda de sólo lectura", true,
         [](TiendaTemporal& t, AppPaths&) { QFile::setPermissions(t.dir(), QFile::ReadOwner | QFile::ExeOwner); },
         [](const AppPaths& p) { return p.app_dir; }},
    };
    for (const auto& c : casos) {
        if (c.solo_sin_root && geteuid() == 0) continue;  // root writes anyway
        TiendaTemporal tienda;
        // A copy, so a case can redirect the database without changing the shop's own paths.
        AppPaths paths = tienda.paths();
        c.preparar(tienda, paths);
        ScriptedPrompts prompts;
        EXPECT_EQ(ensure_first_run(paths, prompts).salida, 1) << c.nombre;
        // Write permission is restored before the ASSERT, which would leave the test on failure,
        // because entries cannot be removed from a read-only folder.
        QFile::setPermissions(tienda.dir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_EQ(prompts.llamadas.size(), 1u) << c.nombre;
        EXPECT_EQ(prompts.ultima()->tipo, "error");
        EXPECT_EQ(prompts.ultima()->titulo, "Sin permiso de escritura");
        // The newline makes the path match to its end: for the first case the text must have
        // ".../red/sin_permiso/x" closing a line, so a message showing only the longer
        // ".../x/pos.db" would not pass.
        EXPECT_TRUE(prompts.ultima()->texto.contains(c.nombrada(paths) + "\n"))
            << prompts.ultima()->texto.toStdString();
        EXPECT_FALSE(QFileInfo::exists(paths.db_path)) << c.nombre;
        EXPECT_FALSE(QFileInfo::exists(paths.tickets_dir)) << c.nombre;
    }
}

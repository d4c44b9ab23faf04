#pragma once
// Opening the shop: the database the paths point at, reachable and writable,
// checked before anything is written, created when new, and brought up to the
// current layout. The program, the command-line import, the tests and the
// benchmarks all open it here.

#include "core/base/app_paths.h"
#include "core/base/db.h"
#include "core/base/errores.h"

#include <QStringList>

#include <atomic>

#include <memory>

namespace pos {

// Why the shop could not be opened: titulo() and what() are the box to show.
// A damaged file was not modified.
class FalloApertura : public Rechazo {
public:
    using Rechazo::Rechazo;
};

// The mark of a running instance of the program, in the till's own folder: a file
// of its own, locked for as long as the process lives, removed when it ends normally.
// A mark nobody holds locked was left by a stop that was not clean (power cut, crash,
// killed process); the lock goes with the process however it ends.
class MarcaDeUso {
public:
    explicit MarcaDeUso(const AppPaths& paths);
    ~MarcaDeUso();
    MarcaDeUso(const MarcaDeUso&) = delete;
    MarcaDeUso& operator=(const MarcaDeUso&) = delete;

    // Marks no running instance holds.
    static QStringList abandonadas(const AppPaths& paths);
    // The name every mark in the folder starts with.
    static QString prefijo(const AppPaths& paths);

private:
    QString ruta_;
    int fd_ = -1;
};

struct TiendaAbierta {
    std::unique_ptr<Db> db;
    // Neither a business name nor a cashier yet: the setup wizard comes first.
    bool necesita_asistente = false;
    // Kept for as long as the program runs with this shop.
    std::unique_ptr<MarcaDeUso> marca;
    // Left by a stop that was not clean (power cut, crash, killed process): the whole file
    // is to be checked, with revisar_tienda_entera, once the cashier is at work.
    QStringList marcas_abandonadas;
};

// Every start checks only what costs the same at any size (the header, the size, the
// schema and the settings); what a stop that was not clean calls for is left to
// revisar_tienda_entera, so that the login never waits for it.
//
// Throws FalloApertura: the share out of reach, a folder that cannot be written,
// a damaged file, a database that cannot be created or read.
TiendaAbierta abrir_tienda(const AppPaths& paths);

// After a stop that was not clean (`marcas`, from abrir_tienda): the whole file is read
// through a backup copy taken in short reads into the backups folder (the tills keep selling
// meanwhile), which is kept, and the marks go. On a connection of its own: may run on any
// thread. Throws FalloApertura ("Base de datos dañada", the message a start gives) when the
// copy shows damage; any other failure is logged and leaves the marks for the next start.
void revisar_tienda_entera(const AppPaths& paths, const QStringList& marcas,
                           const std::atomic<bool>* cancelar = nullptr);

}  // namespace pos

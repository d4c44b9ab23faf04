#include "core/base/registro_paginas.h"

#include <QFile>

#include <sqlite3.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace pos {

namespace {

constexpr const char* NOMBRE_VFS = "tolvane";
constexpr const char* SUFIJO_REGISTRO = "-cambios";

sqlite3_vfs* vfs_real = nullptr;

// What the layer keeps for a main database file: whether this unit logs, what it wrote.
struct Registro {
    std::string ruta;  // the log's path
    bool registrar = false;
    bool desalineado = false;  // a write that is not one whole page: the backup cannot follow it
    uint32_t contador = 0;     // the change counter written with page 1, 0 if none
    uint32_t al_tomar = 0;     // the file's change counter when the unit took the file
    std::vector<uint32_t> paginas;
};

struct Archivo {
    sqlite3_file base;
    sqlite3_file* real;
    Registro* registro;  // only for a main database file
};

// The file's change counter, four bytes big-endian at offset 24 of its first page.
uint32_t contador_en(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<Archivo*>(f)->real; }
Registro* registro(sqlite3_file* f) { return reinterpret_cast<Archivo*>(f)->registro; }

// One line for the unit that ends: "<counter> <page> <page>…\n", in one append, while the
// file is still held exclusively (so no other till appends at the same time).
void anotar(Registro& r) {
    if (r.paginas.empty() && r.contador == 0 && !r.desalineado) return;
#ifdef Q_OS_UNIX
    // Only a commit moves the counter on by one: a unit rolled back (or a dead till's unit
    // undone) writes page 1 back with the counter it found, which is no commit.
    const uint32_t contador = r.contador == r.al_tomar + 1 ? r.contador : 0;
    std::string linea = r.desalineado ? std::string("?") : std::to_string(contador);
    for (const uint32_t p : r.paginas) {
        linea += ' ';
        linea += std::to_string(p);
    }
    linea += '\n';
    const int fd = ::open(r.ruta.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    // A log that is gone (the backup ended) or cannot be written: the backup finds the
    // counter missing and starts over.
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t escrito = ::write(fd, linea.data(), linea.size());
        ::close(fd);
    }
#endif
    r.paginas.clear();
    r.contador = 0;
    r.desalineado = false;
}

int cerrar(sqlite3_file* f) {
    auto* a = reinterpret_cast<Archivo*>(f);
    if (a->registro) {
        if (a->registro->registrar) anotar(*a->registro);
        delete a->registro;
        a->registro = nullptr;
    }
    return a->real->pMethods->xClose(a->real);
}
int leer(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); }
int escribir(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    const int rc = real(f)->pMethods->xWrite(real(f), b, n, o);
    Registro* r = registro(f);
    if (rc == SQLITE_OK && r && r->registrar && n > 0) {
        if (o % n != 0) r->desalineado = true;
        else r->paginas.push_back(static_cast<uint32_t>(o / n + 1));
        if (o == 0 && n >= 28) r->contador = contador_en(static_cast<const unsigned char*>(b) + 24);
    }
    return rc;
}
int truncar(sqlite3_file* f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); }
int sincronizar(sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
int tamano(sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); }
int bloquear(sqlite3_file* f, int nivel) {
    const int rc = real(f)->pMethods->xLock(real(f), nivel);
    Registro* r = registro(f);
    // Pages are written only while the file is held exclusively: whether a backup runs is
    // asked once each time, not at every page.
    if (rc == SQLITE_OK && r && nivel == SQLITE_LOCK_EXCLUSIVE && !r->registrar) {
        r->registrar = ::access(r->ruta.c_str(), F_OK) == 0;
        unsigned char p[4] = {0, 0, 0, 0};
        r->al_tomar = r->registrar && real(f)->pMethods->xRead(real(f), p, 4, 24) == SQLITE_OK ? contador_en(p) : 0;
    }
    return rc;
}
int desbloquear(sqlite3_file* f, int nivel) {
    Registro* r = registro(f);
    if (r && r->registrar && nivel < SQLITE_LOCK_EXCLUSIVE) {
        anotar(*r);
        r->registrar = false;
    }
    return real(f)->pMethods->xUnlock(real(f), nivel);
}
int reservado(sqlite3_file* f, int* s) { return real(f)->pMethods->xCheckReservedLock(real(f), s); }
int control(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int sector(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int caracteristicas(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int shm_map(sqlite3_file* f, int i, int n, int e, void volatile** p) {
    return real(f)->pMethods->xShmMap(real(f), i, n, e, p);
}
int shm_lock(sqlite3_file* f, int o, int n, int fl) { return real(f)->pMethods->xShmLock(real(f), o, n, fl); }
void shm_barrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int shm_unmap(sqlite3_file* f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); }
int fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return real(f)->pMethods->xFetch(real(f), o, n, p); }
int unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return real(f)->pMethods->xUnfetch(real(f), o, p); }

const sqlite3_io_methods METODOS = {3,        cerrar,      leer,      escribir, truncar, sincronizar,     tamano,
                                    bloquear, desbloquear, reservado, control,  sector,  caracteristicas, shm_map,
                                    shm_lock, shm_barrier, shm_unmap, fetch,    unfetch};

int abrir(sqlite3_vfs*, const char* nombre, sqlite3_file* f, int flags, int* flags_salida) {
    auto* a = reinterpret_cast<Archivo*>(f);
    a->real = reinterpret_cast<sqlite3_file*>(a + 1);
    a->registro = nullptr;
    const int rc = vfs_real->xOpen(vfs_real, nombre, a->real, flags, flags_salida);
    if (rc != SQLITE_OK) {
        if (a->real->pMethods) a->real->pMethods->xClose(a->real);
        a->base.pMethods = nullptr;
        return rc;
    }
    // The layer's methods are of version 3; a file whose own are older is left as it is.
    if (a->real->pMethods->iVersion < 3) {
        a->base.pMethods = nullptr;
        a->real->pMethods->xClose(a->real);
        return SQLITE_CANTOPEN;
    }
    if ((flags & SQLITE_OPEN_MAIN_DB) && nombre) {
        a->registro = new Registro;
        a->registro->ruta = std::string(nombre) + SUFIJO_REGISTRO;
    }
    a->base.pMethods = &METODOS;
    return SQLITE_OK;
}

sqlite3_vfs vfs_registro;

}  // namespace

const char* vfs_con_registro() {
    static std::once_flag una_vez;
    std::call_once(una_vez, [] {
        vfs_real = sqlite3_vfs_find(nullptr);
        vfs_registro = *vfs_real;  // every other call as the system's own
        vfs_registro.pNext = nullptr;
        vfs_registro.zName = NOMBRE_VFS;
        vfs_registro.szOsFile = static_cast<int>(sizeof(Archivo)) + vfs_real->szOsFile;
        vfs_registro.xOpen = abrir;
        sqlite3_vfs_register(&vfs_registro, 0);
    });
    return NOMBRE_VFS;
}

QString ruta_registro_de_cambios(const QString& ruta_bd) { return ruta_bd + QLatin1String(SUFIJO_REGISTRO); }

bool leer_registro_de_cambios(const QString& ruta, qint64& desde, std::set<uint32_t>& paginas,
                              std::set<uint32_t>& contadores) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly) || f.size() < desde || !f.seek(desde)) return false;
    const QByteArray datos = f.readAll();
    qsizetype inicio = 0;
    for (qsizetype fin; (fin = datos.indexOf('\n', inicio)) >= 0; inicio = fin + 1) {
        const QList<QByteArray> partes = datos.mid(inicio, fin - inicio).split(' ');
        bool ok = !partes.isEmpty();
        const uint32_t contador = ok ? partes[0].toUInt(&ok) : 0;
        if (!ok) return false;
        if (contador != 0) contadores.insert(contador);
        for (qsizetype i = 1; i < partes.size(); ++i) {
            const uint32_t p = partes[i].toUInt(&ok);
            if (!ok || p == 0) return false;
            paginas.insert(p);
        }
    }
    desde += inicio;
    return true;
}

}  // namespace pos

#include "core/base/db.h"

#include "core/base/log.h"

#include <QElapsedTimer>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

namespace pos {

bool DbError::es_integridad() const { return (codigo_ & 0xff) == SQLITE_CONSTRAINT; }

namespace {

bool cambia_datos(const QString& sql) {
    const QString t = sql.trimmed();
    for (const char* palabra : {"INSERT", "UPDATE", "DELETE", "REPLACE"}) {
        if (t.startsWith(QLatin1String(palabra), Qt::CaseInsensitive)) return true;
    }
    return false;
}

[[noreturn]] void relanzar(const SQLite::Exception& e) {
    throw DbError(e.what(), e.getExtendedErrorCode() > 0 ? e.getExtendedErrorCode() : e.getErrorCode());
}

void enlazar(SQLite::Statement& st, const QVariantList& params) {
    int i = 1;
    for (const QVariant& v : params) {
        if (v.isNull() || !v.isValid()) {
            st.bind(i);
        } else {
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::Bool:
                st.bind(i, static_cast<int64_t>(v.toLongLong()));
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                st.bind(i, v.toDouble());
                break;
            default:
                st.bind(i, v.toString().toStdString());
            }
        }
        ++i;
    }
}

QVariant columna(const SQLite::Column& c) {
    switch (c.getType()) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qlonglong>(c.getInt64());
    case SQLITE_FLOAT:
        return c.getDouble();
    case SQLITE_NULL:
        return {};
    default:
        return QString::fromUtf8(c.getText());
    }
}

}  // namespace

// Waiting for another till's lock: up to ESPERA_BLOQUEO_MS, and the log says so once
// the wait passes a second (a till that seems frozen is then explained).
struct Db::EsperaBloqueo {
    QString ruta;
    QElapsedTimer desde;
    bool avisado = false;

    static int al_estar_ocupada(void* datos, int intentos) {
        auto* e = static_cast<EsperaBloqueo*>(datos);
        if (intentos == 0) {
            e->desde.start();
            e->avisado = false;
        }
        const qint64 esperado = e->desde.elapsed();
        if (esperado >= ESPERA_BLOQUEO_MS) {
            log_line(QStringLiteral("La base de datos %1 siguió bloqueada por otra caja durante %2 s: se abandona la "
                                    "operación.").arg(e->ruta).arg(esperado / 1000));
            return 0;
        }
        if (!e->avisado && esperado >= 1000) {
            e->avisado = true;
            log_line(QStringLiteral("Esperando la base de datos %1: otra caja la tiene bloqueada.").arg(e->ruta));
        }
        sqlite3_sleep(intentos < 10 ? 2 : 20);
        return 1;
    }
};

Db::Db(const QString& ruta, bool pragmas) : ruta_(ruta) {
    try {
        db_ = std::make_unique<SQLite::Database>(ruta.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        if (pragmas) {
            db_->exec("PRAGMA foreign_keys = ON");
            espera_ = std::make_unique<EsperaBloqueo>();
            espera_->ruta = ruta;
            sqlite3_busy_handler(db_->getHandle(), &EsperaBloqueo::al_estar_ocupada, espera_.get());
        }
    } catch (const SQLite::Exception& e) {
        relanzar(e);
    }
}

Db::~Db() {
    // The handler's data goes with the connection.
    if (db_ && espera_) sqlite3_busy_handler(db_->getHandle(), nullptr, nullptr);
}

sqlite3* Db::handle() const { return db_->getHandle(); }

bool Db::en_transaccion() const { return sqlite3_get_autocommit(db_->getHandle()) == 0; }

int Db::exec(const QString& sql, const QVariantList& params) {
    try {
        if (cambia_datos(sql) && !en_transaccion()) db_->exec("BEGIN");
        SQLite::Statement st(*db_, sql.toStdString());
        enlazar(st, params);
        return st.exec();
    } catch (const SQLite::Exception& e) {
        relanzar(e);
    }
}

std::vector<Fila> Db::query(const QString& sql, const QVariantList& params) {
    try {
        SQLite::Statement st(*db_, sql.toStdString());
        enlazar(st, params);
        std::vector<Fila> filas;
        const int n = st.getColumnCount();
        while (st.executeStep()) {
            Fila f;
            f.reserve(n);
            for (int i = 0; i < n; ++i) f.append(columna(st.getColumn(i)));
            filas.push_back(std::move(f));
        }
        return filas;
    } catch (const SQLite::Exception& e) {
        relanzar(e);
    }
}

std::optional<Fila> Db::query_one(const QString& sql, const QVariantList& params) {
    try {
        SQLite::Statement st(*db_, sql.toStdString());
        enlazar(st, params);
        if (!st.executeStep()) return std::nullopt;
        Fila f;
        for (int i = 0; i < st.getColumnCount(); ++i) f.append(columna(st.getColumn(i)));
        return f;
    } catch (const SQLite::Exception& e) {
        relanzar(e);
    }
}

QVariant Db::scalar(const QString& sql, const QVariantList& params) {
    auto f = query_one(sql, params);
    if (!f || f->isEmpty()) return {};
    return f->first();
}

void Db::exec_script(const QString& sql) {
    try {
        db_->exec(sql.toStdString());
    } catch (const SQLite::Exception& e) {
        relanzar(e);
    }
}

long long Db::last_insert_id() const { return db_->getLastInsertRowid(); }

void Db::begin_immediate() {
    try {
        db_->exec("BEGIN IMMEDIATE");
    } catch (const SQLite::Exception& e) {
        relanzar(e);
    }
}

void Db::commit() {
    try {
        if (en_transaccion()) db_->exec("COMMIT");
    } catch (const SQLite::Exception& e) {
        relanzar(e);
    }
}

void Db::rollback() noexcept {
    try {
        if (en_transaccion()) db_->exec("ROLLBACK");
    } catch (...) {
    }
}

}  // namespace pos

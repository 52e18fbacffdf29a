#include "platform/core/Exception.h"
#include "platform/core/Settings.h"
#include "platform/db/CellStore.h"
#include "platform/db/Connection.h"
#include "platform/db/LockWait.h"
#include "platform/db/RoleProof.h"
#include "platform/db/TextCache.h"
#include "server/ServerObjects.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

namespace zelta::db {

namespace {

using zelta::server::kSchemaFiles;

QString schemaFilePath(const QDir& dir, const zelta::server::SchemaFile& f) {
    return dir.absoluteFilePath(QString::fromLatin1(f.file));
}

// A file the engine opens but never creates: a missing schema file must not
// come back empty behind the user's back.
QString attachUri(const QString& path, bool create) {
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) +
           (create ? QStringLiteral("?mode=rwc") : QStringLiteral("?mode=rw"));
}

QStringList cachedRewrite(const QString& sql) {
    static TextCache<QStringList> cache;
    return cache.get(sql, [&] { return rewrite(sql, Backend::Sqlite); });
}

FieldType typeFromDeclared(const char* declared) {
    if (!declared) return FieldType::Unknown;
    const QByteArray d = QByteArray(declared).toUpper();
    if (d.contains("DATE") || d.contains("TIME")) return FieldType::DateTime;
    if (d.contains("BLOB") || d.contains("RAW") || d.contains("BINARY")) return FieldType::Blob;
    if (d.contains("CHAR") || d.contains("CLOB") || d.contains("TEXT")) return FieldType::String;
    if (d.contains("INT")) return FieldType::Integer;
    if (d.contains("NUMBER") || d.contains("NUMERIC") || d.contains("FLOAT") ||
        d.contains("REAL") || d.contains("DOUB") || d.contains("DEC"))
        return FieldType::Float;
    return FieldType::Unknown;
}

// The characters a text column is declared with ("VARCHAR2(100)" -> 100);
// 0 for other types and expressions.
int sizeFromDeclared(const char* declared) {
    if (!declared) return 0;
    const QByteArray d = QByteArray(declared).toUpper();
    const qsizetype open = d.indexOf('(');
    if (!d.contains("CHAR") || open < 0) return 0;
    qsizetype end = open + 1;
    while (end < d.size() && d.at(end) >= '0' && d.at(end) <= '9')
        ++end;
    bool ok = false;
    const int n = d.mid(open + 1, end - open - 1).toInt(&ok);
    return ok && n > 0 ? n : 0;
}

// The engine's message; a wait for another session's lock that ran out, or
// that the user gave up, is said as Oracle says it.
QString engineError(sqlite3* db) {
    const QString text = QString::fromUtf8(sqlite3_errmsg(db));
    lockWaitOver();
    if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_BUSY)
        return QString::fromLatin1(lockWaitGivenUp() ? kUserCancelled : kResourceBusy) +
               QLatin1Char('\n') + text;
    return text;
}

// Waits for another session's write transaction in short sleeps, up to the
// bound, telling the watcher between them (the screen paints, the user may
// give up).
struct BusyWait {
    int boundMs = 0;
    QElapsedTimer clock;
};

int busyWait(void* arg, int count) {
    auto* w = static_cast<BusyWait*>(arg);
    if (count == 0) {
        w->clock.start();
        lockWaitStarts();
    }
    const int waited = static_cast<int>(w->clock.elapsed());
    if (waited >= w->boundMs) return 0;
    if (!lockWaitGoesOn(waited, w->boundMs)) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, w->boundMs - waited)));
    return 1;
}

FieldType typeFromStorage(int storage) {
    switch (storage) {
    case SQLITE_INTEGER:
        return FieldType::Integer;
    case SQLITE_FLOAT:
        return FieldType::Float;
    case SQLITE_BLOB:
        return FieldType::Blob;
    default:
        return FieldType::String;
    }
}

// "YYYY-MM-DD HH:MM:SS", the form in which the server keeps and computes dates.
bool looksLikeStoredDate(const QString& s) {
    if (s.size() != 19) return false;
    for (qsizetype i = 0; i < 19; ++i) {
        const QChar c = s.at(i);
        const bool ok = (i == 4 || i == 7)     ? c == QLatin1Char('-')
                        : i == 10              ? c == QLatin1Char(' ')
                        : (i == 13 || i == 16) ? c == QLatin1Char(':')
                                               : c.isDigit();
        if (!ok) return false;
    }
    return true;
}

// Statements prepared on a connection, kept after use for the next time the
// same text runs: a screen opened again, or a lookup run again, skips the
// engine's parse and plan. Kept statements are reset, so none holds a read
// snapshot or a lock while it waits; a schema change makes the engine
// prepare one again by itself.
class StatementCache {
public:
    StatementCache() = default;
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;
    ~StatementCache() { clear(); }

    // A kept statement for the text, now the caller's; null when none waits.
    sqlite3_stmt* take(const QByteArray& sql) {
        for (auto it = m_idle.begin(); it != m_idle.end(); ++it) {
            if (it->sql != sql) continue;
            sqlite3_stmt* stmt = it->stmt;
            m_idle.erase(it);
            return stmt;
        }
        return nullptr;
    }
    // Takes a statement back after use, the most recent first; the oldest
    // goes when too many wait.
    void give(QByteArray sql, sqlite3_stmt* stmt) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        m_idle.insert(m_idle.begin(), {std::move(sql), stmt});
        if (m_idle.size() > kKept) {
            sqlite3_finalize(m_idle.back().stmt);
            m_idle.pop_back();
        }
    }
    void clear() {
        for (const Idle& i : m_idle)
            sqlite3_finalize(i.stmt);
        m_idle.clear();
    }

private:
    static constexpr size_t kKept = 48;
    struct Idle {
        QByteArray sql;
        sqlite3_stmt* stmt;
    };
    std::vector<Idle> m_idle;
};

class Statement {
public:
    Statement(sqlite3* db, const QString& sql, StatementCache* cache = nullptr)
        : m_db(db), m_cache(cache) {
        m_sql = sql.toUtf8();
        const QByteArray& utf8 = m_sql;
        if (m_cache && (m_stmt = m_cache->take(utf8))) return;
        // The engine stops at a NUL or after the first statement; whatever
        // came after would be dropped while the call reports success.
        if (utf8.contains('\0'))
            throw DatabaseError(QStringLiteral("O comando SQL contém um caractere nulo."));
        const char* tail = nullptr;
        if (sqlite3_prepare_v3(db, utf8.constData(), static_cast<int>(utf8.size()), 0, &m_stmt,
                               &tail) != SQLITE_OK)
            throw DatabaseError(engineError(db));
        if (!m_stmt) throw DatabaseError(QStringLiteral("Comando SQL vazio"));
        const char* end = utf8.constData() + utf8.size();
        if (tail && tail < end) {
            // Blanks and comments may follow; another statement may not.
            sqlite3_stmt* next = nullptr;
            const int rc =
                sqlite3_prepare_v3(db, tail, static_cast<int>(end - tail), 0, &next, nullptr);
            sqlite3_finalize(next);
            if (rc != SQLITE_OK || next) {
                sqlite3_finalize(m_stmt);
                m_stmt = nullptr;
                throw DatabaseError(
                    QStringLiteral("O texto contém mais de um comando SQL; envie um comando por "
                                   "vez ou um bloco BEGIN ... END."));
            }
        }
    }
    ~Statement() {
        if (m_cache)
            m_cache->give(std::move(m_sql), m_stmt);
        else
            sqlite3_finalize(m_stmt);
        // Whatever the statement waited for is over.
        lockWaitOver();
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }
    [[noreturn]] void fail() const { throw DatabaseError(engineError(m_db)); }

private:
    sqlite3* m_db;
    StatementCache* m_cache;
    QByteArray m_sql;
    sqlite3_stmt* m_stmt = nullptr;
};

void bindValue(sqlite3_stmt* stmt, int index, const BoundValue& bv) {
    const QVariant& v = bv.value;
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    auto bindText = [&](const QString& s) {
        // Oracle stores an empty text as NULL; so does this server.
        if (s.isEmpty()) {
            sqlite3_bind_null(stmt, index);
            return;
        }
        const QByteArray utf8 = s.toUtf8();
        sqlite3_bind_text64(stmt, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                            SQLITE_TRANSIENT, SQLITE_UTF8);
    };
    auto bindDate = [&](const QDateTime& dt) {
        if (!dt.isValid())
            sqlite3_bind_null(stmt, index);
        else
            bindText(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    };
    // A whole number goes as an integer: stored in a text column it reads "1",
    // as Oracle writes the number, not "1.0".
    auto bindNumber = [&](double d) {
        if (d == std::trunc(d) && std::fabs(d) < 9.0e15)
            sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(d));
        else
            sqlite3_bind_double(stmt, index, d);
    };
    switch (bv.type) {
    case ParamType::Float:
        bindNumber(v.toDouble());
        return;
    case ParamType::Integer:
        sqlite3_bind_int64(stmt, index, v.toLongLong());
        return;
    case ParamType::String:
        bindText(v.toString());
        return;
    case ParamType::DateTime:
        bindDate(v.toDateTime());
        return;
    case ParamType::Blob: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob64(stmt, index, b.constData(), static_cast<sqlite3_uint64>(b.size()),
                            SQLITE_TRANSIENT);
        return;
    }
    case ParamType::Unknown:
        break;
    }
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        bindNumber(v.toDouble());
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Bool:
        sqlite3_bind_int64(stmt, index, v.toLongLong());
        return;
    case QMetaType::QDateTime:
        bindDate(v.toDateTime());
        return;
    case QMetaType::QDate:
        bindDate(QDateTime(v.toDate(), QTime(0, 0)));
        return;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob64(stmt, index, b.constData(), static_cast<sqlite3_uint64>(b.size()),
                            SQLITE_TRANSIENT);
        return;
    }
    default:
        bindText(v.toString());
        return;
    }
}

void bindAll(sqlite3_stmt* stmt, const BoundValues& values) {
    const int count = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= count; ++i) {
        const char* raw = sqlite3_bind_parameter_name(stmt, i);
        if (!raw) continue;
        const QString name = QString::fromUtf8(raw + 1); // skip ':'
        for (const BoundValue& bv : values) {
            if (bv.name.compare(name, Qt::CaseInsensitive) == 0) {
                bindValue(stmt, i, bv);
                break;
            }
        }
    }
}

void describeColumns(sqlite3_stmt* stmt, const QString* original, std::vector<ColumnInfo>& out,
                     std::vector<bool>& typed) {
    const int columns = sqlite3_column_count(stmt);
    // A statement without a double quote names no column in quotes.
    const QStringList quoted =
        original && original->contains(QLatin1Char('"')) ? quotedNames(*original) : QStringList();
    out.resize(columns);
    typed.assign(columns, false);
    for (int c = 0; c < columns; ++c) {
        QString name = QString::fromUtf8(sqlite3_column_name(stmt, c));
        if (!quoted.contains(name)) name = name.toUpper();
        out[c].name = name;
        const char* declared = sqlite3_column_decltype(stmt, c);
        out[c].type = typeFromDeclared(declared);
        out[c].size = sizeFromDeclared(declared);
        typed[c] = out[c].type != FieldType::Unknown;
    }
}

// Appends the current row's values; columns without a declared type take
// the type of their first value that is not null.
void readRow(sqlite3_stmt* stmt, int columns, std::vector<QVariant>& cells,
             std::vector<ColumnInfo>& info, std::vector<bool>& typed) {
    for (int c = 0; c < columns; ++c) {
        const int storage = sqlite3_column_type(stmt, c);
        switch (storage) {
        case SQLITE_INTEGER:
            cells.emplace_back(static_cast<qlonglong>(sqlite3_column_int64(stmt, c)));
            break;
        case SQLITE_FLOAT:
            cells.emplace_back(sqlite3_column_double(stmt, c));
            break;
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            cells.emplace_back(QString::fromUtf8(text, sqlite3_column_bytes(stmt, c)));
            break;
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, c));
            cells.emplace_back(QByteArray(data, sqlite3_column_bytes(stmt, c)));
            break;
        }
        default:
            cells.emplace_back();
            break;
        }
        if (!typed[c] && storage != SQLITE_NULL) {
            info[c].type = typeFromStorage(storage);
            // An expression of dates (SYSDATE - 1, TRUNC(DATA)) has no
            // declared type; the server gives it in the stored form.
            if (storage == SQLITE_TEXT && looksLikeStoredDate(cells.back().toString()))
                info[c].type = FieldType::DateTime;
            typed[c] = true;
        }
    }
}

// The same into a compact store: texts and blobs go in as the engine's bytes.
void readRowInto(sqlite3_stmt* stmt, int columns, CellStore& store, std::vector<ColumnInfo>& info,
                 std::vector<bool>& typed) {
    for (int c = 0; c < columns; ++c) {
        const int storage = sqlite3_column_type(stmt, c);
        switch (storage) {
        case SQLITE_INTEGER:
            store.appendInteger(sqlite3_column_int64(stmt, c));
            break;
        case SQLITE_FLOAT:
            store.appendDouble(sqlite3_column_double(stmt, c));
            break;
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            store.appendUtf8(text, static_cast<size_t>(sqlite3_column_bytes(stmt, c)));
            break;
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, c));
            store.appendBlob(data, static_cast<size_t>(sqlite3_column_bytes(stmt, c)));
            break;
        }
        default:
            store.appendNull();
            break;
        }
        if (!typed[c] && storage != SQLITE_NULL) {
            info[c].type = typeFromStorage(storage);
            if (storage == SQLITE_TEXT &&
                looksLikeStoredDate(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                      sqlite3_column_bytes(stmt, c))))
                info[c].type = FieldType::DateTime;
            typed[c] = true;
        }
    }
}

class SqliteConnection;

class SqliteCursor final : public Cursor {
public:
    SqliteCursor(SqliteConnection* owner, sqlite3* db, StatementCache* cache, const QString& sql,
                 const BoundValues& values, const QString& original, int firstRows);
    ~SqliteCursor() override;
    int fetch(int maxRows, std::vector<QVariant>& cells) override;
    int fetchInto(int maxRows, CellStore& store) override;
    bool atEnd() const override {
        return m_error.isEmpty() && m_bufferedAt >= m_buffered.rows() && !m_stmt;
    }
    // Reads every remaining row into the cursor's own buffer.
    void drain();
    // The connection is going away.
    void detach() {
        finish();
        m_owner = nullptr;
    }

private:
    // Steps up to maxRows rows, handing each to readOne.
    template <class ReadOne> int step(int maxRows, ReadOne&& readOne);
    int step(int maxRows, CellStore& store) {
        return step(maxRows, [&](sqlite3_stmt* stmt) {
            readRowInto(stmt, static_cast<int>(m_columns.size()), store, m_columns, m_typed);
        });
    }
    // Takes up to maxRows rows read ahead; returns how many.
    int takeBuffered(int maxRows, int& first);
    void finish();

    SqliteConnection* m_owner;
    sqlite3* m_db;
    std::unique_ptr<Statement> m_stmt; // null once every row was read
    std::vector<bool> m_typed;
    CellStore m_buffered; // rows read ahead of fetch
    int m_bufferedAt = 0;
    QString m_error;
};

class SqliteConnection final : public Connection {
public:
    explicit SqliteConnection(const ConnectParams& params) : m_server(params.server) {
        QDir dir(params.server);
        if (params.server.isEmpty())
            throw DatabaseError(
                QStringLiteral("ORA-12162: TNS:net service name is incorrectly specified"));
        if (!params.create) {
            if (!dir.exists() || !QFileInfo::exists(schemaFilePath(dir, kSchemaFiles[0])))
                throw DatabaseError(
                    QStringLiteral("ORA-12154: TNS:could not resolve the connect identifier "
                                   "specified (%1)")
                        .arg(params.server));
            // Only creation makes files: a schema file that went missing or
            // lost its content leaves the database incomplete.
            for (const auto& f : kSchemaFiles) {
                const QFileInfo file(schemaFilePath(dir, f));
                if (!file.exists())
                    throw DatabaseError(
                        QStringLiteral("Arquivo do banco de dados ausente: %1. O banco de dados "
                                       "em %2 está incompleto; restaure o arquivo a partir de "
                                       "uma cópia de segurança.")
                            .arg(file.filePath(), dir.absolutePath()));
                if (file.size() == 0)
                    throw DatabaseError(
                        QStringLiteral("Arquivo do banco de dados vazio: %1. O banco de dados "
                                       "em %2 está incompleto; restaure o arquivo a partir de "
                                       "uma cópia de segurança.")
                            .arg(file.filePath(), dir.absolutePath()));
            }
        }
        const int flags =
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
        if (sqlite3_open_v2(":memory:", &m_db, flags, nullptr) != SQLITE_OK) {
            const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
            sqlite3_close(m_db);
            m_db = nullptr;
            throw DatabaseError(msg);
        }
        try {
            sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
            sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
            // Another session's write transaction is waited for this long.
            m_busy.boundMs = lockWaitMilliseconds();
            sqlite3_busy_handler(m_db, busyWait, &m_busy);
            for (const auto& f : kSchemaFiles) {
                const QLatin1String schema(f.schema);
                BoundValues v{{QStringLiteral("file"), ParamType::String,
                               attachUri(schemaFilePath(dir, f), params.create)}};
                run(QStringLiteral("ATTACH DATABASE :file AS %1").arg(schema), v, false);
                // The journal mode stays with the file once set; setting it
                // again on every connection would make two that start together
                // fight over the lock.
                if (params.create)
                    run(QStringLiteral("PRAGMA %1.journal_mode=WAL").arg(schema), {}, true);
                run(QStringLiteral("PRAGMA %1.synchronous=FULL").arg(schema), {}, false);
            }
            run(QStringLiteral("PRAGMA foreign_keys=ON"), {}, false);
            run(QStringLiteral("PRAGMA case_sensitive_like=ON"), {}, false);
            loadServer();
            if (!params.user.isEmpty())
                run(QStringLiteral("SELECT zelta_logon(:u)"),
                    {{QStringLiteral("u"), ParamType::String, params.user}}, false);
        } catch (...) {
            m_statements.clear();
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            throw;
        }
    }

    ~SqliteConnection() override {
        const std::vector<SqliteCursor*> open = std::move(m_cursors);
        m_cursors.clear();
        for (SqliteCursor* c : open)
            c->detach();
        m_statements.clear();
        if (m_db) sqlite3_close_v2(m_db);
    }

    Backend backend() const override { return Backend::Sqlite; }

    QString description() const override { return m_server; }

    ResultSet execute(const QString& oracleSql, const BoundValues& values, bool wantRows) override {
        refuseWhileWaiting();
        drainCursors();
        if (runRoleStatement(*this, oracleSql, values)) return {};
        const QStringList statements = cachedRewrite(oracleSql);
        if (statements.isEmpty()) throw DatabaseError(QStringLiteral("Comando SQL vazio"));
        if (statements.size() == 1) return run(statements.first(), values, wantRows, &oracleSql);
        // A block runs as one unit, as an anonymous block does on Oracle.
        run(QStringLiteral("SAVEPOINT zelta_block"), {}, false);
        try {
            ResultSet last;
            for (const QString& s : statements)
                last = run(s, values, false);
            run(QStringLiteral("RELEASE zelta_block"), {}, false);
            return last;
        } catch (...) {
            sqlite3_exec(m_db, "ROLLBACK TO zelta_block; RELEASE zelta_block;", nullptr, nullptr,
                         nullptr);
            throw;
        }
    }

    std::unique_ptr<Cursor> openCursor(const QString& oracleSql, const BoundValues& values,
                                       int firstRows) override {
        refuseWhileWaiting();
        if (isRoleStatement(oracleSql)) return Connection::openCursor(oracleSql, values, firstRows);
        const QStringList statements = cachedRewrite(oracleSql);
        if (statements.size() != 1) return Connection::openCursor(oracleSql, values, firstRows);
        auto cursor = std::make_unique<SqliteCursor>(this, m_db, &m_statements, statements.first(),
                                                     values, oracleSql, firstRows);
        if (!cursor->atEnd()) m_cursors.push_back(cursor.get());
        return cursor;
    }
    void forget(SqliteCursor* c) { std::erase(m_cursors, c); }

    void begin() override {
        refuseWhileWaiting();
        drainCursors();
        if (inTransaction()) throw DatabaseError(QStringLiteral("Uma transação já está ativa"));
        run(QStringLiteral("BEGIN IMMEDIATE"), {}, false);
    }
    void commit() override {
        refuseWhileWaiting();
        drainCursors();
        run(QStringLiteral("COMMIT"), {}, false);
    }
    void rollback() override {
        refuseWhileWaiting();
        drainCursors();
        run(QStringLiteral("ROLLBACK"), {}, false);
    }
    bool inTransaction() const override { return m_db && !sqlite3_get_autocommit(m_db); }

private:
    void loadServer() {
        const QString path = serverExtensionPath();
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
        char* err = nullptr;
        const int rc =
            sqlite3_load_extension(m_db, QFile::encodeName(path).constData(), nullptr, &err);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        if (rc != SQLITE_OK) {
            const QString msg = err ? QString::fromUtf8(err) : QStringLiteral("erro desconhecido");
            sqlite3_free(err);
            throw DatabaseError(
                QStringLiteral("Não foi possível carregar o servidor embutido (%1): %2")
                    .arg(path, msg));
        }
    }

    ResultSet run(const QString& sql, const BoundValues& values, bool wantRows,
                  const QString* original = nullptr) {
        Statement st(m_db, sql, &m_statements);
        sqlite3_stmt* stmt = st.get();
        bindAll(stmt, values);
        ResultSet result;
        const int columns = sqlite3_column_count(stmt);
        int rc = sqlite3_step(stmt);
        if (wantRows && columns > 0) {
            std::vector<bool> typed;
            describeColumns(stmt, original, result.columns, typed);
            while (rc == SQLITE_ROW) {
                readRow(stmt, columns, result.cells, result.columns, typed);
                ++result.rowCount;
                rc = sqlite3_step(stmt);
            }
            for (int c = 0; c < columns; ++c)
                if (!typed[c]) result.columns[c].type = FieldType::String;
        } else {
            while (rc == SQLITE_ROW)
                rc = sqlite3_step(stmt);
        }
        if (rc != SQLITE_DONE) st.fail();
        result.rowsAffected = sqlite3_changes(m_db);
        return result;
    }

    // Reads what the open cursors have left before anything else runs here,
    // so their rows all come from the state they started in.
    void drainCursors() {
        const std::vector<SqliteCursor*> open = std::move(m_cursors);
        m_cursors.clear();
        for (SqliteCursor* c : open)
            c->drain();
    }

    QString m_server;
    sqlite3* m_db = nullptr;
    StatementCache m_statements;
    BusyWait m_busy;
    std::vector<SqliteCursor*> m_cursors; // not yet read to the end
};

SqliteCursor::SqliteCursor(SqliteConnection* owner, sqlite3* db, StatementCache* cache,
                           const QString& sql, const BoundValues& values, const QString& original,
                           int firstRows)
    : m_owner(owner), m_db(db), m_stmt(std::make_unique<Statement>(db, sql, cache)) {
    sqlite3_stmt* stmt = m_stmt->get();
    bindAll(stmt, values);
    if (sqlite3_column_count(stmt) == 0) {
        // Not a query: it runs to its end like any other statement.
        int rc = sqlite3_step(stmt);
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE) m_stmt->fail();
        m_stmt.reset();
        return;
    }
    describeColumns(stmt, &original, m_columns, m_typed);
    m_buffered.reset(static_cast<int>(m_columns.size()));
    step(std::max(firstRows, 1), m_buffered);
    for (size_t c = 0; c < m_columns.size(); ++c)
        if (!m_typed[c]) m_columns[c].type = FieldType::String;
}

SqliteCursor::~SqliteCursor() {
    if (m_owner) m_owner->forget(this);
}

void SqliteCursor::finish() {
    m_stmt.reset();
    if (m_owner) m_owner->forget(this);
}

template <class ReadOne> int SqliteCursor::step(int maxRows, ReadOne&& readOne) {
    if (!m_error.isEmpty()) throw DatabaseError(m_error);
    if (!m_stmt) return 0;
    sqlite3_stmt* stmt = m_stmt->get();
    int rows = 0;
    while (rows < maxRows) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            readOne(stmt);
            ++rows;
            continue;
        }
        if (rc != SQLITE_DONE) {
            // Stepping again would start over: the error stays.
            m_error = engineError(m_db);
            finish();
            throw DatabaseError(m_error);
        }
        finish();
        break;
    }
    lockWaitOver();
    return rows;
}

void SqliteCursor::drain() {
    try {
        while (m_stmt)
            step(4096, m_buffered);
    } catch (const DatabaseError&) {
        // Kept for the next fetch.
    }
}

int SqliteCursor::takeBuffered(int maxRows, int& first) {
    first = m_bufferedAt;
    const int take = std::min(m_buffered.rows() - m_bufferedAt, maxRows);
    m_bufferedAt += take;
    return take;
}

int SqliteCursor::fetch(int maxRows, std::vector<QVariant>& cells) {
    const int columns = static_cast<int>(m_columns.size());
    int first = 0;
    const int rows = takeBuffered(maxRows, first);
    for (int r = first; r < first + rows; ++r)
        for (int c = 0; c < columns; ++c)
            cells.push_back(m_buffered.value(r, c));
    if (m_bufferedAt == m_buffered.rows() && m_bufferedAt > 0) {
        m_buffered.reset(columns);
        m_bufferedAt = 0;
    }
    if (rows >= maxRows) return rows;
    return rows + step(maxRows - rows, [&](sqlite3_stmt* stmt) {
               readRow(stmt, columns, cells, m_columns, m_typed);
           });
}

int SqliteCursor::fetchInto(int maxRows, CellStore& store) {
    const int columns = static_cast<int>(m_columns.size());
    int first = 0;
    const int rows = takeBuffered(maxRows, first);
    store.appendRows(m_buffered, first, rows);
    if (m_bufferedAt == m_buffered.rows() && m_bufferedAt > 0) {
        m_buffered.reset(columns);
        m_bufferedAt = 0;
    }
    if (rows >= maxRows) return rows;
    return rows + step(maxRows - rows, store);
}

} // namespace

namespace {

// Every row read at once, for statements that cannot be stepped in parts.
class ResultCursor final : public Cursor {
public:
    explicit ResultCursor(ResultSet rs) : m_cells(std::move(rs.cells)) {
        m_columns = std::move(rs.columns);
    }
    int fetch(int maxRows, std::vector<QVariant>& cells) override {
        const size_t columns = std::max<size_t>(m_columns.size(), 1);
        const size_t take = std::min((m_cells.size() - m_at) / columns, size_t(maxRows));
        auto from = m_cells.begin() + static_cast<std::ptrdiff_t>(m_at);
        cells.insert(cells.end(), std::make_move_iterator(from),
                     std::make_move_iterator(from + static_cast<std::ptrdiff_t>(take * columns)));
        m_at += take * columns;
        return static_cast<int>(take);
    }
    bool atEnd() const override { return m_at >= m_cells.size(); }

private:
    std::vector<QVariant> m_cells;
    size_t m_at = 0;
};

} // namespace

std::unique_ptr<Cursor> Connection::openCursor(const QString& oracleSql, const BoundValues& values,
                                               int) {
    return std::make_unique<ResultCursor>(execute(oracleSql, values, true));
}

std::shared_ptr<Connection> openSqliteConnection(const ConnectParams& params) {
    return std::make_shared<SqliteConnection>(params);
}

bool embeddedDatabaseExists(const QString& directory) {
    return QFileInfo::exists(QDir(directory).filePath(QString::fromLatin1(kSchemaFiles[0].file)));
}

bool holdsEmbeddedDatabaseFiles(const QString& directory) {
    const QDir dir(directory);
    for (const auto& f : kSchemaFiles) {
        const QString file = QString::fromLatin1(f.file);
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            if (QFileInfo::exists(dir.filePath(file + QString::fromLatin1(suffix)))) return true;
    }
    return false;
}

namespace {

void setConfiguredRolePassword(Connection& conn) {
    // The role password is configured per installation; the server keeps
    // only what verifies a proof of it.
    const QString rolePassword = Settings::value(QString::fromLatin1(setting::RolePassword));
    if (!rolePassword.isEmpty()) setRolePassword(conn, QStringLiteral("ZELTA_USER"), rolePassword);
}

void removeTree(const QString& path) {
    if (!path.isEmpty()) QDir(path).removeRecursively();
}

// Makes durable that a directory now holds (or no longer holds) an entry.
void syncDirectory(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Creation left behind by a process that was killed half-way: nobody can
// still be writing there after this long.
void removeAbandonedCreations(const QDir& parent, const QString& prefix) {
    const QDateTime limit = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (const QFileInfo& entry :
         parent.entryInfoList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden)) {
        if (entry.lastModified().toUTC() < limit) removeTree(entry.absoluteFilePath());
    }
}

} // namespace

void createEmbeddedDatabase(const QString& directory, bool seedDemo) {
    if (directory.isEmpty())
        throw DatabaseError(
            QStringLiteral("ORA-12162: TNS:net service name is incorrectly specified"));
    const QString target = QFileInfo(directory).absoluteFilePath();
    if (embeddedDatabaseExists(target)) {
        ConnectParams cp;
        cp.server = target;
        auto conn = openSqliteConnection(cp);
        if (seedDemo) conn->execute(QStringLiteral("SELECT zelta_server_seed_demo()"), {}, false);
        setConfiguredRolePassword(*conn);
        return;
    }

    // The files are made in a private directory beside the target and moved
    // into place in one step once complete: an interrupted creation never
    // leaves a database half made, and of two processes creating the same
    // database at once, one moves its copy in and the other uses it.
    const QFileInfo targetInfo(target);
    const QString parentPath = targetInfo.absolutePath();
    if (!QDir().mkpath(parentPath))
        throw DatabaseError(
            QStringLiteral("Não foi possível criar o diretório %1").arg(parentPath));
    const QString prefix = QLatin1Char('.') + targetInfo.fileName() + QStringLiteral(".criando-");
    removeAbandonedCreations(QDir(parentPath), prefix);
    QByteArray pattern = QFile::encodeName(parentPath + QLatin1Char('/') + prefix) + "XXXXXX";
    // Business data and the role's password hash: readable by the owner only.
    if (!::mkdtemp(pattern.data()))
        throw DatabaseError(QStringLiteral("Não foi possível criar o banco de dados em %1: %2")
                                .arg(parentPath, QString::fromLocal8Bit(std::strerror(errno))));
    const QString staging = QFile::decodeName(pattern);
    try {
        QStringList files;
        for (const auto& f : kSchemaFiles)
            files << QString::fromLatin1(f.file);
        files << QString::fromLatin1(zelta::server::kSequenceFile);
        for (const QString& name : files) {
            // The engine's own files beside these (journal, shared memory) take
            // their permissions from them.
            const QByteArray path = QFile::encodeName(staging + QLatin1Char('/') + name);
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (fd < 0)
                throw DatabaseError(QStringLiteral("Não foi possível criar o arquivo %1: %2")
                                        .arg(QFile::decodeName(path),
                                             QString::fromLocal8Bit(std::strerror(errno))));
            ::close(fd);
        }
        {
            ConnectParams cp;
            cp.server = staging;
            cp.create = true;
            auto conn = openSqliteConnection(cp);
            if (seedDemo)
                conn->execute(QStringLiteral("SELECT zelta_server_seed_demo()"), {}, false);
            setConfiguredRolePassword(*conn);
        } // closing writes everything into the files themselves
        syncDirectory(staging);
        // Replaces the target only when it is missing or an empty directory.
        if (::rename(pattern.constData(), QFile::encodeName(target).constData()) != 0) {
            const int error = errno;
            if (embeddedDatabaseExists(target)) {
                // Another process finished first: its database is the one.
                removeTree(staging);
                return;
            }
            throw DatabaseError(
                QStringLiteral("Não foi possível criar o banco de dados em %1: %2")
                    .arg(target, error == ENOTEMPTY || error == EEXIST
                                     ? QStringLiteral("o diretório já existe, não está vazio e "
                                                      "não contém um banco de dados")
                                     : QString::fromLocal8Bit(std::strerror(error))));
        }
        syncDirectory(parentPath);
    } catch (...) {
        removeTree(staging);
        throw;
    }
}

QString serverExtensionPath() {
    const QString configured = Settings::value(QString::fromLatin1(setting::ServerExtension));
    if (!configured.isEmpty()) return configured;
    // Next to the platform library itself.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&serverExtensionPath), &info) && info.dli_fname) {
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() +
               QStringLiteral("/libzelta_server.so");
    }
    return QStringLiteral("libzelta_server.so");
}

} // namespace zelta::db

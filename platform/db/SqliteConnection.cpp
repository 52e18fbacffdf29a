#include "platform/core/Exception.h"
#include "platform/core/Settings.h"
#include "platform/db/Connection.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <dlfcn.h>
#include <mutex>
#include <sqlite3.h>

namespace zelta::db {

namespace {

const char* const kSchemaFiles[][2] = {
    {"ZELTA", "zelta.db"}, {"ZELTA_VEN", "zelta_ven.db"}, {"ZELTA_FIS", "zelta_fis.db"}};

// Rewriting is pure; the module runs the same few statements over and over.
QStringList cachedRewrite(const QString& sql) {
    static std::mutex mutex;
    static QHash<QString, QStringList> cache;
    {
        std::lock_guard lock(mutex);
        auto it = cache.constFind(sql);
        if (it != cache.constEnd()) return it.value();
    }
    QStringList rewritten = rewrite(sql, Backend::Sqlite);
    std::lock_guard lock(mutex);
    if (cache.size() > 512) cache.clear();
    // The statement may be text inside a module that is unloaded later: the
    // cache keeps its own copy.
    cache.insert(QString(sql.constData(), sql.size()), rewritten);
    return rewritten;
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

class Statement {
public:
    Statement(sqlite3* db, const QString& sql) : m_db(db) {
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v3(db, utf8.constData(), static_cast<int>(utf8.size()), 0, &m_stmt,
                               nullptr) != SQLITE_OK)
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
        if (!m_stmt) throw DatabaseError(QStringLiteral("Comando SQL vazio"));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }
    [[noreturn]] void fail() const { throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(m_db))); }

private:
    sqlite3* m_db;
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
    switch (bv.type) {
    case ParamType::Float:
        sqlite3_bind_double(stmt, index, v.toDouble());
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
        sqlite3_bind_double(stmt, index, v.toDouble());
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

class SqliteConnection final : public Connection {
public:
    explicit SqliteConnection(const ConnectParams& params) : m_server(params.server) {
        QDir dir(params.server);
        if (params.server.isEmpty())
            throw DatabaseError(
                QStringLiteral("ORA-12162: TNS:net service name is incorrectly specified"));
        if (!dir.exists() || !QFileInfo::exists(dir.filePath(QStringLiteral("zelta.db")))) {
            if (!params.create)
                throw DatabaseError(
                    QStringLiteral("ORA-12154: TNS:could not resolve the connect identifier "
                                   "specified (%1)")
                        .arg(params.server));
            if (!dir.mkpath(QStringLiteral(".")))
                throw DatabaseError(
                    QStringLiteral("Não foi possível criar o diretório %1").arg(params.server));
        }
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(":memory:", &m_db, flags, nullptr) != SQLITE_OK) {
            const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
            sqlite3_close(m_db);
            m_db = nullptr;
            throw DatabaseError(msg);
        }
        try {
            sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
            sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
            sqlite3_busy_timeout(m_db, 10000);
            for (const auto& schema : kSchemaFiles) {
                BoundValues v{{QStringLiteral("file"), ParamType::String,
                               dir.absoluteFilePath(QString::fromLatin1(schema[1]))}};
                run(QStringLiteral("ATTACH DATABASE :file AS %1").arg(QLatin1String(schema[0])), v,
                    false);
                run(QStringLiteral("PRAGMA %1.journal_mode=WAL").arg(QLatin1String(schema[0])), {},
                    true);
                run(QStringLiteral("PRAGMA %1.synchronous=FULL").arg(QLatin1String(schema[0])), {},
                    false);
            }
            run(QStringLiteral("PRAGMA foreign_keys=ON"), {}, false);
            run(QStringLiteral("PRAGMA case_sensitive_like=ON"), {}, false);
            loadServer();
            if (!params.user.isEmpty())
                run(QStringLiteral("SELECT zelta_logon(:u)"),
                    {{QStringLiteral("u"), ParamType::String, params.user}}, false);
        } catch (...) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            throw;
        }
    }

    ~SqliteConnection() override {
        if (m_db) sqlite3_close_v2(m_db);
    }

    Backend backend() const override { return Backend::Sqlite; }

    QString description() const override { return m_server; }

    ResultSet execute(const QString& oracleSql, const BoundValues& values, bool wantRows) override {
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

    void begin() override {
        if (inTransaction()) throw DatabaseError(QStringLiteral("Uma transação já está ativa"));
        run(QStringLiteral("BEGIN IMMEDIATE"), {}, false);
    }
    void commit() override { run(QStringLiteral("COMMIT"), {}, false); }
    void rollback() override { run(QStringLiteral("ROLLBACK"), {}, false); }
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
        Statement st(m_db, sql);
        sqlite3_stmt* stmt = st.get();
        bindAll(stmt, values);
        ResultSet result;
        const int columns = sqlite3_column_count(stmt);
        int rc = sqlite3_step(stmt);
        if (wantRows && columns > 0) {
            const QStringList quoted = original ? quotedNames(*original) : QStringList();
            result.columns.resize(columns);
            std::vector<bool> typed(columns, false);
            for (int c = 0; c < columns; ++c) {
                QString name = QString::fromUtf8(sqlite3_column_name(stmt, c));
                if (!quoted.contains(name)) name = name.toUpper();
                result.columns[c].name = name;
                result.columns[c].type = typeFromDeclared(sqlite3_column_decltype(stmt, c));
                typed[c] = result.columns[c].type != FieldType::Unknown;
            }
            while (rc == SQLITE_ROW) {
                for (int c = 0; c < columns; ++c) {
                    const int storage = sqlite3_column_type(stmt, c);
                    switch (storage) {
                    case SQLITE_INTEGER:
                        result.cells.emplace_back(
                            static_cast<qlonglong>(sqlite3_column_int64(stmt, c)));
                        break;
                    case SQLITE_FLOAT:
                        result.cells.emplace_back(sqlite3_column_double(stmt, c));
                        break;
                    case SQLITE_TEXT: {
                        const auto* text =
                            reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                        result.cells.emplace_back(
                            QString::fromUtf8(text, sqlite3_column_bytes(stmt, c)));
                        break;
                    }
                    case SQLITE_BLOB: {
                        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, c));
                        result.cells.emplace_back(QByteArray(data, sqlite3_column_bytes(stmt, c)));
                        break;
                    }
                    default:
                        result.cells.emplace_back();
                        break;
                    }
                    if (!typed[c] && storage != SQLITE_NULL) {
                        result.columns[c].type = typeFromStorage(storage);
                        // An expression of dates (SYSDATE - 1, TRUNC(DATA)) has no
                        // declared type; the server gives it in the stored form.
                        if (storage == SQLITE_TEXT &&
                            looksLikeStoredDate(result.cells.back().toString()))
                            result.columns[c].type = FieldType::DateTime;
                        typed[c] = true;
                    }
                }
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

    QString m_server;
    sqlite3* m_db = nullptr;
};

} // namespace

std::shared_ptr<Connection> openSqliteConnection(const ConnectParams& params) {
    return std::make_shared<SqliteConnection>(params);
}

void createEmbeddedDatabase(const QString& directory, bool seedDemo) {
    ConnectParams cp;
    cp.server = directory;
    cp.create = true;
    auto conn = openSqliteConnection(cp);
    if (seedDemo) conn->execute(QStringLiteral("SELECT zelta_server_seed_demo()"), {}, false);
    // The role password is configured per installation; the server keeps
    // only a salted hash of it.
    const QString rolePassword = Settings::value(QString::fromLatin1(setting::RolePassword));
    if (!rolePassword.isEmpty())
        conn->execute(QStringLiteral("SELECT zelta_server_set_role_password('ZELTA_USER', :p)"),
                      {{QStringLiteral("p"), ParamType::String, rolePassword}}, false);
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

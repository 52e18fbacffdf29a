#pragma once

#include "platform/db/Dialect.h"
#include "platform/db/Types.h"

#include <QString>
#include <memory>

namespace zelta::db {

class CellStore;

// The rows of an open statement, read a batch at a time. The first rows are
// read at open (their values type the columns without a declared type); the
// statement is finished as soon as its last row is read, so no read
// transaction outlives the reading. Any other statement, transaction start,
// commit or rollback on the same connection reads the rest of every open
// cursor first: rows never come from two states of the data.
class Cursor {
public:
    virtual ~Cursor() = default;
    const std::vector<ColumnInfo>& columns() const { return m_columns; }
    // Appends up to maxRows rows (row-major) to cells; returns how many. A
    // failed read throws, and throws again on every later call.
    virtual int fetch(int maxRows, std::vector<QVariant>& cells) = 0;
    // The same into a compact store with as many columns as this cursor.
    // Reading goes through fetch unless a driver reads its rows straight
    // into the store (no Qt value made per cell).
    virtual int fetchInto(int maxRows, CellStore& store);
    virtual bool atEnd() const = 0;

protected:
    std::vector<ColumnInfo> m_columns;
};

// One open connection to a database server. Statements arrive in Oracle's
// SQL and are rewritten for the backend here.
class Connection {
public:
    virtual ~Connection() = default;
    virtual Backend backend() const = 0;
    // Runs a statement; rows are read only when wantRows is set.
    virtual ResultSet execute(const QString& oracleSql, const BoundValues& values,
                              bool wantRows) = 0;
    // Opens a statement that returns rows, reading the first firstRows.
    virtual std::unique_ptr<Cursor> openCursor(const QString& oracleSql, const BoundValues& values,
                                               int firstRows);
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;
    virtual QString description() const = 0;
    // The server is gone (ended, restarted, the network broke): nothing more
    // runs on this connection.
    virtual bool isLost() const { return false; }
};

// How a lost connection is reported, as Oracle words it.
inline constexpr const char* kConnectionLost = "ORA-03113: end-of-file on communication channel";

struct ConnectParams {
    QString server; // embedded: the database directory; PostgreSQL: a libpq
                    // connection string or URI (see isPostgresServer)
    QString user;
    QString password;    // kept only for the login itself
    bool create = false; // creating a database: its files may be new
};

// Opens a connection to the embedded server (SQLite files in a directory).
std::shared_ptr<Connection> openSqliteConnection(const ConnectParams& params);

// Whether a server name is a PostgreSQL connection string ("postgresql://...",
// "postgres://..." or "key=value ..." as libpq reads them) rather than the
// directory of an embedded database.
bool isPostgresServer(const QString& server);

// Logs in to a PostgreSQL server. The password comes from params, else from
// libpq's own sources (PGPASSWORD, ~/.pgpass, PGPASSFILE); no message ever
// shows the connection string. A user name is an Oracle one: its letters are
// taken in lower case, as the server keeps unquoted names. With params.create
// the session is not set up for the server objects (they may not exist yet).
std::shared_ptr<Connection> openPgConnection(const ConnectParams& params);

// Works on a libpq connection (a PGconn*) someone else opened and keeps
// owning: closing the result never closes it.
std::shared_ptr<Connection> adoptPgConnection(void* pgconn);

// The connection a login opens: PostgreSQL for a connection string, the
// embedded server for a directory.
std::shared_ptr<Connection> openConnection(const ConnectParams& params);

// The same connection string without its password (what may be passed on).
QString pgConnInfoWithoutPassword(const QString& conninfo);

// Runs a creation script (several statements, no parameters) on a PostgreSQL
// connection with the simple-query protocol. Refused on other backends.
void runPgScript(Connection& connection, const QByteArray& sql);

// Creates the embedded database in a directory when missing (and writes the
// demo data into it when asked); leaves an existing one as it is. All or
// nothing: the directory appears complete, private to the owner, or not at
// all. The directory may exist if it is empty.
void createEmbeddedDatabase(const QString& directory, bool seedDemo);

// Whether a directory holds an embedded database (complete or not: opening
// tells which).
bool embeddedDatabaseExists(const QString& directory);

// Where the embedded server's extension is loaded from.
QString serverExtensionPath();

} // namespace zelta::db

// The embedded server seen from a connection opened the way the database
// layer opens it: in-memory main database, the three schema files attached,
// then the extension loaded.
#include "server/ServerObjects.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Value = std::variant<std::monostate, std::int64_t, double, std::string>;
using Row = std::vector<Value>;

// Creates a private directory under the system temp directory for one test and deletes it
// recursively on destruction, ignoring removal errors so the destructor cannot throw.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "zelta_server_XXXXXX").string();
        // mkdtemp fills in the six X characters in place and creates the directory, so the
        // filled-in pattern becomes the path.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Mirrors how the database layer opens the server: an in-memory main database, the files of
// kSchemaFiles attached from the given directory with WAL and full sync, foreign keys and
// case-sensitive LIKE on, double-quoted strings as identifiers only, then the extension at
// ZELTA_SERVER_PATH loaded. It cannot be copied because the destructor closes its one handle.
class Connection {
public:
    explicit Connection(const fs::path& dir) {
        if (sqlite3_open(":memory:", &db_) != SQLITE_OK) throw std::runtime_error("open failed");
        // Other processes may hold the files for a moment: wait, as the driver does.
        sqlite3_busy_timeout(db_, 10000);
        for (const auto& f : zelta::server::kSchemaFiles) {
            // ATTACH creates a file that is missing. Only the path can be bound; the schema name
            // has to be part of the SQL text.
            run("ATTACH DATABASE ?1 AS " + std::string(f.schema), {(dir / f.file).string()});
            exec("PRAGMA " + std::string(f.schema) + ".journal_mode=WAL");
            exec("PRAGMA " + std::string(f.schema) + ".synchronous=FULL");
        }
        // foreign_keys is off by default and belongs to the connection, so the FOREIGN KEY cases
        // below rely on this line.
        exec("PRAGMA foreign_keys=ON");
        exec("PRAGMA case_sensitive_like=ON");
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        // This flag enables only the C call sqlite3_load_extension; the SQL function
        // load_extension stays off.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
        char* error = nullptr;
        // The entry point is named explicitly. A constructor that throws never reaches its
        // destructor, so the handle is closed here before the error is thrown as runtime_error.
        if (sqlite3_load_extension(db_, ZELTA_SERVER_PATH, "sqlite3_zeltaserver_init", &error) !=
            SQLITE_OK) {
            std::string message = error ? error : "load failed";
            sqlite3_free(error);
            sqlite3_close(db_);
            throw std::runtime_error(message);
        }
    }
    ~Connection() { sqlite3_close(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return db_; }

    // Runs SQL with no parameters and no wanted rows through sqlite3_exec, throwing with the
    // statement text placed before the engine's message.
    void exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(sql + ": " + message);
        }
    }

    // Runs one statement; the error text, or nullopt when it succeeded.
    std::optional<std::string> attempt(const std::string& sql, const Row& params,
                                       std::vector<Row>* rows = nullptr) {
        // Prepares the first statement only, binds params by position, steps to the end and copies
        // each row into rows when rows is not null. A failed prepare or step returns the handle's
        // message.
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            return std::string(sqlite3_errmsg(db_));
        // params[0] fills ?1. A monostate is never bound, which leaves its parameter NULL; the
        // cases below pass NULL this way.
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int at = static_cast<int>(i + 1);
            const Value& p = params[i];
            // Text is bound with SQLITE_TRANSIENT, so SQLite copies it, and temporary strings in a
            // params list may go away before the statement is stepped.
            if (auto* n = std::get_if<std::int64_t>(&p))
                sqlite3_bind_int64(stmt, at, *n);
            else if (auto* d = std::get_if<double>(&p))
                sqlite3_bind_double(stmt, at, *d);
            else if (auto* s = std::get_if<std::string>(&p))
                sqlite3_bind_text(stmt, at, s->c_str(), -1, SQLITE_TRANSIENT);
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            // Stepping continues without a rows vector so the statement's side effects finish.
            if (!rows) continue;
            Row row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                // Reading the storage class first avoids any conversion; text and blob columns
                // both take the default branch and are copied by byte length.
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_NULL:
                    row.emplace_back(std::monostate{});
                    break;
                case SQLITE_INTEGER:
                    row.emplace_back(std::int64_t{sqlite3_column_int64(stmt, c)});
                    break;
                case SQLITE_FLOAT:
                    row.emplace_back(sqlite3_column_double(stmt, c));
                    break;
                default:
                    row.emplace_back(
                        std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                    static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
                }
            }
            rows->push_back(std::move(row));
        }
        std::optional<std::string> failure;
        // Anything other than SQLITE_DONE is a failure, including errors raised inside extension
        // functions; the message is taken before finalize.
        if (rc != SQLITE_DONE) failure = sqlite3_errmsg(db_);
        sqlite3_finalize(stmt);
        return failure;
    }

    // query throws on failure; run ignores the rows; one wants exactly one row and returns its
    // first column; integer and text also check the type, so a NULL result throws in both.
    std::vector<Row> query(const std::string& sql, const Row& params = {}) {
        std::vector<Row> rows;
        if (auto failure = attempt(sql, params, &rows))
            throw std::runtime_error(sql + ": " + *failure);
        return rows;
    }
    void run(const std::string& sql, const Row& params = {}) { query(sql, params); }
    Value one(const std::string& sql, const Row& params = {}) {
        auto rows = query(sql, params);
        if (rows.size() != 1 || rows[0].empty()) throw std::runtime_error(sql + ": not one value");
        return rows[0][0];
    }
    std::int64_t integer(const std::string& sql, const Row& params = {}) {
        Value v = one(sql, params);
        if (auto* n = std::get_if<std::int64_t>(&v)) return *n;
        throw std::runtime_error(sql + ": not an integer");
    }
    std::string text(const std::string& sql, const Row& params = {}) {
        Value v = one(sql, params);
        if (auto* s = std::get_if<std::string>(&v)) return *s;
        throw std::runtime_error(sql + ": not a text");
    }
    std::string failure(const std::string& sql, const Row& params = {}) {
        // "(no error)" stands for success, so tests can call find on the result whatever happened.
        return attempt(sql, params).value_or("(no error)");
    }

private:
    sqlite3* db_ = nullptr;
};

bool isNull(const Value& v) {
    return std::holds_alternative<std::monostate>(v);
}
Value T(const char* s) {
    return std::string(s);
}
Value I(std::int64_t n) {
    return n;
}

// SQL call to the layout copy routine, under the name sqliteFunctionName gives it: ?1 is the
// origin layout id, ?2 the description, ?3 the format letter.
const std::string kCopy =
    "SELECT " +
    zelta::server::sqliteFunctionName("ZELTA_VEN.PKG_LAYOUT_ARQUIVO_EXP_REC.COPIARLAYOUTARQUIVO") +
    "(?1, ?2, ?3)";

// gtest makes a fresh fixture for every test, so each test works on new, empty files in its own
// directory.
class ServerTest : public ::testing::Test {
protected:
    TempDir dir;
};

// ---- objects ------------------------------------------------------------------

TEST_F(ServerTest, ObjectsAreReachableThroughTheirSchemasAndEveryListedRoutineExists) {
    Connection c(dir.path());
    // Fresh files carry user_version 3 in the ZELTA schema.
    EXPECT_EQ(c.integer("PRAGMA ZELTA.user_version"), 3);
    // A missing table would make the count throw, so each zero shows the table exists and is
    // empty.
    for (const char* table :
         {"temp.ZELTA_SESSION", "ZELTA_FIS.EMPRESA", "temp.INCONSISTENCIA_CONTABILIZACAO",
          "temp.INCONSISTENCIA_CONTABIL_COLETA", "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC",
          "ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS"})
        EXPECT_EQ(c.integer(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;

    c.run("SELECT zelta_server_seed_demo()");
    auto catalogue = c.query("SELECT DESCRICAO, CAMPO, FORMATO_PADRAO, PERMITE_EDICAO "
                             "FROM ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP ORDER BY DESCRICAO");
    EXPECT_GE(catalogue.size(), 40u);

    // Each listed routine must be registered exactly once under its SQL name.
    for (const char* routine : zelta::server::kRoutines)
        EXPECT_EQ(c.integer("SELECT COUNT(*) FROM pragma_function_list WHERE name = ?1",
                            {zelta::server::sqliteFunctionName(routine)}),
                  1)
            << routine;
    for (const char* sequence : zelta::server::kSequences)
        EXPECT_GT(c.integer("SELECT zelta_nextval(?1)", {T(sequence)}), 0) << sequence;

    // A second connection finds everything in place and does not recreate it;
    // the session rows are each connection's own.
    c.run("INSERT INTO temp.ZELTA_SESSION (NAME, C_VALUE) VALUES ('*BDE*USER', 'X')");
    c.run("INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, DESCRICAO) "
          "VALUES (900, 'Mantido')");
    // Opened while c holds one session row: the temp table is each connection's own, while rows in
    // the attached files are seen by both.
    Connection second(dir.path());
    EXPECT_EQ(second.integer("SELECT COUNT(*) FROM temp.ZELTA_SESSION"), 0);
    EXPECT_EQ(c.integer("SELECT COUNT(*) FROM temp.ZELTA_SESSION"), 1);
    EXPECT_EQ(second.integer("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE "
                             "ID_LAYOUT_ARQUIVO_EXP_REC = 900"),
              1);
}

TEST_F(ServerTest, LayoutTablesKeepTheirRules) {
    Connection c(dir.path());
    // Layout 7 is written with its key bound as the double 7.0; each case below then breaks one
    // rule against it.
    c.run("INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, DESCRICAO, "
          "EXPEDICAO, RECEPCAO, FORMATO, ATIVO, USO_INTERNO) VALUES (?1, 'A', 1, 0, 'P', 1, 0)",
          {7.0});
    struct Case {
        const char* sql;
        Row params;
        const char* error;
    } cases[] = {
        {"INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, DESCRICAO) "
         "VALUES (?1, ?2)",
         {8.0, Value{}},
         "NOT NULL constraint failed"},
        {"INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, DESCRICAO) "
         "VALUES (?1, 'B')",
         {7},
         "UNIQUE constraint failed"},
        {"INSERT INTO ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS (ID_LAYOUT_EXP_REC_CAMPOS, "
         "ID_LAYOUT_ARQUIVO_EXP_REC, CAMPO, FORMATO, ORDEM) VALUES (1, ?1, 'NUMERO_NOTA', '', 1)",
         {99.0},
         "FOREIGN KEY constraint failed"},
    };
    // Each failure is matched by substring: a NULL description, the key 7 again (stored as
    // integer, so it collides), and a field for a layout 99 that does not exist.
    for (const auto& k : cases)
        EXPECT_NE(c.failure(k.sql, k.params).find(k.error), std::string::npos) << k.sql;

    // Identifiers bound as doubles are stored as the integers Oracle would keep.
    EXPECT_EQ(c.integer("SELECT typeof(ID_LAYOUT_ARQUIVO_EXP_REC) = 'integer' "
                        "FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"),
              1);
    // With a field now pointing at layout 7, deleting all layouts must fail on the foreign key
    // rather than remove the parent.
    c.run("INSERT INTO ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS (ID_LAYOUT_EXP_REC_CAMPOS, "
          "ID_LAYOUT_ARQUIVO_EXP_REC, CAMPO, ORDEM) VALUES (1, 7, 'NUMERO_NOTA', 1)");
    EXPECT_NE(c.failure("DELETE FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC").find("FOREIGN KEY"),
              std::string::npos);
}

// ---- layout copy -----------------------------------------------------------------

std::vector<Row> fieldsOf(Connection& c, std::int64_t layout) {
    // Lists a layout's fields as CAMPO, FORMATO and ORDEM in position order, the shape used to
    // compare a copy with its origin.
    return c.query("SELECT CAMPO, FORMATO, ORDEM FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS "
                   "WHERE ID_LAYOUT_ARQUIVO_EXP_REC = ?1 ORDER BY ORDEM",
                   {layout});
}

TEST_F(ServerTest, CopyMakesANewActiveLayoutWithTheOriginsFields) {
    Connection c(dir.path());
    c.run("SELECT zelta_server_seed_demo()");
    // The internal, fixed-format layout: the copy must drop the internal mark.
    const std::int64_t origin = c.integer("SELECT ID_LAYOUT_ARQUIVO_EXP_REC FROM "
                                          "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE USO_INTERNO = 1");
    // Giving field 2 a mask of its own shows the copy carries each field's FORMATO as stored, not
    // a catalogue default.
    c.run("UPDATE ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS SET FORMATO = 'FM999' "
          "WHERE ID_LAYOUT_ARQUIVO_EXP_REC = ?1 AND ORDEM = 2",
          {origin});
    const auto originHeader =
        c.query("SELECT EXPEDICAO, RECEPCAO FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC "
                "WHERE ID_LAYOUT_ARQUIVO_EXP_REC = ?1",
                {origin});
    const auto originFields = fieldsOf(c, origin);
    const std::int64_t maxId =
        c.integer("SELECT MAX(ID_LAYOUT_ARQUIVO_EXP_REC) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC");
    const std::int64_t maxFieldId =
        c.integer("SELECT MAX(ID_LAYOUT_EXP_REC_CAMPOS) FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS");

    // Bound as the module binds them: the id as a double.
    const std::int64_t copy =
        c.integer(kCopy, {static_cast<double>(origin), T("Cópia da conferência"), T("J")});
    // The new key comes from the sequence, so it lies above every key present before the copy.
    EXPECT_GT(copy, maxId);
    auto header =
        c.query("SELECT DESCRICAO, EXPEDICAO, RECEPCAO, FORMATO, ATIVO, USO_INTERNO "
                "FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE ID_LAYOUT_ARQUIVO_EXP_REC = ?1",
                {copy});
    ASSERT_EQ(header.size(), 1u);
    // The copy takes the new description and format, keeps EXPEDICAO and RECEPCAO from the origin,
    // and comes out active (ATIVO 1) and not internal (USO_INTERNO 0), although the origin is
    // internal.
    EXPECT_EQ(header[0], (Row{T("Cópia da conferência"), originHeader[0][0], originHeader[0][1],
                              T("J"), I(1), I(0)}));
    EXPECT_EQ(fieldsOf(c, copy), originFields);
    EXPECT_FALSE(originFields.empty());
    // The comparison runs in SQL and yields 1 when true: even the smallest field key of the copy
    // is above the largest that existed before it.
    EXPECT_EQ(c.integer("SELECT MIN(ID_LAYOUT_EXP_REC_CAMPOS) FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS "
                        "WHERE ID_LAYOUT_ARQUIVO_EXP_REC = ?1",
                        {copy}) > maxFieldId,
              1);
    // currval on this connection gives back the key the copy just drew from the layout sequence.
    EXPECT_EQ(c.integer("SELECT zelta_currval('ZELTA_VEN.SQ_LAYOUT_ARQUIVO_EXP_REC')"), copy);

    // Copy of the copy keeps a description of blanks as typed and an empty format as NULL.
    const std::int64_t again = c.integer(kCopy, {copy, T("   "), T("")});
    // Three blanks are stored as typed, while the empty format comes back NULL; the copy's fields
    // again match the first origin's.
    EXPECT_EQ(c.query("SELECT DESCRICAO, FORMATO FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC "
                      "WHERE ID_LAYOUT_ARQUIVO_EXP_REC = ?1",
                      {again})[0],
              (Row{T("   "), Value{}}));
    EXPECT_EQ(fieldsOf(c, again), originFields);
}

TEST_F(ServerTest, FailedCopyLeavesNothingBehind) {
    Connection c(dir.path());
    c.run("SELECT zelta_server_seed_demo()");
    const std::int64_t layouts = c.integer("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC");
    const std::int64_t fields = c.integer("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS");
    const std::int64_t origin =
        c.integer("SELECT MIN(ID_LAYOUT_ARQUIVO_EXP_REC) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC");

    // A missing origin gives exactly this raised text; the id is bound as the double 9999.0.
    EXPECT_EQ(c.failure(kCopy, {9999.0, T("Nova"), T("P")}),
              "ORA-20001: Layout de origem 9999 não existe.");
    // An empty description fails the NOT NULL rule, so the empty text reaches the column as NULL,
    // unlike the three blanks accepted earlier.
    EXPECT_NE(c.failure(kCopy, {origin, T(""), T("P")}).find("NOT NULL constraint failed"),
              std::string::npos);
    // Also inside the caller's transaction, which goes on and can still commit.
    c.exec("BEGIN");
    EXPECT_NE(c.failure(kCopy, {origin, Value{}, T("P")}).find("NOT NULL"), std::string::npos);
    // The COMMIT succeeds, which shows the failed copy left the caller's transaction open.
    c.exec("COMMIT");
    // A failure after the new header is written takes the header back too.
    c.exec("CREATE TEMP TRIGGER falha BEFORE INSERT ON ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS "
           "WHEN NEW.ORDEM = 2 BEGIN SELECT RAISE(ABORT, 'ORA-20002: campo recusado'); END");
    // The temporary trigger lets the header and the field at position 1 be written, then aborts at
    // position 2. The copy passes the raised text through unchanged, and the counts below show
    // both tables were put back.
    EXPECT_EQ(c.failure(kCopy, {origin, T("Parcial"), T("P")}), "ORA-20002: campo recusado");
    c.exec("DROP TRIGGER temp.falha");
    EXPECT_EQ(c.integer("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"), layouts);
    EXPECT_EQ(c.integer("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS"), fields);

    // A copy inside a transaction the caller rolls back disappears with it.
    c.exec("BEGIN");
    c.run(kCopy, {origin, T("Temporária"), T("F")});
    c.exec("ROLLBACK");
    // Rolling back the caller's transaction also removes a copy that succeeded inside it.
    EXPECT_EQ(c.integer("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"), layouts);
}

// ---- session context ------------------------------------------------------------

TEST_F(ServerTest, CopyWaitsForOtherSessionsWritesInsteadOfFailing) {
    {
        // Seeding in a block closes this connection before fork, so the child does not inherit an
        // open connection.
        Connection c(dir.path());
        c.run("INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, "
              "DESCRICAO) VALUES (1, 'Origem')");
        c.run("INSERT INTO ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS (ID_LAYOUT_EXP_REC_CAMPOS, "
              "ID_LAYOUT_ARQUIVO_EXP_REC, CAMPO, ORDEM) VALUES (1, 1, 'A', 1)");
    }
    // Another session keeps writing (short transactions, one after the other).
    const fs::path stop = dir.path() / "stop";
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    // Child process: it adds rows with ever lower negative keys, pausing half a millisecond each
    // time, until the stop file appears; status stays 1 if anything throws.
    if (writer == 0) {
        int status = 1;
        try {
            Connection w(dir.path());
            // Negative keys: the copies' sequence is raised above the largest
            // key at connect, and this writer must never race it for a key.
            // A breath between transactions, as a user's session has: a writer
            // that never lets go can starve any waiter on a loaded machine,
            // which would say nothing about the copy.
            for (std::int64_t id = -1; !fs::exists(stop); --id) {
                w.run("INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, "
                      "DESCRICAO) VALUES (?1, 'Outra sessão')",
                      {I(id)});
                usleep(500);
            }
            status = 0;
        } catch (...) {
        }
        // _exit skips destructors and atexit handlers, so the child leaves the directory and the
        // parent's fixture alone.
        _exit(status);
    }
    Connection c(dir.path());
    int failures = 0;
    std::string firstFailure;
    // Each of 150 copies has to wait out the writer's locks within the ten-second busy timeout
    // rather than fail; only the first error text is kept for the report.
    for (int i = 0; i < 150; ++i) {
        const std::string failure = c.failure(kCopy, {I(1), T("Cópia"), T("P")});
        if (failure != "(no error)" && failures++ == 0) firstFailure = failure;
    }
    // Creating the stop file ends the child's loop; the unnamed stream is closed at once.
    std::ofstream{stop};
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(failures, 0) << firstFailure;
    // Each successful copy adds one layout named Cópia.
    EXPECT_EQ(c.integer("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE DESCRICAO = "
                        "'Cópia'"),
              150 - failures);
}

TEST_F(ServerTest, SessionContextBelongsToOneConnection) {
    Connection a(dir.path());
    Connection b(dir.path());
    // The package's routines are called through this prefix; flags reads the three get_no_ values
    // in one row.
    const std::string pkg = "zelta_pkg_zelta_";
    const std::string flags =
        "SELECT " + pkg + "get_no_insert(), " + pkg + "get_no_update(), " + pkg + "get_no_delete()";

    // A new connection starts with no company, all three flags at 0 and the user ZELTA.
    EXPECT_TRUE(isNull(a.one("SELECT " + pkg + "get_empresa()")));
    EXPECT_EQ(a.query(flags)[0], (Row{I(0), I(0), I(0)}));
    EXPECT_EQ(a.text("SELECT zelta_user()"), "ZELTA");

    // Values bound as doubles come back as integers: 1.0 is read as I(1).
    a.run("SELECT " + pkg + "set_empresa(?1)", {1.0});
    a.run("SELECT " + pkg + "set_permissoes(?1, ?2, ?3)", {1.0, 0.0, 1.0});
    // zelta_logon takes the name as given and zelta_user returns it in upper case, so fulano
    // becomes FULANO.
    a.run("SELECT zelta_logon(?1)", {T("fulano")});
    b.run("SELECT " + pkg + "set_empresa(?1)", {2.0});

    // Settings made on a leave b with its own value and its defaults, since each connection keeps
    // its own context.
    EXPECT_EQ(a.one("SELECT " + pkg + "get_empresa()"), I(1));
    EXPECT_EQ(b.one("SELECT " + pkg + "get_empresa()"), I(2));
    EXPECT_EQ(a.query(flags)[0], (Row{I(1), I(0), I(1)}));
    EXPECT_EQ(b.query(flags)[0], (Row{I(0), I(0), I(0)}));
    EXPECT_EQ(a.text("SELECT zelta_user()"), "FULANO");
    EXPECT_EQ(b.text("SELECT zelta_user()"), "ZELTA");

    // Cleared by the host with nulls, as Oracle's package variables would be.
    a.run("SELECT " + pkg + "set_empresa(?1)", {T("")});
    // An empty text passed to set_empresa leaves the company NULL.
    EXPECT_TRUE(isNull(a.one("SELECT " + pkg + "get_empresa()")));
}

// ---- error texts ----------------------------------------------------------------

TEST_F(ServerTest, ErrorMessagesBecomeShortPortugueseTexts) {
    Connection c(dir.path());
    // translate runs a message through zelta_pkg_erro_mensagem_erro and requires a text result.
    auto translate = [&](const std::string& message) {
        return c.text("SELECT zelta_pkg_erro_mensagem_erro(?1)", {message});
    };
    // The engine's own words, taken from real failures.
    c.run("INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, DESCRICAO) "
          "VALUES (1, 'A')");
    // These messages come from real failures on this connection once layout 1 exists: a missing
    // DESCRICAO, key 1 again, a field for the absent layout 5, an unknown table and an unknown
    // function.
    const std::string notNull = c.failure(
        "INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC) VALUES (2)");
    const std::string unique = c.failure("INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC "
                                         "(ID_LAYOUT_ARQUIVO_EXP_REC, DESCRICAO) VALUES (1, 'B')");
    const std::string foreignKey =
        c.failure("INSERT INTO ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS (ID_LAYOUT_EXP_REC_CAMPOS, "
                  "ID_LAYOUT_ARQUIVO_EXP_REC, CAMPO) VALUES (1, 5, 'X')");
    const std::string noTable = c.failure("SELECT * FROM ZELTA_VEN.LAYOUT_INEXISTENTE");
    const std::string noFunction = c.failure("SELECT zelta_pkg_nada()");

    // Each case lists parts the translation must contain; for every input the result may contain
    // neither "ORA-" nor "constraint".
    struct Case {
        std::string message;
        std::vector<std::string> mustContain;
    } cases[] = {
        {notNull, {"obrigatório", "DESCRICAO"}},
        {"ORA-01400: cannot insert NULL into "
         "(\"ZELTA_VEN\".\"LAYOUT_ARQUIVO_EXP_REC\".\"DESCRICAO\")",
         {"obrigatório", "DESCRICAO"}},
        {"ERROR:  null value in column \"descricao\" of relation \"layout\" violates not-null "
         "constraint",
         {"obrigatório", "descricao"}},
        {unique, {"já existe"}},
        {"ORA-00001: unique constraint (ZELTA_VEN.PK_LAYOUT) violated", {"já existe"}},
        {foreignKey, {"registro"}},
        {"ORA-02291: integrity constraint (ZELTA_VEN.FK_X) violated - parent key not found",
         {"não encontrado"}},
        {"ORA-02292: integrity constraint (ZELTA_VEN.FK_X) violated - child record found",
         {"dependem"}},
        {"CHECK constraint failed: CK_ATIVO", {"não permitido", "CK_ATIVO"}},
        {"ORA-02290: check constraint (ZELTA_VEN.CK_FORMATO) violated",
         {"não permitido", "CK_FORMATO"}},
        {noTable, {"não encontrado", "LAYOUT_INEXISTENTE"}},
        {noFunction, {"não encontrado", "zelta_pkg_nada"}},
        {"ORA-00942: table or view does not exist", {"não encontrado"}},
        {"ORA-02289: sequence does not exist", {"Sequência"}},
        {"ORA-06550: line 1, column 7:\nPLS-00201: identifier 'X.Y' must be declared",
         {"não encontrado"}},
        {"ORA-03113: end-of-file on communication channel", {"Conexão"}},
        {"ORA-12541: TNS:no listener", {"Conexão"}},
        {"disk I/O error", {"Conexão"}},
        // The engine's own troubles, in Portuguese, naming the file where it is given.
        {"database is locked", {"em uso por outra sessão"}},
        {"SQLite error: database is locked (/dados/zelta.db)", {"em uso", "/dados/zelta.db"}},
        {"attempt to write a readonly database", {"só permite leitura"}},
        {"database disk image is malformed", {"danificado"}},
        {"file is not a database", {"danificado"}},
        {"unable to open database file", {"Não foi possível abrir o arquivo"}},
        {"unable to open database: /dados/zelta_fis.db",
         {"Não foi possível abrir o arquivo", "/dados/zelta_fis.db"}},
    };
    // For example, the engine's own NOT NULL failure must become a text holding both "obrigatório"
    // and the column name DESCRICAO.
    for (const auto& k : cases) {
        const std::string text = translate(k.message);
        EXPECT_EQ(text.find("ORA-"), std::string::npos) << text;
        EXPECT_EQ(text.find("constraint"), std::string::npos) << text;
        for (const auto& part : k.mustContain)
            EXPECT_NE(text.find(part), std::string::npos) << k.message << " -> " << text;
    }

    // Anything else keeps its human text without the technical prefixes.
    struct Plain {
        const char* message;
        const char* expected;
    } plain[] = {
        {"ORA-20001: Layout de origem 9 não existe.\nORA-06512: at "
         "\"ZELTA_VEN.PKG_LAYOUT_ARQUIVO_EXP_REC\", line 12\nORA-06512: at line 1",
         "Layout de origem 9 não existe."},
        {"ORA-20100: CTB_ONLINE: período contábil fechado", "CTB_ONLINE: período contábil fechado"},
        {"ERROR:  saldo insuficiente\nDETAIL:  conta 12", "saldo insuficiente\nconta 12"},
        {"Operação cancelada pelo usuário", "Operação cancelada pelo usuário"},
        {"Primeira linha\nsegunda linha", "Primeira linha\nsegunda linha"},
    };
    // Messages with no recognised pattern lose only their technical parts: leading ORA- codes, the
    // ORA-06512 trace lines, and the ERROR: and DETAIL: labels, with the remaining lines kept in
    // order.
    for (const auto& k : plain)
        EXPECT_EQ(translate(k.message), k.expected) << k.message;
    // A NULL message gives a NULL result.
    EXPECT_TRUE(isNull(c.one("SELECT zelta_pkg_erro_mensagem_erro(NULL)")));
}

TEST_F(ServerTest, ErrorTextsOfAnySizeAreTranslatedWithoutHarm) {
    // What a user typed can end up in an error text: a long line after the
    // words the translation looks for must neither exhaust the stack nor take
    // long (its speed is measured in the benchmarks).
    Connection c(dir.path());
    // Each input puts a recognised phrase before or after a run of tens of thousands of
    // characters; the check only wants the expected part somewhere in the result, and a failure
    // shows the result's first 80 characters.
    const std::string longName(200000, 'x');
    const std::string longLine(60000, 'a');
    struct Case {
        std::string message;
        std::string mustContain;
    } cases[] = {
        {"sequence " + longLine + " does not exist", "Sequência"},
        {"column " + longLine, "column"},
        {"function " + longLine, "function"},
        {"relation " + longLine, "relation"},
        {"no such table: " + longName, "Objeto não encontrado"},
        {"NOT NULL constraint failed: " + longName, "obrigatório"},
        {"ERROR: insert violates foreign key constraint " + std::string(20000, 'k'), "registro"},
        {"ORA-01400: cannot insert NULL into (" + longLine, "cannot insert"},
        {"null value in column \"" + longLine, "null value"},
        {std::string(100000, '(') + "ORA-02290", "não permitido"},
        {"ORA-00904: " + std::string(100000, '"'), "Objeto não encontrado"},
        {std::string(30000, ' ') + "ORA-20001: " + std::string(30000, ' ') + "fim", "fim"},
        {"Erro: " + std::string(50000, 'z') + "\n" + longLine, "zzz"},
    };
    for (const auto& k : cases) {
        const std::string text = c.text("SELECT zelta_pkg_erro_mensagem_erro(?1)", {k.message});
        EXPECT_NE(text.find(k.mustContain), std::string::npos) << text.substr(0, 80);
    }
}

// ---- sequences -------------------------------------------------------------------

const std::string kNext = "SELECT zelta_nextval('ZELTA_VEN.SQ_LAYOUT_EXP_REC_CAMPOS')";

TEST_F(ServerTest, SequencesNeverRepeatAcrossConnectionsRollbacksAndRestarts) {
    std::vector<std::int64_t> seen;
    {
        Connection a(dir.path());
        Connection b(dir.path());
        // Two connections alternate, 60 values each, so 120 values come from one sequence.
        for (int i = 0; i < 60; ++i) {
            seen.push_back(a.integer(kNext));
            seen.push_back(b.integer(kNext));
        }
        a.exec("BEGIN");
        // A value drawn inside a rolled-back transaction stays spent: the next value is larger,
        // and the value stays in seen so the distinct check covers it.
        const std::int64_t rolledBack = a.integer(kNext);
        a.exec("ROLLBACK");
        seen.push_back(rolledBack);
        EXPECT_GT(a.integer(kNext), rolledBack);
        // Letter case does not matter, and each connection reads back its own value.
        const std::int64_t mine =
            b.integer("SELECT zelta_nextval('zelta_ven.sq_layout_exp_rec_campos')");
        EXPECT_EQ(b.integer("SELECT zelta_currval('ZELTA_VEN.SQ_LAYOUT_EXP_REC_CAMPOS')"), mine);
        seen.push_back(mine);
    }
    {
        Connection again(dir.path());
        const std::int64_t afterRestart = again.integer(kNext);
        // After every connection has closed, a new one still starts above each value seen.
        EXPECT_GT(afterRestart, *std::max_element(seen.begin(), seen.end()));
        seen.push_back(afterRestart);
    }
    // The set has as many members as the vector only if none of the 123 collected values repeats.
    EXPECT_EQ(std::set<std::int64_t>(seen.begin(), seen.end()).size(), seen.size());

    // Each connection's values increase.
    Connection c(dir.path());
    // Starting from 0, each of the 50 values must exceed the one before.
    std::int64_t previous = 0;
    for (int i = 0; i < 50; ++i) {
        const std::int64_t v = c.integer(kNext);
        EXPECT_GT(v, previous);
        previous = v;
    }
}

TEST_F(ServerTest, SequenceErrors) {
    Connection c(dir.path());
    // A misspelt name with one extra C and an unknown name both give ORA-02289.
    EXPECT_EQ(c.failure("SELECT zelta_nextval('ZELTA_VEN.SQ_LAYOUT_ARQUIVO_EXP_RECC')"),
              "ORA-02289: sequence does not exist");
    EXPECT_EQ(c.failure("SELECT zelta_currval('ZELTA_VEN.SQ_NADA')"),
              "ORA-02289: sequence does not exist");
    // currval before any nextval on this connection fails; only the ten-character prefix
    // "ORA-08002:" is compared.
    EXPECT_EQ(
        c.failure("SELECT zelta_currval('ZELTA_VEN.SQ_LAYOUT_ARQUIVO_EXP_REC')").substr(0, 10),
        "ORA-08002:");
}

TEST_F(ServerTest, SequencesNeverRepeatAcrossProcesses) {
    { Connection create(dir.path()); } // objects exist before the race starts
    // Two forked children each draw 300 values and write them one per line to a file named after
    // their index; the parent reads both back.
    constexpr int kChildren = 2, kValues = 300;
    std::vector<pid_t> children;
    for (int n = 0; n < kChildren; ++n) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int status = 1;
            try {
                Connection c(dir.path());
                std::ofstream out(dir.path() / ("values" + std::to_string(n)));
                for (int i = 0; i < kValues; ++i)
                    out << c.integer(kNext) << '\n';
                // status is 0 only when the stream took every write.
                status = out ? 0 : 1;
            } catch (...) {
            }
            // _exit keeps the child from running destructors, the fixture's directory removal
            // among them.
            _exit(status);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::int64_t> all;
    for (int n = 0; n < kChildren; ++n) {
        std::ifstream in(dir.path() / ("values" + std::to_string(n)));
        std::int64_t v;
        int count = 0;
        while (in >> v) {
            all.insert(v);
            ++count;
        }
        // Per-file counts of 300 and 600 distinct values overall show no value went to both
        // processes or twice to one.
        EXPECT_EQ(count, kValues);
    }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kChildren * kValues));
}

TEST_F(ServerTest, LostSequenceFileDoesNotReuseTakenKeys) {
    std::int64_t maxId = 0;
    {
        Connection c(dir.path());
        c.run("SELECT zelta_server_seed_demo()");
        maxId = c.integer(
            "SELECT MAX(ID_LAYOUT_ARQUIVO_EXP_REC) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC");
    }
    // With no connection open, zelta_seq.db and its WAL and shared-memory files are deleted; the
    // next connection must still start the layout sequence above the largest stored key.
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(dir.path() / (std::string("zelta_seq.db") + suffix));
    Connection c(dir.path());
    EXPECT_GT(c.integer("SELECT zelta_nextval('ZELTA_VEN.SQ_LAYOUT_ARQUIVO_EXP_REC')"), maxId);
}

TEST_F(ServerTest, RaisingASequenceDropsTheCachedBlockBelowATakenKey) {
    // The first connection holds a cached block of values; a key inside that
    // block is then taken by hand, and the next connection raises the
    // sequence above it. The cached values below the taken key must go.
    Connection a(dir.path());
    const std::int64_t first =
        a.integer("SELECT zelta_nextval('ZELTA_VEN.SQ_LAYOUT_ARQUIVO_EXP_REC')");
    // For example, if first is 10, key 15 is taken by hand; b's opening lifts the sequence above
    // 15, so a's next ten values must all be above 15 and never 11 to 14.
    const std::int64_t taken = first + 5;
    a.run("INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, DESCRICAO) "
          "VALUES (?1, 'Chave tomada')",
          {I(taken)});
    Connection b(dir.path());
    for (int i = 0; i < 10; ++i)
        EXPECT_GT(a.integer("SELECT zelta_nextval('ZELTA_VEN.SQ_LAYOUT_ARQUIVO_EXP_REC')"), taken);
}

// ---- demo data -----------------------------------------------------------------

TEST_F(ServerTest, DemoSeedWritesACompleteCatalogueOnce) {
    Connection c(dir.path());
    // The first seed reports at least 6; a repeat, on this connection or another, reports 0.
    EXPECT_GE(c.integer("SELECT zelta_server_seed_demo()"), 6);
    EXPECT_EQ(c.integer("SELECT zelta_server_seed_demo()"), 0);
    Connection other(dir.path());
    EXPECT_EQ(other.integer("SELECT zelta_server_seed_demo()"), 0);

    EXPECT_EQ(c.query("SELECT CODIGO_EMPRESA, RAZAO_SOCIAL FROM ZELTA_FIS.EMPRESA ORDER BY 1"),
              (std::vector<Row>{{I(1), T("Transportes Águia Dourada Ltda")},
                                {I(2), T("Comércio São João S.A.")}}));
    EXPECT_GE(c.integer("SELECT COUNT(*) FROM ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP"), 40);
    // The catalogue uses both S and N in PERMITE_EDICAO.
    EXPECT_EQ(
        c.integer(
            "SELECT COUNT(DISTINCT PERMITE_EDICAO) FROM ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP "
            "WHERE PERMITE_EDICAO IN ('S', 'N')"),
        2);
    // The two fillers carry masks their own validation accepts.
    EXPECT_EQ(
        c.integer(
            "SELECT COUNT(*) FROM ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP WHERE "
            "(CAMPO = 'BRANCOS' AND FORMATO_PADRAO GLOB 'X*' AND instr(FORMATO_PADRAO, '0') = 0) "
            "OR "
            "(CAMPO = 'ZEROS' AND FORMATO_PADRAO GLOB '0*' AND instr(FORMATO_PADRAO, 'X') = 0)"),
        2);

    // The distinct layout formats, sorted and joined, must be exactly F, I, J and P.
    EXPECT_EQ(c.text("SELECT group_concat(FORMATO, '') FROM (SELECT DISTINCT FORMATO FROM "
                     "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC ORDER BY FORMATO)"),
              "FIJP");
    EXPECT_GE(c.integer("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE ATIVO = 0"),
              1);
    EXPECT_GE(
        c.integer("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE USO_INTERNO = 1"),
        1);
    // No layout is meant for neither sending nor receiving: EXPEDICAO + RECEPCAO is never 0.
    EXPECT_EQ(
        c.integer(
            "SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE EXPEDICAO + RECEPCAO = 0"),
        0);
    // Every layout has fields at positions 1..n, each known to the catalogue and
    // with its default mask.
    EXPECT_EQ(
        c.integer("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC l WHERE "
                  "(SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS f WHERE "
                  "f.ID_LAYOUT_ARQUIVO_EXP_REC = l.ID_LAYOUT_ARQUIVO_EXP_REC) < 3 OR "
                  "(SELECT MAX(ORDEM) - COUNT(DISTINCT ORDEM) FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS "
                  "f WHERE f.ID_LAYOUT_ARQUIVO_EXP_REC = l.ID_LAYOUT_ARQUIVO_EXP_REC) <> 0 OR "
                  "(SELECT MIN(ORDEM) FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS f WHERE "
                  "f.ID_LAYOUT_ARQUIVO_EXP_REC = l.ID_LAYOUT_ARQUIVO_EXP_REC) <> 1"),
        0);
    // Each field's CAMPO must exist in the catalogue, and IS NOT also counts NULL against a value
    // as a difference, so FORMATO must equal FORMATO_PADRAO, NULLs included.
    EXPECT_EQ(c.integer("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS f LEFT JOIN "
                        "ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP v ON v.CAMPO = f.CAMPO "
                        "WHERE v.CAMPO IS NULL OR v.FORMATO_PADRAO IS NOT f.FORMATO"),
              0);
    // Keys came from the sequences: the next values lie beyond them.
    EXPECT_GT(
        c.integer("SELECT zelta_nextval('ZELTA_VEN.SQ_LAYOUT_ARQUIVO_EXP_REC')"),
        c.integer("SELECT MAX(ID_LAYOUT_ARQUIVO_EXP_REC) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"));
    // Seeding writes nothing into this connection's inconsistency table.
    EXPECT_EQ(c.integer("SELECT COUNT(*) FROM temp.INCONSISTENCIA_CONTABILIZACAO"), 0);
}

TEST_F(ServerTest, CompanyLogoIsAWindowsBitmapWithAPicture) {
    Connection c(dir.path());
    c.run("SELECT zelta_server_seed_demo()");
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(c.handle(),
                                 "SELECT LOGOTIPO FROM ZELTA_FIS.EMPRESA WHERE CODIGO_EMPRESA = 1",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, 0));
    const std::vector<unsigned char> bmp(p, p + sqlite3_column_bytes(stmt, 0));
    sqlite3_finalize(stmt);

    // Reads a little-endian 32-bit field; at() throws on a short buffer instead of reading past
    // it.
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(bmp.at(at)) | std::uint32_t(bmp.at(at + 1)) << 8 |
               std::uint32_t(bmp.at(at + 2)) << 16 | std::uint32_t(bmp.at(at + 3)) << 24;
    };
    // A BMP begins with "BM", the file size at byte 2 and the pixel offset at 10; the info header
    // starts at 14 with its size, 40, then width at 18, height at 22 and bits per pixel at 28.
    ASSERT_GT(bmp.size(), 54u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(u32(2), bmp.size());
    EXPECT_EQ(u32(14), 40u);
    const std::uint32_t width = u32(18), height = u32(22), offset = u32(10);
    EXPECT_GE(width, 100u);
    EXPECT_GE(height, 40u);
    EXPECT_EQ(bmp[28] | bmp[29] << 8, 24);
    // Rows of 24-bit pixels are padded to a multiple of 4 bytes: a width of 101 gives 303 bytes,
    // rounded up to 304, so the file size is the offset plus 304 times the height.
    EXPECT_EQ(offset + (width * 3 + 3) / 4 * 4 * height, bmp.size());
    std::set<std::uint32_t> colours;
    // Pixels are read as 3-byte colours from the offset; at least 5 distinct colours shows a
    // picture rather than a plain fill.
    for (std::size_t i = offset; i + 2 < bmp.size(); i += 3)
        colours.insert(bmp[i] | bmp[i + 1] << 8 | bmp[i + 2] << 16);
    EXPECT_GE(colours.size(), 5u);
    // The second company has no logo.
    EXPECT_TRUE(isNull(c.one("SELECT LOGOTIPO FROM ZELTA_FIS.EMPRESA WHERE CODIGO_EMPRESA = 2")));
}

// ---- accounting inconsistencies --------------------------------------------------

TEST_F(ServerTest, CollectedInconsistenciesAreStoredAndReset) {
    Connection c(dir.path());
    // grava and zera are the routines at positions 8 and 9 of kRoutines, each called without
    // arguments.
    const std::string grava =
        "SELECT " + zelta::server::sqliteFunctionName(zelta::server::kRoutines[8]) + "()";
    const std::string zera =
        "SELECT " + zelta::server::sqliteFunctionName(zelta::server::kRoutines[9]) + "()";
    // Three collected rows with CHAVE 1 to 3; DATA is a fixed prefix followed by i, so sorting by
    // DATA sorts by i.
    for (int i = 1; i <= 3; ++i)
        c.run("INSERT INTO temp.INCONSISTENCIA_CONTABIL_COLETA (CODIGO_EMPRESA, DATA, CHAVE, "
              "ESPECIE, DOCUMENTO, DESCRICAO_ERRO) VALUES (1, '2024-03-0' || ?1, ?1, 'NF', ?2, "
              "'Conta sem plano')",
              {I(i), T("DOC")});

    // Writes run on the caller's connection and honour its transaction.
    c.exec("BEGIN");
    // grava runs on this connection inside its open transaction, so the rollback takes its three
    // rows back.
    c.run(grava);
    EXPECT_EQ(c.integer("SELECT COUNT(*) FROM temp.INCONSISTENCIA_CONTABILIZACAO"), 3);
    c.exec("ROLLBACK");
    EXPECT_EQ(c.integer("SELECT COUNT(*) FROM temp.INCONSISTENCIA_CONTABILIZACAO"), 0);

    c.run(grava);
    // CHAVE was bound as the integer 1 but reads back as the text "1", so the column stores it as
    // text.
    EXPECT_EQ(c.query("SELECT CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DESCRICAO_ERRO FROM "
                      "temp.INCONSISTENCIA_CONTABILIZACAO ORDER BY DATA")
                  .front(),
              (Row{I(1), T("2024-03-01"), T("1"), T("NF"), T("Conta sem plano")}));

    // After zera and another grava, the collection is empty and the written rows still number 3.
    c.run(zera);
    c.run(grava);
    EXPECT_EQ(c.integer("SELECT COUNT(*) FROM temp.INCONSISTENCIA_CONTABIL_COLETA"), 0);
    EXPECT_EQ(c.integer("SELECT COUNT(*) FROM temp.INCONSISTENCIA_CONTABILIZACAO"), 3);
}

// Two hosts on one database: the module lists the inconsistencies it can see
// and then deletes them all, so each connection's must be its own, or one
// user's screen lists another's and its closing deletes them unseen.
TEST_F(ServerTest, InconsistenciesBelongToTheConnectionThatWroteThem) {
    Connection a(dir.path());
    Connection b(dir.path());
    const std::string grava =
        "SELECT " + zelta::server::sqliteFunctionName(zelta::server::kRoutines[8]) + "()";
    const std::string zera =
        "SELECT " + zelta::server::sqliteFunctionName(zelta::server::kRoutines[9]) + "()";
    // collect adds rows for one document to a connection's collection, with CHAVE running from 1
    // to rows.
    auto collect = [](Connection& c, const char* document, int rows) {
        for (int i = 1; i <= rows; ++i)
            c.run("INSERT INTO temp.INCONSISTENCIA_CONTABIL_COLETA (CODIGO_EMPRESA, DATA, "
                  "CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO) VALUES (1, '2024-03-01', ?1, 'NF', "
                  "?2, 'Conta sem plano')",
                  {I(i), T(document)});
    };
    const std::string documents =
        "SELECT DOCUMENTO, COUNT(*) FROM temp.INCONSISTENCIA_CONTABILIZACAO GROUP BY DOCUMENTO";

    collect(a, "A", 2);
    collect(b, "B", 3);
    // grava returns how many rows it wrote, each connection counting only its own collection: 2
    // for a, 3 for b.
    EXPECT_EQ(a.integer(grava), 2);
    EXPECT_EQ(b.integer(grava), 3);
    EXPECT_EQ(a.query(documents), (std::vector<Row>{{T("A"), I(2)}}));
    EXPECT_EQ(b.query(documents), (std::vector<Row>{{T("B"), I(3)}}));

    // A's screen closes: its reset and its delete leave B's rows and B's
    // collection alone.
    collect(b, "B", 1);
    a.run(zera);
    a.exec("DELETE FROM temp.INCONSISTENCIA_CONTABILIZACAO");
    EXPECT_EQ(a.integer("SELECT COUNT(*) FROM temp.INCONSISTENCIA_CONTABILIZACAO"), 0);
    EXPECT_EQ(b.query(documents), (std::vector<Row>{{T("B"), I(3)}}));
    EXPECT_EQ(b.integer("SELECT COUNT(*) FROM temp.INCONSISTENCIA_CONTABIL_COLETA"), 4);

    // Rows of a connection that ends go with it; the next one starts empty.
    {
        // c's rows live in temp tables that end with its connection, so d starts with both tables
        // empty.
        Connection c(dir.path());
        collect(c, "C", 1);
        c.run(grava);
    }
    Connection d(dir.path());
    EXPECT_EQ(d.integer("SELECT COUNT(*) FROM temp.INCONSISTENCIA_CONTABILIZACAO"), 0);
    EXPECT_EQ(d.integer("SELECT COUNT(*) FROM temp.INCONSISTENCIA_CONTABIL_COLETA"), 0);
}

// A database made when the inconsistencies were in tables every connection
// shared: opening it drops them (their rows belong to no session now).
TEST_F(ServerTest, SharedInconsistencyTablesOfAnOlderDatabaseAreDropped) {
    {
        // Recreates the older shape: two shared tables in ZELTA_FIS holding a row, and
        // user_version 2.
        Connection c(dir.path());
        c.exec("CREATE TABLE ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO (CODIGO_EMPRESA NUMBER, "
               "DOCUMENTO VARCHAR2(50))");
        c.exec("CREATE TABLE ZELTA_FIS.INCONSISTENCIA_CONTABIL_COLETA (CODIGO_EMPRESA NUMBER)");
        c.exec("INSERT INTO ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO VALUES (1, 'Antigo')");
        c.exec("PRAGMA ZELTA.user_version = 2");
    }
    Connection c(dir.path());
    // Opening moves the version to 3, removes both shared tables and leaves the per-connection
    // table empty.
    EXPECT_EQ(c.integer("PRAGMA ZELTA.user_version"), 3);
    EXPECT_EQ(c.integer("SELECT COUNT(*) FROM ZELTA_FIS.sqlite_master WHERE name LIKE "
                        "'INCONSISTENCIA%'"),
              0);
    EXPECT_EQ(c.integer("SELECT COUNT(*) FROM temp.INCONSISTENCIA_CONTABILIZACAO"), 0);
}

// ---- Oracle built-ins --------------------------------------------------------------

TEST_F(ServerTest, DecodeFollowsOracle) {
    // Value{} binds nothing, so ?1 is NULL; as the expected value it means a NULL result.
    Connection c(dir.path());
    struct Case {
        const char* sql;
        Row params;
        Value expected;
    } cases[] = {
        {"SELECT decode(?1, 'P', 'Ponto e vírgula', 'F', 'Fixo', 'J', 'JSON')",
         {T("F")},
         T("Fixo")},
        {"SELECT decode(?1, 'P', 'Ponto e vírgula', 'F', 'Fixo')", {T("X")}, Value{}},
        {"SELECT decode(?1, 'P', 'Ponto e vírgula', 'outro')", {T("X")}, T("outro")},
        {"SELECT decode(?1, NULL, 'vazio', 'cheio')", {Value{}}, T("vazio")},
        {"SELECT decode(?1, NULL, 'vazio', 'cheio')", {T("a")}, T("cheio")},
        {"SELECT decode(?1, 1, 'Sim', 0, 'Não')", {1.0}, T("Sim")},
        {"SELECT decode(?1, 1, 'Sim', 0, 'Não')", {T("0")}, T("Não")},
        {"SELECT decode(?1, 'p', 'minúscula', 'maiúscula')", {T("P")}, T("maiúscula")},
        {"SELECT decode(?1 || ?2, '10', 'Expedição', '01', 'Recepção', '11', 'Expedição/Recepção')",
         {I(1), I(1)},
         T("Expedição/Recepção")},
    };
    // No match and no default gives NULL; NULL matches NULL; 1.0 matches 1 and the text '0'
    // matches 0; 'p' fails against 'P'; 1 || 1 is '11'.
    for (const auto& k : cases)
        EXPECT_EQ(c.one(k.sql, k.params), k.expected) << k.sql;
    // A call with only an expression and one search value is refused.
    EXPECT_NE(c.failure("SELECT decode(1, 2)"), "(no error)");
}

TEST_F(ServerTest, SysdateIsTheLocalClock) {
    Connection c(dir.path());
    const std::string now = c.text("SELECT zelta_sysdate()");
    ASSERT_EQ(now.size(), 19u);
    // strftime has to parse the 19-character text, or the difference is NULL and integer throws; a
    // parsed value must lie within 2 seconds of the local time.
    EXPECT_EQ(c.integer("SELECT abs(strftime('%s', ?1) - strftime('%s', 'now', 'localtime')) <= 2",
                        {now}),
              1);
    // zelta_set_nls_parameters returns NULL.
    EXPECT_TRUE(isNull(c.one("SELECT zelta_set_nls_parameters()")));
}

} // namespace

// What only the embedded server has: its files, its extension loaded on a
// connection opened the way the database layer opens it (in-memory main
// database, the three schema files attached), processes sharing the files.
// The answers both servers give are tested once, for both, in ServerTests.
#include "server/ServerObjects.h"
#include "tests/support/TestDatabase.h"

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

// Gives each test its own empty directory under the system temp directory, so the schema files the
// connections attach start absent. The directory and everything in it are removed when the object
// is destroyed.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "zelta_server_XXXXXX").string();
        // mkdtemp writes a unique name over the trailing XXXXXX in place and creates the
        // directory, which is why it gets the string's writable buffer and the path is then read
        // back from pattern.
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

// Opens a connection the way the database layer does: an in-memory main database, each entry of
// kSchemaFiles attached from the test directory under its schema name, settings applied, then the
// server extension loaded. Any failure on the way throws runtime_error. Copying is deleted because
// the destructor closes the one handle.
class Connection {
public:
    explicit Connection(const fs::path& dir) {
        if (sqlite3_open(":memory:", &db_) != SQLITE_OK) throw std::runtime_error("open failed");
        // Other processes may hold the files for a moment: wait, as the driver does.
        sqlite3_busy_timeout(db_, 10000);
        // ATTACH creates a file that does not exist yet, so the first connection in a fresh
        // directory makes all of them. The path is bound as ?1, but the schema name is spliced
        // into the text because a name cannot be a bound parameter.
        for (const auto& f : zelta::server::kSchemaFiles) {
            run("ATTACH DATABASE ?1 AS " + std::string(f.schema), {(dir / f.file).string()});
            // WAL lets one connection read a file while another writes to it; the mode is stored
            // in the file itself, so later connections find it already set.
            exec("PRAGMA " + std::string(f.schema) + ".journal_mode=WAL");
            exec("PRAGMA " + std::string(f.schema) + ".synchronous=FULL");
        }
        // SQLite keeps foreign key enforcement off by default, per connection, so each connection
        // turns it on; case_sensitive_like makes LIKE tell upper from lower case.
        exec("PRAGMA foreign_keys=ON");
        exec("PRAGMA case_sensitive_like=ON");
        // With both flags off, a double-quoted token is always an identifier, in queries and
        // schema statements alike, and never falls back to a string literal.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
        char* error = nullptr;
        // On failure the handle is closed here, because a constructor that throws never runs its
        // destructor; the message SQLite allocated is released with sqlite3_free.
        if (sqlite3_load_extension(db_, ZELTA_BIN_DIR "/libzelta_server.so",
                                   "sqlite3_zeltaserver_init", &error) != SQLITE_OK) {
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
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            return std::string(sqlite3_errmsg(db_));
        // params[0] binds to ?1; a monostate entry binds nothing, so its parameter stays NULL,
        // which is how the tests pass NULL.
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int at = static_cast<int>(i + 1);
            const Value& p = params[i];
            if (auto* n = std::get_if<std::int64_t>(&p))
                sqlite3_bind_int64(stmt, at, *n);
            else if (auto* d = std::get_if<double>(&p))
                sqlite3_bind_double(stmt, at, *d);
            else if (auto* s = std::get_if<std::string>(&p))
                sqlite3_bind_text(stmt, at, s->c_str(), -1, SQLITE_TRANSIENT);
        }
        int rc;
        // The statement is stepped to the end even when no rows are wanted, so its writes and
        // function calls complete; a null rows pointer only skips the copying.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (!rows) continue;
            Row row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                // The storage class is read before the value, so nothing is converted; the default
                // branch copies text by byte length and also receives blobs.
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
        // Any result other than SQLITE_DONE becomes the returned text, including errors raised
        // inside extension functions; the message is read before finalize releases the statement.
        if (rc != SQLITE_DONE) failure = sqlite3_errmsg(db_);
        sqlite3_finalize(stmt);
        return failure;
    }

    // query throws what attempt reports; run drops the rows; one demands exactly one row with a
    // column and returns its first value; integer and text also demand that value's type, so a
    // NULL result throws.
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
        // Success becomes the marker "(no error)", so a test can compare or search the result as
        // plain text in every case.
        return attempt(sql, params).value_or("(no error)");
    }

private:
    sqlite3* db_ = nullptr;
};

Value T(const char* s) {
    return std::string(s);
}
Value I(std::int64_t n) {
    return n;
}

// SQL call to the layout copy routine, under the name sqliteFunctionName gives it; the three
// positional arguments are the origin layout id, the new description and the format letter.
const std::string kCopy =
    "SELECT " +
    zelta::server::sqliteFunctionName("ZELTA_VEN.PKG_LAYOUT_ARQUIVO_EXP_REC.COPIARLAYOUTARQUIVO") +
    "(?1, ?2, ?3)";

// gtest builds a fresh fixture for each test, so dir is a new directory each time; it already
// exists when SetUp calls ZELTA_EMBEDDED_ONLY from the support header.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override { ZELTA_EMBEDDED_ONLY(); }
    TempDir dir;
};

// ---- objects ------------------------------------------------------------------

TEST_F(ServerTest, ObjectsAreReachableThroughTheirSchemasAndEveryListedRoutineExists) {
    Connection c(dir.path());
    EXPECT_EQ(c.integer("PRAGMA ZELTA.user_version"), 4);
    // A table that does not exist would make integer throw, so each zero shows that the table
    // exists and that it starts empty.
    for (const char* table :
         {"temp.ZELTA_SESSION", "ZELTA_FIS.EMPRESA", "temp.INCONSISTENCIA_CONTABILIZACAO",
          "temp.INCONSISTENCIA_CONTABIL_COLETA", "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC",
          "ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS"})
        EXPECT_EQ(c.integer(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;

    c.run("SELECT zelta_server_seed_demo()");
    auto catalogue = c.query("SELECT DESCRICAO, CAMPO, FORMATO_PADRAO, PERMITE_EDICAO "
                             "FROM ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP ORDER BY DESCRICAO");
    EXPECT_GE(catalogue.size(), 40u);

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
    // The second connection opens while c still holds its session row: a zero there shows temp
    // rows are per connection, while rows in the attached files are shared.
    Connection second(dir.path());
    EXPECT_EQ(second.integer("SELECT COUNT(*) FROM temp.ZELTA_SESSION"), 0);
    EXPECT_EQ(c.integer("SELECT COUNT(*) FROM temp.ZELTA_SESSION"), 1);
    EXPECT_EQ(second.integer("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE "
                             "ID_LAYOUT_ARQUIVO_EXP_REC = 900"),
              1);
}

TEST_F(ServerTest, IdentifiersBoundAsDoublesAreStoredAsIntegers) {
    Connection c(dir.path());
    c.run("INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, DESCRICAO, "
          "EXPEDICAO, RECEPCAO, FORMATO, ATIVO, USO_INTERNO) VALUES (?1, 'A', 1, 0, 'P', 1, 0)",
          {7.0});
    // As Oracle keeps them.
    EXPECT_EQ(c.integer("SELECT typeof(ID_LAYOUT_ARQUIVO_EXP_REC) = 'integer' "
                        "FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"),
              1);
}

// ---- sessions sharing the files -----------------------------------------------------

TEST_F(ServerTest, CopyWaitsForOtherSessionsWritesInsteadOfFailing) {
    {
        // The seeding runs in a block so this connection is closed before fork, and the child
        // opens its own.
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
    // Child process: any exception leaves status at 1; only a normal end of the loop sets 0.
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
        // _exit ends the child without running destructors or atexit handlers, so the child never
        // removes the directory the parent's fixture still owns.
        _exit(status);
    }
    Connection c(dir.path());
    int failures = 0;
    std::string firstFailure;
    // 150 copies of layout 1 run while the writer is busy; with the ten-second busy timeout each
    // one is expected to wait for the writer's short transactions rather than fail.
    for (int i = 0; i < 150; ++i) {
        const std::string failure = c.failure(kCopy, {I(1), T("Cópia"), T("P")});
        // The post-increment makes this true only for the first failure, so firstFailure keeps
        // that message while failures counts them all.
        if (failure != "(no error)" && failures++ == 0) firstFailure = failure;
    }
    // Creating the empty stop file ends the writer's loop; the unnamed stream closes it at once.
    std::ofstream{stop};
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(failures, 0) << firstFailure;
    // Each successful copy adds one layout named Cópia, so the count must equal the copies that
    // did not fail.
    EXPECT_EQ(c.integer("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE DESCRICAO = "
                        "'Cópia'"),
              150 - failures);
}

// ---- sequences -------------------------------------------------------------------

const std::string kNext = "SELECT zelta_nextval('ZELTA_VEN.SQ_LAYOUT_EXP_REC_CAMPOS')";

TEST_F(ServerTest, SequencesNeverRepeatAcrossProcesses) {
    { Connection create(dir.path()); } // objects exist before the race starts
    // Two children each take 300 values from one sequence and write them one per line to values0
    // and values1.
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
                status = out ? 0 : 1;
            } catch (...) {
            }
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
        // Per-file counts of 300 show each child finished; 600 distinct values in the set show no
        // value was handed out twice, within one process or across both.
        while (in >> v) {
            all.insert(v);
            ++count;
        }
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
    // With no connection open, the sequence file and its WAL and shared-memory files are deleted;
    // the next connection must still start above the largest key already stored.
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
    // For example, if first is 10, key 15 is taken by hand; opening b lifts the sequence above 15,
    // so a's next ten values must exceed 15 instead of going on with 11.
    const std::int64_t taken = first + 5;
    a.run("INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, DESCRICAO) "
          "VALUES (?1, 'Chave tomada')",
          {I(taken)});
    Connection b(dir.path());
    for (int i = 0; i < 10; ++i)
        EXPECT_GT(a.integer("SELECT zelta_nextval('ZELTA_VEN.SQ_LAYOUT_ARQUIVO_EXP_REC')"), taken);
}

// ---- demo data -----------------------------------------------------------------

TEST_F(ServerTest, DemoSeedWritesOnce) {
    Connection c(dir.path());
    // The first seed reports at least 6, and a repeat on the same or another connection reports 0.
    EXPECT_GE(c.integer("SELECT zelta_server_seed_demo()"), 6);
    EXPECT_EQ(c.integer("SELECT zelta_server_seed_demo()"), 0);
    Connection other(dir.path());
    EXPECT_EQ(other.integer("SELECT zelta_server_seed_demo()"), 0);
    EXPECT_EQ(c.integer("SELECT COUNT(*) FROM ZELTA_FIS.EMPRESA"), 2);
}

// ---- accounting inconsistencies --------------------------------------------------

// A database made when the inconsistencies were in tables every connection
// shared: opening it drops them (their rows belong to no session now).
TEST_F(ServerTest, SharedInconsistencyTablesOfAnOlderDatabaseAreDropped) {
    {
        // Builds the older shape: two shared tables in ZELTA_FIS with one row, and user_version 2;
        // SQLite accepts NUMBER and VARCHAR2 as declared types.
        Connection c(dir.path());
        c.exec("CREATE TABLE ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO (CODIGO_EMPRESA NUMBER, "
               "DOCUMENTO VARCHAR2(50))");
        c.exec("CREATE TABLE ZELTA_FIS.INCONSISTENCIA_CONTABIL_COLETA (CODIGO_EMPRESA NUMBER)");
        c.exec("INSERT INTO ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO VALUES (1, 'Antigo')");
        c.exec("PRAGMA ZELTA.user_version = 2");
    }
    // Reopening raises the version to 4, drops both shared tables and leaves the per-connection
    // table empty.
    Connection c(dir.path());
    EXPECT_EQ(c.integer("PRAGMA ZELTA.user_version"), 4);
    EXPECT_EQ(c.integer("SELECT COUNT(*) FROM ZELTA_FIS.sqlite_master WHERE name LIKE "
                        "'INCONSISTENCIA%'"),
              0);
    EXPECT_EQ(c.integer("SELECT COUNT(*) FROM temp.INCONSISTENCIA_CONTABILIZACAO"), 0);
}

// ---- Oracle built-ins --------------------------------------------------------------

TEST_F(ServerTest, DecodeFollowsOracle) {
    // Value{} in params binds nothing, so ?1 is NULL; as the expected value it means a NULL
    // result.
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
    // The cases cover these outcomes: no match and no default gives NULL, NULL matches a NULL
    // argument, 1.0 matches 1, the text '0' matches 0, 'p' does not match 'P', and 1 || 1 makes
    // '11'.
    for (const auto& k : cases)
        EXPECT_EQ(c.one(k.sql, k.params), k.expected) << k.sql;
    // A call with only an expression and one search value, with no result for it, is refused.
    EXPECT_NE(c.failure("SELECT decode(1, 2)"), "(no error)");
}

} // namespace

// The server objects on PostgreSQL, seen through libpq: each test gets a
// database of its own, cloned from one made by the creation scripts. Where the
// embedded server answers the same question (error texts, demo data), its
// answer is the reference.
#include "server/ServerObjects.h"
#include "server/postgresql/PgServer.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Text = std::optional<std::string>; // NULL is nullopt
using Row = std::vector<Text>;
using Rows = std::vector<Row>;

// Stands for SQL NULL both in result rows and in bound parameters of Pg and Embedded, so the
// answers of the two servers can be compared with ==.
const Text kNull = std::nullopt;

// ---- PostgreSQL ----------------------------------------------------------------

class Pg {
public:
    // `base` is the maintenance connection string; `dbname` (when given)
    // names the database instead of the one in it, `user` the login role.
    explicit Pg(const std::string& base, const std::string& dbname = {},
                const std::string& user = {}) {
        // With expand_dbname set to 1 on the call below, libpq reads this first dbname value as a
        // whole connection string (`base`). Later dbname and user entries override what that
        // string names, so a test database or another login can be picked without editing the
        // string.
        std::vector<const char*> keys{"dbname"}, values{base.c_str()};
        if (!dbname.empty()) {
            keys.push_back("dbname");
            values.push_back(dbname.c_str());
        }
        if (!user.empty()) {
            keys.push_back("user");
            values.push_back(user.c_str());
        }
        // Both arrays end with a null entry, which is the terminator PQconnectdbParams looks for.
        keys.push_back(nullptr);
        values.push_back(nullptr);
        conn_ = PQconnectdbParams(keys.data(), values.data(), 1);
        // On failure the message is copied before PQfinish releases the connection that owns it.
        // PQfinish is still needed because PQconnectdbParams returns an object even when
        // connecting fails.
        if (PQstatus(conn_) != CONNECTION_OK) {
            const std::string message = PQerrorMessage(conn_);
            PQfinish(conn_);
            throw std::runtime_error("cannot connect: " + message);
        }
        // Notices, such as those of DROP ... IF EXISTS on a missing object, fall below this level
        // and are not sent to the client.
        exec("SET client_min_messages = warning");
    }
    ~Pg() { PQfinish(conn_); }
    // Copying is deleted because two copies would both call PQfinish on the same handle in their
    // destructors.
    Pg(const Pg&) = delete;
    Pg& operator=(const Pg&) = delete;

    // Raw handle for calls that need libpq directly, such as the full error text that realFailures
    // reads.
    PGconn* handle() const { return conn_; }

    // Runs a statement (parameters bound as text, untyped, NULL for nullopt);
    // the server's error message, or nullopt when it succeeded.
    std::optional<std::string> attempt(const std::string& sql, const Row& params = {},
                                       Rows* rows = nullptr) {
        // Each parameter becomes a C string or a null pointer. The strings point into `params`,
        // which outlives the call.
        std::vector<const char*> values;
        for (const auto& p : params)
            values.push_back(p ? p->c_str() : nullptr);
        // Without parameters, PQexec is used; it accepts several statements in one string, which
        // runScripts depends on. With parameters, PQexecParams runs a single statement with all
        // values in text format and no types given, so the server infers each parameter's type
        // from the statement, e.g. $1 in pkg_zelta__set_empresa($1).
        PGresult* r = params.empty() ? PQexec(conn_, sql.c_str())
                                     : PQexecParams(conn_, sql.c_str(), int(values.size()), nullptr,
                                                    values.data(), nullptr, nullptr, 0);
        // The result is cleared on every return path, including the early error return.
        std::unique_ptr<PGresult, void (*)(PGresult*)> result(r, PQclear);
        const auto status = PQresultStatus(r);
        // Only these two statuses count as success. Any other status, or a null result, makes the
        // method return a message instead of rows.
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            // Only the primary message is returned, without the "ERROR:  " severity prefix, DETAIL
            // or CONTEXT. That is why tests can compare texts like "ORA-01722: invalid number"
            // exactly. When the result carries no such field, the connection's own message is used
            // instead.
            const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
            return std::string(primary ? primary : PQerrorMessage(conn_));
        }
        // Rows are collected only when the caller passes a place for them.
        if (rows) {
            for (int i = 0; i < PQntuples(r); ++i) {
                Row row;
                for (int c = 0; c < PQnfields(r); ++c)
                    row.push_back(PQgetisnull(r, i, c) ? kNull : Text(PQgetvalue(r, i, c)));
                rows->push_back(std::move(row));
            }
        }
        return std::nullopt;
    }

    // Throws on any server error, naming at most the first 200 characters of the statement so that
    // long script texts stay readable in failures.
    Rows query(const std::string& sql, const Row& params = {}) {
        Rows rows;
        if (auto failure = attempt(sql, params, &rows))
            throw std::runtime_error(sql.substr(0, 200) + ": " + *failure);
        return rows;
    }
    // Runs a statement for its effect only; its rows are discarded and an error throws.
    void exec(const std::string& sql, const Row& params = {}) { query(sql, params); }
    // Requires exactly one row with one column, or it throws; a NULL value is returned as nullopt.
    Text one(const std::string& sql, const Row& params = {}) {
        const Rows rows = query(sql, params);
        if (rows.size() != 1 || rows[0].size() != 1)
            throw std::runtime_error(sql + ": not one value");
        return rows[0][0];
    }
    // Like one, except that a NULL value also throws.
    std::string text(const std::string& sql, const Row& params = {}) {
        const Text v = one(sql, params);
        if (!v) throw std::runtime_error(sql + ": null");
        return *v;
    }
    // Parses the text with std::stoll, so "3.5" reads as 3 and text that does not start with a
    // number throws.
    long long integer(const std::string& sql, const Row& params = {}) {
        return std::stoll(text(sql, params));
    }
    // Never throws for server errors: a failing statement gives its primary message and a
    // successful one gives the text "(no error)".
    std::string failure(const std::string& sql, const Row& params = {}) {
        return attempt(sql, params).value_or("(no error)");
    }

private:
    PGconn* conn_ = nullptr;
};

// Every creation script, in order, in one transaction (as the setup runs them).
void runScripts(Pg& db) {
    // All scripts go to the server in a single PQexec call inside one explicit transaction. Each
    // is followed by "\n;\n" so that a script without a final semicolon still ends its statement
    // before the next begins.
    std::string all = "BEGIN;\n";
    for (const auto& s : zelta::server::pg::creationScripts())
        all += s.sql.toStdString() + "\n;\n";
    all += "COMMIT;";
    // After a failed statement the transaction is aborted and the session refuses further commands
    // until ROLLBACK. It is therefore rolled back before throwing, and no partial set of objects
    // is committed.
    if (auto failure = db.attempt(all)) {
        db.attempt("ROLLBACK");
        throw std::runtime_error("creation scripts failed: " + *failure);
    }
}

// Empty when ZELTA_TEST_PG is unset, which the suite setup treats as having no server.
std::string maintenanceConnection() {
    const char* v = std::getenv("ZELTA_TEST_PG");
    return v ? std::string(v) : std::string();
}

bool onCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// One database made by the scripts for the whole run; each test clones it.
class PgServerTest : public ::testing::Test {
protected:
    // Runs once for the whole suite. It builds one template database with the scripts, and every
    // test clones it instead of running the scripts again.
    static void SetUpTestSuite() {
        base_ = maintenanceConnection();
        // Without a server nothing is made here, and SetUp then fails or skips each test.
        if (base_.empty()) return;
        // The process id keeps the template names of concurrent test processes apart. A leftover
        // database of the same name is dropped first.
        template_ = "zelta_pg_template_" + std::to_string(getpid());
        Pg admin(base_);
        admin.exec("DROP DATABASE IF EXISTS " + template_);
        admin.exec("CREATE DATABASE " + template_);
        // This session ends when the function returns, so the template has no open sessions when
        // the tests clone it. CREATE DATABASE ... TEMPLATE refuses a template that other sessions
        // are connected to.
        Pg db(base_, template_);
        runScripts(db);
    }
    static void TearDownTestSuite() {
        if (base_.empty() || template_.empty()) return;
        // Errors while dropping are swallowed, so cleanup never throws out of the suite teardown.
        try {
            Pg admin(base_);
            admin.exec("DROP DATABASE IF EXISTS " + template_);
        } catch (...) {
        }
    }

    void SetUp() override {
        // On CI a missing server fails the test; elsewhere the test is skipped. Either way SetUp
        // returns before naming a database, so TearDown finds name_ empty and does nothing.
        if (base_.empty()) {
            if (onCi()) FAIL() << "ZELTA_TEST_PG is not set: no PostgreSQL server to test on";
            GTEST_SKIP() << "ZELTA_TEST_PG is not set (a libpq connection string, e.g. "
                            "\"host=/tmp/pg port=55433 user=postgres dbname=postgres\"): "
                            "the PostgreSQL server objects are not tested";
        }
        static std::atomic<int> counter{0};
        // The process id plus a counter gives each test a database name of its own, even across
        // test processes running at the same time.
        name_ = "zelta_pg_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        Pg admin(base_);
        admin.exec("DROP DATABASE IF EXISTS " + name_);
        // The clone copies the template's objects, rows and rights, so each test starts from the
        // scripts' result without running them.
        admin.exec("CREATE DATABASE " + name_ + " TEMPLATE " + template_);
    }
    void TearDown() override {
        // name_ is empty when SetUp skipped or failed before naming the database.
        if (name_.empty()) return;
        try {
            Pg admin(base_);
            // WITH (FORCE) ends any sessions the test left connected, which would otherwise block
            // the drop.
            admin.exec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        } catch (...) {
        }
    }

    // A new session on this test's database.
    std::unique_ptr<Pg> connect(const std::string& user = {}) const {
        // An empty user keeps the login named in the maintenance string; the database is always
        // this test's clone.
        return std::make_unique<Pg>(base_, name_, user);
    }

    // These are static, shared by every test of the suite and set in SetUpTestSuite.
    static inline std::string base_;
    static inline std::string template_;
    // The per-test database, set by SetUp and dropped by TearDown; tests that rebuild it keep the
    // same name, so TearDown still finds it.
    std::string name_;
};

// Drops a test's database and then a role of its own at the end of the test.
struct DropDatabaseAndRole {
    std::string base, database, role;
    // Cleanup runs from the destructor, so it also happens when a test returns early through
    // GTEST_SKIP or a failed ASSERT. The database goes first because PostgreSQL does not drop a
    // role that still owns a database. Errors are swallowed, so the destructor never throws.
    ~DropDatabaseAndRole() {
        try {
            Pg admin(base);
            admin.exec("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
            admin.exec("DROP ROLE IF EXISTS " + role);
        } catch (...) {
        }
    }
};

// ---- the embedded server, for reference answers ------------------------------------

class Embedded {
public:
    // The reference server is an in-memory SQLite database with one attached file per schema in a
    // fresh temporary directory, and with the embedded server's extension loaded into it.
    Embedded() {
        std::string pattern = (fs::temp_directory_path() / "zelta_pg_ref_XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place and creates the directory, so afterwards the string
        // holds the real path.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        if (sqlite3_open(":memory:", &db_) != SQLITE_OK) throw std::runtime_error("open failed");
        // Each schema name becomes an attached database, so qualified names such as
        // ZELTA_FIS.EMPRESA resolve as they do on PostgreSQL.
        for (const auto& f : zelta::server::kSchemaFiles)
            exec("ATTACH DATABASE '" + (dir_ / f.file).string() + "' AS " + f.schema);
        // Enables extension loading for the C call below only; the SQL function load_extension
        // stays off.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
        char* error = nullptr;
        if (sqlite3_load_extension(db_, ZELTA_SERVER_PATH, "sqlite3_zeltaserver_init", &error) !=
            SQLITE_OK) {
            std::string message = error ? error : "load failed";
            sqlite3_free(error);
            throw std::runtime_error(message);
        }
    }
    // The connection is closed before the directory holding the attached files is removed; removal
    // errors are ignored.
    ~Embedded() {
        sqlite3_close(db_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Runs statements whose results are not needed; any error throws together with the statement
    // text.
    void exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(sql + ": " + message);
        }
    }

    // Every row as text (blobs as lower-case hex), NULL as nullopt.
    Rows query(const std::string& sql, const Row& params = {}) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
        // Parameters are bound as text by position (?1, ?2 and so on). A nullopt is left unbound,
        // and SQLite treats unbound parameters as NULL, matching Pg's null pointer.
        for (std::size_t i = 0; i < params.size(); ++i)
            if (params[i])
                sqlite3_bind_text(stmt, int(i + 1), params[i]->c_str(), int(params[i]->size()),
                                  SQLITE_TRANSIENT);
        // Rows are gathered until the step stops returning SQLITE_ROW; rc keeps the last step's
        // result for the check after the loop.
        Rows rows;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            Row row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
                    row.push_back(kNull);
                } else if (sqlite3_column_type(stmt, c) == SQLITE_BLOB) {
                    // Blobs are written as lower-case hex, two digits per byte with the high
                    // nibble first, so byte 0x4f becomes "4f". This matches PostgreSQL's
                    // encode(..., 'hex') in the demo-seed comparison.
                    const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, c));
                    static const char* digits = "0123456789abcdef";
                    std::string hex;
                    for (int i = 0; i < sqlite3_column_bytes(stmt, c); ++i) {
                        hex += digits[p[i] >> 4];
                        hex += digits[p[i] & 15];
                    }
                    row.push_back(hex);
                } else {
                    // Other values are read in SQLite's text form with their byte length, so
                    // numbers come back as digits and text is taken whole.
                    row.push_back(
                        std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                    std::size_t(sqlite3_column_bytes(stmt, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        // The message is read before the statement is finalized, because finalizing could change
        // what sqlite3_errmsg reports.
        const std::string message = sqlite3_errmsg(db_);
        sqlite3_finalize(stmt);
        // Anything other than SQLITE_DONE after the loop counts as an error. It is raised only
        // after the statement has been finalized.
        if (rc != SQLITE_DONE) throw std::runtime_error(sql + ": " + message);
        return rows;
    }

    // Returns the embedded server's translation of an error text. The calls .at and .value throw
    // if the function gives no row or gives NULL.
    std::string translate(const std::string& message) {
        return query("SELECT zelta_pkg_erro_mensagem_erro(?1)", {message}).at(0).at(0).value();
    }

private:
    fs::path dir_;
    sqlite3* db_ = nullptr;
};

// The PostgreSQL function of a routine of kRoutines: SCHEMA.PKG.ROUTINE is
// schema.pkg__routine, SCHEMA.ROUTINE is schema.routine.
std::string pgFunction(std::string oracle) {
    // The whole name is lower-cased first, since the PostgreSQL functions are named in lower case.
    std::transform(oracle.begin(), oracle.end(), oracle.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // With no dot, first is npos and first + 1 wraps to 0, so the second search also fails and the
    // name is left as it is.
    const auto first = oracle.find('.');
    const auto second = oracle.find('.', first + 1);
    // Only the second dot is replaced: "A.B.C" becomes "a.b__c", and "A.B" becomes "a.b".
    if (second != std::string::npos) oracle.replace(second, 1, "__");
    return oracle;
}

// ---- objects and idempotence ------------------------------------------------------

// What the scripts leave behind: objects, their definitions, rights, rows and
// sequence positions.
Rows stateOf(Pg& db) {
    // Each row is (kind, name, value). Relations carry their kind letter and access list;
    // functions carry an md5 of their definition plus their access list. Sequences carry their
    // position, or 'unused' where pg_sequences shows no last value. Rows carry table counts, and
    // roles carry their password hashes, with '-' for none. Any change in a definition, right,
    // count or position changes a value.
    return db.query(
        "SELECT 'relation', n.nspname || '.' || c.relname || ':' || c.relkind::text, "
        "       coalesce(c.relacl::text, '') "
        "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname IN ('zelta', 'zelta_ven', 'zelta_fis') "
        "UNION ALL "
        "SELECT 'function', p.oid::regprocedure::text, "
        "       md5(pg_get_functiondef(p.oid)) || coalesce(p.proacl::text, '') "
        "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
        "WHERE n.nspname IN ('zelta', 'zelta_ven', 'zelta_fis') "
        "UNION ALL "
        "SELECT 'sequence', s.schemaname || '.' || s.sequencename, "
        "       coalesce(s.last_value::text, 'unused') "
        "FROM pg_sequences s WHERE s.schemaname = 'zelta_ven' "
        "UNION ALL "
        "SELECT 'rows', 'layouts', count(*)::text FROM zelta_ven.layout_arquivo_exp_rec "
        "UNION ALL "
        "SELECT 'rows', 'fields', count(*)::text FROM zelta_ven.layout_exp_rec_campos "
        "UNION ALL "
        "SELECT 'rows', 'catalogue', count(*)::text FROM zelta_ven.exp_expedicao_campos "
        "UNION ALL "
        "SELECT 'rows', 'roles', string_agg(role_name || coalesce(password_hash, '-'), ',') "
        "FROM zelta.zelta_role "
        "ORDER BY 1, 2");
}

// A routine counts as present if any function in pg_proc has the schema.name that pgFunction
// gives; arguments are not compared.
TEST_F(PgServerTest, ScriptsCreateEveryObjectAndChangeNothingWhenRunAgain) {
    // The clone already holds the scripts' result, so the checks before seeding see the objects as
    // the scripts leave them.
    auto db = connect();
    // Every routine the module calls, every sequence and table it names.
    for (const char* routine : zelta::server::kRoutines)
        EXPECT_EQ(db->integer("SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = "
                              "p.pronamespace WHERE n.nspname || '.' || p.proname = $1",
                              {pgFunction(routine)}) > 0,
                  true)
            << routine;
    // Each sequence must exist and hand out a positive value. This also advances every sequence
    // before the state is taken below, so that state includes positions.
    for (const char* sequence : zelta::server::kSequences) {
        std::string name = sequence;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        EXPECT_GT(db->integer("SELECT nextval($1::regclass)", {name}), 0) << sequence;
    }
    // The catalogue's view has no rows before the demo is seeded.
    EXPECT_EQ(db->integer("SELECT count(*) FROM zelta_ven.v_exp_expedicao_campos_disp"), 0);
    // The role's row exists but has no password until an owner sets one.
    EXPECT_EQ(db->one("SELECT password_hash FROM zelta.zelta_role WHERE role_name = 'ZELTA_USER'"),
              kNull);

    // With data in the tables and the demo seeded.
    EXPECT_EQ(db->integer("SELECT zelta.zelta_seed_demo()"), 7);
    // The state is taken after seeding, so the comparison also covers rows and advanced sequences:
    // the scripts must neither reset a sequence nor delete or rewrite rows.
    const Rows before = stateOf(*db);
    runScripts(*db);
    runScripts(*db);
    const Rows after = stateOf(*db);
    // Each earlier row must be among the later ones; with the sizes equal as well, nothing was
    // added either.
    for (const auto& row : before)
        EXPECT_TRUE(std::find(after.begin(), after.end(), row) != after.end())
            << "changed or gone: " << row[1].value_or("") << " " << row[2].value_or("");
    EXPECT_EQ(after.size(), before.size());
}

TEST_F(PgServerTest, SequencesAreMovedPastKeysTakenByHandAndNeverBack) {
    auto db = connect();
    // Worked case: if first is 1, the key taken by hand is 51, and after the scripts the next
    // value is 52. After every row is deleted, running them again gives 53, so the scripts only
    // ever move a sequence forward past existing keys.
    const long long first = db->integer("SELECT nextval('zelta_ven.sq_layout_arquivo_exp_rec')");
    db->exec("INSERT INTO zelta_ven.layout_arquivo_exp_rec (id_layout_arquivo_exp_rec, "
             "descricao) VALUES ($1, 'Chave tomada')",
             {std::to_string(first + 50)});
    runScripts(*db);
    EXPECT_EQ(db->integer("SELECT nextval('zelta_ven.sq_layout_arquivo_exp_rec')"), first + 51);
    db->exec("DELETE FROM zelta_ven.layout_arquivo_exp_rec");
    runScripts(*db);
    EXPECT_EQ(db->integer("SELECT nextval('zelta_ven.sq_layout_arquivo_exp_rec')"), first + 52);
}

TEST_F(PgServerTest, TwoSetupsAtOnceBothSucceed) {
    // The scripts on a database that has none of the objects yet, twice at once.
    {
        Pg admin(base_);
        // The clone is replaced by an empty database under the same name, so both setups meet a
        // database with none of the objects. TearDown still drops it by that name.
        admin.exec("DROP DATABASE " + name_ + " WITH (FORCE)");
        admin.exec("CREATE DATABASE " + name_);
    }
    std::string failures[2];
    // Each thread opens its own connection and writes only its own slot of failures, so the
    // threads share neither a session nor a string.
    std::thread setups[2];
    for (int i = 0; i < 2; ++i)
        setups[i] = std::thread([&, i] {
            try {
                auto db = connect();
                runScripts(*db);
            } catch (const std::exception& e) {
                failures[i] = e.what();
            }
        });
    for (auto& t : setups)
        t.join();
    EXPECT_EQ(failures[0], "");
    EXPECT_EQ(failures[1], "");
    // Both setups insert the role, yet only one row may result.
    EXPECT_EQ(connect()->integer("SELECT count(*) FROM zelta.zelta_role"), 1);
}

TEST_F(PgServerTest, ScriptsRunForTheDatabasesOwnerWithoutSpecialRights) {
    // An installation where the database belongs to an ordinary role.
    const std::string owner = "zelta_pg_owner_" + std::to_string(getpid());
    {
        Pg admin(base_);
        admin.exec("DROP DATABASE " + name_ + " WITH (FORCE)");
        // The role is dropped first in case an earlier run with the same process id left it
        // behind.
        admin.exec("DROP ROLE IF EXISTS " + owner);
        admin.exec("CREATE ROLE " + owner + " LOGIN");
        admin.exec("CREATE DATABASE " + name_ + " OWNER " + owner);
    }
    // Declared only after the database and role exist, so its destructor removes both at any exit
    // from the test. TearDown's own DROP ... IF EXISTS then finds nothing.
    DropDatabaseAndRole dropAll{base_, name_, owner};
    std::unique_ptr<Pg> db;
    try {
        // The owner logs in without a password. Where the server's authentication refuses that,
        // the test is skipped rather than failed.
        db = connect(owner);
    } catch (const std::exception& e) {
        GTEST_SKIP() << "the server does not let a new role log in without a password here: "
                     << e.what();
    }
    // The scripts run twice as an owner without superuser rights; the second run must also succeed
    // over the objects the first one made.
    ASSERT_NO_THROW(runScripts(*db));
    ASSERT_NO_THROW(runScripts(*db));
    EXPECT_EQ(db->integer("SELECT zelta.zelta_seed_demo()"), 7);
}

// ---- session ---------------------------------------------------------------------

TEST_F(PgServerTest, SessionRowsAndContextBelongToOneSession) {
    auto a = connect();
    auto b = connect();
    // Opening a session makes its own temporary table pg_temp.zelta_session. Each session gets its
    // own table, so rows written by a are invisible to b.
    for (Pg* s : {a.get(), b.get()})
        s->exec("SELECT zelta.zelta_session_open()");
    a->exec("INSERT INTO pg_temp.zelta_session (name, c_value, n_value) VALUES ($1, $2, $3)",
            {"*BDE*USER", "X", "1"});
    // A second open keeps the session's rows instead of recreating the table.
    a->exec("SELECT zelta.zelta_session_open()"); // again: the rows stay
    EXPECT_EQ(a->integer("SELECT count(*) FROM pg_temp.zelta_session"), 1);
    EXPECT_EQ(b->integer("SELECT count(*) FROM pg_temp.zelta_session"), 0);
    EXPECT_EQ(a->query("SELECT name, c_value, n_value FROM pg_temp.zelta_session"),
              (Rows{{"*BDE*USER", "X", "1"}}));

    const std::string flags = "SELECT zelta.pkg_zelta__get_no_insert(), "
                              "zelta.pkg_zelta__get_no_update(), zelta.pkg_zelta__get_no_delete()";
    // Before anything is set, there is no company, all three flags are 0, and the user is the
    // login name upper-cased.
    EXPECT_EQ(a->one("SELECT zelta.pkg_zelta__get_empresa()"), kNull);
    EXPECT_EQ(a->query(flags), (Rows{{"0", "0", "0"}}));
    const std::string login = a->text("SELECT upper(session_user)");
    EXPECT_EQ(a->text("SELECT zelta.zelta_user()"), login);

    // Arguments as the module binds them: text, numbers, empty text for NULL.
    a->exec("SELECT zelta.pkg_zelta__set_empresa($1)", {"1"});
    // Session a binds every argument as untyped text, while session b passes numeric, float8 and
    // integer values; both forms must be accepted.
    a->exec("SELECT zelta.pkg_zelta__set_permissoes($1, $2, $3)", {"1", "0", "1"});
    // The later expectation shows this name with its blanks, tab, vertical tab and quotes removed
    // and its letters upper-cased: " \"silva\tvieira\"\v" gives "SILVAVIEIRA".
    a->exec("SELECT zelta.zelta_logon($1)", {" \"silva\tvieira\"\v"});
    b->exec("SELECT zelta.pkg_zelta__set_empresa(2::numeric)");
    b->exec("SELECT zelta.pkg_zelta__set_permissoes(0.0::float8, 1::numeric, 7)");

    EXPECT_EQ(a->one("SELECT zelta.pkg_zelta__get_empresa()"), Text("1"));
    EXPECT_EQ(b->one("SELECT zelta.pkg_zelta__get_empresa()"), Text("2"));
    EXPECT_EQ(a->query(flags), (Rows{{"1", "0", "1"}}));
    EXPECT_EQ(b->query(flags), (Rows{{"0", "1", "0"}}));
    // b keeps its own company, flags and login name: the settings are per session.
    EXPECT_EQ(a->text("SELECT zelta.zelta_user()"), "SILVAVIEIRA");
    EXPECT_EQ(b->text("SELECT zelta.zelta_user()"), login);

    // The company is read back as a number, so " 3.50 " becomes 3.5.
    a->exec("SELECT zelta.pkg_zelta__set_empresa($1)", {" 3.50 "});
    EXPECT_EQ(a->one("SELECT zelta.pkg_zelta__get_empresa()"), Text("3.5"));
    // Empty text and NULL both clear the settings: the company goes back to NULL, the flags to 0
    // and the user to the login name.
    a->exec("SELECT zelta.pkg_zelta__set_empresa($1)", {""});
    a->exec("SELECT zelta.pkg_zelta__set_permissoes($1, $2, $3)", {kNull, kNull, ""});
    a->exec("SELECT zelta.zelta_logon($1)", {kNull});
    EXPECT_EQ(a->one("SELECT zelta.pkg_zelta__get_empresa()"), kNull);
    EXPECT_EQ(a->query(flags), (Rows{{"0", "0", "0"}}));
    EXPECT_EQ(a->text("SELECT zelta.zelta_user()"), login);
    // Text that is not a number is refused with the ORA-01722 text.
    EXPECT_EQ(a->failure("SELECT zelta.pkg_zelta__set_empresa($1)", {"um"}),
              "ORA-01722: invalid number");
    // Called with no arguments, this must run without an error.
    EXPECT_EQ(a->failure("SELECT zelta.set_nls_parameters()"), "(no error)");
}

// ---- sequences -------------------------------------------------------------------

TEST_F(PgServerTest, SequencesNeverHandOutAValueTwiceAcrossSessions) {
    // Three sessions draw 300 values each from one sequence at the same time.
    constexpr int kSessions = 3, kValues = 300;
    std::vector<std::vector<long long>> values(kSessions);
    std::vector<std::string> failures(kSessions);
    std::vector<std::thread> threads;
    for (int s = 0; s < kSessions; ++s)
        threads.emplace_back([&, s] {
            try {
                auto db = connect();
                // For i = 0, 50, ..., 250 (six draws per session) the value is taken inside a
                // transaction that is rolled back. Sequences are not transactional, so those
                // values stay used and must not be handed out again.
                for (int i = 0; i < kValues; ++i) {
                    // Some inside transactions that roll back: their values stay used.
                    if (i % 50 == 0) db->exec("BEGIN");
                    values[s].push_back(
                        db->integer("SELECT nextval('zelta_ven.sq_layout_exp_rec_campos')"));
                    if (i % 50 == 0) db->exec("ROLLBACK");
                }
            } catch (const std::exception& e) {
                failures[s] = e.what();
            }
        });
    for (auto& t : threads)
        t.join();
    std::set<long long> all;
    for (int s = 0; s < kSessions; ++s) {
        EXPECT_EQ(failures[s], "");
        // Within one session the values only grow, since each draw comes after the previous one.
        EXPECT_TRUE(std::is_sorted(values[s].begin(), values[s].end()));
        all.insert(values[s].begin(), values[s].end());
    }
    // 900 distinct values in the set means no value was handed out twice.
    EXPECT_EQ(all.size(), std::size_t(kSessions * kValues));
    auto after = connect();
    // A later session continues past every value handed out so far.
    EXPECT_GT(after->integer("SELECT nextval('zelta_ven.sq_layout_exp_rec_campos')"),
              *all.rbegin());
}

// ---- layout copy -------------------------------------------------------------------

const std::string kCopy =
    "SELECT zelta_ven.pkg_layout_arquivo_exp_rec__copiarlayoutarquivo($1, $2, $3)";

// Returns a layout's fields in position order, with the key breaking ties; the layout id is bound
// as text.
Rows fieldsOf(Pg& db, const std::string& layout) {
    return db.query("SELECT campo, formato, ordem FROM zelta_ven.layout_exp_rec_campos "
                    "WHERE id_layout_arquivo_exp_rec = $1 ORDER BY ordem, id_layout_exp_rec_campos",
                    {layout});
}

TEST_F(PgServerTest, CopyMakesANewActiveLayoutWithEveryFieldInOrderWithItsMask) {
    auto c = connect();
    c->exec("SELECT zelta.zelta_seed_demo()");
    // The internal, fixed-format layout: the copy drops the internal mark.
    const std::string origin = c->text("SELECT id_layout_arquivo_exp_rec FROM "
                                       "zelta_ven.layout_arquivo_exp_rec WHERE uso_interno = 1");
    // The field at position 2 gets the mask FM999, which the copy must carry over.
    c->exec("UPDATE zelta_ven.layout_exp_rec_campos SET formato = 'FM999' "
            "WHERE id_layout_arquivo_exp_rec = $1 AND ordem = 2",
            {origin});
    // A direction no default gives: the copy takes the origin's.
    c->exec("UPDATE zelta_ven.layout_arquivo_exp_rec SET expedicao = 0, recepcao = 1 "
            "WHERE id_layout_arquivo_exp_rec = $1",
            {origin});
    // Positions out of insertion order: the copy keeps the order of the positions.
    c->exec("UPDATE zelta_ven.layout_exp_rec_campos SET ordem = 7 - ordem "
            "WHERE id_layout_arquivo_exp_rec = $1",
            {origin});
    // The origin's direction after the update above, to be compared with the copy's.
    const Rows originHeader = c->query("SELECT expedicao, recepcao FROM "
                                       "zelta_ven.layout_arquivo_exp_rec WHERE "
                                       "id_layout_arquivo_exp_rec = $1",
                                       {origin});
    // After the update to 7 - p, positions that ran 1 to 6 run 6 to 1, so position order no longer
    // follows key order; the origin must have six fields.
    const Rows originFields = fieldsOf(*c, origin);
    ASSERT_EQ(originFields.size(), 6u);
    // The largest keys before the copy; the copy's header and field keys must all lie above them.
    const long long maxId =
        c->integer("SELECT max(id_layout_arquivo_exp_rec) FROM zelta_ven.layout_arquivo_exp_rec");
    const long long maxFieldId =
        c->integer("SELECT max(id_layout_exp_rec_campos) FROM zelta_ven.layout_exp_rec_campos");

    // The origin id is passed as the text "N.0", so the routine must accept numeric text that is
    // not an integer literal. It returns the new layout's id.
    const std::string copy = c->text(kCopy, {origin + ".0", "Cópia da conferência", "J"});
    EXPECT_GT(std::stoll(copy), maxId);
    // currval in this session equals the new id, so the key came from the layout sequence.
    EXPECT_EQ(c->text("SELECT currval('zelta_ven.sq_layout_arquivo_exp_rec')"), copy);
    // The copy takes the new description and format, keeps the origin's direction, is active (1)
    // and is not internal (0).
    EXPECT_EQ(
        c->query("SELECT descricao, expedicao, recepcao, formato, ativo, uso_interno FROM "
                 "zelta_ven.layout_arquivo_exp_rec WHERE id_layout_arquivo_exp_rec = $1",
                 {copy}),
        (Rows{{"Cópia da conferência", originHeader[0][0], originHeader[0][1], "J", "1", "0"}}));
    // The copy has the same fields, masks and positions as the origin, in the same order.
    EXPECT_EQ(fieldsOf(*c, copy), originFields);
    // The new keys follow the positions.
    EXPECT_EQ(c->query("SELECT campo FROM zelta_ven.layout_exp_rec_campos "
                       "WHERE id_layout_arquivo_exp_rec = $1 ORDER BY id_layout_exp_rec_campos",
                       {copy}),
              c->query("SELECT campo FROM zelta_ven.layout_exp_rec_campos "
                       "WHERE id_layout_arquivo_exp_rec = $1 ORDER BY ordem",
                       {copy}));
    // Every new field key lies above the old maximum.
    EXPECT_GT(c->integer("SELECT min(id_layout_exp_rec_campos) FROM "
                         "zelta_ven.layout_exp_rec_campos WHERE id_layout_arquivo_exp_rec = $1",
                         {copy}),
              maxFieldId);
    // The origin is untouched.
    EXPECT_EQ(fieldsOf(*c, origin), originFields);

    // Copy of the copy, the id bound as a number: a description of blanks is
    // kept as typed, an empty format is NULL.
    const std::string again = c->text(
        "SELECT zelta_ven.pkg_layout_arquivo_exp_rec__copiarlayoutarquivo($1::float8, $2, $3)",
        {copy, "   ", ""});
    // Three blanks are kept as the description, and the empty format is stored as NULL.
    EXPECT_EQ(c->query("SELECT descricao, formato FROM zelta_ven.layout_arquivo_exp_rec "
                       "WHERE id_layout_arquivo_exp_rec = $1",
                       {again}),
              (Rows{{"   ", kNull}}));
    // A copy of a copy still has the origin's fields.
    EXPECT_EQ(fieldsOf(*c, again), originFields);
}

TEST_F(PgServerTest, FailedCopyStoresNothing) {
    auto c = connect();
    c->exec("SELECT zelta.zelta_seed_demo()");
    // A single text, "layouts/fields", counts both tables to show that failing copies stored
    // nothing.
    const std::string count = "SELECT (SELECT count(*) FROM zelta_ven.layout_arquivo_exp_rec) || "
                              "'/' || (SELECT count(*) FROM zelta_ven.layout_exp_rec_campos)";
    const std::string before = c->text(count);
    const std::string origin =
        c->text("SELECT min(id_layout_arquivo_exp_rec) FROM zelta_ven.layout_arquivo_exp_rec");

    // A missing origin is refused with the ORA-20001 text naming its id.
    EXPECT_EQ(c->failure(kCopy, {"9999", "Nova", "P"}),
              "ORA-20001: Layout de origem 9999 não existe.");
    // A NULL origin leaves the id out of the text, which is why it has two spaces.
    EXPECT_EQ(c->failure(kCopy, {kNull, "Nova", "P"}), "ORA-20001: Layout de origem  não existe.");
    // An empty description reaches the table as NULL, and the not-null rule on descricao refuses
    // it.
    EXPECT_NE(c->failure(kCopy, {origin, "", "P"}).find("null value in column \"descricao\""),
              std::string::npos);
    // A failure after the new header is written takes the header back too.
    c->exec("CREATE FUNCTION pg_temp.recusa() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "IF NEW.ordem = 2 THEN RAISE EXCEPTION 'ORA-20002: campo recusado'; END IF; "
            "RETURN NEW; END $$");
    // The trigger refuses the field at position 2, which comes after the header is written. Its
    // function lives in pg_temp, so it disappears with the session.
    c->exec("CREATE TRIGGER recusa BEFORE INSERT ON zelta_ven.layout_exp_rec_campos "
            "FOR EACH ROW EXECUTE FUNCTION pg_temp.recusa()");
    // The text raised by the trigger comes back as the primary message.
    EXPECT_EQ(c->failure(kCopy, {origin, "Parcial", "P"}), "ORA-20002: campo recusado");
    c->exec("DROP TRIGGER recusa ON zelta_ven.layout_exp_rec_campos");
    // The counts are unchanged: the failed call left neither the header nor any field written
    // before the refusal.
    EXPECT_EQ(c->text(count), before);

    // Inside the caller's transaction: rolled back with it.
    c->exec("BEGIN");
    // Here the copy succeeds, but it joins the caller's open transaction, and the rollback removes
    // it.
    c->exec(kCopy, {origin, "Temporária", "F"});
    c->exec("ROLLBACK");
    EXPECT_EQ(c->text(count), before);
}

// ---- accounting --------------------------------------------------------------------

TEST_F(PgServerTest, CollectedInconsistenciesAreStoredAndReset) {
    auto c = connect();
    // Routines 8 and 9 of kRoutines are called by their PostgreSQL names. As the counts below
    // show, grava copies the collected rows into the session's inconsistency table and returns how
    // many, while zera empties the collection and returns how many rows it removed.
    const std::string grava = "SELECT " + pgFunction(zelta::server::kRoutines[8]) + "()";
    const std::string zera = "SELECT " + pgFunction(zelta::server::kRoutines[9]) + "()";
    // A session that did not open its tables yet: the routines make them.
    EXPECT_EQ(c->integer(zera), 0);
    // The first zera, on a session that never opened its tables, creates them and finds 0 rows, so
    // these inserts have a table to write to. The rows carry keys "1" to "3" on the 1st to the 3rd
    // of March.
    for (int i = 1; i <= 3; ++i)
        c->exec("INSERT INTO pg_temp.inconsistencia_contabil_coleta (codigo_empresa, data, "
                "chave, especie, documento, descricao_erro) VALUES (1, $1, $2, 'NF', 'DOC', "
                "'Conta sem plano')",
                {"2024-03-0" + std::to_string(i) + " 10:00:00", std::to_string(i)});

    // Inside a transaction grava copies 3 rows, and the rollback takes them back: the temporary
    // table's rows follow the transaction.
    c->exec("BEGIN");
    EXPECT_EQ(c->integer(grava), 3);
    c->exec("ROLLBACK");
    EXPECT_EQ(c->integer("SELECT count(*) FROM pg_temp.inconsistencia_contabilizacao"), 0);

    // Outside a transaction the same 3 rows are copied again, which shows that grava kept the
    // collection.
    EXPECT_EQ(c->integer(grava), 3);
    EXPECT_EQ(c->query("SELECT codigo_empresa, data, chave, especie, documento, "
                       "descricao_erro FROM pg_temp.inconsistencia_contabilizacao "
                       "ORDER BY data"),
              (Rows{{"1", "2024-03-01 10:00:00", "1", "NF", "DOC", "Conta sem plano"},
                    {"1", "2024-03-02 10:00:00", "2", "NF", "DOC", "Conta sem plano"},
                    {"1", "2024-03-03 10:00:00", "3", "NF", "DOC", "Conta sem plano"}}));

    // zera removes the 3 collected rows and grava then finds nothing, while the 3 copied rows
    // stay.
    EXPECT_EQ(c->integer(zera), 3);
    EXPECT_EQ(c->integer(grava), 0);
    EXPECT_EQ(c->integer("SELECT count(*) FROM pg_temp.inconsistencia_contabil_coleta"), 0);
    EXPECT_EQ(c->integer("SELECT count(*) FROM pg_temp.inconsistencia_contabilizacao"), 3);
}

// Many users on one server: the module lists the inconsistencies it can see
// and then deletes them all, so each session's must be its own, or one
// user's screen lists another's and its closing deletes them unseen.
TEST_F(PgServerTest, InconsistenciesBelongToTheSessionThatWroteThem) {
    auto a = connect();
    auto b = connect();
    const std::string grava = "SELECT " + pgFunction(zelta::server::kRoutines[8]) + "()";
    const std::string zera = "SELECT " + pgFunction(zelta::server::kRoutines[9]) + "()";
    // Each session opens its own temporary tables.
    for (Pg* s : {a.get(), b.get()})
        s->exec("SELECT zelta.zelta_session_open()");
    // Inserts `rows` collected rows for one document, with keys "1" up to rows.
    auto collect = [](Pg& s, const std::string& document, int rows) {
        for (int i = 1; i <= rows; ++i)
            s.exec("INSERT INTO pg_temp.inconsistencia_contabil_coleta (codigo_empresa, data, "
                   "chave, especie, documento, descricao_erro) VALUES (1, '2024-03-01', $1, "
                   "'NF', $2, 'Conta sem plano')",
                   {std::to_string(i), document});
    };
    const std::string documents = "SELECT documento, count(*) FROM "
                                  "pg_temp.inconsistencia_contabilizacao GROUP BY documento";

    collect(*a, "A", 2);
    collect(*b, "B", 3);
    // Each copy counts only its own session's rows: 2 for a and 3 for b.
    EXPECT_EQ(a->integer(grava), 2);
    EXPECT_EQ(b->integer(grava), 3);
    EXPECT_EQ(a->query(documents), (Rows{{"A", "2"}}));
    EXPECT_EQ(b->query(documents), (Rows{{"B", "3"}}));

    // A's screen closes: its reset and its delete leave B's rows and B's
    // collection alone.
    collect(*b, "B", 1);
    // a's zera removes only its own 2 collected rows.
    EXPECT_EQ(a->integer(zera), 2);
    a->exec("DELETE FROM pg_temp.inconsistencia_contabilizacao");
    EXPECT_EQ(a->integer("SELECT count(*) FROM pg_temp.inconsistencia_contabilizacao"), 0);
    EXPECT_EQ(b->query(documents), (Rows{{"B", "3"}}));
    // The count is 4: the 3 rows collected earlier, which grava left in place, plus the 1 just
    // added.
    EXPECT_EQ(b->integer("SELECT count(*) FROM pg_temp.inconsistencia_contabil_coleta"), 4);

    // Rows of a session that ends go with it; the next one starts empty.
    {
        // The end of this scope ends session c, and its temporary tables go with it.
        auto c = connect();
        c->exec("SELECT zelta.zelta_session_open()");
        collect(*c, "C", 1);
        EXPECT_EQ(c->integer(grava), 1);
    }
    auto d = connect();
    d->exec("SELECT zelta.zelta_session_open()");
    // A new session starts with both tables empty.
    EXPECT_EQ(d->integer("SELECT count(*) FROM pg_temp.inconsistencia_contabilizacao"), 0);
    EXPECT_EQ(d->integer("SELECT count(*) FROM pg_temp.inconsistencia_contabil_coleta"), 0);
}

// A database made when the inconsistencies were in tables every session
// shared: the scripts drop them (their rows belong to no session now).
TEST_F(PgServerTest, SharedInconsistencyTablesOfAnOlderDatabaseAreDropped) {
    auto db = connect();
    // Tables with these names in zelta_fis, one of them holding a row, stand for an older
    // database.
    db->exec("CREATE TABLE zelta_fis.inconsistencia_contabilizacao (documento varchar(50))");
    db->exec("INSERT INTO zelta_fis.inconsistencia_contabilizacao VALUES ('Antigo')");
    db->exec("CREATE TABLE zelta_fis.inconsistencia_contabil_coleta (documento varchar(50))");
    runScripts(*db);
    // to_regclass gives NULL when no such relation exists, so both tables are gone after the
    // scripts run.
    EXPECT_EQ(db->one("SELECT to_regclass('zelta_fis.inconsistencia_contabilizacao')::text"),
              kNull);
    EXPECT_EQ(db->one("SELECT to_regclass('zelta_fis.inconsistencia_contabil_coleta')::text"),
              kNull);
}

// ---- demo data ---------------------------------------------------------------------

TEST_F(PgServerTest, DemoSeedWritesTheEmbeddedServersRowsOnce) {
    auto c = connect();
    auto d = connect();
    // Two sessions seeding at once: one writes, the other finds it done.
    long long written[2] = {-1, -1};
    // Each thread uses its own session, and together they run the seed at the same time.
    std::thread first([&] { written[0] = c->integer("SELECT zelta.zelta_seed_demo()"); });
    std::thread second([&] { written[1] = d->integer("SELECT zelta.zelta_seed_demo()"); });
    first.join();
    second.join();
    // One seed writes 7 and the other finds the work done and writes 0, in either order.
    EXPECT_EQ(std::max(written[0], written[1]), 7);
    EXPECT_EQ(std::min(written[0], written[1]), 0);
    // A third seed also writes nothing.
    EXPECT_EQ(c->integer("SELECT zelta.zelta_seed_demo()"), 0);

    Embedded embedded;
    embedded.query("SELECT zelta_server_seed_demo()");
    // The logo is turned into hex on the server, to compare with the embedded server's blob, which
    // Embedded::query renders as lower-case hex.
    const Rows companies = c->query("SELECT codigo_empresa, razao_social, encode(logotipo, 'hex') "
                                    "FROM zelta_fis.empresa ORDER BY 1");
    const Rows reference = embedded.query("SELECT CODIGO_EMPRESA, RAZAO_SOCIAL, LOGOTIPO "
                                          "FROM ZELTA_FIS.EMPRESA ORDER BY 1");
    ASSERT_EQ(companies.size(), 2u);
    ASSERT_EQ(reference.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(companies[i][0], reference[i][0]);
        EXPECT_EQ(companies[i][1], reference[i][1]);
        // The logo, byte for byte (told by where it first differs).
        const std::string a = companies[i][2].value_or("NULL"),
                          b = reference[i][2].value_or("NULL");
        // The position of the first differing hex digit, halved, gives the byte offset in the
        // message: a mismatch at digit 9 is byte 4.
        const auto diff = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
        EXPECT_TRUE(a == b) << "logo of company " << i + 1 << " differs from byte "
                            << (diff.first - a.begin()) / 2 << " (sizes " << a.size() / 2 << " and "
                            << b.size() / 2 << ")";
    }
    // COLLATE "C" orders by byte values, as SQLite's default text ordering does, so both lists
    // come in the same order.
    EXPECT_EQ(c->query("SELECT descricao, campo, formato_padrao, permite_edicao "
                       "FROM zelta_ven.v_exp_expedicao_campos_disp ORDER BY campo COLLATE \"C\""),
              embedded.query("SELECT DESCRICAO, CAMPO, FORMATO_PADRAO, PERMITE_EDICAO "
                             "FROM ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP ORDER BY CAMPO"));
    // Layouts in key order with their fields in position order (keys differ).
    const std::string layouts =
        "SELECT l.descricao, l.expedicao, l.recepcao, l.formato, l.ativo, l.uso_interno, "
        "f.campo, f.formato, f.ordem FROM zelta_ven.layout_arquivo_exp_rec l "
        "JOIN zelta_ven.layout_exp_rec_campos f "
        "ON f.id_layout_arquivo_exp_rec = l.id_layout_arquivo_exp_rec "
        "ORDER BY l.id_layout_arquivo_exp_rec, f.ordem";
    const Rows pgLayouts = c->query(layouts);
    // The demo data gives 56 layout and field pairs. Keys are left out of the comparison because
    // each server draws its own.
    EXPECT_EQ(pgLayouts.size(), 56u);
    EXPECT_EQ(pgLayouts, embedded.query(layouts));
    // Keys came from the sequences.
    EXPECT_GT(c->integer("SELECT nextval('zelta_ven.sq_layout_exp_rec_campos')"),
              c->integer("SELECT max(id_layout_exp_rec_campos) FROM "
                         "zelta_ven.layout_exp_rec_campos"));
}

// ---- error texts -------------------------------------------------------------------

// The server's own words for the failures the module meets.
std::map<std::string, std::string> realFailures(Pg& c) {
    // Layout 1 and one field of it, so that the statements below hit the unique, missing-parent
    // and child-rows rules.
    c.exec("INSERT INTO zelta_ven.layout_arquivo_exp_rec (id_layout_arquivo_exp_rec, descricao) "
           "VALUES (1, 'A')");
    c.exec("INSERT INTO zelta_ven.layout_exp_rec_campos (id_layout_exp_rec_campos, "
           "id_layout_arquivo_exp_rec, campo) VALUES (1, 1, 'X')");
    // Unlike Pg::attempt, this keeps libpq's whole error text, including the "ERROR:  " prefix and
    // any DETAIL lines.
    auto full = [&](const std::string& sql) {
        PGresult* r = PQexec(c.handle(), sql.c_str());
        std::string message = PQresultErrorMessage(r);
        PQclear(r);
        return message;
    };
    // Each statement runs on its own outside a transaction, so one failure does not stop the next.
    // Layout 5 does not exist for the field, the delete meets field 1 that depends on layout 1,
    // and layout 9 does not exist for the copy.
    return {
        {"not null", full("INSERT INTO zelta_ven.layout_arquivo_exp_rec "
                          "(id_layout_arquivo_exp_rec) VALUES (2)")},
        {"unique", full("INSERT INTO zelta_ven.layout_arquivo_exp_rec "
                        "(id_layout_arquivo_exp_rec, descricao) VALUES (1, 'B')")},
        {"parent missing", full("INSERT INTO zelta_ven.layout_exp_rec_campos "
                                "(id_layout_exp_rec_campos, id_layout_arquivo_exp_rec, campo) "
                                "VALUES (2, 5, 'X')")},
        {"children", full("DELETE FROM zelta_ven.layout_arquivo_exp_rec")},
        {"no table", full("SELECT * FROM zelta_ven.layout_inexistente")},
        {"no function", full("SELECT zelta.pkg_nada()")},
        {"no sequence", full("SELECT nextval('zelta_ven.sq_nada')")},
        {"server error", full("SELECT zelta_ven.pkg_layout_arquivo_exp_rec__copiarlayoutarquivo("
                              "9, 'x', 'P')")},
    };
}

TEST_F(PgServerTest, ErrorTextsBecomeTheEmbeddedServersShortPortugueseTexts) {
    auto c = connect();
    Embedded embedded;
    // The PostgreSQL translation, called with the message bound as text.
    auto translate = [&](const std::string& message) {
        return c->text("SELECT zelta.pkg_erro__mensagem_erro($1)", {message});
    };
    const auto real = realFailures(*c);
    // Each case pairs an error text with the pieces its translation must contain.
    struct Case {
        std::string message;
        std::vector<std::string> mustContain;
    } cases[] = {
        {real.at("not null"), {"obrigatório", "descricao"}},
        {real.at("unique"), {"já existe"}},
        {real.at("parent missing"), {"não encontrado"}},
        {real.at("children"), {"dependem"}},
        {real.at("no table"), {"não encontrado", "layout_inexistente"}},
        {real.at("no function"), {"não encontrado", "pkg_nada"}},
        {real.at("no sequence"), {"não encontrado", "sq_nada"}},
        {"NOT NULL constraint failed: LAYOUT_ARQUIVO_EXP_REC.DESCRICAO",
         {"obrigatório", "DESCRICAO"}},
        {"ORA-01400: cannot insert NULL into "
         "(\"ZELTA_VEN\".\"LAYOUT_ARQUIVO_EXP_REC\".\"DESCRICAO\")",
         {"obrigatório", "DESCRICAO"}},
        {"ERROR:  null value in column \"descricao\" of relation \"layout\" violates not-null "
         "constraint",
         {"obrigatório", "descricao"}},
        {"UNIQUE constraint failed: LAYOUT.ID", {"já existe"}},
        {"ORA-00001: unique constraint (ZELTA_VEN.PK_LAYOUT) violated", {"já existe"}},
        {"FOREIGN KEY constraint failed", {"registro"}},
        {"ORA-02291: integrity constraint (ZELTA_VEN.FK_X) violated - parent key not found",
         {"não encontrado"}},
        {"ORA-02292: integrity constraint (ZELTA_VEN.FK_X) violated - child record found",
         {"dependem"}},
        {"CHECK constraint failed: CK_ATIVO", {"não permitido", "CK_ATIVO"}},
        {"ORA-02290: check constraint (ZELTA_VEN.CK_FORMATO) violated",
         {"não permitido", "CK_FORMATO"}},
        {"ERROR:  new row for relation \"t\" violates check constraint \"ck_ativo\"",
         {"não permitido", "ck_ativo"}},
        {"no such table: ZELTA_VEN.LAYOUT_INEXISTENTE", {"não encontrado", "LAYOUT_INEXISTENTE"}},
        {"ORA-00942: table or view does not exist", {"não encontrado"}},
        {"ORA-02289: sequence does not exist", {"Sequência"}},
        {"ORA-06550: line 1, column 7:\nPLS-00201: identifier 'X.Y' must be declared",
         {"não encontrado"}},
        {"ORA-00904: \"S\".\"COLUNA\": invalid identifier", {"não encontrado", "COLUNA"}},
        {"ORA-04043: object ZELTA.PKG_X does not exist", {"não encontrado", "PKG_X"}},
        {"ORA-03113: end-of-file on communication channel", {"Conexão"}},
        {"ORA-12541: TNS:no listener", {"Conexão"}},
        {"disk I/O error", {"Conexão"}},
        {"FATAL:  terminating connection due to administrator command", {"Conexão"}},
        {"server closed the connection unexpectedly", {"Conexão"}},
        {"connection to server on socket \"/tmp/.s.PGSQL.5432\" failed: No such file", {"Conexão"}},
        {"database is locked", {"em uso por outra sessão"}},
        {"SQLite error: database is locked (/dados/zelta.db)", {"em uso", "/dados/zelta.db"}},
        {"attempt to write a readonly database", {"só permite leitura"}},
        {"database disk image is malformed", {"danificado"}},
        {"file is not a database", {"danificado"}},
        {"unable to open database file", {"Não foi possível abrir o arquivo"}},
        {"unable to open database: /dados/zelta_fis.db",
         {"Não foi possível abrir o arquivo", "/dados/zelta_fis.db"}},
    };
    // For every case the translation must drop "ORA-" codes and the word "constraint" and keep the
    // listed pieces, such as an object's name. It must also equal the embedded server's
    // translation exactly.
    for (const auto& k : cases) {
        const std::string text = translate(k.message);
        EXPECT_EQ(text.find("ORA-"), std::string::npos) << text;
        EXPECT_EQ(text.find("constraint"), std::string::npos) << text;
        for (const auto& part : k.mustContain)
            EXPECT_NE(text.find(part), std::string::npos) << k.message << " -> " << text;
        EXPECT_EQ(text, embedded.translate(k.message)) << k.message;
    }

    // Anything else keeps its human text without the technical prefixes.
    struct Plain {
        // Texts of no known kind keep their human text: the result must equal the expected text on
        // both servers. A DETAIL line is kept without its label, CONTEXT lines are dropped, and
        // blanks alone give an empty text.
        std::string message, expected;
    } plain[] = {
        {"ORA-20001: Layout de origem 9 não existe.\nORA-06512: at "
         "\"ZELTA_VEN.PKG_LAYOUT_ARQUIVO_EXP_REC\", line 12\nORA-06512: at line 1",
         "Layout de origem 9 não existe."},
        {real.at("server error"), "Layout de origem 9 não existe."},
        {"ORA-20100: CTB_ONLINE: período contábil fechado", "CTB_ONLINE: período contábil fechado"},
        {"ERROR:  saldo insuficiente\nDETAIL:  conta 12", "saldo insuficiente\nconta 12"},
        {"ERROR:  saldo insuficiente\nCONTEXT:  PL/pgSQL function f() line 3 at RAISE",
         "saldo insuficiente"},
        {"Operação cancelada pelo usuário", "Operação cancelada pelo usuário"},
        {"Primeira linha\nsegunda linha", "Primeira linha\nsegunda linha"},
        {"   ", ""},
    };
    for (const auto& k : plain) {
        EXPECT_EQ(translate(k.message), k.expected) << k.message;
        EXPECT_EQ(embedded.translate(k.message), k.expected) << k.message;
    }
    // NULL in gives NULL out.
    EXPECT_EQ(c->one("SELECT zelta.pkg_erro__mensagem_erro(NULL)"), kNull);
}

// Texts made of the pieces the translation looks for, in many orders and
// letter cases, on one or several lines: both servers give the same answer.
TEST_F(PgServerTest, ErrorTranslationAgreesWithTheEmbeddedServerOnMixedTexts) {
    auto c = connect();
    Embedded embedded;
    // Pieces of the texts the translation looks for, mixed with punctuation, line breaks, letter
    // cases and other prefixes.
    const std::vector<std::string> pieces = {
        "ORA-20001: ",
        "ERROR:  ",
        "relation ",
        "\"x\"",
        " does not exist",
        "function f(int)",
        " ",
        "\n",
        "\r",
        "violates foreign key constraint \"fk\"",
        "is not present",
        "is still referenced",
        "null value in column \"",
        "c\"",
        "ORA-01400: cannot insert NULL "
        "into (",
        "\"S\".\"C\")",
        "NOT NULL constraint failed: T.C",
        "CHECK constraint failed",
        ": CK",
        "ORA-02290: check constraint (S.CK)",
        "violates check constraint \"ck\"",
        "no such table: ",
        "no such column: y, z",
        "ORA-00904: \"A\".\"B\"",
        ": invalid",
        "ORA-04043: object O",
        "sequence s",
        "connection to server",
        " failed",
        "(/a/b.db)",
        "database is locked",
        "unable to open database: /x/y.db",
        "DETAIL:  ",
        "CONTEXT:  at",
        "LINE 3: ",
        "PLS-00201: ",
        "SQLite error 5: ",
        "sqlite3: ",
        "SQLITE_BUSY: ",
        "Açúcar ",
        "é",
        "ORA-06512: at line 1",
        "HINT: ",
        "Erro: ",
        "(",
        ")",
        "\"",
        ".",
        ",",
        "ORA-00001",
        "UNIQUE constraint failed",
        "ora-02291",
        "Relation ",
        "COLUMN ",
        "ORA-01407: cannot update (",
        "insert ",
        "NULL into ",
        "no such savepoint: s",
        "object ",
        "SQL logic error: ",
        "FATAL: ",
        "\t",
        "attempt to write a readonly database",
        "file is not a database",
        "ORA-02292",
        "'",
        "does not exist",
        "no such function: g;",
    };
    // A fixed pseudo-random walk over the pieces, the same on every run.
    std::uint32_t state = 12345;
    // A linear congruential step on 32-bit state, with overflow wrapping modulo 2^32. Bits 8 to 23
    // are returned, giving 0 to 65535, and the fixed start of 12345 yields the same 1000 texts on
    // every run.
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xffff;
    };
    std::vector<std::string> messages;
    for (int n = 0; n < 1000; ++n) {
        std::string message;
        // Each text has 1 to 6 pieces, since next() % 6 is 0 to 5, and each piece is chosen from
        // the whole list.
        const int length = 1 + int(next() % 6);
        for (int i = 0; i < length; ++i)
            message += pieces[next() % pieces.size()];
        messages.push_back(message);
    }
    for (const auto& m : messages)
        EXPECT_EQ(c->text("SELECT zelta.pkg_erro__mensagem_erro($1)", {m}), embedded.translate(m))
            << '[' << m << ']';
}

// Very long or repetitive inputs, up to 200000 characters. Each must give a non-NULL translation
// containing the listed piece, since text() throws on NULL.
TEST_F(PgServerTest, ErrorTextsOfAnySizeAreTranslatedWithoutHarm) {
    auto c = connect();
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
        const std::string text = c->text("SELECT zelta.pkg_erro__mensagem_erro($1)", {k.message});
        // Only the first 80 characters are printed on failure, to keep the report short.
        EXPECT_NE(text.find(k.mustContain), std::string::npos) << text.substr(0, 80);
    }
}

} // namespace

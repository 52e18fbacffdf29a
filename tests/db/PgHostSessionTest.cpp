// A connection the host hands over (its own libpq session) is used as the
// host left it: the module sets nothing the host can see, frees only what it
// prepared itself, and never begins, commits or rolls back the host's
// transaction.
#include "platform/core/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/DbHandle.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "tests/support/TestDatabase.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <memory>

// Failures name the texts.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace zelta;
using namespace zelta::db;

namespace {

// A host's session as an ERP host leaves it: Latin-1 text, dates written day
// first, a search path of its own, statements it prepared, bytea in the old
// escape form; and, when asked, a transaction open with a row of its own.
class HostSession {
public:
    explicit HostSession(const QString& conninfo) {
        m_conn = PQconnectdb(conninfo.toUtf8().constData());
        if (PQstatus(m_conn) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(m_conn));
        run("SET client_min_messages = warning");
        run("CREATE SCHEMA IF NOT EXISTS erp_host");
        run("CREATE TABLE IF NOT EXISTS erp_host.pedido (id integer PRIMARY KEY, obs text)");
        run("SET client_encoding = 'LATIN1'");
        run("SET DateStyle = 'SQL, DMY'");
        run("SET search_path = erp_host, public");
        run("SET bytea_output = 'escape'");
        run("PREPARE pedido_obs (integer) AS SELECT obs FROM pedido WHERE id = $1");
    }
    ~HostSession() { PQfinish(m_conn); }
    PGconn* conn() const { return m_conn; }

    // The host's own statements, in its own encoding (Latin-1 bytes).
    std::string run(const std::string& sql) {
        PGresult* res = PQexec(m_conn, sql.c_str());
        const ExecStatusType status = PQresultStatus(res);
        std::string value;
        if (status == PGRES_TUPLES_OK && PQntuples(res) > 0)
            value.assign(PQgetvalue(res, 0, 0), PQgetlength(res, 0, 0));
        const std::string error = PQresultErrorMessage(res);
        PQclear(res);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw std::runtime_error(sql + ": " + error);
        return value;
    }
    std::string setting(const char* name) { return run(std::string("SHOW ") + name); }

private:
    PGconn* m_conn = nullptr;
};

std::string latin1(const QString& s) {
    return s.toLatin1().toStdString();
}

// The module's database component working on the host's handle.
struct Adopted {
    explicit Adopted(PGconn* host) : handle{&Session::defaultSession(), adoptPgConnection(host)} {
        module.setDatabaseName(QStringLiteral("Modulo"));
        module.adopt(&handle);
    }
    QVariant scalar(const QString& sql, const BoundValues& values = {}) {
        Query q;
        q.setDatabaseName(QStringLiteral("Modulo"));
        q.sql().add(sql);
        for (const BoundValue& v : values)
            q.paramByName(v.name).setValue(v.value);
        q.open();
        return q.fieldCount() == 0 ? QVariant() : q.fields(0).value();
    }
    void exec(const QString& sql, const BoundValues& values = {}) {
        Query q;
        q.setDatabaseName(QStringLiteral("Modulo"));
        q.sql().add(sql);
        for (const BoundValue& v : values)
            q.paramByName(v.name).setValue(v.value);
        q.execSQL();
    }
    DbHandle handle;
    Database module;
};

const QString kAccented = QStringLiteral("Expedição Ágil à vista");

} // namespace

TEST(PgHostSession, TheHostsSettingsStayAsTheHostLeftThemAndTheModuleReadsRight) {
    if (!test::usingPostgres()) GTEST_SKIP() << "about a host's libpq session";
    test::TestDatabase tdb(true);
    HostSession host(tdb.directory());
    host.run("INSERT INTO erp_host.pedido VALUES (1, '" + latin1(QStringLiteral("Ação")) + "')");
    host.run("INSERT INTO zelta_ven.layout_arquivo_exp_rec (id_layout_arquivo_exp_rec, descricao, "
             "formato) VALUES (9801, '" +
             latin1(QStringLiteral("Recepção do host")) + "', 'P')");
    const std::string before[] = {host.setting("client_encoding"), host.setting("DateStyle"),
                                  host.setting("search_path"), host.setting("bytea_output"),
                                  host.setting("client_min_messages")};
    {
        Adopted a(host.conn());
        // Text both ways in the host's encoding: what the host wrote, and what
        // the module writes and reads back.
        EXPECT_EQ(a.scalar("SELECT DESCRICAO FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE "
                           "ID_LAYOUT_ARQUIVO_EXP_REC = 9801")
                      .toString(),
                  QStringLiteral("Recepção do host"));
        a.exec("INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, "
               "DESCRICAO, FORMATO) VALUES (9802, :d, 'P')",
               {{"d", ParamType::String, kAccented}});
        EXPECT_EQ(a.scalar("SELECT DESCRICAO FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE "
                           "ID_LAYOUT_ARQUIVO_EXP_REC = 9802")
                      .toString(),
                  kAccented);
        EXPECT_EQ(a.scalar("SELECT 'Inclusão' || :s FROM DUAL", {{"s", ParamType::String, "ã"}})
                      .toString(),
                  QStringLiteral("Inclusãoã"));
        // A character the host's encoding cannot hold is refused, not mangled.
        EXPECT_THROW(a.exec("UPDATE ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC SET DESCRICAO = :d WHERE "
                            "ID_LAYOUT_ARQUIVO_EXP_REC = 9802",
                            {{"d", ParamType::String, QStringLiteral("Preço em €")}}),
                     DatabaseError);
        // Dates whatever the host's DateStyle: 5 January, not 1 May.
        EXPECT_EQ(a.scalar("SELECT TO_DATE('05/01/2026 10:20:30', 'DD/MM/YYYY HH24:MI:SS') FROM "
                           "DUAL"),
                  QVariant(QDateTime(QDate(2026, 1, 5), QTime(10, 20, 30))));
        const QDateTime now = a.scalar("SELECT SYSDATE FROM DUAL").toDateTime();
        EXPECT_LE(std::abs(now.secsTo(QDateTime::currentDateTime())), 300);
        // Bytes whatever the host's bytea_output.
        const QByteArray logo =
            a.scalar("SELECT LOGOTIPO FROM ZELTA_FIS.EMPRESA WHERE CODIGO_EMPRESA = 1")
                .toByteArray();
        EXPECT_EQ(logo,
                  tdb.scalar("SELECT LOGOTIPO FROM ZELTA_FIS.EMPRESA WHERE CODIGO_EMPRESA = 1")
                      .toByteArray());
        EXPECT_TRUE(logo.startsWith("BM"));
        // More statements than the module keeps prepared: it frees its own.
        for (int i = 0; i < 300; ++i) {
            const ResultSet rs =
                a.module.connection().execute(QStringLiteral("SELECT :n + %1 FROM DUAL").arg(i),
                                              {{"n", ParamType::Integer, 1}}, true);
            EXPECT_EQ(rs.cells.front().toInt(), i + 1);
        }
        a.module.close();
    }
    const std::string after[] = {host.setting("client_encoding"), host.setting("DateStyle"),
                                 host.setting("search_path"), host.setting("bytea_output"),
                                 host.setting("client_min_messages")};
    for (std::size_t i = 0; i < std::size(before); ++i)
        EXPECT_EQ(after[i], before[i]);
    EXPECT_STREQ(PQparameterStatus(host.conn(), "client_encoding"), "LATIN1");
    // The host's own prepared statement is still there; none of the module's is.
    EXPECT_EQ(host.run("EXECUTE pedido_obs(1)"), latin1(QStringLiteral("Ação")));
    EXPECT_EQ(host.run("SELECT count(*) FROM pg_prepared_statements WHERE name LIKE 'zelta%'"),
              "0");
}

TEST(PgHostSession, TheModuleWorksInsideTheHostsTransactionAndNeverEndsIt) {
    if (!test::usingPostgres()) GTEST_SKIP() << "about a host's libpq session";
    test::TestDatabase tdb(true);
    HostSession host(tdb.directory());
    host.run("BEGIN");
    host.run("INSERT INTO erp_host.pedido VALUES (2, 'aberto')");
    {
        Adopted a(host.conn());
        // Reads (through a cursor of the server, and a block) stay inside.
        EXPECT_GT(a.scalar("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC").toInt(), 0);
        a.exec("BEGIN ZELTA.PKG_ZELTA.SET_EMPRESA(2); END;");
        EXPECT_EQ(PQtransactionStatus(host.conn()), PQTRANS_INTRANS);
        EXPECT_FALSE(a.module.inTransaction());

        // A failing statement undoes only itself: the host's work survives.
        EXPECT_THROW(a.exec("INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC "
                            "(ID_LAYOUT_ARQUIVO_EXP_REC, DESCRICAO) VALUES (9803, NULL)"),
                     DatabaseError);
        EXPECT_EQ(PQtransactionStatus(host.conn()), PQTRANS_INTRANS);
        EXPECT_EQ(host.run("SELECT count(*) FROM erp_host.pedido WHERE id = 2"), "1");

        // The module's own transaction: its rollback undoes its work only,
        // its commit leaves the host's transaction open.
        const struct {
            const char* name;
            bool commit;
            const char* rowsAfter;
        } steps[] = {{"rollback", false, "0"}, {"commit", true, "1"}};
        for (const auto& s : steps) {
            SCOPED_TRACE(s.name);
            a.module.startTransaction();
            EXPECT_TRUE(a.module.inTransaction());
            a.exec("INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, "
                   "DESCRICAO, FORMATO) VALUES (9804, 'Do módulo', 'P')");
            if (s.commit)
                a.module.commit();
            else
                a.module.rollback();
            EXPECT_FALSE(a.module.inTransaction());
            EXPECT_EQ(PQtransactionStatus(host.conn()), PQTRANS_INTRANS);
            EXPECT_EQ(host.run("SELECT count(*) FROM zelta_ven.layout_arquivo_exp_rec WHERE "
                               "id_layout_arquivo_exp_rec = 9804"),
                      s.rowsAfter);
            EXPECT_EQ(host.run("SELECT count(*) FROM erp_host.pedido WHERE id = 2"), "1");
        }
        a.module.close();
    }
    // The host decides: its rollback takes everything back, the module's
    // committed work inside it included.
    host.run("ROLLBACK");
    EXPECT_EQ(host.run("SELECT count(*) FROM erp_host.pedido WHERE id = 2"), "0");
    EXPECT_EQ(host.run("SELECT count(*) FROM zelta_ven.layout_arquivo_exp_rec WHERE "
                       "id_layout_arquivo_exp_rec = 9804"),
              "0");
}

// Outside any transaction of the host's, the module's reads and writes are
// its own and the host's session is left idle.
TEST(PgHostSession, OutsideTheHostsTransactionTheSessionIsLeftIdle) {
    if (!test::usingPostgres()) GTEST_SKIP() << "about a host's libpq session";
    test::TestDatabase tdb(true);
    HostSession host(tdb.directory());
    Adopted a(host.conn());
    EXPECT_GT(a.scalar("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC").toInt(), 0);
    a.exec("INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, DESCRICAO, "
           "FORMATO) VALUES (9805, 'Gravado', 'P')");
    EXPECT_EQ(PQtransactionStatus(host.conn()), PQTRANS_IDLE);
    host.run("BEGIN");
    host.run("ROLLBACK");
    EXPECT_EQ(host.run("SELECT count(*) FROM zelta_ven.layout_arquivo_exp_rec WHERE "
                       "id_layout_arquivo_exp_rec = 9805"),
              "1");
}

// The server objects the module relies on, reached as the module reaches
// them: Oracle statements through the database layer, on the embedded server
// and (as "pg.") on PostgreSQL. Each test gets a database of its own; a
// second session is a second login on it.
#include "platform/core/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "server/ServerObjects.h"
#include "server/postgresql/PgServer.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

using namespace zelta;
using namespace zelta::db;

namespace {

BoundValue F(const char* name, double v) {
    return {QString::fromLatin1(name), ParamType::Float, v};
}
BoundValue S(const char* name, const char* utf8) {
    return {QString::fromLatin1(name), ParamType::String,
            utf8 ? QVariant(QString::fromUtf8(utf8)) : QVariant()};
}

// One session of the server: a connection of its own, or the test database's.
class Session {
public:
    explicit Session(std::shared_ptr<Connection> c) : m_connection(std::move(c)) {}
    // The test database's own connection (it keeps owning it).
    explicit Session(Connection& c) : m_connection(&c, [](Connection*) {}) {}
    // A login of its own, as the tests' user.
    explicit Session(const test::TestDatabase& tdb)
        : m_connection(openConnection({tdb.directory(), QStringLiteral("TESTE"), {}, false})) {}

    Connection& connection() { return *m_connection; }

    ResultSet query(const QString& sql, const BoundValues& values = {}) {
        return m_connection->execute(sql, values, true);
    }
    void run(const QString& sql, const BoundValues& values = {}) {
        m_connection->execute(sql, values, false);
    }
    QVariant one(const QString& sql, const BoundValues& values = {}) {
        const ResultSet rs = query(sql, values);
        if (rs.rowCount != 1 || rs.columns.size() != 1)
            throw std::runtime_error(sql.toStdString() + ": not one value");
        return rs.cells.front();
    }
    qlonglong integer(const QString& sql, const BoundValues& values = {}) {
        return one(sql, values).toLongLong();
    }
    QString text(const QString& sql, const BoundValues& values = {}) {
        return one(sql, values).toString();
    }
    // The error's message, or "(no error)".
    QString failure(const QString& sql, const BoundValues& values = {}) {
        try {
            m_connection->execute(sql, values, false);
        } catch (const Exception& e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    }
    // What the user reads for an error.
    QString translate(const QString& message) {
        return text(QStringLiteral("SELECT ZELTA.PKG_ERRO.MENSAGEM_ERRO(:M) FROM DUAL"),
                    {{QStringLiteral("M"), ParamType::String, message}});
    }

private:
    std::shared_ptr<Connection> m_connection;
};

// Every row of a result, its cells as text (NULL as "NULL").
std::vector<QStringList> rows(const ResultSet& rs) {
    std::vector<QStringList> out;
    const auto columns = static_cast<int>(rs.columns.size());
    for (int r = 0; r < rs.rowCount; ++r) {
        QStringList row;
        for (int c = 0; c < columns; ++c) {
            const QVariant& v = rs.cells[static_cast<std::size_t>(r * columns + c)];
            row << (v.isNull() ? QStringLiteral("NULL") : v.toString());
        }
        out.push_back(row);
    }
    return out;
}

const QString kCopy = QStringLiteral(
    "SELECT ZELTA_VEN.PKG_LAYOUT_ARQUIVO_EXP_REC.COPIARLAYOUTARQUIVO(:ID, :DESCRICAO, :FORMATO) "
    "FROM DUAL");

BoundValues copyOf(double id, const char* descricao, const char* formato) {
    return {F("ID", id), S("DESCRICAO", descricao), S("FORMATO", formato)};
}

std::vector<QStringList> fieldsOf(Session& s, qlonglong layout) {
    return rows(s.query(QStringLiteral("SELECT CAMPO, FORMATO, ORDEM FROM "
                                       "ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS WHERE "
                                       "ID_LAYOUT_ARQUIVO_EXP_REC = :ID ORDER BY ORDEM"),
                        {F("ID", static_cast<double>(layout))}));
}

qlonglong count(Session& s, const char* table) {
    return s.integer(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
}

// ---- objects ------------------------------------------------------------------------

TEST(Server, EveryTableAndSequenceIsReachableByItsOracleName) {
    test::TestDatabase tdb(false);
    Session s(tdb.database().connection());
    for (const char* table :
         {"ZELTA.ZELTA_SESSION", "ZELTA_FIS.EMPRESA", "ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO",
          "ZELTA_FIS.INCONSISTENCIA_CONTABIL_COLETA", "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC",
          "ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS", "ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP"})
        EXPECT_EQ(count(s, table), 0) << table;
    for (const char* sequence : zelta::server::kSequences)
        EXPECT_GT(
            s.integer(QStringLiteral("SELECT %1.NEXTVAL FROM DUAL").arg(QLatin1String(sequence))),
            0)
            << sequence;
    EXPECT_EQ(s.failure(QStringLiteral("BEGIN ZELTA.SET_NLS_PARAMETERS; END;")), "(no error)");
}

TEST(Server, LayoutTablesKeepTheirRules) {
    test::TestDatabase tdb(false);
    Session s(tdb.database().connection());
    const QString insertLayout =
        QStringLiteral("INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, "
                       "DESCRICAO, EXPEDICAO, RECEPCAO, FORMATO, ATIVO, USO_INTERNO) VALUES "
                       "(:ID, :DESCRICAO, 1, 0, 'P', 1, 0)");
    s.run(insertLayout, {F("ID", 7), S("DESCRICAO", "A")});
    struct Case {
        QString sql;
        BoundValues values;
        const char* userMessage; // what the translation says
    } cases[] = {
        {insertLayout, {F("ID", 8), S("DESCRICAO", nullptr)}, "obrigatório"},
        {insertLayout, {F("ID", 8), S("DESCRICAO", "")}, "obrigatório"},
        {insertLayout, {F("ID", 7), S("DESCRICAO", "B")}, "já existe"},
        {QStringLiteral("INSERT INTO ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS (ID_LAYOUT_EXP_REC_CAMPOS, "
                        "ID_LAYOUT_ARQUIVO_EXP_REC, CAMPO, FORMATO, ORDEM) VALUES (1, :ID, "
                        "'NUMERO_NOTA', '', 1)"),
         {F("ID", 99)},
         "registro"},
    };
    for (const auto& k : cases) {
        const QString error = s.failure(k.sql, k.values);
        EXPECT_NE(error, "(no error)") << k.sql.toStdString();
        EXPECT_TRUE(
            s.translate(error).contains(QString::fromUtf8(k.userMessage), Qt::CaseInsensitive))
            << error.toStdString() << " -> " << s.translate(error).toStdString();
    }
    // A layout with fields cannot go before them.
    s.run(QStringLiteral("INSERT INTO ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS (ID_LAYOUT_EXP_REC_CAMPOS, "
                         "ID_LAYOUT_ARQUIVO_EXP_REC, CAMPO, ORDEM) VALUES (1, 7, 'NUMERO_NOTA', "
                         "1)"));
    const QString error = s.failure(QStringLiteral("DELETE ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"));
    EXPECT_TRUE(s.translate(error).contains(QStringLiteral("dependem")) ||
                s.translate(error).contains(QStringLiteral("registro")))
        << error.toStdString();
    EXPECT_EQ(count(s, "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"), 1);
}

// ---- layout copy ------------------------------------------------------------------

TEST(Server, CopyMakesANewActiveLayoutWithEveryFieldInOrderWithItsMask) {
    test::TestDatabase tdb(true);
    Session s(tdb.database().connection());
    // The internal, fixed-format layout: the copy drops the internal mark.
    const qlonglong origin = s.integer(QStringLiteral(
        "SELECT ID_LAYOUT_ARQUIVO_EXP_REC FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE "
        "USO_INTERNO = 1"));
    const BoundValues id{F("ID", static_cast<double>(origin))};
    s.run(QStringLiteral("UPDATE ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS SET FORMATO = 'FM999' "
                         "WHERE ID_LAYOUT_ARQUIVO_EXP_REC = :ID AND ORDEM = 2"),
          id);
    // A direction no default gives: the copy takes the origin's.
    s.run(QStringLiteral("UPDATE ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC SET EXPEDICAO = 0, RECEPCAO = "
                         "1 WHERE ID_LAYOUT_ARQUIVO_EXP_REC = :ID"),
          id);
    // Positions out of insertion order: the copy keeps the order of the positions.
    s.run(QStringLiteral("UPDATE ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS SET ORDEM = 7 - ORDEM "
                         "WHERE ID_LAYOUT_ARQUIVO_EXP_REC = :ID"),
          id);
    const auto originFields = fieldsOf(s, origin);
    ASSERT_EQ(originFields.size(), 6u);
    const qlonglong maxId = s.integer(QStringLiteral("SELECT MAX(ID_LAYOUT_ARQUIVO_EXP_REC) FROM "
                                                     "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"));
    const qlonglong maxFieldId = s.integer(QStringLiteral(
        "SELECT MAX(ID_LAYOUT_EXP_REC_CAMPOS) FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS"));

    const qlonglong copy =
        s.integer(kCopy, copyOf(static_cast<double>(origin), "Cópia da conferência", "J"));
    EXPECT_GT(copy, maxId);
    EXPECT_EQ(
        s.integer(QStringLiteral("SELECT ZELTA_VEN.SQ_LAYOUT_ARQUIVO_EXP_REC.CURRVAL FROM DUAL")),
        copy);
    const QString header =
        QStringLiteral("SELECT DESCRICAO, EXPEDICAO, RECEPCAO, FORMATO, ATIVO, USO_INTERNO FROM "
                       "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE ID_LAYOUT_ARQUIVO_EXP_REC = :ID");
    EXPECT_EQ(rows(s.query(header, {F("ID", static_cast<double>(copy))})),
              (std::vector<QStringList>{{"Cópia da conferência", "0", "1", "J", "1", "0"}}));
    EXPECT_EQ(fieldsOf(s, copy), originFields);
    // The new keys follow the positions.
    const QString byKey = QStringLiteral(
        "SELECT CAMPO FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS WHERE ID_LAYOUT_ARQUIVO_EXP_REC = :ID "
        "ORDER BY %1");
    EXPECT_EQ(
        rows(s.query(byKey.arg(QLatin1String("ID_LAYOUT_EXP_REC_CAMPOS")),
                     {F("ID", static_cast<double>(copy))})),
        rows(s.query(byKey.arg(QLatin1String("ORDEM")), {F("ID", static_cast<double>(copy))})));
    EXPECT_GT(s.integer(QStringLiteral("SELECT MIN(ID_LAYOUT_EXP_REC_CAMPOS) FROM "
                                       "ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS WHERE "
                                       "ID_LAYOUT_ARQUIVO_EXP_REC = :ID"),
                        {F("ID", static_cast<double>(copy))}),
              maxFieldId);
    EXPECT_EQ(fieldsOf(s, origin), originFields);

    // Copy of the copy: a description of blanks is kept as typed, an empty
    // format is NULL.
    const qlonglong again = s.integer(kCopy, copyOf(static_cast<double>(copy), "   ", ""));
    EXPECT_EQ(rows(s.query(QStringLiteral("SELECT DESCRICAO, FORMATO FROM "
                                          "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE "
                                          "ID_LAYOUT_ARQUIVO_EXP_REC = :ID"),
                           {F("ID", static_cast<double>(again))})),
              (std::vector<QStringList>{{"   ", "NULL"}}));
    EXPECT_EQ(fieldsOf(s, again), originFields);
}

TEST(Server, FailedCopyStoresNothing) {
    test::TestDatabase tdb(true);
    Session s(tdb.database().connection());
    const auto stored = [&] {
        return QStringLiteral("%1/%2")
            .arg(count(s, "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"))
            .arg(count(s, "ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS"));
    };
    const QString before = stored();
    const double origin = static_cast<double>(s.integer(QStringLiteral(
        "SELECT MIN(ID_LAYOUT_ARQUIVO_EXP_REC) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC")));

    EXPECT_TRUE(s.failure(kCopy, copyOf(9999, "Nova", "P"))
                    .startsWith(QStringLiteral("ORA-20001: Layout de origem 9999 não existe.")));
    EXPECT_TRUE(s.translate(s.failure(kCopy, copyOf(origin, "", "P")))
                    .contains(QStringLiteral("obrigatório")));
    // A failure after the new header is written takes the header back too.
    tdb.execFor(QStringLiteral("CREATE TEMP TRIGGER recusa BEFORE INSERT ON "
                               "ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS WHEN NEW.ORDEM = 2 BEGIN "
                               "SELECT RAISE(ABORT, 'ORA-20002: campo recusado'); END"),
                "CREATE FUNCTION pg_temp.recusa() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                "IF NEW.ordem = 2 THEN RAISE EXCEPTION 'ORA-20002: campo recusado'; END IF; "
                "RETURN NEW; END $$; CREATE TRIGGER recusa BEFORE INSERT ON "
                "zelta_ven.layout_exp_rec_campos FOR EACH ROW EXECUTE FUNCTION pg_temp.recusa()");
    EXPECT_TRUE(s.failure(kCopy, copyOf(origin, "Parcial", "P"))
                    .startsWith(QStringLiteral("ORA-20002: campo recusado")));
    tdb.execFor(QStringLiteral("DROP TRIGGER temp.recusa"),
                "DROP TRIGGER recusa ON zelta_ven.layout_exp_rec_campos");
    EXPECT_EQ(stored(), before);

    // Inside the caller's transaction, a failure leaves the transaction
    // going on; a rollback takes back the copies made in it.
    s.connection().begin();
    EXPECT_NE(s.failure(kCopy, copyOf(origin, nullptr, "P")), "(no error)");
    s.run(kCopy, copyOf(origin, "Temporária", "F"));
    s.connection().rollback();
    EXPECT_EQ(stored(), before);
}

// ---- session ---------------------------------------------------------------------

TEST(Server, SessionContextBelongsToOneSession) {
    test::TestDatabase tdb(false);
    Session a(tdb);
    Session b(tdb);
    const QString flags =
        QStringLiteral("SELECT ZELTA.PKG_ZELTA.GET_NO_INSERT || ZELTA.PKG_ZELTA.GET_NO_UPDATE || "
                       "ZELTA.PKG_ZELTA.GET_NO_DELETE FROM DUAL");
    const QString company = QStringLiteral("SELECT ZELTA.PKG_ZELTA.GET_EMPRESA FROM DUAL");
    const QString setCompany = QStringLiteral("BEGIN ZELTA.PKG_ZELTA.SET_EMPRESA(:E); END;");
    const QString setFlags =
        QStringLiteral("BEGIN ZELTA.PKG_ZELTA.SET_PERMISSOES(:I, :U, :D); END;");

    // The rows the host leaves for the module are the session's own.
    a.run(QStringLiteral("INSERT INTO ZELTA.ZELTA_SESSION (NAME, C_VALUE, N_VALUE) VALUES "
                         "(:N, :C, :V)"),
          {S("N", "*BDE*USER"), S("C", "X"), F("V", 1)});
    EXPECT_EQ(
        rows(a.query(QStringLiteral("SELECT NAME, C_VALUE, N_VALUE FROM ZELTA.ZELTA_SESSION"))),
        (std::vector<QStringList>{{"*BDE*USER", "X", "1"}}));
    EXPECT_EQ(count(b, "ZELTA.ZELTA_SESSION"), 0);

    EXPECT_TRUE(a.one(company).isNull());
    EXPECT_EQ(a.text(flags), "000");
    a.run(setCompany, {F("E", 1)});
    a.run(setFlags, {F("I", 1), F("U", 0), F("D", 1)});
    b.run(setCompany, {F("E", 2)});
    // A flag denies only when it is 1.
    b.run(setFlags, {F("I", 0), F("U", 1), F("D", 7)});

    EXPECT_EQ(a.integer(company), 1);
    EXPECT_EQ(b.integer(company), 2);
    EXPECT_EQ(a.text(flags), "101");
    EXPECT_EQ(b.text(flags), "010");

    // Numbers may arrive as text; cleared by the host with nulls, as Oracle's
    // package variables would be.
    a.run(setCompany, {S("E", " 3.50 ")});
    EXPECT_EQ(a.one(company).toDouble(), 3.5);
    a.run(setCompany, {S("E", "")});
    a.run(setFlags, {S("I", nullptr), S("U", nullptr), S("D", "")});
    EXPECT_TRUE(a.one(company).isNull());
    EXPECT_EQ(a.text(flags), "000");
    EXPECT_TRUE(a.failure(setCompany, {S("E", "um")}).contains(QStringLiteral("ORA-01722")));
    // Kept when a transaction rolls back, as package state is.
    a.connection().begin();
    a.run(setCompany, {F("E", 4)});
    a.run(setFlags, {F("I", 0), F("U", 0), F("D", 1)});
    a.connection().rollback();
    EXPECT_EQ(a.integer(company), 4);
    EXPECT_EQ(a.text(flags), "001");
}

// ---- error texts ----------------------------------------------------------------

TEST(Server, ErrorMessagesBecomeShortPortugueseTexts) {
    test::TestDatabase tdb(false);
    Session s(tdb.database().connection());
    struct Case {
        QString message;
        std::vector<const char*> mustContain;
    } cases[] = {
        {"ORA-01400: cannot insert NULL into "
         "(\"ZELTA_VEN\".\"LAYOUT_ARQUIVO_EXP_REC\".\"DESCRICAO\")",
         {"obrigatório", "DESCRICAO"}},
        {"NOT NULL constraint failed: LAYOUT_ARQUIVO_EXP_REC.DESCRICAO",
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
        {"no such table: ZELTA_VEN.LAYOUT_INEXISTENTE", {"não encontrado", "LAYOUT_INEXISTENTE"}},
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
        // A lock another session did not release in time, whichever engine
        // waited (the embedded one also says its own words).
        {"ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired\n"
         "database is locked",
         {"Registro em uso por outro usuário", "Aguarde e tente novamente"}},
        {"ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired\n"
         "canceling statement due to lock timeout",
         {"Registro em uso por outro usuário"}},
        // A wait the user gave up.
        {"ORA-01013: user requested cancel of current operation\ndatabase is locked",
         {"Operação cancelada pelo usuário", "não gravou nada"}},
        {"ORA-01013: user requested cancel of current operation\ncanceling statement due to "
         "user request",
         {"Operação cancelada pelo usuário"}},
        // A text longer than its column, with what is known of it.
        {"ORA-12899: value too large for column \"ZELTA_VEN\".\"LAYOUT_ARQUIVO_EXP_REC\"."
         "\"DESCRICAO\" (actual: 150, maximum: 100)",
         {"O texto informado para DESCRICAO é maior que o permitido (150 caracteres; o máximo é "
          "100)."}},
        {"ORA-12899: value too large for column (maximum: 100)\nvalue too long for type "
         "character varying(100)",
         {"O texto informado é maior que o permitido para o campo (o máximo é 100 caracteres)."}},
        {"ERROR:  value too long for type character varying(50)",
         {"O texto informado é maior que o permitido para o campo (o máximo é 50 caracteres)."}},
    };
    for (const auto& k : cases) {
        const QString text = s.translate(k.message);
        EXPECT_FALSE(text.contains(QStringLiteral("ORA-"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("constraint"))) << text.toStdString();
        for (const char* part : k.mustContain)
            EXPECT_TRUE(text.contains(QString::fromUtf8(part)))
                << k.message.toStdString() << " -> " << text.toStdString();
    }
    // The server's own words for real failures.
    s.run(QStringLiteral("INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC "
                         "(ID_LAYOUT_ARQUIVO_EXP_REC, DESCRICAO) VALUES (1, 'A')"));
    struct Real {
        const char* sql;
        std::vector<const char*> mustContain;
    } real[] = {
        {"INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC) VALUES (2)",
         {"obrigatório"}},
        {"INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, DESCRICAO) "
         "VALUES (1, 'B')",
         {"já existe"}},
        {"SELECT * FROM ZELTA_VEN.LAYOUT_INEXISTENTE", {"não encontrado"}},
        {"SELECT ZELTA_VEN.SQ_NADA.NEXTVAL FROM DUAL", {"Sequência"}},
    };
    for (const auto& k : real) {
        const QString text = s.translate(s.failure(QString::fromUtf8(k.sql)));
        for (const char* part : k.mustContain)
            EXPECT_TRUE(text.contains(QString::fromUtf8(part), Qt::CaseInsensitive))
                << k.sql << " -> " << text.toStdString();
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
    for (const auto& k : plain)
        EXPECT_EQ(s.translate(QString::fromUtf8(k.message)).toStdString(), k.expected) << k.message;
    EXPECT_TRUE(s.one(QStringLiteral("SELECT ZELTA.PKG_ERRO.MENSAGEM_ERRO(:M) FROM DUAL"),
                      {S("M", nullptr)})
                    .isNull());
}

TEST(Server, ErrorTextsOfAnySizeAreTranslatedWithoutHarm) {
    // What a user typed can end up in an error text: a long line after the
    // words the translation looks for must neither exhaust the stack nor take
    // long (its speed is measured in the benchmarks).
    test::TestDatabase tdb(false);
    Session s(tdb.database().connection());
    const QString longName(200000, QLatin1Char('x'));
    const QString longLine(60000, QLatin1Char('a'));
    struct Case {
        QString message;
        const char* mustContain;
    } cases[] = {
        {"sequence " + longLine + " does not exist", "Sequência"},
        {"column " + longLine, "column"},
        {"function " + longLine, "function"},
        {"relation " + longLine, "relation"},
        {"no such table: " + longName, "Objeto não encontrado"},
        {"NOT NULL constraint failed: " + longName, "obrigatório"},
        {"ERROR: insert violates foreign key constraint " + QString(20000, QLatin1Char('k')),
         "registro"},
        {"ORA-01400: cannot insert NULL into (" + longLine, "cannot insert"},
        {"null value in column \"" + longLine, "null value"},
        {QString(100000, QLatin1Char('(')) + "ORA-02290", "não permitido"},
        {"ORA-00904: " + QString(100000, QLatin1Char('"')), "Objeto não encontrado"},
        {QString(30000, QLatin1Char(' ')) + "ORA-20001: " + QString(30000, QLatin1Char(' ')) +
             "fim",
         "fim"},
        {"Erro: " + QString(50000, QLatin1Char('z')) + "\n" + longLine, "zzz"},
        {"ORA-12899: value too large for column " + longName +
             " (actual: " + QString(50000, QLatin1Char('7')),
         "maior que o permitido"},
        {"value too long for type character varying(" + QString(100000, QLatin1Char('9')),
         "maior que o permitido"},
    };
    for (const auto& k : cases) {
        const QString text = s.translate(k.message);
        EXPECT_TRUE(text.contains(QString::fromUtf8(k.mustContain))) << text.left(80).toStdString();
    }
}

// ---- sequences -------------------------------------------------------------------

const QString kNext = QStringLiteral("SELECT ZELTA_VEN.SQ_LAYOUT_EXP_REC_CAMPOS.NEXTVAL FROM DUAL");

TEST(Server, SequencesNeverRepeatAcrossSessionsAndRollbacks) {
    test::TestDatabase tdb(false);
    std::vector<qlonglong> seen;
    {
        Session a(tdb);
        Session b(tdb);
        for (int i = 0; i < 60; ++i) {
            seen.push_back(a.integer(kNext));
            seen.push_back(b.integer(kNext));
        }
        a.connection().begin();
        const qlonglong rolledBack = a.integer(kNext);
        a.connection().rollback();
        seen.push_back(rolledBack);
        EXPECT_GT(a.integer(kNext), rolledBack);
        // Letter case does not matter, and each session reads back its own value.
        const qlonglong mine = b.integer(
            QStringLiteral("select zelta_ven.sq_layout_exp_rec_campos.nextval from dual"));
        EXPECT_EQ(b.integer(QStringLiteral(
                      "SELECT ZELTA_VEN.SQ_LAYOUT_EXP_REC_CAMPOS.CURRVAL FROM DUAL")),
                  mine);
        seen.push_back(mine);
    }
    // Sessions drawing at once, some inside transactions that roll back
    // (their values stay used).
    constexpr int kSessions = 3, kValues = 100;
    std::vector<std::vector<qlonglong>> values(kSessions);
    std::vector<std::string> failures(kSessions);
    {
        std::vector<std::thread> threads;
        for (int n = 0; n < kSessions; ++n)
            threads.emplace_back([&, n] {
                try {
                    Session s(tdb);
                    for (int i = 0; i < kValues; ++i) {
                        if (i % 25 == 0) s.connection().begin();
                        values[n].push_back(s.integer(kNext));
                        if (i % 25 == 0) s.connection().rollback();
                    }
                } catch (const Exception& e) {
                    failures[n] = e.message().toStdString();
                } catch (const std::exception& e) {
                    failures[n] = e.what();
                }
            });
        for (auto& t : threads)
            t.join();
    }
    for (int n = 0; n < kSessions; ++n) {
        EXPECT_EQ(failures[n], "");
        EXPECT_TRUE(std::is_sorted(values[n].begin(), values[n].end()));
        seen.insert(seen.end(), values[n].begin(), values[n].end());
    }
    EXPECT_EQ(std::set<qlonglong>(seen.begin(), seen.end()).size(), seen.size());
    Session after(tdb);
    EXPECT_GT(after.integer(kNext), *std::max_element(seen.begin(), seen.end()));
}

TEST(Server, SequenceErrors) {
    test::TestDatabase tdb(false);
    Session s(tdb);
    struct Case {
        const char* sql;
        const char* error;
    } cases[] = {
        {"SELECT ZELTA_VEN.SQ_LAYOUT_ARQUIVO_EXP_RECC.NEXTVAL FROM DUAL",
         "ORA-02289: sequence does not exist"},
        {"SELECT ZELTA_VEN.SQ_NADA.CURRVAL FROM DUAL", "ORA-02289: sequence does not exist"},
        {"SELECT ZELTA_VEN.SQ_LAYOUT_ARQUIVO_EXP_REC.CURRVAL FROM DUAL", "ORA-08002:"},
    };
    for (const auto& k : cases)
        EXPECT_TRUE(s.failure(QString::fromLatin1(k.sql)).startsWith(QLatin1String(k.error)))
            << k.sql << ": " << s.failure(QString::fromLatin1(k.sql)).toStdString();
}

// ---- accounting inconsistencies --------------------------------------------------

const QString kGrava =
    QStringLiteral("BEGIN ZELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA; END;");
const QString kZera =
    QStringLiteral("BEGIN ZELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA; END;");

void collect(Session& s, const char* document, int rows) {
    for (int i = 1; i <= rows; ++i)
        s.run(
            QStringLiteral("INSERT INTO ZELTA_FIS.INCONSISTENCIA_CONTABIL_COLETA "
                           "(CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO) "
                           "VALUES (1, :D, :C, 'NF', :DOC, 'Conta sem plano')"),
            {{QStringLiteral("D"), ParamType::DateTime, QDateTime(QDate(2024, 3, i), QTime(10, 0))},
             F("C", i),
             S("DOC", document)});
}

TEST(Server, CollectedInconsistenciesAreStoredAndReset) {
    test::TestDatabase tdb(false);
    Session s(tdb);
    collect(s, "DOC", 3);
    const char* stored = "ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO";
    // Stored in the caller's transaction: all or nothing with it.
    s.connection().begin();
    s.run(kGrava);
    EXPECT_EQ(count(s, stored), 3);
    s.connection().rollback();
    EXPECT_EQ(count(s, stored), 0);

    s.run(kGrava);
    EXPECT_EQ(
        rows(s.query(QStringLiteral(
            "SELECT CODIGO_EMPRESA, TO_CHAR(DATA, 'DD/MM/YYYY HH24:MI'), CHAVE, ESPECIE, "
            "DOCUMENTO, DESCRICAO_ERRO FROM ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO "
            "ORDER BY DATA"))),
        (std::vector<QStringList>{{"1", "01/03/2024 10:00", "1", "NF", "DOC", "Conta sem plano"},
                                  {"1", "02/03/2024 10:00", "2", "NF", "DOC", "Conta sem plano"},
                                  {"1", "03/03/2024 10:00", "3", "NF", "DOC", "Conta sem plano"}}));
    s.run(kZera);
    s.run(kGrava);
    EXPECT_EQ(count(s, "ZELTA_FIS.INCONSISTENCIA_CONTABIL_COLETA"), 0);
    EXPECT_EQ(count(s, stored), 3);
}

// Two users on one database: the module lists the inconsistencies it can see
// and then deletes them all, so each session's must be its own, or one
// user's screen lists another's and its closing deletes them unseen.
TEST(Server, InconsistenciesBelongToTheSessionThatWroteThem) {
    test::TestDatabase tdb(false);
    Session a(tdb);
    Session b(tdb);
    const QString documents = QStringLiteral(
        "SELECT DOCUMENTO, COUNT(*) FROM ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO GROUP BY "
        "DOCUMENTO");
    collect(a, "A", 2);
    collect(b, "B", 3);
    a.run(kGrava);
    b.run(kGrava);
    EXPECT_EQ(rows(a.query(documents)), (std::vector<QStringList>{{"A", "2"}}));
    EXPECT_EQ(rows(b.query(documents)), (std::vector<QStringList>{{"B", "3"}}));

    // A's screen closes: its reset and its delete leave B's rows and B's
    // collection alone.
    collect(b, "B", 1);
    a.run(QStringLiteral("BEGIN ZELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia; "
                         "DELETE ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO; END;"));
    EXPECT_EQ(count(a, "ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO"), 0);
    EXPECT_EQ(rows(b.query(documents)), (std::vector<QStringList>{{"B", "3"}}));
    EXPECT_EQ(count(b, "ZELTA_FIS.INCONSISTENCIA_CONTABIL_COLETA"), 4);

    // Rows of a session that ends go with it; the next one starts empty.
    {
        Session c(tdb);
        collect(c, "C", 1);
        c.run(kGrava);
    }
    Session d(tdb);
    EXPECT_EQ(count(d, "ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO"), 0);
    EXPECT_EQ(count(d, "ZELTA_FIS.INCONSISTENCIA_CONTABIL_COLETA"), 0);
}

// ---- demo data -----------------------------------------------------------------

TEST(Server, DemoDataIsACompleteCatalogue) {
    test::TestDatabase tdb(true);
    Session s(tdb.database().connection());
    EXPECT_EQ(rows(s.query(QStringLiteral(
                  "SELECT CODIGO_EMPRESA, RAZAO_SOCIAL FROM ZELTA_FIS.EMPRESA ORDER BY 1"))),
              (std::vector<QStringList>{{"1", "Transportes Águia Dourada Ltda"},
                                        {"2", "Comércio São João S.A."}}));
    EXPECT_GE(count(s, "ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP"), 40);
    EXPECT_EQ(s.integer(QStringLiteral(
                  "SELECT COUNT(DISTINCT PERMITE_EDICAO) FROM "
                  "ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP WHERE PERMITE_EDICAO IN ('S', 'N')")),
              2);
    // The two fillers carry masks their own validation accepts.
    EXPECT_EQ(s.integer(QStringLiteral(
                  "SELECT COUNT(*) FROM ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP WHERE "
                  "(CAMPO = 'BRANCOS' AND FORMATO_PADRAO LIKE 'X%' AND "
                  "INSTR(FORMATO_PADRAO, '0') = 0) OR (CAMPO = 'ZEROS' AND FORMATO_PADRAO LIKE "
                  "'0%' AND INSTR(FORMATO_PADRAO, 'X') = 0)")),
              2);
    EXPECT_EQ(rows(s.query(QStringLiteral("SELECT DISTINCT FORMATO FROM "
                                          "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC ORDER BY FORMATO"))),
              (std::vector<QStringList>{{"F"}, {"I"}, {"J"}, {"P"}}));
    EXPECT_GE(s.integer(QStringLiteral(
                  "SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE ATIVO = 0")),
              1);
    EXPECT_GE(s.integer(QStringLiteral(
                  "SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE USO_INTERNO = 1")),
              1);
    EXPECT_EQ(s.integer(QStringLiteral("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC "
                                       "WHERE EXPEDICAO + RECEPCAO = 0")),
              0);
    // Every layout has fields at positions 1..n, each known to the catalogue and
    // with its default mask.
    EXPECT_EQ(s.integer(QStringLiteral(
                  "SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC L WHERE "
                  "(SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS F WHERE "
                  "F.ID_LAYOUT_ARQUIVO_EXP_REC = L.ID_LAYOUT_ARQUIVO_EXP_REC) < 3 OR "
                  "(SELECT MAX(ORDEM) - COUNT(DISTINCT ORDEM) FROM "
                  "ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS F WHERE F.ID_LAYOUT_ARQUIVO_EXP_REC = "
                  "L.ID_LAYOUT_ARQUIVO_EXP_REC) <> 0 OR (SELECT MIN(ORDEM) FROM "
                  "ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS F WHERE F.ID_LAYOUT_ARQUIVO_EXP_REC = "
                  "L.ID_LAYOUT_ARQUIVO_EXP_REC) <> 1")),
              0);
    EXPECT_EQ(s.integer(QStringLiteral(
                  "SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS F WHERE NOT EXISTS "
                  "(SELECT 1 FROM ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP V WHERE V.CAMPO = "
                  "F.CAMPO AND DECODE(V.FORMATO_PADRAO, F.FORMATO, 1, 0) = 1)")),
              0);
    // Keys came from the sequences: the next values lie beyond them.
    EXPECT_GT(
        s.integer(QStringLiteral("SELECT ZELTA_VEN.SQ_LAYOUT_ARQUIVO_EXP_REC.NEXTVAL FROM DUAL")),
        s.integer(QStringLiteral("SELECT MAX(ID_LAYOUT_ARQUIVO_EXP_REC) FROM "
                                 "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC")));
    EXPECT_GT(
        s.integer(QStringLiteral("SELECT ZELTA_VEN.SQ_LAYOUT_EXP_REC_CAMPOS.NEXTVAL FROM DUAL")),
        s.integer(QStringLiteral("SELECT MAX(ID_LAYOUT_EXP_REC_CAMPOS) FROM "
                                 "ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS")));
    EXPECT_EQ(count(s, "ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO"), 0);
}

TEST(Server, CompanyLogoIsAWindowsBitmapWithAPicture) {
    test::TestDatabase tdb(true);
    Session s(tdb.database().connection());
    const QByteArray bmp =
        s.one(QStringLiteral("SELECT LOGOTIPO FROM ZELTA_FIS.EMPRESA WHERE CODIGO_EMPRESA = 1"))
            .toByteArray();
    auto u32 = [&](int at) {
        return std::uint32_t(std::uint8_t(bmp.at(at))) |
               std::uint32_t(std::uint8_t(bmp.at(at + 1))) << 8 |
               std::uint32_t(std::uint8_t(bmp.at(at + 2))) << 16 |
               std::uint32_t(std::uint8_t(bmp.at(at + 3))) << 24;
    };
    ASSERT_GT(bmp.size(), 54);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(u32(2), std::uint32_t(bmp.size()));
    EXPECT_EQ(u32(14), 40u);
    const std::uint32_t width = u32(18), height = u32(22), offset = u32(10);
    EXPECT_GE(width, 100u);
    EXPECT_GE(height, 40u);
    EXPECT_EQ(std::uint8_t(bmp[28]) | std::uint8_t(bmp[29]) << 8, 24);
    EXPECT_EQ(offset + (width * 3 + 3) / 4 * 4 * height, std::uint32_t(bmp.size()));
    std::set<std::uint32_t> colours;
    for (int i = int(offset); i + 2 < bmp.size(); i += 3)
        colours.insert(std::uint8_t(bmp[i]) | std::uint8_t(bmp[i + 1]) << 8 |
                       std::uint8_t(bmp[i + 2]) << 16);
    EXPECT_GE(colours.size(), 5u);
    EXPECT_TRUE(
        s.one(QStringLiteral("SELECT LOGOTIPO FROM ZELTA_FIS.EMPRESA WHERE CODIGO_EMPRESA = 2"))
            .isNull());
}

// ---- text order ------------------------------------------------------------------

// A database of its own whose collation sorts as Brazilian Portuguese does
// (on PostgreSQL, an ICU pt-BR database made by the creation scripts; the
// embedded server has only its own order).
class PortugueseDatabase {
public:
    PortugueseDatabase() {
        if (!test::usingPostgres()) {
            m_embedded = std::make_unique<test::TestDatabase>(false);
            m_session = std::make_unique<Session>(m_embedded->database().connection());
            return;
        }
        m_name = QStringLiteral("zelta_ptbr_%1").arg(QCoreApplication::applicationPid());
        auto admin = maintenance();
        runPgScript(*admin, ("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)").toUtf8());
        runPgScript(*admin, ("CREATE DATABASE " + m_name +
                             " TEMPLATE template0 ENCODING 'UTF8' LOCALE_PROVIDER icu "
                             "ICU_LOCALE 'pt-BR' LOCALE 'C.UTF-8'")
                                .toUtf8());
        const QString server =
            qEnvironmentVariable("ZELTA_TEST_PG") + QStringLiteral(" dbname=") + m_name;
        {
            auto setup = openPgConnection({server, {}, {}, true});
            setup->begin();
            for (const auto& script : server::pg::creationScripts())
                runPgScript(*setup, script.sql);
            setup->commit();
        }
        m_session = std::make_unique<Session>(openPgConnection({server, {}, {}, false}));
    }
    ~PortugueseDatabase() {
        m_session.reset();
        if (m_name.isEmpty()) return;
        try {
            runPgScript(*maintenance(),
                        ("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)").toUtf8());
        } catch (...) {
        }
    }
    Session& session() { return *m_session; }

private:
    static std::shared_ptr<Connection> maintenance() {
        return openPgConnection({qEnvironmentVariable("ZELTA_TEST_PG"), {}, {}, true});
    }
    std::unique_ptr<test::TestDatabase> m_embedded;
    QString m_name;
    std::unique_ptr<Session> m_session;
};

// Texts sort and compare by their characters' codes, as on the ERP's server
// (binary NLS_SORT), whatever the database's own collation: "CNPJ" before
// "Chave", capitals before small letters.
TEST(Server, TextsSortByCharacterCodesWhateverTheDatabasesCollation) {
    PortugueseDatabase db;
    Session& s = db.session();
    if (test::usingPostgres()) {
        ASSERT_EQ(s.integer(QStringLiteral(
                      "SELECT CASE WHEN 'CNPJ' < 'Chave' THEN 1 ELSE 0 END FROM DUAL")),
                  0)
            << "the database does not sort as pt-BR: the test proves nothing";
    }
    const std::pair<const char*, const char*> fields[] = {{"CHAVE", "Chave"},
                                                          {"CNPJ_MINUSCULO", "cnpj"},
                                                          {"ZEBRA", "Zebra"},
                                                          {"CNPJ", "CNPJ"},
                                                          {"ACAO", "Ação"}};
    for (const auto& [campo, descricao] : fields)
        s.run(QStringLiteral("INSERT INTO ZELTA_VEN.EXP_EXPEDICAO_CAMPOS (CAMPO, DESCRICAO, "
                             "FORMATO_PADRAO, PERMITE_EDICAO) VALUES (:C, :D, 'X', 'S')"),
              {S("C", campo), S("D", descricao)});
    const std::vector<QStringList> binary{{"Ação"}, {"CNPJ"}, {"Chave"}, {"Zebra"}, {"cnpj"}};
    EXPECT_EQ(
        rows(s.query(QStringLiteral(
            "SELECT DESCRICAO FROM ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP ORDER BY DESCRICAO"))),
        binary);
    // The browse form's sort on a title, and the catalogue's own table.
    EXPECT_EQ(rows(s.query(QStringLiteral("SELECT DESCRICAO FROM ZELTA_VEN.EXP_EXPEDICAO_CAMPOS\n"
                                          "/* Clausula WHERE */\n/* Clausula ORDER BY */\n"
                                          "ORDER BY \"DESCRICAO\""))),
              binary);
    EXPECT_EQ(
        s.text(QStringLiteral("SELECT MAX(DESCRICAO) FROM ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP")),
        "cnpj");
    EXPECT_EQ(s.integer(QStringLiteral("SELECT COUNT(*) FROM ZELTA_VEN.EXP_EXPEDICAO_CAMPOS "
                                       "WHERE DESCRICAO < :D"),
                        {S("D", "Chave")}),
              2);
    // Letters still change case by the language's rules.
    EXPECT_EQ(s.text(QStringLiteral("SELECT UPPER(DESCRICAO) FROM ZELTA_VEN.EXP_EXPEDICAO_CAMPOS "
                                    "WHERE CAMPO = 'ACAO'")),
              "AÇÃO");
}

// ---- clock ---------------------------------------------------------------------------

TEST(Server, SysdateIsTheLocalClockToTheSecond) {
    test::TestDatabase tdb(false);
    Session s(tdb.database().connection());
    const QDateTime now = s.one(QStringLiteral("SELECT SYSDATE FROM DUAL")).toDateTime();
    ASSERT_TRUE(now.isValid());
    EXPECT_EQ(now.time().msec(), 0);
    EXPECT_LE(std::abs(now.secsTo(QDateTime::currentDateTime())), 2);
}

} // namespace

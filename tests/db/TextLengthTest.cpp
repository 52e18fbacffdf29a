// Texts longer than their columns: both servers refuse them as Oracle does,
// naming the column and both lengths, on every way a value is written, and
// the fields read carry the columns' lengths.
#include "platform/core/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace zelta;
using namespace zelta::db;

namespace {

// Each test gets a new TestDatabase holding one layout (ID 1, FORMATO 'P'), one catalogue field
// 'NOME' and one layout field (ID 10) that refers to both by ID_LAYOUT_ARQUIVO_EXP_REC = 1 and
// CAMPO = 'NOME'. The cases below update these rows or add rows beside them.
class TextLength : public ::testing::Test {
protected:
    void SetUp() override {
        tdb = std::make_unique<test::TestDatabase>(false);
        tdb->exec("INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, "
                  "DESCRICAO, EXPEDICAO, RECEPCAO, FORMATO, ATIVO, USO_INTERNO) VALUES "
                  "(1, 'Origem', 1, 0, 'P', 1, 0)");
        tdb->exec("INSERT INTO ZELTA_VEN.EXP_EXPEDICAO_CAMPOS (CAMPO, DESCRICAO, FORMATO_PADRAO, "
                  "PERMITE_EDICAO) VALUES ('NOME', 'Nome', 'XX', 'S')");
        tdb->exec(
            "INSERT INTO ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS (ID_LAYOUT_EXP_REC_CAMPOS, "
            "ID_LAYOUT_ARQUIVO_EXP_REC, CAMPO, FORMATO, ORDEM) VALUES (10, 1, 'NOME', 'XX', 1)");
    }
    // What the statement stores, or the server's refusal.
    QString run(const QString& sql, const BoundValues& values) {
        // Only DatabaseError is turned into text. Any other exception leaves run and fails the
        // test, so a case's expected string is either "ok" or a server message.
        try {
            tdb->exec(sql, values);
            return QStringLiteral("ok");
        } catch (const DatabaseError& e) {
            return e.message();
        }
    }
    // Reads one value as text, so table snapshots taken before and after a statement can be
    // compared as plain strings.
    QString stored(const QString& sql) { return tdb->scalar(sql).toString(); }
    // Passes a raw server message through zelta.pkg_erro.mensagem_erro and returns the sentence
    // that function produces for the user.
    QString userText(const QString& message) {
        return tdb
            ->scalar("SELECT zelta.pkg_erro.mensagem_erro(:m) MENSAGEM FROM DUAL",
                     {{"m", ParamType::String, message}})
            .toString();
    }

    std::unique_ptr<test::TestDatabase> tdb;
};

// Builds the first line the server is expected to give, with the schema fixed to ZELTA_VEN. For
// example, refused("LAYOUT_ARQUIVO_EXP_REC", "FORMATO", 2, 1) yields
// ..."ZELTA_VEN"."LAYOUT_ARQUIVO_EXP_REC"."FORMATO" (actual: 2, maximum: 1).
QString refused(const char* table, const char* column, int actual, int maximum) {
    return QStringLiteral(
               "ORA-12899: value too large for column \"ZELTA_VEN\".\"%1\".\"%2\" (actual: %3, "
               "maximum: %4)")
        .arg(QLatin1String(table), QLatin1String(column))
        .arg(actual)
        .arg(maximum);
}

TEST_F(TextLength, EveryWayOfWritingIsRefusedNamingTheColumnAndNothingIsStored) {
    // One character past the maximum of 100 that the expected refusals give for every long-text
    // column written here.
    const QString a101(101, QLatin1Char('a'));
    const QString c100(100, QChar(0x00E7)); // ç: two bytes each, one character
    // 101 of these take 202 bytes in UTF-8, yet the update case expects actual 101, while 100 of
    // them (200 bytes) are accepted. Lengths are counted in characters.
    const QString c101(101, QChar(0x00E7));
    // One way of writing a value: a label for the trace, the statement, its binds and the expected
    // first line.
    struct Case {
        const char* what;
        QString sql;
        BoundValues values;
        QString expected; // "ok" or the refusal's first line
    } cases[] = {
        {"insert",
         "INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, "
         "DESCRICAO, FORMATO) VALUES (2, :D, 'P')",
         {{"D", ParamType::String, a101}},
         refused("LAYOUT_ARQUIVO_EXP_REC", "DESCRICAO", 101, 100)},
        {"characters, not bytes",
         "INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, DESCRICAO, "
         "FORMATO) VALUES (3, :D, 'P')",
         {{"D", ParamType::String, c100}},
         "ok"},
        {"update",
         "UPDATE ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC SET DESCRICAO = :D "
         "WHERE ID_LAYOUT_ARQUIVO_EXP_REC = 1",
         {{"D", ParamType::String, c101}},
         refused("LAYOUT_ARQUIVO_EXP_REC", "DESCRICAO", 101, 100)},
        {"one letter",
         "UPDATE ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC SET DESCRICAO = :D, FORMATO = :F "
         "WHERE ID_LAYOUT_ARQUIVO_EXP_REC = 1",
         {{"D", ParamType::String, "Curta"}, {"F", ParamType::String, "PF"}},
         refused("LAYOUT_ARQUIVO_EXP_REC", "FORMATO", 2, 1)},
        {"a literal",
         "UPDATE ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS SET FORMATO = '" + a101 +
             "' WHERE ID_LAYOUT_EXP_REC_CAMPOS = 10",
         {},
         refused("LAYOUT_EXP_REC_CAMPOS", "FORMATO", 101, 100)},
        // The editor's own statement: the mask written through an expression.
        {"an expression",
         "UPDATE ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS SET FORMATO = CASE WHEN "
         ":EXIBE_FORMATO = 1 THEN :FORMATO ELSE FORMATO END, ORDEM = :ORDEM "
         "WHERE ID_LAYOUT_EXP_REC_CAMPOS = :OLD_ID",
         {{"EXIBE_FORMATO", ParamType::Integer, 1},
          {"FORMATO", ParamType::String, a101},
          {"ORDEM", ParamType::Integer, 2},
          {"OLD_ID", ParamType::Float, 10}},
         refused("LAYOUT_EXP_REC_CAMPOS", "FORMATO", 101, 100)},
        // Two columns of one length: the one the long text goes to.
        {"the second of two",
         "INSERT INTO ZELTA_VEN.EXP_EXPEDICAO_CAMPOS (CAMPO, DESCRICAO, "
         "FORMATO_PADRAO, PERMITE_EDICAO) VALUES ('X', :D, :F, 'S')",
         {{"D", ParamType::String, "Curta"}, {"F", ParamType::String, a101}},
         refused("EXP_EXPEDICAO_CAMPOS", "FORMATO_PADRAO", 101, 100)},
        {"the server's copy",
         "BEGIN zelta_ven.pkg_layout_arquivo_exp_rec.copiarlayoutarquivo(:p_id, :p_descricao, "
         ":p_formato); END;",
         {{"p_id", ParamType::Float, 1},
          {"p_descricao", ParamType::String, a101},
          {"p_formato", ParamType::String, "P"}},
         refused("LAYOUT_ARQUIVO_EXP_REC", "DESCRICAO", 101, 100)},
    };
    // Cases run in order on the same database, so each takes its snapshot just before it runs. A
    // success is left in place (row 3 stays). A refusal must leave all three snapshots unchanged,
    // so no part of the statement was kept.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString layouts = stored("SELECT COUNT(*) || '/' || MAX(DESCRICAO) || '/' || "
                                       "MAX(FORMATO) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC");
        const QString campos = stored("SELECT COUNT(*) || '/' || MAX(FORMATO) FROM "
                                      "ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS");
        const QString catalogo = stored("SELECT COUNT(*) FROM ZELTA_VEN.EXP_EXPEDICAO_CAMPOS");
        const QString result = run(c.sql, c.values);
        // Only text before the first newline is compared, because the expected values hold just
        // the refusal's first line.
        EXPECT_EQ(result.section(QLatin1Char('\n'), 0, 0), c.expected);
        if (c.expected == QLatin1String("ok")) continue;
        EXPECT_EQ(stored("SELECT COUNT(*) || '/' || MAX(DESCRICAO) || '/' || MAX(FORMATO) FROM "
                         "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"),
                  layouts);
        EXPECT_EQ(stored("SELECT COUNT(*) || '/' || MAX(FORMATO) FROM "
                         "ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS"),
                  campos);
        EXPECT_EQ(stored("SELECT COUNT(*) FROM ZELTA_VEN.EXP_EXPEDICAO_CAMPOS"), catalogo);
    }
    // Row 3 from the characters case holds all 100 ç, so the accepted value was stored whole
    // rather than shortened.
    EXPECT_EQ(stored("SELECT DESCRICAO FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC "
                     "WHERE ID_LAYOUT_ARQUIVO_EXP_REC = 3"),
              c100);
}

// A 150-character text goes to the 100-character DESCRICAO. The server's message, passed through
// userText, must become a sentence naming the column and giving 150 and 100.
TEST_F(TextLength, TheRefusalReachesTheUserInTheServersWords) {
    const QString message = run("UPDATE ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC SET DESCRICAO = :D WHERE "
                                "ID_LAYOUT_ARQUIVO_EXP_REC = 1",
                                {{"D", ParamType::String, QString(150, QLatin1Char('x'))}});
    EXPECT_EQ(userText(message),
              "O texto informado para DESCRICAO é maior que o permitido (150 caracteres; o "
              "máximo é 100).");
}

// A database made before the columns were checked gets the check when it is
// opened; a row it stored longer than its column keeps working: a change of
// its other columns is not refused for the text it already had.
TEST_F(TextLength, AnOlderDatabaseGetsTheCheckAndAnUpdateChecksOnlyWhatItChanges) {
    ZELTA_EMBEDDED_ONLY();
    const QString longa(120, QLatin1Char('m'));
    // The connection is closed so the files can be changed directly with SQLite. The reopening
    // below is the step under test.
    tdb->database().close();
    // Opens a file in the test database's directory, runs the SQL and prints SQLite's error text
    // on failure. An ASSERT inside this lambda returns only from the lambda, so a failed open
    // skips the rest of that call but not the test.
    auto raw = [&](const char* file, const QString& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QDir(tdb->directory()).filePath(file).toUtf8().constData(), &db),
                  SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    };
    // As the previous version left it: no triggers, and a text too long.
    raw("zelta_ven.db", "DROP TRIGGER LAYOUT_EXP_REC_CAMPOS_TAMANHO_INS; "
                        "DROP TRIGGER LAYOUT_EXP_REC_CAMPOS_TAMANHO_UPD; "
                        "UPDATE LAYOUT_EXP_REC_CAMPOS SET FORMATO = '" +
                            longa + "'");
    // Sets zelta.db's user_version to 3 so the reopening meets a database marked lower. The checks
    // that follow expect the dropped triggers to be back afterwards.
    raw("zelta.db", "PRAGMA user_version = 3");
    tdb->database().open();
    // Writing FORMATO with the same 120 characters it already holds, while changing ORDEM, is
    // accepted. An update is refused only for a text it changes.
    EXPECT_EQ(run("UPDATE ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS SET ORDEM = 2, FORMATO = :F",
                  {{"F", ParamType::String, longa}}),
              "ok");
    // One more character makes the value different, so it is checked: 121 over 100 is refused.
    EXPECT_EQ(run("UPDATE ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS SET FORMATO = :F",
                  {{"F", ParamType::String, longa + "m"}})
                  .section(QLatin1Char('\n'), 0, 0),
              refused("LAYOUT_EXP_REC_CAMPOS", "FORMATO", 121, 100));
    // An insert is checked even when it carries the same 120 characters the stored row keeps.
    EXPECT_EQ(run("INSERT INTO ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS (ID_LAYOUT_EXP_REC_CAMPOS, "
                  "ID_LAYOUT_ARQUIVO_EXP_REC, CAMPO, FORMATO, ORDEM) VALUES (11, 1, 'NOME', :F, 2)",
                  {{"F", ParamType::String, longa}})
                  .section(QLatin1Char('\n'), 0, 0),
              refused("LAYOUT_EXP_REC_CAMPOS", "FORMATO", 120, 100));
    // Only the first update took effect: the one row holds ORDEM 2 and its unchanged 120-character
    // text.
    EXPECT_EQ(stored("SELECT ORDEM || FORMATO FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS"), "2" + longa);
}

// Plain text columns report their declared lengths, including FORMATO_PADRAO read through a
// subquery on a view. ID, ATIVO and the UPPER expression report 0.
TEST_F(TextLength, FieldsCarryTheirColumnsLength) {
    Query q;
    q.sql().add("SELECT L.ID_LAYOUT_ARQUIVO_EXP_REC, L.DESCRICAO, L.FORMATO, L.ATIVO,");
    q.sql().add("       UPPER(L.DESCRICAO) MAIUSCULA, C.CAMPO, X.FORMATO_PADRAO");
    q.sql().add("  FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC L, ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS C,");
    q.sql().add("       (SELECT FORMATO_PADRAO FROM ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP) X");
    q.sql().add(" WHERE C.ID_LAYOUT_ARQUIVO_EXP_REC = L.ID_LAYOUT_ARQUIVO_EXP_REC");
    q.open();
    struct Case {
        const char* field;
        int size;
    } cases[] = {{"ID_LAYOUT_ARQUIVO_EXP_REC", 0},
                 {"DESCRICAO", 100},
                 {"FORMATO", 1},
                 {"ATIVO", 0},
                 {"MAIUSCULA", 0},
                 {"CAMPO", 50},
                 {"FORMATO_PADRAO", 100}};
    for (const Case& c : cases)
        EXPECT_EQ(q.fieldByName(c.field).size(), c.size) << c.field;
}

} // namespace

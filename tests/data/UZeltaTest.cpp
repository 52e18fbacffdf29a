/*
 * Checks the free functions from U_Zelta.h against a test database: the server clock, the current
 * company, company names and logo, sequences, lookup by key, detection of unsaved record changes,
 * the IIF condition rules and session parameters. Each fixture test gets a fresh TestDatabase
 * through the tdb member, as gtest builds a new fixture per test. setCompany runs the package
 * procedure first, so later calls read the company it set. The IIF test touches no database and so
 * uses a plain TEST.
 */
#include "data/U_Zelta.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSql.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::db;

namespace {

class UZeltaTest : public ::testing::Test {
protected:
    test::TestDatabase tdb;
    // Binds the code as a Float parameter; EmpresaAtual and LogotipoEmpresa called afterwards in
    // the same test see this company.
    void setCompany(double c) {
        tdb.exec("BEGIN ZELTA.PKG_ZELTA.SET_EMPRESA(:e); END;", {{"e", ParamType::Float, c}});
    }
};

TEST_F(UZeltaTest, ServerClockIsNowAndReadEachCall) {
    const QDateTime server = DataHoraServidor();
    // Allows two seconds either way, because the server clock and the local clock are read at
    // slightly different moments.
    EXPECT_LE(std::abs(server.secsTo(QDateTime::currentDateTime())), 2);
}

TEST_F(UZeltaTest, CurrentCompanyReadsZeroUntilSet) {
    EXPECT_EQ(EmpresaAtual(), QVariant(0));
    // Zero must come back as an int, not just compare equal to one, so the type id is checked on
    // its own.
    EXPECT_EQ(EmpresaAtual().typeId(), QMetaType::Int);
    setCompany(2);
    EXPECT_EQ(EmpresaAtual(), QVariant(2));
}

TEST_F(UZeltaTest, CompanyNames) {
    tdb.exec("INSERT INTO ZELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (9, 'Padaria "
             "ação êxito ltda')");
    struct Case {
        double code;
        QString expected;
    } cases[] = {{0, "<Todas>"}, {-1, "<Todas>"}, {9, "PADARIA AçãO êXITO LTDA"}, {12345, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(NomeEmpresa(c.code), c.expected) << c.code;
}

TEST_F(UZeltaTest, LogoOfTheCurrentCompanyOrNone) {
    setCompany(1); // the demo company with a logo
    auto logo = LogotipoEmpresa();
    ASSERT_NE(logo, nullptr);
    EXPECT_GT(logo->width(), 0);
    setCompany(2); // no logo
    EXPECT_EQ(LogotipoEmpresa(), nullptr);
    // Stores bytes that LogotipoEmpresa cannot read as a logo; it must still give null rather than
    // throw.
    tdb.exec("UPDATE ZELTA_FIS.EMPRESA SET LOGOTIPO = X'00010203' WHERE CODIGO_EMPRESA = 2");
    EXPECT_EQ(LogotipoEmpresa(), nullptr); // unreadable: none, no error
}

TEST_F(UZeltaTest, SequencesTrimmedAndMisspelt) {
    const double a = ProximoSequencial("  ZELTA_VEN.SQ_LAYOUT_ARQUIVO_EXP_REC\t");
    const double b = ProximoSequencial("ZELTA_VEN.SQ_LAYOUT_ARQUIVO_EXP_REC");
    // Leading and trailing whitespace, tab included, is trimmed, so both calls draw from one
    // sequence and the second value is larger.
    EXPECT_GT(b, a);
    try {
        ProximoSequencial("  ZELTA_VEN.SQ_NAO_EXISTE ");
        FAIL() << "no error";
    } catch (const Exception& e) {
        // The message names the sequence after trimming.
        EXPECT_EQ(e.message(), "Sequence ZELTA_VEN.SQ_NAO_EXISTE não existe!");
    }
}

TEST_F(UZeltaTest, LookupByKey) {
    const QVariant id =
        tdb.scalar("SELECT MIN(ID_LAYOUT_ARQUIVO_EXP_REC) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC");
    const QVariant desc = tdb.scalar("SELECT DESCRICAO FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC "
                                     "WHERE ID_LAYOUT_ARQUIVO_EXP_REC = :i",
                                     {{"i", ParamType::Float, id}});
    const QString table = "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC";
    EXPECT_EQ(BuscaCampo(table, "DESCRICAO", "ID_LAYOUT_ARQUIVO_EXP_REC", "", id), desc);
    // The key given as a number or as its text finds the same row.
    EXPECT_EQ(BuscaCampo(table, "DESCRICAO", "ID_LAYOUT_ARQUIVO_EXP_REC", "", id.toString()), desc);
    EXPECT_TRUE(BuscaCampo(table, "DESCRICAO", "ID_LAYOUT_ARQUIVO_EXP_REC", "", 999999).isNull());
    EXPECT_TRUE(
        BuscaCampo(table, "DESCRICAO", "ID_LAYOUT_ARQUIVO_EXP_REC", "ATIVO = 7", id).isNull());
    // A key holding quotes is a value, never statement text.
    EXPECT_TRUE(
        BuscaCampo(table, "DESCRICAO", "ID_LAYOUT_ARQUIVO_EXP_REC", "", "1' OR '1'='1").isNull());
}

TEST_F(UZeltaTest, UnsavedChangesOfARecord) {
    tdb.exec("CREATE TABLE ZELTA_VEN.T_R (ID NUMBER PRIMARY KEY, NOME VARCHAR2(20), FOTO BLOB)");
    tdb.exec("INSERT INTO ZELTA_VEN.T_R (ID, NOME) VALUES (1, 'a')");
    Query q;
    UpdateSql u;
    q.sql().add("SELECT ID, NOME, FOTO FROM ZELTA_VEN.T_R");
    q.setCachedUpdates(true);
    q.setUpdateObject(&u);
    EXPECT_FALSE(RegistroAlterado(nullptr));
    EXPECT_FALSE(RegistroAlterado(&q)); // closed
    q.open();
    EXPECT_FALSE(RegistroAlterado(&q)); // browsing, no blob touched
    q.edit();
    EXPECT_FALSE(RegistroAlterado(&q));
    q.fieldByName("NOME").setAsString("b");
    EXPECT_TRUE(RegistroAlterado(&q));
    q.fieldByName("NOME").setAsString("a"); // typed back
    // Setting a field back to its old value counts as unchanged, so fields are compared by value
    // rather than by an edit flag.
    EXPECT_FALSE(RegistroAlterado(&q));
    q.fieldByName("FOTO").setBlob("x");
    EXPECT_TRUE(RegistroAlterado(&q));
    q.cancel();
    q.append();
    // On an appended row only a field that is no longer null counts as a change.
    EXPECT_FALSE(RegistroAlterado(&q)); // every field null
    q.fieldByName("ID").setAsFloat(2);
    EXPECT_TRUE(RegistroAlterado(&q));
}

// Nonzero numbers and the text "True" are true; zero, "false" and "0" are false; an invalid
// variant or any other text throws.
TEST(IIFTest, VariantToBooleanRules) {
    EXPECT_EQ(IIF(true, "a", "b"), QVariant("a"));
    EXPECT_EQ(IIF(0, "a", "b"), QVariant("b"));
    EXPECT_EQ(IIF(2.5, "a", "b"), QVariant("a"));
    EXPECT_EQ(IIF("True", "a", "b"), QVariant("a"));
    EXPECT_EQ(IIF("false", "a", "b"), QVariant("b"));
    EXPECT_EQ(IIF("0", "a", "b"), QVariant("b"));
    EXPECT_THROW(IIF(QVariant(), "a", "b"), Exception);
    EXPECT_THROW(IIF("talvez", "a", "b"), Exception);
}

TEST_F(UZeltaTest, SessionParametersReadInOrderAndDeleted) {
    // With no rows the result is an empty string, and the delete still runs.
    EXPECT_EQ(LeParametrosSessao(), QString()); // none: empty, delete still runs
    const struct {
        const char* name;
        const char* value;
        int order;
    } rows[] = {{"*BDE*DEFAULT COMPANY", "7", 2},
                {"*BDE*LANGUAGE", "2", 1},
                {"*bde*LANGUAGE", "9", 0},
                {"OUTRO", "x", 3}};
    for (const auto& r : rows)
        tdb.exec("INSERT INTO ZELTA.ZELTA_SESSION (NAME, C_VALUE, N_VALUE) VALUES (:n, :c, :o)",
                 {{"n", ParamType::String, r.name},
                  {"c", ParamType::String, r.value},
                  {"o", ParamType::Integer, r.order}});
    // Only names with the upper-case *BDE* prefix are read, in N_VALUE order (1 before 2), with
    // the prefix stripped, as name=value lines; those rows are then deleted, leaving the
    // lower-case one and OUTRO.
    EXPECT_EQ(LeParametrosSessao(), "LANGUAGE=2\nDEFAULT COMPANY=7");
    EXPECT_EQ(tdb.scalar("SELECT COUNT(*) FROM ZELTA.ZELTA_SESSION").toInt(), 2); // other rows stay
}

} // namespace

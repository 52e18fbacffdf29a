// Statements of the screens still to come, in the Oracle SQL they are written
// in, against the embedded server. The screens that exist are tested with
// their own statement texts (tests/framework/ScreenStatementsTest.cpp); a
// statement moves there when its screen lands.
#include "layouts/LayoutDataModel.h"
#include "platform/db/Query.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::db;

namespace {

// One parameterised case: a label that also becomes the test's name, the Oracle SQL text run
// unchanged, and a flag that picks how the text is run.
struct Statement {
    const char* name;
    QString sql;
    // True sends the case through q.open() and requires at least one result column. False sends it
    // through q.execSQL(), where only the absence of an exception is checked.
    bool opens; // returns rows
};

// Each Statement listed in INSTANTIATE_TEST_SUITE_P below becomes one test of this fixture.
class ModuleStatements : public ::testing::TestWithParam<Statement> {};

// Each case gets a TestDatabase of its own, so an INSERT, UPDATE, DELETE or copy made by one case
// is never seen by another.
TEST_P(ModuleStatements, RunOnTheEmbeddedServer) {
    test::TestDatabase tdb;
    const Statement& s = GetParam();
    Query q;
    q.sql().setText(s.sql);
    // Every parameter first gets the number 1, which covers the identifier and position parameters
    // such as :ID, :ID_LAYOUT, :ORDEM and :p_id_layout_arquivo_exp_rec. The text parameters are
    // overwritten afterwards, so the overrides below must stay after this loop.
    for (int i = 0; i < q.params().count(); ++i)
        q.params().at(i).setAsFloat(1);
    // findParam yields a null pointer for a name the statement lacks, so each override touches
    // only the cases that name it. For example, "Copy" gets DESCRICAO "Cópia" and FORMATO "F",
    // "InsertField" gets CAMPO "BRANCOS", and "UpdateField" gets FORMATO "F" with ORDEM left at 1.
    if (Param* p = q.params().findParam("DESCRICAO")) p->setAsString("Cópia");
    if (Param* p = q.params().findParam("FORMATO")) p->setAsString("F");
    if (Param* p = q.params().findParam("CAMPO")) p->setAsString("BRANCOS");
    if (s.opens) {
        ASSERT_NO_THROW(q.open()) << s.sql.toStdString();
        EXPECT_GT(q.fieldCount(), 0);
    } else {
        // INSERT, UPDATE, DELETE and the BEGIN…END block come here, since none of them returns
        // rows.
        ASSERT_NO_THROW(q.execSQL()) << s.sql.toStdString();
    }
}

// The name lambda turns each Statement's name into the test's name, so names must be unique and
// usable as gtest identifiers.
INSTANTIATE_TEST_SUITE_P(
    Screens, ModuleStatements,
    ::testing::Values(
        Statement{
            "LayoutReport",
            "SELECT LA.DESCRICAO DESCRICAO_LAYOUT, LA.EXPEDICAO TIPO_EXPEDICAO, LA.RECEPCAO "
            "TIPO_RECPCAO,\n"
            "       DECODE(LA.FORMATO, 'T', 'Texto delimitado por vírgula', 'P', 'x', 'F', 'y', "
            "'J', 'JSON', "
            "'E', 'Excel', NULL) DESC_FORMATO,\n"
            "       EC.DESCRICAO DESCRICAO_CAMPO, RC.FORMATO FORMATACAO_CAMPO, TRIM(USER) USUARIO\n"
            "  FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS RC, ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP EC,\n"
            "       ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC LA\n"
            " WHERE RC.CAMPO = EC.CAMPO AND RC.ID_LAYOUT_ARQUIVO_EXP_REC = "
            "LA.ID_LAYOUT_ARQUIVO_EXP_REC\n"
            "   AND LA.ID_LAYOUT_ARQUIVO_EXP_REC = :ID_LAYOUT\n ORDER BY RC.ORDEM",
            true},
        Statement{"Catalogue",
                  "SELECT DESCRICAO, CAMPO, FORMATO_PADRAO, PERMITE_EDICAO\n"
                  "  FROM ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP\n ORDER BY DESCRICAO",
                  true},
        Statement{"NextPosition",
                  "SELECT NVL(MAX(RC.ORDEM)+1,0) ORDEM FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS RC,\n"
                  "       ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC LA\n"
                  " WHERE RC.ID_LAYOUT_ARQUIVO_EXP_REC = LA.ID_LAYOUT_ARQUIVO_EXP_REC\n"
                  "   AND LA.ID_LAYOUT_ARQUIVO_EXP_REC = :ID",
                  true},
        Statement{"InsertField",
                  "INSERT INTO ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS\n"
                  " (ID_LAYOUT_EXP_REC_CAMPOS, ID_LAYOUT_ARQUIVO_EXP_REC, CAMPO, FORMATO, ORDEM)\n"
                  "VALUES (ZELTA_VEN.SQ_LAYOUT_EXP_REC_CAMPOS.NEXTVAL, :ID, :CAMPO, 'XXXX', 99)",
                  false},
        Statement{"UpdateField",
                  "UPDATE ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS SET FORMATO = :FORMATO, ORDEM = :ORDEM\n"
                  " WHERE ID_LAYOUT_EXP_REC_CAMPOS = :ID",
                  false},
        Statement{"DeleteFields",
                  "DELETE ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS WHERE ID_LAYOUT_ARQUIVO_EXP_REC = :ID",
                  false},
        Statement{
            "Copy",
            "BEGIN "
            "zelta_ven.pkg_layout_arquivo_exp_rec.copiarlayoutarquivo(:p_id_layout_arquivo_exp_rec,"
            " :DESCRICAO, :FORMATO); END;",
            false},
        Statement{"CopyLookup",
                  "SELECT ID_LAYOUT_ARQUIVO_EXP_REC \"ID\", DESCRICAO \"Descrição\",\n       " +
                      layout::sqlTextoTipo("EXPEDICAO", "RECEPCAO") + " \"Tipo\",\n       " +
                      layout::sqlTextoFormato("FORMATO") + " \"Formato\",\n       " +
                      layout::sqlTextoSimNao("ATIVO") + " \"Ativo\",\n       " +
                      layout::sqlTextoSimNao("USO_INTERNO") +
                      " \"Uso Interno\"\n"
                      "  FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC\n/* Clausula WHERE */\n/* Clausula "
                      "ORDER BY */",
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// Fixed client-side answers of the layout helpers come first. Then the SQL fragments built by
// sqlTextoFormato and sqlTextoTipo are run on the server and must give the same texts.
TEST(LayoutTexts, CodesAndTheirTexts) {
    using namespace layout;
    EXPECT_EQ(textoFormato("I"), "Texto delimitado por Pipe (|)");
    // The two format helpers cover different codes: "I" has a text only in textoFormato and "T"
    // only in textoFormatoRelatorio, and an unknown code gives an empty text.
    EXPECT_EQ(textoFormato("T"), "");
    EXPECT_EQ(textoFormatoRelatorio("T"), "Texto delimitado por vírgula");
    EXPECT_EQ(textoFormatoRelatorio("I"), "");
    EXPECT_EQ(codigoFormato(2), "J");
    EXPECT_EQ(codigoFormato(-1), "");
    EXPECT_EQ(textoTipo(1, 1), "Expedição/Recepção");
    EXPECT_EQ(textoTipo(0, 0), "");
    EXPECT_EQ(textoSimNao(0), "Não");
    // The server computes the same texts for the list.
    test::TestDatabase tdb(false);
    // The fragment takes an arbitrary SQL expression, here the bound ":c". A NULL result becomes
    // an empty QString through toString(), so a code without a text, such as "T" here, matches
    // textoFormato's "".
    for (const char* code : {"P", "F", "J", "I", "T", "E"}) {
        const QVariant v = tdb.scalar("SELECT " + sqlTextoFormato(":c") + " FROM DUAL",
                                      {{"c", ParamType::String, QString(code)}});
        EXPECT_EQ(v.toString(), textoFormato(code)) << code;
    }
    // All four combinations of the two flags are bound as integers, including (0, 0), whose text
    // is empty on both sides.
    for (int e = 0; e <= 1; ++e)
        for (int r = 0; r <= 1; ++r)
            EXPECT_EQ(tdb.scalar("SELECT " + sqlTextoTipo(":e", ":r") + " FROM DUAL",
                                 {{"e", ParamType::Integer, e}, {"r", ParamType::Integer, r}})
                          .toString(),
                      textoTipo(e, r));
}

} // namespace

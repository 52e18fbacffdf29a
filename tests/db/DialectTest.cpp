#include "platform/db/Dialect.h"
#include "platform/core/Exception.h"

#include <gtest/gtest.h>

using namespace zelta::db;

namespace {

QString one(const QString& sql) {
    const QStringList out = rewrite(sql, Backend::Sqlite);
    EXPECT_EQ(out.size(), 1) << sql.toStdString();
    return out.value(0);
}

struct Case {
    const char* name;
    const char* oracle;
    const char* sqlite;
};

class DialectRewrite : public ::testing::TestWithParam<Case> {};

TEST_P(DialectRewrite, BecomesItsSqliteEquivalent) {
    const Case& c = GetParam();
    EXPECT_EQ(one(QString::fromUtf8(c.oracle)).toStdString(), std::string(c.sqlite));
}

INSTANTIATE_TEST_SUITE_P(
    Constructs, DialectRewrite,
    ::testing::Values(
        Case{"FromDual", "select 1 X from dual", "select 1 X from dual"},
        Case{"FromDualKeepsWhere", "select ' ' CONECTOR from dual where 1 = 0",
             "select ' ' CONECTOR from dual where 1 = 0"},
        Case{"Sysdate", "SELECT SYSDATE \"Data\" FROM DUAL",
             "SELECT zelta_sysdate() \"Data\" FROM DUAL"},
        Case{"Nvl", "SELECT NVL(MAX(ORDEM)+1,0) PROX FROM T",
             "SELECT COALESCE(zelta_add(MAX(ORDEM), 1),0) PROX FROM T"},
        Case{"NextVal", "SELECT ZELTA_VEN.SQ_LAYOUT_ARQUIVO_EXP_REC.NEXTVAL SEQUENCIAL FROM DUAL",
             "SELECT zelta_nextval('ZELTA_VEN.SQ_LAYOUT_ARQUIVO_EXP_REC') SEQUENCIAL FROM DUAL"},
        Case{"NextValLowerCase", "select zelta_ven.sq_x.nextval from dual",
             "select zelta_nextval('ZELTA_VEN.SQ_X') AS \"NEXTVAL\" from dual"},
        Case{"PackageFunctionWithoutParentheses",
             "select ZELTA.PKG_ZELTA.Get_Empresa EMPRESA from dual",
             "select zelta_pkg_zelta_get_empresa() EMPRESA from dual"},
        Case{"PackageFunctionWithArguments",
             "select zelta.pkg_erro.mensagem_erro(:1) mensagem from dual",
             "select zelta_pkg_erro_mensagem_erro(:1) mensagem from dual"},
        Case{"PackageFunctionInCondition",
             "SELECT LOGOTIPO FROM ZELTA_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = "
             "ZELTA.PKG_ZELTA.GET_EMPRESA",
             "SELECT LOGOTIPO FROM ZELTA_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = "
             "zelta_pkg_zelta_get_empresa()"},
        Case{"DeleteWithoutFrom", "delete zelta_ven.layout where name like '*BDE*%'",
             "delete FROM zelta_ven.layout where name like '*BDE*%'"},
        // The session rows are each connection's own.
        Case{"SessionRowsDelete", "delete zelta.zelta_session where name like '*BDE*%'",
             "delete FROM temp.ZELTA_SESSION where name like '*BDE*%'"},
        Case{"SessionRowsInsert",
             "INSERT INTO ZELTA.ZELTA_SESSION (NAME, C_VALUE, N_VALUE) VALUES (:n, :c, :o)",
             "INSERT INTO temp.ZELTA_SESSION (NAME, C_VALUE, N_VALUE) VALUES (:n, :c, :o)"},
        Case{"DeleteWithFromUntouched", "DELETE FROM ZELTA_VEN.T WHERE A = :A",
             "DELETE FROM ZELTA_VEN.T WHERE A = :A"},
        Case{"User", "SELECT TRIM(USER) USUARIO FROM DUAL",
             "SELECT TRIM(zelta_user()) USUARIO FROM DUAL"},
        Case{"Substr", "select substr(i.descricao_erro, 1, 250) descricao from zelta_fis.x i",
             "select substr(i.descricao_erro, 1, 250) descricao from zelta_fis.x i"},
        Case{"SchemaQualifiedTable",
             "SELECT * FROM ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP ORDER BY DESCRICAO",
             "SELECT * FROM ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP ORDER BY DESCRICAO NULLS LAST"},
        Case{"StringLiteralUntouched", "select 'from dual SYSDATE NVL(' X from dual",
             "select 'from dual SYSDATE NVL(' X from dual"},
        Case{"QuotedNameUntouched", "select A \"SYSDATE\" from T", "select A \"SYSDATE\" from T"},
        Case{"CommentUntouched", "select A from T -- SYSDATE from dual\n",
             "select A from T -- SYSDATE from dual"},
        Case{"Markers",
             "SELECT A FROM T\n/* Clausula WHERE */\nWHERE A = 1\n/* Clausula ORDER BY */\nORDER "
             "BY \"A\"",
             "SELECT A FROM T\n/* Clausula WHERE */\nWHERE A = 1\n/* Clausula ORDER BY */\nORDER "
             "BY \"A\" NULLS LAST"},
        Case{"ConcatenationSkipsNull", "select A || B || C X from T",
             "select zelta_concat(A, B, C) X from T"},
        // Oracle: || with + and - below * and /; the call fixes the order for SQLite.
        Case{"ConcatenationPrecedence", "select 'n' || 5/2 X from T",
             "select zelta_concat('n', 5/zelta_divisor(2)) X from T"},
        Case{"DivisionOfColumns", "select A / B * C X from T",
             "select A / zelta_divisor(B) * C X from T"},
        Case{"DateArithmetic", "select SYSDATE - 1 X from dual",
             "select zelta_sub(zelta_sysdate(), 1) X from dual"},
        Case{"MixedAdditionLeftToRight", "select A + 1 - B X from T",
             "select zelta_sub(zelta_add(A, 1), B) X from T"},
        Case{"LiteralArithmeticUntouched", "select 1 + 2 * -3 X from T",
             "select 1 + 2 * -3 X from T"},
        Case{"EmptyLiteralIsNull", "select NVL(A, '') X from T where B = ''",
             "select COALESCE(A, NULL) X from T where B = NULL"},
        Case{"DateLiteral", "select A from T where D >= DATE '2026-01-31'",
             "select A from T where D >= '2026-01-31 00:00:00'"},
        Case{"NullsOrderedAsOracle", "select A from T order by A desc, B nulls first, 2",
             "select A from T order by A desc NULLS FIRST, B nulls first, 2 NULLS LAST"},
        Case{"NullsOrderInsideSubquery",
             "select * from (select A from T order by A) where B in (select C from U)",
             "select * from (select A from T order by A NULLS LAST) where B in (select C from U)"},
        Case{"PseudoColumnName", "select user from dual",
             "select zelta_user() AS \"USER\" from dual"},
        Case{"ExpressionName", "select nvl(a, 0), a.b, c d from t",
             "select COALESCE(a, 0) AS \"NVL(A,0)\", a.b, c d from t"},
        Case{"AlternativeQuoting", "select q'[it's]' X, N'ação' Y from dual",
             "select 'it''s' X, 'ação' Y from dual"},
        Case{"AlternativeQuotingHidesMarkers", "select q'{-- :p /* }' X from dual",
             "select '-- :p /* ' X from dual"},
        Case{"SysDual", "select 1 X from sys.dual d", "select 1 X from DUAL d"},
        Case{"Minus", "select A from T minus select A from U",
             "select A from T EXCEPT select A from U"},
        Case{"TrailingSemicolonDropped", "select 1 A from dual;", "select 1 A from dual"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(DialectBlock, ProcedureCallsBecomeOneStatementEach) {
    EXPECT_EQ(rewrite("BEGIN ZELTA.PKG_ZELTA.SET_EMPRESA(:empresa); END;", Backend::Sqlite),
              QStringList{"SELECT zelta_pkg_zelta_set_empresa(:empresa)"});
    EXPECT_EQ(rewrite("BEGIN ZELTA.SET_NLS_PARAMETERS; END;", Backend::Sqlite),
              QStringList{"SELECT zelta_set_nls_parameters()"});
    // The one-line block of the accounting error path: a call and a delete
    // of the connection's own inconsistencies.
    EXPECT_EQ(rewrite("BEGIN  ZELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE "
                      "ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO;END;",
                      Backend::Sqlite),
              (QStringList{"SELECT zelta_fis_pkg_inconsistencia_contabil_zera_inconsistencia()",
                           "DELETE FROM temp.INCONSISTENCIA_CONTABILIZACAO"}));
}

TEST(DialectBlock, SemicolonInsideLiteralDoesNotSplit) {
    EXPECT_EQ(rewrite("BEGIN zelta_ven.pkg_layout_arquivo_exp_rec.copiarlayoutarquivo(:a, 'x;y', "
                      ":c); END;",
                      Backend::Sqlite),
              QStringList{"SELECT zelta_ven_pkg_layout_arquivo_exp_rec_copiarlayoutarquivo(:a, "
                          "'x;y', :c)"});
}

TEST(DialectBlock, NamedArgumentsTakeTheRoutinesOrder) {
    EXPECT_EQ(rewrite("BEGIN zelta_ven.pkg_layout_arquivo_exp_rec.copiarlayoutarquivo("
                      "p_formato => :f, p_descricao => 'x', p_id_layout_arquivo_exp_rec => :id); "
                      "END;",
                      Backend::Sqlite),
              QStringList{"SELECT zelta_ven_pkg_layout_arquivo_exp_rec_copiarlayoutarquivo(:id, "
                          "'x', :f)"});
    // Positional first, then named.
    EXPECT_EQ(rewrite("BEGIN zelta_ven.pkg_layout_arquivo_exp_rec.copiarlayoutarquivo(:id, "
                      "p_formato => :f, p_descricao => :d); END;",
                      Backend::Sqlite),
              QStringList{"SELECT zelta_ven_pkg_layout_arquivo_exp_rec_copiarlayoutarquivo(:id, "
                          ":d, :f)"});
    // A missing, unknown or repeated name, or a routine whose parameters are
    // not known, is refused rather than called with the arguments misplaced.
    for (const char* sql :
         {"BEGIN zelta_ven.pkg_layout_arquivo_exp_rec.copiarlayoutarquivo(p_formato => :f); END;",
          "BEGIN zelta_ven.pkg_layout_arquivo_exp_rec.copiarlayoutarquivo(:a, :b, p_outro => :f); "
          "END;",
          "BEGIN zelta_ven.pkg_layout_arquivo_exp_rec.copiarlayoutarquivo(p_formato => :a, :b, :c);"
          " END;",
          "BEGIN zelta_ven.pkg_x.y(p => 1); END;"})
        EXPECT_THROW(rewrite(sql, Backend::Sqlite), zelta::DatabaseError) << sql;
}

TEST(DialectRole, PasswordStaysABoundValue) {
    EXPECT_EQ(rewrite("SET ROLE ZELTA_USER IDENTIFIED BY :senha", Backend::Sqlite),
              QStringList{"SELECT zelta_set_role('ZELTA_USER', :senha)"});
    // A password written into the text is refused rather than passed on.
    EXPECT_THROW(rewrite("SET ROLE ZELTA_USER IDENTIFIED BY segredo", Backend::Sqlite),
                 zelta::DatabaseError);
}

TEST(DialectOracle, PassesThrough) {
    const QString sql = "select ZELTA.PKG_ZELTA.Get_Empresa EMPRESA from dual";
    EXPECT_EQ(rewrite(sql, Backend::Oracle), QStringList{sql});
}

TEST(DialectHelpers, ParameterNamesCommentsAndQuotedNames) {
    EXPECT_EQ(parameterNames("select :A, :b, ':not', :a /* :c */ from t where x = :OLD_A"),
              (QStringList{"A", "b", "OLD_A"}));
    EXPECT_TRUE(isCommentOnly("/* inserido para permitir inserir */"));
    EXPECT_TRUE(isCommentOnly("  -- nada\n"));
    EXPECT_FALSE(isCommentOnly("/* x */ select 1"));
    EXPECT_EQ(quotedNames("select 1 \"Data\", 2 \"a\"\"b\" from dual"),
              (QStringList{"Data", "a\"b"}));
}

} // namespace

namespace {

// The same constructs for the PostgreSQL server: its own names for the
// server's objects, the compatibility functions, and what PostgreSQL asks
// for that Oracle does not (a name for a subquery, its column types).
class DialectRewritePg : public ::testing::TestWithParam<Case> {};

TEST_P(DialectRewritePg, BecomesItsPostgresEquivalent) {
    const Case& c = GetParam();
    const QStringList out = rewrite(QString::fromUtf8(c.oracle), Backend::PostgreSql);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out.front().toStdString(), std::string(c.sqlite));
}

INSTANTIATE_TEST_SUITE_P(
    Constructs, DialectRewritePg,
    ::testing::Values(
        Case{"FromDual", "select 1 A from dual", "select 1 A from zelta.dual"},
        Case{"Sysdate", "select sysdate D from dual",
             "select zelta.ora_sysdate() D from zelta.dual"},
        Case{"Nvl", "select nvl(A, 0) B from T", "select COALESCE(A, 0) B from T"},
        Case{"NextVal", "select ZELTA_VEN.SQ_LAYOUT_EXP_REC_CAMPOS.NEXTVAL SEQUENCIAL from dual",
             "select nextval('zelta_ven.sq_layout_exp_rec_campos') SEQUENCIAL from zelta.dual"},
        Case{"PackageFunction", "select ZELTA.PKG_ZELTA.GET_EMPRESA EMPRESA from dual",
             "select zelta.pkg_zelta__get_empresa() EMPRESA from zelta.dual"},
        Case{"SessionTable", "delete zelta.zelta_session where name like '*BDE*%'",
             "delete FROM pg_temp.zelta_session where name like '*BDE*%' ESCAPE ''"},
        // The server's LIKE reads a backslash as an escape, Oracle's does not:
        // every pattern without an ESCAPE of its own gets an empty one.
        Case{"LikeBeforeAndOr", "select A from T where B like :p and C not like 'x\\' or D = 1",
             "select A from T where B like :p ESCAPE '' and C not like 'x\\' ESCAPE '' or D = 1"},
        Case{"LikeExplicitEscapeKept", "select A from T where B like 'a!%%' escape '!'",
             "select A from T where B like 'a!%%' escape '!'"},
        Case{"LikeInCaseAndSubquery",
             "select case when A like upper(:p) then 1 else 0 end X from T where B in (select C "
             "from U where C like 'a, b') group by A",
             "select case when A like zelta.ora_upper(:p) ESCAPE '' then 1 else 0 end X from T "
             "where B in (select C from U where C like 'a, b' ESCAPE '') group by A"},
        Case{"LikeBeforeTheMarkers",
             "select A from T where B like :p\n/* Clausula WHERE */\n/* Clausula ORDER BY */\n"
             "order by A",
             "select A from T where B like :p ESCAPE ''\n/* Clausula WHERE */\n/* Clausula ORDER "
             "BY */\norder by A NULLS LAST"},
        Case{"LikePatternWithParentheses", "select A from T where (B like ('%' || :p) )",
             "select A from T where (B like (zelta.ora_concat(zelta.ora_text('%'), "
             "zelta.ora_text(:p))) ESCAPE '' "
             ")"},
        Case{"LikeWordInsideLiteral", "select 'a like b' X from T where B like 'like'",
             "select 'a like b' X from T where B like 'like' ESCAPE ''"},
        Case{"User", "select user from dual",
             "select zelta.zelta_user() AS \"user\" from zelta.dual"},
        Case{"Decode", "select decode(A, 1, 'um', null, 'nulo', 'outro') X from T",
             "select (CASE WHEN (A) IS NOT DISTINCT FROM ( 1) THEN ( 'um') WHEN (A) IS NOT "
             "DISTINCT FROM ( null) THEN ( 'nulo') ELSE ( 'outro') END ) X from T"},
        Case{"Nvl2", "select nvl2(A, 'cheio', 'vazio') X from T",
             "select (CASE WHEN (A) IS NOT NULL THEN ( 'cheio') ELSE ( 'vazio') END ) X from T"},
        Case{"Concatenation", "select A || 1 X from T",
             "select zelta.ora_concat(zelta.ora_text(A), zelta.ora_text(1)) X from T"},
        Case{"DateArithmetic", "select D + 1 X from T", "select zelta.ora_add(D, 1) X from T"},
        Case{"Division", "select A / B X from T", "select A / zelta.ora_divisor(B) X from T"},
        Case{"DateLiteral", "select 1 X from T where D >= DATE '2026-01-31'",
             "select 1 X from T where D >= TIMESTAMP '2026-01-31 00:00:00'"},
        Case{"CompatFunctions", "select substr(A, 2) X, to_char(D, 'DD/MM/YYYY') Y from T",
             "select zelta.ora_substr(A, 2) X, zelta.ora_to_char(D, 'DD/MM/YYYY') Y from T"},
        Case{"QuotedCapitals", "select A \"Data\" from T order by \"ESPECIE\" desc",
             "select A \"Data\" from T order by \"especie\" desc NULLS FIRST"},
        Case{"RowId", "select ROWID, ID from ZELTA_VEN.T", "select ctid, ID from ZELTA_VEN.T"},
        Case{"UnnamedSubquery", "SELECT * FROM (select A from T) WHERE A = :p",
             "SELECT * FROM (select A from T) zelta_sub1 WHERE A = :p"},
        Case{"ColumnTypes", "CREATE TABLE ZELTA_VEN.T (ID NUMBER, N VARCHAR2(40), D DATE, F BLOB)",
             "CREATE TABLE ZELTA_VEN.T (ID numeric, N varchar(40), D timestamp(0), F bytea)"},
        Case{"RowLockKept", "select ID from T where ID = :id for update",
             "select ID from T where ID = :id for update"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(DialectPg, BlocksAndTheRolePassword) {
    EXPECT_EQ(rewrite("BEGIN ZELTA.PKG_ZELTA.SET_EMPRESA(:empresa); ZELTA.SET_NLS_PARAMETERS; END;",
                      Backend::PostgreSql),
              (QStringList{"SELECT zelta.pkg_zelta__set_empresa(:empresa)",
                           "SELECT zelta.set_nls_parameters()"}));
    // The password stays a bound value.
    EXPECT_EQ(rewrite("SET ROLE ZELTA_USER IDENTIFIED BY :senha", Backend::PostgreSql),
              QStringList{"SELECT zelta.zelta_set_role('ZELTA_USER', :senha)"});
    // The embedded server has no row locks: its writers already take turns.
    EXPECT_EQ(rewrite("select ID from T where ID = :id for update", Backend::Sqlite),
              QStringList{"select ID from T where ID = :id "});
}

} // namespace

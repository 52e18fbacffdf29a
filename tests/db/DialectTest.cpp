/*
 * Checks the rewriting that turns one Oracle statement into what the SQLite and PostgreSQL
 * backends run, along with the helpers that read parameter names, comment-only texts and quoted
 * names. A parameterized suite passes each Case through rewrite once per backend. It joins the
 * returned statement list with a semicolon and newline and compares the result with the expected
 * text. Separate tests cover block calls whose named arguments cannot be placed, a role password
 * written into the text, and the Oracle backend, for which rewrite returns the input unchanged as
 * a one-element list.
 */
#include "platform/db/Dialect.h"
#include "platform/core/Exception.h"

#include <gtest/gtest.h>

using namespace zelta::db;

namespace {

// One Oracle statement and what each backend runs for it (the statements of
// a block one per line), side by side: the embedded server's functions and
// names, and PostgreSQL's (its own names for the server's objects, the
// compatibility functions, and what it asks for that Oracle does not: a name
// for a subquery, one type for the results of an expression, column types).
struct Case {
    // Test name that the lambda closing the instantiation hands to gtest as is, so each one must
    // be unique and made only of letters, digits and underscores.
    const char* name;
    // Input as Oracle accepts it; it is read with QString::fromUtf8, so non-ASCII literals such as
    // the one in AlternativeQuoting reach rewrite intact.
    const char* oracle;
    // Expected SQLite text; when rewrite splits a BEGIN/END block into several statements they
    // appear here joined by a semicolon and newline, and a single statement has no separator at
    // all.
    const char* sqlite;
    // Expected PostgreSQL text, joined the same way, carrying what the SQLite form lacks: quoted
    // names lower-cased, zelta.ora_* routines, ora_text around text operands and LIKE subjects,
    // and a name for unnamed subqueries.
    const char* postgres;
};

// Empty fixture that only fixes the parameter type; every Case listed in the instantiation below
// reaches the test body through GetParam.
class Dialect : public ::testing::TestWithParam<Case> {};

// Both backends are checked with EXPECT rather than ASSERT, so a case that is wrong for SQLite and
// for PostgreSQL reports both mismatches in one run.
TEST_P(Dialect, BecomesEachBackendsEquivalent) {
    // Reference into gtest's parameter storage, valid for the whole test body; nothing is copied.
    const Case& c = GetParam();
    // Converted once and reused, so the two rewrite calls see exactly the same text.
    const QString sql = QString::fromUtf8(c.oracle);
    // Example: BlockCallAndDelete returns two statements, the package call turned into SELECT
    // zelta_fis_pkg_..._zera_inconsistencia() and the DELETE given FROM and moved to temp, and the
    // join puts ";\n" between them; a one-element list joins to its element unchanged.
    EXPECT_EQ(rewrite(sql, Backend::Sqlite).join(QStringLiteral(";\n")).toStdString(),
              std::string(c.sqlite));
    // Converted to std::string so that on failure gtest prints both full statements side by side.
    EXPECT_EQ(rewrite(sql, Backend::PostgreSql).join(QStringLiteral(";\n")).toStdString(),
              std::string(c.postgres));
}

// Each entry pins one construct. For instance, NVL(MAX(ORDEM)+1,0) becomes COALESCE with the
// addition routed through zelta_add on SQLite, while PostgreSQL also wraps the default in
// ora_convert over a never-true CASE of the first argument, so both results take that argument's
// type. Words inside literals, quoted names and comments stay untouched, a word after a dot is
// left as a column or member, and only unnamed FROM subqueries get zelta_sub1 on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(
    Constructs, Dialect,
    ::testing::Values(
        Case{"FromDual", "select 1 X from dual", "select 1 X from dual",
             "select 1 X from zelta.dual"},
        Case{"FromDualKeepsWhere", "select ' ' CONECTOR from dual where 1 = 0",
             "select ' ' CONECTOR from dual where 1 = 0",
             "select ' ' CONECTOR from zelta.dual where 1 = 0"},
        Case{"Sysdate", "SELECT SYSDATE \"Data\" FROM DUAL",
             "SELECT zelta_sysdate() \"Data\" FROM DUAL",
             "SELECT zelta.ora_sysdate() \"Data\" FROM zelta.dual"},
        Case{"Nvl", "SELECT NVL(MAX(ORDEM)+1,0) PROX FROM T",
             "SELECT COALESCE(zelta_add(MAX(ORDEM), 1),0) PROX FROM T",
             "SELECT COALESCE(zelta.ora_add(MAX(ORDEM), 1), zelta.ora_convert(CASE WHEN false THEN "
             "(zelta.ora_add(MAX(ORDEM), 1)) END, 0)) PROX FROM T"},
        Case{"NextVal", "SELECT ZELTA_VEN.SQ_LAYOUT_ARQUIVO_EXP_REC.NEXTVAL SEQUENCIAL FROM DUAL",
             "SELECT zelta_nextval('ZELTA_VEN.SQ_LAYOUT_ARQUIVO_EXP_REC') SEQUENCIAL FROM DUAL",
             "SELECT zelta.ora_nextval('zelta_ven.sq_layout_arquivo_exp_rec') SEQUENCIAL FROM "
             "zelta.dual"},
        Case{"NextValLowerCase", "select zelta_ven.sq_x.nextval from dual",
             "select zelta_nextval('ZELTA_VEN.SQ_X') AS \"NEXTVAL\" from dual",
             "select zelta.ora_nextval('zelta_ven.sq_x') AS \"nextval\" from zelta.dual"},
        Case{"PackageFunctionWithoutParentheses",
             "select ZELTA.PKG_ZELTA.Get_Empresa EMPRESA from dual",
             "select zelta_pkg_zelta_get_empresa() EMPRESA from dual",
             "select zelta.pkg_zelta__get_empresa() EMPRESA from zelta.dual"},
        Case{"PackageFunctionWithArguments",
             "select zelta.pkg_erro.mensagem_erro(:1) mensagem from dual",
             "select zelta_pkg_erro_mensagem_erro(:1) mensagem from dual",
             "select zelta.pkg_erro__mensagem_erro(:1) mensagem from zelta.dual"},
        Case{"PackageFunctionInCondition",
             "SELECT LOGOTIPO FROM ZELTA_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = "
             "ZELTA.PKG_ZELTA.GET_EMPRESA",
             "SELECT LOGOTIPO FROM ZELTA_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = "
             "zelta_pkg_zelta_get_empresa()",
             "SELECT LOGOTIPO FROM ZELTA_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = "
             "zelta.pkg_zelta__get_empresa()"},
        Case{"DeleteWithoutFrom", "delete zelta_ven.layout where name like '*BDE*%'",
             "delete FROM zelta_ven.layout where name like '*BDE*%'",
             "delete FROM zelta_ven.layout where zelta.ora_text(name) like '*BDE*%' ESCAPE ''"},
        Case{
            "SessionRowsDelete", "delete zelta.zelta_session where name like '*BDE*%'",
            "delete FROM temp.ZELTA_SESSION where name like '*BDE*%'",
            "delete FROM pg_temp.zelta_session where zelta.ora_text(name) like '*BDE*%' ESCAPE ''"},
        Case{"SessionRowsInsert",
             "INSERT INTO ZELTA.ZELTA_SESSION (NAME, C_VALUE, N_VALUE) VALUES (:n, :c, :o)",
             "INSERT INTO temp.ZELTA_SESSION (NAME, C_VALUE, N_VALUE) VALUES (:n, :c, :o)",
             "INSERT INTO pg_temp.zelta_session (NAME, C_VALUE, N_VALUE) VALUES (:n, :c, :o)"},
        Case{"DeleteWithFromUntouched", "DELETE FROM ZELTA_VEN.T WHERE A = :A",
             "DELETE FROM ZELTA_VEN.T WHERE A = :A", "DELETE FROM ZELTA_VEN.T WHERE A = :A"},
        Case{"User", "SELECT TRIM(USER) USUARIO FROM DUAL",
             "SELECT TRIM(zelta_user()) USUARIO FROM DUAL",
             "SELECT zelta.ora_trim(zelta.ora_text(zelta.zelta_user())) USUARIO FROM zelta.dual"},
        Case{"Substr", "select substr(i.descricao_erro, 1, 250) descricao from zelta_fis.x i",
             "select substr(i.descricao_erro, 1, 250) descricao from zelta_fis.x i",
             "select zelta.ora_substr(zelta.ora_text(i.descricao_erro), 1, 250) descricao from "
             "zelta_fis.x i"},
        Case{"SchemaQualifiedTable",
             "SELECT * FROM ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP ORDER BY DESCRICAO",
             "SELECT * FROM ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP ORDER BY DESCRICAO NULLS LAST",
             "SELECT * FROM ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP ORDER BY DESCRICAO NULLS LAST"},
        Case{"StringLiteralUntouched", "select 'from dual SYSDATE NVL(' X from dual",
             "select 'from dual SYSDATE NVL(' X from dual",
             "select 'from dual SYSDATE NVL(' X from zelta.dual"},
        Case{"QuotedNameUntouched", "select A \"SYSDATE\" from T", "select A \"SYSDATE\" from T",
             "select A \"sysdate\" from T"},
        Case{"CommentUntouched", "select A from T -- SYSDATE from dual\n",
             "select A from T -- SYSDATE from dual", "select A from T -- SYSDATE from dual"},
        Case{"Markers",
             "SELECT A FROM T\n/* Clausula WHERE */\nWHERE A = 1\n/* Clausula ORDER BY */\nORDER "
             "BY \"A\"",
             "SELECT A FROM T\n/* Clausula WHERE */\nWHERE A = 1\n/* Clausula ORDER BY */\nORDER "
             "BY \"A\" NULLS LAST",
             "SELECT A FROM T\n/* Clausula WHERE */\nWHERE A = 1\n/* Clausula ORDER BY */\nORDER "
             "BY \"a\" NULLS LAST"},
        Case{"ConcatenationSkipsNull", "select A || B || C X from T",
             "select zelta_concat(A, B, C) X from T",
             "select zelta.ora_concat(zelta.ora_text(A), zelta.ora_text(B), zelta.ora_text(C)) X "
             "from T"},
        Case{"ConcatenationPrecedence", "select 'n' || 5/2 X from T",
             "select zelta_concat('n', 5/zelta_divisor(2)) X from T",
             "select zelta.ora_concat(zelta.ora_text('n'), zelta.ora_text(5/zelta.ora_divisor(2))) "
             "X from T"},
        Case{"DivisionOfColumns", "select A / B * C X from T",
             "select A / zelta_divisor(B) * C X from T",
             "select A / zelta.ora_divisor(B) * C X from T"},
        Case{"DateArithmetic", "select SYSDATE - 1 X from dual",
             "select zelta_sub(zelta_sysdate(), 1) X from dual",
             "select zelta.ora_sub(zelta.ora_sysdate(), 1) X from zelta.dual"},
        Case{"MixedAdditionLeftToRight", "select A + 1 - B X from T",
             "select zelta_sub(zelta_add(A, 1), B) X from T",
             "select zelta.ora_sub(zelta.ora_add(A, 1), B) X from T"},
        Case{"LiteralArithmeticUntouched", "select 1 + 2 * -3 X from T",
             "select 1 + 2 * -3 X from T", "select 1 + 2 * -3 X from T"},
        Case{"EmptyLiteralIsNull", "select NVL(A, '') X from T where B = ''",
             "select COALESCE(A, NULL) X from T where B = NULL",
             "select COALESCE(A, NULL) X from T where B = NULL"},
        Case{"DateLiteral", "select A from T where D >= DATE '2026-01-31'",
             "select A from T where D >= '2026-01-31 00:00:00'",
             "select A from T where D >= TIMESTAMP '2026-01-31 00:00:00'"},
        Case{"NullsOrderedAsOracle", "select A from T order by A desc, B nulls first, 2",
             "select A from T order by A desc NULLS FIRST, B nulls first, 2 NULLS LAST",
             "select A from T order by A desc NULLS FIRST, B nulls first, 2 NULLS LAST"},
        Case{"NullsOrderInsideSubquery",
             "select * from (select A from T order by A) where B in (select C from U)",
             "select * from (select A from T order by A NULLS LAST) where B in (select C from U)",
             "select * from (select A from T order by A NULLS LAST) zelta_sub1 where B in (select "
             "C from U)"},
        Case{"PseudoColumnName", "select user from dual",
             "select zelta_user() AS \"USER\" from dual",
             "select zelta.zelta_user() AS \"user\" from zelta.dual"},
        Case{"ExpressionName", "select nvl(a, 0), a.b, c d from t",
             "select COALESCE(a, 0) AS \"NVL(A,0)\", a.b, c d from t",
             "select COALESCE(a, zelta.ora_convert(CASE WHEN false THEN (a) END, 0)) AS "
             "\"nvl(a,0)\", a.b, c d from t"},
        Case{"AlternativeQuoting", "select q'[it's]' X, N'ação' Y from dual",
             "select 'it''s' X, 'ação' Y from dual", "select 'it''s' X, 'ação' Y from zelta.dual"},
        Case{"AlternativeQuotingHidesMarkers", "select q'{-- :p /* }' X from dual",
             "select '-- :p /* ' X from dual", "select '-- :p /* ' X from zelta.dual"},
        Case{"SysDual", "select 1 X from sys.dual d", "select 1 X from DUAL d",
             "select 1 X from zelta.dual d"},
        Case{"Minus", "select A from T minus select A from U",
             "select A from T EXCEPT select A from U", "select A from T EXCEPT select A from U"},
        Case{"TrailingSemicolonDropped", "select 1 A from dual;", "select 1 A from dual",
             "select 1 A from zelta.dual"},
        Case{"PackageFunction", "select ZELTA.PKG_ZELTA.GET_EMPRESA EMPRESA from dual",
             "select zelta_pkg_zelta_get_empresa() EMPRESA from dual",
             "select zelta.pkg_zelta__get_empresa() EMPRESA from zelta.dual"},
        Case{"LikeBeforeAndOr", "select A from T where B like :p and C not like 'x\\' or D = 1",
             "select A from T where B like :p and C not like 'x\\' or D = 1",
             "select A from T where zelta.ora_text(B) like :p ESCAPE '' and zelta.ora_text(C) not "
             "like 'x\\' ESCAPE '' or D = 1"},
        Case{"LikeExplicitEscapeKept", "select A from T where B like 'a!%%' escape '!'",
             "select A from T where B like 'a!%%' escape '!'",
             "select A from T where zelta.ora_text(B) like 'a!%%' escape '!'"},
        Case{"LikeInCaseAndSubquery",
             "select case when A like upper(:p) then 1 else 0 end X from T where B in (select C "
             "from U where C like 'a, b') group by A",
             "select case when A like upper(:p) then 1 else 0 end X from T where B in (select C "
             "from U where C like 'a, b') group by A",
             "select case when zelta.ora_text(A) like zelta.ora_upper(:p) ESCAPE '' then 1 else 0 "
             "end X from T where B in (select C from U where zelta.ora_text(C) like 'a, b' ESCAPE "
             "'') group by A"},
        Case{"LikeBeforeTheMarkers",
             "select A from T where B like :p\n/* Clausula WHERE */\n/* Clausula ORDER BY "
             "*/\norder by A",
             "select A from T where B like :p\n/* Clausula WHERE */\n/* Clausula ORDER BY "
             "*/\norder by A NULLS LAST",
             "select A from T where zelta.ora_text(B) like :p ESCAPE ''\n/* Clausula WHERE */\n/* "
             "Clausula ORDER BY */\norder by A NULLS LAST"},
        Case{"LikePatternWithParentheses", "select A from T where (B like ('%' || :p) )",
             "select A from T where (B like (zelta_concat('%', :p)) )",
             "select A from T where (zelta.ora_text(B) like (zelta.ora_concat(zelta.ora_text('%'), "
             "zelta.ora_text(:p))) ESCAPE '' )"},
        Case{"LikeWordInsideLiteral", "select 'a like b' X from T where B like 'like'",
             "select 'a like b' X from T where B like 'like'",
             "select 'a like b' X from T where zelta.ora_text(B) like 'like' ESCAPE ''"},
        Case{"Decode", "select decode(A, 1, 'um', null, 'nulo', 'outro') X from T",
             "select decode(A, 1, 'um', null, 'nulo', 'outro') X from T",
             "select (CASE WHEN (A) IS NOT DISTINCT FROM (1) THEN ('um') WHEN (A) IS NOT DISTINCT "
             "FROM (null) THEN ('nulo') ELSE ('outro') END ) X from T"},
        Case{"Nvl2", "select nvl2(A, 'cheio', 'vazio') X from T",
             "select nvl2(A, 'cheio', 'vazio') X from T",
             "select (CASE WHEN (A) IS NOT NULL THEN ('cheio') ELSE ('vazio') END ) X from T"},
        Case{"Concatenation", "select A || 1 X from T", "select zelta_concat(A, 1) X from T",
             "select zelta.ora_concat(zelta.ora_text(A), zelta.ora_text(1)) X from T"},
        Case{"Division", "select A / B X from T", "select A / zelta_divisor(B) X from T",
             "select A / zelta.ora_divisor(B) X from T"},
        Case{"CompatFunctions", "select substr(A, 2) X, to_char(D, 'DD/MM/YYYY') Y from T",
             "select substr(A, 2) X, to_char(D, 'DD/MM/YYYY') Y from T",
             "select zelta.ora_substr(zelta.ora_text(A), 2) X, zelta.ora_to_char(D, 'DD/MM/YYYY') "
             "Y from T"},
        Case{"QuotedCapitals", "select A \"Data\" from T order by \"ESPECIE\" desc",
             "select A \"Data\" from T order by \"ESPECIE\" desc NULLS FIRST",
             "select A \"Data\" from T order by \"especie\" desc NULLS FIRST"},
        Case{"RowId", "select ROWID, ID from ZELTA_VEN.T", "select ROWID, ID from ZELTA_VEN.T",
             "select ctid, ID from ZELTA_VEN.T"},
        Case{"UnnamedSubquery", "SELECT * FROM (select A from T) WHERE A = :p",
             "SELECT * FROM (select A from T) WHERE A = :p",
             "SELECT * FROM (select A from T) zelta_sub1 WHERE A = :p"},
        Case{"ColumnTypes", "CREATE TABLE ZELTA_VEN.T (ID NUMBER, N VARCHAR2(40), D DATE, F BLOB)",
             "CREATE TABLE ZELTA_VEN.T (ID NUMBER, N VARCHAR2(40), D DATE, F BLOB)",
             "CREATE TABLE ZELTA_VEN.T (ID numeric, N varchar(40), D timestamp(0), F bytea)"},
        Case{"RowLockKept", "select ID from T where ID = :id for update",
             "select ID from T where ID = :id ", "select ID from T where ID = :id for update"},
        // A word after a dot is a column or a member, whatever stands before
        // the dot and however the dot is spaced.
        Case{"WordAfterADotIsAColumn",
             "select T.USER, L.SYSDATE, T.DUAL, L.NVL, \"T\".USER, \"L\".SYSDATE, T . USER, L. "
             "SYSDATE from T \"T\", L \"L\"",
             "select T.USER, L.SYSDATE, T.DUAL, L.NVL, \"T\".USER, \"L\".SYSDATE, T . USER, L. "
             "SYSDATE from T \"T\", L \"L\"",
             "select T.USER, L.SYSDATE, T.DUAL, L.NVL, \"t\".USER, \"l\".SYSDATE, T . USER, L. "
             "SYSDATE from T \"t\", L \"l\""},
        Case{"CallAfterADotIsAMember",
             "select P.NVL(A, 1) N, P.DECODE(A, 1, 2) D, P.LENGTH(A) L, P.TRIM(A) R from T",
             "select P.NVL(A, 1) N, P.DECODE(A, 1, 2) D, P.LENGTH(A) L, P.TRIM(A) R from T",
             "select P.NVL(A, 1) N, P.DECODE(A, 1, 2) D, P.LENGTH(A) L, P.TRIM(A) R from T"},
        Case{"RowIdOfANamedTable", "select T.ROWID, ID from ZELTA_VEN.T T",
             "select T.ROWID, ID from ZELTA_VEN.T T", "select T.ctid, ID from ZELTA_VEN.T T"},
        Case{"BlockWithCaseRunsWhole",
             "BEGIN ZELTA.PKG_ZELTA.SET_EMPRESA(CASE WHEN :a = 1 THEN 1 ELSE 2 END); DELETE "
             "ZELTA.ZELTA_SESSION; END;",
             "SELECT zelta_pkg_zelta_set_empresa(CASE WHEN :a = 1 THEN 1 ELSE 2 END);\nDELETE FROM "
             "temp.ZELTA_SESSION",
             "SELECT zelta.pkg_zelta__set_empresa(CASE WHEN :a = 1 THEN 1 ELSE 2 END);\nDELETE "
             "FROM pg_temp.zelta_session"},
        Case{"BlockCallAndDelete",
             "BEGIN  ZELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE "
             "ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO;END;",
             "SELECT zelta_fis_pkg_inconsistencia_contabil_zera_inconsistencia();\nDELETE FROM "
             "temp.INCONSISTENCIA_CONTABILIZACAO",
             "SELECT zelta_fis.pkg_inconsistencia_contabil__zera_inconsistencia();\nDELETE FROM "
             "pg_temp.inconsistencia_contabilizacao"},
        Case{"BlockWithoutArguments", "BEGIN ZELTA.SET_NLS_PARAMETERS; END;",
             "SELECT zelta_set_nls_parameters()", "SELECT zelta.set_nls_parameters()"},
        Case{"BlockSemicolonInsideLiteral",
             "BEGIN zelta_ven.pkg_layout_arquivo_exp_rec.copiarlayoutarquivo(:a, 'x;y', :c); END;",
             "SELECT zelta_ven_pkg_layout_arquivo_exp_rec_copiarlayoutarquivo(:a, 'x;y', :c)",
             "SELECT zelta_ven.pkg_layout_arquivo_exp_rec__copiarlayoutarquivo(:a, 'x;y', :c)"},
        Case{"TrimForms",
             "select trim(leading '0' from A) X, trim(B) Y, trim('x' from C) Z, trim(trailing from "
             "D) W from T",
             "select LTRIM(A, '0') X, trim(B) Y, TRIM(C, 'x') Z, RTRIM(D, ' ') W from T",
             "select zelta.ora_ltrim(zelta.ora_text(A), '0') X, zelta.ora_trim(zelta.ora_text(B)) "
             "Y, zelta.ora_trim(zelta.ora_text(C), 'x') Z, zelta.ora_rtrim(zelta.ora_text(D), ' ') "
             "W from T"},
        Case{"CastForms",
             "select cast(A as number) X, cast(B as varchar2(10)) Y, cast(C as number(5,2)) Z from "
             "T",
             "select TO_NUMBER(A) X, SUBSTR(TO_CHAR(B), 1, 10) Y, ROUND(TO_NUMBER(C), 2) Z from T",
             "select zelta.ora_to_number(A) X, "
             "zelta.ora_substr(zelta.ora_text(zelta.ora_to_char(B)), 1, 10) Y, "
             "zelta.ora_round(zelta.ora_to_number(C), 2) Z from T"},
        Case{"DecodeResultsTakeTheFirstType",
             "select decode(A, 1, 'um', 2) X, decode(A, 1, B, 2) Y, decode(A, 1, null, 2) Z from T",
             "select decode(A, 1, 'um', 2) X, decode(A, 1, B, 2) Y, decode(A, 1, null, 2) Z from T",
             "select (CASE WHEN (A) IS NOT DISTINCT FROM (1) THEN ('um') ELSE (zelta.ora_text(2)) "
             "END ) X, (CASE WHEN (A) IS NOT DISTINCT FROM (1) THEN (B) ELSE "
             "(zelta.ora_convert(CASE WHEN false THEN (B) END, 2)) END ) Y, (CASE WHEN (A) IS NOT "
             "DISTINCT FROM (1) THEN (null) ELSE (zelta.ora_text(2)) END ) Z from T"},
        Case{"NvlTakesTheFirstType",
             "select nvl('a', 1) X, nvl(1, 'a') Y, nvl(:p, 'x') Z from dual",
             "select COALESCE('a', 1) X, COALESCE(1, 'a') Y, COALESCE(:p, 'x') Z from dual",
             "select COALESCE('a', zelta.ora_text(1)) X, COALESCE(1, zelta.ora_to_number('a')) Y, "
             "COALESCE(:p, 'x') Z from zelta.dual"},
        Case{"RowLockOnDualOnly", "select 1 X from dual for update", "select 1 X from dual ",
             "select 1 X from zelta.dual "},
        Case{"RowLockOnTables", "select A from T, dual for update nowait", "select A from T, dual ",
             "select A from T, zelta.dual for update nowait"},
        Case{"NumbersInTextFunctions",
             "select sqrt(A) + 1 X, lpad(7, 3, '0') Y, instr(A, 'c', 1, 2) Z, length(12345) W from "
             "T",
             "select zelta_add(sqrt(A), 1) X, lpad(7, 3, '0') Y, instr(A, 'c', 1, 2) Z, "
             "length(12345) W from T",
             "select zelta.ora_add(zelta.ora_sqrt(A), 1) X, zelta.ora_lpad(zelta.ora_text(7), 3, "
             "'0') Y, zelta.ora_instr(zelta.ora_text(A), 'c', 1, 2) Z, "
             "zelta.ora_length(zelta.ora_text(12345)) W from T"},
        Case{"NamedArgumentsTakeTheRoutinesOrder",
             "BEGIN zelta_ven.pkg_layout_arquivo_exp_rec.copiarlayoutarquivo(p_formato => :f, "
             "p_descricao => 'x', p_id_layout_arquivo_exp_rec => :id); END;",
             "SELECT zelta_ven_pkg_layout_arquivo_exp_rec_copiarlayoutarquivo(:id, 'x', :f)",
             "SELECT zelta_ven.pkg_layout_arquivo_exp_rec__copiarlayoutarquivo(:id, 'x', :f)"},
        Case{"PositionalThenNamedArguments",
             "BEGIN zelta_ven.pkg_layout_arquivo_exp_rec.copiarlayoutarquivo(:id, p_formato => :f, "
             "p_descricao => :d); END;",
             "SELECT zelta_ven_pkg_layout_arquivo_exp_rec_copiarlayoutarquivo(:id, :d, :f)",
             "SELECT zelta_ven.pkg_layout_arquivo_exp_rec__copiarlayoutarquivo(:id, :d, :f)"},
        Case{"RolePasswordStaysBound", "SET ROLE ZELTA_USER IDENTIFIED BY :senha",
             "SELECT zelta_set_role('ZELTA_USER', :senha)",
             "SELECT zelta.zelta_set_role('ZELTA_USER', :senha)"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A missing, unknown or repeated name, or a routine whose parameters are not
// known, is refused rather than called with the arguments misplaced.
TEST(DialectBlock, NamedArgumentsThatDoNotFitAreRefused) {
    // The same four texts go to both backends, and the streamed sql names the one that failed.
    // Compare them with NamedArgumentsTakeTheRoutinesOrder and PositionalThenNamedArguments above,
    // where the same routine with all three names, or with one positional argument before the two
    // names, is accepted and reordered.
    for (Backend backend : {Backend::Sqlite, Backend::PostgreSql})
        for (const char* sql :
             {"BEGIN zelta_ven.pkg_layout_arquivo_exp_rec.copiarlayoutarquivo(p_formato => :f); "
              "END;",
              "BEGIN zelta_ven.pkg_layout_arquivo_exp_rec.copiarlayoutarquivo(:a, :b, p_outro => "
              ":f); END;",
              "BEGIN zelta_ven.pkg_layout_arquivo_exp_rec.copiarlayoutarquivo(p_formato => :a, :b, "
              ":c); END;",
              "BEGIN zelta_ven.pkg_x.y(p => 1); END;"})
            EXPECT_THROW(rewrite(sql, backend), zelta::DatabaseError) << sql;
}

// The password must arrive as a bind variable, as in RolePasswordStaysBound, where it stays :senha
// inside zelta_set_role. A bare word after IDENTIFIED BY makes rewrite throw on both backends
// instead of placing that word in the produced statement.
TEST(DialectRole, APasswordWrittenInTheTextIsRefused) {
    // The loop covers only the two rewriting backends; the Oracle backend is not tried here.
    for (Backend backend : {Backend::Sqlite, Backend::PostgreSql})
        EXPECT_THROW(rewrite("SET ROLE ZELTA_USER IDENTIFIED BY segredo", backend),
                     zelta::DatabaseError);
}

// Oracle needs no rewriting: the package call that the other backends turn into a function call
// comes back as written.
TEST(DialectOracle, PassesThrough) {
    // The same text as the PackageFunctionWithoutParentheses case, which becomes
    // zelta_pkg_zelta_get_empresa() on SQLite and zelta.pkg_zelta__get_empresa() on PostgreSQL.
    const QString sql = "select ZELTA.PKG_ZELTA.Get_Empresa EMPRESA from dual";
    // Equality with a one-element list also proves that nothing was split, added or re-cased.
    EXPECT_EQ(rewrite(sql, Backend::Oracle), QStringList{sql});
}

// The helpers must skip literals and comments just as rewrite does, or they would report names
// that never reach the database.
TEST(DialectHelpers, ParameterNamesCommentsAndQuotedNames) {
    // ':not' lies inside a literal and :c inside a comment, so neither counts. :a repeats :A when
    // case is ignored, so only the first spelling A is kept, and names come back in order of
    // appearance.
    EXPECT_EQ(parameterNames("select :A, :b, ':not', :a /* :c */ from t where x = :OLD_A"),
              (QStringList{"A", "b", "OLD_A"}));
    // A block comment alone counts as comment-only.
    EXPECT_TRUE(isCommentOnly("/* inserido para permitir inserir */"));
    // Surrounding blanks and the newline ending a line comment do not make the text more than a
    // comment.
    EXPECT_TRUE(isCommentOnly("  -- nada\n"));
    // Any statement after a comment makes the text more than comments.
    EXPECT_FALSE(isCommentOnly("/* x */ select 1"));
    // The doubled quote inside "a""b" comes back as one quote character, the literals 1 and 2 are
    // not names, and the returned names keep their case.
    EXPECT_EQ(quotedNames("select 1 \"Data\", 2 \"a\"\"b\" from dual"),
              (QStringList{"Data", "a\"b"}));
}

} // namespace

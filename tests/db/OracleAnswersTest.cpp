// What the ERP's database answers, case by case: each row is an Oracle
// statement (with bound values where it has parameters) and the answer
// Oracle documents for it. The rows run through the database layer against
// the backend under test; a backend that cannot give an answer must refuse
// the statement with an error (marked per row) rather than answer otherwise.
#include "platform/core/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "tests/support/TestDatabase.h"

#include <QDate>
#include <QDateTime>
#include <gtest/gtest.h>

#include <cmath>

using namespace zelta;
using namespace zelta::db;

namespace {

// A named parameter value. Its Qt type picks the setter in bind().
struct Bind {
    const char* name;
    // Any other type falls to bind()'s default branch and is bound as its toString() text.
    QVariant value; // QString, int, double, QDate or QDateTime
};

// An invalid QVariant. As an expected row, it makes expectValue require a NULL field.
QVariant null() {
    return QVariant();
}
// The texts in this file carry accents, so they are read as UTF-8.
QVariant text(const char* utf8) {
    return QString::fromUtf8(utf8);
}
// Builds a QDateTime with time parts that default to 0, so at(2026, 1, 31) is midnight of that
// day. A bare QDate used as a bind is also turned into midnight by bind().
QVariant at(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, mi, s));
}

// Each case is written with designated initialisers, so a row names only what it needs. The
// defaults mean no binds, no expected rows, no column-name check and no expected error.
struct Answer {
    const char* name;
    const char* sql;
    // Applied in order, after `before` has run and the text has been set.
    std::vector<Bind> binds = {};
    // The first column of every row, in order; a null QVariant is NULL.
    std::vector<QVariant> rows = {};
    // The name Oracle gives the first column.
    const char* column = nullptr;
    // Oracle refuses the statement with this error.
    const char* oracleError = nullptr;
    // Run first, on the same session.
    const char* before = nullptr;
    // `before` runs inside a transaction that then rolls back.
    bool rolledBack = false;
    // The embedded server cannot give Oracle's answer (kept in `rows` for the
    // backends that can) and refuses the statement instead.
    bool embeddedRefuses = false;
};

// gtest finds this overload through argument-dependent lookup and uses it to print a failing
// parameter, so a failure shows the SQL rather than the struct's raw bytes.
void PrintTo(const Answer& a, std::ostream* os) {
    *os << a.sql;
}

// Four accounting inconsistencies: dates with and without a time of day, a
// NULL kind, accented texts.
void insertRows(Database& database) {
    // One row of the inconsistency table. A nullptr text is stored as NULL.
    struct Row {
        int empresa;
        QVariant data;
        const char* chave;
        const char* especie;
        const char* documento;
        const char* descricao;
    };
    // Many expectations below rest on these four rows. Only A2 has a time of day (23:59 on 31
    // Jan), so TRUNC(DATA) = 31 Jan matches A2 and A3, while DATA = 31 Jan matches only A3. A2's
    // ESPECIE is NULL, and A3's DOCUMENTO and DESCRICAO_ERRO are NULL.
    const Row rows[] = {
        {1, at(2026, 1, 1), "A1", "NF", "b", "Expedição"},
        {2, at(2026, 1, 31, 23, 59), "A2", nullptr, "a", "ação"},
        {3, at(2026, 1, 31), "A3", "CT", nullptr, nullptr},
        {4, at(2026, 2, 1), "A4", "AV", "c", "Recepção"},
    };
    // A nullptr gives an invalid QVariant, so the column is bound as NULL rather than as an empty
    // text.
    auto textValue = [](const char* s) { return s ? QVariant(QString::fromUtf8(s)) : QVariant(); };
    // CODIGO_EMPRESA is bound as a Float. That is the value DivisionOfColumns reads back: A2's 2 /
    // 4 = 0.5.
    for (const Row& r : rows)
        database.execute(
            QStringLiteral("INSERT INTO ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO (CODIGO_EMPRESA, "
                           "DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO) VALUES (:E, :D, :C, "
                           ":ES, :DO, :DE)"),
            {{"E", ParamType::Float, r.empresa},
             {"D", ParamType::DateTime, r.data},
             {"C", ParamType::String, textValue(r.chave)},
             {"ES", ParamType::String, textValue(r.especie)},
             {"DO", ParamType::String, textValue(r.documento)},
             {"DE", ParamType::String, textValue(r.descricao)}});
}

void bind(Query& q, const Bind& b) {
    // paramByName needs the parameter to exist in the text already set on q, which is why run()
    // sets the text before binding.
    Param& p = q.paramByName(QString::fromLatin1(b.name));
    switch (b.value.typeId()) {
    // A QDate becomes a date-time at midnight. For example, BetweenBareDates' upper bound of 31
    // Jan 00:00 takes in A3 but not A2 at 23:59.
    case QMetaType::QDate:
        p.setAsDateTime(QDateTime(b.value.toDate(), QTime(0, 0)));
        break;
    case QMetaType::QDateTime:
        p.setAsDateTime(b.value.toDateTime());
        break;
    // Whole numbers and fractions go to different setters: {"P", 9.5} is a double and goes through
    // setAsFloat, not through setAsInteger.
    case QMetaType::Int:
        p.setAsInteger(b.value.toInt());
        break;
    case QMetaType::Double:
        p.setAsFloat(b.value.toDouble());
        break;
    // QString values land here, including texts such as "9.0" and " 9 " that the key cases compare
    // with a numeric key.
    default:
        p.setAsString(b.value.toString());
        break;
    }
}

// Checks a row's first field against one expected value. The type of the expected QVariant picks
// how the two are compared.
void expectValue(const Field& f, const QVariant& expected) {
    if (!expected.isValid()) {
        EXPECT_TRUE(f.isNull()) << "expected NULL, got " << f.asString().toStdString();
        return;
    }
    // ASSERT returns only from expectValue, so a NULL field where a value was expected stops this
    // row's check and the test moves on to the next row.
    ASSERT_FALSE(f.isNull()) << "expected " << expected.toString().toStdString();
    switch (expected.typeId()) {
    case QMetaType::QDateTime:
        // Date-times must match exactly, to the second.
        EXPECT_EQ(f.asDateTime(), expected.toDateTime());
        break;
    case QMetaType::Int:
    // Int and Double expectations are both compared as doubles, with a tolerance of 1e-9 × max(1,
    // |e|). For 2.5 that is 2.5e-9, and for DateMinusDateFraction's 1439/1440 ≈ 0.99931 it is
    // 1e-9.
    case QMetaType::Double: {
        const double e = expected.toDouble();
        EXPECT_NEAR(f.asFloat(), e, 1e-9 * std::max(1.0, std::fabs(e)));
        break;
    }
    // Expected texts are compared with the field's asString(), so only the text a field gives is
    // checked, not its type. Comparing std::string values makes a mismatch print readably.
    default:
        EXPECT_EQ(f.asString().toStdString(), expected.toString().toStdString());
        break;
    }
}

class OracleAnswers : public ::testing::TestWithParam<Answer> {};

// Every case starts from a fresh database holding the four rows from insertRows.
TEST_P(OracleAnswers, AsTheErpDatabaseGivesIt) {
    const Answer& a = GetParam();
    test::TestDatabase tdb(false);
    insertRows(tdb.database());
    Query q;
    q.setDatabaseName(QStringLiteral("Data_Base"));
    SCOPED_TRACE(a.sql);
    // Every object the rewrite names carries its schema: nothing may depend
    // on the session's search path, which belongs to the host.
    if (test::usingPostgres())
        runPgScript(tdb.database().connection(), "SELECT set_config('search_path', '', false)");
    // The order matters: `before` runs first on the same session, then the text is set, then the
    // parameters of that text are bound, then the query is opened.
    auto run = [&] {
        // With rolledBack, `before` runs inside a transaction that is rolled back. This is how
        // CompanyKeptAfterRollback shows that package state survives a rollback.
        if (a.before && a.rolledBack) tdb.database().startTransaction();
        if (a.before) tdb.exec(QString::fromUtf8(a.before));
        if (a.before && a.rolledBack) tdb.database().rollback();
        q.sql().setText(QString::fromUtf8(a.sql));
        for (const Bind& b : a.binds)
            bind(q, b);
        q.open();
    };
    // Either flag makes the case pass only if run() throws a DatabaseError. With embeddedRefuses
    // alone, any such error passes as long as it is not a syntax error.
    if (a.oracleError || a.embeddedRefuses) {
        try {
            run();
            // Reached only when run() returned, meaning the statement was answered.
            ADD_FAILURE() << "the statement was answered; expected an error";
        } catch (const DatabaseError& e) {
            if (a.oracleError) {
                // A substring match, so "ORA-01722" may sit anywhere in the message.
                EXPECT_NE(e.message().indexOf(QLatin1String(a.oracleError)), -1)
                    << e.message().toStdString();
            }
            // A refusal names what is missing, not a syntax error of a rewrite.
            EXPECT_EQ(e.message().indexOf(QLatin1String("syntax error")), -1)
                << e.message().toStdString();
        }
        // An error case has no rows to compare.
        return;
    }
    ASSERT_NO_THROW(run());
    // Compares the first column's name as Oracle gives it, for example "NVL(NULL,1)" with its
    // blank removed, or "1+2".
    if (a.column) {
        EXPECT_EQ(q.fields(0).fieldName().toStdString(), std::string(a.column));
    }
    std::size_t row = 0;
    // ASSERT_LT ends the test at the first extra row, and the EXPECT_EQ after the loop catches
    // missing rows. With an empty rows list, as in SysdateColumn's WHERE 1 = 0, the result must be
    // empty.
    for (q.first(); !q.eof(); q.next(), ++row) {
        ASSERT_LT(row, a.rows.size()) << "more rows than expected";
        // Rows are counted from 1 in failure messages.
        SCOPED_TRACE("row " + std::to_string(row + 1));
        expectValue(q.fields(0), a.rows[row]);
    }
    EXPECT_EQ(row, a.rows.size()) << "fewer rows than expected";
}

// Finding a type for a bound text (":P IS NULL" gives it none) asks the
// server, which may refuse the first guess: inside a transaction under way
// (the module's, or the one a block runs in) that refusal must not end it.
TEST(OracleAnswersInATransaction, AnUntypedParameterLeavesTheTransactionGoing) {
    const QString insertLayout =
        QStringLiteral("INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, "
                       "DESCRICAO) VALUES (5, 'Na transação')");
    const QString countLayouts =
        QStringLiteral("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC");
    {
        // A non-empty bound text makes the CASE give 0. The insert is then made after that query
        // and committed, and a count of 1 afterwards shows the insert was committed rather than
        // lost.
        SCOPED_TRACE("the module's transaction");
        test::TestDatabase tdb(false);
        Database& database = tdb.database();
        database.startTransaction();
        Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.sql().setText(
            QStringLiteral("SELECT CASE WHEN :P IS NULL THEN 1 ELSE 0 END X FROM DUAL"));
        q.paramByName(QStringLiteral("P")).setAsString(QStringLiteral("texto"));
        q.open();
        EXPECT_EQ(q.fields(0).asInteger(), 0);
        q.close();
        tdb.exec(insertLayout);
        database.commit();
        EXPECT_EQ(tdb.scalar(countLayouts).toInt(), 1);
    }
    {
        // A bound empty text counts as NULL, so the CASE sets the company to 7. GET_NO_DELETE then
        // giving 1 shows the block's second call also ran.
        SCOPED_TRACE("a block's own transaction");
        test::TestDatabase tdb(false);
        tdb.exec(QStringLiteral("BEGIN ZELTA.PKG_ZELTA.SET_EMPRESA(CASE WHEN :P IS NULL THEN 7 "
                                "ELSE 8 END); ZELTA.PKG_ZELTA.SET_PERMISSOES(0, 0, 1); END;"),
                 {{QStringLiteral("P"), ParamType::String, QString()}});
        EXPECT_EQ(
            tdb.scalar(QStringLiteral("SELECT ZELTA.PKG_ZELTA.GET_EMPRESA FROM DUAL")).toInt(), 7);
        EXPECT_EQ(
            tdb.scalar(QStringLiteral("SELECT ZELTA.PKG_ZELTA.GET_NO_DELETE FROM DUAL")).toInt(),
            1);
    }
}

// Every statement built from this names the table with its schema, since the test empties the
// search path on the server that has one.
const char* const kRows = " FROM ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO";

// Joins the select list, the FROM clause and the rest. For example, withRows("SELECT CHAVE", "
// ORDER BY CHAVE") gives "SELECT CHAVE FROM ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO ORDER BY
// CHAVE".
std::string withRows(const char* select, const char* rest = "") {
    return std::string(select) + kRows + rest;
}

// Kept alive for the whole run: the cases point into them.
const std::string kOrderAsc = withRows("SELECT ESPECIE", " ORDER BY ESPECIE");
// NULL sorts as the largest value, so in descending order A2's NULL ESPECIE comes first, then NF,
// CT, AV.
const std::string kOrderDesc = withRows("SELECT ESPECIE", " ORDER BY ESPECIE DESC");
// NULLS FIRST overrides the default for an ascending sort: NULL, AV, CT, NF.
const std::string kOrderNullsFirst = withRows("SELECT ESPECIE", " ORDER BY ESPECIE NULLS FIRST");
const std::string kOrderDescNullsLast =
    withRows("SELECT ESPECIE", " ORDER BY ESPECIE DESC NULLS LAST");
// Under DOCUMENTO DESC, A3's NULL comes first, then c (A4), b (A1), a (A2), which gives A3, A4,
// A1, A2.
const std::string kOrderTwoKeys = withRows("SELECT CHAVE", " ORDER BY DOCUMENTO DESC, ESPECIE");
// Sorts by the first selected column, DOCUMENTO: a, b, c, then NULL.
const std::string kOrderByPosition = withRows("SELECT DOCUMENTO", " ORDER BY 1");
// The browse form's sort: the marker lines and the quoted field name.
const std::string kBrowseSort =
    withRows("SELECT ESPECIE, CHAVE",
             "\n/* Clausula WHERE */\n/* Clausula ORDER BY */\nORDER BY \"ESPECIE\" DESC");
// UPPER('Expedição') is 'EXPEDIÇÃO', which matches only A1. 'RECEPÇÃO' and 'AÇÃO' lack
// "EXPEDIÇÃO", and A3's NULL never matches.
const std::string kUpperSearch =
    withRows("SELECT CHAVE", " WHERE UPPER(DESCRICAO_ERRO) LIKE :P ORDER BY CHAVE");
// '%ção%' is found in 'expedição', 'ação' and 'recepção', giving A1, A2 and A4. A3's NULL
// description is left out.
const std::string kLowerSearch =
    withRows("SELECT CHAVE", " WHERE LOWER(DESCRICAO_ERRO) LIKE :P ORDER BY CHAVE");
// The pattern needs 'ç' as the second character, and only 'ação' (A2) has one.
const std::string kLikeWildcards =
    withRows("SELECT CHAVE", " WHERE DESCRICAO_ERRO LIKE '_ç%' ORDER BY CHAVE");
// A numeric column compared with a text pattern: only company 3 starts with '3', which gives A3.
const std::string kLikeNumber =
    withRows("SELECT CHAVE", " WHERE CODIGO_EMPRESA LIKE '3%' ORDER BY CHAVE");
// The embedded server matches the stored form of a date, Oracle the session's
// date format: a pattern both agree on.
const std::string kLikeDate =
    withRows("SELECT COUNT(*)", " WHERE DATA LIKE '%2026%' AND DATA NOT LIKE '%1999%'");
// '' is NULL, so '= ''' is never true and the count is 0.
const std::string kEqualsEmpty = withRows("SELECT COUNT(*)", " WHERE DOCUMENTO = ''");
// Only A3 has a NULL DOCUMENTO, so the count is 1.
const std::string kEmptyIsNull = withRows("SELECT COUNT(*)", " WHERE DOCUMENTO IS NULL");
// NULL parts drop out: A2 gives "A2-a" (NULL ESPECIE) and A3 gives "A3-CT" (NULL DOCUMENTO).
const std::string kConcatColumns =
    withRows("SELECT CHAVE || '-' || ESPECIE || DOCUMENTO", " ORDER BY CHAVE");
// With D1 = 1 Jan and D2 = 31 Jan at midnight, A1 and A3 fall inside. A2 at 23:59 is past D2, and
// A4 is in February.
const std::string kBetweenDates =
    withRows("SELECT CHAVE", " WHERE DATA BETWEEN :D1 AND :D2 ORDER BY CHAVE");
const std::string kEqualsDate = withRows("SELECT CHAVE", " WHERE DATA = :D ORDER BY CHAVE");
// D2 + 1 moves the exclusive upper bound to 1 Feb at midnight. That takes in all of 31 Jan (A2 and
// A3) but not A4, which is exactly 1 Feb.
const std::string kDayRange =
    withRows("SELECT CHAVE", " WHERE DATA >= :D1 AND DATA < :D2 + 1 ORDER BY CHAVE");
// TRUNC drops A2's 23:59, so both A2 and A3 equal 31 Jan.
const std::string kTruncEquals = withRows("SELECT CHAVE", " WHERE TRUNC(DATA) = :D ORDER BY CHAVE");
// A2, A3 and A4 fall on or after 31 Jan, so the count is 3.
const std::string kDateLiteral = withRows("SELECT COUNT(*)", " WHERE DATA >= DATE '2026-01-31'");
// A2 minus 31 Jan at midnight is 23 h 59 min, which is 1439/1440 of a day.
const std::string kDateMinusDate = withRows("SELECT DATA - :D", " WHERE CHAVE = 'A2'");
// A2's 23:59 is cut to midnight of 31 Jan.
const std::string kTruncColumn = withRows("SELECT TRUNC(DATA)", " WHERE CHAVE = 'A2'");
// A2 written with its time: "31/01/2026 23:59:00".
const std::string kDateColumnToChar =
    withRows("SELECT TO_CHAR(DATA, 'DD/MM/YYYY HH24:MI:SS')", " WHERE CHAVE = 'A2'");

// Only A2's NULL ESPECIE becomes '-'.
const std::string kNvlColumn = withRows("SELECT NVL(ESPECIE, '-')", " ORDER BY CHAVE");
// The first result, CHAVE, is text, so the 0 comes back as the text "0". A2 (NULL) and A4 ('AV')
// take the default; A1 and A3 give their own keys.
const std::string kDecodeColumn =
    withRows("SELECT DECODE(ESPECIE, 'NF', CHAVE, 'CT', CHAVE, 0)", " ORDER BY CHAVE");
// Ordered by character codes, uppercase comes before lowercase: 'Expedição' (A1), 'Recepção' (A4),
// 'ação' (A2), then A3's NULL last.
const std::string kBinarySort = withRows("SELECT CHAVE", " ORDER BY DESCRICAO_ERRO, CHAVE");
// Run as `before` in the key cases, so the layout with key 9 exists only for them.
const char* const kLayoutNine = "INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC "
                                "(ID_LAYOUT_ARQUIVO_EXP_REC, DESCRICAO) VALUES (9, 'Nove')";
// Counts layouts whose key equals :P. The texts " 9 " and "9.0" find key 9, while "9.5" and the
// number 9.5 find none.
const std::string kKeyEquals = "SELECT COUNT(*) X FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE "
                               "ID_LAYOUT_ARQUIVO_EXP_REC = :P";

// Each case's name becomes its test name, so names must be unique.
INSTANTIATE_TEST_SUITE_P(
    Oracle, OracleAnswers,
    ::testing::Values(
        // Letter case of every letter, accents included.
        Answer{.name = "UpperAccents",
               .sql = "SELECT UPPER('ação straße') X FROM DUAL",
               .rows = {text("AÇÃO STRAßE")}},
        Answer{.name = "LowerAccents",
               .sql = "SELECT LOWER('EXPEDIÇÃO') X FROM DUAL",
               .rows = {text("expedição")}},
        Answer{.name = "Initcap",
               .sql = "SELECT INITCAP('joão DA silva-ÉVORA') X FROM DUAL",
               .rows = {text("João Da Silva-Évora")}},
        Answer{.name = "UpperSearch",
               .sql = kUpperSearch.c_str(),
               .binds = {{"P", text("%EXPEDIÇÃO%")}},
               .rows = {text("A1")}},
        Answer{.name = "LowerSearch",
               .sql = kLowerSearch.c_str(),
               .binds = {{"P", text("%ção%")}},
               .rows = {text("A1"), text("A2"), text("A4")}},
        Answer{.name = "LikeIsCaseSensitive",
               .sql = "SELECT COUNT(*) X FROM DUAL WHERE 'Expedição' LIKE 'exp%'",
               .rows = {0}},
        // A LIKE pattern has no escape character unless the statement names one:
        // a backslash is a letter, in the text and in the pattern.
        Answer{.name = "LikeBackslashInText",
               .sql = "SELECT COUNT(*) X FROM DUAL WHERE 'C:\\dados' LIKE 'C:\\d%'",
               .rows = {1}},
        Answer{.name = "LikeBackslashBound",
               .sql = "SELECT COUNT(*) X FROM DUAL WHERE 'a\\b' LIKE :P",
               .binds = {{"P", text("a\\b")}},
               .rows = {1}},
        Answer{.name = "LikePatternEndsInBackslash",
               .sql = "SELECT COUNT(*) X FROM DUAL WHERE 'C:\\' LIKE '%\\'",
               .rows = {1}},
        Answer{.name = "NotLikeBackslash",
               .sql = "SELECT COUNT(*) X FROM DUAL WHERE 'a\\b' NOT LIKE 'a\\b'",
               .rows = {0}},
        Answer{.name = "LikeWildcards", .sql = kLikeWildcards.c_str(), .rows = {text("A2")}},
        Answer{.name = "LikeExplicitEscape",
               .sql = "SELECT COUNT(*) X FROM DUAL WHERE '10%' LIKE '10!%' ESCAPE '!' AND '100' "
                      "NOT LIKE '10!%' ESCAPE '!' AND 'a_b' LIKE 'a\\_b' ESCAPE '\\'",
               .rows = {1}},
        Answer{.name = "LikeNumberColumn", .sql = kLikeNumber.c_str(), .rows = {text("A3")}},
        Answer{.name = "LikeDateColumn", .sql = kLikeDate.c_str(), .rows = {4}},

        // No empty text: '' is NULL, in literals, bound values and results.
        Answer{.name = "EmptyLiteralIsNull",
               .sql = "SELECT CASE WHEN '' IS NULL THEN 1 ELSE 0 END X FROM DUAL",
               .rows = {1}},
        Answer{.name = "NvlOfEmpty",
               .sql = "SELECT NVL('', 'vazio') X FROM DUAL",
               .rows = {text("vazio")}},
        Answer{.name = "LengthOfEmpty", .sql = "SELECT LENGTH('') X FROM DUAL", .rows = {null()}},
        Answer{.name = "EqualsEmptyMatchesNothing", .sql = kEqualsEmpty.c_str(), .rows = {0}},
        Answer{.name = "StoredEmptyIsNull", .sql = kEmptyIsNull.c_str(), .rows = {1}},
        Answer{.name = "BoundEmptyIsNull",
               .sql = "SELECT NVL(:P, 'nulo') X FROM DUAL",
               .binds = {{"P", text("")}},
               .rows = {text("nulo")}},
        Answer{.name = "SubstrPastTheEnd",
               .sql = "SELECT SUBSTR('abc', 4) X FROM DUAL",
               .rows = {null()}},
        Answer{.name = "SubstrFromZero",
               .sql = "SELECT SUBSTR('abcdef', 0, 2) X FROM DUAL",
               .rows = {text("ab")}},
        Answer{.name = "SubstrFromTheEnd",
               .sql = "SELECT SUBSTR('ação', -3, 2) X FROM DUAL",
               .rows = {text("çã")}},
        Answer{.name = "TrimToNothing", .sql = "SELECT TRIM('   ') X FROM DUAL", .rows = {null()}},
        Answer{.name = "ReplaceToNothing",
               .sql = "SELECT REPLACE('aa', 'a') X FROM DUAL",
               .rows = {null()}},
        Answer{
            .name = "Lpad", .sql = "SELECT LPAD('7', 3, '0') X FROM DUAL", .rows = {text("007")}},

        // Concatenation skips NULL; only NULL || NULL is NULL.
        Answer{.name = "ConcatNull", .sql = "SELECT 'A' || NULL X FROM DUAL", .rows = {text("A")}},
        Answer{.name = "ConcatOnlyNulls", .sql = "SELECT NULL || '' X FROM DUAL", .rows = {null()}},
        Answer{.name = "ConcatColumns",
               .sql = kConcatColumns.c_str(),
               .rows = {text("A1-NFb"), text("A2-a"), text("A3-CT"), text("A4-AVc")}},
        Answer{.name = "ConcatFunction",
               .sql = "SELECT CONCAT(NULL, 'b') X FROM DUAL",
               .rows = {text("b")}},
        Answer{.name = "ConcatNumberText",
               .sql = "SELECT 'x' || 0.5 || 'y' || 10 X FROM DUAL",
               .rows = {text("x.5y10")}},
        // || has the precedence of + and -, below * and /.
        Answer{.name = "ConcatAfterDivision",
               .sql = "SELECT 'Total: ' || 5/2 X FROM DUAL",
               .rows = {text("Total: 2.5")}},
        Answer{.name = "ConcatThenAdd", .sql = "SELECT '1' || 2 + 3 X FROM DUAL", .rows = {15}},
        Answer{.name = "ConcatThenAddNotANumber",
               .sql = "SELECT 'a' || 1 + 2 X FROM DUAL",
               .oracleError = "ORA-01722"},

        // Numbers are decimal: division is never an integer one.
        Answer{.name = "Division", .sql = "SELECT 5/2 X FROM DUAL", .rows = {2.5}},
        Answer{.name = "NegativeDivision", .sql = "SELECT -7/2 X FROM DUAL", .rows = {-3.5}},
        Answer{.name = "DivisionThenProduct", .sql = "SELECT 10/4*2 X FROM DUAL", .rows = {5}},
        Answer{.name = "DivisionOfColumns",
               .sql = "SELECT CODIGO_EMPRESA / 4 X FROM ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO "
                      "WHERE CHAVE = 'A2'",
               .rows = {0.5}},
        Answer{
            .name = "DivisionByZero", .sql = "SELECT 1/0 X FROM DUAL", .oracleError = "ORA-01476"},
        Answer{.name = "Precedence", .sql = "SELECT 2 + 3 * 4 - 1 X FROM DUAL", .rows = {13}},
        Answer{.name = "TextAsNumber", .sql = "SELECT '5' + 1 X FROM DUAL", .rows = {6}},
        Answer{.name = "TextNotANumber",
               .sql = "SELECT 'abc' + 1 X FROM DUAL",
               .oracleError = "ORA-01722"},
        Answer{.name = "TruncNumber", .sql = "SELECT TRUNC(-2.789, 1) X FROM DUAL", .rows = {-2.7}},
        Answer{
            .name = "RoundHalfAwayFromZero", .sql = "SELECT ROUND(-2.5) X FROM DUAL", .rows = {-3}},
        Answer{.name = "RoundDecimal", .sql = "SELECT ROUND(2.675, 2) X FROM DUAL", .rows = {2.68}},
        Answer{
            .name = "RoundToHundreds", .sql = "SELECT ROUND(1250, -2) X FROM DUAL", .rows = {1300}},
        Answer{.name = "ModSignOfDividend", .sql = "SELECT MOD(-7, 3) X FROM DUAL", .rows = {-1}},
        Answer{.name = "ModByZero", .sql = "SELECT MOD(7, 0) X FROM DUAL", .rows = {7}},
        Answer{
            .name = "ToCharNumber", .sql = "SELECT TO_CHAR(0.5) X FROM DUAL", .rows = {text(".5")}},
        Answer{.name = "ToCharNumberModel",
               .sql = "SELECT TO_CHAR(1234.5, 'FM999,990.00') X FROM DUAL",
               .rows = {text("1,234.50")}},
        Answer{.name = "ToCharLeadingZeros",
               .sql = "SELECT TO_CHAR(5, '000') X FROM DUAL",
               .rows = {text(" 005")}},
        Answer{.name = "ToCharNegative",
               .sql = "SELECT TO_CHAR(-5, '999') X FROM DUAL",
               .rows = {text("  -5")}},
        Answer{.name = "ToCharTooNarrow",
               .sql = "SELECT TO_CHAR(1234, '99') X FROM DUAL",
               .rows = {text("###")}},

        // Dates count in days; a date keeps its time of day.
        Answer{.name = "DateMinusDays",
               .sql = "SELECT TO_CHAR(TO_DATE('01/03/2024', 'DD/MM/YYYY') - 1, 'DD/MM/YYYY') X "
                      "FROM DUAL",
               .rows = {text("29/02/2024")}},
        Answer{.name = "DatePlusHour",
               .sql = "SELECT TO_CHAR(TO_DATE('31/12/2025 23:30:00', 'DD/MM/YYYY HH24:MI:SS') + "
                      "1/24, 'DD/MM/YYYY HH24:MI:SS') X FROM DUAL",
               .rows = {text("01/01/2026 00:30:00")}},
        Answer{.name = "NumberPlusDate",
               .sql = "SELECT 1 + TO_DATE('31/01/2026', 'DD/MM/YYYY') X FROM DUAL",
               .rows = {at(2026, 2, 1)}},
        Answer{.name = "DateMinusDate",
               .sql = "SELECT TO_DATE('01/03/2026', 'DD/MM/YYYY') - TO_DATE('01/02/2026', "
                      "'DD/MM/YYYY') X FROM DUAL",
               .rows = {28}},
        Answer{.name = "DateMinusDateFraction",
               .sql = kDateMinusDate.c_str(),
               .binds = {{"D", QDate(2026, 1, 31)}},
               .rows = {(23 * 60 + 59) / 1440.0}},
        Answer{.name = "DatePlusDate",
               .sql = "SELECT SYSDATE + SYSDATE X FROM DUAL",
               .oracleError = "ORA-00975"},
        Answer{.name = "SysdateMinusOne",
               .sql = "SELECT CASE WHEN SYSDATE - 1 < SYSDATE THEN 1 ELSE 0 END X FROM DUAL",
               .rows = {1}},
        Answer{.name = "TruncSysdate",
               .sql = "SELECT TO_CHAR(TRUNC(SYSDATE), 'HH24:MI:SS') X FROM DUAL",
               .rows = {text("00:00:00")}},
        Answer{.name = "TruncSysdateDays",
               .sql = "SELECT TRUNC(SYSDATE) - TRUNC(SYSDATE - 1) X FROM DUAL",
               .rows = {1}},
        Answer{.name = "TruncColumn", .sql = kTruncColumn.c_str(), .rows = {at(2026, 1, 31)}},
        Answer{.name = "TruncToMonth",
               .sql = "SELECT TRUNC(TO_DATE('31/01/2026', 'DD/MM/YYYY'), 'MM') X FROM DUAL",
               .rows = {at(2026, 1, 1)}},
        Answer{.name = "AddMonthsLastDay",
               .sql = "SELECT ADD_MONTHS(TO_DATE('31/01/2026', 'DD/MM/YYYY'), 1) X FROM DUAL",
               .rows = {at(2026, 2, 28)}},
        Answer{.name = "RoundDateAtNoon",
               .sql = "SELECT ROUND(TO_DATE('31/01/2026 12:00', 'DD/MM/YYYY HH24:MI')) X FROM "
                      "DUAL",
               .rows = {at(2026, 2, 1)}},
        // A date joins text in the session's date format.
        Answer{.name = "ConcatDate",
               .sql = "SELECT 'Dia ' || TO_DATE('05/01/2026', 'DD/MM/YYYY') X FROM DUAL",
               .rows = {text("Dia 05/01/2026")}},
        Answer{.name = "ToDateShortFormat",
               .sql = "SELECT TO_DATE('5/1/2026', 'DD/MM/YYYY') X FROM DUAL",
               .rows = {at(2026, 1, 5)}},
        Answer{.name = "ToDateWithTime",
               .sql = "SELECT TO_DATE('31/01/2026 23:59:58', 'DD/MM/YYYY HH24:MI:SS') X FROM "
                      "DUAL",
               .rows = {at(2026, 1, 31, 23, 59, 58)}},
        Answer{.name = "ToDateWithoutTheTime",
               .sql = "SELECT TO_DATE('31/01/2026', 'DD/MM/YYYY HH24:MI:SS') X FROM DUAL",
               .rows = {at(2026, 1, 31)}},
        Answer{.name = "ToDateNotAMonth",
               .sql = "SELECT TO_DATE('01/13/2026', 'DD/MM/YYYY') X FROM DUAL",
               .oracleError = "ORA-01843"},
        Answer{.name = "ToDateNotADay",
               .sql = "SELECT TO_DATE('31/02/2026', 'DD/MM/YYYY') X FROM DUAL",
               .oracleError = "ORA-01839"},
        Answer{.name = "ToDateTextLeft",
               .sql = "SELECT TO_DATE('31/01/2026 10:00', 'DD/MM/YYYY') X FROM DUAL",
               .oracleError = "ORA-01830"},
        Answer{.name = "ToDateNotANumber",
               .sql = "SELECT TO_DATE('xx/01/2026', 'DD/MM/YYYY') X FROM DUAL",
               .oracleError = "ORA-01858"},
        Answer{.name = "ToCharDateColumn",
               .sql = kDateColumnToChar.c_str(),
               .rows = {text("31/01/2026 23:59:00")}},
        Answer{.name = "ToCharTwelveHours",
               .sql = "SELECT TO_CHAR(TO_DATE('31/01/2026 13:05', 'DD/MM/YYYY HH24:MI'), "
                      "'HH:MI AM') X FROM DUAL",
               .rows = {text("01:05 PM")}},
        // Month and day names depend on the session's language.
        Answer{.name = "ToCharMonthName",
               .sql = "SELECT TO_CHAR(SYSDATE, 'MONTH') X FROM DUAL",
               .embeddedRefuses = true},
        // Number models with the session's separators are not read.
        Answer{.name = "ToNumberWithModel",
               .sql = "SELECT TO_NUMBER('12.5', '99D9') X FROM DUAL",
               .embeddedRefuses = true},
        // Bound dates compare with the stored ones to the second.
        Answer{.name = "BetweenBareDates",
               .sql = kBetweenDates.c_str(),
               .binds = {{"D1", QDate(2026, 1, 1)}, {"D2", QDate(2026, 1, 31)}},
               .rows = {text("A1"), text("A3")}},
        Answer{.name = "EqualsBareDate",
               .sql = kEqualsDate.c_str(),
               .binds = {{"D", QDate(2026, 1, 31)}},
               .rows = {text("A3")}},
        Answer{.name = "EqualsDateAndTime",
               .sql = kEqualsDate.c_str(),
               .binds = {{"D", at(2026, 1, 31, 23, 59)}},
               .rows = {text("A2")}},
        Answer{.name = "WholeDays",
               .sql = kDayRange.c_str(),
               .binds = {{"D1", QDate(2026, 1, 1)}, {"D2", QDate(2026, 1, 31)}},
               .rows = {text("A1"), text("A2"), text("A3")}},
        Answer{.name = "TruncEqualsBareDate",
               .sql = kTruncEquals.c_str(),
               .binds = {{"D", QDate(2026, 1, 31)}},
               .rows = {text("A2"), text("A3")}},
        Answer{.name = "DateLiteral", .sql = kDateLiteral.c_str(), .rows = {3}},

        // NULLs sort as the largest value, unless the statement says otherwise.
        Answer{.name = "NullsLastAscending",
               .sql = kOrderAsc.c_str(),
               .rows = {text("AV"), text("CT"), text("NF"), null()}},
        Answer{.name = "NullsFirstDescending",
               .sql = kOrderDesc.c_str(),
               .rows = {null(), text("NF"), text("CT"), text("AV")}},
        Answer{.name = "ExplicitNullsFirst",
               .sql = kOrderNullsFirst.c_str(),
               .rows = {null(), text("AV"), text("CT"), text("NF")}},
        Answer{.name = "ExplicitNullsLastDescending",
               .sql = kOrderDescNullsLast.c_str(),
               .rows = {text("NF"), text("CT"), text("AV"), null()}},
        Answer{.name = "NullsInEveryKey",
               .sql = kOrderTwoKeys.c_str(),
               .rows = {text("A3"), text("A4"), text("A1"), text("A2")}},
        Answer{.name = "NullsByPosition",
               .sql = kOrderByPosition.c_str(),
               .rows = {text("a"), text("b"), text("c"), null()}},
        Answer{.name = "BrowseTitleSort",
               .sql = kBrowseSort.c_str(),
               .rows = {null(), text("NF"), text("CT"), text("AV")}},

        // Column names, DUAL, quoting and calls.
        Answer{.name = "UserColumn",
               .sql = "select user from dual",
               .rows = {text("TESTE")},
               .column = "USER"},
        Answer{.name = "SysdateColumn",
               .sql = "select sysdate from dual where 1 = 0",
               .column = "SYSDATE"},
        Answer{.name = "ExpressionColumn",
               .sql = "select nvl(null, 1) from dual",
               .rows = {1},
               .column = "NVL(NULL,1)"},
        Answer{.name = "ArithmeticColumn",
               .sql = "select 1 + 2 from dual",
               .rows = {3},
               .column = "1+2"},
        Answer{.name = "DualAlias",
               .sql = "SELECT d.DUMMY FROM DUAL d",
               .rows = {text("X")},
               .column = "DUMMY"},
        Answer{.name = "DualHasOneRow", .sql = "SELECT COUNT(*) FROM SYS.DUAL", .rows = {1}},
        Answer{.name = "AlternativeQuoting",
               .sql = "SELECT q'[it's]' || q'{ :x }' X FROM DUAL",
               .rows = {text("it's :x ")}},
        Answer{
            .name = "NationalLiteral", .sql = "SELECT N'ação' X FROM DUAL", .rows = {text("ação")}},
        Answer{
            .name = "Minus", .sql = "SELECT 1 X FROM DUAL MINUS SELECT 2 FROM DUAL", .rows = {1}},
        Answer{.name = "NamedArguments",
               .sql = "select ZELTA.PKG_ZELTA.GET_EMPRESA from dual",
               .rows = {7},
               .before = "BEGIN ZELTA.PKG_ZELTA.SET_EMPRESA(P_CODIGO_EMPRESA => 7); END;"},
        Answer{.name = "Nvl2",
               .sql = "SELECT NVL2('', 'cheio', 'vazio') X FROM DUAL",
               .rows = {text("vazio")}},
        Answer{.name = "Greatest", .sql = "SELECT GREATEST(2, 10, 7) X FROM DUAL", .rows = {10}},
        Answer{.name = "LeastWithNull",
               .sql = "SELECT LEAST('b', NULL, 'a') X FROM DUAL",
               .rows = {null()}},
        // Constructs without an equivalent here.
        Answer{.name = "Rownum",
               .sql = "SELECT DUMMY FROM DUAL WHERE ROWNUM = 1",
               .rows = {text("X")},
               .embeddedRefuses = true},
        Answer{.name = "OldOuterJoin",
               .sql = "SELECT COUNT(*) FROM DUAL A, DUAL B WHERE A.DUMMY = B.DUMMY(+)",
               .rows = {1},
               .embeddedRefuses = true},
        Answer{.name = "DecodeNull",
               .sql = "SELECT DECODE(NULL, NULL, 'nulo', 'outro') X FROM DUAL",
               .rows = {text("nulo")}},

        // One type for an expression's results: the first one's.
        Answer{.name = "NvlTakesTheFirstType",
               .sql = "SELECT NVL('a', 1) X FROM DUAL",
               .rows = {text("a")}},
        Answer{.name = "NvlNumberOfText",
               .sql = "SELECT NVL(NULL, 1) X FROM DUAL",
               .rows = {text("1")}},
        Answer{.name = "NvlOfAColumn",
               .sql = kNvlColumn.c_str(),
               .rows = {text("NF"), text("-"), text("CT"), text("AV")}},
        Answer{.name = "DecodeResultsTakeTheFirstType",
               .sql = "SELECT DECODE(2, 1, 'um', 2) X FROM DUAL",
               .rows = {text("2")}},
        Answer{.name = "DecodeNumberAfterAColumn",
               .sql = kDecodeColumn.c_str(),
               .rows = {text("A1"), text("0"), text("A3"), text("0")}},
        Answer{.name = "Nvl2TakesTheFirstType",
               .sql = "SELECT NVL2(1, 'cheio', 0) X FROM DUAL",
               .rows = {text("cheio")}},
        // Text functions take any value as the text Oracle writes for it.
        Answer{.name = "InstrOccurrence",
               .sql = "SELECT INSTR('abcabc', 'c', 1, 2) X FROM DUAL",
               .rows = {6}},
        Answer{.name = "InstrBackwards",
               .sql = "SELECT INSTR('abcabc', 'bc', -1, 2) X FROM DUAL",
               .rows = {2}},
        Answer{.name = "InstrNotFound",
               .sql = "SELECT INSTR('abcabc', 'c', 4, 3) X FROM DUAL",
               .rows = {0}},
        Answer{.name = "TrimLeading",
               .sql = "SELECT TRIM(LEADING '0' FROM '007') X FROM DUAL",
               .rows = {text("7")}},
        Answer{.name = "TrimTrailingBlanks",
               .sql = "SELECT TRIM(TRAILING FROM ' a ') || '|' X FROM DUAL",
               .rows = {text(" a|")}},
        Answer{.name = "TrimBothToNothing",
               .sql = "SELECT TRIM('0' FROM '000') X FROM DUAL",
               .rows = {null()}},
        Answer{.name = "TrimSetOfMoreThanOne",
               .sql = "SELECT TRIM('01' FROM '0110') X FROM DUAL",
               .oracleError = "ORA-30001"},
        Answer{.name = "LpadNumber",
               .sql = "SELECT LPAD(7, 3, '0') X FROM DUAL",
               .rows = {text("007")}},
        Answer{.name = "LengthNumber", .sql = "SELECT LENGTH(12345) X FROM DUAL", .rows = {5}},
        Answer{.name = "SubstrNumber",
               .sql = "SELECT SUBSTR(20260115, 1, 4) X FROM DUAL",
               .rows = {text("2026")}},
        Answer{.name = "CastTextAsNumber",
               .sql = "SELECT CAST('12.50' AS NUMBER) + 1 X FROM DUAL",
               .rows = {13.5}},
        Answer{.name = "CastAsNumberWithScale",
               .sql = "SELECT CAST(2.675 AS NUMBER(5, 2)) X FROM DUAL",
               .rows = {2.68}},
        Answer{.name = "CastNotANumber",
               .sql = "SELECT CAST('doze' AS NUMBER) X FROM DUAL",
               .oracleError = "ORA-01722"},
        Answer{.name = "CastNumberAsText",
               .sql = "SELECT CAST(0.5 AS VARCHAR2(10)) X FROM DUAL",
               .rows = {text(".5")}},
        Answer{.name = "CastTextCutToItsLength",
               .sql = "SELECT CAST('ROAD-1234' AS VARCHAR2(8)) X FROM DUAL",
               .rows = {text("ROAD-123")}},
        Answer{.name = "SqrtInASum", .sql = "SELECT 1 + SQRT(4) X FROM DUAL", .rows = {3}},
        Answer{.name = "PowerAndCeil",
               .sql = "SELECT POWER(2, 10) - CEIL(2.1) X FROM DUAL",
               .rows = {1021}},
        // A bound text is NULL when empty, and a number where one is compared.
        Answer{.name = "BoundEmptyIsNullInACondition",
               .sql = "SELECT CASE WHEN :P IS NULL THEN 1 ELSE 0 END X FROM DUAL",
               .binds = {{"P", text("")}},
               .rows = {1}},
        Answer{.name = "BoundTextIsNotNull",
               .sql = "SELECT CASE WHEN :P IS NOT NULL THEN :P END X FROM DUAL",
               .binds = {{"P", text("x")}},
               .rows = {text("x")}},
        Answer{.name = "KeyAndAFractionalText",
               .sql = kKeyEquals.c_str(),
               .binds = {{"P", text("9.5")}},
               .rows = {0},
               .before = kLayoutNine},
        Answer{.name = "KeyAndAWholeNumberWrittenWithDecimals",
               .sql = kKeyEquals.c_str(),
               .binds = {{"P", text("9.0")}},
               .rows = {1},
               .before = kLayoutNine},
        Answer{.name = "KeyAndItsDigits",
               .sql = kKeyEquals.c_str(),
               .binds = {{"P", text(" 9 ")}},
               .rows = {1},
               .before = kLayoutNine},
        Answer{.name = "KeyAndAFractionalNumber",
               .sql = kKeyEquals.c_str(),
               .binds = {{"P", 9.5}},
               .rows = {0},
               .before = kLayoutNine},
        Answer{.name = "CurrvalBeforeNextval",
               .sql = "SELECT ZELTA_VEN.SQ_LAYOUT_EXP_REC_CAMPOS.CURRVAL X FROM DUAL",
               .oracleError = "ORA-08002"},
        Answer{.name = "NextvalOfNoSequence",
               .sql = "SELECT ZELTA_VEN.SQ_NADA.NEXTVAL X FROM DUAL",
               .oracleError = "ORA-02289"},
        Answer{.name = "DualForUpdate", .sql = "SELECT 1 X FROM DUAL FOR UPDATE", .rows = {1}},
        // Package state belongs to the session: a rollback leaves it as set.
        Answer{.name = "CompanyKeptAfterRollback",
               .sql = "SELECT ZELTA.PKG_ZELTA.GET_EMPRESA X FROM DUAL",
               .rows = {7},
               .before = "BEGIN ZELTA.PKG_ZELTA.SET_EMPRESA(7); END;",
               .rolledBack = true},
        Answer{.name = "PermissionsKeptAfterRollback",
               .sql = "SELECT ZELTA.PKG_ZELTA.GET_NO_DELETE X FROM DUAL",
               .rows = {1},
               .before = "BEGIN ZELTA.PKG_ZELTA.SET_PERMISSOES(0, 0, 1); END;",
               .rolledBack = true},
        Answer{.name = "FractionalCompanyKept",
               .sql = "SELECT ZELTA.PKG_ZELTA.GET_EMPRESA X FROM DUAL",
               .rows = {3.25},
               .before = "BEGIN ZELTA.PKG_ZELTA.SET_EMPRESA(3.25); END;",
               .rolledBack = true},
        // A block runs whole: an END of a CASE inside it is not the block's.
        Answer{.name = "BlockWithACase",
               .sql = "SELECT ZELTA.PKG_ZELTA.GET_EMPRESA X FROM DUAL",
               .rows = {7},
               .before = "BEGIN ZELTA.PKG_ZELTA.SET_EMPRESA(CASE WHEN 1 = 1 THEN 7 ELSE 8 END); "
                         "END;"},
        // Texts sort by their characters' codes (Oracle's binary sort), not
        // by a language's rules.
        Answer{.name = "BinarySort",
               .sql = kBinarySort.c_str(),
               .rows = {text("A1"), text("A4"), text("A2"), text("A3")}}),
    [](const ::testing::TestParamInfo<Answer>& info) { return std::string(info.param.name); });

} // namespace

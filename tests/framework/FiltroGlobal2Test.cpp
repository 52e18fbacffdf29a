#include "framework/C_FiltroGlobal2.h"
#include "tests/framework/FormTestFixture.h"

#include <QDir>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QToolButton>
#include <set>

using namespace zelta;
using namespace zelta::test;

namespace {

// One criterion row, held as text exactly as the dialog's Q_Criterio stores it. The tests use "E"
// and "OU" as connectors, and only ENTRE reads valor2.
struct Row {
    QString conector, campo, operador, valor1, valor2;
};

// A browse query over ZELTA_VEN.T_FILTRO with both markers, and the dialog
// driven the way the browse form drives it.
class FiltroGlobal2 : public FormFixture {
protected:
    // The five rows are chosen so that each operator has something to select. Row 5 has a NULL
    // CIDADE and an accented name. Rows 1 and 2 fall on the same day, but row 2 is at 15:30, so a
    // date equality at midnight tells them apart.
    void SetUp() override {
        FormFixture::SetUp();
        tdb->exec("CREATE TABLE ZELTA_VEN.T_FILTRO (ID NUMBER PRIMARY KEY, NOME VARCHAR2(40), "
                  "CIDADE VARCHAR2(40), DT DATE, VALOR NUMBER)");
        // A null cidade becomes an invalid QVariant, so the column stores SQL NULL rather than an
        // empty string. NULO needs that NULL to match row 5.
        const struct {
            int id;
            const char *nome, *cidade, *dt;
            double valor;
        } rows[] = {{1, "Ana", "Recife", "2024-01-05 00:00:00", 10},
                    {2, "Bruno", "Natal", "2024-01-05 15:30:00", 20},
                    {3, "Carla", "Recife", "2024-02-10 00:00:00", 30},
                    {4, "Davi", "Olinda", "2024-03-15 00:00:00", 40},
                    {5, "Élida", nullptr, "2024-03-16 00:00:00", 50}};
        for (const auto& r : rows)
            tdb->exec("INSERT INTO ZELTA_VEN.T_FILTRO VALUES (:id, :nome, :cidade, "
                      "TO_DATE(:dt, 'YYYY-MM-DD HH24:MI:SS'), :valor)",
                      {{"id", db::ParamType::Integer, r.id},
                       {"nome", db::ParamType::String, QString::fromUtf8(r.nome)},
                       {"cidade", db::ParamType::String,
                        r.cidade ? QVariant(QString::fromUtf8(r.cidade)) : QVariant()},
                       {"dt", db::ParamType::String, QString::fromLatin1(r.dt)},
                       {"valor", db::ParamType::Float, r.valor}});
        // main starts open on the standard statement, and each test filters or re-sets this same
        // query.
        main = std::make_unique<db::Query>();
        main->sql().setLines(baseSql());
        main->open();
    }
    // The query is released before the base fixture's teardown, which is the reverse of the order
    // SetUp builds them in.
    void TearDown() override {
        main.reset();
        FormFixture::TearDown();
    }
    static QStringList baseSql() {
        return {QStringLiteral("SELECT ID, NOME, CIDADE, DT, VALOR FROM ZELTA_VEN.T_FILTRO"),
                QStringLiteral("/* Clausula WHERE */"), QStringLiteral("/* Clausula ORDER BY */"),
                QStringLiteral("ORDER BY ID")};
    }
    // Each row is posted before returning, so the next append starts a new record instead of
    // overwriting an unposted one.
    static void addRow(db::Query& q, const Row& r) {
        q.append();
        q.fieldByName("CONECTOR").setAsString(r.conector);
        q.fieldByName("CAMPO").setAsString(r.campo);
        q.fieldByName("OPERADOR").setAsString(r.operador);
        q.fieldByName("VALOR1").setAsString(r.valor1);
        q.fieldByName("VALOR2").setAsString(r.valor2);
        q.post();
    }
    // Runs the dialog on `query` with these rows and OK; true when applied.
    bool filtra(db::Query& query, const std::vector<Row>& rows) {
        auto* dlg = ui::Form::create<TF_FiltroGlobal2>(nullptr);
        dlg->Q_Criterio->open();
        for (const Row& r : rows)
            addRow(*dlg->Q_Criterio, r);
        whenModal([](QWidget* w) { static_cast<TF_FiltroGlobal2*>(w)->B_OK->click(); },
                  QStringLiteral("F_FiltroGlobal2"));
        dlg->Filtro(query);
        const bool ok = dlg->OK;
        ui::Form::destroyForm(dlg);
        return ok;
    }
    // Walks the query from first to eof, so it returns the IDs in the statement's own order and
    // leaves the cursor at eof.
    static std::vector<int> ids(db::Query& q) {
        std::vector<int> r;
        for (q.first(); !q.eof(); q.next())
            r.push_back(static_cast<int>(q.fieldByName("ID").asInteger()));
        return r;
    }
    std::unique_ptr<db::Query> main;
};

TEST_F(FiltroGlobal2, OperatorsSelectTheRowsTheirValuesBindAndTheStatementReadsAsWritten) {
    using V = std::vector<int>;
    struct Case {
        Row row;
        const char* line; // the criterion line as composed
        V ids;
    };
    // Traced results show how values are read. " Ana " selects row 1, so typed values are trimmed.
    // "20,5" with MENOR gives IDs 1 and 2, so a comma is taken as the decimal separator. ENTRE on
    // DT from 05/01 to 10/02 includes row 2 at 15:30 and row 3 at midnight of 10/02. NULO ignores
    // its "x" value, binds nothing and leaves a trailing space on its line. FINALIZADO "a" selects
    // Ana, Carla and Élida.
    const Case cases[] = {
        {{"E", "NOME", "IGUAL", " Ana ", ""}, "  \"NOME\" = :FILTRO_1", {1}},
        {{"", "ID", "DIFERENTE", "2", ""}, "  \"ID\" <> :FILTRO_1", {1, 3, 4, 5}},
        {{"", "VALOR", "MAIOR", "30", ""}, "  \"VALOR\" > :FILTRO_1", {4, 5}},
        {{"", "VALOR", "MAIOR IGUAL", "30", ""}, "  \"VALOR\" >= :FILTRO_1", {3, 4, 5}},
        {{"", "VALOR", "MENOR", "20,5", ""}, "  \"VALOR\" < :FILTRO_1", {1, 2}},
        {{"", "VALOR", "MENOR IGUAL", "20", ""}, "  \"VALOR\" <= :FILTRO_1", {1, 2}},
        {{"", "NOME", "CONTENDO", "ar", ""}, "  \"NOME\" LIKE :FILTRO_1", {3}},
        {{"", "NOME", "INICIADO", "B", ""}, "  \"NOME\" LIKE :FILTRO_1", {2}},
        {{"", "NOME", "FINALIZADO", "a", ""}, "  \"NOME\" LIKE :FILTRO_1", {1, 3, 5}},
        {{"", "ID", "CONTENDO", "3", ""}, "  \"ID\" LIKE :FILTRO_1", {3}},
        {{"", "ID", "ENTRE", "2", "4"}, "  \"ID\" BETWEEN :FILTRO_1 AND :FILTRO_2", {2, 3, 4}},
        {{"", "DT", "ENTRE", "05/01/2024", "10/02/2024"},
         "  \"DT\" BETWEEN :FILTRO_1 AND :FILTRO_2",
         {1, 2, 3}},
        // A date selects that day at midnight, as the ERP's server compares dates.
        {{"", "DT", "IGUAL", "5/1/2024", ""}, "  \"DT\" = :FILTRO_1", {1}},
        {{"", "ID", "DENTRO", " 1 ,4,5", ""},
         "  \"ID\" IN (:FILTRO_1, :FILTRO_2, :FILTRO_3)",
         {1, 4, 5}},
        {{"", "CIDADE", "DENTRO", "Natal, Olinda", ""},
         "  \"CIDADE\" IN (:FILTRO_1, :FILTRO_2)",
         {2, 4}},
        // Each date of the list is a date, at midnight like the others.
        {{"", "DT", "DENTRO", "05/01/2024, 16/3/2024", ""},
         "  \"DT\" IN (:FILTRO_1, :FILTRO_2)",
         {1, 5}},
        {{"", "CIDADE", "NULO", "x", ""}, "  \"CIDADE\" IS NULL ", {5}},
    };
    // The statement is reset and reopened for each case, so every case filters the plain query and
    // not the one the previous case left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        main->sql().setLines(baseSql());
        main->open();
        // ASSERT ends the whole test on a refused case, because the lines and rows checked next
        // would mean nothing after a refusal.
        ASSERT_TRUE(filtra(*main, {c.row}));
        ASSERT_TRUE(main->active());
        // The WHERE marker stays in the statement, and "WHERE " becomes its own line between the
        // marker and the criterion.
        const QStringList expected = {
            QStringLiteral("SELECT ID, NOME, CIDADE, DT, VALOR FROM ZELTA_VEN.T_FILTRO"),
            QStringLiteral("/* Clausula WHERE */"),
            QStringLiteral("WHERE "),
            QString::fromUtf8(c.line),
            QStringLiteral("/* Clausula ORDER BY */"),
            QStringLiteral("ORDER BY ID")};
        EXPECT_EQ(main->sql().lines(), expected);
        EXPECT_EQ(ids(*main), c.ids);
    }
    // No case of the table may raise an error message, even one whose result rows happened to
    // match.
    EXPECT_TRUE(errors().empty());
}

// Lines are emitted in order with their connectors, and SQL binds AND tighter than OR. The first
// table therefore reads ID=1 OR (NOME='Bruno' AND CIDADE='Natal') and returns 1 and 2. The second
// table filters the already-filtered main. It gives only 1, because Bruno lives in Natal, not
// Recife, and that shows the earlier criteria were replaced and not added to.
TEST_F(FiltroGlobal2, ConnectorsFollowSqlPrecedenceAndTheFirstOneIsIgnored) {
    // A = 1 OR (B = 2 AND C = 3): ID 1 by the first row alone, 2 only when
    // both of the last two hold.
    ASSERT_TRUE(filtra(*main, {{"OU", "ID", "IGUAL", "1", ""},
                               {"OU", "NOME", "IGUAL", "Bruno", ""},
                               {"E", "CIDADE", "IGUAL", "Natal", ""}}));
    EXPECT_EQ(ids(*main), (std::vector<int>{1, 2}));
    // The first row's "OU" leaves no prefix on its line. Every later line starts with its
    // connector, followed by the two-space indent every criterion carries.
    EXPECT_EQ(main->sql()[3], QStringLiteral("  \"ID\" = :FILTRO_1"));
    EXPECT_EQ(main->sql()[4], QStringLiteral("OR  \"NOME\" = :FILTRO_2"));
    EXPECT_EQ(main->sql()[5], QStringLiteral("AND  \"CIDADE\" = :FILTRO_3"));
    ASSERT_TRUE(filtra(*main, {{"E", "ID", "IGUAL", "1", ""},
                               {"OU", "NOME", "IGUAL", "Bruno", ""},
                               {"E", "CIDADE", "IGUAL", "Recife", ""}}));
    EXPECT_EQ(ids(*main), (std::vector<int>{1}));
}

// Each case must raise exactly one "Erro no Critério de Seleção!" and must leave the statement
// text, the open state and the returned rows as they were before the call.
TEST_F(FiltroGlobal2, AFailedTestChangesNothing) {
    struct Case {
        const char* name;
        QStringList sql; // empty: the standard statement
        std::vector<Row> rows;
    };
    // ownOrder has an ORDER BY but no markers, and ownWhere has its own WHERE but no markers. The
    // dialog refuses both, and for ownWhere it does so even with no criterion rows at all.
    const QStringList ownOrder = {
        QStringLiteral("SELECT ID, NOME, CIDADE, DT, VALOR FROM ZELTA_VEN.T_FILTRO"),
        QStringLiteral("ORDER BY ID")};
    const QStringList ownWhere = {
        QStringLiteral("SELECT ID, NOME, CIDADE, DT, VALOR FROM ZELTA_VEN.T_FILTRO"),
        QStringLiteral("WHERE ID > 0")};
    const Case cases[] = {
        {"letters for a number", {}, {{"", "ID", "IGUAL", "abc", ""}}},
        {"letters in a number range", {}, {{"", "VALOR", "ENTRE", "1", "x"}}},
        {"letters in a number list", {}, {{"", "ID", "DENTRO", "1,a", ""}}},
        {"ENTRE without its second value", {}, {{"", "NOME", "ENTRE", "A", ""}}},
        {"DENTRO with an empty element", {}, {{"", "NOME", "DENTRO", "Ana,,Bruno", ""}}},
        {"DENTRO with nothing", {}, {{"", "NOME", "DENTRO", "", ""}}},
        {"a field the query does not have", {}, {{"", "XYZ", "IGUAL", "1", ""}}},
        {"own ORDER BY without the marker", ownOrder, {{"", "ID", "IGUAL", "1", ""}}},
        {"own WHERE without markers", ownWhere, {{"", "ID", "IGUAL", "1", ""}}},
        {"own WHERE without markers, no rows", ownWhere, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorded boxes are cleared so that this case's message is checked on its own,
        // without messages left over from earlier cases.
        dialogs.boxes.clear();
        main->sql().setLines(c.sql.isEmpty() ? baseSql() : c.sql);
        main->open();
        // Text and rows are captured after the reopen, so the comparison below is made against
        // this case's own starting statement.
        const QStringList before = main->sql().lines();
        const std::vector<int> rowsBefore = ids(*main);
        EXPECT_FALSE(filtra(*main, c.rows));
        ASSERT_EQ(errors(), std::vector<QString>{QStringLiteral("Erro no Critério de Seleção!")});
        EXPECT_EQ(main->sql().lines(), before);
        EXPECT_TRUE(main->active());
        EXPECT_EQ(ids(*main), rowsBefore);
    }
}

// Each case holds one unreadable date: an impossible day, an ISO-style date, a word as ENTRE's
// second value, or one bad element in a DENTRO list. CONTENDO on a date column also counts,
// because its pattern "01/2024" is not read as a date.
TEST_F(FiltroGlobal2, AnUnreadableDateStopsWithTheDateMessage) {
    const std::vector<Row> cases[] = {
        {{"", "DT", "IGUAL", "31/02/2024", ""}},
        {{"", "DT", "IGUAL", "2024-01-05", ""}},
        {{"", "DT", "ENTRE", "01/01/2024", "amanhã"}},
        {{"", "DT", "DENTRO", "05/01/2024, 31/02/2024", ""}},
        // The pattern of a LIKE is no date.
        {{"", "DT", "CONTENDO", "01/2024", ""}},
    };
    // main is never reopened inside this loop, so after each case the statement must still equal
    // baseSql.
    for (const auto& rows : cases) {
        SCOPED_TRACE(rows.front().valor1.toStdString());
        dialogs.boxes.clear();
        EXPECT_FALSE(filtra(*main, rows));
        // Exactly one box appears, and it is the date message of kind Error, so no general
        // criterion error is shown as well.
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].text,
                  QStringLiteral("Data Inválida!\n\rFormato válido : DD/MM/AAAA"));
        EXPECT_EQ(dialogs.boxes[0].kind, ui::MessageKind::Error);
        EXPECT_EQ(main->sql().lines(), baseSql());
    }
}

// The query is given its own descending sort and is not reopened here, because Filtro reopens it.
// Recife rows then come back as 3 (Carla) before 1 (Ana).
TEST_F(FiltroGlobal2, NoRowsRemoveTheFilterAndTheSortSectionStays) {
    main->sql().setLines({QStringLiteral("SELECT ID, NOME, CIDADE, DT, VALOR FROM "
                                         "ZELTA_VEN.T_FILTRO"),
                          QStringLiteral("/* Clausula WHERE */"),
                          QStringLiteral("/* Clausula ORDER BY */"),
                          QStringLiteral("ORDER BY \"NOME\" DESC")});
    ASSERT_TRUE(filtra(*main, {{"", "CIDADE", "IGUAL", "Recife", ""}}));
    EXPECT_EQ(ids(*main), (std::vector<int>{3, 1}));
    // Applying no rows removes the WHERE marker, "WHERE " and the criterion, plus every :FILTRO_n
    // parameter, so the count drops to zero. The ORDER BY marker and its sort stay in place.
    ASSERT_TRUE(filtra(*main, {}));
    EXPECT_EQ(main->sql().lines(),
              (QStringList{QStringLiteral("SELECT ID, NOME, CIDADE, DT, VALOR FROM "
                                          "ZELTA_VEN.T_FILTRO"),
                           QStringLiteral("/* Clausula ORDER BY */"),
                           QStringLiteral("ORDER BY \"NOME\" DESC")}));
    EXPECT_EQ(ids(*main), (std::vector<int>{5, 4, 3, 2, 1}));
    EXPECT_EQ(main->params().count(), 0);
}

// The query binds its own :PMIN and :PNOME inside a subquery. VALOR >= 20 and NOME <> 'Davi' leave
// IDs 2, 3 and 5. The city list then keeps 2 (Natal) and 3 (Recife), while 5 drops out for its
// NULL city.
TEST_F(FiltroGlobal2, TheQuerysOwnParametersKeepTheirValues) {
    main->sql().setLines(
        {QStringLiteral("SELECT * FROM (SELECT ID, NOME, CIDADE, DT, VALOR FROM "
                        "ZELTA_VEN.T_FILTRO WHERE VALOR >= :PMIN AND NOME <> :PNOME) T"),
         QStringLiteral("/* Clausula WHERE */"), QStringLiteral("/* Clausula ORDER BY */"),
         QStringLiteral("ORDER BY ID")});
    main->paramByName("PMIN").setAsFloat(20);
    main->paramByName("PNOME").setAsString(QStringLiteral("Davi"));
    main->open();
    ASSERT_TRUE(filtra(*main, {{"", "CIDADE", "DENTRO", "Recife,Olinda,Natal", ""}}));
    EXPECT_EQ(ids(*main), (std::vector<int>{2, 3}));
    // Again, over the earlier filter's parameters.
    ASSERT_TRUE(filtra(*main, {{"", "ID", "MAIOR", "2", ""}}));
    EXPECT_EQ(ids(*main), (std::vector<int>{3, 5}));
    ASSERT_EQ(main->params().count(), 3);
    EXPECT_EQ(main->paramByName("PMIN").value().toDouble(), 20.0);
    EXPECT_EQ(main->paramByName("PNOME").value().toString(), QStringLiteral("Davi"));
    // A failed test keeps them too.
    EXPECT_FALSE(filtra(*main, {{"", "ID", "MAIOR", "dois", ""}}));
    EXPECT_EQ(ids(*main), (std::vector<int>{3, 5}));
}

// Many random criteria rows with hostile values: none of the typed text ever
// reaches the statement, and the rows are those the criteria select.
TEST_F(FiltroGlobal2, TypedValuesNeverReachTheStatementText) {
    // The column name contains a double quote, written "NO""ME" in SQL. campo below holds the raw
    // name NO"ME, so the dialog must double that quote when it quotes the identifier, as the regex
    // at the end of each round expects.
    tdb->exec("CREATE TABLE ZELTA_VEN.T_HOSTIL (ID NUMBER PRIMARY KEY, \"NO\"\"ME\" "
              "VARCHAR2(60))");
    // The fragments cover quote characters, comment and statement delimiters, the LIKE wildcards %
    // and _, a bind-style :X, a non-ASCII letter and a backslash.
    const QStringList pieces = {
        QStringLiteral("'"),       QStringLiteral("''"),   QStringLiteral("\""),
        QStringLiteral("--"),      QStringLiteral(";"),    QStringLiteral("%"),
        QStringLiteral("_"),       QStringLiteral("/*"),   QStringLiteral("*/"),
        QStringLiteral(" OR 1=1"), QStringLiteral("DROP"), QStringLiteral("UNION SELECT"),
        QStringLiteral(":X"),      QStringLiteral("a"),    QStringLiteral("Ç"),
        QStringLiteral("\\")};
    // A fixed seed makes every run draw the same values, so a failing round can be reproduced
    // exactly.
    QRandomGenerator rng(12);
    // One to four fragments are joined, trimmed, cut to 30 characters and trimmed again, because
    // the cut can expose a space. Stored names then carry no edge spaces that the dialog's
    // trimming of typed values would make compare differently.
    auto randomText = [&] {
        QString t;
        const int n = 1 + int(rng.bounded(4));
        for (int i = 0; i < n; ++i)
            t += pieces[int(rng.bounded(pieces.size()))];
        t = t.trimmed().left(30).trimmed();
        return t.isEmpty() ? QStringLiteral("x'") : t;
    };
    // Row i+1 is stored at stored[i], and the expected IDs are built from that pairing.
    QStringList stored;
    for (int i = 1; i <= 40; ++i) {
        stored << randomText();
        tdb->exec("INSERT INTO ZELTA_VEN.T_HOSTIL VALUES (:id, :n)",
                  {{"id", db::ParamType::Integer, i}, {"n", db::ParamType::String, stored.last()}});
    }
    db::Query q;
    q.sql().setLines({QStringLiteral("SELECT ID, \"NO\"\"ME\" FROM ZELTA_VEN.T_HOSTIL"),
                      QStringLiteral("/* Clausula WHERE */"),
                      QStringLiteral("/* Clausula ORDER BY */"), QStringLiteral("ORDER BY ID")});
    q.open();
    const QString campo = QStringLiteral("NO\"ME");
    for (int round = 0; round < 60; ++round) {
        // One to three rows joined by AND: the expected rows are computed here.
        std::vector<Row> rows;
        QStringList typed;
        std::vector<std::function<bool(const QString&)>> tests;
        // Every row uses "E", so a stored name is expected exactly when every test in tests
        // accepts it.
        const int n = 1 + int(rng.bounded(3));
        for (int k = 0; k < n; ++k) {
            // Draws 0 to 4 pick IGUAL, DIFERENTE, CONTENDO, DENTRO and INICIADO, the last one
            // through default.
            const int op = int(rng.bounded(5));
            // Often a value that exists, so rows do come back.
            const QString v =
                rng.bounded(2) ? stored[int(rng.bounded(stored.size()))] : randomText();
            // w is up to two characters from index 1, trimmed, and falls back to all of v when
            // that is empty. For example, "' OR 1=1" gives " O" and then "O", while "a" gives an
            // empty string and so w is "a".
            const QString w = v.mid(1, 2).trimmed().isEmpty() ? v : v.mid(1, 2).trimmed();
            switch (op) {
            case 0:
                rows.push_back({"E", campo, "IGUAL", v, ""});
                typed << v;
                tests.push_back([v](const QString& s) { return s == v; });
                break;
            case 1:
                rows.push_back({"E", campo, "DIFERENTE", v, ""});
                typed << v;
                tests.push_back([v](const QString& s) { return s != v; });
                break;
            case 2: {
                rows.push_back({"E", campo, "CONTENDO", w, ""});
                typed << w;
                // % and _ typed by the user keep their LIKE meaning.
                QString re = QRegularExpression::escape(w);
                re.replace(QStringLiteral("%"), QStringLiteral(".*"))
                    .replace(QStringLiteral("_"), QStringLiteral("."));
                re.replace(QStringLiteral("\\.*"), QStringLiteral(".*"))
                    .replace(QStringLiteral("\\."), QStringLiteral("."));
                // DotMatchesEverythingOption lets the wildcards span any character, and the
                // leading and trailing .* make the pattern a "contains" test.
                const QRegularExpression rx(QStringLiteral("^.*") + re + QStringLiteral(".*$"),
                                            QRegularExpression::DotMatchesEverythingOption);
                tests.push_back([rx](const QString& s) { return rx.match(s).hasMatch(); });
                break;
            }
            case 3: {
                // The second list value is always a stored name, so DENTRO usually hits at least
                // one row.
                const QString v2 = stored[int(rng.bounded(stored.size()))];
                QString list = v + QStringLiteral(",") + v2;
                rows.push_back({"E", campo, "DENTRO", list, ""});
                typed << v << v2;
                const QString a = v.trimmed(), b = v2.trimmed();
                // A list element that is empty after trimming, or that contains a comma, would
                // change how the dialog splits the list. Such a draw is undone in rows and typed,
                // and k is decremented so the round still gets n rows.
                const bool clean =
                    !a.isEmpty() && !b.isEmpty() && !v.contains(',') && !v2.contains(',');
                if (!clean) {
                    rows.pop_back();
                    typed.removeLast();
                    typed.removeLast();
                    --k;
                    continue;
                }
                // The dialog compares the trimmed elements, so the expectation uses a and b and
                // not v and v2.
                tests.push_back([a, b](const QString& s) { return s == a || s == b; });
                break;
            }
            default:
                // INICIADO uses the same pattern translation as CONTENDO, but anchored at the
                // start only.
                rows.push_back({"E", campo, "INICIADO", w, ""});
                typed << w;
                tests.push_back([w](const QString& s) {
                    QString re = QRegularExpression::escape(w);
                    re.replace(QStringLiteral("%"), QStringLiteral(".*"))
                        .replace(QStringLiteral("_"), QStringLiteral("."));
                    re.replace(QStringLiteral("\\.*"), QStringLiteral(".*"))
                        .replace(QStringLiteral("\\."), QStringLiteral("."));
                    return QRegularExpression(QStringLiteral("^") + re + QStringLiteral(".*$"),
                                              QRegularExpression::DotMatchesEverythingOption)
                        .match(s)
                        .hasMatch();
                });
            }
        }
        SCOPED_TRACE(typed.join(QStringLiteral(" | ")).toStdString());
        ASSERT_TRUE(filtra(q, rows));
        // The statement holds only the composed lines and placeholders.
        QStringList criteria = q.sql().lines().mid(3, n);
        // Each line may hold only an optional AND, the quoted identifier with its doubled quote,
        // an operator, and one placeholder or a two-placeholder list. Any typed text that reached
        // the statement would break the match.
        for (const QString& line : criteria)
            EXPECT_TRUE(QRegularExpression(
                            QStringLiteral("^(AND)?  \"NO\"\"ME\" (=|<>|LIKE|IN) "
                                           "(:FILTRO_\\d+|\\(:FILTRO_\\d+, :FILTRO_\\d+\\))$"))
                            .match(line)
                            .hasMatch())
                << line.toStdString();
        // The expected IDs ascend, just as ORDER BY ID returns the rows.
        std::vector<int> expected;
        for (int i = 0; i < stored.size(); ++i) {
            bool all = true;
            for (const auto& t : tests)
                all = all && t(stored[i]);
            if (all) expected.push_back(i + 1);
        }
        EXPECT_EQ(ids(q), expected);
    }
    EXPECT_TRUE(errors().empty());
}

} // namespace

namespace {

// The dialog as the user works it: keys and clicks only.
// Esc in an open drop-down of a criterion closes the list, not the dialog.
TEST_F(FiltroGlobal2, EscInAnOpenDropDownClosesOnlyTheList) {
    // The callback opens the operator list of a new row and sends Escape to whichever widget of
    // the popup has focus. After processing events it records whether the popup is gone and
    // whether the dialog is still visible, then cancels.
    bool listaFechada = false, aberto = false;
    whenModal(
        [&](QWidget* w) {
            auto* dlg = static_cast<TF_FiltroGlobal2*>(w);
            activate(dlg);
            QTest::mouseClick(dlg->DBNavigator1->insertButton(), Qt::LeftButton);
            dlg->DBComboBox2->setFocus();
            dlg->DBComboBox2->showPopup();
            // The popup must be open; otherwise the Escape below would reach the dialog itself and
            // the check would prove nothing.
            QWidget* popup = QApplication::activePopupWidget();
            ASSERT_NE(popup, nullptr);
            QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, Qt::Key_Escape);
            QApplication::processEvents();
            listaFechada = QApplication::activePopupWidget() == nullptr;
            aberto = dlg->isVisible();
            QTest::mouseClick(dlg->B_Cancela, Qt::LeftButton);
        },
        QStringLiteral("F_FiltroGlobal2"));
    auto* dlg = ui::Form::create<TF_FiltroGlobal2>(nullptr);
    dlg->Filtro(*main);
    ui::Form::destroyForm(dlg);
    EXPECT_TRUE(listaFechada);
    EXPECT_TRUE(aberto) << "Esc in the drop-down closed the dialog";
}

// Checks the dialog's fixed layout, the field list taken from main's columns in their order, and
// how the operator drives the two value edits.
TEST_F(FiltroGlobal2, TheDialogEditsRowsByItsRules) {
    bool ran = false;
    int result = -1;
    whenModal(
        [&](QWidget* w) {
            ran = true;
            auto* dlg = static_cast<TF_FiltroGlobal2*>(w);
            activate(dlg);
            EXPECT_EQ(dlg->size(), QSize(602, 309));
            EXPECT_EQ(dlg->DBCtrlGrid1->rowCount(), 8);
            EXPECT_EQ(dlg->DBCtrlGrid1->panel(0)->size(), QSize(583, 29));
            // The navigator has only two buttons, and the test uses them as insert and delete.
            EXPECT_EQ(dlg->DBNavigator1->findChildren<QToolButton*>().size(), 2);
            EXPECT_EQ(dlg->Label5->text(), QStringLiteral("Critério de Seleção"));
            QStringList campos;
            for (int i = 0; i < dlg->DBComboBox1->count(); ++i)
                campos << dlg->DBComboBox1->itemText(i);
            EXPECT_EQ(campos, (QStringList{"ID", "NOME", "CIDADE", "DT", "VALOR"}));
            db::Query& q = *dlg->Q_Criterio;

            // A new row: "E", "IGUAL" and the query's first field.
            QTest::mouseClick(dlg->DBNavigator1->insertButton(), Qt::LeftButton);
            EXPECT_EQ(q.fieldByName("CONECTOR").asString(), "E");
            EXPECT_EQ(q.fieldByName("OPERADOR").asString(), "IGUAL");
            EXPECT_EQ(q.fieldByName("CAMPO").asString(), "ID");
            EXPECT_TRUE(dlg->DBEdit1->isVisible());
            QTest::mouseClick(dlg->DBEdit1, Qt::LeftButton);
            EXPECT_FALSE(dlg->DBEdit1->isReadOnly());
            EXPECT_EQ(dlg->DBEdit1->cursor().shape(), Qt::IBeamCursor);
            QTest::keyClicks(dlg->DBEdit1, "1");
            // The second value takes text only for ENTRE.
            QTest::mouseClick(dlg->DBEdit2, Qt::LeftButton);
            EXPECT_TRUE(dlg->DBEdit2->isReadOnly());
            EXPECT_EQ(dlg->DBEdit2->cursor().shape(), Qt::ForbiddenCursor);
            EXPECT_EQ(q.fieldByName("VALOR1").asString(), "1");

            // ENTRE opens the second value; NULO clears both and locks the first.
            dlg->DBComboBox2->setFocus();
            // Typing "EN" into the operator combo picks ENTRE. End then picks NULO, which clears
            // both values and locks DBEdit1. Home picks CONTENDO, so CONTENDO is first in the list
            // and NULO last.
            QTest::keyClicks(dlg->DBComboBox2, "EN");
            EXPECT_EQ(q.fieldByName("OPERADOR").asString(), "ENTRE");
            QTest::mouseClick(dlg->DBEdit2, Qt::LeftButton);
            EXPECT_FALSE(dlg->DBEdit2->isReadOnly());
            QTest::keyClicks(dlg->DBEdit2, "3");
            dlg->DBComboBox2->setFocus();
            EXPECT_EQ(q.fieldByName("VALOR2").asString(), "3");
            QTest::keyClick(dlg->DBComboBox2, Qt::Key_End);
            EXPECT_EQ(q.fieldByName("OPERADOR").asString(), "NULO");
            EXPECT_EQ(q.fieldByName("VALOR1").asString(), "");
            EXPECT_EQ(q.fieldByName("VALOR2").asString(), "");
            EXPECT_EQ(dlg->DBEdit1->text(), "");
            QTest::mouseClick(dlg->DBEdit1, Qt::LeftButton);
            EXPECT_TRUE(dlg->DBEdit1->isReadOnly());
            EXPECT_EQ(dlg->DBEdit1->cursor().shape(), Qt::ForbiddenCursor);
            // Away from ENTRE the second value is cleared.
            QTest::keyClick(dlg->DBComboBox2, Qt::Key_Home);
            EXPECT_EQ(q.fieldByName("OPERADOR").asString(), "CONTENDO");

            // A second row; the first one's panel shows its values as text.
            QTest::mouseClick(dlg->DBNavigator1->insertButton(), Qt::LeftButton);
            // The inserted row is posted so that recordCount counts it.
            q.post();
            EXPECT_EQ(q.recordCount(), 2);
            // The live editors sit in the current row's panel, so the other panel is the one that
            // shows its values as plain text. Column 2 of that text is the operator.
            const int other = dlg->DBCtrlGrid1->panel(0)->isAncestorOf(dlg->DBEdit1) ? 1 : 0;
            EXPECT_EQ(dlg->DBCtrlGrid1->shownText(other, 2), "CONTENDO");
            // Clicking a panel makes its row current; delete asks nothing.
            QTest::mouseClick(dlg->DBCtrlGrid1->panel(other), Qt::LeftButton, {}, QPoint(1, 1));
            EXPECT_EQ(q.fieldByName("OPERADOR").asString(), "CONTENDO");
            // Delete removes the row at once, and the test checks that no confirmation box was
            // recorded.
            QTest::mouseClick(dlg->DBNavigator1->deleteButton(), Qt::LeftButton);
            EXPECT_EQ(q.recordCount(), 1);
            EXPECT_TRUE(dialogs.boxes.empty());
            // Ten rows: eight panels show, the grid scrolls to the current one.
            for (int i = 0; i < 9; ++i) {
                QTest::mouseClick(dlg->DBNavigator1->insertButton(), Qt::LeftButton);
                q.post();
            }
            EXPECT_EQ(q.recordCount(), 10);
            EXPECT_GT(dlg->DBCtrlGrid1->scrollBar()->maximum(), 0);
            // Esc leaves as Cancela does.
            QTest::keyClick(dlg->DBEdit1, Qt::Key_Escape);
        },
        QStringLiteral("F_FiltroGlobal2"));
    // Escape ends the dialog as Cancela does: the result is mrCancel, OK is false and main's
    // statement is left as baseSql.
    auto* dlg = ui::Form::create<TF_FiltroGlobal2>(nullptr);
    dlg->Filtro(*main);
    result = dlg->modalResult();
    EXPECT_TRUE(ran);
    EXPECT_EQ(result, ui::mrCancel);
    EXPECT_FALSE(dlg->OK);
    EXPECT_EQ(main->sql().lines(), baseSql());
    ui::Form::destroyForm(dlg);
}

// Values typed and never left by the focus: the navigator's "+" and a click
// on another row's panel take no focus from the edit, and each value still
// reaches its own row (and only its own) before OK composes the filter.
TEST_F(FiltroGlobal2, TypedValuesReachTheirRowsWhenTheRowChangesWithoutLeavingTheEdit) {
    QStringList valores, campos;
    bool focoNaEdicao = false;
    whenModal(
        [&](QWidget* w) {
            auto* dlg = static_cast<TF_FiltroGlobal2*>(w);
            activate(dlg);
            // The "+" button takes no focus on click, so typing continues in DBEdit1 while the
            // current row changes under it.
            QToolButton* mais = dlg->DBNavigator1->insertButton();
            EXPECT_EQ(mais->focusPolicy() & Qt::ClickFocus, 0);
            QTest::mouseClick(mais, Qt::LeftButton);
            QTest::mouseClick(dlg->DBEdit1, Qt::LeftButton);
            QTest::keyClicks(dlg->DBEdit1, "1");
            // Each "+" inserts above the current row. After three inserts the order is 3, 2, 1.
            // The second panel then gets "9" appended to read "29", and the third gets "0" to read
            // "10".
            QTest::mouseClick(mais, Qt::LeftButton);
            // A new row shows none of what was typed into the last one.
            EXPECT_EQ(dlg->DBEdit1->text(), "");
            QTest::keyClicks(dlg->DBEdit1, "2");
            QTest::mouseClick(mais, Qt::LeftButton);
            QTest::keyClicks(dlg->DBEdit1, "3");
            // "+" inserts above the current row: rows now hold 3, 2, 1. A
            // click on the second row's panel, a value appended there, then
            // the third row's panel.
            QTest::mouseClick(dlg->DBCtrlGrid1->panel(1), Qt::LeftButton, {}, QPoint(1, 1));
            EXPECT_EQ(dlg->DBEdit1->text(), "2");
            QTest::keyClicks(dlg->DBEdit1, "9");
            QTest::mouseClick(dlg->DBCtrlGrid1->panel(2), Qt::LeftButton, {}, QPoint(1, 1));
            // Focus is read before typing, to show that clicking a panel also leaves focus in the
            // edit.
            focoNaEdicao = dlg->DBEdit1->hasFocus();
            QTest::keyClicks(dlg->DBEdit1, "0");
            QTest::mouseClick(dlg->B_OK, Qt::LeftButton);
        },
        QStringLiteral("F_FiltroGlobal2"));
    // Q_Criterio is read after Filtro returns, while the dialog still exists and before
    // destroyForm.
    auto* dlg = ui::Form::create<TF_FiltroGlobal2>(nullptr);
    dlg->Filtro(*main);
    EXPECT_TRUE(focoNaEdicao);
    EXPECT_TRUE(dlg->OK);
    db::Query& q = *dlg->Q_Criterio;
    for (q.first(); !q.eof(); q.next()) {
        valores << q.fieldByName("VALOR1").asString().trimmed();
        campos << q.fieldByName("CAMPO").asString().trimmed();
    }
    ui::Form::destroyForm(dlg);
    EXPECT_EQ(valores, (QStringList{"3", "29", "10"}));
    EXPECT_EQ(campos, (QStringList{"ID", "ID", "ID"}));
    EXPECT_EQ(main->sql().lines().mid(3, 3),
              (QStringList{"  \"ID\" = :FILTRO_1", "AND  \"ID\" = :FILTRO_2",
                           "AND  \"ID\" = :FILTRO_3"}));
    // The second row's value "29" binds as FILTRO_2 and is read back as the number 29.
    EXPECT_EQ(main->paramByName("FILTRO_2").value().toDouble(), 29.0);
    EXPECT_TRUE(dialogs.boxes.empty());
}

// Grabs the dialog with four rows into filtro_quatro_linhas.png, in the ZELTA_SHOTS directory if
// that variable is set, otherwise in the temp directory. setRecNo moves the editors to another row
// before the grab. Cancela leaves main untouched, and a non-empty path proves the callback ran.
TEST_F(FiltroGlobal2, DialogWithFourRowsToPng) {
    auto* dlg = ui::Form::create<TF_FiltroGlobal2>(nullptr);
    dlg->Q_Criterio->open();
    addRow(*dlg->Q_Criterio, {"E", "NOME", "CONTENDO", "ar", ""});
    addRow(*dlg->Q_Criterio, {"OU", "ID", "ENTRE", "2", "4"});
    addRow(*dlg->Q_Criterio, {"E", "CIDADE", "DENTRO", "Recife, Natal", ""});
    addRow(*dlg->Q_Criterio, {"E", "DT", "MAIOR IGUAL", "05/01/2024", ""});
    QString path;
    whenModal(
        [&](QWidget* w) {
            auto* d = static_cast<TF_FiltroGlobal2*>(w);
            d->Q_Criterio->setRecNo(2);
            QApplication::processEvents();
            const QString dir = qEnvironmentVariable("ZELTA_SHOTS", QDir::tempPath());
            path = dir + QStringLiteral("/filtro_quatro_linhas.png");
            EXPECT_TRUE(d->grab().save(path));
            d->B_Cancela->click();
        },
        QStringLiteral("F_FiltroGlobal2"));
    dlg->Filtro(*main);
    EXPECT_FALSE(path.isEmpty());
    ui::Form::destroyForm(dlg);
}

} // namespace

namespace {

// Drives TF_ListaTeste. Its B_Filtro button opens the filter dialog, its Grid header sorts
// MainTable, and Q_Criterio_Filtro2 keeps the criteria of the last filter.
class ListaFiltro : public FormFixture {
protected:
    // form stays null until a test creates it, so only a created form is destroyed.
    void TearDown() override {
        if (form) ui::Form::destroyForm(form);
        FormFixture::TearDown();
    }
    // Clicks 5 pixels into the header section of the given column, at half the header's height.
    void clickTitle(int column) {
        QHeaderView* h = form->Grid->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(column) + 5, h->height() / 2));
    }
    // The callback deletes every row the dialog opens with, so only this single criterion applies.
    // The row has no connector. B_Filtro is clicked only after the callback is registered, because
    // that click opens the dialog.
    void filtraNome(const QString& valor, const QString& campo = QStringLiteral("NOME"),
                    const QString& operador = QStringLiteral("CONTENDO")) {
        whenModal(
            [=](QWidget* w) {
                auto* dlg = static_cast<TF_FiltroGlobal2*>(w);
                dlg->Q_Criterio->first();
                while (!dlg->Q_Criterio->isEmpty())
                    dlg->Q_Criterio->deleteRecord();
                dlg->Q_Criterio->append();
                dlg->Q_Criterio->fieldByName("CAMPO").setAsString(campo);
                dlg->Q_Criterio->fieldByName("OPERADOR").setAsString(operador);
                dlg->Q_Criterio->fieldByName("VALOR1").setAsString(valor);
                dlg->Q_Criterio->post();
                dlg->B_OK->click();
            },
            QStringLiteral("F_FiltroGlobal2"));
        form->B_Filtro->click();
    }
    std::vector<int> ids() {
        std::vector<int> r;
        for (form->MainTable->first(); !form->MainTable->eof(); form->MainTable->next())
            r.push_back(int(form->MainTable->fieldByName("ID").asInteger()));
        return r;
    }
    TF_ListaTeste* form = nullptr;
};

// Names are "item y", "item x", ... for IDs 1, 2, ...: sorting by NOME
// reverses the ID order.
TEST_F(ListaFiltro, FilterThenSortAndSortThenFilterKeepBoth) {
    // Row 3 is renamed 'outro' so that "item" selects only 1, 2 and 4. Sorting by NOME then gives
    // 4, 2, 1, and sorting by ID restores 1, 2, 4.
    addRows(4);
    tdb->exec("UPDATE ZELTA_VEN.T_FORM SET NOME = 'outro' WHERE ID = 3");
    form = ui::Form::create<TF_ListaTeste>(nullptr);
    form->show();
    filtraNome("item");
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 4}));
    clickTitle(1);
    EXPECT_EQ(ids(), (std::vector<int>{4, 2, 1}));
    clickTitle(0);
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 4}));
    clickTitle(1);
    // The name sort chosen before this filter must survive it. "x" matches only item x (ID 2), and
    // "i" brings back the three items still in name order.
    filtraNome("x");
    EXPECT_EQ(ids(), (std::vector<int>{2}));
    filtraNome("i");
    EXPECT_EQ(ids(), (std::vector<int>{4, 2, 1}));
    int markers = 0;
    for (const QString& l : form->MainTable->sql().lines())
        markers += l.contains("/* Clausula") ? 1 : 0;
    // Repeated filtering and sorting must leave exactly one marker of each kind, with none
    // duplicated or lost.
    EXPECT_EQ(markers, 2);
    EXPECT_TRUE(errors().empty());
    // A criterion the test refuses: the list and the screen's saved criteria
    // stay as the last good filter left them.
    const QStringList before = form->MainTable->sql().lines();
    // ID IGUAL "abc" is refused. The list keeps its statement and rows, and the saved criteria
    // still hold the single "i" row of the last filter that was accepted.
    filtraNome("abc", "ID", "IGUAL");
    EXPECT_EQ(errors(), std::vector<QString>{QStringLiteral("Erro no Critério de Seleção!")});
    EXPECT_EQ(form->MainTable->sql().lines(), before);
    EXPECT_EQ(ids(), (std::vector<int>{4, 2, 1}));
    form->Q_Criterio_Filtro2->first();
    EXPECT_EQ(form->Q_Criterio_Filtro2->recordCount(), 1);
    EXPECT_EQ(form->Q_Criterio_Filtro2->fieldByName("VALOR1").asString(), "i");
}

} // namespace

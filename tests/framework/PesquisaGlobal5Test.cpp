// The lookup dialog driven as a user would: keys in the search box and the
// grid, clicks on titles, over a small table in the embedded database.
#include "framework/C_PesquisaGlobal.h"
#include "framework/C_PesquisaGlobal2.h"
#include "framework/C_PesquisaGlobal5.h"
#include "platform/db/Query.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/SpeedButton.h"
#include "tests/framework/FormTestFixture.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <functional>

namespace zelta::test {
namespace {

const QString kSql = QStringLiteral("SELECT ROWID, ID, NOME, \"A\"\"B\" FROM ZELTA_VEN.T_PESQ");

// Each test gets a fresh T_PESQ table of ten rows and one fifth-generation dialog; SetUp builds
// both after the base fixture, and TearDown removes them before the base fixture's teardown.
class PesquisaFixture : public FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        // The third column's name holds a quote, so every place that builds SQL from a column name
        // has to double it.
        tdb->exec("CREATE TABLE ZELTA_VEN.T_PESQ (ID NUMBER PRIMARY KEY, NOME VARCHAR2(40), "
                  "\"A\"\"B\" VARCHAR2(10))");
        // Row IDs follow this order from 1: accents, a quote, LIKE wildcards, a comment mark and
        // keyword text. The final nullptr becomes row 10 with a NULL NOME, so an empty search,
        // which matches "every row with a name", counts 9.
        const char* nomes[] = {
            "Expedição Padrão", "Recepção Padrão", "O'Brien", "50%", "500", "a_b", "axb",
            "x -- y",           "OR 1=1",          nullptr};
        int id = 0;
        // A nullptr becomes a null QString, which add() stores as NULL rather than as an empty
        // name.
        for (const char* n : nomes)
            add(++id, n ? QString::fromUtf8(n) : QString());
        dlg = ui::Form::create<TF_PesquisaGlobal5>(nullptr);
    }
    void TearDown() override {
        ui::Form::destroyForm(dlg);
        FormFixture::TearDown();
    }
    void add(int id, const QString& nome) {
        // A null QString is bound as an invalid QVariant, so the row holds NULL. Row 10's name
        // then falls outside every LIKE, while an empty string would not.
        db::BoundValue n{"n", db::ParamType::String, nome.isNull() ? QVariant() : QVariant(nome)};
        // A"B receives "q" plus id % 3, so the values cycle q1, q2, q0. IDs 3, 6 and 9 get q0,
        // which is why QuotedColumnNameIsSearchable expects 3 rows, and ID 2 gets "q2".
        tdb->exec("INSERT INTO ZELTA_VEN.T_PESQ (ID, NOME, \"A\"\"B\") VALUES (:i, :n, :ab)",
                  {{"i", db::ParamType::Float, id},
                   n,
                   {"ab", db::ParamType::String, QStringLiteral("q%1").arg(id % 3)}});
    }
    // The dialog is activated and w focused before the key. The press then reaches the widget as a
    // user's would, and the focus checks made afterwards are meaningful.
    void key(QWidget* w, Qt::Key k) {
        activate(dlg);
        w->setFocus();
        QTest::keyClick(w, k);
    }
    // Opens the dialog, runs `inside` while it is up; whatever is still open
    // afterwards is cancelled. Returns what Open returned.
    QVariant abre(std::function<void()> inside, int defaultField = 3, int defaultOperator = 1,
                  pgStyle style = pgWordSearch, const QString& order = QString()) {
        // The callback is registered before Open because Open only returns once the dialog has
        // closed. Everything the test reads from the dialog must therefore be read inside the
        // callback.
        whenModal(
            [&](QWidget*) {
                activate(dlg);
                inside();
                // Esc on the grid is a fallback so that a test which leaves the dialog up does not
                // block. OpenWrapsTheStatementAndHidesRowid expects a cancel to return a null
                // QVariant.
                if (dlg->isVisible()) QTest::keyClick(dlg->DBGrid1, Qt::Key_Escape);
            },
            "F_PesquisaGlobal5");
        // The result field counts the columns of kSql from 1, so 2 is ID because ROWID is 1.
        // defaultField 3 likewise selects NOME, and defaultOperator 3 selects ComboBox2's third
        // entry, index 2.
        return dlg->Open(kSql, 2, defaultField, defaultOperator, style, order);
    }
    // One search as a user would enter it: the text, the operator and the letter-case radio
    // button.
    struct Busca {
        QString texto;
        int operador; // 1-based, in the dialog's order
        // This is a pointer to member, so each case names which of the dialog's radio buttons
        // busca() checks.
        QRadioButton* TF_PesquisaGlobal5::*caso;
    };
    // Searches NOME; the number of rows left in the grid (-1 when exactly one
    // was found and chosen) and the chosen ID.
    std::pair<int, QVariant> busca(const Busca& b) {
        // The value stays -1 when the search leaves the dialog closed, which is the case where a
        // single row was found and chosen.
        int linhas = -1;
        QVariant r = abre([&] {
            (dlg->*b.caso)->setChecked(true);
            dlg->ComboBox2->setCurrentIndex(b.operador - 1);
            dlg->Word_Search->setText(b.texto);
            key(dlg->Word_Search, Qt::Key_F3);
            // The row count is read only while the dialog is still up; once it has closed, the
            // result is in r instead.
            if (dlg->isVisible()) linhas = dlg->Query->recordCount();
        });
        return {linhas, r};
    }

    TF_PesquisaGlobal5* dlg = nullptr;
};

// Open wraps the caller's statement in an outer SELECT with one marker comment line for WHERE and
// one for ORDER BY. It takes the order "  NOME " trimmed and quoted, leaves ROWID out of the field
// list and hides its column in the grid.
TEST_F(PesquisaFixture, OpenWrapsTheStatementAndHidesRowid) {
    QStringList linhas, campos;
    bool rowidVisivel = true, focoBusca = false, localizaAntes = true, localizaDepois = false;
    int operador = -1;
    QString campo;
    const QVariant r = abre(
        [&] {
            linhas = dlg->Query->sql().lines();
            for (int i = 0; i < dlg->ComboBox1->count(); ++i)
                campos << dlg->ComboBox1->itemText(i);
            campo = dlg->ComboBox1->currentText();
            operador = dlg->ComboBox2->currentIndex();
            for (int i = 0; i < dlg->DBGrid1->columnCount(); ++i)
                if (dlg->DBGrid1->column(i).fieldName().toUpper() == "ROWID")
                    rowidVisivel = dlg->DBGrid1->column(i).visible();
            // Under pgWordSearch the focus starts in the search box.
            focoBusca = dlg->Word_Search->hasFocus();
            // B_Localiza is expected disabled while the search text is empty and enabled once
            // anything is typed.
            localizaAntes = dlg->B_Localiza->isEnabled();
            dlg->Word_Search->setText("x");
            localizaDepois = dlg->B_Localiza->isEnabled();
        },
        3, 3, pgWordSearch, "  NOME ");
    EXPECT_FALSE(r.isValid()) << "Esc cancels: Null";
    EXPECT_EQ(linhas, QStringList({"SELECT * FROM (", kSql, ")", "/* Clausula WHERE */",
                                   "/* Clausula ORDER BY */", "ORDER BY \"NOME\""}));
    EXPECT_EQ(campos, QStringList({"ID", "NOME", "A\"B"}));
    EXPECT_EQ(campo, "NOME");
    // defaultOperator is 1-based, so 3 arrives as index 2.
    EXPECT_EQ(operador, 2);
    EXPECT_FALSE(rowidVisivel);
    EXPECT_TRUE(focoBusca);
    EXPECT_FALSE(localizaAntes);
    EXPECT_TRUE(localizaDepois);
    EXPECT_FALSE(dlg->Query->active()) << "the query is closed when Open returns";
}

// Under pgSingle the search bar and the F3 action are off and the focus starts in the grid.
TEST_F(PesquisaFixture, SingleStyleHasNoSearchBarAndEnterInTheGridChooses) {
    bool barra = true, f3 = true, focoGrade = false;
    const QVariant r = abre(
        [&] {
            barra = dlg->Panel1->isVisible();
            f3 = dlg->Pesquisar1->isEnabled();
            focoGrade = dlg->DBGrid1->hasFocus();
            // The rows are ordered by ID, so one next() from the first row lands on ID 2, and
            // Return in the grid chooses it.
            dlg->Query->next();
            key(dlg->DBGrid1, Qt::Key_Return);
        },
        3, 1, pgSingle, "ID");
    EXPECT_FALSE(barra);
    EXPECT_FALSE(f3);
    EXPECT_TRUE(focoGrade);
    EXPECT_EQ(r.toInt(), 2);
}

// "o'bri" matches only O'Brien (ID 3) under the default field and operator. A single match closes
// the dialog with that row chosen, with no further key needed.
TEST_F(PesquisaFixture, EnterSearchesOnceAndASingleRowIsChosen) {
    const QVariant r = abre([&] {
        dlg->Word_Search->setText("o'bri");
        key(dlg->Word_Search, Qt::Key_Return);
    });
    EXPECT_EQ(r.toInt(), 3);
}

// With two matches the dialog stays up instead of choosing, stays on the first row and moves the
// focus to the grid.
TEST_F(PesquisaFixture, TwoRowsStayOnTheFirstWithTheFocusInTheGrid) {
    int linhas = 0, atual = 0;
    bool focoGrade = false;
    abre([&] {
        dlg->ComboBox2->setCurrentIndex(2); // Contendo
        dlg->Word_Search->setText("padrão");
        key(dlg->Word_Search, Qt::Key_Return);
        linhas = dlg->Query->recordCount();
        atual = dlg->Query->recNo();
        focoGrade = dlg->DBGrid1->hasFocus();
    });
    EXPECT_EQ(linhas, 2);
    EXPECT_EQ(atual, 1);
    EXPECT_TRUE(focoGrade);
}

// Search text is a bound value: quotes, comment marks and keywords are just
// letters; under "=" the LIKE wildcards are letters too.
TEST_F(PesquisaFixture, SearchTextIsBoundAndMatchedLiterally) {
    using P = TF_PesquisaGlobal5;
    // linhas is -1 when exactly one row was found and chosen, and 0 when nothing matched. An id of
    // 0 means no ID is checked.
    struct Caso {
        Busca busca;
        int linhas;
        int id;
    } casos[] = {
        {{"expedição", 1, &P::RadioMaiuscula}, -1, 1},
        {{"EXPEDIÇÃO PADRÃO", 4, &P::RadioMinuscula}, -1, 1},
        {{"expedição padrão", 4, &P::RadioIdentico}, 0, 0},
        {{"O'Brien", 4, &P::RadioIdentico}, -1, 3},
        {{"' OR 1=1 --", 3, &P::RadioMaiuscula}, 0, 0},
        {{"OR 1=1", 4, &P::RadioIdentico}, -1, 9},
        {{"--", 3, &P::RadioMaiuscula}, -1, 8},
        {{"50%", 4, &P::RadioIdentico}, -1, 4},
        {{"a_b", 4, &P::RadioIdentico}, -1, 6},
        {{"\"NOME\"", 3, &P::RadioMaiuscula}, 0, 0},
        {{"  500  ", 2, &P::RadioIdentico}, -1, 5}, // trimmed
        {{"", 1, &P::RadioMaiuscula}, 9, 0},        // every row with a name
    };
    for (const Caso& c : casos) {
        // Worked cases from the table: "expedição padrão" under RadioIdentico and the fourth
        // operator finds nothing, because the stored name is capitalised. "' OR 1=1 --" under
        // RadioMaiuscula also finds nothing, since the text is matched as letters and not run as
        // SQL.
        const auto [linhas, r] = busca(c.busca);
        EXPECT_EQ(linhas, c.linhas) << c.busca.texto.toStdString();
        if (c.id) {
            EXPECT_EQ(r.toInt(), c.id) << c.busca.texto.toStdString();
        }
        // count() is expected to stay at 0 after every case.
        EXPECT_EQ(count(), 0) << "T_FORM untouched";
    }
    // All ten rows are still there after every search.
    EXPECT_EQ(tdb->scalar("SELECT COUNT(*) FROM ZELTA_VEN.T_PESQ").toInt(), 10);
    EXPECT_TRUE(errors().empty());
}

// A backslash is a letter like any other: a path or a code with one is found
// as Oracle finds it, whatever the server makes of it in a pattern.
TEST_F(PesquisaFixture, BackslashInTheSearchTextIsALetter) {
    using P = TF_PesquisaGlobal5;
    // Rows 11 to 13 join the ten made in SetUp, so the earlier IDs keep their values.
    add(11, QStringLiteral("C:\\dados\\notas"));
    add(12, QStringLiteral("a\\b"));
    add(13, QStringLiteral("D:\\"));
    const struct {
        Busca busca;
        int id;
    } casos[] = {
        {{"c:\\dados", 3, &P::RadioMaiuscula}, 11}, {{"dados\\", 3, &P::RadioMaiuscula}, 11},
        {{"a\\", 1, &P::RadioMaiuscula}, 12},       {{"a\\b", 4, &P::RadioIdentico}, 12},
        {{"d:\\", 2, &P::RadioMaiuscula}, 13}, // the pattern ends in the backslash
    };
    for (const auto& c : casos) {
        // Each of these searches is expected to find exactly one row, so the dialog closes and
        // chooses it.
        const auto [linhas, r] = busca(c.busca);
        EXPECT_EQ(linhas, -1) << c.busca.texto.toStdString();
        EXPECT_EQ(r.toInt(), c.id) << c.busca.texto.toStdString();
    }
    EXPECT_TRUE(errors().empty());
}

// Sorting by column title rewrites the ORDER BY part only. It keeps a single ORDER BY line and
// leaves the search in force.
TEST_F(PesquisaFixture, TitleSortKeepsOneOrderByAndTheSearch) {
    QStringList linhas;
    std::vector<QString> ordem;
    abre([&] {
        dlg->ComboBox2->setCurrentIndex(2);
        dlg->Word_Search->setText("Padrão");
        key(dlg->Word_Search, Qt::Key_F3);
        ui::DBGrid* g = dlg->DBGrid1;
        int nome = -1, ab = -1;
        for (int i = 0; i < g->columnCount(); ++i) {
            if (g->column(i).fieldName() == "NOME") nome = i;
            if (g->column(i).fieldName() == "A\"B") ab = i;
        }
        ASSERT_GE(nome, 0);
        ASSERT_GE(ab, 0);
        // Two clicks on different titles check that the second sort replaces the first instead of
        // adding to it.
        g->OnTitleClick(g->column(ab));
        g->OnTitleClick(g->column(nome));
        linhas = dlg->Query->sql().lines();
        for (dlg->Query->first(); !dlg->Query->eof(); dlg->Query->next())
            ordem.push_back(dlg->Query->fieldByName("NOME").asString());
    });
    // Exactly one ORDER BY line remains, and it names the last column clicked.
    EXPECT_EQ(linhas.filter("ORDER BY \"").size(), 1);
    EXPECT_EQ(linhas.last(), "ORDER BY \"NOME\"");
    // Only the two "Padrão" rows remain, sorted by name, so Expedição comes before Recepção.
    EXPECT_EQ(ordem, (std::vector<QString>{"Expedição Padrão", "Recepção Padrão"}));
}

TEST_F(PesquisaFixture, QuotedColumnNameIsSearchable) {
    int linhas = 0;
    abre([&] {
        // ComboBox1 has no ROWID entry, so index 2 is A"B. Operator index 3 is "=", and q0 matches
        // IDs 3, 6 and 9.
        dlg->ComboBox1->setCurrentIndex(2); // A"B
        dlg->ComboBox2->setCurrentIndex(3); // =
        dlg->Word_Search->setText("q0");
        key(dlg->Word_Search, Qt::Key_F3);
        linhas = dlg->Query->recordCount();
    });
    EXPECT_EQ(linhas, 3);
    EXPECT_TRUE(errors().empty());
}

// OK over an empty result chooses nothing; a double-click chooses its row.
TEST_F(PesquisaFixture, OkWithNoRowsIsNullAndDoubleClickChooses) {
    // OK over an empty grid chooses nothing, so Open returns an invalid QVariant.
    const QVariant vazio = abre([&] {
        dlg->Word_Search->setText("nada assim");
        key(dlg->Word_Search, Qt::Key_F3);
        QTest::mouseClick(dlg->B_OK, Qt::LeftButton);
    });
    EXPECT_FALSE(vazio.isValid());
    const QVariant clicado = abre(
        [&] {
            // Under pgSingle ordered by ID, row number 4 holds ID 4, and the double-click returns
            // it.
            dlg->Query->setRecNo(4);
            dlg->DBGrid1->OnDblClick(dlg->DBGrid1);
        },
        3, 1, pgSingle, "ID");
    EXPECT_EQ(clicado.toInt(), 4);
}

// A search the database refuses (here a pasted text far longer than it takes
// as a LIKE pattern): the error is shown, the hourglass goes, the dialog stays
// up with the focus in the search box, and OK over the grid it left empty
// chooses nothing; a corrected search then works as usual.
TEST_F(PesquisaFixture, FailedSearchShowsTheErrorAndTheDialogStaysUsable) {
    // The embedded server's limit on a LIKE pattern is what makes this search
    // fail; a PostgreSQL server takes the same pattern.
    if (test::usingPostgres()) GTEST_SKIP() << "needs the embedded server's LIKE pattern limit";
    // The text is 20000 copies of one character, far past the pattern length the embedded server
    // accepts.
    const QString longo(20000, QChar(0x20AC));
    bool aberto = false, ampulheta = true, focoBusca = false;
    const QVariant corrigida = abre([&] {
        dlg->ComboBox2->setCurrentIndex(2); // Contendo
        dlg->Word_Search->setText(longo);
        key(dlg->Word_Search, Qt::Key_Return);
        aberto = dlg->isVisible();
        // A non-null override cursor here would mean the busy cursor was left set after the
        // failure.
        ampulheta = QGuiApplication::overrideCursor() != nullptr;
        focoBusca = dlg->Word_Search->hasFocus();
        dlg->Word_Search->setText("o'bri");
        key(dlg->Word_Search, Qt::Key_Return);
    });
    // Only the oversized search is expected to raise an error; the corrected search that follows
    // adds none.
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_TRUE(errors()[0].contains("LIKE")) << errors()[0].toStdString();
    EXPECT_TRUE(aberto);
    EXPECT_FALSE(ampulheta);
    EXPECT_TRUE(focoBusca);
    EXPECT_EQ(corrigida.toInt(), 3);

    // In the second round F3 fails the same way and leaves the grid empty. Return in the grid then
    // acts as OK and closes the dialog without a choice.
    bool escolheu = false;
    const QVariant nada = abre([&] {
        dlg->Word_Search->setText(longo);
        key(dlg->Word_Search, Qt::Key_F3);
        key(dlg->DBGrid1, Qt::Key_Return);
        escolheu = !dlg->isVisible();
    });
    // The second failed search adds exactly one more error.
    EXPECT_EQ(errors().size(), 2u);
    EXPECT_TRUE(escolheu) << "Enter in the grid is OK";
    EXPECT_FALSE(nada.isValid());
}

// A caller's statement over several lines with "--" comments (one on its
// last line, one holding a marker's text) runs as written in the fifth and
// the second generation; their search still rewrites only their own lines.
TEST_F(PesquisaFixture, ACallersStatementKeepsItsLinesAndComments) {
    // The statement mixes \r\n and \n line ends and ends in a "--" comment. A ")" appended on that
    // last line would be commented out, so the wrapper must start a new line. The marker text
    // inside a comment must not be taken for a real marker.
    const QString sql = QStringLiteral("SELECT ID, -- the key\r\n"
                                       "       NOME -- /* Clausula WHERE */ is only text here\n"
                                       "  FROM ZELTA_VEN.T_PESQ\n"
                                       " WHERE ID <= 4 -- the first four");
    struct Caso {
        const char* nome;
        std::function<QVariant()> abre;
        const char* janela;
        // Read when the dialog is up: its controls are made on first use.
        std::function<db::Query*()> query;
    };
    auto* g2 = ui::Form::create<TF_PesquisaGlobal2>(nullptr);
    // In the fifth generation this is result field 1 (ID, since there is no ROWID), field 2 (NOME)
    // and operator 3 (index 2). Both dialogs search "padr" among IDs 1 to 4, which leaves 2 rows,
    // and OK picks the first, ID 1.
    const Caso casos[] = {
        {"fifth", [&] { return dlg->Open(sql, 1, 2, 3, pgWordSearch, "NOME"); },
         "F_PesquisaGlobal5", [&] { return dlg->Query; }},
        {"second", [&] { return g2->Open(sql, 1, 2, 1, pgWordSearch); }, "F_PesquisaGlobal2",
         [&] { return g2->Query; }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        int abertas = -1, achadas = -1;
        whenModal(
            [&](QWidget* w) {
                activate(w);
                auto* busca = w->findChild<QLineEdit*>("Word_Search");
                db::Query* query = c.query();
                // With the caller's "ID <= 4" in place, the dialog opens on four rows.
                abertas = query->recordCount();
                busca->setText("padr");
                busca->setFocus();
                QTest::keyClick(busca, Qt::Key_F3);
                // An empty query counts as 0 matches here.
                achadas = query->isEmpty() ? 0 : query->recordCount();
                QTest::mouseClick(w->findChild<QWidget*>("B_OK"), Qt::LeftButton);
                // The dialog is cancelled only if OK left it open.
                if (w->isVisible()) QTest::keyClick(w, Qt::Key_Escape);
            },
            c.janela);
        QVariant r;
        EXPECT_NO_THROW(r = c.abre());
        EXPECT_EQ(abertas, 4);
        EXPECT_EQ(achadas, 2);
        EXPECT_EQ(r.toInt(), 1);
    }
    ui::Form::destroyForm(g2);
    EXPECT_TRUE(errors().empty());
}

// The second generation: "Contendo" first, ROWID kept, a single row found is
// not chosen by itself; Enter searches in the bar and chooses in the grid.
TEST_F(PesquisaFixture, SecondGenerationDifferences) {
    // The second generation is given the same statement and text as
    // EnterSearchesOnceAndASingleRowIsChosen but is expected to behave differently.
    auto* g2 = ui::Form::create<TF_PesquisaGlobal2>(nullptr);
    QString operador, primeiraColuna;
    int linhas = 0;
    bool aberto = false, focoGrade = false;
    whenModal(
        [&](QWidget*) {
            activate(g2);
            operador = g2->ComboBox2->currentText();
            primeiraColuna = g2->ComboBox1->itemText(0);
            g2->Word_Search->setText("o'bri");
            g2->Word_Search->setFocus();
            QTest::keyClick(g2->Word_Search, Qt::Key_Return);
            aberto = g2->isVisible();
            linhas = g2->Query->recordCount();
            focoGrade = g2->DBGrid1->hasFocus();
            QTest::keyClick(g2->DBGrid1, Qt::Key_Return);
        },
        "F_PesquisaGlobal2");
    // The result field 2 is ID, as in the fifth generation.
    const QVariant r = g2->Open(kSql, 2, 3, 1, pgWordSearch);
    ui::Form::destroyForm(g2);
    EXPECT_EQ(operador, "Contendo");
    EXPECT_EQ(primeiraColuna.toUpper(), "ROWID");
    EXPECT_TRUE(aberto);
    // One row remains and the dialog stays up with the focus in the grid. Return there then
    // chooses ID 3.
    EXPECT_EQ(linhas, 1);
    EXPECT_TRUE(focoGrade);
    EXPECT_EQ(r.toInt(), 3);
}

// Each generation opens at its own size; its grid shows every title and
// text whole, the columns filling the grid, under bold titles (second and
// fifth); Esc in an open drop-down closes the list, not the dialog.
TEST_F(PesquisaFixture, EachGenerationsSizeColumnsTitlesAndDropDowns) {
    auto* g1 = ui::Form::create<TF_PesquisaGlobal>(nullptr);
    auto* g2 = ui::Form::create<TF_PesquisaGlobal2>(nullptr);
    struct Visto {
        QSize tamanho;
        int larguraBusca = 0;
        bool tituloNegrito = false;
        std::vector<std::string> cortadas;
        int sobra = 0; // grid width no column covers
        bool listaFechada = false, aberto = false;
    };
    // olha records the dialog's size, the header font and any title or cell wider than its column.
    // It also tries Esc on an open drop-down and, when ZELTA_SNAPSHOT_DIR is set, saves pictures.
    auto olha = [](ui::Form* f, ui::DBGrid* grade, QLineEdit* busca, QComboBox* combo) {
        Visto v;
        QApplication::processEvents();
        v.tamanho = f->size();
        v.larguraBusca = busca->width();
        QHeaderView* titulos = grade->horizontalHeader();
        v.tituloNegrito = titulos->font().bold();
        const QFontMetrics fmTitulo(titulos->font()), fmCelula(grade->font());
        int coberta = 0;
        for (int c = 0; c < grade->columnCount(); ++c) {
            if (grade->isColumnHidden(c)) continue;
            const int largura = grade->columnWidth(c);
            coberta += largura;
            QStringList textos{grade->column(c).titleCaption()};
            for (int r = 0; r < grade->model()->rowCount(); ++r)
                textos << grade->model()->index(r, c).data().toString();
            for (int i = 0; i < textos.size(); ++i) {
                const QFontMetrics& fm = i == 0 ? fmTitulo : fmCelula;
                // Any text whose width plus 6 pixels exceeds its column is recorded as cut.
                if (fm.horizontalAdvance(textos[i]) + 6 > largura)
                    v.cortadas.push_back(textos[i].toStdString());
            }
        }
        // sobra is the viewport width minus the widths of the visible columns. The test allows at
        // most 1 pixel.
        v.sobra = grade->viewport()->width() - coberta;
        if (combo) {
            combo->setFocus();
            combo->showPopup();
            // Esc goes to the popup's focus widget when it has one, so the list receives the key
            // rather than the dialog.
            QWidget* popup = QApplication::activePopupWidget();
            if (popup)
                QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup,
                                Qt::Key_Escape);
            QApplication::processEvents();
            // The list counts as closed only if a popup actually opened and none is active
            // afterwards.
            v.listaFechada = popup && !QApplication::activePopupWidget();
        }
        v.aberto = f->isVisible();
        // Pictures for a person to look at, at its own size and maximised.
        const QString fotos = qEnvironmentVariable("ZELTA_SNAPSHOT_DIR");
        if (!fotos.isEmpty()) {
            f->grab().save(QDir(fotos).filePath(f->objectName() + ".png"));
            f->showMaximized();
            QApplication::processEvents();
            f->grab().save(QDir(fotos).filePath(f->objectName() + "-max.png"));
            f->showNormal();
        }
        return v;
    };

    Visto v1, v2, v5;
    // The first generation takes its statement and WordSearch flag through its fields, and its
    // Open has no arguments.
    g1->Query->sql().add("SELECT ID, NOME, \"A\"\"B\" FROM ZELTA_VEN.T_PESQ");
    g1->Query->sql().add("WHERE UPPER(NOME) LIKE :WordSearch");
    g1->WordSearch = true;
    whenModal(
        [&](QWidget*) {
            activate(g1);
            v1 = olha(g1, g1->DBGrid1, g1->Word_Search, nullptr);
            // Esc on the grid closes the first generation's dialog.
            QTest::keyClick(g1->DBGrid1, Qt::Key_Escape);
        },
        "F_PesquisaGlobal");
    g1->Open();
    whenModal(
        [&](QWidget*) {
            activate(g2);
            v2 = olha(g2, g2->DBGrid1, g2->Word_Search, g2->ComboBox1);
            QTest::mouseClick(g2->B_Cancela, Qt::LeftButton);
        },
        "F_PesquisaGlobal2");
    g2->Open(kSql, 2, 3, 1, pgWordSearch);
    abre([&] {
        v5 = olha(dlg, dlg->DBGrid1, dlg->Word_Search, dlg->ComboBox2);
        QTest::mouseClick(dlg->B_Cancela, Qt::LeftButton);
    });
    ui::Form::destroyForm(g1);
    ui::Form::destroyForm(g2);

    // Each generation's expected size at opening, in pixels.
    EXPECT_EQ(v1.tamanho, QSize(426, 336));
    EXPECT_EQ(v2.tamanho, QSize(705, 440));
    EXPECT_EQ(v5.tamanho, QSize(540, 438));
    EXPECT_GE(v1.larguraBusca, 200) << "the first generation's search box is squeezed";
    EXPECT_TRUE(v2.tituloNegrito);
    EXPECT_TRUE(v5.tituloNegrito);
    // The same checks on cut text and empty grid width apply to all three generations.
    for (const Visto* v : {&v1, &v2, &v5}) {
        EXPECT_TRUE(v->cortadas.empty()) << "cut: " << ::testing::PrintToString(v->cortadas);
        EXPECT_LE(v->sobra, 1) << "the columns leave the grid empty";
    }
    EXPECT_TRUE(v2.listaFechada);
    EXPECT_TRUE(v2.aberto) << "Esc in the drop-down closed the dialog";
    EXPECT_TRUE(v5.listaFechada);
    EXPECT_TRUE(v5.aberto) << "Esc in the drop-down closed the dialog";
}

// The first generation: the caller's WordSearch parameter, the re-sort by
// keyword rewriting (ASC then DESC, the search kept, a quoted name with a
// quote in it) and the recovery of a sort that fails.
TEST_F(PesquisaFixture, FirstGenerationSearchSortAndRecovery) {
    // In the first generation, the caller's statement binds the search text to :WordSearch.
    auto* g1 = ui::Form::create<TF_PesquisaGlobal>(nullptr);
    g1->Query->sql().add("SELECT ID, NOME, \"A\"\"B\" FROM ZELTA_VEN.T_PESQ");
    g1->Query->sql().add("WHERE UPPER(NOME) LIKE :WordSearch");
    g1->Query->sql().add("ORDER BY ID");
    // ResultField 2 is NOME, so Open returns a name, while GetResults reads other columns of the
    // chosen row.
    g1->ResultField = 2;
    g1->WordSearch = true;
    int todas = 0, achadas = 0, depoisErro = 0;
    QString asc, desc, restaurado;
    std::vector<QString> ordem;
    whenModal(
        [&](QWidget*) {
            activate(g1);
            // Before any search the empty text matches the 9 named rows.
            todas = g1->Query->recordCount();
            g1->Word_Search->setText("padrão");
            g1->Word_Search->setFocus();
            QTest::keyClick(g1->Word_Search, Qt::Key_F3);
            achadas = g1->Query->recordCount();
            ui::DBGrid* g = g1->DBGrid1;
            ASSERT_EQ(g->columnCount(), 3);
            // Column 2 is A"B. The first click sorts ascending and the second descending, each
            // rewriting the ORDER BY with a marker comment while keeping the WHERE.
            g->OnTitleClick(g->column(2));
            asc = g1->Query->sql().text();
            g->OnTitleClick(g->column(2));
            desc = g1->Query->sql().text();
            // Sorting by ID puts the two "Padrão" rows in ID order.
            g->OnTitleClick(g->column(0));
            for (g1->Query->first(); !g1->Query->eof(); g1->Query->next())
                ordem.push_back(g1->Query->fieldByName("NOME").asString());
            // The working statement is saved here so it can be compared after the failing sort.
            restaurado = g1->Query->sql().text();
            // A column whose field does not exist makes the sort fail. The test expects "Erro no
            // filtro!", the previous statement back and its 2 rows.
            ui::DBGridColumn& falsa = g->addColumn("NAO EXISTE");
            g->OnTitleClick(falsa);
            depoisErro = g1->Query->recordCount();
            // first() then next() lands on the second row, Recepção Padrão, which Return then
            // chooses.
            g1->Query->first();
            g1->Query->next();
            activate(g1);
            g1->DBGrid1->setFocus();
            QTest::keyClick(g1->DBGrid1, Qt::Key_Return);
        },
        "F_PesquisaGlobal");
    const QVariant r = g1->Open();
    EXPECT_EQ(todas, 9) << "an empty search text matches every row with a name";
    EXPECT_EQ(achadas, 2);
    EXPECT_TRUE(asc.contains(" order by \"A\"\"B\" ASC /* ORDER ASC */")) << asc.toStdString();
    EXPECT_TRUE(desc.contains(" order by \"A\"\"B\" DESC /* ORDER DESC */")) << desc.toStdString();
    EXPECT_TRUE(desc.contains(" where UPPER(NOME) LIKE :WordSearch")) << desc.toStdString();
    EXPECT_EQ(ordem, (std::vector<QString>{"Expedição Padrão", "Recepção Padrão"}));
    EXPECT_EQ(std::vector<QString>(errors()), std::vector<QString>{"Erro no filtro!"});
    EXPECT_EQ(g1->Query->sql().text(), restaurado);
    EXPECT_EQ(depoisErro, 2) << "the previous statement and its search are back";
    EXPECT_EQ(r.toString(), "Recepção Padrão");
    // The chosen row is ID 2, whose A"B is "q2" because 2 % 3 is 2.
    EXPECT_EQ(g1->GetResults(1).toInt(), 2);
    EXPECT_EQ(g1->GetResults(3).toString(), "q2");
    ui::Form::destroyForm(g1);
}

// Predicado maps operator text to a condition on the bound parameter VALOR_PESQUISA.
// valorPredicado trims the text and adds % per operator, so " ab " under "Iniciado" becomes "ab%".
// An operator it does not know, such as "1=1 OR", falls back to "=".
TEST(PesquisaPredicado, OperatorsAndValues) {
    using P = TF_PesquisaGlobal5;
    struct {
        const char* op;
        const char* cond;
        const char* valor;
    } casos[] = {{"Contendo", "LIKE :VALOR_PESQUISA", "%ab%"},
                 {"Iniciado", "LIKE :VALOR_PESQUISA", "ab%"},
                 {"Finalizado", "LIKE :VALOR_PESQUISA", "%ab"},
                 {"<=", "<= :VALOR_PESQUISA", "ab"},
                 {"<>", "<> :VALOR_PESQUISA", "ab"},
                 {"1=1 OR", "= :VALOR_PESQUISA", "ab"}};
    for (const auto& c : casos) {
        EXPECT_EQ(P::Predicado(c.op, " ab "), c.cond);
        EXPECT_EQ(P::valorPredicado(c.op, " ab "), c.valor);
    }
    // identificador wraps a name in double quotes and doubles the quotes inside, so A"B becomes
    // "A""B".
    EXPECT_EQ(P::identificador("A\"B"), "\"A\"\"B\"");
}

} // namespace
} // namespace zelta::test

/*
 * Exercises the list form TF_ListaTeste on its own: which buttons and menu items are enabled from
 * the row count and permission flags, keyboard shortcuts, sorting by a click on a column title,
 * the Enter key in the grid, the global filter dialog and translated captions. Sorting is checked
 * through MainTable's SQL lines. A click must keep one WHERE marker and one ORDER BY marker and
 * replace the single ORDER BY clause. Tests add rows with addRows and set permissions before a
 * show. TearDown destroys any form still held, so a test that destroys its own form resets form to
 * null.
 */
#include "framework/C_FiltroGlobal2.h"
#include "tests/framework/FormTestFixture.h"

#include <QHeaderView>

using namespace zelta;
using namespace zelta::test;

namespace {

class EntryGrid5 : public FormFixture {
protected:
    // Creates, shows and activates the list form, and keeps it in form for TearDown.
    TF_ListaTeste* open() {
        form = ui::Form::create<TF_ListaTeste>(nullptr);
        form->show();
        activate(form);
        return form;
    }
    void TearDown() override {
        // Destroys only a form still held. Tests that destroy their own form set form to null
        // first.
        if (form) ui::Form::destroyForm(form);
        FormFixture::TearDown();
    }
    // Counts lines containing the text, not occurrences, so a duplicated marker line shows up as
    // 2.
    int linesWith(const QString& text) const {
        int n = 0;
        for (const QString& l : form->MainTable->sql().lines())
            n += l.contains(text) ? 1 : 0;
        return n;
    }
    // Clicks five pixels right of the section's left edge, halfway down the header, so the sort
    // goes through the header's own click handling.
    void clickTitle(ui::DBGrid* grid, int column) {
        QHeaderView* h = grid->horizontalHeader();
        const QPoint p(h->sectionViewportPosition(column) + 5, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, p);
    }
    TF_ListaTeste* form = nullptr;
};

TEST_F(EntryGrid5, ButtonRulesFollowRowsAndPermissions) {
    // Each case gives the rows, the no-insert and no-delete permission flags, whether B_Altera
    // starts hidden, and the expected Novo, Altera, Exclui and Print states, which the menu items
    // must match too.
    struct Case {
        const char* name;
        int rows, noInsert, noDelete;
        bool hideAltera;
        bool novo, altera, exclui, print;
    };
    const Case cases[] = {
        {"empty list", 0, 0, 0, false, true, false, false, false},
        {"empty list, no insert", 0, 1, 0, false, false, false, false, false},
        {"rows", 2, 0, 0, false, true, true, true, true},
        {"rows, no delete", 2, 0, 1, false, true, true, false, true},
        // A hidden button keeps the state it had (disabled below), whatever the rows.
        {"rows, Altera hidden", 2, 0, 0, true, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tdb->exec("DELETE FROM ZELTA_VEN.T_FORM");
        addRows(c.rows);
        // Permissions are set before the form is created and shown.
        setPermissions(c.noInsert, 0, c.noDelete);
        form = ui::Form::create<TF_ListaTeste>(nullptr);
        if (c.hideAltera) {
            form->B_Altera->setEnabled(false);
            form->B_Altera->setVisible(false);
        }
        form->show();
        EXPECT_TRUE(errors().empty());
        EXPECT_EQ(form->B_Novo->isEnabled(), c.novo);
        EXPECT_EQ(form->B_Altera->isEnabledTo(nullptr), c.altera);
        EXPECT_EQ(form->B_Exclui->isEnabled(), c.exclui);
        EXPECT_EQ(form->B_Print->isEnabled(), c.print);
        EXPECT_EQ(form->Novo1->isEnabled(), c.novo);
        EXPECT_EQ(form->Altera1->isEnabled(), c.altera);
        EXPECT_EQ(form->Exclui1->isEnabled(), c.exclui);
        EXPECT_EQ(form->Imprime1->isEnabled(), c.print);
        EXPECT_TRUE(form->B_Filtro->isEnabled());
        EXPECT_TRUE(form->Sair1->isEnabled());
        // The form is destroyed here and form reset so TearDown does not destroy it again.
        ui::Form::destroyForm(form);
        form = nullptr;
    }
}

TEST_F(EntryGrid5, PermissionsAreReadAtEveryShowAndTheDescendantsShowRunsAfterTheBase) {
    addRows(2);
    open();
    EXPECT_EQ(form->shows, 1);
    EXPECT_TRUE(form->botoesNoShow); // the base had opened the query before
    EXPECT_TRUE(form->B_Exclui->isEnabled());
    form->B_Sair->click();
    EXPECT_FALSE(form->isVisible());
    // Flags changed while the form is hidden must take effect at the next show, when the shows
    // counter reaches 2.
    setPermissions(1, 0, 1);
    form->show();
    EXPECT_EQ(form->shows, 2);
    EXPECT_FALSE(form->B_Exclui->isEnabled());
    EXPECT_FALSE(form->B_Novo->isEnabled());
    // Deleting the last rows disables the row buttons again.
    setPermissions(0, 0, 0);
    // Reopening on an empty table disables the row buttons even with every permission allowed.
    form->MainTable->close();
    tdb->exec("DELETE FROM ZELTA_VEN.T_FORM");
    form->MainTable->open();
    EXPECT_FALSE(form->B_Altera->isEnabled());
}

TEST_F(EntryGrid5, ShortcutsWorkAnywhereInTheFormAndOnlyWhenEnabled) {
    addRows(1);
    open();
    form->Grid->setFocus();
    int alteras = 0;
    // Counts the clicks that Alt+Return gives B_Altera from the grid.
    form->B_Altera->OnClick = [&](QObject*) { ++alteras; };
    QTest::keyClick(form->Grid, Qt::Key_Insert);
    EXPECT_EQ(form->novos, 1);
    QTest::keyClick(form->Grid, Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(alteras, 1);
    // Once insert is refused and the form is hidden and shown again, Insert no longer reaches
    // Novo, while Alt+F4 still closes the form.
    setPermissions(1, 0, 0);
    form->B_Sair->click();
    form->show();
    activate(form);
    QTest::keyClick(form->Grid, Qt::Key_Insert);
    EXPECT_EQ(form->novos, 1); // Novo1 follows the disabled B_Novo
    QTest::keyClick(form->Grid, Qt::Key_F4, Qt::AltModifier);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(EntryGrid5, TitleSortKeepsOneMarkerPairAndTheFilterSection) {
    addRows(3);
    open();
    // A filter has put its WHERE section in place.
    form->MainTable->sql().insert(2, QStringLiteral("WHERE ID > 1"));
    form->MainTable->open();
    // Two clicks in a row must leave one of each marker and only the last clause, with the filter
    // line between the markers. ID > 1 keeps two of the three rows, and sorting by NOME puts item
    // w first in both the dataset and the grid.
    clickTitle(form->Grid, 0);
    clickTitle(form->Grid, 1);
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(linesWith(QStringLiteral("/* Clausula WHERE */")), 1);
    EXPECT_EQ(linesWith(QStringLiteral("/* Clausula ORDER BY */")), 1);
    EXPECT_EQ(linesWith(QStringLiteral("ORDER BY")), 2); // the marker and the one clause
    const QStringList lines = form->MainTable->sql().lines();
    EXPECT_EQ(lines.mid(lines.size() - 4),
              (QStringList{"/* Clausula WHERE */", "WHERE ID > 1", "/* Clausula ORDER BY */",
                           "ORDER BY \"NOME\""}));
    ASSERT_EQ(form->MainTable->recordCount(), 2);
    EXPECT_EQ(form->MainTable->cellText(0, 1), QStringLiteral("item w"));
    EXPECT_EQ(form->Grid->model()->index(0, 1).data().toString(), QStringLiteral("item w"));
}

TEST_F(EntryGrid5, SortAddsTheWhereMarkerOnlyWhenMissing) {
    addRows(2);
    open();
    form->MainTable->sql().clear();
    form->MainTable->sql().add(
        QStringLiteral("SELECT ID, NOME, ATIVO, \"A\"\"B\" FROM ZELTA_VEN.T_FORM"));
    // With no markers in the statement, the sort appends the WHERE marker, the ORDER BY marker and
    // the clause.
    form->CliqueTitulo(form->Grid->column(1));
    EXPECT_EQ(
        form->MainTable->sql().lines(),
        (QStringList{"SELECT ID, NOME, ATIVO, \"A\"\"B\" FROM ZELTA_VEN.T_FORM",
                     "/* Clausula WHERE */", "/* Clausula ORDER BY */", "ORDER BY \"NOME\""}));
    // A statement ending in its own ORDER BY without the marker gets a
    // second one: the reopen fails with the database's error.
    form->MainTable->sql().clear();
    form->MainTable->sql().add(QStringLiteral("SELECT ID, NOME FROM ZELTA_VEN.T_FORM ORDER BY ID"));
    form->MainTable->open();
    ASSERT_TRUE(form->B_Altera->isEnabled());
    clickTitle(form->Grid, 1);
    // Exactly one error is reported, the new clause appears once, and no override cursor is left
    // set after the failure.
    EXPECT_EQ(errors().size(), 1u);
    EXPECT_EQ(linesWith(QStringLiteral("ORDER BY \"NOME\"")), 1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The list left closed offers nothing to change, delete or print.
    EXPECT_FALSE(form->MainTable->active());
    for (QAction* a : std::initializer_list<QAction*>{form->Altera1, form->Exclui1, form->Imprime1})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    for (QWidget* b :
         std::initializer_list<QWidget*>{form->B_Altera, form->B_Exclui, form->B_Print})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
}

TEST_F(EntryGrid5, FieldNamesWithQuotesAreQuotedAndDoubled) {
    addRows(3);
    open();
    clickTitle(form->Grid, 2); // the column A"B
    EXPECT_TRUE(errors().empty());
    // Inner quotes are doubled inside the surrounding quotes, and the query still opens with all
    // three rows.
    EXPECT_EQ(form->MainTable->sql().lines().last(), QStringLiteral("ORDER BY \"A\"\"B\""));
    EXPECT_EQ(form->MainTable->recordCount(), 3);
    EXPECT_EQ(form->MainTable->cellText(0, 3), QStringLiteral("0"));
    // A name built to break out of the identifier stays one identifier.
    EXPECT_EQ(quoteFieldName(QStringLiteral("NOME\" DESC; DROP TABLE X --")),
              QStringLiteral("\"NOME\"\" DESC; DROP TABLE X --\""));
    // A field name holding quotes and a comma still becomes one quoted identifier, with its quotes
    // doubled.
    form->Grid->column(1).setFieldName(QStringLiteral("NOME\" DESC, \"ID"));
    ui::Application::run(form, [&] { form->CliqueTitulo(form->Grid->column(1)); });
    EXPECT_EQ(form->MainTable->sql().lines().last(),
              QStringLiteral("ORDER BY \"NOME\"\" DESC, \"\"ID\""));
}

TEST_F(EntryGrid5, TableViewSortsOppositeToTheOrderItShows) {
    addRows(3);
    open();
    // Builds a table view in code with ID and NOME columns, routes its header clicks to
    // CliqueTituloCxGrid, and installs it as cxGridTV.
    auto* view = new ui::GridTableView(form);
    view->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    ui::GridColumn* id = view->createColumn(QStringLiteral("cxGrid1DBTableView1ID"));
    id->setFieldName(QStringLiteral("ID"));
    ui::GridColumn* nome = view->createColumn(QStringLiteral("cxGrid1DBTableView1NOME"));
    nome->setFieldName(QStringLiteral("NOME"));
    nome->setCaption(QStringLiteral("Nome"));
    view->dataController().setDataSource(form->DS_MainTable);
    view->OnColumnHeaderClick = [this](ui::GridTableView* v, ui::GridColumn* c) {
        form->CliqueTituloCxGrid(v, c);
    };
    form->clientLayout()->addWidget(view);
    form->cxGridTV = view;
    QApplication::processEvents();

    QHeaderView* h = view->site()->horizontalHeader();
    // Clicks five pixels into a section near the top of the view's own header.
    auto click = [&](int col) {
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(col) + 5, 5));
    };
    struct Step {
        int column;
        const char* line;
        ui::SortOrder shown;
    };
    const Step steps[] = {
        {1, "ORDER BY \"NOME\" ASC", ui::SortOrder::Ascending},   // unsorted → ASC
        {1, "ORDER BY \"NOME\" DESC", ui::SortOrder::Descending}, // shown ascending → DESC
        {1, "ORDER BY \"NOME\" ASC", ui::SortOrder::Ascending},   // shown descending → ASC
        {0, "ORDER BY \"ID\" ASC", ui::SortOrder::Ascending},
    };
    for (const Step& s : steps) {
        click(s.column);
        EXPECT_EQ(form->MainTable->sql().lines().last(), QString::fromLatin1(s.line));
        EXPECT_EQ(view->columns(s.column)->sortOrder(), s.shown);
    }
    // After sorting by ID, NOME's shown order is cleared, so only one column shows a sort and one
    // ORDER BY marker remains.
    EXPECT_EQ(nome->sortOrder(), ui::SortOrder::None);
    EXPECT_EQ(linesWith(QStringLiteral("/* Clausula ORDER BY */")), 1);
    EXPECT_TRUE(errors().empty());
}

TEST_F(EntryGrid5, EnterWrapsTheGridColumnWhenTheFormPreviewsKeys) {
    addRows(1);
    open();
    // With key preview on, Return in the grid wraps from the last column, 2, to 0, then moves to
    // 1.
    form->setKeyPreview(true);
    form->Grid->setFocus();
    form->Grid->setSelectedIndex(2);
    QTest::keyClick(form->Grid, Qt::Key_Return);
    EXPECT_EQ(form->Grid->selectedIndex(), 0);
    QTest::keyClick(form->Grid, Qt::Key_Return);
    EXPECT_EQ(form->Grid->selectedIndex(), 1);
}

TEST_F(EntryGrid5, FilterCopiesCriteriaInAndOutOnlyOnSuccess) {
    addRows(2);
    open();
    // Appends and posts one complete criterion on the given field to the dialog's own criteria
    // dataset.
    auto addCriterion = [](TF_FiltroGlobal2* dlg, const QString& campo) {
        dlg->Q_Criterio->append();
        dlg->Q_Criterio->fieldByName("CONECTOR").setAsString("E");
        dlg->Q_Criterio->fieldByName("CAMPO").setAsString(campo);
        dlg->Q_Criterio->fieldByName("OPERADOR").setAsString("IGUAL");
        dlg->Q_Criterio->fieldByName("VALOR1").setAsString("1");
        dlg->Q_Criterio->post();
    };
    int seen = -1;
    // Cancelled: the screen's criteria stay as they were (none).
    whenModal(
        [&](QWidget* w) {
            auto* dlg = static_cast<TF_FiltroGlobal2*>(w);
            addCriterion(dlg, "ID");
            QTest::mouseClick(dlg->B_Cancela, Qt::LeftButton);
        },
        QStringLiteral("F_FiltroGlobal2"));
    // Ctrl+F from the grid opens the filter dialog, as B_Filtro and Filtro1 do below.
    QTest::keyClick(form->Grid, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(form->Q_Criterio_Filtro2->recordCount(), 0);
    // Confirmed: the rows come back to the screen.
    whenModal(
        [&](QWidget* w) {
            auto* dlg = static_cast<TF_FiltroGlobal2*>(w);
            seen = dlg->Q_Criterio->recordCount();
            addCriterion(dlg, "NOME");
            QTest::mouseClick(dlg->B_OK, Qt::LeftButton);
        },
        QStringLiteral("F_FiltroGlobal2"));
    form->B_Filtro->click();
    // The dialog opened empty, and on confirmation its one row was copied back to
    // Q_Criterio_Filtro2.
    EXPECT_EQ(seen, 0);
    ASSERT_EQ(form->Q_Criterio_Filtro2->recordCount(), 1);
    // The next filter starts from them.
    QString campo;
    whenModal(
        [&](QWidget* w) {
            auto* dlg = static_cast<TF_FiltroGlobal2*>(w);
            seen = dlg->Q_Criterio->recordCount();
            dlg->Q_Criterio->first();
            campo = dlg->Q_Criterio->fieldByName("CAMPO").asString();
            QTest::mouseClick(dlg->B_Cancela, Qt::LeftButton);
        },
        QStringLiteral("F_FiltroGlobal2"));
    form->Filtro1->trigger();
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(campo, QStringLiteral("NOME"));
    // No filter dialog remains a child of the form after the three openings.
    EXPECT_EQ(form->findChildren<TF_FiltroGlobal2*>().size(), 0); // released each time
    // Closing the screen forgets them.
    form->B_Sair->click();
    form->show();
    EXPECT_EQ(form->Q_Criterio_Filtro2->recordCount(), 0);
    EXPECT_TRUE(errors().empty());
}

TEST_F(EntryGrid5, TranslatesCaptionsAndTheListingPrefix) {
    // Languages 2, 3 and 1 are switched through a local dispatcher. Button and menu captions
    // follow each switch, B_Pesquisa_Principal's caption never changes, and IDS_0 gives the
    // listing prefix, with a trailing space only in language 1.
    i18n::LangDispatcher dispatcher;
    open();
    form->siLang_F_EntryGrid5->setDispatcher(&dispatcher);
    struct Case {
        int language;
        const char *novo, *sair, *prefix;
    };
    const Case cases[] = {{2, "&Nuevo", "&Salir", "Listado"},
                          {3, "&New", "E&xit", "Report"},
                          {1, "&Novo", "&Sair", "Listagem "}};
    for (const Case& c : cases) {
        dispatcher.setActiveLanguage(c.language);
        EXPECT_EQ(form->B_Novo->caption(), QString::fromUtf8(c.novo));
        EXPECT_EQ(form->Novo1->text(), QString::fromUtf8(c.novo));
        EXPECT_EQ(form->Sair1->text(), QString::fromUtf8(c.sair));
        EXPECT_EQ(form->B_Pesquisa_Principal->caption(), QStringLiteral("&Pesquisa"));
        EXPECT_EQ(form->siLang_F_EntryGrid5->string("IDS_0"), QString::fromUtf8(c.prefix));
    }
    EXPECT_EQ(form->B_Print->hint(), QStringLiteral("Imprime relatório de conferência"));
    EXPECT_FALSE(form->B_Pesquisa_Principal->isVisibleTo(form));
}

} // namespace

/*
 * Exercises a record form, TF_DetalheTeste, opened over the MainTable of a list form,
 * TF_ListaTeste, in its new, change, view and delete modes. Each test checks what reaches
 * ZELTA_VEN.T_FORM, the dataset's state and cached updates, transactions, and which controls are
 * enabled. A test registers with whenModal the keys and clicks to perform while the form is shown,
 * calls the mode method, and checks results once that call returns. Message-box answers are queued
 * beforehand with dialogs.answer and used in order, and dialogs.boxes records each box shown. Both
 * forms share one MainTable, so the list's dataset reflects every save, discard and delete.
 */
#include "tests/framework/FormTestFixture.h"

#include <QLineEdit>

using namespace zelta;
using namespace zelta::test;
using db::DataSetState;

namespace {

// Sets up a shown list form over two stored rows, with a record form created on the list's
// DS_MainTable. TearDown destroys only the list form.
class DetailGrid5 : public FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        addRows(2);
        lista = ui::Form::create<TF_ListaTeste>(nullptr);
        lista->show();
        detalhe = ui::Form::create<TF_DetalheTeste>(lista, lista->DS_MainTable);
    }
    void TearDown() override {
        ui::Form::destroyForm(lista);
        FormFixture::TearDown();
    }
    db::Query& table() { return *lista->MainTable; }
    // True while the dataset holds an unposted edit or insert, which is the state a failed save
    // must leave the row in.
    bool editing() {
        return table().state() == DataSetState::Edit || table().state() == DataSetState::Insert;
    }

    TF_ListaTeste* lista = nullptr;
    TF_DetalheTeste* detalhe = nullptr;
};

TEST_F(DetailGrid5, NewRecordSavedFromTheFormReachesTheDatabase) {
    // The new row gets ID 10 so the queries below can find what was saved.
    table().afterInsert = [](db::Query& q) { q.fieldByName("ID").setAsFloat(10); };
    // Focus must start on the first field. The name is typed, Space turns the checkbox on, and
    // Ctrl+S saves from inside the edit.
    whenModal([&](QWidget*) {
        EXPECT_EQ(QApplication::focusWidget(), detalhe->DBEDT_NOME); // the first field
        QTest::keyClicks(detalhe->DBEDT_NOME, "novo item");
        QTest::keyClick(detalhe->DBCHK_ATIVO, Qt::Key_Space);
        QTest::keyClick(detalhe->DBEDT_NOME, Qt::Key_S, Qt::ControlModifier);
    });
    detalhe->NovoRegistro(table());
    EXPECT_TRUE(errors().empty());
    // Three rows, no cached updates and no open transaction show that the save was written and
    // committed, not only posted.
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(tdb->scalar("SELECT NOME FROM ZELTA_VEN.T_FORM WHERE ID = 10").toString(),
              QStringLiteral("novo item"));
    EXPECT_EQ(tdb->scalar("SELECT ATIVO FROM ZELTA_VEN.T_FORM WHERE ID = 10").toString(),
              QStringLiteral("S"));
    EXPECT_FALSE(table().updatesPending());
    EXPECT_FALSE(tdb->database().inTransaction());
}

TEST_F(DetailGrid5, ClosingANewRecordAsksAndHonoursEachAnswer) {
    table().afterInsert = [](db::Query& q) { q.fieldByName("ID").setAsFloat(11); };
    // Cancel keeps the form open; No then discards the row.
    dialogs.answer(ui::mrCancel);
    dialogs.answer(ui::mrNo);
    bool openAfterCancel = false;
    whenModal([&](QWidget*) {
        QTest::keyClicks(detalhe->DBEDT_NOME, "descartado");
        // The first close asks, and Cancel leaves the form visible, which is read right after.
        // Escape then asks again, and No closes the form.
        QTest::mouseClick(detalhe->B_Sair, Qt::LeftButton);
        openAfterCancel = detalhe->isVisible();
        QTest::keyClick(detalhe->DBEDT_NOME, Qt::Key_Escape);
    });
    detalhe->NovoRegistro(table());
    EXPECT_TRUE(openAfterCancel);
    // One box is shown per close attempt, and the first offers Yes, No and Cancel.
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("Dados alterados. Deseja gravar o registro?"));
    EXPECT_EQ(dialogs.boxes[0].buttons, ui::Buttons::YesNoCancel);
    // The discarded insert leaves neither a dataset row nor a database row.
    EXPECT_EQ(table().recordCount(), 2);
    EXPECT_FALSE(table().updatesPending());
    EXPECT_EQ(count(), 2);
    // Yes saves.
    dialogs.answer(ui::mrYes);
    whenModal([&](QWidget*) {
        QTest::keyClicks(detalhe->DBEDT_NOME, "gravado");
        detalhe->B_Sair->click();
    });
    // The second showing answers Yes, so the row typed this time is written with ID 11 and the
    // count reaches 3.
    detalhe->NovoRegistro(table());
    EXPECT_EQ(count(), 3);
}

TEST_F(DetailGrid5, UpdateRestrictedChangeModeAndTheRestorationAfterIt) {
    // States a descendant set before: they must come back exactly.
    detalhe->Adiciona1->setEnabled(false);
    detalhe->DBGrid1->setReadOnly(false);
    // With only the second permission flag set, the change mode is expected to be read-only in
    // both showings.
    setPermissions(0, 1, 0);
    struct Seen {
        bool novo, grava, novo1, grava1, adiciona1, modifica1, sair, sair1, gridReadOnly;
    } seen{};
    // Two read-only showings in a row (the list keeps one record form).
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        whenModal([&](QWidget*) {
            QApplication::processEvents();
            seen = {detalhe->B_Novo->isEnabled(),    detalhe->B_Grava->isEnabled(),
                    detalhe->Novo1->isEnabled(),     detalhe->Grava1->isEnabled(),
                    detalhe->Adiciona1->isEnabled(), detalhe->Modifica1->isEnabled(),
                    detalhe->B_Sair->isEnabled(),    detalhe->Sair1->isEnabled(),
                    detalhe->DBGrid1->readOnly()};
            // Typing and clicking B_Sair check that closing in this mode neither asks nor keeps
            // the typed text, so NOME stays item y.
            QTest::keyClicks(detalhe->DBEDT_NOME, " mudado");
            detalhe->B_Sair->click();
        });
        detalhe->AlteraRegistro(table());
        EXPECT_FALSE(seen.novo || seen.grava || seen.novo1 || seen.grava1 || seen.adiciona1 ||
                     seen.modifica1);
        EXPECT_TRUE(seen.sair && seen.sair1 && seen.gridReadOnly);
        EXPECT_TRUE(dialogs.boxes.empty()); // closing asks nothing
        EXPECT_EQ(table().state(), DataSetState::Browse);
        EXPECT_EQ(table().fieldByName("NOME").asString(), QStringLiteral("item y"));
        // The count is still nine after the second showing, so repeated read-only showings do not
        // add saved states.
        EXPECT_EQ(detalhe->savedObjectsCount(),
                  1 + 2 + 5 + 1); // show handler, 2 buttons, 5 items, 1 grid
    }

    // The next new-record mode gives every control back its own state.
    setPermissions(0, 0, 0);
    bool shownAgain = false;
    whenModal([&](QWidget*) {
        shownAgain = QApplication::focusWidget() == detalhe->DBEDT_NOME;
        seen = {detalhe->B_Novo->isEnabled(),    detalhe->B_Grava->isEnabled(),
                detalhe->Novo1->isEnabled(),     detalhe->Grava1->isEnabled(),
                detalhe->Adiciona1->isEnabled(), detalhe->Modifica1->isEnabled(),
                detalhe->B_Sair->isEnabled(),    detalhe->Sair1->isEnabled(),
                detalhe->DBGrid1->readOnly()};
        detalhe->closeForm();
    });
    // No is queued as the answer for closing the blank new record.
    dialogs.answer(ui::mrNo);
    detalhe->NovoRegistro(table());
    EXPECT_TRUE(shownAgain);
    // Each control is back to what was set before the first showing: Adiciona1 disabled and the
    // grid editable, with no saved states left.
    EXPECT_TRUE(seen.novo && seen.grava && seen.novo1 && seen.grava1 && seen.modifica1);
    EXPECT_FALSE(seen.adiciona1);
    EXPECT_FALSE(seen.gridReadOnly);
    EXPECT_EQ(detalhe->savedObjectsCount(), 0);
}

TEST_F(DetailGrid5, DeleteAsksUnlessToldTheAnswer) {
    dialogs.answer(ui::mrNo);
    // With true it asks, and the No answer keeps the row in both database and dataset. With false,
    // the passed mrYes is used and no box is added.
    detalhe->ExcluiRegistro(table(), true, 0);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("Deseja excluir registro?"));
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(table().recordCount(), 2);

    bool committedInside = false;
    // Records whether OnCommit ran for a delete while the transaction was still open, that is,
    // before the commit.
    detalhe->OnCommit = [&](bool afterDelete) {
        committedInside = afterDelete && tdb->database().inTransaction();
    };
    detalhe->ExcluiRegistro(table(), false, ui::mrYes);
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_TRUE(committedInside);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(table().recordCount(), 1);
    EXPECT_FALSE(table().updatesPending());
}

TEST_F(DetailGrid5, FailedDeleteKeepsTheRowAndLeavesNothingForTheNextSave) {
    detalhe->OnCommit = [](bool afterDelete) {
        if (afterDelete) throw Exception("recusado no commit");
    };
    // A throw from OnCommit after the delete propagates, the transaction is rolled back, and the
    // row stays in both places with nothing pending.
    EXPECT_THROW(detalhe->ExcluiRegistro(table(), false, ui::mrYes), Exception);
    EXPECT_FALSE(tdb->database().inTransaction());
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(table().recordCount(), 2);
    EXPECT_FALSE(table().updatesPending());
    // The next save writes only its own change.
    detalhe->OnCommit = [](bool) {};
    table().first();
    detalhe->Altera();
    table().fieldByName("NOME").setAsString("salvo depois");
    // The count staying at 2 shows this save did not replay the failed delete.
    detalhe->Grava();
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(tdb->scalar("SELECT NOME FROM ZELTA_VEN.T_FORM WHERE ID = 1").toString(),
              QStringLiteral("salvo depois"));
}

TEST_F(DetailGrid5, ClosingWithNoDiscardsPostedChangesForGood) {
    // The edit is posted to the cache (as moving in a grid does) but not
    // written; No on close must drop it, so no later save writes it.
    dialogs.answer(ui::mrNo);
    whenModal([&](QWidget*) {
        QTest::keyClicks(detalhe->DBEDT_NOME, " descartado");
        // ExecutaOnExit writes the typed text into the field, and post moves the edited row into
        // the cache, which is the state the No answer must undo.
        detalhe->ExecutaOnExit();
        table().post();
        detalhe->B_Sair->click();
    });
    detalhe->AlteraRegistro(table());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_FALSE(table().updatesPending());
    // Another row is edited and saved afterwards. ID 1 keeps item y and only ID 2 changes, so the
    // discarded edit was not written along with it.
    table().last();
    detalhe->Altera();
    table().fieldByName("NOME").setAsString("outro");
    detalhe->Grava();
    EXPECT_EQ(tdb->scalar("SELECT NOME FROM ZELTA_VEN.T_FORM WHERE ID = 1").toString(),
              QStringLiteral("item y"));
    EXPECT_EQ(tdb->scalar("SELECT NOME FROM ZELTA_VEN.T_FORM WHERE ID = 2").toString(),
              QStringLiteral("outro"));
}

TEST_F(DetailGrid5, FailedSavesRollBackAndLeaveTheRowInEditing) {
    table().afterInsert = [](db::Query& q) { q.fieldByName("ID").setAsFloat(12); };
    struct Case {
        const char* name;
        bool nullName;    // the insert breaks a NOT NULL constraint
        bool commitFails; // OnCommit raises
    };
    const Case cases[] = {{"constraint", true, false}, {"OnCommit raises", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.boxes.clear();
        detalhe->OnCommit = [&](bool) {
            if (c.commitFails) throw Exception("recusado no commit");
        };
        int rowsAfterNovo = 0;
        // The failed save must leave the form open, the row still in Edit or Insert, and no
        // transaction. Novo then adds no row: three means the two stored rows plus the pending
        // insert. The second save then succeeds.
        whenModal([&](QWidget*) {
            if (!c.nullName) QTest::keyClicks(detalhe->DBEDT_NOME, "quase");
            QTest::mouseClick(detalhe->B_Grava, Qt::LeftButton);
            EXPECT_TRUE(detalhe->isVisible());
            EXPECT_TRUE(editing());
            EXPECT_FALSE(tdb->database().inTransaction());
            // Novo after the failure starts no new row.
            QTest::mouseClick(detalhe->B_Novo, Qt::LeftButton);
            rowsAfterNovo = table().recordCount();
            // Fix it: the next save starts its own transaction and succeeds.
            detalhe->OnCommit = [](bool) {};
            if (c.nullName) QTest::keyClicks(detalhe->DBEDT_NOME, "corrigido");
            QTest::mouseClick(detalhe->B_Grava, Qt::LeftButton);
        });
        detalhe->NovoRegistro(table());
        EXPECT_EQ(errors().size(), 2u);
        EXPECT_EQ(rowsAfterNovo, 3);
        EXPECT_EQ(count(), 3);
        EXPECT_FALSE(tdb->database().inTransaction());
        // The saved row is deleted and the dataset reopened so the next case starts from two rows
        // and can reuse ID 12.
        tdb->exec("DELETE FROM ZELTA_VEN.T_FORM WHERE ID = 12");
        table().close();
        table().open();
    }
}

// While the form is shown for viewing, the four save and new controls are disabled. After closing,
// each gets its prior state back, so Novo1, disabled beforehand, stays disabled.
TEST_F(DetailGrid5, ViewModeRestoresTheFourStates) {
    detalhe->Novo1->setEnabled(false);
    bool anyEnabled = true;
    whenModal([&](QWidget*) {
        anyEnabled = detalhe->B_Grava->isEnabled() || detalhe->B_Novo->isEnabled() ||
                     detalhe->Grava1->isEnabled() || detalhe->Novo1->isEnabled();
        detalhe->closeForm();
    });
    detalhe->ConsultaRegistro(table());
    EXPECT_FALSE(anyEnabled);
    EXPECT_TRUE(detalhe->B_Grava->isEnabled());
    EXPECT_TRUE(detalhe->B_Novo->isEnabled());
    EXPECT_TRUE(detalhe->Grava1->isEnabled());
    EXPECT_FALSE(detalhe->Novo1->isEnabled());
    EXPECT_EQ(table().state(), DataSetState::Browse);
}

// Return moves focus from the edit to the next control, the checkbox. In Memo1 it adds a line
// break. In the grid it moves one column, wrapping from the last column to 0.
TEST_F(DetailGrid5, EnterMovesOnExceptInMemoAndGrid) {
    QWidget* afterEdit = nullptr;
    QString memo;
    int gridColumn = -1, gridColumnFromEditor = -1;
    whenModal([&](QWidget*) {
        detalhe->DBEDT_NOME->setFocus();
        QTest::keyClick(detalhe->DBEDT_NOME, Qt::Key_Return);
        afterEdit = QApplication::focusWidget();
        detalhe->Memo1->setFocus();
        QTest::keyClicks(detalhe->Memo1, "a");
        QTest::keyClick(detalhe->Memo1, Qt::Key_Return);
        QTest::keyClicks(detalhe->Memo1, "b");
        memo = detalhe->Memo1->text();
        detalhe->DBGrid1->setFocus();
        detalhe->DBGrid1->setSelectedIndex(detalhe->DBGrid1->columnCount() - 1);
        QTest::keyClick(detalhe->DBGrid1, Qt::Key_Return);
        gridColumn = detalhe->DBGrid1->selectedIndex();
        // From an open cell editor the key travels up through the grid; it
        // still moves one column.
        detalhe->DBGrid1->setSelectedIndex(1);
        detalhe->DBGrid1->edit(detalhe->DBGrid1->currentIndex());
        // The focus widget here is the open cell editor. The key reaches the grid from it and
        // moves the selection from column 1 to 2.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        gridColumnFromEditor = detalhe->DBGrid1->selectedIndex();
        detalhe->closeForm();
    });
    dialogs.answer(ui::mrNo);
    detalhe->AlteraRegistro(table());
    EXPECT_EQ(afterEdit, detalhe->DBCHK_ATIVO);
    EXPECT_EQ(memo, QStringLiteral("a\nb"));
    EXPECT_EQ(gridColumn, 0);
    EXPECT_EQ(gridColumnFromEditor, 2);
}

// ExecutaOnExit must call the focused edit's OnExit once, put the edit's text into the field and
// leave the focus in the edit. The handler stays assigned after the form closes.
TEST_F(DetailGrid5, ExitStepWritesTheFocusedEditOnceAndGivesTheFocusBack) {
    int exits = 0;
    detalhe->DBEDT_NOME->OnExit = [&](QObject*) { ++exits; };
    whenModal([&](QWidget*) {
        detalhe->DBEDT_NOME->setFocus();
        detalhe->DBEDT_NOME->selectAll();
        QTest::keyClicks(detalhe->DBEDT_NOME, "escrito");
        detalhe->ExecutaOnExit();
        EXPECT_EQ(exits, 1);
        EXPECT_EQ(table().fieldByName("NOME").asString(), QStringLiteral("escrito"));
        EXPECT_EQ(QApplication::focusWidget(), detalhe->DBEDT_NOME);
        detalhe->Cancela();
        detalhe->closeForm();
    });
    detalhe->AlteraRegistro(table());
    EXPECT_TRUE(static_cast<bool>(detalhe->DBEDT_NOME->OnExit));
}

// The statement has no markers, so sorting adds the WHERE marker before the ORDER BY marker. The
// second click replaces the first clause, leaving one ORDER BY line for ID, and the query is
// reopened.
TEST_F(DetailGrid5, RecordFormSortPutsTheWhereMarkerOnlyWithoutAnOrderMarker) {
    table().sql().clear();
    table().sql().add(QStringLiteral("SELECT ID, NOME, ATIVO FROM ZELTA_VEN.T_FORM"));
    detalhe->CliqueTitulo(detalhe->DBGrid1->column(1));
    detalhe->CliqueTitulo(detalhe->DBGrid1->column(0));
    EXPECT_EQ(table().sql().lines(),
              (QStringList{"SELECT ID, NOME, ATIVO FROM ZELTA_VEN.T_FORM", "/* Clausula WHERE */",
                           "/* Clausula ORDER BY */", "ORDER BY \"ID\""}));
    EXPECT_TRUE(table().active());
}

} // namespace

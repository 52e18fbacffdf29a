/*
 * Drives the layout editor through its widgets as a user would, then checks both the screen and
 * the rows stored in LAYOUT_ARQUIVO_EXP_REC and LAYOUT_EXP_REC_CAMPOS. Each test builds its
 * layouts and fields with the fixture's layout and campo helpers and opens the list with
 * abreLista. It then opens the editor from a list button and runs its checks in a lambda while the
 * editor is up. Stored fields are read back by campos(id) as CAMPO:ORDEM:FORMATO strings in
 * position order, so one comparison covers codes, positions and masks. Catalogue rows are in
 * description order: Brancos, CNPJ do cliente, Data de emissão, Nome do cliente and Zeros, at rows
 * 0 to 4.
 */
#include "tests/layouts/LayoutFixture.h"

#include "platform/db/Connection.h"

#include <QEnterEvent>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <chrono>
#include <future>
#include <thread>

using namespace zelta;
using namespace zelta::test;

namespace {

// Adds to the fixture the editor's two grids and a way to open an existing layout. The catalogue
// of available fields is on the left, and the grid of chosen fields is on the right, where the
// "Direita" buttons move them.
class LayoutEditor : public LayoutFixture {
protected:
    ui::GridTableView* catalogoGrid() { return editor->cxGrid_CampoDBTableView; }
    ui::GridTableView* camposGrid() { return editor->cxGridDBTableViewSelecionado; }
    // Opens the editor on an existing layout through "Altera".
    void altera(int id, std::function<void()> action) {
        vaiPara(id);
        noEditor(list->B_Altera, std::move(action));
    }
};

TEST_F(LayoutEditor, AddingOneSeveralAndAllFieldsGivesConsecutivePositions) {
    abreLista();
    int id = 0;
    // A new layout: its id is read from the list's main table during the insert, so its stored
    // rows can be checked after the editor closes.
    noEditor(list->B_Novo, [&] {
        id =
            static_cast<int>(list->MainTable->fieldByName("ID_LAYOUT_ARQUIVO_EXP_REC").asInteger());
        QTest::keyClicks(editor->DBEDT_DESCRICAO, "Novo");
        QTest::mouseClick(editor->DBCHK_Expedicao, Qt::LeftButton);
        // The layout has no fields yet, so the format combo is still free.
        EXPECT_TRUE(editor->DBCBX_TIPO->isEnabled());
        // One field to an empty layout: position 1; the layout is stored first.
        seleciona(catalogoGrid(), {3});
        QTest::mouseClick(editor->BTN_MoverDireita, Qt::LeftButton);
        // Worked: Nome (catalogue row 3) goes to position 1 of the empty layout. The single layout
        // row counted here shows that the add stored the new layout before its field.
        EXPECT_EQ(scalarInt("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"), 1);
        EXPECT_FALSE(editor->DBCBX_TIPO->isEnabled()); // fields fix the format
        // Three selected rows go after it in grid order; the same field may
        // come twice.
        seleciona(catalogoGrid(), {4, 0, 3});
        // Rows 4, 0 and 3 are added in grid order: Brancos, Nome, Zeros. They take positions 2, 3
        // and 4 after the Nome already at 1.
        QTest::mouseClick(editor->BTN_MoverDireita, Qt::LeftButton);
        EXPECT_EQ(coluna(camposGrid(), 0),
                  (std::vector<QString>{"Nome do cliente", "Brancos", "Nome do cliente", "Zeros"}));
        QTest::mouseClick(editor->B_Grava, Qt::LeftButton);
    });
    // Each added field brings its catalogue mask, so the second Nome gets the same XXXXXXXXXX as
    // the first.
    EXPECT_EQ(campos(id), (std::vector<QString>{"NOME:1:XXXXXXXXXX", "BRANCOS:2:XXXX",
                                                "NOME:3:XXXXXXXXXX", "ZEROS:4:0000"}));
    EXPECT_EQ(scalarText("SELECT DESCRICAO FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"), "Novo");

    // The whole catalogue after three fields: 5 to 9, in description order.
    const int outro = layout("Três campos");
    campo(outro, "DATA", "DD", 1);
    campo(outro, "NOME", "X", 2);
    campo(outro, "CNPJ", "0", 3);
    QTest::mouseClick(list->RDG_Controle->button(0), Qt::LeftButton);
    altera(outro, [&] {
        // A zero delay makes the progress display come up at once, so ProgressoExibido can be
        // checked. The override cursor must be gone again once the add ends.
        editor->ProgressoAposMs = 0;
        QTest::mouseClick(editor->BTN_TodosDireita, Qt::LeftButton);
        EXPECT_TRUE(editor->ProgressoExibido);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // Worked: three stored fields plus the five catalogue rows give 8 records. The new ones
        // take positions 4 to 8, after the stored maximum of 3.
        EXPECT_EQ(editor->Q_CamposSelecionados->recordCount(), 8);
    });
    EXPECT_EQ(campos(outro),
              (std::vector<QString>{"DATA:1:DD", "NOME:2:X", "CNPJ:3:0", "BRANCOS:4:XXXX",
                                    "CNPJ:5:00000000000000", "DATA:6:DD/MM/YYYY",
                                    "NOME:7:XXXXXXXXXX", "ZEROS:8:0000"}));
}

// Another session adds a field to the same layout at the moment the user
// does: it has read the stored maximum and not yet committed its field. The
// user's add waits for it and takes the next position.
TEST_F(LayoutEditor, TwoSessionsAddingToOneLayoutAtOnceNeverShareAPosition) {
    const int id = layout("Concorrido");
    // One stored field at position 1, so the other session's NVL(MAX(ORDEM)+1,0) yields 2 and the
    // user's add must get 3.
    campo(id, "DATA", "DD", 1);
    abreLista();
    std::promise<void> gravando;
    std::future<void> outroGravando = gravando.get_future();
    // The other session runs on its own thread and connection. It locks the layout row with FOR
    // UPDATE, reads the next position and inserts its field, all inside one open transaction.
    std::thread outro([&] {
        auto c = db::openConnection({tdb->directory(), QStringLiteral("TESTE"), {}, false});
        c->begin();
        c->execute("SELECT ID_LAYOUT_ARQUIVO_EXP_REC FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC "
                   "WHERE ID_LAYOUT_ARQUIVO_EXP_REC = :id FOR UPDATE",
                   {{"id", db::ParamType::Float, id}}, true);
        const int ordem =
            c->execute("SELECT NVL(MAX(ORDEM)+1,0) ORDEM FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS "
                       "WHERE ID_LAYOUT_ARQUIVO_EXP_REC = :id",
                       {{"id", db::ParamType::Float, id}}, true)
                .cells.at(0)
                .toInt();
        c->execute("INSERT INTO ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS (ID_LAYOUT_EXP_REC_CAMPOS, "
                   "ID_LAYOUT_ARQUIVO_EXP_REC, CAMPO, FORMATO, ORDEM) VALUES (5000, :id, 'NOME', "
                   "'X', :o)",
                   {{"id", db::ParamType::Float, id}, {"o", db::ParamType::Integer, ordem}}, false);
        // The promise is set only after the insert. The half-second sleep then keeps the lock and
        // the uncommitted row alive while the main thread's add runs.
        gravando.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        c->commit();
    });
    // Waiting here makes sure the editor's add starts while the other transaction still holds the
    // layout row.
    outroGravando.wait();
    altera(id, [&] {
        seleciona(catalogoGrid(), {0});
        QTest::mouseClick(editor->BTN_MoverDireita, Qt::LeftButton);
        // The add has to wait for the lock rather than fail, so no error message may appear.
        EXPECT_TRUE(textos(ui::MessageKind::Error).empty());
    });
    // Joined before reading, so the other session's commit is visible to campos.
    outro.join();
    const std::vector<QString> gravados = campos(id);
    // Worked: DATA at 1, the other session's NOME at 2, and the user's Brancos (catalogue row 0)
    // at 3. A shared position would break the 1, 2, 3 sequence checked here.
    ASSERT_EQ(gravados.size(), 3u);
    EXPECT_TRUE(gravados[0].startsWith("DATA:1:"));
    EXPECT_TRUE(gravados[1].startsWith("NOME:2:"));
    EXPECT_TRUE(gravados[2].endsWith(":3:XXXX") || gravados[2].contains(":3:"))
        << gravados[2].toStdString();
}

// The session's server process ends while the user saves a change: nothing
// of the save is stored, the change stays on screen, the user is told the
// connection is gone, and after logging in again the layout is as it was.
TEST_F(LayoutEditor, ALostConnectionWhileSavingKeepsTheChangeAndTellsTheUser) {
    // Only run on PostgreSQL, since the test relies on pg_backend_pid and pg_terminate_backend.
    if (!test::usingPostgres()) GTEST_SKIP() << "about a server's sessions";
    const int id = layout("Antes");
    abreLista();
    altera(id, [&] {
        QTest::keyClicks(editor->DBEDT_DESCRICAO, " e depois");
        // The pid belongs to tdb's session, the one reopened at the end of the test. A second
        // connection ends that server process before Grava is pressed.
        const qlonglong pid = tdb->scalar("SELECT pg_backend_pid() FROM DUAL").toLongLong();
        auto outro = db::openConnection({tdb->directory(), QStringLiteral("TESTE"), {}, false});
        outro->execute("SELECT pg_terminate_backend(:p, 10000) FROM DUAL",
                       {{"p", db::ParamType::Integer, pid}}, false);
        QTest::mouseClick(editor->B_Grava, Qt::LeftButton);
        const std::vector<QString> erros = textos(ui::MessageKind::Error);
        ASSERT_FALSE(erros.empty());
        // The user's text comes from the server, which this session no longer
        // reaches: the technical message is what can be shown.
        EXPECT_TRUE(erros.front().contains(QStringLiteral("ORA-03113")))
            << erros.front().toStdString();
        // The main table is not back in Browse, so the failed save left the layout in editing, and
        // the typed text is still in the edit.
        EXPECT_NE(list->MainTable->state(), db::DataSetState::Browse);
        EXPECT_TRUE(editor->DBEDT_DESCRICAO->text().endsWith(" e depois"));
    });
    // Closing and opening the database reconnects. The description read back afterwards is
    // "Antes", so nothing of the save reached the server.
    tdb->database().close();
    tdb->database().open();
    EXPECT_EQ(scalarText("SELECT DESCRICAO FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE "
                         "ID_LAYOUT_ARQUIVO_EXP_REC = " +
                         QString::number(id)),
              "Antes");
}

TEST_F(LayoutEditor, NovoSavesTheLayoutAndStartsAnEmptyOne) {
    abreLista();
    noEditor(list->B_Novo, [&] {
        QTest::keyClicks(editor->DBEDT_DESCRICAO, "Primeiro");
        QTest::mouseClick(editor->DBCHK_Recepcao, Qt::LeftButton);
        seleciona(catalogoGrid(), {1});
        QTest::mouseClick(editor->BTN_MoverDireita, Qt::LeftButton);
        // The first layout's id is kept, so the id of the insert started by Novo can be checked to
        // be larger.
        const qint64 primeiro =
            list->MainTable->fieldByName("ID_LAYOUT_ARQUIVO_EXP_REC").asInteger();
        // Novo stores the current layout with its field and starts an insert: no chosen fields,
        // the format free again and an empty description.
        QTest::mouseClick(editor->B_Novo, Qt::LeftButton);
        EXPECT_EQ(list->MainTable->state(), db::DataSetState::Insert);
        EXPECT_GT(list->MainTable->fieldByName("ID_LAYOUT_ARQUIVO_EXP_REC").asInteger(), primeiro);
        EXPECT_EQ(editor->Q_CamposSelecionados->recordCount(), 0);
        EXPECT_TRUE(editor->DBCBX_TIPO->isEnabled());
        EXPECT_TRUE(editor->DBEDT_DESCRICAO->text().isEmpty());
        // A No is queued for the dialog Sair brings up. With it, only the first layout is stored,
        // as the single row read below shows.
        dialogs.answer(ui::mrNo);
        QTest::mouseClick(editor->B_Sair, Qt::LeftButton);
    });
    // Concatenating DESCRICAO and RECEPCAO checks both in one read: the checked Recepcao is stored
    // as 1.
    EXPECT_EQ(scalarText("SELECT DESCRICAO || RECEPCAO FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"),
              "Primeiro1");
    EXPECT_EQ(scalarInt("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS"), 1);
}

// The description typed and never left by the focus is what the buttons
// that take none store: the add that saves a new layout first, then Grava.
TEST_F(LayoutEditor, ButtonsThatTakeNoFocusStoreTheDescriptionStillInItsEdit) {
    abreLista();
    bool focada = false;
    QString aposAdicionar;
    noEditor(list->B_Novo, [&] {
        QTest::mouseClick(editor->DBCHK_Expedicao, Qt::LeftButton);
        // The click puts the focus in the description edit, and the text typed next is never left
        // by moving the focus away.
        QTest::mouseClick(editor->DBEDT_DESCRICAO, Qt::LeftButton);
        QTest::keyClicks(editor->DBEDT_DESCRICAO, "Remessa");
        seleciona(catalogoGrid(), {0});
        QTest::mouseClick(editor->BTN_MoverDireita, Qt::LeftButton);
        // Read while the editor is still open: the add already stored the new layout with the text
        // that was still in its edit.
        aposAdicionar = scalarText("SELECT DESCRICAO FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC");
        // The focus must still be in the edit after the add, so typing can go on.
        focada = editor->DBEDT_DESCRICAO->hasFocus();
        QTest::keyClicks(editor->DBEDT_DESCRICAO, " banco");
        QTest::mouseClick(editor->B_Grava, Qt::LeftButton);
        // A successful Grava closes the editor.
        EXPECT_FALSE(editor->isVisible());
    });
    EXPECT_TRUE(focada);
    EXPECT_EQ(aposAdicionar, "Remessa");
    EXPECT_EQ(scalarText("SELECT DESCRICAO FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"),
              "Remessa banco");
    // No information message came up along the way.
    EXPECT_TRUE(textos(ui::MessageKind::Information).empty());
}

TEST_F(LayoutEditor, AnErrorPartWayThroughAnAddKeepsAndShowsWhatWasAdded) {
    const int id = layout("Parcial");
    campo(id, "DATA", "DD", 1);
    // This server takes each field once per layout: the third of the
    // catalogue (DATA, in description order) is refused.
    tdb->execFor("CREATE UNIQUE INDEX ZELTA_VEN.UX_CAMPO_UNICO ON LAYOUT_EXP_REC_CAMPOS "
                 "(ID_LAYOUT_ARQUIVO_EXP_REC, CAMPO)",
                 "CREATE UNIQUE INDEX ux_campo_unico ON zelta_ven.layout_exp_rec_campos "
                 "(id_layout_arquivo_exp_rec, campo)");
    abreLista();
    altera(id, [&] {
        // Worked: DATA is at 1, then Brancos at 2 and CNPJ at 3 are stored. DATA breaks the unique
        // index, and the add stops at that refusal, so Nome and Zeros are not added.
        QTest::mouseClick(editor->BTN_TodosDireita, Qt::LeftButton);
        EXPECT_EQ(textos(ui::MessageKind::Error).size(), 1u);
        // One error message, the wait cursor removed, and what was stored before the refusal stays
        // in the grid.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(coluna(camposGrid(), 0),
                  (std::vector<QString>{"Data de emissão", "Brancos", "CNPJ do cliente"}));
    });
    EXPECT_EQ(campos(id),
              (std::vector<QString>{"DATA:1:DD", "BRANCOS:2:XXXX", "CNPJ:3:00000000000000"}));
}

TEST_F(LayoutEditor, RemovingRenumbersAndRemovingAllFreesTheFormat) {
    const int id = layout("Cinco");
    const char* codigos[] = {"NOME", "CNPJ", "DATA", "ZEROS", "BRANCOS"};
    int ordem = 0;
    // Positions 3, 6, 9, 12 and 15, whose gaps a renumbering must close.
    for (const char* c : codigos)
        campo(id, c, "m", (ordem += 3)); // positions with gaps
    abreLista();
    altera(id, [&] {
        // The layout has fields, so the format combo is disabled.
        EXPECT_FALSE(editor->DBCBX_TIPO->isEnabled());
        // Nothing selected: no field goes, the rest is renumbered.
        camposGrid()->site()->selectionModel()->clearSelection();
        QTest::mouseClick(editor->BTN_MoverEsquerda, Qt::LeftButton);
        EXPECT_EQ(campos(id).size(), 5u);
        // Worked: the gaps close to 1 to 5, so BRANCOS, stored at 15, becomes 5.
        EXPECT_EQ(campos(id)[4], "BRANCOS:5:m");
        // Rows 1 and 2 are CNPJ and DATA. Removing them leaves NOME, ZEROS and BRANCOS renumbered
        // 1 to 3, and the grid's descriptions follow.
        seleciona(camposGrid(), {1, 2});
        QTest::mouseClick(editor->BTN_MoverEsquerda, Qt::LeftButton);
        EXPECT_EQ(campos(id), (std::vector<QString>{"NOME:1:m", "ZEROS:2:m", "BRANCOS:3:m"}));
        EXPECT_EQ(coluna(camposGrid(), 0),
                  (std::vector<QString>{"Nome do cliente", "Zeros", "Brancos"}));
        // Removing all fields empties the layout and frees the format combo again.
        QTest::mouseClick(editor->BTN_TodosEsquerda, Qt::LeftButton);
        EXPECT_TRUE(campos(id).empty());
        EXPECT_TRUE(editor->DBCBX_TIPO->isEnabled());
        EXPECT_EQ(editor->Q_CamposSelecionados->recordCount(), 0);
    });
}

TEST_F(LayoutEditor, ReorderExchangesNeighboursAndKeepsHiddenMasks) {
    // A semicolon layout: only NOME's mask is shown; CNPJ's and DATA's are
    // hidden but stored, and the file writers read them.
    const int id = layout("Ordem");
    campo(id, "NOME", "XX", 1);
    campo(id, "CNPJ", "00000", 2);
    campo(id, "DATA", "DD/MM", 3);
    abreLista();
    altera(id, [&] {
        // The grid shows empty text for CNPJ's and DATA's masks, yet campos reads them stored
        // below.
        EXPECT_EQ(coluna(camposGrid(), 1), (std::vector<QString>{"XX", "", ""}));
        db::Query& q = *editor->Q_CamposSelecionados;
        // setRecNo counts from 1, so this makes NOME, the first row, current.
        q.setRecNo(1);
        // Abaixo swaps the positions of the current row and the next one.
        QTest::mouseClick(editor->BTN_Abaixo, Qt::LeftButton);
        EXPECT_EQ(campos(id), (std::vector<QString>{"CNPJ:1:00000", "NOME:2:XX", "DATA:3:DD/MM"}));
        EXPECT_EQ(q.fieldByName("CAMPO").asString(), "NOME"); // the moved row stays current
        QTest::mouseClick(editor->BTN_Acima, Qt::LeftButton);
        EXPECT_EQ(campos(id), (std::vector<QString>{"NOME:1:XX", "CNPJ:2:00000", "DATA:3:DD/MM"}));
        // At either end the order stays.
        QTest::mouseClick(editor->BTN_Acima, Qt::LeftButton);
        q.setRecNo(3);
        QTest::mouseClick(editor->BTN_Abaixo, Qt::LeftButton);
        EXPECT_EQ(campos(id), (std::vector<QString>{"NOME:1:XX", "CNPJ:2:00000", "DATA:3:DD/MM"}));
        // Grid painting must be on again after the moves, including those that changed nothing.
        EXPECT_TRUE(camposGrid()->updatesEnabled());
        // Renumbering after a removal keeps them too.
        seleciona(camposGrid(), {0});
        // Removing NOME renumbers CNPJ and DATA to 1 and 2 and leaves their hidden masks as they
        // were.
        QTest::mouseClick(editor->BTN_MoverEsquerda, Qt::LeftButton);
        EXPECT_EQ(campos(id), (std::vector<QString>{"CNPJ:1:00000", "DATA:2:DD/MM"}));
        QTest::mouseClick(editor->BTN_TodosEsquerda, Qt::LeftButton);
        // No rows: the reorder buttons have nothing to move.
        QTest::mouseClick(editor->BTN_Abaixo, Qt::LeftButton);
        EXPECT_TRUE(textos(ui::MessageKind::Error).empty());
    });
}

TEST_F(LayoutEditor, MasksOfBlanksAndZerosAreValidatedBeforeTheyAreStored) {
    // One typed mask. row indexes the chosen grid, whose rows 0, 1 and 2 are BRANCOS, ZEROS and
    // NOME as stored below. mensagem is the expected information text, or null when the mask is
    // accepted.
    struct Case {
        int row;
        const char* texto;
        const char* gravado; // empty: refused
        const char* mensagem;
    };
    const Case cases[] = {
        {0, "XXXXX", "XXXXX", nullptr},
        {0, "XX0X", "", "Campo \"Brancos\" somente podem ser preenchidos com X."},
        {1, "00000", "00000", nullptr},
        {1, "00X0", "", "Campo \"Zeros\" somente podem ser preenchidos com 0."},
        {1, "00x0", "00x0", nullptr}, // only the capital X is refused
        {2, "X0X0", "X0X0", nullptr}, // any other field takes any text
    };
    const int id = layout("Máscaras");
    campo(id, "BRANCOS", "XXXX", 1);
    campo(id, "ZEROS", "0000", 2);
    campo(id, "NOME", "XX", 3);
    abreLista();
    altera(id, [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.texto);
            // The boxes are cleared for each case, so the count below sees only this case's
            // message.
            dialogs.boxes.clear();
            const QString antes = campos(id)[static_cast<size_t>(c.row)];
            // digitaFormato reports whether the mask cell could be edited, and every case here
            // expects that it could.
            ASSERT_TRUE(digitaFormato(c.row, c.texto));
            const QString depois = campos(id)[static_cast<size_t>(c.row)];
            // A refused mask leaves the stored row as it was and shows exactly one information box
            // naming the field's description.
            if (c.mensagem) {
                EXPECT_EQ(depois, antes);
                ASSERT_EQ(dialogs.boxes.size(), 1u);
                EXPECT_EQ(dialogs.boxes[0].text, QString::fromUtf8(c.mensagem));
                EXPECT_EQ(dialogs.boxes[0].kind, ui::MessageKind::Information);
            } else {
                // An accepted mask is stored as typed, so the row's string ends with ':' followed
                // by the text.
                EXPECT_TRUE(depois.endsWith(QString(":") + c.gravado)) << depois.toStdString();
                EXPECT_TRUE(dialogs.boxes.empty());
            }
        }
    });
}

TEST_F(LayoutEditor, AFailingMaskWriteKeepsTheStoredMaskAndTheRowUsable) {
    const int id = layout("Falha");
    campo(id, "NOME", "XX", 1);
    campo(id, "DATA", "DD", 2);
    // The server refuses every change of these rows from now on.
    tdb->execFor("CREATE TRIGGER ZELTA_VEN.TRG_RECUSA BEFORE UPDATE ON LAYOUT_EXP_REC_CAMPOS "
                 "BEGIN INSERT INTO TABELA_QUE_NAO_EXISTE VALUES (1); END",
                 "CREATE FUNCTION zelta_ven.trg_recusa() RETURNS trigger LANGUAGE plpgsql AS "
                 "$$ BEGIN INSERT INTO tabela_que_nao_existe VALUES (1); RETURN NEW; END $$; "
                 "CREATE TRIGGER trg_recusa BEFORE UPDATE ON zelta_ven.layout_exp_rec_campos "
                 "FOR EACH ROW EXECUTE FUNCTION zelta_ven.trg_recusa()");
    abreLista();
    altera(id, [&] {
        // The typed XXXX cannot be stored: one error, and both stored masks unchanged.
        ASSERT_TRUE(digitaFormato(0, "XXXX"));
        EXPECT_EQ(textos(ui::MessageKind::Error).size(), 1u);
        EXPECT_EQ(campos(id), (std::vector<QString>{"NOME:1:XX", "DATA:2:DD"}));
        db::Query& q = *editor->Q_CamposSelecionados;
        // The query is back in Browse with nothing pending, so the row can be edited again. The
        // grid shows the stored XX rather than the typed text, and DATA's mask stays hidden.
        EXPECT_EQ(q.state(), db::DataSetState::Browse);
        EXPECT_FALSE(q.updatesPending());
        EXPECT_EQ(coluna(camposGrid(), 1), (std::vector<QString>{"XX", ""}));
    });
}

TEST_F(LayoutEditor, MaskVisibilityAndEditingFollowTheFieldAndTheFileFormat) {
    struct Case {
        const char* formato;
        int usoInterno;
        const char* mostrado;
        bool editavel;
    };
    const Case cases[] = {
        {"P", 0, "", false},    // a fixed catalogue mask in a delimited file
        {"F", 0, "000", true},  // fixed-width text: every mask matters
        {"P", 1, "000", false}, // internal use: shown, never changed
    };
    abreLista();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.formato) + std::to_string(c.usoInterno));
        // Each case makes its own layout with one CNPJ field whose mask is 000.
        const int id = layout("Visível", c.formato, 1, c.usoInterno);
        campo(id, "CNPJ", "000", 1);
        QTest::mouseClick(list->RDG_Controle->button(0), Qt::LeftButton);
        altera(id, [&] {
            EXPECT_EQ(coluna(camposGrid(), 1), std::vector<QString>{c.mostrado});
            // digitaFormato succeeds only when the mask column is editable, and the column's
            // editing flag has to agree.
            EXPECT_EQ(digitaFormato(0, "111"), c.editavel);
            EXPECT_EQ(camposGrid()->columns(1)->editing(), c.editavel);
            // A layout whose usoInterno is 0 is open. For an internal one, every control in the
            // list below is disabled.
            const bool aberto = c.usoInterno == 0;
            for (QWidget* w : std::initializer_list<QWidget*>{
                     editor->B_Grava, editor->DBEDT_DESCRICAO, editor->DBCHK_Expedicao,
                     editor->DBCHK_Recepcao, editor->DBCHK_Ativo, editor->BTN_MoverDireita,
                     editor->BTN_TodosEsquerda, editor->BTN_Acima, editor->BTN_Abaixo})
                EXPECT_EQ(w->isEnabled(), aberto) << w->objectName().toStdString();
            // The format combo is off because the layout has a field, and the internal-use box is
            // off in every case.
            EXPECT_FALSE(editor->DBCBX_TIPO->isEnabled());
            EXPECT_FALSE(editor->DBCHK_UsoInterno->isEnabled());
            // ">" is not on offer for an internal layout: nor is the double-click.
            if (!aberto) {
                // The catalogue's double-click handler is called directly and must add nothing to
                // an internal layout.
                catalogoGrid()->OnCellDblClick(catalogoGrid(), catalogoGrid()->columns(0), 0);
                EXPECT_EQ(campos(id).size(), 1u);
            }
        });
        // The mask is stored as 111 only when it was editable; otherwise 000 remains.
        EXPECT_EQ(campos(id), std::vector<QString>{c.editavel ? "CNPJ:1:111" : "CNPJ:1:000"});
    }
}

TEST_F(LayoutEditor, ReadOnlyModeWritesNothing) {
    const int id = layout("Só leitura");
    campo(id, "NOME", "XX", 1);
    campo(id, "DATA", "DD", 2);
    setPermissions(0, 1, 0);
    abreLista();
    altera(id, [&] {
        // Pending events are processed before the button states are read.
        QApplication::processEvents();
        for (ui::SpeedButton* b :
             {editor->BTN_MoverDireita, editor->BTN_TodosDireita, editor->BTN_MoverEsquerda,
              editor->BTN_TodosEsquerda, editor->BTN_Acima, editor->BTN_Abaixo,
              editor->BTN_Informacao, editor->B_Grava})
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_TRUE(editor->B_Sair->isEnabled());
        EXPECT_FALSE(editor->DBCBX_TIPO->isEnabled());
        // The double-click handler and the click slots are called directly, past the disabled
        // buttons, so the check covers the handlers themselves; none of them may write.
        catalogoGrid()->OnCellDblClick(catalogoGrid(), catalogoGrid()->columns(0), 0);
        EXPECT_FALSE(digitaFormato(0, "YYYY"));
        editor->BTN_AbaixoClick(nullptr);
        editor->BTN_TodosEsquerdaClick(nullptr);
        editor->closeForm();
    });
    EXPECT_EQ(campos(id), (std::vector<QString>{"NOME:1:XX", "DATA:2:DD"}));
}

TEST_F(LayoutEditor, FormatChangesOnlyWithoutFieldsAndTypingIsIgnored) {
    const int vazio = layout("Sem campos");
    abreLista();
    altera(vazio, [&] {
        ui::DBComboBox* tipo = editor->DBCBX_TIPO;
        ASSERT_TRUE(tipo->isEnabled());
        EXPECT_EQ(tipo->currentIndex(), 0);
        // Typing J with the combo focused must leave the chosen item as it was.
        QTest::keyClick(tipo, Qt::Key_J);
        EXPECT_EQ(tipo->currentIndex(), 0);
        // setCurrentIndex does not emit activated, so the signal is raised by hand, as a user's
        // choice would raise it.
        tipo->setCurrentIndex(1);
        emit tipo->activated(1);
        // Written at once, and the row is back in editing.
        EXPECT_EQ(scalarText("SELECT FORMATO FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"), "F");
        EXPECT_EQ(list->MainTable->state(), db::DataSetState::Edit);
        // Catalogue row 2 is DATA. Once it is added, the format is fixed and DATA's full mask is
        // shown.
        seleciona(catalogoGrid(), {2});
        QTest::mouseClick(editor->BTN_MoverDireita, Qt::LeftButton);
        EXPECT_FALSE(tipo->isEnabled());
        // A fixed-width layout shows and edits every mask.
        EXPECT_EQ(coluna(camposGrid(), 1), std::vector<QString>{"DD/MM/YYYY"});
    });
}

TEST_F(LayoutEditor, TabAndEnterWalkTheCellsAndWrap) {
    const int id = layout("Teclas");
    campo(id, "CNPJ", "0", 1);
    campo(id, "DATA", "D", 2);
    abreLista();
    altera(id, [&] {
        // The keys go to the grid's item view, with the focus on cell (0,0).
        QAbstractItemView* site = camposGrid()->site();
        site->setFocus();
        site->setCurrentIndex(site->model()->index(0, 0));
        auto at = [&] {
            return std::make_pair(site->currentIndex().row(), site->currentIndex().column());
        };
        // Worked: Tab moves (0,0) to (0,1); Return moves (0,1) to (1,0); two Tabs reach (1,1) and
        // then wrap to (0,0); Backtab from (0,0) wraps to (1,1).
        QTest::keyClick(site, Qt::Key_Tab);
        EXPECT_EQ(at(), std::make_pair(0, 1));
        QTest::keyClick(site, Qt::Key_Return);
        EXPECT_EQ(at(), std::make_pair(1, 0));
        QTest::keyClick(site, Qt::Key_Tab);
        QTest::keyClick(site, Qt::Key_Tab);
        EXPECT_EQ(at(), std::make_pair(0, 0)); // from the last cell to the first
        QTest::keyClick(site, Qt::Key_Backtab);
        EXPECT_EQ(at(), std::make_pair(1, 1));
    });
}

TEST_F(LayoutEditor, HelpTextHintsAndHintTime) {
    const int id = layout("Ajuda");
    abreLista();
    altera(id, [&] {
        EXPECT_EQ(app->hintHidePause(), 300000);
        EXPECT_EQ(editor->BTN_Informacao->hint(), "Informações Preenchimento coluna \"Formato\"");
        EXPECT_EQ(editor->BTN_TodosDireita->hint(),
                  "Transfere todas as linhas da esquerda para direita");
        // Informação shows the help text in a box, which is read after the editor closes.
        QTest::mouseClick(editor->BTN_Informacao, Qt::LeftButton);
    });
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    const QString ajuda = dialogs.boxes[0].text;
    EXPECT_EQ(ajuda, Detalhe::TextoAjudaFormato());
    // The help is split on CRLF into 12 lines, with blank separators at indexes 3, 5 and 8.
    const QStringList linhas = ajuda.split("\r\n");
    ASSERT_EQ(linhas.size(), 12);
    EXPECT_TRUE(linhas[3].isEmpty() && linhas[5].isEmpty() && linhas[8].isEmpty());
    EXPECT_TRUE(linhas[9].endsWith("(padrão do Sistema)  ou 'HH' "));
    // The same text is also the chosen grid's tooltip.
    EXPECT_EQ(editor->cxGrid_Selecionado->toolTip(), ajuda);
}

// At its own size the group boxes are 393 and 448 wide, and the chosen
// fields' two columns fit without a horizontal scroll bar, also beside a
// vertical one; the move buttons are flat. Each opening comes up in the
// same place, its client area centred on the screen, with no hover frame
// left over from the opening before.
TEST_F(LayoutEditor, OwnSizeFlatMoveButtonsAndTheSamePlaceEachOpening) {
    const int id = layout("Muitos campos", "F");
    // Forty fields, more than the chosen grid shows at once, so its vertical scroll bar appears.
    for (int i = 1; i <= 40; ++i)
        campo(id, "NOME", "XXXXXXXXXX", i);
    abreLista();
    const QColor moldura(0xb0, 0xbc, 0xcc); // the hover frame
    QColor cantoAntes, cantoDepois;
    altera(id, [&] {
        QApplication::processEvents();
        EXPECT_EQ(editor->size(), QSize(906, 568));
        EXPECT_EQ(editor->GRB_CamposDisponiveis->width(), 393);
        EXPECT_EQ(editor->GRB_CamposSelecao->width(), 448);
        QAbstractScrollArea* site = camposGrid()->site();
        EXPECT_TRUE(site->verticalScrollBar()->isVisible());
        EXPECT_FALSE(site->horizontalScrollBar()->isVisible());
        for (ui::SpeedButton* b : {editor->BTN_MoverDireita, editor->BTN_TodosDireita,
                                   editor->BTN_MoverEsquerda, editor->BTN_TodosEsquerda})
            EXPECT_TRUE(b->flat()) << b->objectName().toStdString();
        // The mouse comes over "Sair" and closes the editor with it.
        QEnterEvent entra(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        // A synthetic enter event makes Sair draw its hover frame. The top-left pixel of a grab of
        // the button then has the frame colour.
        QApplication::sendEvent(editor->B_Sair, &entra);
        cantoAntes = editor->B_Sair->grab().toImage().pixelColor(0, 0);
        // Sair is clicked while still in its hover state, as when the mouse closes the editor.
        QTest::mouseClick(editor->B_Sair, Qt::LeftButton);
    });
    // Made smaller by the user, so that it fits the test's screen whole.
    editor->resize(760, 500);
    std::vector<QRect> aberturas;
    // Two openings. The first one's grab of Sair must not keep the hover frame from before the
    // close.
    for (int vez = 0; vez < 2; ++vez)
        altera(id, [&] {
            QApplication::processEvents();
            aberturas.push_back(editor->geometry());
            if (vez == 0) cantoDepois = editor->B_Sair->grab().toImage().pixelColor(0, 0);
        });
    EXPECT_EQ(cantoAntes, moldura) << "the hover frame is drawn while the mouse is over";
    EXPECT_NE(cantoDepois, moldura) << "the hover frame stayed from the last opening";
    ASSERT_EQ(aberturas.size(), 2u);
    // Both openings give the same geometry. The size set by the resize is kept, and the window is
    // centred in the screen's available area, with one pixel allowed for rounding.
    EXPECT_EQ(aberturas[1], aberturas[0]);
    const QRect tela = editor->screen()->availableGeometry();
    EXPECT_EQ(aberturas[0].size(), QSize(760, 500));
    EXPECT_LE((aberturas[0].center() - tela.center()).manhattanLength(), 1)
        << aberturas[0].x() << "," << aberturas[0].y();
}

// Esc in the open format list closes the list: the editor stays, the
// format as it was.
TEST_F(LayoutEditor, EscInTheOpenFormatListClosesOnlyTheList) {
    // A layout with no fields and format J, so the format combo is enabled.
    const int id = layout("Sem campos", "J");
    abreLista();
    bool listaFechada = false, aberto = false;
    QString formato;
    altera(id, [&] {
        ASSERT_TRUE(editor->DBCBX_TIPO->isEnabled());
        editor->DBCBX_TIPO->setFocus();
        // The list is opened with showPopup. Esc goes to the popup's focus widget when it has one,
        // and otherwise to the popup itself.
        editor->DBCBX_TIPO->showPopup();
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, Qt::Key_Escape);
        // Events are processed so the popup has closed before the checks.
        QApplication::processEvents();
        listaFechada = QApplication::activePopupWidget() == nullptr;
        aberto = editor->isVisible();
        formato = editor->DBCBX_TIPO->currentText();
    });
    EXPECT_TRUE(listaFechada);
    EXPECT_TRUE(aberto) << "Esc in the drop-down closed the editor";
    // JSON is the combo text for the stored J, which the read below shows unchanged.
    EXPECT_EQ(formato, "JSON");
    EXPECT_EQ(scalarText(QStringLiteral("SELECT FORMATO FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC "
                                        "WHERE ID_LAYOUT_ARQUIVO_EXP_REC = %1")
                             .arg(id)),
              "J");
}

} // namespace

/*
 * Drives the window listing file layouts and its detail editor with real clicks and keys, then
 * checks the grid, the buttons and the ZELTA_VEN tables. The LayoutFixture helpers create layouts
 * and fields, open the list, make a row current, and run a callback while a modal window is up.
 * dialogs is given the answer for the next question and keeps every message box shown, which
 * textos filters by kind. The counts below assume the layout tables hold only what each test adds
 * itself.
 */
#include "tests/layouts/LayoutFixture.h"

#include "framework/U_Preview.h"
#include "platform/report/Report.h"
#include "platform/report/Viewer.h"
#include "platform/ui/PopupMenu.h"

#include <QDir>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

using namespace zelta;
using namespace zelta::test;

namespace {

using LayoutList = LayoutFixture;

TEST_F(LayoutList, ToolbarCopyFollowsTheInsertRightAndTheListShowsActiveOrInactive) {
    const int ativo = layout("Ativo um", "F");
    // Created inactive and for internal use, going by what the inactive list shows for it below.
    layout("Inativo", "J", 0, 1);
    abreLista();
    EXPECT_TRUE(list->B_Novo->isVisible());
    EXPECT_FALSE(list->B_Localiza->isVisible());
    EXPECT_TRUE(list->B_Pesquisa_Principal->isVisible());
    EXPECT_EQ(list->B_Pesquisa_Principal->caption(), "&Copiar");
    EXPECT_EQ(list->B_Pesquisa_Principal->hint(),
              "Botão para Copiar Layout Arquivo Origem/Destino");
    EXPECT_TRUE(list->B_Pesquisa_Principal->isEnabled());

    // The list opens on the active layouts, so only the first one is a row; button 1 of
    // RDG_Controle re-reads it with the inactive ones alone.
    ASSERT_EQ(list->MainTable->recordCount(), 1);
    EXPECT_EQ(list->MainTable->fieldByName("ID_LAYOUT_ARQUIVO_EXP_REC").asInteger(), ativo);
    EXPECT_EQ(list->MainTable->fieldByName("DESC_FORMATO").asString(), "Texto Fixo");
    EXPECT_EQ(list->MainTable->fieldByName("DESC_TIPO").asString(), "Expedição");
    QTest::mouseClick(list->RDG_Controle->button(1), Qt::LeftButton);
    ASSERT_EQ(list->MainTable->recordCount(), 1);
    EXPECT_EQ(list->MainTable->fieldByName("ATIVO").asInteger(), 0);
    EXPECT_EQ(list->MainTable->fieldByName("DESC_USO_INTERNO").asString(), "Sim");
    EXPECT_EQ(list->MainTable->fieldByName("DESC_FORMATO").asString(), "JSON");

    // Without the insert right neither "Novo" nor "Copiar" is offered, even
    // with rows; "Altera" still is.
    setPermissions(1, 0, 0);
    // Hiding and showing the list again makes it apply the new rights before the buttons are
    // checked.
    list->hide();
    list->show();
    QApplication::processEvents();
    EXPECT_FALSE(list->B_Novo->isEnabled());
    EXPECT_FALSE(list->B_Pesquisa_Principal->isEnabled());
    EXPECT_TRUE(list->B_Altera->isEnabled());
}

TEST_F(LayoutList, NewLayoutTakesTheSequenceAndDefaultsAndIsStoredByGrava) {
    abreLista();
    // Reading NEXTVAL here uses one value up, so the new layout is expected to take seq + 1.
    const int seq = scalarInt("SELECT ZELTA_VEN.SQ_LAYOUT_ARQUIVO_EXP_REC.NEXTVAL FROM DUAL");
    noEditor(list->B_Novo, [&] {
        db::Query& t = *list->MainTable;
        EXPECT_EQ(t.state(), db::DataSetState::Insert);
        EXPECT_EQ(t.fieldByName("ID_LAYOUT_ARQUIVO_EXP_REC").asInteger(), seq + 1);
        EXPECT_EQ(t.fieldByName("FORMATO").asString(), "P");
        EXPECT_EQ(t.fieldByName("ATIVO").asInteger(), 1);
        EXPECT_EQ(editor->DBCBX_TIPO->currentIndex(), -1); // no text until chosen
        EXPECT_TRUE(editor->DBCHK_Ativo->isChecked());
        EXPECT_FALSE(editor->DBCHK_UsoInterno->isEnabled());
        EXPECT_EQ(editor->DBTXT_ID->text(), QString::number(seq + 1));
        QTest::keyClicks(editor->DBEDT_DESCRICAO, "Remessa banco");
        QTest::mouseClick(editor->DBCHK_Recepcao, Qt::LeftButton);
        QTest::mouseClick(editor->B_Grava, Qt::LeftButton);
        EXPECT_FALSE(editor->isVisible());
    });
    // The columns are joined into one text: description, "/", then EXPEDICAO 0, RECEPCAO 1 from
    // the box clicked, FORMATO P, ATIVO 1 and USO_INTERNO 0, giving "Remessa banco/01P10".
    EXPECT_EQ(scalarText("SELECT DESCRICAO || '/' || EXPEDICAO || RECEPCAO || FORMATO || ATIVO || "
                         "USO_INTERNO FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"),
              "Remessa banco/01P10");
    EXPECT_EQ(list->MainTable->recordCount(), 1); // the list was re-read

    // An abandoned new layout still used up its number.
    noEditor(list->B_Novo, [&] {
        // No is the answer to the question asked on leaving the unsaved editor; the count below
        // shows nothing was stored.
        dialogs.answer(ui::mrNo);
        QTest::mouseClick(editor->B_Sair, Qt::LeftButton);
    });
    EXPECT_EQ(scalarInt("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"), 1);
    // seq + 1 went to the stored layout and seq + 2 to the abandoned one, so this read returns seq
    // + 3.
    EXPECT_EQ(scalarInt("SELECT ZELTA_VEN.SQ_LAYOUT_ARQUIVO_EXP_REC.NEXTVAL FROM DUAL"), seq + 3);
}

TEST_F(LayoutList, RefusedHeadersShowTheirMessageAndStoreNothing) {
    struct Case {
        const char* descricao;
        bool expedicao;
        const char* mensagem;
    };
    // Each case breaks one rule and keeps the other, so one message text is expected per case; a
    // description of blanks only counts as none.
    const Case cases[] = {
        {"Sem processo", false, "Por Favor Informe a Expedição, Recepção ou Ambas Informações"},
        {"   ", true, "Por Favor Informe a Descrição"},
        {"", true, "Por Favor Informe a Descrição"},
    };
    abreLista();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mensagem);
        dialogs.boxes.clear();
        noEditor(list->B_Novo, [&] {
            QTest::keyClicks(editor->DBEDT_DESCRICAO, QString::fromUtf8(c.descricao));
            if (c.expedicao) QTest::mouseClick(editor->DBCHK_Expedicao, Qt::LeftButton);
            // Both the save and the first field add go through the checks.
            QTest::mouseClick(editor->B_Grava, Qt::LeftButton);
            EXPECT_TRUE(editor->isVisible());
            // Moving the first available field into the layout needs a valid header as well, so it
            // is refused with the same message and adds no field.
            seleciona(editor->cxGrid_CampoDBTableView, {0});
            QTest::mouseClick(editor->BTN_MoverDireita, Qt::LeftButton);
            EXPECT_EQ(editor->Q_CamposSelecionados->recordCount(), 0);
            EXPECT_EQ(list->MainTable->state(), db::DataSetState::Insert);
        });
        // One message from the save and one from the field move, the same text twice.
        EXPECT_EQ(
            textos(ui::MessageKind::Information),
            (std::vector<QString>{QString::fromUtf8(c.mensagem), QString::fromUtf8(c.mensagem)}));
        EXPECT_EQ(scalarInt("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"), 0);
        EXPECT_EQ(scalarInt("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS"), 0);
    }
}

TEST_F(LayoutList, DeleteTakesTheFieldsAlongOrLeavesThemWhenTheLayoutDeleteFails) {
    const int a = layout("Apagar");
    campo(a, "NOME", "XX", 1);
    campo(a, "CNPJ", "00", 2);
    const int b = layout("Protegido");
    campo(b, "NOME", "XX", 1);
    campo(b, "DATA", "DD", 2);
    // A client record elsewhere in the ERP still uses the second layout.
    tdb->execFor("CREATE TABLE ZELTA_VEN.CLIENTE_LAYOUT (ID_CLIENTE NUMBER, ID_LAYOUT NUMBER "
                 "REFERENCES LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC))",
                 "CREATE TABLE zelta_ven.cliente_layout (id_cliente numeric, id_layout bigint "
                 "REFERENCES zelta_ven.layout_arquivo_exp_rec (id_layout_arquivo_exp_rec))");
    tdb->exec("INSERT INTO ZELTA_VEN.CLIENTE_LAYOUT (ID_CLIENTE, ID_LAYOUT) VALUES (1, :l)",
              {{"l", db::ParamType::Float, b}});
    abreLista();

    vaiPara(a);
    dialogs.answer(ui::mrYes);
    // Ctrl+Delete on the grid asks the same question as B_Exclui; with Yes, layout a goes together
    // with its two fields.
    QTest::keyClick(list->cxGrid1DBTableView1->site(), Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_FALSE(dialogs.boxes.empty());
    EXPECT_EQ(dialogs.boxes[0].text, "Deseja excluir registro?");
    EXPECT_TRUE(campos(a).empty());
    EXPECT_EQ(scalarInt("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"), 1);

    vaiPara(b);
    dialogs.boxes.clear();
    dialogs.answer(ui::mrYes);
    // b's delete fails on the foreign key and shows one error; its fields are still there in
    // order. campos gives CAMPO:ORDEM:FORMATO, so NOME with XX at order 1 reads "NOME:1:XX".
    QTest::mouseClick(list->B_Exclui, Qt::LeftButton);
    const auto erros = textos(ui::MessageKind::Error);
    ASSERT_EQ(erros.size(), 1u);
    EXPECT_EQ(campos(b), (std::vector<QString>{"NOME:1:XX", "DATA:2:DD"}));
    EXPECT_EQ(scalarInt("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"), 1);
    EXPECT_EQ(list->MainTable->recordCount(), 1);

    // Declining the question changes nothing.
    dialogs.answer(ui::mrNo);
    QTest::mouseClick(list->B_Exclui, Qt::LeftButton);
    EXPECT_EQ(campos(b).size(), 2u);
}

TEST_F(LayoutList, DoubleClickEditsTheRowAndDoesNothingOnAnEmptyList) {
    abreLista();
    ui::GridTableView* v = list->cxGrid1DBTableView1;
    // Empty list: "Altera" is off and the double-click opens nothing.
    bool abriu = false;
    {
        // Watches for a window that must not come; one that does is hidden at
        // once, which ends its modal loop.
        QTimer vigia;
        // Every 10 ms during the 350 ms wait, about 35 checks, any modal window is noted and
        // hidden.
        vigia.setInterval(10);
        QObject::connect(&vigia, &QTimer::timeout, [&] {
            if (QWidget* m = QApplication::activeModalWidget()) {
                abriu = true;
                m->hide();
            }
        });
        vigia.start();
        // The handler is called directly for row 0, which does not exist while the list is empty.
        v->OnCellDblClick(v, v->columns(0), 0);
        QTest::qWait(350);
    }
    EXPECT_FALSE(abriu);

    const int id = layout("Editar");
    // Button 0 re-reads the list on the active layouts, which brings in the layout just inserted.
    QTest::mouseClick(list->RDG_Controle->button(0), Qt::LeftButton);
    whenModal(
        [&](QWidget*) {
            abriu = true;
            EXPECT_EQ(list->MainTable->state(), db::DataSetState::Edit);
            // The editor is made the active window and the description focused so the typed keys
            // and Ctrl+S reach it; selectAll makes the typed text replace the old description.
            editor->activateWindow();
            QApplication::setActiveWindow(editor);
            editor->DBEDT_DESCRICAO->setFocus();
            editor->DBEDT_DESCRICAO->selectAll();
            QTest::keyClicks(editor->DBEDT_DESCRICAO, "Editado");
            QTest::keyClick(editor->DBEDT_DESCRICAO, Qt::Key_S, Qt::ControlModifier);
            // If Ctrl+S left the editor open, No is given to the leaving question and the window
            // is closed so its modal loop ends; the description check below then fails.
            if (editor->isVisible()) {
                dialogs.answer(ui::mrNo);
                editor->closeForm();
            }
        },
        "F_LayoutArquivoExpedicaoRecepcaoDetalhe");
    const QModelIndex cell = v->site()->model()->index(0, 1);
    ASSERT_TRUE(cell.isValid());
    ASSERT_TRUE(list->B_Altera->isEnabled());
    const QPoint at = v->site()->visualRect(cell).center();
    // A single click first makes row 0 current, then the double-click on the same cell opens it
    // for editing.
    QTest::mouseClick(v->site()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(v->site()->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(abriu);
    EXPECT_EQ(scalarText(QString("SELECT DESCRICAO FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE "
                                 "ID_LAYOUT_ARQUIVO_EXP_REC = %1")
                             .arg(id)),
              "Editado");
}

TEST_F(LayoutList, PrintPreviewsFromTheButtonAndPrintsDirectlyOtherwise) {
    // Its fields NOME and CNPJ at orders 1 and 2, which the report must print in that order.
    const int id = layout("Layout Relatório", "F", 1, 0, 1, 1);
    campo(id, "NOME", "XXXXXXXX", 1);
    campo(id, "CNPJ", "00000000000000", 2);
    // A format this module never writes: no text in the list, the report's
    // own text in the report.
    const int outro = layout("Outro", "E");
    campo(outro, "DATA", "DD/MM/YYYY", 1);
    abreLista();
    vaiPara(id);

    int paginas = 0;
    whenModal([&](QWidget* w) {
        auto* preview = qobject_cast<TF_Preview*>(w);
        ASSERT_NE(preview, nullptr);
        paginas = preview->ppViewer1->pageCount();
        preview->closeForm();
    });
    // The popup entry clicks the button, so it previews as well.
    list->Imprime1->click();
    EXPECT_EQ(paginas, 1);
    EXPECT_FALSE(list->Q_ReatorioLayoutEtiqExpedRecp->active());

    QTemporaryDir dir;
    const QString pdf = dir.filePath("layout.pdf");
    // With ZELTA_PRINT_TO_FILE set, calling B_PrintClick with a sender other than the button
    // prints straight to that file without a preview; the variable is removed at once so later
    // prints are not redirected.
    qputenv("ZELTA_PRINT_TO_FILE", pdf.toLocal8Bit());
    list->B_PrintClick(list->cxGrid1DBTableView1);
    qunsetenv("ZELTA_PRINT_TO_FILE");
    ASSERT_TRUE(QFile::exists(pdf));
    if (!qEnvironmentVariableIsEmpty("ZELTA_SNAPSHOT_DIR")) // for a person to look at
        QFile::copy(pdf, qEnvironmentVariable("ZELTA_SNAPSHOT_DIR") + "/relatorio.pdf");
    QProcess p;
    // -layout keeps each text at its place on the page and "-" sends the text to standard output.
    p.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString texto = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* esperado :
         {"Layout Relatório", "Texto Fixo", "Nome do cliente", "XXXXXXXX", "CNPJ do cliente",
          "00000000000000", "QUORVANE - Software", "Usuário:", "Página 1"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(esperado))) << esperado;
    EXPECT_FALSE(texto.contains("Data de emissão")); // the other layout's field
    EXPECT_LT(texto.indexOf("Nome do cliente"), texto.indexOf("CNPJ do cliente"));

    vaiPara(outro);
    // Format E has no text in the list, yet the report names it "Excel"; a null sender prints
    // directly as well.
    EXPECT_EQ(list->MainTable->fieldByName("DESC_FORMATO").asString(), "");
    const QString pdf2 = dir.filePath("excel.pdf");
    qputenv("ZELTA_PRINT_TO_FILE", pdf2.toLocal8Bit());
    list->B_PrintClick(nullptr);
    qunsetenv("ZELTA_PRINT_TO_FILE");
    p.start("pdftotext", {"-layout", pdf2, "-"});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString excel = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(excel.contains("Excel"));
    EXPECT_TRUE(excel.contains("Data de emissão"));
}

// Printing to a file from the preview: the print dialog offers
// "<job name>.pdf" in the home folder, which must be a file that can be
// written there (the title's slash would make it a missing folder).
TEST_F(LayoutList, PrintingToAFileFromThePreviewProposesAUsableName) {
    const int id = layout("Layout Barra");
    abreLista();
    vaiPara(id);
    QString nome;
    bool dialogo = false;
    whenModal([&](QWidget* w) {
        auto* preview = qobject_cast<TF_Preview*>(w);
        ASSERT_NE(preview, nullptr);
        // The print dialog opens modally from within the preview, so its handler is set before
        // B_Imprime is clicked.
        whenModal([&](QWidget* d) {
            auto* impressao = qobject_cast<QPrintDialog*>(d);
            ASSERT_NE(impressao, nullptr);
            dialogo = true;
            nome = impressao->printer()->docName();
            impressao->reject();
        });
        QTest::mouseClick(preview->B_Imprime, Qt::LeftButton);
        preview->closeForm();
    });
    QTest::mouseClick(list->B_Print, Qt::LeftButton);
    ASSERT_TRUE(dialogo);
    EXPECT_FALSE(nome.isEmpty());
    // If the name held a slash, filePath would take part of it as a folder and fileName would lose
    // it; the folder must then be the home folder itself, which exists.
    const QFileInfo proposto(QDir::home().filePath(nome + ".pdf"));
    EXPECT_EQ(proposto.fileName(), nome + ".pdf") << nome.toStdString();
    EXPECT_TRUE(proposto.dir().exists()) << proposto.filePath().toStdString();
    EXPECT_TRUE(nome.startsWith("Layout Arquivo Expedi")) << nome.toStdString();
}

} // namespace

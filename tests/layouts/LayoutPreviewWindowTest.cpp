#include "layouts/U_LayoutArquivoExpedicaoRecepcaoPreVisualizacao.h"
#include "platform/i18n/LangDispatcher.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/PopupMenu.h"
#include "tests/layouts/LayoutFixture.h"

#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>

using namespace zelta;
using namespace zelta::test;

namespace {

using PreVisualizacao = TF_LayoutArquivoExpedicaoRecepcaoPreVisualizacao;

class LayoutPreviewWindow : public LayoutFixture {
protected:
    ui::GridTableView* catalogoGrid() { return editor->cxGrid_CampoDBTableView; }
    ui::GridTableView* camposGrid() { return editor->cxGridDBTableViewSelecionado; }
    void altera(int id, std::function<void()> action) {
        vaiPara(id);
        noEditor(list->B_Altera, std::move(action));
    }
    // Opens the "Formato" cell editor of a row, as a click on the cell does.
    QLineEdit* abreFormato(int row) {
        QAbstractItemView* site = camposGrid()->site();
        const QModelIndex cell = site->model()->index(row, 1);
        QTest::mouseClick(site->viewport(), Qt::LeftButton, {}, site->visualRect(cell).center());
        auto aberto = [&]() -> QLineEdit* {
            for (auto* e :
                 site->findChildren<QLineEdit*>("cxGridDBTableViewSelecionadoColumn2Editor"))
                if (e->isVisible()) return e;
            return nullptr;
        };
        if (!aberto()) site->edit(cell);
        return aberto();
    }
    QString texto() { return editor->F_PreVisualizacao ? editor->F_PreVisualizacao->texto() : ""; }
    // A picture of the window, for a person to look at, when asked for.
    static void foto(QWidget* w, const QString& nome) {
        const QString dir = qEnvironmentVariable("ZELTA_SNAPSHOT_DIR");
        if (dir.isEmpty()) return;
        QApplication::processEvents();
        w->grab().save(QDir(dir).filePath(nome + ".png"));
    }
};

TEST_F(LayoutPreviewWindow, OpensFromTheMenuAndFollowsTheFieldsAndTheirMasks) {
    const int id = layout("Fixo de teste", "F");
    campo(id, "CNPJ", "00000000000000", 1);
    campo(id, "NOME", "XXXXXXXXXX", 2);
    abreLista();
    altera(id, [&] {
        // The entry, its caption and its own key, which no other key of the
        // editor uses.
        ui::MenuItem* item = editor->PreVisualizar1;
        ASSERT_TRUE(editor->PopupMenu1->actions().contains(item));
        EXPECT_EQ(item->text(), "&Pré-visualizar arquivo");
        const QKeySequence tecla(Qt::CTRL | Qt::SHIFT | Qt::Key_P);
        EXPECT_EQ(item->shortcut(), tecla);
        EXPECT_TRUE(item->isVisible() && item->isEnabled());
        for (QAction* a : editor->findChildren<QAction*>())
            if (a != item) {
                EXPECT_FALSE(a->shortcuts().contains(tecla)) << a->objectName().toStdString();
            }
        for (QShortcut* s : editor->findChildren<QShortcut*>())
            EXPECT_NE(s->key(), tecla);

        QTest::keyClick(editor, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        PreVisualizacao* janela = editor->F_PreVisualizacao;
        ASSERT_NE(janela, nullptr);
        EXPECT_TRUE(janela->isVisible());
        EXPECT_FALSE(janela->isModal());
        EXPECT_EQ(janela->caption(), "Pré-visualização do arquivo");
        EXPECT_TRUE(QFontInfo(janela->MEM_Amostra->font()).fixedPitch());
        EXPECT_EQ(janela->MEM_Amostra->toPlainText().trimmed(), janela->texto().trimmed());
        QString antes = texto();
        EXPECT_TRUE(antes.startsWith("Fixo de teste — Texto Fixo\n")) << antes.toStdString();
        // The CNPJ's zeros keep the sign position on the left.
        EXPECT_TRUE(antes.contains("\n 12345678901234NOME DO CL\n 23456789012345NOME DO CL\n"))
            << antes.toStdString();
        foto(janela, "previsualizacao-pt");

        // A field added: a third column, from the catalogue's default mask.
        seleciona(catalogoGrid(), {2}); // Data de emissão
        QTest::mouseClick(editor->BTN_MoverDireita, Qt::LeftButton);
        EXPECT_TRUE(texto().contains("\n 12345678901234NOME DO CL15/03/2026\n"))
            << texto().toStdString();
        EXPECT_TRUE(
            texto().contains(" 3  DATA    Data de emissão  DD/MM/YYYY          26   35       10"))
            << texto().toStdString();

        // A mask edited: the name no longer fits and is marked, not cut.
        antes = texto();
        ASSERT_NE(abreFormato(1), nullptr);
        QLineEdit* ed = abreFormato(1);
        ed->selectAll();
        QTest::keyClicks(ed, "XXXX");
        QTest::keyClick(ed, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_NE(texto(), antes);
        EXPECT_TRUE(texto().contains("\n 12345678901234####15/03/2026\n")) << texto().toStdString();
        EXPECT_TRUE(texto().contains(
            "Registro 1, campo 2 (NOME, posições 16 a 19), máscara \"XXXX\": \"NOME DO CL\" — não "
            "cabe na máscara."))
            << texto().toStdString();

        // Reordered, then removed.
        editor->Q_CamposSelecionados->setRecNo(3);
        QTest::mouseClick(editor->BTN_Acima, Qt::LeftButton);
        EXPECT_TRUE(texto().contains("\n 1234567890123415/03/2026####\n")) << texto().toStdString();
        seleciona(camposGrid(), {0});
        QTest::mouseClick(editor->BTN_MoverEsquerda, Qt::LeftButton);
        EXPECT_TRUE(texto().contains("\n15/03/2026####\n30/11/2026####\n"))
            << texto().toStdString();
        QTest::mouseClick(editor->BTN_TodosEsquerda, Qt::LeftButton);
        EXPECT_TRUE(texto().endsWith("Nenhum campo no layout.\n")) << texto().toStdString();

        // The menu again brings the same window forward.
        item->trigger();
        EXPECT_EQ(editor->findChildren<PreVisualizacao*>().size(), 1);
        EXPECT_TRUE(janela->isVisible());
    });
    // It goes with the editor.
    ASSERT_NE(editor->F_PreVisualizacao, nullptr);
    EXPECT_FALSE(editor->F_PreVisualizacao->isVisible());
}

TEST_F(LayoutPreviewWindow, StaysOnOfferWhenTheEditorOnlyShowsAndSpeaksTheUsersLanguage) {
    const int id = layout("Somente leitura", "P");
    campo(id, "CNPJ", "00000000000000", 1); // hidden in the grid, written in the file
    campo(id, "DATA", "DD/MM/YYYY", 2);
    setPermissions(0, 1, 0);
    abreLista();
    i18n::LangDispatcher idiomas;
    altera(id, [&] {
        QApplication::processEvents();
        EXPECT_FALSE(editor->BTN_MoverDireita->isEnabled());
        ASSERT_TRUE(editor->PreVisualizar1->isEnabled());
        editor->PreVisualizar1->trigger();
        PreVisualizacao* janela = editor->F_PreVisualizacao;
        ASSERT_NE(janela, nullptr);
        EXPECT_TRUE(texto().contains("\n 12345678901234;15/03/2026\n")) << texto().toStdString();

        editor->siLang_F_DetailGrid5->setDispatcher(&idiomas);
        janela->siLang_F_LayoutArquivoExpedicaoRecepcaoPreVisualizacao->setDispatcher(&idiomas);
        idiomas.setActiveLanguage(3);
        janela->Atualiza();
        EXPECT_EQ(editor->PreVisualizar1->text(), "&Preview file");
        EXPECT_EQ(janela->caption(), "File preview");
        EXPECT_TRUE(texto().contains("\n2 sample records, 2 fields separated by \";\".\n"))
            << texto().toStdString();
        foto(janela, "previsualizacao-en");
        idiomas.setActiveLanguage(2);
        EXPECT_EQ(editor->PreVisualizar1->text(), "&Previsualizar archivo");
        editor->siLang_F_DetailGrid5->setDispatcher(nullptr);
        janela->siLang_F_LayoutArquivoExpedicaoRecepcaoPreVisualizacao->setDispatcher(nullptr);
    });
    EXPECT_EQ(campos(id), (std::vector<QString>{"CNPJ:1:00000000000000", "DATA:2:DD/MM/YYYY"}));
}

TEST_F(LayoutPreviewWindow, AMaskThatCannotWriteItsFieldIsToldWhileTypedAndStillTaken) {
    const int id = layout("Aviso", "F");
    campo(id, "CNPJ", "00000000000000", 1);
    campo(id, "NOME", "XXXXXXXXXX", 2);
    campo(id, "ZEROS", "0000", 3);
    abreLista();
    altera(id, [&] {
        QLabel* aviso = editor->LBL_AvisoFormato;
        QLineEdit* ed = abreFormato(0);
        ASSERT_NE(ed, nullptr);
        // The stored mask is fine; only its sign position is noted.
        EXPECT_TRUE(aviso->isVisible());
        EXPECT_EQ(aviso->text(), "ℹ Sem FM o Oracle guarda à esquerda uma posição para o sinal: a "
                                 "máscara escreve 15 posições, e 5 sai \" 00000000000005\".");
        ed->selectAll();
        QTest::keyClicks(ed, "DD/MM");
        EXPECT_TRUE(aviso->isVisible());
        EXPECT_EQ(aviso->text(), "⚠ Máscara de data num campo de número (máscara do catálogo: "
                                 "00000000000000).");
        // Beside the cell being typed: right under it, inside the grid.
        QAbstractItemView* site = camposGrid()->site();
        const QRect celula = site->visualRect(site->model()->index(0, 1));
        EXPECT_EQ(aviso->geometry().top(), celula.bottom() + 1);
        EXPECT_TRUE(site->viewport()->rect().contains(aviso->geometry()));
        foto(editor, "aviso-mascara");

        // A valid model without FM is only noted: its sign position.
        ed->selectAll();
        QTest::keyClicks(ed, "000.0");
        EXPECT_TRUE(aviso->isVisible());
        EXPECT_EQ(aviso->text(), "ℹ Sem FM o Oracle guarda à esquerda uma posição para o sinal: a "
                                 "máscara escreve 6 posições, e 5 sai \" 005.0\".");
        foto(editor, "aviso-sinal");
        // With FM there is nothing to say.
        ed->selectAll();
        QTest::keyClicks(ed, "FM000.0");
        EXPECT_FALSE(aviso->isVisible());
        ed->selectAll();
        QTest::keyClicks(ed, "000.0.");
        EXPECT_TRUE(aviso->isVisible());
        EXPECT_EQ(aviso->text(), "⚠ O Oracle recusa este modelo de número (ORA-01481): segundo "
                                 "separador decimal \".\" na posição 6.");
        // Only a warning: the mask is stored as typed, with no box.
        QTest::keyClick(ed, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_FALSE(aviso->isVisible());
        EXPECT_TRUE(dialogs.boxes.empty());
        EXPECT_EQ(campos(id)[0], "CNPJ:1:000.0.");
        // Any text fits a text field; a date does not. With no mask a field
        // of a fixed-width layout has no width.
        ed = abreFormato(1);
        ASSERT_NE(ed, nullptr);
        ed->selectAll();
        QTest::keyClicks(ed, "HH24");
        EXPECT_TRUE(aviso->text().contains("Máscara de hora num campo de texto"));
        ed->selectAll();
        QTest::keyClick(ed, Qt::Key_Backspace);
        EXPECT_TRUE(aviso->isVisible());
        EXPECT_EQ(aviso->text(), "⚠ Sem máscara o campo não tem tamanho: num texto fixo não se "
                                 "sabe onde ele começa e termina.");
        QTest::keyClicks(ed, "XXXXX");
        EXPECT_FALSE(aviso->isVisible());
        QTest::keyClick(ed, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(aviso->isVisible());

        // A ZEROS mask with an X: the warning says what the editor then
        // refuses it with, in the same words.
        ed = abreFormato(2);
        ASSERT_NE(ed, nullptr);
        ed->selectAll();
        QTest::keyClicks(ed, "00X0");
        const QString regra = "Campo \"Zeros\" somente podem ser preenchidos com 0.";
        EXPECT_EQ(aviso->text(), "⚠ " + regra);
        dialogs.answer(ui::mrOk);
        QTest::keyClick(ed, Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].text, regra);
        EXPECT_EQ(campos(id)[2], "ZEROS:3:0000");
    });
}

TEST_F(LayoutPreviewWindow, TheDemoFixed400LayoutIsWrittenAsTheServerWritesIt) {
    // The demo database of a fresh installation.
    tdb.reset();
    tdb = std::make_unique<TestDatabase>(true);
    const int id = scalarInt(QString::fromUtf8("SELECT ID_LAYOUT_ARQUIVO_EXP_REC FROM "
                                               "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE DESCRICAO = "
                                               "'Transportadora Rodoviária - Arquivo Fixo 400'"));
    ASSERT_GT(id, 0);
    abreLista();
    altera(id, [&] {
        QTest::keyClick(editor, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_NE(editor->F_PreVisualizacao, nullptr);
        const QStringList linhas = texto().split('\n');
        // Every field as TO_CHAR writes it: the sign position of the CNPJ,
        // the invoice number, the postcode and the zeros filler, the FM
        // amounts without one; text padded to its X run.
        const QString registro =
            QString::fromUtf8(" 12345678901234"                // CNPJ_TRANSPORTADORA 00000000000000
                              " 123456789"                     // NUMERO_NOTA 000000000
                              "SÉR"                            // SERIE_NOTA XXX
                              "15/03/2026"                     // DATA_SAIDA DD/MM/YYYY
                              "08:05:09"                       // HORA_SAIDA HH24:MI:SS
                              "CIDADE DO DESTINATÁRIO 1      " // CIDADE_DESTINATARIO X*30
                              "UF"                             // UF_DESTINATARIO XX
                              " 12345678"                      // CEP_DESTINATARIO 00000000
                              "00123"                          // QUANTIDADE_VOLUMES FM00000
                              "000000123.456"                  // PESO_BRUTO FM000000000.000
                              "          "                     // BRANCOS X*10
                              "000000123.45"                   // VALOR_MERCADORIA FM000000000.00
                              " 0000000000");                  // ZEROS 0000000000
        ASSERT_EQ(registro.size(), 138);
        EXPECT_EQ(
            linhas.value(1),
            QString::fromUtf8("2 registros de exemplo, 13 campos, 138 posições por registro."));
        EXPECT_TRUE(linhas.contains(registro)) << texto().toStdString();
    });
}

} // namespace

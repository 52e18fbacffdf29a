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
        EXPECT_TRUE(antes.contains("\n12345678901234NOME DO CL\n23456789012345NOME DO CL\n"))
            << antes.toStdString();
        foto(janela, "previsualizacao-pt");

        // A field added: a third column, from the catalogue's default mask.
        seleciona(catalogoGrid(), {2}); // Data de emissão
        QTest::mouseClick(editor->BTN_MoverDireita, Qt::LeftButton);
        EXPECT_TRUE(texto().contains("\n12345678901234NOME DO CL15/03/2026\n"))
            << texto().toStdString();
        EXPECT_TRUE(
            texto().contains(" 3  DATA    Data de emissão  DD/MM/YYYY          25   34       10"))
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
        EXPECT_TRUE(texto().contains("\n12345678901234####15/03/2026\n")) << texto().toStdString();
        EXPECT_TRUE(texto().contains(
            "Registro 1, campo 2 (NOME, posições 15 a 18), máscara \"XXXX\": \"NOME DO CL\" — não "
            "cabe na máscara."))
            << texto().toStdString();

        // Reordered, then removed.
        editor->Q_CamposSelecionados->setRecNo(3);
        QTest::mouseClick(editor->BTN_Acima, Qt::LeftButton);
        EXPECT_TRUE(texto().contains("\n1234567890123415/03/2026####\n")) << texto().toStdString();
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
        EXPECT_TRUE(texto().contains("\n12345678901234;15/03/2026\n")) << texto().toStdString();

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
    abreLista();
    altera(id, [&] {
        QLabel* aviso = editor->LBL_AvisoFormato;
        QLineEdit* ed = abreFormato(0);
        ASSERT_NE(ed, nullptr);
        EXPECT_FALSE(aviso->isVisible()); // the stored mask is fine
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

        ed->selectAll();
        QTest::keyClicks(ed, "000.0");
        EXPECT_FALSE(aviso->isVisible());
        QTest::keyClicks(ed, ".");
        EXPECT_TRUE(aviso->isVisible());
        EXPECT_EQ(aviso->text(), "⚠ Segundo ponto decimal na posição 6.");
        // Only a warning: the mask is stored as typed, with no box.
        QTest::keyClick(ed, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_FALSE(aviso->isVisible());
        EXPECT_TRUE(dialogs.boxes.empty());
        EXPECT_EQ(campos(id)[0], "CNPJ:1:000.0.");
        // Any text fits a text field; a date does not.
        ed = abreFormato(1);
        ASSERT_NE(ed, nullptr);
        ed->selectAll();
        QTest::keyClicks(ed, "HH24");
        EXPECT_TRUE(aviso->text().contains("Máscara de hora num campo de texto"));
        ed->selectAll();
        QTest::keyClicks(ed, "XXXXX");
        EXPECT_FALSE(aviso->isVisible());
        QTest::keyClick(ed, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(aviso->isVisible());
    });
}

} // namespace

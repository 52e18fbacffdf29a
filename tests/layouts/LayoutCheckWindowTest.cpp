// The file check as users meet it: "Conferir arquivo..." in the list's and
// the editor's menus, the window's grid, keys, summary and CSV, a large file
// read behind a progress bar; the preview's "Salvar exemplo..."; and
// zelta-host --check-file with no display.
#include "layouts/LayoutCheck.h"
#include "layouts/U_LayoutArquivoExpedicaoRecepcaoConferencia.h"
#include "layouts/U_LayoutArquivoExpedicaoRecepcaoPreVisualizacao.h"
#include "platform/i18n/LangDispatcher.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/PopupMenu.h"
#include "tests/layouts/LayoutFixture.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>

using namespace zelta;
using namespace zelta::test;

namespace {

using Conferencia = TF_LayoutArquivoExpedicaoRecepcaoConferencia;

// CNPJ 1-15, NOME 16-25, DATA 26-35.
const QByteArray kBom = " 12345678000190ACME      15/03/2026";

// Each test gets a layout called "Recebido fixo" in format "F" with three fields at orders 1 to 3.
// kBom's 35 bytes fill those fields, as its own comment maps them: CNPJ 1-15, NOME 16-25, DATA
// 26-35.
class LayoutCheckWindow : public LayoutFixture {
protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        id = layout("Recebido fixo", "F");
        campo(id, "CNPJ", "00000000000000", 1);
        campo(id, "NOME", "XXXXXXXXXX", 2);
        campo(id, "DATA", "DD/MM/YYYY", 3);
    }
    // Writes the bytes into the test's temporary directory and returns the path, so the file
    // dialog can be answered with it. A failed open is reported but does not stop the test.
    QString escreve(const QString& nome, const QByteArray& conteudo) {
        const QString caminho = dir.filePath(nome);
        QFile f(caminho);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
        return caminho;
    }
    // Returns the last Conferencia that findChildren lists under the owner, or nullptr when there
    // is none. The tests use the nullptr case to prove that nothing was opened.
    Conferencia* janela(QWidget* dono) {
        const auto todas = dono->findChildren<Conferencia*>();
        return todas.isEmpty() ? nullptr : todas.back();
    }
    static QString celula(Conferencia* j, int linha, int coluna, int role = Qt::DisplayRole) {
        return j->GRD_Registros->model()->index(linha, coluna).data(role).toString();
    }
    static QModelIndex atual(Conferencia* j) { return j->GRD_Registros->currentIndex(); }
    // Saves a picture only when ZELTA_SNAPSHOT_DIR is set, so normal runs write nothing.
    // processEvents lets pending paints finish before the widget is grabbed.
    static void foto(QWidget* w, const QString& nome) {
        const QString d = qEnvironmentVariable("ZELTA_SNAPSHOT_DIR");
        if (d.isEmpty()) return;
        QApplication::processEvents();
        w->grab().save(QDir(d).filePath(nome + ".png"));
    }
    int id = 0;
    // Removed together with its files when the fixture is destroyed. The files written here are
    // never deleted one by one.
    QTemporaryDir dir;
};

TEST_F(LayoutCheckWindow, TheListsEntryHasItsOwnKeyAndOpensTheFileAsAGrid) {
    const QString arquivo =
        escreve("recebido.txt", kBom + "\r\n" + kBom.left(25) + "31/02/2026\r\n" + kBom + "\r\n");
    abreLista();
    vaiPara(id);
    // The editor makes its controls when it is first shown.
    editor->ensureBuilt();
    ui::MenuItem* item = list->Conferir1;
    ASSERT_TRUE(list->PopupMenu1->actions().contains(item));
    EXPECT_EQ(item->text(), "&Conferir arquivo...");
    const QKeySequence tecla(Qt::CTRL | Qt::SHIFT | Qt::Key_C);
    EXPECT_EQ(item->shortcut(), tecla);
    // No other entry of either screen (the editor is the list's child object) has it.
    for (QAction* a : list->findChildren<QAction*>())
        if (a != item && a != editor->Conferir1) {
            EXPECT_FALSE(a->shortcuts().contains(tecla)) << a->objectName().toStdString();
        }
    EXPECT_EQ(editor->Conferir1->shortcut(), tecla);
    // Its caption in the three languages, in both menus.
    i18n::LangDispatcher idiomas;
    list->siLang_F_EntryGrid5->setDispatcher(&idiomas);
    editor->siLang_F_DetailGrid5->setDispatcher(&idiomas);
    for (auto [lang, texto] :
         {std::pair{2, "&Comprobar archivo..."}, std::pair{3, "&Check file..."},
          std::pair{1, "&Conferir arquivo..."}}) {
        // Languages 1, 2 and 3 map here to Portuguese, Spanish and English. Portuguese is set last
        // so the checks that follow see the default captions.
        idiomas.setActiveLanguage(lang);
        EXPECT_EQ(item->text(), texto);
        EXPECT_EQ(editor->Conferir1->text(), texto);
    }
    // The dispatcher is a local object, so both screens drop it before it goes out of scope.
    list->siLang_F_EntryGrid5->setDispatcher(nullptr);
    editor->siLang_F_DetailGrid5->setDispatcher(nullptr);

    // Cancelling the file dialog opens nothing.
    dialogs.answerFile(QString());
    // The key reaches the shortcut only when the list is the active window.
    list->activateWindow();
    QApplication::setActiveWindow(list);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // One file request and no window: an empty answer counts as a cancel.
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(janela(list), nullptr);

    dialogs.answerFile(arquivo);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    Conferencia* j = janela(list);
    ASSERT_NE(j, nullptr);
    EXPECT_TRUE(j->isVisible());
    EXPECT_FALSE(j->isModal());
    QAbstractItemModel* m = j->GRD_Registros->model();
    ASSERT_EQ(m->rowCount(), 3);
    // The fourth column holds whatever lies past the last field, so a record can show its extra
    // text.
    ASSERT_EQ(m->columnCount(), 4); // three fields and what lies beyond them
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), "3 DATA");
    EXPECT_TRUE(
        m->headerData(2, Qt::Horizontal, Qt::ToolTipRole).toString().contains("Posições 26 a 35"));
    EXPECT_EQ(m->headerData(1, Qt::Vertical).toString(), "2");
    // Each cell the text found; on hover the value read and where.
    EXPECT_EQ(celula(j, 0, 0), " 12345678000190");
    EXPECT_EQ(celula(j, 0, 1), "ACME      ");
    EXPECT_EQ(celula(j, 1, 2), "31/02/2026");
    EXPECT_EQ(celula(j, 0, 2, Qt::ToolTipRole), "Data: 15/03/2026\nLinha 1, posições 26 a 35");
    // The tooltip shows the value without the leading blank that the cell keeps.
    EXPECT_EQ(celula(j, 0, 0, Qt::ToolTipRole), "Número: 12345678000190\nLinha 1, posições 1 a 15");
    EXPECT_EQ(celula(j, 0, 1, Qt::ToolTipRole), "Texto: \"ACME\"\nLinha 1, posições 16 a 25");
    // The problem is marked in its cell, and only there.
    EXPECT_TRUE(celula(j, 1, 2, Qt::ToolTipRole).contains("⚠ data inexistente (posição 26)"));
    EXPECT_TRUE(m->index(1, 2).data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(m->index(0, 2).data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(m->index(1, 1).data(Qt::BackgroundRole).isValid());
    // Three records with one problem, grouped by kind: the impossible date counts as "valor fora
    // da máscara".
    EXPECT_EQ(j->LBL_Resumo->text(), "3 registros, 1 problema: valor fora da máscara 1.");
    EXPECT_FALSE(j->PRB_Progresso->isVisible());
    foto(j, "conferencia-pequena");

    // F8 goes to the problem, and no further; Shift+F8 comes back to it.
    j->activateWindow();
    QApplication::setActiveWindow(j);
    QTest::keyClick(j->GRD_Registros, Qt::Key_F8);
    EXPECT_EQ(atual(j), m->index(1, 2));
    QTest::keyClick(j->GRD_Registros, Qt::Key_F8);
    // A second F8 stays on the same cell because no problem follows it.
    EXPECT_EQ(atual(j), m->index(1, 2));
    j->GRD_Registros->setCurrentIndex(m->index(2, 0));
    QTest::keyClick(j->GRD_Registros, Qt::Key_F8, Qt::ShiftModifier);
    EXPECT_EQ(atual(j), m->index(1, 2));
    j->GRD_Registros->setCurrentIndex(m->index(0, 0));
    QTest::mouseClick(j->BTN_ProximoProblema, Qt::LeftButton);
    EXPECT_EQ(atual(j), m->index(1, 2));

    // The problems saved as CSV.
    const QString csv = dir.filePath("problemas.csv");
    dialogs.answerFile(csv);
    QTest::mouseClick(j->BTN_SalvarProblemas, Qt::LeftButton);
    // The suggested name is the checked file's base name with "-problemas.csv" added, in the same
    // directory.
    ASSERT_EQ(dialogs.fileRequests.back().suggested, dir.filePath("recebido-problemas.csv"));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The CSV starts with the UTF-8 byte-order mark and uses ";" with CRLF line ends. Text columns
    // are quoted; numbers are not. Both Linha and Registro are 2 here.
    EXPECT_EQ(
        f.readAll(),
        QByteArray("\xEF\xBB\xBF") +
            QStringLiteral("Linha;Registro;Campo;Código;Início;Fim;Valor;Problema;Descrição\r\n"
                           "2;2;3;\"DATA\";26;35;\"31/02/2026\";\"valor fora da máscara\";"
                           "\"data inexistente (posição 26)\"\r\n")
                .toUtf8());
    EXPECT_TRUE(dialogs.boxes.empty());
    j->closeForm();
}

TEST_F(LayoutCheckWindow, TheEditorsEntryChecksTheLayoutBeingEditedAndTheEncodingIsChosen) {
    // "SÃO PAULO" in ISO-8859-1.
    const QString arquivo = escreve("latin1.txt", kBom.left(15) + "S\xC3O PAULO " + kBom.mid(25));
    abreLista();
    vaiPara(id);
    QPointer<Conferencia> aberta;
    // The check is started from inside the editor, so the window comes from editor->F_Conferencia
    // rather than from a search of the list's children.
    noEditor(list->B_Altera, [&] {
        dialogs.answerFile(arquivo);
        QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        Conferencia* j = editor->F_Conferencia;
        ASSERT_NE(j, nullptr);
        aberta = j;
        EXPECT_EQ(j->parentWidget(), editor);
        // Read as UTF-8, the "Ã" byte is told, and the summary says what
        // to try.
        EXPECT_TRUE(celula(j, 0, 1, Qt::ToolTipRole).contains("bytes que não são UTF-8 (0xC3)"))
            << celula(j, 0, 1, Qt::ToolTipRole).toStdString();
        EXPECT_TRUE(j->LBL_Resumo->text().contains("confira-o como ISO-8859-1"));
        // Chosen as ISO-8859-1: read again, clean.
        QComboBox* cbx = j->CBX_Codificacao;
        // setCurrentIndex alone does not emit activated, which fires only on a user's choice. The
        // signal is sent by hand so the window reads the file again.
        cbx->setCurrentIndex(1);
        emit cbx->activated(1);
        EXPECT_EQ(celula(j, 0, 1), "SÃO PAULO ");
        EXPECT_EQ(j->LBL_Resumo->text(), "1 registro, nenhum problema.");
        EXPECT_TRUE(dialogs.boxes.empty());
    });
    // It goes with the editor.
    EXPECT_TRUE(aberta.isNull());
}

TEST_F(LayoutCheckWindow, AFileThatCannotBeReadIsToldAndOpensNothing) {
    const QString binario =
        escreve("foto.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + QByteArray(64, 'x'));
    abreLista();
    vaiPara(id);
    // Both a binary file and a missing file must give one warning that names the file, and neither
    // may open a window.
    for (const QString& arquivo : {binario, dir.filePath("nao-existe.txt")}) {
        dialogs.boxes.clear();
        dialogs.answerFile(arquivo);
        // Pre-answers the warning box so the trigger does not wait for input.
        dialogs.answer(ui::mrOk);
        list->Conferir1->trigger();
        ASSERT_EQ(dialogs.boxes.size(), 1u) << arquivo.toStdString();
        EXPECT_EQ(dialogs.boxes[0].kind, ui::MessageKind::Warning);
        EXPECT_TRUE(dialogs.boxes[0].text.contains(QFileInfo(arquivo).fileName()));
        EXPECT_EQ(janela(list), nullptr);
    }
    // A fixed-width layout with a field of no mask: no width to read by.
    campo(id, "ZEROS", "", 4);
    dialogs.boxes.clear();
    dialogs.answerFile(escreve("ok.txt", kBom + "\n"));
    dialogs.answer(ui::mrOk);
    list->Conferir1->trigger();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_TRUE(dialogs.boxes[0].text.contains("Campos sem tamanho"))
        << dialogs.boxes[0].text.toStdString();
    EXPECT_EQ(janela(list), nullptr);
}

TEST_F(LayoutCheckWindow, ALargeFileOpensAtOnceAndIsReadBehindAProgressBar) {
    // 200,000 records (7 MB), one bad date near the end.
    QByteArray conteudo;
    conteudo.reserve(200000 * 37);
    for (int i = 0; i < 200000; ++i) {
        conteudo += kBom;
        // Overwrites the first two digits of the date just appended, making record 199000
        // (0-based) read "32/03/2026". Its vertical header then shows "199001".
        if (i == 199000) conteudo.replace(conteudo.size() - 10, 2, "32");
        conteudo += "\r\n";
    }
    const QString arquivo = escreve("grande.txt", conteudo);
    const layout::LayoutAmostra l = layout::leLayoutParaConferir(id);
    // The form is built without a parent. The unique_ptr's deleter hands it to destroyForm when
    // the test ends, even after a failed ASSERT.
    auto* j = ui::Form::create<Conferencia>(nullptr, l, arquivo);
    std::unique_ptr<Conferencia, void (*)(Conferencia*)> dono(
        j, [](Conferencia* f) { ui::Form::destroyForm(f); });
    // A 64 KiB FatiaBytes against a file of about 7 MB keeps reading under way after the first
    // processEvents. The lendo() checks rely on that.
    j->FatiaBytes = 64 * 1024;
    // Confere returns true when the file could be opened as this layout; the display only follows
    // on show.
    ASSERT_TRUE(j->Confere());
    j->show();
    QApplication::processEvents();
    // The first records at once, the rest being read.
    QAbstractItemModel* m = j->GRD_Registros->model();
    EXPECT_GE(m->rowCount(), 1);
    // Only the first records may be shown yet; at most 256 rows appear before the reading goes on.
    EXPECT_LE(m->rowCount(), 256);
    EXPECT_TRUE(j->lendo());
    EXPECT_TRUE(j->PRB_Progresso->isVisible());
    EXPECT_TRUE(j->BTN_Cancelar->isVisible());
    EXPECT_TRUE(j->LBL_Resumo->text().startsWith("Lendo..."));
    EXPECT_FALSE(j->LBL_Resumo->text().contains("interrompida"))
        << j->LBL_Resumo->text().toStdString();
    foto(j, "conferencia-lendo");
    // The count is taken before Cancel and compared after more events. An unchanged number shows
    // that no reading went on in the background.
    const qint64 antes = j->conferencia()->registros();
    QTest::mouseClick(j->BTN_Cancelar, Qt::LeftButton);
    EXPECT_FALSE(j->lendo());
    EXPECT_FALSE(j->PRB_Progresso->isVisible());
    EXPECT_TRUE(j->LBL_Resumo->text().contains("Conferência interrompida"))
        << j->LBL_Resumo->text().toStdString();
    QApplication::processEvents();
    EXPECT_EQ(j->conferencia()->registros(), antes);
    // The bad record must not have been read yet, or the F8 check later would not prove that F8
    // reads on.
    ASSERT_LT(antes, 199000);

    // Scrolling to the end of what is shown reads on.
    const int linhas = m->rowCount();
    QScrollBar* barra = j->GRD_Registros->verticalScrollBar();
    // Each scroll can add rows and raise the bar's maximum, so the jump to the end is repeated.
    for (int k = 0; k < 3; ++k) {
        barra->setValue(barra->maximum());
        QApplication::processEvents();
    }
    EXPECT_GT(m->rowCount(), linhas);
    // Scrolling reads only some more records; the bad one is still unread until F8.
    EXPECT_LT(j->conferencia()->registros(), 199000);

    // F8 reads on until the next problem and goes to it.
    QTest::keyClick(j->GRD_Registros, Qt::Key_F8);
    EXPECT_EQ(atual(j), m->index(199000, 2));
    EXPECT_EQ(celula(j, 199000, 2), "32/03/2026");
    EXPECT_EQ(m->headerData(199000, Qt::Vertical).toString(), "199001");
    foto(j, "conferencia-problema");
}

TEST_F(LayoutCheckWindow, TitlesShowWholeAndAJumpThatReadsToTheEndEndsTheReading) {
    // Two-position fields with long names; 20,000 records, the last one bad.
    layout::LayoutAmostra l;
    l.descricao = "Estados";
    l.formato = "F";
    // Each field has a two-character mask, so every record is 4 bytes wide. The long names make
    // the column titles far wider than their data.
    l.campos = {{"UF_DO_REMETENTE_ORIGINAL", "UF", "XX", "XX"},
                {"UF_DO_DESTINATARIO_FINAL", "UF", "XX", "XX"}};
    QByteArray conteudo;
    for (int i = 0; i < 20000; ++i)
        conteudo += "SPRJ\n";
    // One byte past the layout makes this the only problem: a "linha longa" in record 20001, shown
    // in column 2 beyond the two fields.
    conteudo += "SPRJX\n";
    auto* j = ui::Form::create<Conferencia>(nullptr, l, escreve("ufs.txt", conteudo));
    std::unique_ptr<Conferencia, void (*)(Conferencia*)> dono(
        j, [](Conferencia* f) { ui::Form::destroyForm(f); });
    // At 4096 bytes against about 100,000, the file is read in many steps, so reading is still
    // going on when F8 is pressed.
    j->FatiaBytes = 4096;
    ASSERT_TRUE(j->Confere());
    j->show();
    QApplication::processEvents();
    const QFontMetrics fm(j->GRD_Registros->horizontalHeader()->font());
    for (int c = 0; c < 2; ++c) {
        const QString titulo = j->GRD_Registros->model()->headerData(c, Qt::Horizontal).toString();
        // Columns are sized to their titles as well as to their data, so no title is cut off.
        EXPECT_GT(j->GRD_Registros->columnWidth(c), fm.horizontalAdvance(titulo))
            << titulo.toStdString();
    }
    ASSERT_TRUE(j->lendo());
    j->activateWindow();
    QApplication::setActiveWindow(j);
    QTest::keyClick(j->GRD_Registros, Qt::Key_F8);
    EXPECT_EQ(atual(j), j->GRD_Registros->model()->index(20000, 2));
    // The file was read to its end on the way: the bar and its button go.
    EXPECT_TRUE(j->conferencia()->terminou());
    EXPECT_FALSE(j->lendo());
    EXPECT_FALSE(j->PRB_Progresso->isVisible());
    EXPECT_FALSE(j->BTN_Cancelar->isVisible());
    // The count uses "." as the thousands separator, as Portuguese writes it: 20.001.
    EXPECT_EQ(j->LBL_Resumo->text(), "20.001 registros, 1 problema: linha longa 1.");
}

TEST_F(LayoutCheckWindow, SampleRecordsSavedByThePreviewCheckClean) {
    abreLista();
    vaiPara(id);
    noEditor(list->B_Altera, [&] {
        QTest::keyClick(editor, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        TF_LayoutArquivoExpedicaoRecepcaoPreVisualizacao* p = editor->F_PreVisualizacao;
        ASSERT_NE(p, nullptr);
        // The preview starts at 2 sample records. The loop tries that value and 25.
        EXPECT_EQ(p->SPN_Registros->value(), 2);
        for (int n : {2, 25}) {
            p->SPN_Registros->setValue(n);
            const QString arquivo = dir.filePath(QString("exemplo-%1.txt").arg(n));
            dialogs.answerFile(arquivo);
            QTest::mouseClick(p->BTN_SalvarExemplo, Qt::LeftButton);
            ASSERT_TRUE(QFile::exists(arquivo));
            // The suggested name comes from the layout description, with the blank turned into
            // "_".
            EXPECT_EQ(dialogs.fileRequests.back().suggested, "Recebido_fixo.txt");
            dialogs.answerFile(arquivo);
            QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
            Conferencia* j = editor->F_Conferencia;
            ASSERT_NE(j, nullptr);
            // Each saved sample must check clean and give exactly one row per record asked for.
            EXPECT_EQ(j->LBL_Resumo->text(), QString("%1 registros, nenhum problema.").arg(n));
            EXPECT_EQ(j->GRD_Registros->model()->rowCount(), n);
        }
        EXPECT_TRUE(dialogs.boxes.empty());
    });
}

// ---- the command line ----

struct HostRun {
    int exitCode = -1;
    QString out, err;
};

// Runs zelta-host with every display variable removed, so the command must work without a GUI.
// Standard output and error are read as UTF-8.
HostRun host(const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(ZELTA_BIN_DIR "/zelta-host", args);
    HostRun r;
    // After 60 s the process is killed and waited for, and the result keeps exitCode -1 and empty
    // output.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash counts as -1, so it can never pass for a clean 0, 1 or 2.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

class CheckFileCommand : public ::testing::Test {
protected:
    // One database is made for the whole suite with --init. Every test here reads layout 1 from
    // it, and TearDownTestSuite removes it with the directory.
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        base = dir->filePath("db");
        const HostRun init = host({"--database", base, "--init"});
        ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static QString escreve(const QString& nome, const QByteArray& conteudo) {
        QFile f(dir->filePath(nome));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
        return f.fileName();
    }
    static QTemporaryDir* dir;
    static QString base;
};
// Static members are defined outside the class.
QTemporaryDir* CheckFileCommand::dir = nullptr;
QString CheckFileCommand::base;

TEST_F(CheckFileCommand, PrintsEachProblemThenTheSummaryAndExitsByWhatItFound) {
    ZELTA_EMBEDDED_ONLY();
    // Layout 1 of the demo: "Expedição Padrão - Notas Fiscais", ";"-delimited:
    // CNPJ_EMITENTE, NUMERO_NOTA, SERIE_NOTA, DATA_EMISSAO, CNPJ_DESTINATARIO,
    // RAZAO_SOCIAL_DESTINATARIO, PESO_BRUTO, VALOR_TOTAL.
    const QByteArray bom =
        " 12345678000190; 000012345;1;15/03/2026; 98765432000110;CLIENTE;000000012.500;"
        "000000100.00";
    // The bom record is 90 bytes: the date sits at 30 to 39, after 15+1+10+1+1+1. The ";extra"
    // added to record 3 therefore spans 91 to 96.
    const QString limpo = escreve("limpo.txt", bom + "\r\n" + bom + "\r\n");
    HostRun r = host({"--database", base, "--check-file", "1", limpo});
    // 0 means the file was read and no problem was found.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    EXPECT_EQ(r.out, "2 registros, nenhum problema.\n");

    QByteArray ruim = bom;
    ruim.replace("15/03/2026", "31/02/2026");
    const QString comProblemas =
        escreve("ruim.txt", bom + "\r\n" + ruim + "\r\n" + bom + ";extra\r\n");
    // With --language 3 the messages come out in English. Exit code 1 means problems were found,
    // each printed on its own line before the summary.
    r = host({"--database", base, "--language", "3", "--check-file", "1", comProblemas});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_EQ(r.out,
              "line 2, field 4 (DATA_EMISSAO), positions 30 to 39, \"31/02/2026\": no such date "
              "(position 30)\n"
              "line 3, beyond the layout, positions 91 to 96, \";extra\": 9 fields, more than "
              "the layout's: extra delimiters\n"
              "3 records, 2 problems: extra delimiters 1, value off its mask 1.\n");
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();

    // ISO-8859-1 asked for: the same bytes read otherwise.
    const QString latin1 =
        escreve("latin1.txt", QByteArray(bom).replace("CLIENTE", "JOS\xC9") + "\n");
    // The byte that replaces CLIENTE is not UTF-8 on its own, so the default reading finds a
    // problem (1). Asking for iso-8859-1 reads the same file clean (0).
    EXPECT_EQ(host({"--database", base, "--check-file", "1", latin1}).exitCode, 1);
    r = host({"--database", base, "--check-file", "1", latin1, "--encoding", "iso-8859-1"});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();

    // What cannot be read at all: 2, and one line on stderr.
    const QString binario = escreve("bin.dat", QByteArray(100, '\0'));
    // A missing file, a binary file, an unknown layout and a directory all end in 2, with nothing
    // on stdout and a message on stderr.
    for (const QStringList& args :
         {QStringList{"--check-file", "1", dir->filePath("nao-existe.txt")},
          QStringList{"--check-file", "1", binario}, QStringList{"--check-file", "999", limpo},
          QStringList{"--check-file", "1", dir->path()}}) {
        r = host(QStringList{"--database", base} + args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString() << r.out.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    // A database path that was never initialised also ends in 2.
    r = host({"--database", dir->filePath("outra"), "--check-file", "1", limpo});
    EXPECT_EQ(r.exitCode, 2);
    // A wrong option stops a check before it reads anything: 2, never the
    // 1 that says problems were found.
    EXPECT_EQ(host({"--check-file", "1"}).exitCode, 2);
    EXPECT_EQ(host({"--check-file", "1", limpo, "--encoding", "ebcdic"}).exitCode, 2);
    // Without --check-file, the --encoding option alone ends in 1, not 2.
    EXPECT_EQ(host({"--database", base, "--encoding", "utf-8"}).exitCode, 1);
}

} // namespace

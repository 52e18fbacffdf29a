// The layout copy, from the list's "&Copiar" through the lookup to the
// server's copy and the list's re-read.
#include "tests/layouts/LayoutFixture.h"

#include "framework/C_PesquisaGlobal5.h"
#include "layouts/U_LayoutArquivoExpedicaoRecepcaoCopiar.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/NumEdit.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>

using namespace zelta;
using namespace zelta::test;

namespace {

using Copiar = TF_LayoutArquivoExpedicaoRecepcaoCopiar;

// Each test gets a fresh lookup form and two layouts: the origin, stored with format F and three
// fields in positions 1 to 3, and a second layout with format J and no fields, which the copy form
// shows when it is the list's current row.
class LayoutCopy : public LayoutFixture {
protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        // The lookup that b_Agente opens is this global form. It is created before any test clicks
        // that button and is handed back in TearDown.
        F_PesquisaGlobal5 = ui::Form::create<TF_PesquisaGlobal5>(nullptr);
        origem = layout("Origem completa", "F");
        campo(origem, "NOME", "XXXXXXXXXX", 1);
        campo(origem, "BRANCOS", "XXXX", 2);
        campo(origem, "DATA", "DD/MM/YYYY", 3);
        outro = layout("Outro layout", "J", 1, 0, 0, 1);
    }
    void TearDown() override {
        // The global is destroyed and set to null before the base fixture's teardown, so nothing
        // is left pointing at a destroyed form when the next test starts.
        ui::Form::destroyForm(F_PesquisaGlobal5);
        F_PesquisaGlobal5 = nullptr;
        LayoutFixture::TearDown();
    }
    // Opens the copy from the list's current row and runs `action` in it;
    // a form left open is closed so that a failed check never hangs.
    void naCopia(std::function<void(Copiar*)> action) {
        // The handler is registered before the click below. That click opens the form modally and
        // does not return until the form closes, so the handler runs inside that modal wait.
        bool ran = false;
        whenModal(
            [&](QWidget* w) {
                ran = true;
                auto* f = qobject_cast<Copiar*>(w);
                ASSERT_NE(f, nullptr);
                // Activating the form makes later key clicks and focus changes in `action` reach
                // its edits and not the list behind it.
                f->activateWindow();
                QApplication::setActiveWindow(f);
                // A failed ASSERT inside `action` returns only from `action`, so the close below
                // still runs.
                action(f);
                if (f->isVisible()) f->closeForm();
            },
            "F_LayoutArquivoExpedicaoRecepcaoCopiar");
        // This click opens the copy form for the list's current row. `ran` stays false if no form
        // with that name appeared.
        QTest::mouseClick(list->B_Pesquisa_Principal, Qt::LeftButton);
        EXPECT_TRUE(ran) << "the copy form did not open";
    }
    // The tests count every layout before and after so that they can show a refused copy stored no
    // row.
    int layouts() { return scalarInt("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"); }

    // Both identifiers are set in SetUp.
    int origem = 0, outro = 0;
};

TEST_F(LayoutCopy, CopyThroughTheLookupCreatesTheLayoutWithItsFields) {
    abreLista();
    // Making the second layout current shows what the form prefills from the list's row before any
    // lookup.
    vaiPara(outro);
    QString inicialOrigem, inicialLabel, inicialDescricao, formatoAposPesquisa, labelAposPesquisa;
    int inicialFormato = -1;
    naCopia([&](Copiar* f) {
        inicialOrigem = f->edtLayoutOrigem->text();
        inicialLabel = f->lblLayoutOrigem->text();
        inicialDescricao = f->DBEDT_DESCRICAO->text();
        inicialFormato = f->DBCBX_TIPO->currentIndex();
        // The lookup opens modally when b_Agente is clicked. Typing "origem" and pressing Return
        // picks the origin layout, which fills the origin edit and its label.
        whenModal(
            [&](QWidget*) {
                F_PesquisaGlobal5->activateWindow();
                QApplication::setActiveWindow(F_PesquisaGlobal5);
                F_PesquisaGlobal5->Word_Search->setFocus();
                QTest::keyClicks(F_PesquisaGlobal5->Word_Search, "origem");
                QTest::keyClick(F_PesquisaGlobal5->Word_Search, Qt::Key_Return);
            },
            "F_PesquisaGlobal5");
        QTest::mouseClick(f->b_Agente, Qt::LeftButton);
        labelAposPesquisa = f->lblLayoutOrigem->text();
        formatoAposPesquisa = f->DBCBX_TIPO->currentText();
        EXPECT_EQ(f->edtLayoutOrigem->asInteger(), origem);
        f->DBEDT_DESCRICAO->setText("Cópia da origem");
        // The test expects index 3 to be stored as format "I" (see the check on the new row
        // below). Index 2 shows "JSON" and index 1 is the origin's F.
        f->DBCBX_TIPO->setCurrentIndex(3);
        QTest::mouseClick(f->B_Grava, Qt::LeftButton);
        EXPECT_FALSE(f->isVisible()) << "a successful copy closes the form";
    });
    EXPECT_EQ(inicialOrigem, QString::number(outro));
    EXPECT_EQ(inicialLabel, "Outro layout");
    EXPECT_EQ(inicialDescricao, "Outro layout");
    EXPECT_EQ(inicialFormato, 2);
    EXPECT_EQ(labelAposPesquisa, "Origem completa");
    EXPECT_EQ(formatoAposPesquisa, "JSON") << "the lookup leaves the format alone";
    // Exactly one Information box is expected, and it names the origin's identifier, not the new
    // one.
    EXPECT_EQ(
        textos(ui::MessageKind::Information),
        std::vector<QString>{"Procedimento de cópia do Layout Arquivo Expedição/Recepção Nº " +
                             QString::number(origem) + ", Concluído com sucesso!"});

    // The new row is found by its description, which only the copy has.
    const int novo =
        scalarInt("SELECT ID_LAYOUT_ARQUIVO_EXP_REC FROM "
                  "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE DESCRICAO = 'Cópia da origem'");
    ASSERT_GT(novo, 0);
    EXPECT_EQ(scalarText("SELECT FORMATO FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE "
                         "DESCRICAO = 'Cópia da origem'"),
              "I");
    // Field names, positions and formats must match the origin's in order. The size check keeps
    // two empty lists from passing.
    EXPECT_EQ(campos(novo), campos(origem));
    EXPECT_EQ(campos(novo).size(), 3u);
    // The list was read again and shows the copy.
    bool listado = false;
    // Walking MainTable shows that the list was read again after the copy.
    for (list->MainTable->first(); !list->MainTable->eof(); list->MainTable->next())
        listado |= list->MainTable->fieldByName("ID_LAYOUT_ARQUIVO_EXP_REC").asInteger() == novo;
    EXPECT_TRUE(listado);
}

// Each refusal shows its message, keeps the form open and stores nothing.
TEST_F(LayoutCopy, RefusalsShowTheirMessageAndStoreNothing) {
    // A null `origem` leaves the prefilled origin as it is. A null `origemDepois` skips the check
    // of the origin edit. The three cases are: origin 0 (required), a two-letter description
    // (under the minimum of 3), and an origin that does not exist, which also resets the edit to
    // 0.
    struct Caso {
        const char* origem;
        const char* descricao;
        QString mensagem;
        QString origemDepois;
    } casos[] = {
        {"0", "Nova", "Campo Layout Origem, obrigatório informar", "0"},
        {nullptr, "ab",
         "Campo Descrição Layout Destino, obrigatório ter no mínimo o tamanho de 3 caracteres.",
         QString()},
        {"999", "Nova", "Layout Origem 999 não existe!", "0"},
    };
    abreLista();
    vaiPara(origem);
    const int antes = layouts();
    for (const Caso& c : casos) {
        dialogs.boxes.clear();
        bool aberto = false;
        QString origemDepois, label;
        naCopia([&](Copiar* f) {
            if (c.origem) f->edtLayoutOrigem->setText(c.origem);
            f->DBEDT_DESCRICAO->setText(c.descricao);
            QTest::mouseClick(f->B_Grava, Qt::LeftButton);
            aberto = f->isVisible();
            origemDepois = f->edtLayoutOrigem->text();
            label = f->lblLayoutOrigem->text();
        });
        EXPECT_EQ(textos(ui::MessageKind::Information), std::vector<QString>{c.mensagem});
        EXPECT_TRUE(aberto) << c.mensagem.toStdString();
        // QString() is null, so only the description case skips this check.
        if (!c.origemDepois.isNull()) {
            EXPECT_EQ(origemDepois.toInt(), c.origemDepois.toInt());
        }
        // Only a missing origin empties its description.
        if (c.mensagem.endsWith("não existe!")) {
            EXPECT_TRUE(label.isEmpty()) << label.toStdString();
        }
        // Each refused save must leave the count of layouts as it was.
        EXPECT_EQ(layouts(), antes) << c.mensagem.toStdString();
    }
}

// The server refuses a destination description longer than its column; the
// user reads why in the server's words, the form stays open, nothing is
// copied.
TEST_F(LayoutCopy, ADescriptionLongerThanItsColumnIsRefusedInTheUsersWords) {
    abreLista();
    vaiPara(origem);
    const int antes = layouts();
    bool aberto = false;
    QString erro;
    naCopia([&](Copiar* f) {
        // The column holds 100 characters, so 150 makes the server refuse the insert. The form
        // does no length check of its own, which is why no Information box is expected.
        f->DBEDT_DESCRICAO->setText(QString(150, QLatin1Char('c')));
        erro = erroTraduzido([&] { QTest::mouseClick(f->B_Grava, Qt::LeftButton); });
        aberto = f->isVisible();
    });
    EXPECT_TRUE(aberto);
    EXPECT_EQ(erro, "O texto informado para DESCRICAO é maior que o permitido (150 caracteres; o "
                    "máximo é 100).");
    EXPECT_TRUE(textos(ui::MessageKind::Information).empty());
    EXPECT_EQ(layouts(), antes);
}

TEST_F(LayoutCopy, LeavingTheOriginChecksItAndACancelledLookupChangesNothing) {
    abreLista();
    vaiPara(origem);
    QString depoisSair, labelSair, depoisCancelar;
    naCopia([&](Copiar* f) {
        f->edtLayoutOrigem->setFocus();
        f->edtLayoutOrigem->setText("4321");
        // Moving the focus is what triggers the check of the origin. processEvents lets the
        // focus-out be handled before the edit and label are read.
        f->DBEDT_DESCRICAO->setFocus(); // leaves the origin edit
        QApplication::processEvents();
        depoisSair = f->edtLayoutOrigem->text();
        labelSair = f->lblLayoutOrigem->text();
        // The edit and label are put back by hand, so the Esc check shows that a cancelled lookup
        // does not overwrite them.
        f->edtLayoutOrigem->setText(QString::number(outro));
        f->lblLayoutOrigem->setText("Outro layout");
        // Esc in the lookup's grid closes it without a choice, and the origin edit must keep the
        // second layout's identifier.
        whenModal([&](QWidget*) { QTest::keyClick(F_PesquisaGlobal5->DBGrid1, Qt::Key_Escape); },
                  "F_PesquisaGlobal5");
        QTest::mouseClick(f->b_Agente, Qt::LeftButton);
        depoisCancelar = f->edtLayoutOrigem->text();
    });
    EXPECT_EQ(textos(ui::MessageKind::Information),
              std::vector<QString>{"Layout Origem 4321 não existe!"});
    EXPECT_EQ(depoisSair.toInt(), 0);
    EXPECT_TRUE(labelSair.isEmpty());
    EXPECT_EQ(depoisCancelar, QString::number(outro));
}

// What the user typed is what the message shows and what is looked up:
// never a number rounded through a floating-point value.
TEST_F(LayoutCopy, ATypedOriginIsCheckedAndToldAsTyped) {
    // A layout whose identifier a double cannot hold (2^53 + 1), and its
    // rounded neighbour, which must not be taken for it.
    tdb->exec("INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, DESCRICAO, "
              "EXPEDICAO, RECEPCAO, FORMATO, ATIVO, USO_INTERNO) VALUES (:i, 'Vizinho', 1, 0, "
              "'P', 1, 0)",
              {{"i", db::ParamType::Integer, Q_INT64_C(9007199254740992)}});
    // The cases are: a number beyond 64 bits; 2^53 + 1, which a double rounds to the stored 2^53;
    // 2^53 itself, which is found; and "0101", which with its leading zero still must name the
    // origin layout.
    struct Caso {
        const char* digitado;
        const char* mensagem; // empty: found
        const char* descricao;
    } casos[] = {
        {"99999999999999999999", "Layout Origem 99999999999999999999 não existe!", ""},
        {"9007199254740993", "Layout Origem 9007199254740993 não existe!", ""},
        {"9007199254740992", "", "Vizinho"},
        {"0101", "", "Origem completa"},
    };
    abreLista();
    vaiPara(origem);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.digitado);
        dialogs.boxes.clear();
        QString label, depois;
        naCopia([&](Copiar* f) {
            f->edtLayoutOrigem->setFocus();
            f->edtLayoutOrigem->selectAll();
            // The text is typed key by key after selecting all, so it replaces the prefilled
            // origin as a user would.
            QTest::keyClicks(f->edtLayoutOrigem, c.digitado);
            f->DBEDT_DESCRICAO->setFocus(); // leaves the origin edit
            QApplication::processEvents();
            label = f->lblLayoutOrigem->text();
            depois = f->edtLayoutOrigem->text();
        });
        const QString mensagem = QString::fromUtf8(c.mensagem);
        if (mensagem.isEmpty()) {
            EXPECT_TRUE(dialogs.boxes.empty());
            EXPECT_EQ(label, QString::fromUtf8(c.descricao));
        } else {
            EXPECT_EQ(textos(ui::MessageKind::Information), std::vector<QString>{mensagem});
            EXPECT_TRUE(label.isEmpty()) << label.toStdString();
            // A refused origin is reset to "0" and its label is emptied.
            EXPECT_EQ(depois, "0");
        }
    }
}

// The copy keeps the origin's processes: a shipping-only origin gives a
// shipping-only copy, and so on; an origin beyond 32 bits is copied itself,
// not the layout its low bits would name, and one beyond 2^53 itself, not
// its neighbour a floating-point value would round it to.
TEST_F(LayoutCopy, TheCopyKeepsTheOriginsShippingAndReceivingFlags) {
    // A lookup through 32 bits would see 1. A lookup through a double would see 2^53, the
    // neighbour inserted below with the opposite flags (0, 1) and format P, so a wrong copy would
    // give "01" instead of "10".
    const qint64 grande = Q_INT64_C(4294967297);       // 2^32 + 1: 1 in 32 bits
    const qint64 enorme = Q_INT64_C(9007199254740993); // 2^53 + 1
    const QString insere =
        "INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, "
        "DESCRICAO, EXPEDICAO, RECEPCAO, FORMATO, ATIVO, USO_INTERNO) VALUES "
        "(:i, :d, :e, :r, :f, 1, 0)";
    // The identifier is bound as Integer with a qint64, so the server receives it exactly.
    auto insereLayout = [&](qint64 id, const char* descricao, int e, int r, const char* f) {
        tdb->exec(insere, {{"i", db::ParamType::Integer, id},
                           {"d", db::ParamType::String, QString::fromUtf8(descricao)},
                           {"e", db::ParamType::Integer, e},
                           {"r", db::ParamType::Integer, r},
                           {"f", db::ParamType::String, QString::fromUtf8(f)}});
    };
    insereLayout(grande, "Grande", 1, 1, "F");
    insereLayout(enorme, "Enorme", 1, 0, "F");
    insereLayout(enorme - 1, "Vizinho do enorme", 0, 1, "P");
    struct Caso {
        qint64 id;
        const char* destino;
        const char* flags; // EXPEDICAO, RECEPCAO of the copy
    };
    // The tests expect these two layouts to be copied with flags "01" and "11" respectively.
    const int soRecepcao = layout("Só recepção", "P", 1, 0, 0, 1);
    const int ambos = layout("Ambos", "P", 1, 0, 1, 1);
    const Caso casos[] = {
        {origem, "Cópia expedição", "10"}, {soRecepcao, "Cópia recepção", "01"},
        {ambos, "Cópia ambos", "11"},      {grande, "Cópia grande", "11"},
        {enorme, "Cópia enorme", "10"},
    };
    abreLista();
    vaiPara(origem);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.destino);
        naCopia([&](Copiar* f) {
            // setText does not move the focus, so no check runs on leaving the edit. The origin is
            // read only when saving.
            f->edtLayoutOrigem->setText(QString::number(c.id));
            f->DBEDT_DESCRICAO->setText(QString::fromUtf8(c.destino));
            QTest::mouseClick(f->B_Grava, Qt::LeftButton);
        });
        // Concatenating the two flags gives one string per copy, for example "10" for shipping
        // only.
        EXPECT_EQ(
            scalarText(QStringLiteral("SELECT EXPEDICAO || '' || RECEPCAO FROM "
                                      "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE DESCRICAO = '") +
                       QString::fromUtf8(c.destino) + "'"),
            QString::fromLatin1(c.flags));
    }
    // Format F, not the P of a low-bits match, shows that the 2^32 + 1 origin itself was copied.
    EXPECT_EQ(scalarText("SELECT FORMATO FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE "
                         "DESCRICAO = 'Cópia grande'"),
              "F");
}

// Three blanks are a description; the same description as the origin is
// allowed; an empty format selection passes an empty format.
TEST_F(LayoutCopy, BlanksAndSameDescriptionAreCopiedAndNoFormatPassesEmpty) {
    abreLista();
    vaiPara(origem);
    const int antes = layouts();
    // Saving the untouched form copies the origin under its own description, giving two rows named
    // "Origem completa", both with format F.
    naCopia([&](Copiar* f) { QTest::mouseClick(f->B_Grava, Qt::LeftButton); });
    EXPECT_EQ(scalarInt("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE "
                        "DESCRICAO = 'Origem completa'"),
              2);
    EXPECT_EQ(scalarText("SELECT MAX(FORMATO) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE "
                         "DESCRICAO = 'Origem completa'"),
              "F");
    // The list was read again after the first copy, so the origin is made current again before the
    // form is reopened.
    vaiPara(origem);
    naCopia([&](Copiar* f) {
        f->DBEDT_DESCRICAO->setText("   ");
        // Index -1 leaves no format chosen. The row stores null, which NVL turns into "-" for the
        // check.
        f->DBCBX_TIPO->setCurrentIndex(-1);
        QTest::mouseClick(f->B_Grava, Qt::LeftButton);
    });
    EXPECT_EQ(layouts(), antes + 2);
    EXPECT_EQ(scalarText("SELECT NVL(FORMATO, '-') FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE "
                         "DESCRICAO = '   '"),
              "-");
}

} // namespace

namespace {

// Esc in an open drop-down closes the list only; the form stays, with the
// choice it had.
TEST_F(LayoutCopy, EscInTheOpenFormatListClosesOnlyTheList) {
    abreLista();
    vaiPara(origem);
    bool listaAberta = false, listaFechada = false, formAberto = false;
    // The value -2 is neither a choice nor the -1 of no selection, so a value the code never set
    // would be seen.
    int escolha = -2;
    naCopia([&](Copiar* f) {
        f->DBCBX_TIPO->setFocus();
        f->DBCBX_TIPO->showPopup();
        QWidget* popup = QApplication::activePopupWidget();
        listaAberta = popup != nullptr;
        ASSERT_TRUE(listaAberta);
        // The key goes to the popup's focused view if it has one, otherwise to the popup itself,
        // where the combo's list handles Esc.
        QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, Qt::Key_Escape);
        QApplication::processEvents();
        // The list must be closed while the form itself stays visible with index 1.
        listaFechada = QApplication::activePopupWidget() == nullptr;
        formAberto = f->isVisible();
        escolha = f->DBCBX_TIPO->currentIndex();
    });
    EXPECT_TRUE(listaFechada);
    EXPECT_TRUE(formAberto) << "Esc in the drop-down closed the form";
    EXPECT_EQ(escolha, 1) << "the origin's format (fixed text) stays chosen";
}

// The form is its 565 by 157 pixels, and every control lies whole inside
// it with its caption readable, in each language.
TEST_F(LayoutCopy, EveryControlFitsTheWindowInEachLanguage) {
    abreLista();
    vaiPara(origem);
    i18n::LangDispatcher idiomas;
    naCopia([&](Copiar* f) {
        // Both translation components are attached so that switching the dispatcher's language
        // retranslates the grid's texts and the form's own. They are detached at the end, before
        // the local dispatcher is destroyed.
        f->siLang_F_DetailGrid5->setDispatcher(&idiomas);
        f->siLang_F_LayoutArquivoExpedicaoRecepcaoCopiar->setDispatcher(&idiomas);
        // Eighty wide letters are more than the 319-pixel label can show. The checks below show
        // that neither the label nor the form grows to fit them.
        f->lblLayoutOrigem->setText(QString(80, QLatin1Char('W'))); // longer than the label
        for (int lingua : {1, 2, 3}) {
            SCOPED_TRACE(lingua);
            idiomas.setActiveLanguage(lingua);
            // Activating the layout applies the retranslated texts' sizes before anything is
            // measured.
            f->layout()->activate();
            QApplication::processEvents();
            EXPECT_EQ(f->size(), QSize(565, 157));
            EXPECT_EQ(f->edtLayoutOrigem->width(), 70);
            EXPECT_EQ(f->lblLayoutOrigem->width(), 319);
            EXPECT_EQ(f->DBEDT_DESCRICAO->width(), 424);
            for (QWidget* w : f->findChildren<QWidget*>()) {
                // Hidden widgets and widgets in other windows, such as popups, are left out
                // because their position says nothing about this form.
                if (!w->isVisible() || w->window() != f) continue;
                // Each rectangle is mapped into the form's coordinates so that nested controls are
                // compared against the form's own rectangle.
                const QRect r(w->mapTo(f, QPoint(0, 0)), w->size());
                EXPECT_TRUE(f->rect().contains(r))
                    << w->objectName().toStdString() << " at " << r.x() << "," << r.y() << " "
                    << r.width() << "x" << r.height();
            }
            for (const char* nome : {"Label1", "Label2", "Label3"}) {
                auto* l = f->findChild<QLabel*>(nome);
                ASSERT_NE(l, nullptr);
                // A label shorter than the height its text needs at its width has lines cut off.
                EXPECT_GE(l->height(), l->heightForWidth(l->width()))
                    << nome << " \"" << l->text().toStdString() << "\" is cut";
            }
            // When the variable is set, one image per language is saved, for example copia-1.png
            // for language 1.
            const QString dir = qEnvironmentVariable("ZELTA_SNAPSHOT_DIR");
            if (!dir.isEmpty())
                f->grab().save(QDir(dir).filePath(QStringLiteral("copia-%1.png").arg(lingua)));
        }
        f->siLang_F_DetailGrid5->setDispatcher(nullptr);
        f->siLang_F_LayoutArquivoExpedicaoRecepcaoCopiar->setDispatcher(nullptr);
    });
}

} // namespace

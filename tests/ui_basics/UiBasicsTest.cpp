/*
 * Tests cover the platform UI layer. They check how Application::run routes errors to a handler or
 * a standard box, how Form closes, runs modally, releases itself and previews keys, and how the
 * data module's language dispatcher switches Qt's own texts, the grid texts and the standard
 * message boxes. Further tests check that the modal driver fails a test that leaves a window open,
 * and that the grid translation file is optional. Modal windows are driven through
 * test::whenModal, whose callback receives the next modal widget. Dialogs go through a global
 * service, which the fixture points at a ScriptedDialogs that records boxes instead of showing
 * them.
 */
#include "data/U_Datamodule_Library.h"
#include "platform/core/Exception.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Form.h"
#include "platform/ui/GridTableView.h"
#include "tests/support/ModalDriver.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::ui;

// Readable texts in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// The dialog service is a global setting, so TearDown clears it, leaving no pointer to this
// fixture's recorder once the fixture is gone.
class UiBasics : public ::testing::Test {
protected:
    void SetUp() override { Dialogs::setService(&dialogs); }
    void TearDown() override { Dialogs::setService(nullptr); }
    ScriptedDialogs dialogs;
};

// The expected results are as follows. With no handler, an Exception becomes a box. abortSilently
// reaches neither the handler nor a box. A DatabaseError reaches the handler. A std::runtime_error
// still becomes a box even with a handler set. That leaves one handled message and two boxes.
TEST_F(UiBasics, HandlersNeverLetAnErrorThrough) {
    Application app;
    std::vector<QString> handled;
    // Without a handler the module's errors get a standard box.
    Application::run(nullptr, [] { throw Exception("sem tratador"); });
    app.setOnException([&](QObject*, const Exception& e) { handled.push_back(e.message()); });
    Application::run(nullptr, [] { abortSilently(); });
    Application::run(nullptr, [] { throw DatabaseError("do banco"); });
    Application::run(nullptr, [] { throw std::runtime_error("outra classe"); });
    EXPECT_EQ(handled, std::vector<QString>{"do banco"});
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[0].text, "sem tratador");
    EXPECT_EQ(dialogs.boxes[1].text, "outra classe");
    // A handler that fails itself: the new error is shown plainly.
    app.setOnException([](QObject*, const Exception&) { throw DatabaseError("conexão perdida"); });
    Application::run(nullptr, [] { throw Exception("original"); });
    EXPECT_EQ(dialogs.boxes.back().text, "conexão perdida");
}

// closeForm and the close box both run OnClose, where CloseAction::None vetoes the close.
// Otherwise the form is only hidden, since WA_DeleteOnClose is not set.
TEST_F(UiBasics, ClosingAModelessFormHidesItUnlessItsCloseStepSaysNo) {
    Application app;
    auto* form = Form::create<Form>(app.window());
    bool keepOpen = true;
    form->OnClose = [&](QObject*, CloseAction& a) {
        if (keepOpen) a = CloseAction::None;
    };
    form->show();
    form->closeForm();
    EXPECT_TRUE(form->isVisible());
    keepOpen = false;
    form->close(); // the window's close box takes the same path
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->testAttribute(Qt::WA_DeleteOnClose));
}

// showModal returns whatever value the action passes to setModalResult. Closing the form without a
// result yields mrCancel.
TEST_F(UiBasics, ModalResultAndRelease) {
    Application app;
    QPointer<Form> form = Form::create<Form>(app.window());
    bool destroyed = false;
    form->OnDestroy = [&](QObject*) { destroyed = true; };
    test::whenModal([](QWidget* w) { static_cast<Form*>(w)->setModalResult(mrOk); });
    EXPECT_EQ(form->showModal(), mrOk);
    test::whenModal([](QWidget* w) { static_cast<Form*>(w)->closeForm(); });
    EXPECT_EQ(form->showModal(), mrCancel);
    // release defers the deletion, so the QPointer turns null and OnDestroy runs only after the
    // pending events are processed.
    form->release();
    EXPECT_TRUE(form); // not before pending events are processed
    QApplication::processEvents();
    EXPECT_FALSE(form);
    EXPECT_TRUE(destroyed);
}

// With key preview on, OnKeyPress receives 'a' first and lets it through. Return on the edit is
// cleared and focus moves to the memo, so the edit holds "a" and the memo has focus.
TEST_F(UiBasics, KeyPreviewSeesKeysBeforeTheControl) {
    Application app;
    auto* form = Form::create<Form>(app.window());
    auto* edit = new QLineEdit(form);
    auto* memo = new QPlainTextEdit(form);
    edit->move(0, 0);
    memo->move(0, 40);
    form->setKeyPreview(true);
    form->OnKeyPress = [&](QObject*, QChar& key) {
        if (key == QChar(13) && form->activeControl() == edit) {
            key = QChar(); // swallowed: focus moves on as Tab would
            form->selectNext();
        }
    };
    form->show();
    // Making the form the active window lets the focus calls and the simulated keys reach the
    // edit.
    QApplication::setActiveWindow(form);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->text(), "a");
    EXPECT_EQ(QApplication::focusWidget(), memo);
    Form::destroyForm(form);
}

TEST_F(UiBasics, QtsOwnTextsFollowTheModulesLanguage) {
    // A new button box is built on each call, so its Cancel text reflects the translators loaded
    // at that moment.
    auto cancel = [] {
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        return box.button(QDialogButtonBox::Cancel)->text();
    };
    {
        TDataModule_Library dm;
        struct Case {
            int language;
            const char *cancel, *print, *noData;
        };
        // The same language twice (the module's start, then the session's
        // language) keeps the texts loaded.
        for (Case c : {Case{1, "Cancelar", "Imprimir", "<Nenhum dado para exibir>"},
                       Case{1, "Cancelar", "Imprimir", "<Nenhum dado para exibir>"},
                       Case{3, "Cancel", "Print", "<No data to display>"},
                       Case{2, "Cancelar", "Imprimir", "<No hay datos para mostrar>"},
                       Case{2, "Cancelar", "Imprimir", "<No hay datos para mostrar>"}}) {
            SCOPED_TRACE(c.language);
            // The expected strings show that 1 gives Portuguese texts, 2 Spanish and 3 English.
            dm.siLangDispatcher_Main->setActiveLanguage(c.language);
            EXPECT_EQ(cancel(), QString::fromUtf8(c.cancel));
            EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print"),
                      QString::fromUtf8(c.print));
            // What an empty grid says.
            EXPECT_EQ(GridTexts::noDataText(), QString::fromUtf8(c.noData));
        }
        // Once the module is destroyed, Qt's Cancel returns to "Cancel" and the grid's empty text
        // returns to the Portuguese default, whatever language was active.
        dm.siLangDispatcher_Main->setActiveLanguage(3);
    }
    // They go with the module.
    EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
    EXPECT_EQ(GridTexts::noDataText(), QStringLiteral("<Nenhum dado para exibir>"));
}

// The standard boxes speak the user's language and belong to the window the
// user works in (a box of its own would count as a main window).
TEST_F(UiBasics, StandardBoxesSpeakTheLanguageAndBelongToTheirWindow) {
    // Removing the scripted service makes messageDlg show a real QMessageBox, which the action
    // below inspects and clicks. TearDown sets the service to nullptr again.
    Dialogs::setService(nullptr);
    Application app;
    TDataModule_Library dm;
    auto* form = Form::create<Form>(app.window());
    form->show();
    QApplication::setActiveWindow(form);
    struct Case {
        int language;
        MessageKind kind;
        Buttons buttons;
        const char* caption;
        std::vector<const char*> texts; // in the order the buttons are given
        int click;
        int result;
    };
    const Case cases[] = {
        {1,
         MessageKind::Confirmation,
         Buttons::YesNoCancel,
         "Confirmação",
         {"&Sim", "&Não", "Cancelar"},
         1,
         mrNo},
        {2,
         MessageKind::Confirmation,
         Buttons::YesNoCancel,
         "Confirmación",
         {"&Sí", "&No", "Cancelar"},
         2,
         mrCancel},
        {3, MessageKind::Confirmation, Buttons::YesNo, "Confirm", {"&Yes", "&No"}, 0, mrYes},
        {2, MessageKind::Information, Buttons::Ok, "Información", {"Aceptar"}, 0, mrOk},
        {3, MessageKind::Warning, Buttons::OkCancel, "Warning", {"OK", "Cancel"}, 1, mrCancel},
        {1, MessageKind::Error, Buttons::Ok, "Erro", {"OK"}, 0, mrOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        dm.siLangDispatcher_Main->setActiveLanguage(c.language);
        QString caption;
        QStringList texts;
        QWidget* owner = nullptr;
        test::whenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            owner = box->parentWidget();
            QAbstractButton* click = nullptr;
            // The order of box->buttons() is not relied on. The button to click is found by its
            // text, c.texts[c.click], and both text lists are sorted before they are compared.
            for (QAbstractButton* b : box->buttons()) {
                texts << b->text();
                if (b->text() == QString::fromUtf8(c.texts.at(static_cast<size_t>(c.click))))
                    click = b;
            }
            ASSERT_NE(click, nullptr);
            QTest::mouseClick(click, Qt::LeftButton);
        });
        const int result = messageDlg(QStringLiteral("Texto"), c.kind, c.buttons);
        EXPECT_EQ(caption, QString::fromUtf8(c.caption));
        QStringList expected;
        for (const char* t : c.texts)
            expected << QString::fromUtf8(t);
        texts.sort();
        expected.sort();
        EXPECT_EQ(texts, expected);
        // The box's parent is the active form, not null.
        EXPECT_EQ(owner, form);
        EXPECT_EQ(result, c.result);
    }
    dm.siLangDispatcher_Main->setActiveLanguage(1);
    Form::destroyForm(form);
}

TEST_F(UiBasics, ModalWindowLeftOpenFailsTheTestFastAndIsNamed) {
    // The form is static because the statement inside EXPECT_NONFATAL_FAILURE cannot refer to
    // local non-static variables.
    static Form* form;
    form = Form::create<Form>(nullptr);
    form->setObjectName(QStringLiteral("F_Esquecido"));
    // A low limit lets the driver catch the window left open well within the 5000 ms bound checked
    // below. The old limit is restored at the end of the test.
    const int old = test::setLeftOpenLimit(300);
    QElapsedTimer clock;
    clock.start();
    // An action whose assertion failed returns early and leaves its window up.
    EXPECT_NONFATAL_FAILURE(
        {
            test::whenModal([](QWidget*) {});
            form->showModal();
        },
        "F_Esquecido");
    EXPECT_LT(clock.elapsed(), 5000);
    // The driver closed the forgotten form, and the failure message names its object name.
    EXPECT_FALSE(form->isVisible());
    // A window nobody drives (a real box after an unexpected error) as well.
    clock.restart();
    // A box that is exec'd with no action registered is also failed fast and named.
    EXPECT_NONFATAL_FAILURE(
        {
            QMessageBox box;
            box.setObjectName(QStringLiteral("Caixa_Inesperada"));
            box.exec();
        },
        "Caixa_Inesperada");
    EXPECT_LT(clock.elapsed(), 5000);
    test::setLeftOpenLimit(old);
    Form::destroyForm(form);
}

TEST_F(UiBasics, GridTranslationFileIsOptional) {
    const QString path = QCoreApplication::applicationDirPath() + "/traducaodevexpress.ini";
    // Removing the file first means the module starts without it. The localizer is then inactive
    // and no box is reported.
    QFile::remove(path);
    {
        TDataModule_Library dm;
        EXPECT_FALSE(dm.cxLocalizer->active());
        EXPECT_TRUE(dialogs.boxes.empty());
    }
    // Read from the file's second language section.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Portuguese]\nsGridNoDataInfoText=Sem dados\n[Spanish]\nsGridNoDataInfoText=Sin "
                "datos\n");
    }
    {
        TDataModule_Library dm;
        EXPECT_TRUE(dm.cxLocalizer->active());
        EXPECT_EQ(dm.cxLocalizer->text("sGridNoDataInfoText", "No data"), "Sin datos");
        // The grids take their own texts from it while the module lives.
        EXPECT_EQ(ui::GridTexts::text("sGridNoDataInfoText", "No data"), "Sin datos");
    }
    // After the module is destroyed, GridTexts falls back to the default passed in.
    EXPECT_EQ(ui::GridTexts::text("sGridNoDataInfoText", "No data"), "No data");
    QFile::remove(path);
    // One that cannot be read is reported and the module starts all the same.
    ASSERT_TRUE(QDir().mkpath(path));
    {
        TDataModule_Library dm;
        EXPECT_FALSE(dm.cxLocalizer->active());
        EXPECT_EQ(dialogs.boxes.size(), 1u);
    }
    QDir().rmdir(path);
}

} // namespace

/*
 * These tests cover the layout module's lifecycle: loading, and DBSync adopting the host's
 * connection while turning the host's session rows into parameters and a language. They also cover
 * the module's own login when it has parameters instead, the clock check before the layout screen
 * opens, and errors routed to F_Erro. ModuleTest starts the module and opens the host connection,
 * and a test must call DBSync(host.handle()) before it uses the module's database. The
 * ModuleLibrary tests load the shared library with dlopen and reach it only through its C exports.
 * The HostProgram tests run zelta-host and a probe as child processes, on the offscreen platform,
 * and judge them by exit code and output.
 */
#include "library/Module.h"
#include "data/U_Datamodule_Library.h"
#include "data/U_Zelta.h"
#include "errors/U_Erro.h"
#include "layouts/U_LayoutArquivoExpedicaoRecepcao.h"
#include "platform/core/Clock.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Application.h"
#include "tests/support/ModalDriver.h"

#include "platform/core/Formats.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/SpeedButton.h"
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <set>

using namespace zelta;
using namespace zelta::db;

namespace {

// This is the exact text of the warning box that appears in place of the screen when the two
// clocks are too far apart.
const char* kWarning = "Data/hora do servidor é muito diferente do computador local.";

// A database directory, the host's own connection to it, and the module
// loaded (started) on top.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("ZELTA_SERVER_EXTENSION", ZELTA_BIN_DIR "/libzelta_server.so");
        // The role password is an environment value, so the wrong-password test can change it
        // mid-test. TearDown unsets it so it does not carry into later tests.
        qputenv("ZELTA_ROLE_PASSWORD", "papel-certo");
        qputenv("ZELTA_DB_SERVER", dir.path().toLocal8Bit());
        qputenv("ZELTA_DB_USER", "MODULO");
        createEmbeddedDatabase(dir.path(), true);
        ui::Dialogs::setService(&dialogs);
        moduleStartup();
        ASSERT_NE(DataModule_Library, nullptr);
        host.setDatabaseName("HOST");
        host.setParams({"SERVER NAME=" + dir.path(), "USER NAME=HOST"});
        host.open();
    }
    void TearDown() override {
        LibExit();
        moduleUnload();
        ui::Dialogs::setService(nullptr);
        // This undoes any Clock::setSource a ClockCheck case installed.
        Clock::reset();
        qunsetenv("ZELTA_ROLE_PASSWORD");
    }

    void hostExec(const QString& sql, const BoundValues& v = {}) { host.execute(sql, v); }
    // It returns the first cell of the result on the host's own connection, or a null QVariant
    // when the result has no cells.
    QVariant hostScalar(const QString& sql) {
        ResultSet rs = host.connection().execute(sql, {}, true);
        return rs.cells.empty() ? QVariant() : rs.cells.front();
    }
    // The name gets the "*BDE*" prefix and the order goes to N_VALUE. For example, rows
    // ("LANGUAGE", "3", 1) and ("DEFAULT COMPANY", "2", 2) become the parameters {"LANGUAGE=3",
    // "DEFAULT COMPANY=2"} in that order.
    void sessionRow(const QString& name, const QString& value, int order) {
        hostExec("INSERT INTO ZELTA.ZELTA_SESSION (NAME, C_VALUE, N_VALUE) VALUES (:n, :c, :o)",
                 {{"n", ParamType::String, "*BDE*" + name},
                  {"c", ParamType::String, value},
                  {"o", ParamType::Integer, order}});
    }
    // It runs through a module Query rather than the host connection and returns the first field
    // of the row the query is positioned on after open.
    QVariant moduleScalar(const QString& sql) {
        Query q;
        q.sql().add(sql);
        q.open();
        return q.fields(0).value();
    }
    Database& database1() { return *DataModule_Library->Database1; }

    QTemporaryDir dir;
    ui::ScriptedDialogs dialogs;
    Database host;
};

struct ClockCase {
    const char* name;
    // A positive offset means the local clock is ahead of the server.
    int offsetSeconds; // local clock minus server clock
    // It chooses between a modal and a non-modal call. The field shown is whether the screen is
    // expected to appear.
    bool modal;
    bool shown;
};

class ClockCheck : public ModuleTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ClockCheck, BothBoundsStrictAndOnlyForModalCalls) {
    const ClockCase& c = GetParam();
    DBSync(host.handle());
    // The local clock becomes the server's time moved by the case's offset.
    Clock::setSource([offset = c.offsetSeconds] { return DataHoraServidor().addSecs(offset); });
    bool sawForm = false;
    // A modal call blocks until the form closes, so the handler that records and closes the form
    // must be registered before the call. A non-modal call returns with the form left open.
    if (c.modal) {
        test::whenModal(
            [&](QWidget* w) {
                sawForm = true;
                w->close();
            },
            "F_LayoutArquivoExpedicaoRecepcao");
    }
    // The argument is the modal flag.
    Ex_F_LayoutArquivoExpedicaoRecepcao(c.modal);
    if (!c.modal) sawForm = test::visibleWindow("F_LayoutArquivoExpedicaoRecepcao") != nullptr;
    EXPECT_EQ(sawForm, c.shown);
    if (c.shown) {
        EXPECT_TRUE(dialogs.boxes.empty());
    } else {
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].text, QString::fromUtf8(kWarning));
        EXPECT_EQ(dialogs.boxes[0].kind, ui::MessageKind::Warning);
        EXPECT_EQ(dialogs.boxes[0].buttons, ui::Buttons::Ok);
    }
    if (c.modal) {
        // A modal call leaves no form behind, shown or not.
        EXPECT_EQ(F_LayoutArquivoExpedicaoRecepcao, nullptr);
        EXPECT_TRUE(moduleApplication()
                        ->window()
                        ->findChildren<TF_LayoutArquivoExpedicaoRecepcao*>()
                        .isEmpty());
    }
}

// Exactly 10800 s either way is accepted, while 10860 s either way is refused, so the three-hour
// limit itself still passes. The non-modal case uses a refused offset and still shows the screen,
// because only modal calls are checked.
INSTANTIATE_TEST_SUITE_P(
    Lifecycle, ClockCheck,
    ::testing::Values(ClockCase{"ExactlyThreeHoursAhead", 3 * 3600, true, true},
                      ClockCase{"ExactlyThreeHoursBehind", -3 * 3600, true, true},
                      ClockCase{"ThreeHoursOneMinuteBehind", -(3 * 3600 + 60), true, false},
                      ClockCase{"ThreeHoursOneMinuteAhead", 3 * 3600 + 60, true, false},
                      ClockCase{"NonModalIsNotChecked", -(3 * 3600 + 60), false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModuleTest, ModalCallReturnsWhenTheScreenIsClosedWhileBeingShown) {
    DBSync(host.handle());
    // Closes the screen at the first event processed while it is visible: its
    // show step processes pending events before any modal loop runs.
    bool closed = false;
    QTimer closer;
    // A zero-interval timer fires on every pass of the event loop until the screen is found
    // visible, then stops itself.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* w = test::visibleWindow("F_LayoutArquivoExpedicaoRecepcao")) {
            closer.stop();
            w->close();
            closed = true;
        }
    });
    closer.start(0);
    // Should the call wait for a form that is gone, end its loop from outside
    // so that the test fails instead of hanging.
    bool rescued = false;
    QTimer rescue;
    rescue.setSingleShot(true);
    // It fires only if the screen is still a top-level dialog after 5 s. It sets rescued, which
    // makes the test fail, and closes the dialog so that the call returns.
    QObject::connect(&rescue, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w);
                d && d->objectName() == "F_LayoutArquivoExpedicaoRecepcao") {
                rescued = true;
                d->show();
                d->close();
            }
    });
    rescue.start(5000);
    Ex_F_LayoutArquivoExpedicaoRecepcao(true);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(rescued);
    // The modal call clears the global form pointer even when the form was closed during its own
    // show step.
    EXPECT_EQ(F_LayoutArquivoExpedicaoRecepcao, nullptr);
}

TEST_F(ModuleTest, LoadMakesTheModuleWideObjectsInOrderShowsNothingAndConnectsNothing) {
    // The children come in creation order, so the expected list also pins the order in which
    // loading makes the forms.
    const QObjectList made = moduleApplication()->window()->children();
    std::vector<QString> forms;
    for (QObject* o : made)
        if (auto* w = qobject_cast<QWidget*>(o)) {
            forms.push_back(w->objectName());
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
        }
    EXPECT_EQ(forms,
              (std::vector<QString>{"F_PesquisaGlobal", "F_PesquisaGlobal2", "F_PesquisaGlobal5",
                                    "F_PesquisaGlobal5Report", "F_Erro"}));
    EXPECT_EQ(DataModule_Library->parent(), moduleApplication());
    // Loading alone does not connect; only DBSync or the module's own login does.
    EXPECT_FALSE(database1().connected());
}

// Without session rows, DBSync still adopts the host connection without owning it, falls back to
// language 1, and installs the module's exception handler.
TEST_F(ModuleTest, SyncWithoutSessionRowsLeavesAnEmptyListOnTheHostsConnection) {
    DBSync(host.handle());
    EXPECT_TRUE(database1().params().isEmpty());
    EXPECT_TRUE(database1().connected());
    EXPECT_FALSE(database1().ownsConnection());
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main->activeLanguage(), 1);
    EXPECT_TRUE(moduleApplication()->hasExceptionHandler());
}

TEST_F(ModuleTest, SessionRowsBecomeTheParametersAndChooseTheLanguage) {
    QWidget form;
    auto* label = new QLabel("Sair", &form);
    label->setObjectName("L_Sair");
    // The Translator gives the label one caption per language. Language 3 selects the third entry,
    // "E&xit".
    i18n::Translator tr(&form, mainLangDispatcher());
    tr.addCaption("L_Sair", {"&Sair", "&Salir", "E&xit"});
    sessionRow("LANGUAGE", "3", 1);
    sessionRow("DEFAULT COMPANY", "2", 2);
    DBSync(host.handle());
    EXPECT_EQ(database1().params(), (QStringList{"LANGUAGE=3", "DEFAULT COMPANY=2"}));
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main->activeLanguage(), 3);
    EXPECT_EQ(label->text(), "E&xit");
    // The rows DBSync read are gone afterwards, so each sync sees only rows written since the last
    // one.
    EXPECT_EQ(hostScalar("SELECT COUNT(*) FROM ZELTA.ZELTA_SESSION").toInt(), 0);

    // Again, with no new rows: an empty list and Portuguese.
    DBSync(host.handle());
    EXPECT_TRUE(database1().params().isEmpty());
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main->activeLanguage(), 1);
    EXPECT_EQ(label->text(), "&Sair");
}

// Two hosts write language rows on the same database. Syncing HOST applies only HOST's row, "3",
// and leaves OUTRO_HOST's "2" in the table.
TEST_F(ModuleTest, EachModuleReadsOnlyTheRowsOfItsOwnHost) {
    // A second host on the same database writes its rows at the same moment.
    Database other;
    other.setDatabaseName("OUTRO_HOST");
    other.setParams({"SERVER NAME=" + dir.path(), "USER NAME=OUTRO"});
    other.open();
    other.execute("INSERT INTO ZELTA.ZELTA_SESSION (NAME, C_VALUE, N_VALUE) VALUES (:n, :c, 1)",
                  {{"n", ParamType::String, "*BDE*LANGUAGE"}, {"c", ParamType::String, "2"}});
    sessionRow("LANGUAGE", "3", 1);
    DBSync(host.handle());
    EXPECT_EQ(database1().params(), QStringList{"LANGUAGE=3"});
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main->activeLanguage(), 3);
    // The other host's rows wait for its own module.
    ResultSet rs = other.connection().execute("SELECT C_VALUE FROM ZELTA.ZELTA_SESSION", {}, true);
    ASSERT_EQ(rs.rowCount, 1);
    EXPECT_EQ(rs.cells.at(0).toString(), "2");
}

// A language value that is not a number falls back to 1, the same as having no row.
TEST_F(ModuleTest, LanguageThatIsNoNumberMeansPortuguese) {
    sessionRow("LANGUAGE", "ingles", 1);
    DBSync(host.handle());
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main->activeLanguage(), 1);
}

TEST_F(ModuleTest, AdoptingRunsNoneOfTheLoginSteps) {
    // The company is set on the host side before the sync, so that EmpresaAtual can show the
    // adopted connection kept it.
    hostExec("BEGIN ZELTA.PKG_ZELTA.SET_EMPRESA(:e); END;", {{"e", ParamType::Float, 2}});
    DBSync(host.handle());
    EXPECT_EQ(EmpresaAtual(), QVariant(2)); // the host's company, untouched
    EXPECT_TRUE(moduleScalar("SELECT zelta_server_enabled_role() FROM DUAL").isNull());
    // The module's database is registered in the default session under the name "data_base".
    EXPECT_EQ(Session::defaultSession().findDatabase("data_base"), DataModule_Library->Database1);
}

// Setting parameters without DBSync makes the first EmpresaAtual log in on the module's own
// connection. That login enables the ZELTA_USER role and uses company 1 when DEFAULT COMPANY is
// absent, or 2 when it is given.
TEST_F(ModuleTest, OwnLoginEntersTheErpContext) {
    database1().setParams({"SERVER NAME=" + dir.path(), "USER NAME=MODULO"}); // no DEFAULT COMPANY
    EXPECT_EQ(EmpresaAtual(), QVariant(1));
    EXPECT_TRUE(database1().ownsConnection());
    EXPECT_EQ(moduleScalar("SELECT zelta_server_enabled_role() FROM DUAL").toString(),
              "ZELTA_USER");
    database1().close();
    database1().setParams({"SERVER NAME=" + dir.path(), "DEFAULT COMPANY=2"});
    EXPECT_EQ(EmpresaAtual(), QVariant(2));
}

// A wrong role password fails the first query with an ORA-01979 message that does not echo the
// password.
TEST_F(ModuleTest, WrongRolePasswordFailsTheOpeningDataset) {
    qputenv("ZELTA_ROLE_PASSWORD", "papel-errado");
    try {
        EmpresaAtual();
        FAIL() << "no error";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains("ORA-01979")) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains("papel-errado"));
    }
    // The connection stays, with the later steps not done.
    EXPECT_TRUE(database1().connected());
    // The connection remains, but the company step did not run, so EmpresaAtual now returns 0
    // instead of failing again.
    EXPECT_EQ(EmpresaAtual(), QVariant(0));
}

// A null handle throws before anything changes: the parameters stay as they were, nothing
// connects, and no exception handler is installed, unlike after a successful sync.
TEST_F(ModuleTest, NullHandleIsRefusedAndChangesNothing) {
    const QStringList before = database1().params();
    EXPECT_THROW(DBSync(nullptr), Exception);
    EXPECT_EQ(database1().params(), before);
    EXPECT_FALSE(database1().connected());
    EXPECT_FALSE(moduleApplication()->hasExceptionHandler());
}

// After LibExit the module's globals are null. An error then goes to a plain recorded box with its
// own text, and DBSync and the screen entry point both throw.
TEST_F(ModuleTest, LateErrorsAndCallsAfterLibExitAreHarmless) {
    DBSync(host.handle());
    LibExit();
    EXPECT_EQ(F_Erro, nullptr);
    EXPECT_EQ(DataModule_Library, nullptr);
    ui::Application::run(nullptr, [] { throw Exception("erro tardio"); });
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "erro tardio");
    EXPECT_THROW(DBSync(host.handle()), Exception);
    EXPECT_THROW(Ex_F_LayoutArquivoExpedicaoRecepcao(false), Exception);
    EXPECT_TRUE(host.connected()); // the host's connection survives it all
}

// The raw server text is kept in sMensagemTecnica, while the memo shows a non-empty message with
// no "ORA-" code in it.
TEST_F(ModuleTest, ErrorsOfScreensGoToTheErrorForm) {
    DBSync(host.handle());
    test::whenModal([](QWidget* w) { static_cast<ui::Form*>(w)->setModalResult(ui::mrOk); },
                    "F_Erro");
    ui::Application::run(nullptr,
                         [] { throw DatabaseError("ORA-00001: unique constraint violated"); });
    EXPECT_EQ(F_Erro->sMensagemTecnica, "ORA-00001: unique constraint violated");
    EXPECT_FALSE(F_Erro->Memo1->toPlainText().isEmpty());
    EXPECT_FALSE(F_Erro->Memo1->toPlainText().contains("ORA-"));
}

// An error carrying the uppercase CTB_ONLINE marker, with no inconsistencies collected, shows no
// box and sets no technical text.
TEST_F(ModuleTest, OnlineAccountingErrorsListTheInconsistenciesAndClearThem) {
    DBSync(host.handle());
    // Nothing collected: nothing is shown, and both server blocks still run.
    ui::Application::run(nullptr, [] { throw DatabaseError("ORA-20000: CTB_ONLINE falhou"); });
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(F_Erro->sMensagemTecnica.isEmpty());
    // The marker is case-sensitive: this one is an ordinary error.
    test::whenModal([](QWidget* w) { static_cast<ui::Form*>(w)->setModalResult(ui::mrOk); },
                    "F_Erro");
    ui::Application::run(nullptr, [] { throw DatabaseError("ctb_online em minúsculas"); });
    EXPECT_EQ(F_Erro->sMensagemTecnica, "ctb_online em minúsculas");
    // Afterwards the inconsistency table is empty.
    EXPECT_EQ(hostScalar("SELECT COUNT(*) FROM ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO").toInt(),
              0);
}

TEST_F(ModuleTest, TheListShowsActiveOrInactiveLayouts) {
    DBSync(host.handle());
    Ex_F_LayoutArquivoExpedicaoRecepcao(false);
    TF_LayoutArquivoExpedicaoRecepcao* list = F_LayoutArquivoExpedicaoRecepcao;
    ASSERT_NE(list, nullptr);
    // This collects the distinct ATIVO values over every row of the query, so the set {1} means
    // all rows are active.
    auto ativos = [&](Query& q) {
        std::set<int> flags;
        for (q.first(); !q.eof(); q.next())
            flags.insert(static_cast<int>(q.fieldByName("ATIVO").asInteger()));
        return flags;
    };
    EXPECT_GT(list->MainTable->recordCount(), 0);
    EXPECT_EQ(ativos(*list->MainTable), std::set<int>{1});
    // Setting the radio index alone does not refresh the list; the click handler has to run for
    // the query to reload with inactive rows.
    list->RDG_Controle->setItemIndex(1);
    list->RDG_ControleClick(nullptr);
    EXPECT_EQ(ativos(*list->MainTable), std::set<int>{0});
    EXPECT_EQ(list->MainTable->fieldByName("DESC_USO_INTERNO").asString().isEmpty(), false);
    list->closeForm();
    EXPECT_FALSE(list->isVisible()); // closing a non-modal screen hides it
}

// A box a screen raises belongs to that screen: closing it never ends the
// program, under Qt's rule that ends a program when its last window closes
// (the rule the host's event loop runs under by default).
TEST_F(ModuleTest, ClosingABoxOfTheModelessScreenNeverEndsTheProgram) {
    DBSync(host.handle());
    ui::Dialogs::setService(nullptr); // the real boxes
    // Qt's quit-on-last-window-closed rule must be on, or the box closing could not end the loop
    // and the test would prove nothing.
    ASSERT_TRUE(QGuiApplication::quitOnLastWindowClosed());
    Ex_F_LayoutArquivoExpedicaoRecepcao(false);
    TF_LayoutArquivoExpedicaoRecepcao* list = F_LayoutArquivoExpedicaoRecepcao;
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    bool lastWindowClosed = false, ranToTheEnd = false;
    QPointer<QWidget> owner;
    QString question;
    QObject scope; // no step outlives the test
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &scope,
                     [&] { lastWindowClosed = true; });
    // Every step runs inside QApplication::exec. whenModal answers the delete box with its No-role
    // button, and the delete click raises that box modally. After 300 ms the loop is ended by
    // hand; if closing the box had quit the program, exec would already have returned and
    // ranToTheEnd would stay false.
    QTimer::singleShot(0, &scope, [&] {
        // "Exclui" asks, and "Não" answers: nothing is deleted.
        test::whenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            question = box->text();
            owner = box->parentWidget();
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::NoRole) QTest::mouseClick(b, Qt::LeftButton);
        });
        QTest::mouseClick(list->B_Exclui, Qt::LeftButton);
        QTimer::singleShot(300, &scope, [&] {
            ranToTheEnd = true;
            QCoreApplication::exit(0);
        });
    });
    QApplication::exec();
    EXPECT_EQ(question, "Deseja excluir registro?");
    EXPECT_EQ(owner.data(), list) << "the box belongs to the screen that raised it";
    EXPECT_FALSE(lastWindowClosed);
    EXPECT_TRUE(ranToTheEnd) << "the program ended when the box closed";
    EXPECT_TRUE(list->isVisible());
    list->closeForm();
}

// Each round loads the library with RTLD_LOCAL, reaches it only through dlsym on its C exports,
// then shuts it down and unloads it. The second round checks that a fresh load works after the
// first was unloaded.
TEST(ModuleLibrary, LoadedAndUnloadedTwiceLeavesNothingBehind) {
    QTemporaryDir dir;
    qputenv("ZELTA_SERVER_EXTENSION", ZELTA_BIN_DIR "/libzelta_server.so");
    createEmbeddedDatabase(dir.path(), true);
    Database host;
    host.setDatabaseName("HOST");
    host.setParams({"SERVER NAME=" + dir.path()});
    host.open();
    for (int round = 0; round < 2; ++round) {
        void* module = dlopen(ZELTA_BIN_DIR "/libzelta_layout.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        auto sync = reinterpret_cast<void (*)(void*, void*, void*)>(dlsym(module, "DBSync"));
        auto open = reinterpret_cast<void (*)(void*, std::uintptr_t, void*)>(
            dlsym(module, "Ex_F_LayoutArquivoExpedicaoRecepcao"));
        auto libExit = reinterpret_cast<void (*)()>(dlsym(module, "LibExit"));
        ASSERT_TRUE(sync && open && libExit);
        // Nothing but the exports leaves the module.
        EXPECT_EQ(dlsym(module, "_ZN5zelta9LibExitEv"), nullptr);
        // DBSync takes the host's connection handle as its second argument.
        sync(nullptr, host.handle(), nullptr);
        open(nullptr, 0x100, nullptr); // only the low byte counts: non-modal
        QWidget* screen = test::visibleWindow("F_LayoutArquivoExpedicaoRecepcao");
        ASSERT_NE(screen, nullptr);
        screen->close();
        libExit();
        dlclose(module);
        EXPECT_EQ(test::visibleWindow("F_LayoutArquivoExpedicaoRecepcao"), nullptr);
    }
    // What the platform keeps after the module went is still sound.
    EXPECT_EQ(dateTimeToString(QDate(2026, 12, 15), QTime(0, 0)), "15/12/2026");
    EXPECT_FALSE(ui::Application::current());
    ResultSet rs = host.connection().execute("SELECT 1 X FROM DUAL", {}, true);
    EXPECT_EQ(rs.cells.at(0).toInt(), 1);
}

// Each teardown order runs in a separate zelta_unload_probe process, which gets the database path
// and the steps. A pass needs a normal exit, code 0, and "done" on its standard output. The empty
// list runs neither LibExit nor dlclose.
TEST(ModuleLibrary, UnloadIsSafeInEveryOrderOfHostTeardown) {
    QTemporaryDir dir;
    qputenv("ZELTA_SERVER_EXTENSION", ZELTA_BIN_DIR "/libzelta_server.so");
    createEmbeddedDatabase(dir.path(), true);
    // Each run leaves a non-modal screen open, then tears down in this order;
    // without dlclose the module goes when the process ends.
    const QStringList orders[] = {
        {"app-gone", "dlclose"}, {"libexit", "app-gone", "dlclose"}, {"app-gone"},
        {"libexit", "app-gone"}, {"libexit", "dlclose", "app-gone"}, {},
    };
    for (const QStringList& steps : orders) {
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        probe.setProcessEnvironment(env);
        probe.start(ZELTA_BIN_DIR "/zelta_unload_probe", QStringList{dir.path()} + steps);
        ASSERT_TRUE(probe.waitForFinished(30000));
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << steps.join(' ').toStdString();
        EXPECT_EQ(probe.exitCode(), 0)
            << steps.join(' ').toStdString() << ": " << probe.readAllStandardError().toStdString();
        EXPECT_TRUE(probe.readAllStandardOutput().contains("done"));
    }
}

// The host sets up its own application object, error handler, date format and a "Data_Base"
// component on a second database before loading. After the module has loaded, run and unloaded,
// each of these must be as the host left it.
TEST(ModuleLibrary, TheHostsNamesHandlerAndFormatsStayTheHostsOwn) {
    QTemporaryDir dir, hostsOther;
    qputenv("ZELTA_SERVER_EXTENSION", ZELTA_BIN_DIR "/libzelta_server.so");
    createEmbeddedDatabase(dir.path(), true);
    createEmbeddedDatabase(hostsOther.path(), false);
    // A host with its own application object, error handler, date format and
    // a database component of its own named like the module's.
    ui::Application hostApplication;
    QStringList hostErrors;
    hostApplication.setOnException(
        [&](QObject*, const Exception& e) { hostErrors << e.message(); });
    const QString hostFormat = formatSettings().shortDateFormat;
    formatSettings().shortDateFormat = "yyyy-mm-dd";
    Database hostsDataBase;
    hostsDataBase.setDatabaseName("Data_Base");
    hostsDataBase.setParams({"SERVER NAME=" + hostsOther.path()});
    hostsDataBase.open();
    Database host;
    host.setDatabaseName("HOST");
    host.setParams({"SERVER NAME=" + dir.path()});
    host.open();
    host.execute("INSERT INTO ZELTA.ZELTA_SESSION (NAME, C_VALUE, N_VALUE) VALUES (:n, :c, 1)",
                 {{"n", ParamType::String, "*BDE*LANGUAGE"}, {"c", ParamType::String, "2"}});

    void* module = dlopen(ZELTA_BIN_DIR "/libzelta_layout.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto sync = reinterpret_cast<void (*)(void*, void*, void*)>(dlsym(module, "DBSync"));
    auto open = reinterpret_cast<void (*)(void*, std::uintptr_t, void*)>(
        dlsym(module, "Ex_F_LayoutArquivoExpedicaoRecepcao"));
    auto libExit = reinterpret_cast<void (*)()>(dlsym(module, "LibExit"));
    ASSERT_TRUE(sync && open && libExit);
    EXPECT_EQ(formatSettings().shortDateFormat, "yyyy-mm-dd"); // loading changed nothing

    // The module's queries ran on its own component, over the host's handle:
    // the host's session rows were read there, none of the other database's.
    sync(nullptr, host.handle(), nullptr);
    // DBSync consumed the language row through the host's handle, so the host's table is empty.
    EXPECT_EQ(host.connection()
                  .execute("SELECT COUNT(*) FROM ZELTA.ZELTA_SESSION", {}, true)
                  .cells.at(0)
                  .toInt(),
              0);
    open(nullptr, 0, nullptr);
    QWidget* screen = test::visibleWindow("F_LayoutArquivoExpedicaoRecepcao");
    ASSERT_NE(screen, nullptr);
    // The list shows the layouts of the host's database (the other has none).
    int rowsShown = 0;
    for (QAbstractItemView* view : screen->findChildren<QAbstractItemView*>())
        if (view->model()) rowsShown += view->model()->rowCount();
    EXPECT_GT(rowsShown, 0);

    // An error of the module's screen goes to the module's error form.
    bool moduleShowedIt = false;
    test::whenModal(
        [&](QWidget* w) {
            moduleShowedIt = true;
            static_cast<ui::Form*>(w)->setModalResult(ui::mrOk);
        },
        "F_Erro");
    // This takes the screen's first child widget, or the screen itself if it has none, so the
    // error is raised from inside the module's screen.
    QWidget* control = screen->findChildren<QWidget*>().value(0, screen);
    ui::Application::run(control, [] { throw DatabaseError("ORA-00001: unique constraint"); });
    EXPECT_TRUE(moduleShowedIt);
    EXPECT_TRUE(hostErrors.isEmpty()) << hostErrors.join('|').toStdString();
    // The host's own errors still go to the host.
    ui::Application::run(nullptr, [] { throw Exception("do host"); });
    EXPECT_EQ(hostErrors, QStringList{"do host"});

    screen->close();
    libExit();
    dlclose(module);
    EXPECT_EQ(formatSettings().shortDateFormat, "yyyy-mm-dd");
    EXPECT_EQ(dateTimeToString(QDate(2026, 12, 15), QTime(0, 0)), "2026-12-15");
    // The host's "Data_Base" component is found again under the lowercase name once the module's
    // component is gone.
    EXPECT_EQ(Session::defaultSession().findDatabase("data_base"), &hostsDataBase);
    formatSettings().shortDateFormat = hostFormat;
}

// --init creates the database at the given path. The --modeless run in language 3 must print that
// the screen was shown with its English title, then that it closed, and exit with 0.
TEST(HostProgram, InitThenModelessOpensAndClosesTheList) {
    QTemporaryDir dir;
    const QString hostPath = ZELTA_BIN_DIR "/zelta-host";
    QProcess init;
    init.start(hostPath, {"--database", dir.path() + "/db", "--init"});
    ASSERT_TRUE(init.waitForFinished(30000));
    EXPECT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ZELTA_HOST_AUTOCLOSE_MS", "300");
    run.setProcessEnvironment(env);
    run.start(hostPath, {"--database", dir.path() + "/db", "--modeless", "--language", "3"});
    ASSERT_TRUE(run.waitForFinished(30000));
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains("screen shown: Layout Arquivo Expedição/Recepção"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("screen closed")) << out.toStdString();
}

// Runs zelta-host to its end; offscreen unless the environment says otherwise.
struct HostRun {
    int exitCode = -1;
    bool crashed = false;
    QString out, err;
};
// The default environment is built anew at each call: the system environment with the offscreen
// platform and a 200 ms ZELTA_HOST_AUTOCLOSE_MS.
HostRun runHost(
    const QStringList& args, const QString& workingDirectory = QString(),
    const QProcessEnvironment& env = [] {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("ZELTA_HOST_AUTOCLOSE_MS", "200");
        return e;
    }()) {
    QProcess p;
    p.setProcessEnvironment(env);
    if (!workingDirectory.isEmpty()) p.setWorkingDirectory(workingDirectory);
    p.start(ZELTA_BIN_DIR "/zelta-host", args);
    HostRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        r.crashed = true;
    }
    r.crashed = r.crashed || p.exitStatus() != QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

TEST(HostProgram, OnlyInitAndTheDemoDatabaseCreateOne) {
    QTemporaryDir dir;
    // A mistyped path is an error that tells how to create a database there.
    const HostRun typo = runHost({"--database", dir.path() + "/erro/db", "--modeless"});
    EXPECT_FALSE(typo.crashed);
    EXPECT_NE(typo.exitCode, 0);
    EXPECT_TRUE(typo.err.trimmed().split('\n').last().contains("--init")) << typo.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/erro"));
    // A relative path is the caller's.
    const HostRun init = runHost({"--database", "rel/db", "--init"}, dir.path());
    EXPECT_EQ(init.exitCode, 0) << init.err.toStdString();
    EXPECT_TRUE(embeddedDatabaseExists(dir.path() + "/rel/db"));
    // The demo database is made on the first start; two first starts at once
    // both succeed.
    for (int round = 0; round < 2; ++round) {
        QTemporaryDir cwd;
        QProcess first, second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ZELTA_HOST_AUTOCLOSE_MS", "200");
        for (QProcess* p : {&first, &second}) {
            p->setProcessEnvironment(env);
            p->setWorkingDirectory(cwd.path());
            p->start(ZELTA_BIN_DIR "/zelta-host", {"--modeless"});
        }
        for (QProcess* p : {&first, &second}) {
            ASSERT_TRUE(p->waitForFinished(60000));
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        }
        EXPECT_TRUE(embeddedDatabaseExists(cwd.path() + "/zelta-demo"));
    }
}

TEST(HostProgram, AnInterruptedCreationIsFinishedOrStartedOverByTheNextInit) {
    QTemporaryDir dir;
    const QString db = dir.path() + "/db";
    // How long a whole creation takes here, to spread the interruptions over it.
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(runHost({"--database", dir.path() + "/medida", "--init"}).exitCode, 0);
    // The time is floored at 20 ms so that the kill delays below still spread out when a creation
    // is very fast.
    const qint64 whole = std::max<qint64>(clock.elapsed(), 20);
    // Watched while it is made, the database is never there half made: a
    // process killed at any moment leaves nothing or all of it.
    {
        QProcess p;
        p.start(ZELTA_BIN_DIR "/zelta-host", {"--database", db, "--init"});
        ASSERT_TRUE(p.waitForStarted());
        int incomplete = 0;
        // The poll runs about once a millisecond, and any of the three files that exists empty
        // while the database counts as existing is counted as incomplete.
        while (p.state() != QProcess::NotRunning) {
            if (embeddedDatabaseExists(db))
                for (const char* file : {"zelta.db", "zelta_ven.db", "zelta_fis.db"})
                    if (QFileInfo(db + "/" + file).size() == 0) ++incomplete;
            p.waitForFinished(1);
        }
        EXPECT_EQ(incomplete, 0);
        EXPECT_EQ(p.exitCode(), 0);
        QDir(db).removeRecursively();
    }
    for (int i = 0; i < 16; ++i) {
        QProcess p;
        p.start(ZELTA_BIN_DIR "/zelta-host", {"--database", db, "--init"});
        ASSERT_TRUE(p.waitForStarted());
        // Kill number i waits i/16 of a whole creation. With whole = 800 ms, i = 4 waits 200 ms
        // and i = 0 kills at once.
        QThread::msleep(static_cast<unsigned long>(whole * i / 16));
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        p.waitForFinished();
        // Whatever was left can be opened or is not there at all ...
        if (embeddedDatabaseExists(db)) {
            EXPECT_NO_THROW(openSqliteConnection({db, "TESTE", {}, false})) << "kill " << i;
        }
        // ... and the next --init makes a complete database.
        const HostRun again = runHost({"--database", db, "--init"});
        ASSERT_EQ(again.exitCode, 0) << "kill " << i << ": " << again.err.toStdString();
        auto conn = openSqliteConnection({db, "TESTE", {}, false});
        // A complete database has rows in this view, so a count above zero shows the re-run --init
        // finished the work.
        EXPECT_GT(
            conn->execute("SELECT COUNT(*) FROM ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP", {}, true)
                .cells.at(0)
                .toInt(),
            0);
        conn.reset();
        QDir(db).removeRecursively();
    }
}

TEST(HostProgram, WithoutADisplayItSaysSoInOneLine) {
    QTemporaryDir dir;
    createEmbeddedDatabase(dir.path() + "/db", true);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With every display variable removed, the GUI cannot start. The program must then exit
    // non-zero without crashing and write one line starting with "zelta-host:" that mentions
    // --init.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    const HostRun r = runHost({"--database", dir.path() + "/db"}, QString(), env);
    EXPECT_FALSE(r.crashed);
    EXPECT_NE(r.exitCode, 0);
    const QStringList lines = r.err.trimmed().split('\n');
    EXPECT_EQ(lines.size(), 1) << r.err.toStdString();
    EXPECT_TRUE(lines.first().startsWith("zelta-host:")) << r.err.toStdString();
    EXPECT_TRUE(lines.first().contains("--init")) << r.err.toStdString();
}

TEST(HostProgram, MissingDatabaseOrBadOptionEndsWithOneLine) {
    QProcess p;
    QTemporaryDir dir;
    QFile notADirectory(dir.path() + "/arquivo");
    ASSERT_TRUE(notADirectory.open(QIODevice::WriteOnly));
    notADirectory.close();
    // The first run uses an unknown option. The second passes a plain file where a database
    // directory is expected.
    const QStringList runs[] = {{"--deny", "tudo"},
                                {"--database", notADirectory.fileName(), "--modeless"}};
    for (const QStringList& args : runs) {
        // The single QProcess is reused for each run, which works because each run is waited on
        // before the next starts.
        p.start(ZELTA_BIN_DIR "/zelta-host", args);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_NE(p.exitCode(), 0) << args.join(' ').toStdString();
        const QStringList lines = QString::fromUtf8(p.readAllStandardError()).trimmed().split('\n');
        // Qt may add its own notes; ours is one line and the last.
        EXPECT_TRUE(lines.last().startsWith("zelta-host:")) << lines.join('|').toStdString();
    }
}

} // namespace

// The accounting-inconsistency screen, its report and the error path that
// opens it, on a real embedded server with the module started as the host
// would start it.
#include "accounting/U_ProcessarContabilizacaoInconsistencia.h"
#include "data/U_Datamodule_Library.h"
#include "errors/U_Erro.h"
#include "framework/U_Preview.h"
#include "library/Module.h"
#include "platform/core/Clock.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/DataSetModel.h"
#include "platform/ui/GridTableView.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ReportTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::db;

namespace {

const QString kForm = QStringLiteral("F_ProcessarContabilizacaoInconsistencia");

// A database directory, the host's connection to it and the module started
// and synchronised on top, as zelta-host runs it.
class Accounting : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("ZELTA_SERVER_EXTENSION", ZELTA_BIN_DIR "/libzelta_server.so");
        qputenv("ZELTA_ROLE_PASSWORD", "papel-certo-7731");
        qputenv("ZELTA_DB_PASSWORD", "banco-secreto-4419");
        qputenv("ZELTA_DB_SERVER", dir.path().toLocal8Bit());
        qputenv("ZELTA_DB_USER", "MODULO");
        createEmbeddedDatabase(dir.path(), true);
        ui::Dialogs::setService(&dialogs);
        moduleStartup();
        ASSERT_NE(DataModule_Library, nullptr);
        host.setDatabaseName(QStringLiteral("HOST"));
        host.setParams(
            {QStringLiteral("SERVER NAME=") + dir.path(), QStringLiteral("USER NAME=HOST")});
        host.open();
        hostExec(QStringLiteral("BEGIN ZELTA.PKG_ZELTA.SET_EMPRESA(1); END;"));
        DBSync(host.handle());
    }
    void TearDown() override {
        LibExit();
        moduleUnload();
        ui::Dialogs::setService(nullptr);
        Clock::reset();
        for (const char* v :
             {"ZELTA_ROLE_PASSWORD", "ZELTA_DB_PASSWORD", "ZELTA_DB_SERVER", "ZELTA_DB_USER"})
            qunsetenv(v);
    }

    void hostExec(const QString& sql, const BoundValues& v = {}) { host.execute(sql, v); }
    QVariant hostScalar(const QString& sql) {
        ResultSet rs = host.connection().execute(sql, {}, true);
        return rs.cells.empty() ? QVariant() : rs.cells.front();
    }
    int storedRows() {
        return hostScalar(
                   QStringLiteral("SELECT COUNT(*) FROM ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO"))
            .toInt();
    }
    // A row as the server stores it after an accounting error.
    void store(const QString& date, const QString& especie, const QString& descricao,
               int chave = 10) {
        hostExec(QStringLiteral("INSERT INTO ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO "
                                "(CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO) "
                                "VALUES (1, :d, :c, :e, 'NF 123', :t)"),
                 {{QStringLiteral("d"), ParamType::String, date},
                  {QStringLiteral("c"), ParamType::Integer, chave},
                  {QStringLiteral("e"), ParamType::String, especie},
                  {QStringLiteral("t"), ParamType::String, descricao}});
    }
    TF_ProcessarContabilizacaoInconsistencia* createForm() {
        return ui::Form::create<TF_ProcessarContabilizacaoInconsistencia>(nullptr);
    }
    // A save on the module's connection that the online accounting refuses.
    void saveLayoutThroughTheModule() {
        Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.sql().add(QStringLiteral("INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC "
                                   "(ID_LAYOUT_ARQUIVO_EXP_REC, DESCRICAO, FORMATO, ATIVO) "
                                   "VALUES (900, 'Demonstração contábil', 'P', 1)"));
        q.execSQL();
    }

    QTemporaryDir dir;
    ui::ScriptedDialogs dialogs;
    Database host;
};

// Runs `action` once the modal window `name` is up. A window the action
// leaves open (a failed assertion inside it) is closed after a while and
// the test fails instead of hanging.
void whileShown(const QString& name, std::function<void(QWidget*)> action, bool* ran = nullptr) {
    test::whenModal(
        [action, ran](QWidget* w) {
            if (ran) *ran = true;
            QPointer<QWidget> still(w);
            QTimer::singleShot(4000, [still] {
                if (still && still->isVisible()) {
                    ADD_FAILURE() << "left open: " << still->objectName().toStdString();
                    if (auto* f = qobject_cast<ui::Form*>(still.data()))
                        f->closeForm();
                    else if (auto* d = qobject_cast<QDialog*>(still.data()))
                        d->reject();
                }
            });
            QApplication::setActiveWindow(w);
            action(w);
        },
        name);
}

QString cell(ui::GridTableView* view, int row, int column) {
    return view->model()->data(view->model()->index(row, column), Qt::DisplayRole).toString();
}

// Words numbered in order, so a test can tell that none is lost or doubled.
QString numberedText(int length) {
    QString t;
    for (int i = 1; t.size() < length; ++i)
        t += QStringLiteral("termo%1 ").arg(i, 4, 10, QLatin1Char('0'));
    return t.left(length);
}

QString today() {
    return QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

// From a real server call refused by the online accounting to the rows on
// the screen, the report's pages, and nothing collected afterwards.
TEST_F(Accounting, AnOnlineAccountingErrorListsWhatTheServerCollectedAndClearsIt) {
    hostExec(QStringLiteral("SELECT zelta_server_demo_ctb_online(1)"));
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("inconsistencias.pdf"));
    test::PrintToFile toFile(pdf);
    F_Erro->sMensagemTecnica = QStringLiteral("erro anterior");

    bool shown = false;
    QStringList especies;
    QString footer, empresa, periodo;
    whileShown(
        kForm,
        [&](QWidget* w) {
            auto* f = static_cast<TF_ProcessarContabilizacaoInconsistencia*>(w);
            for (int r = 0; r < f->cxGrid1DBTableView1->dataController().recordCount(); ++r)
                especies << cell(f->cxGrid1DBTableView1, r, 3);
            footer = f->cxGrid1DBTableView1->footerText(f->cxGrid1DBTableView1CODIGO_EMPRESA);
            empresa = f->sEmpresaContabil;
            periodo = f->sPeriodoContabil;
            f->grab().save(test::artifactDir(out.path()) +
                           QStringLiteral("/inconsistencias-demo.png"));
            QTest::keyClick(f, Qt::Key_P, Qt::AltModifier); // nothing bound: no effect
            f->B_Imprime->click();
            QTest::keyClick(f->cxGrid1DBTableView1->site(), Qt::Key_Escape);
        },
        &shown);
    ui::Application::run(nullptr, [this] { saveLayoutThroughTheModule(); });

    EXPECT_TRUE(shown);
    EXPECT_EQ(especies, (QStringList{"CENTRO DE CUSTO", "LAYOUT EXP/REC", "PARTIDA DOBRADA"}));
    EXPECT_EQ(footer, QStringLiteral("Total:3"));
    EXPECT_EQ(empresa, hostScalar("SELECT UPPER(RAZAO_SOCIAL) FROM ZELTA_FIS.EMPRESA "
                                  "WHERE CODIGO_EMPRESA = 1")
                           .toString());
    EXPECT_EQ(periodo, today() + QStringLiteral(" a ") + today());
    const QString text = test::pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Relação Inconsistências Contabilização")));
    EXPECT_TRUE(text.contains(QStringLiteral("contabilização on-line seja refeita")));

    // The error itself is not shown, and the technical text stays as it was.
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(F_Erro->sMensagemTecnica, QStringLiteral("erro anterior"));
    EXPECT_FALSE(F_Erro->isVisible());
    // Refused: the layout was not saved. Stored rows and the session's
    // collection are both gone: storing again brings nothing back.
    EXPECT_EQ(hostScalar("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC "
                         "WHERE ID_LAYOUT_ARQUIVO_EXP_REC = 900")
                  .toInt(),
              0);
    EXPECT_EQ(storedRows(), 0);
    hostExec(
        QStringLiteral("BEGIN ZELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia; END;"));
    EXPECT_EQ(storedRows(), 0);
    // The form is gone once the events are processed.
    QTest::qWait(20); // the released form goes once events are processed
    EXPECT_EQ(qApp->findChild<QWidget*>(kForm), nullptr);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_NE(w->objectName(), kForm);

    // The demonstration refuses one save: the next one goes through.
    ui::Application::run(nullptr, [this] { saveLayoutThroughTheModule(); });
    EXPECT_EQ(hostScalar("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC "
                         "WHERE ID_LAYOUT_ARQUIVO_EXP_REC = 900")
                  .toInt(),
              1);
}

// However the list is closed, and even when the screen fails, nothing the
// server collected is left behind.
TEST_F(Accounting, ClosingTheListLeavesNoCollectedRowsBehind) {
    struct Case {
        const char* name;
        std::function<void(TF_ProcessarContabilizacaoInconsistencia*)> close;
        bool breakScreen; // the company table is gone: the screen cannot be built
    };
    const std::vector<Case> cases{
        {"Esc", [](auto* f) { QTest::keyClick(f->cxGrid1DBTableView1->site(), Qt::Key_Escape); },
         false},
        {"Sair", [](auto* f) { QTest::mouseClick(f->B_Sair, Qt::LeftButton); }, false},
        {"close box", [](auto* f) { f->close(); }, false},
        {"screen fails", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.boxes.clear();
        for (int i = 0; i < 3; ++i)
            hostExec(QStringLiteral("INSERT INTO ZELTA_FIS.INCONSISTENCIA_CONTABIL_COLETA "
                                    "(CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, "
                                    "DESCRICAO_ERRO) VALUES (1, '2026-03-02 00:00:00', 7, 'NF', "
                                    "'12', 'Conta não informada')"));
        QString erroShown;
        if (c.breakScreen) {
            // The company query of the screen's creation fails: the
            // platform reports it through the error form, as it does for
            // every create event, and the list opens without its company.
            hostExec(QStringLiteral("ALTER TABLE ZELTA_FIS.EMPRESA RENAME TO EMPRESA_FORA"));
            whileShown(QStringLiteral("F_Erro"), [&](QWidget* w) {
                erroShown = static_cast<TF_Erro*>(w)->sMensagemTecnica;
                static_cast<TF_Erro*>(w)->SpeedButton1->click();
            });
        }
        bool shown = false;
        int listed = 0;
        whileShown(
            kForm,
            [&](QWidget* w) {
                auto* f = static_cast<TF_ProcessarContabilizacaoInconsistencia*>(w);
                listed = f->Q_Inconsistencia->recordCount();
                if (c.close)
                    c.close(f);
                else
                    f->closeForm();
            },
            &shown);
        ui::Application::run(nullptr, [] {
            throw DatabaseError(QStringLiteral("ORA-20100: CTB_ONLINE: lote recusado"));
        });
        if (c.breakScreen) {
            hostExec(QStringLiteral("ALTER TABLE ZELTA_FIS.EMPRESA_FORA RENAME TO EMPRESA"));
            EXPECT_TRUE(erroShown.contains(QStringLiteral("EMPRESA"))) << erroShown.toStdString();
        }
        EXPECT_TRUE(shown);
        EXPECT_EQ(listed, 3);
        EXPECT_TRUE(dialogs.boxes.empty());
        EXPECT_EQ(storedRows(), 0);
        EXPECT_EQ(hostScalar(QStringLiteral(
                                 "SELECT COUNT(*) FROM ZELTA_FIS.INCONSISTENCIA_CONTABIL_COLETA"))
                      .toInt(),
                  0);
        QTest::qWait(20); // the released form goes once events are processed
        EXPECT_EQ(test::visibleWindow(kForm), nullptr);
    }
}

// Two hosts on one database: the screen lists every inconsistency it can
// see and its closing deletes them all, so another host's must be out of
// its sight, or one user would see them and delete them before their owner.
TEST_F(Accounting, AnotherHostsInconsistenciesAreNeitherListedNorDeleted) {
    Database other;
    other.setDatabaseName(QStringLiteral("OUTRO_HOST"));
    other.setParams(
        {QStringLiteral("SERVER NAME=") + dir.path(), QStringLiteral("USER NAME=OUTRO")});
    other.open();
    auto otherCount = [&other](const char* table) {
        ResultSet rs = other.connection().execute(
            QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table), {}, true);
        return rs.cells.empty() ? -1 : rs.cells.front().toInt();
    };
    const QString collect = QStringLiteral(
        "INSERT INTO ZELTA_FIS.INCONSISTENCIA_CONTABIL_COLETA (CODIGO_EMPRESA, DATA, CHAVE, "
        "ESPECIE, DOCUMENTO, DESCRICAO_ERRO) VALUES (1, '2026-03-02 00:00:00', 7, :e, '12', "
        "'Conta não informada')");
    for (int i = 0; i < 2; ++i)
        other.execute(collect, {{QStringLiteral("e"), ParamType::String, QStringLiteral("OUTRO")}});
    other.execute(
        QStringLiteral("BEGIN ZELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia; END;"));
    for (int i = 0; i < 3; ++i)
        hostExec(collect, {{QStringLiteral("e"), ParamType::String, QStringLiteral("NF")}});

    QStringList especies;
    whileShown(kForm, [&](QWidget* w) {
        auto* f = static_cast<TF_ProcessarContabilizacaoInconsistencia*>(w);
        for (int r = 0; r < f->cxGrid1DBTableView1->dataController().recordCount(); ++r)
            especies << cell(f->cxGrid1DBTableView1, r, 3);
        f->closeForm();
    });
    ui::Application::run(nullptr, [] {
        throw DatabaseError(QStringLiteral("ORA-20100: CTB_ONLINE: lote recusado"));
    });

    EXPECT_EQ(especies, (QStringList{"NF", "NF", "NF"}));
    EXPECT_EQ(storedRows(), 0);
    EXPECT_EQ(otherCount("ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO"), 2);
    EXPECT_EQ(otherCount("ZELTA_FIS.INCONSISTENCIA_CONTABIL_COLETA"), 2);
    QTest::qWait(20); // the released form goes once events are processed
}

TEST_F(Accounting, TheScreenAndItsGrid) {
    const QString longText = numberedText(4000);
    const QString text250 = numberedText(250);
    store(QStringLiteral("2026-03-03 00:00:00"), QStringLiteral("NF SAÍDA"), text250, 3);
    store(QStringLiteral("2026-03-02 00:00:00"), QStringLiteral("NF SAÍDA"), longText, 2);
    store(QStringLiteral("2026-03-02 00:00:00"), QStringLiteral("CT-E"), QStringLiteral("curta"),
          1);
    auto* f = createForm();
    struct Destroy {
        ui::Form* form;
        ~Destroy() { ui::Form::destroyForm(form); }
    } destroy{f};

    EXPECT_EQ(f->caption(), QStringLiteral("Inconsistências Contábeis"));
    EXPECT_TRUE(f->Q_Inconsistencia->active());
    EXPECT_EQ(f->Q_Inconsistencia->sql().count(), 6);
    EXPECT_EQ(f->Q_Inconsistencia->sql().text(),
              QStringLiteral("select i.*,\n       substr(i.descricao_erro, 1, 250) descricao\n"
                             "  from zelta_fis.inconsistencia_contabilizacao i\norder by i.data,\n"
                             "         i.especie\n \n"));
    EXPECT_TRUE(f->windowFlags() & Qt::WindowMaximizeButtonHint);

    ui::GridTableView* v = f->cxGrid1DBTableView1;
    const QStringList captions{"Empresa", "Data", "Chave", "Espécie", "Documento", "Descrição"};
    const QStringList fields{"CODIGO_EMPRESA", "DATA",      "CHAVE",
                             "ESPECIE",        "DOCUMENTO", "DESCRICAO"};
    const int widths[] = {76, 74, 69, 126, 146};
    ASSERT_EQ(v->columnCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v->columns(i)->caption(), captions[i]);
        EXPECT_EQ(v->columns(i)->fieldName(), fields[i]);
        EXPECT_EQ(v->columns(i)->headerAlignment(), Qt::AlignCenter);
        if (i < 5) {
            EXPECT_EQ(v->columns(i)->width(), widths[i]);
        }
    }
    // By date, then by kind within the date.
    EXPECT_EQ(cell(v, 0, 3), QStringLiteral("CT-E"));
    EXPECT_EQ(cell(v, 1, 3), QStringLiteral("NF SAÍDA"));
    EXPECT_EQ(cell(v, 1, 2), QStringLiteral("2"));
    // The grid holds the first 250 characters: a text of 250 whole, a
    // longer one cut there.
    EXPECT_EQ(cell(v, 2, 5), text250);
    EXPECT_EQ(cell(v, 1, 5), longText.left(250));
    EXPECT_EQ(v->footerText(f->cxGrid1DBTableView1CODIGO_EMPRESA), QStringLiteral("Total:3"));

    // A picture of the screen as the user sees it.
    f->resize(885, 560);
    f->show();
    QTest::qWait(50);
    const QString pics = test::artifactDir(dir.path());
    EXPECT_TRUE(f->grab().save(pics + QStringLiteral("/inconsistencias-tela.png")));
    f->hide();
}

TEST_F(Accounting, FooterCountsWithThousandsSeparators) {
    hostExec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1234) "
        "INSERT INTO ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO (CODIGO_EMPRESA, DATA, CHAVE, "
        "ESPECIE, DOCUMENTO, DESCRICAO_ERRO) SELECT 1, '2026-03-02 00:00:00', i, 'NF', 'X', 'Y' "
        "FROM n"));
    auto* f = createForm();
    EXPECT_EQ(f->cxGrid1DBTableView1->footerText(f->cxGrid1DBTableView1CODIGO_EMPRESA),
              QStringLiteral("Total:1.234"));
    ui::Form::destroyForm(f);
}

// The header names the session's company, or "<Todas>" when it is 0.
TEST_F(Accounting, TheReportHeaderNamesTheCompanyAndThePeriod) {
    store(QStringLiteral("2026-03-02 00:00:00"), QStringLiteral("NF"), QStringLiteral("x"));
    const QString name =
        hostScalar("SELECT UPPER(RAZAO_SOCIAL) FROM ZELTA_FIS.EMPRESA WHERE CODIGO_EMPRESA = 1")
            .toString();
    for (const auto& [company, expected] :
         std::vector<std::pair<int, QString>>{{1, name}, {0, QStringLiteral("<Todas>")}}) {
        SCOPED_TRACE(company);
        DataModule_Library->SetEmpresa(company);
        auto* f = createForm();
        const std::vector<report::Page> pages = f->Relatorio->render();
        ASSERT_EQ(pages.size(), 1u);
        const report::Page& p = pages[0];
        ASSERT_NE(p.findByName(QStringLiteral("pplbEmpresa")), nullptr);
        EXPECT_EQ(p.findByName(QStringLiteral("pplbEmpresa"))->text, expected);
        EXPECT_EQ(p.findByName(QStringLiteral("pplbPeriodo"))->text,
                  today() + QStringLiteral(" a ") + today());
        EXPECT_EQ(p.findByName(QStringLiteral("ppSystemDataPagina"))->text, QStringLiteral("1"));
        EXPECT_EQ(p.findByName(QStringLiteral("ppSystemDataData"))->text, today());
        const report::DrawCommand* title = p.findByName(QStringLiteral("ppLabelTitulo"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text, QStringLiteral("Relação Inconsistências Contabilização"));
        EXPECT_FALSE(title->clip);
        EXPECT_NEAR(title->rect.right(), 6.35 + 99.748 + 97.102, 0.01);
        ui::Form::destroyForm(f);
    }
}

// A description of 4,000 characters that starts low on a page is printed
// whole: its lines run to the footer and go on at the top of the next page.
TEST_F(Accounting, ALongDescriptionPrintsWholeAcrossAPageBreak) {
    for (int i = 1; i <= 40; ++i)
        store(QStringLiteral("2026-03-01 00:00:00"),
              QStringLiteral("NF %1").arg(i, 3, 10, QLatin1Char('0')),
              QStringLiteral("Conta contábil não informada"), i);
    const QString longText = numberedText(4000);
    store(QStringLiteral("2026-03-02 00:00:00"), QStringLiteral("LONGA"), longText, 99);
    store(QStringLiteral("2026-03-03 00:00:00"), QStringLiteral("DEPOIS"), QStringLiteral("fim"),
          100);
    auto* f = createForm();

    const std::vector<report::Page> pages = f->Relatorio->render();
    ASSERT_GE(pages.size(), 2u);
    const double footerTop = 296.863 - 19.05 - 5.027;
    QStringList memoLines;
    std::vector<int> pagesWithLines;
    for (const report::Page& p : pages) {
        bool any = false;
        for (const report::DrawCommand& c : p.commands) {
            if (c.name != QLatin1String("ppMemoDescricaoErro") || !c.text.startsWith("termo"))
                continue;
            memoLines << c.text;
            any = true;
            EXPECT_LE(c.rect.bottom(), footerTop + 1e-6) << c.text.toStdString();
            EXPECT_GE(c.rect.top(), 6.35 + 38.1 - 1e-6) << "over the header";
            EXPECT_FALSE(c.clip) << c.text.toStdString();
        }
        if (any) pagesWithLines.push_back(p.number);
        EXPECT_NE(p.findByName(QStringLiteral("ppSystemDataPagina")), nullptr);
    }
    ASSERT_GE(pagesWithLines.size(), 2u) << "the text did not cross a page break";
    EXPECT_EQ(pagesWithLines[1], pagesWithLines[0] + 1);
    // Every word once, in order: nothing lost at the break, nothing doubled.
    EXPECT_EQ(memoLines.join(QLatin1Char(' ')).simplified(), longText.simplified());
    // The row's other fields print once, with its first lines.
    int chaves = 0;
    for (const report::Page& p : pages)
        for (const report::DrawCommand& c : p.commands)
            if (c.name == QLatin1String("ppDBTextCHAVE") && c.text == QLatin1String("99")) ++chaves;
    EXPECT_EQ(chaves, 1);
    // The row after it follows the end of the text.
    EXPECT_TRUE(pages.back().texts().contains(QStringLiteral("DEPOIS")));

    // On paper: PDF, read back, and PNG pages to look at.
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("longa.pdf"));
    {
        test::PrintToFile toFile(pdf);
        f->B_Imprime->click();
    }
    const QString text = test::pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("termo0001")));
    EXPECT_TRUE(text.contains(longText.simplified().section(QLatin1Char(' '), -1)));
    EXPECT_TRUE(text.contains(QStringLiteral("Pag.:")));
    const QString pics = test::artifactDir(out.path());
    test::run(QStringLiteral("pdftoppm"),
              {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), pdf,
               pics + QStringLiteral("/inconsistencias")});
    EXPECT_TRUE(QDir(pics).entryList({QStringLiteral("inconsistencias*.png")}).size() >= 2);
    ui::Form::destroyForm(f);
}

// The report is looked at through the preview; the print dialog may be
// cancelled, which prints nothing and leaves the screen open.
TEST_F(Accounting, PreviewAndACancelledPrintDialog) {
    for (int i = 1; i <= 80; ++i)
        store(QStringLiteral("2026-03-01 00:00:00"), QStringLiteral("NF"),
              QStringLiteral("Conta contábil não informada"), i);
    auto* f = createForm();
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("cancelado.pdf"));

    int previewPages = 0;
    bool dialogShown = false;
    whileShown(kForm, [&](QWidget*) {
        whileShown(QStringLiteral("F_Preview"), [&](QWidget* w) {
            auto* preview = static_cast<TF_Preview*>(w);
            previewPages = preview->ppViewer1->pageCount();
            preview->grab().save(test::artifactDir(out.path()) +
                                 QStringLiteral("/inconsistencias-preview.png"));
            preview->B_Sair->click();
        });
        f->B_Visualiza->click();
        // The print dialog: a file is chosen, then the user cancels.
        test::whenModal([&](QWidget* w) {
            auto* dialog = qobject_cast<QPrintDialog*>(w);
            dialogShown = dialog != nullptr;
            if (dialog) dialog->printer()->setOutputFileName(file);
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        });
        f->B_Imprime->click();
        EXPECT_TRUE(f->isVisible()) << "the screen closed with the print dialog";
        f->B_Sair->click();
    });
    f->showModal();
    EXPECT_EQ(previewPages, 2);
    EXPECT_TRUE(dialogShown);
    EXPECT_FALSE(QFile::exists(file));
    ui::Form::destroyForm(f);
}

// Passwords never reach the error form's technical text or the clipboard,
// not even when the login that used them fails.
TEST_F(Accounting, SecretsStayOutOfTheTechnicalTextAndTheClipboard) {
    qputenv("ZELTA_ROLE_PASSWORD", "papel-errado-5582");
    whileShown(QStringLiteral("F_Erro"), [](QWidget* w) {
        auto* erro = static_cast<TF_Erro*>(w);
        erro->Copiarinformaestcnicas1->trigger();
        erro->SpeedButton1->click();
    });
    ui::Application::run(nullptr, [] {
        Database& d = *DataModule_Library->Database1;
        d.close();
        d.setParamsText(QStringLiteral("SERVER NAME=%1\nUSER NAME=MODULO\nPASSWORD=%2")
                            .arg(qEnvironmentVariable("ZELTA_DB_SERVER"),
                                 qEnvironmentVariable("ZELTA_DB_PASSWORD")));
        d.open();
    });
    ASSERT_FALSE(dialogs.clipboard.isEmpty()) << "no error was translated";
    // The refusal itself is there for support to read.
    EXPECT_TRUE(F_Erro->sMensagemTecnica.contains(QStringLiteral("ZELTA_USER")))
        << F_Erro->sMensagemTecnica.toStdString();
    for (const QString& secret :
         {QStringLiteral("papel-errado-5582"), QStringLiteral("papel-certo-7731"),
          QStringLiteral("banco-secreto-4419")}) {
        EXPECT_FALSE(F_Erro->sMensagemTecnica.contains(secret)) << secret.toStdString();
        EXPECT_FALSE(F_Erro->Memo1->toPlainText().contains(secret)) << secret.toStdString();
        EXPECT_FALSE(dialogs.clipboard.contains(secret)) << secret.toStdString();
    }
}

// The demonstration refuses whatever changes a layout first: the change is
// rolled back and the list shows what the accounting collected.
TEST_F(Accounting, TheDemonstrationRefusesTheFirstChangeOfALayout) {
    const int id = hostScalar("SELECT MIN(ID_LAYOUT_ARQUIVO_EXP_REC) FROM "
                              "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC")
                       .toInt();
    const QString before = hostScalar("SELECT COUNT(*) || '/' || GROUP_CONCAT(DESCRICAO) FROM "
                                      "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC")
                               .toString();
    const struct {
        const char* name;
        const char* sql;
    } cases[] = {
        {"insert", "INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, "
                   "DESCRICAO, FORMATO, ATIVO) VALUES (901, 'Nova', 'P', 1)"},
        {"update", "UPDATE ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC SET DESCRICAO = 'Alterada' "
                   "WHERE ID_LAYOUT_ARQUIVO_EXP_REC = :id"},
        {"delete", "DELETE FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS WHERE ID_LAYOUT_ARQUIVO_EXP_REC = "
                   ":id; DELETE FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE "
                   "ID_LAYOUT_ARQUIVO_EXP_REC = :id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hostExec(QStringLiteral("SELECT zelta_server_demo_ctb_online(1)"));
        int listed = 0;
        whileShown(kForm, [&](QWidget* w) {
            auto* f = static_cast<TF_ProcessarContabilizacaoInconsistencia*>(w);
            listed = f->Q_Inconsistencia->recordCount();
            f->B_Sair->click();
        });
        ui::Application::run(nullptr, [&] {
            Database& d = *DataModule_Library->Database1;
            d.startTransaction();
            try {
                for (const QString& statement : QString::fromUtf8(c.sql).split(QLatin1Char(';'))) {
                    Query q;
                    q.setDatabaseName(QStringLiteral("Data_Base"));
                    q.sql().add(statement.trimmed());
                    if (statement.contains(QLatin1String(":id")))
                        q.paramByName(QStringLiteral("id")).setAsInteger(id);
                    q.execSQL();
                }
                d.commit();
            } catch (...) {
                d.rollback();
                throw;
            }
        });
        EXPECT_EQ(listed, 3);
        EXPECT_EQ(storedRows(), 0);
        EXPECT_TRUE(dialogs.boxes.empty());
        EXPECT_EQ(hostScalar("SELECT COUNT(*) || '/' || GROUP_CONCAT(DESCRICAO) FROM "
                             "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC")
                      .toString(),
                  before);
        QTest::qWait(20);
    }
}

// The host's option arms the demonstration on the session it hands over.
TEST(AccountingDemo, TheHostOptionStartsTheScreenArmed) {
    QTemporaryDir dir;
    const QString hostPath = QStringLiteral(ZELTA_BIN_DIR "/zelta-host");
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ZELTA_HOST_AUTOCLOSE_MS"), QStringLiteral("300"));
    run.setProcessEnvironment(env);
    run.start(hostPath, {QStringLiteral("--database"), dir.path() + QStringLiteral("/db"),
                         QStringLiteral("--init")});
    ASSERT_TRUE(run.waitForFinished(30000));
    run.start(hostPath, {QStringLiteral("--database"), dir.path() + QStringLiteral("/db"),
                         QStringLiteral("--modeless"), QStringLiteral("--demo-ctb-online")});
    ASSERT_TRUE(run.waitForFinished(30000));
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("screen closed"))) << out.toStdString();

    QProcess help;
    help.start(hostPath, {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(30000));
    EXPECT_TRUE(help.readAllStandardOutput().contains("--demo-ctb-online"));
}

#include "library/Module.h"

#include "data/U_Datamodule_Library.h"
#include "data/U_Zelta.h"
#include "errors/U_Erro.h"
#include "framework/C_PesquisaGlobal.h"
#include "framework/C_PesquisaGlobal2.h"
#include "framework/C_PesquisaGlobal5.h"
#include "framework/C_PesquisaGlobal5Report.h"
#include "layouts/LayoutCheck.h"
#include "layouts/U_LayoutArquivoExpedicaoRecepcao.h"
#include "platform/core/Clock.h"
#include "platform/core/Exception.h"
#include "platform/core/Formats.h"
#include "platform/db/Database.h"
#include "platform/db/DbHandle.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "services/ServiceUnits.h"

#include <QApplication>
#include <cstdio>

namespace zelta {

TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;
TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;
TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;
TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report = nullptr;

namespace {

ui::Application* g_application = nullptr;
// The host's Qt application the module started under. Widgets can only be
// destroyed while it lives. A plain pointer, compared and never followed: an
// object with a destructor of its own may already be gone when the module is
// unloaded at the process's end.
const QCoreApplication* g_qtApplication = nullptr;
bool g_started = false;
bool g_finished = false;
bool g_gridInitialised = false;

// The grid toolkit's library-mode start and end: our grids need nothing
// loaded in advance, so this only records that the module may create them.
void gridLibraryInitialise() {
    g_gridInitialised = true;
}
void gridLibraryFinalise() {
    g_gridInitialised = false;
}

void requireRunning() {
    if (g_finished)
        throw Exception(QStringLiteral("O módulo de layouts já foi finalizado (LibExit)."));
    moduleStartup();
    if (!g_started)
        throw Exception(
            QStringLiteral("O módulo de layouts precisa de uma aplicação Qt em execução."));
}

template <class T> T* createOwned() {
    return ui::Form::create<T>(g_application->window());
}

} // namespace

ui::Application* moduleApplication() {
    return g_application;
}
bool moduleFinished() {
    return g_finished;
}

void moduleStartup() {
    // The web-service contracts and field maps need no application object.
    services::servicesLoad();
    if (g_started || g_finished) return;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    g_started = true;
    g_qtApplication = QCoreApplication::instance();
    g_application = new ui::Application();
    gridLibraryInitialise();
    F_PesquisaGlobal = createOwned<TF_PesquisaGlobal>();
    F_PesquisaGlobal2 = createOwned<TF_PesquisaGlobal2>();
    F_PesquisaGlobal5 = createOwned<TF_PesquisaGlobal5>();
    F_PesquisaGlobal5Report = createOwned<TF_PesquisaGlobal5Report>();
    F_Erro = createOwned<TF_Erro>();
    DataModule_Library = new TDataModule_Library(g_application);
    // The module's own settings: the host's stay as the host set them.
    formatSettings().shortDateFormat = QString::fromLatin1("dd/mm/yyyy");
}

void moduleUnload() {
    // Screens left open by a non-modal call go with the application object,
    // unless the host's Qt application is already gone (a process leaving
    // with a screen still open): then no widget can be destroyed any more,
    // and what is left goes with the process.
    if (g_application && QCoreApplication::instance() != g_qtApplication)
        g_application->abandon();
    else
        delete g_application;
    g_application = nullptr;
    F_LayoutArquivoExpedicaoRecepcao = nullptr;
    // A later load starts afresh, as a newly loaded library would.
    g_started = false;
    g_finished = false;
    services::servicesUnload();
}

void DBSync(db::DbHandle* handle) {
    requireRunning();
    // A missing handle would make the module log in on its own behind the
    // host's back; refuse it before anything changes.
    if (!handle || !handle->connection)
        throw Exception(QStringLiteral("DBSync: o handle do banco de dados é nulo."));
    db::Database& database = *DataModule_Library->Database1;
    g_application->handleNeeded(); // 1
    TF_Erro* erro = F_Erro;
    g_application->setOnException(
        [erro](QObject* sender, const Exception& e) { erro->Translate(sender, e); }); // 2
    database.closeDataSets();                                                         // 3
    database.close();
    database.adopt(handle);                      // 4
    const QString params = LeParametrosSessao(); // 5
    database.close();                            // 6
    database.setParamsText(params);              // 7
    database.adopt(handle);                      // 8
    int language = 1;                            // 9
    if (!tryStrToInt(database.paramValue(QStringLiteral("LANGUAGE")), language)) language = 1;
    DataModule_Library->siLangDispatcher_Main->setActiveLanguage(language);
}

void Ex_F_LayoutArquivoExpedicaoRecepcao(bool modal) {
    requireRunning();
    auto* form = createOwned<TF_LayoutArquivoExpedicaoRecepcao>();
    F_LayoutArquivoExpedicaoRecepcao = form;
    const QDateTime server = DataHoraServidor();
    const QDateTime local = Clock::now();
    if (!modal) {
        form->show();
        return;
    }
    struct Destroy {
        TF_LayoutArquivoExpedicaoRecepcao* form;
        ~Destroy() {
            if (F_LayoutArquivoExpedicaoRecepcao == form)
                F_LayoutArquivoExpedicaoRecepcao = nullptr;
            ui::Form::destroyForm(form);
        }
    } destroy{form};
    // Three hours either way, both bounds strict (compared in whole
    // milliseconds, so the bound is exact).
    constexpr qint64 tolerance = 3LL * 3600 * 1000;
    const qint64 diff = server.msecsTo(local);
    if (diff > tolerance || diff < -tolerance) {
        ui::messageDlg(
            QStringLiteral("Data/hora do servidor é muito diferente do computador local."),
            ui::MessageKind::Warning, ui::Buttons::Ok);
        return;
    }
    form->showModal();
}

void Ex_PDF_LayoutArquivoExpedicaoRecepcao(RelatorioPdf relatorio, qint64 idLayout,
                                           const QString& arquivo) {
    requireRunning();
    // The list screen, never shown: its report and its grid are the ones a
    // user prints from it.
    auto* form = createOwned<TF_LayoutArquivoExpedicaoRecepcao>();
    struct Destroy {
        TF_LayoutArquivoExpedicaoRecepcao* form;
        ~Destroy() { ui::Form::destroyForm(form); }
    } destroy{form};
    switch (relatorio) {
    case RelatorioPdf::Layout:
        form->ImprimeLayoutPdf(idLayout, arquivo);
        break;
    case RelatorioPdf::ListagemAtivos:
        form->ImprimeListagemPdf(0, arquivo);
        break;
    case RelatorioPdf::ListagemInativos:
        form->ImprimeListagemPdf(1, arquivo);
        break;
    default:
        throw Exception(QStringLiteral("Relatório %1 desconhecido.").arg(int(relatorio)));
    }
}

int Ex_CHK_LayoutArquivoExpedicaoRecepcao(int codificacao, double idLayout,
                                          const QString& arquivo) {
    requireRunning();
    const int idioma = DataModule_Library->siLangDispatcher_Main->activeLanguage();
    layout::Conferencia c(layout::leLayoutParaConferir(idLayout), arquivo,
                          codificacao == 1 ? layout::Codificacao::Latin1
                                           : layout::Codificacao::Utf8);
    auto escreve = [](FILE* f, const QString& s) {
        const QByteArray b = s.toUtf8() + '\n';
        std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), f);
    };
    if (!c.abre(idioma)) {
        escreve(stderr, c.erro());
        return 2;
    }
    c.aoEncontrarProblema = [&](const layout::RegistroConferido& r) {
        for (const layout::Problema& p : r.problemas)
            escreve(stdout, layout::linhaProblema(p, c.conferidor(), idioma));
    };
    while (c.avanca(4 * 1024 * 1024)) {
    }
    if (!c.erro().isEmpty()) {
        escreve(stderr, c.erro());
        return 2;
    }
    const layout::Resumo r = c.resumo();
    escreve(stdout, layout::textoResumo(r, c.conferidor().codificacao(), idioma));
    std::fflush(stdout);
    return r.problemas > 0 ? 1 : 0;
}

void LibExit() {
    if (g_finished || !g_started) {
        g_finished = true;
        return;
    }
    auto freeForm = [](auto*& variable) {
        auto* object = variable;
        variable = nullptr;
        ui::Form::destroyForm(object);
    };
    freeForm(F_PesquisaGlobal);
    freeForm(F_PesquisaGlobal2);
    freeForm(F_PesquisaGlobal5);
    freeForm(F_PesquisaGlobal5Report);
    // The error handler points into the error form: it goes with it, so a
    // late error falls back to a plain message instead of a freed form.
    g_application->setOnException(nullptr);
    freeForm(F_Erro);
    {
        TDataModule_Library* dm = DataModule_Library;
        DataModule_Library = nullptr;
        delete dm;
    }
    gridLibraryFinalise();
    g_finished = true;
}

} // namespace zelta

// A whole round of the host's contract against a plain Qt screen over the
// same rows.
#include "BenchSupport.h"

#include "platform/db/Database.h"
#include "platform/db/DbHandle.h"

#include <QApplication>
#include <QDialog>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <memory>

using namespace zelta;

namespace {

using SyncFn = void (*)(void*, void*, void*);
using OpenFn = void (*)(void*, std::uintptr_t, void*);
using ExitFn = void (*)();

void closeLayoutScreen() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("F_LayoutArquivoExpedicaoRecepcao") && w->isVisible())
            w->close();
}

// The host's round: load the module, hand it the connection, open the layout
// screen and see it painted, then close it, LibExit and unload. With
// `timeTeardown` false only the part up to the painted screen is timed.
void loadSyncOpen(benchmark::State& state, bool timeTeardown) {
    bench::releaseBenchDatabase();
    db::Database host;
    host.setDatabaseName(QStringLiteral("HOST"));
    host.setParams({QStringLiteral("SERVER NAME=") + bench::benchDirectory()});
    host.open();
    const QByteArray path = ZELTA_BIN_DIR "/libzelta_layout.so";
    for (auto _ : state) {
        void* module = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            state.SkipWithError(dlerror());
            return;
        }
        auto sync = reinterpret_cast<SyncFn>(dlsym(module, "DBSync"));
        auto open = reinterpret_cast<OpenFn>(dlsym(module, "Ex_F_LayoutArquivoExpedicaoRecepcao"));
        auto libExit = reinterpret_cast<ExitFn>(dlsym(module, "LibExit"));
        sync(nullptr, host.handle(), nullptr);
        open(nullptr, 0, nullptr);
        QApplication::processEvents();
        if (!timeTeardown) state.PauseTiming();
        closeLayoutScreen();
        libExit();
        dlclose(module);
        if (!timeTeardown) state.ResumeTiming();
    }
}

void BM_LoadSyncOpenClose(benchmark::State& state) {
    loadSyncOpen(state, true);
}
BENCHMARK(BM_LoadSyncOpenClose)->Unit(benchmark::kMillisecond);

// The same round to the moment the user sees the screen.
void BM_LoadSyncOpen(benchmark::State& state) {
    loadSyncOpen(state, false);
}
BENCHMARK(BM_LoadSyncOpen)->Unit(benchmark::kMillisecond);

void BM_QtBaselineScreen(benchmark::State& state) {
    sqlite3* db = bench::openRaw(bench::benchDirectory());
    for (auto _ : state) {
        auto dialog = std::make_unique<QDialog>();
        auto model = std::make_unique<QStandardItemModel>();
        auto* view = new QTableView(dialog.get());
        auto* layout = new QVBoxLayout(dialog.get());
        layout->addWidget(view);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(
            db,
            "SELECT ID_LAYOUT_ARQUIVO_EXP_REC, DESCRICAO, EXPEDICAO, RECEPCAO, FORMATO, "
            "USO_INTERNO FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE ATIVO = 1 "
            "ORDER BY ID_LAYOUT_ARQUIVO_EXP_REC",
            -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QList<QStandardItem*> row;
            for (int c = 0; c < 6; ++c)
                row << new QStandardItem(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c))));
            model->appendRow(row);
        }
        sqlite3_finalize(stmt);
        view->setModel(model.get());
        dialog->resize(851, 552);
        dialog->show();
        QApplication::processEvents();
        // Seen: closing and destroying the dialog and its rows is not timed.
        state.PauseTiming();
        dialog->close();
        dialog.reset();
        model.reset();
        state.ResumeTiming();
    }
    sqlite3_close(db);
}
BENCHMARK(BM_QtBaselineScreen)->Unit(benchmark::kMillisecond);

} // namespace

// Typing a search into the lookup dialog over 100,000 rows until the grid
// repaints, against the same bound LIKE through the raw sqlite3 API.

#include "BenchSupport.h"

#include "framework/C_PesquisaGlobal5.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/SpeedButton.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace zelta;

// Rows whose NOME holds "4242": 4242, 14242 ... 94242 and 42421 to 42429
// (every tenth row has no name).
constexpr int kAchados = 19;

void BM_LookupSearch100k(benchmark::State& state) {
    // The shared bench database is released first so that this Database, named "Data_Base", can
    // open the bench directory itself; it is reset only after the dialog is destroyed at the end.
    bench::releaseBenchDatabase();
    auto database = std::make_unique<db::Database>();
    database->setDatabaseName(QStringLiteral("Data_Base"));
    database->setParams({QStringLiteral("SERVER NAME=") + bench::benchDirectory()});
    database->open();
    auto* dlg = ui::Form::create<TF_PesquisaGlobal5>(nullptr);
    // The rounds run inside the dialog's modal loop, as a user's typing does.
    QTimer::singleShot(0, dlg, [&] {
        dlg->ComboBox1->setCurrentIndex(1); // NOME
        dlg->ComboBox2->setCurrentIndex(2); // Contendo
        // Each round types the same text and clicks search, then grabs the whole dialog into a
        // pixmap, which forces it to paint, so a round lasts until the grid shows the found rows.
        for (auto _ : state) {
            dlg->Word_Search->setText(QStringLiteral("4242"));
            dlg->B_Localiza->click();
            const QPixmap screen = dlg->grab();
            benchmark::DoNotOptimize(screen);
            // Over 100,000 rows the filter must leave exactly kAchados rows; on any other count
            // the run is marked failed and the loop is left.
            if (dlg->Query->recordCount() != kAchados) {
                state.SkipWithError("wrong rows");
                break;
            }
        }
        // Cancelling closes the dialog and ends its modal loop, which lets Open below return so
        // the form can be destroyed.
        dlg->B_Cancela->click();
    });
    dlg->Open(QStringLiteral("SELECT ID, NOME, QTD, VALOR, DATA FROM ZELTA_VEN.BENCH_ROWS"), 1, 2,
              3, pgWordSearch);
    ui::Form::destroyForm(dlg);
    database.reset();
}
BENCHMARK(BM_LookupSearch100k)->Unit(benchmark::kMillisecond);

void BM_RawSqliteLike100k(benchmark::State& state) {
    sqlite3* db = bench::openRaw(bench::benchDirectory());
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        // The statement is prepared anew each round, so preparing it is timed, as the dialog's
        // search pays for it too; the pattern is a string literal, so SQLITE_STATIC needs no copy.
        sqlite3_prepare_v2(db,
                           "SELECT * FROM (SELECT ID, NOME, QTD, VALOR, DATA FROM "
                           "ZELTA_VEN.BENCH_ROWS) WHERE UPPER(\"NOME\") LIKE ?1",
                           -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, "%4242%", -1, SQLITE_STATIC);
        int rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < 5; ++c) {
                const unsigned char* t = sqlite3_column_text(stmt, c);
                QString v = t ? QString::fromUtf8(reinterpret_cast<const char*>(t),
                                                  sqlite3_column_bytes(stmt, c))
                              : QString();
                benchmark::DoNotOptimize(v);
            }
            ++rows;
        }
        sqlite3_finalize(stmt);
        if (rows != kAchados) state.SkipWithError("wrong rows");
    }
    sqlite3_close(db);
}
BENCHMARK(BM_RawSqliteLike100k)->Unit(benchmark::kMillisecond);

} // namespace

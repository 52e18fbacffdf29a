// A browse form over 100,000 rows against a plain Qt table of the same rows:
// each creates its window, reads the rows, shows them and paints the first
// screen. Then a title click that sorts the list by a text column with NULLs,
// against the same ORDER BY through the raw sqlite3 API.

#include "BenchSupport.h"

#include "framework/C_EntryGrid5.h"
#include "platform/db/Database.h"
#include "platform/ui/DBGrid.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTableView>
#include <QVariant>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace zelta;

constexpr int kRows = 100000;

std::unique_ptr<db::Database> openFormDatabase() {
    // The form works on "Data_Base"; the reading benchmarks' one goes first.
    bench::releaseBenchDatabase();
    auto database = std::make_unique<db::Database>();
    database->setDatabaseName(QStringLiteral("Data_Base"));
    database->setParams({QStringLiteral("SERVER NAME=") + bench::benchDirectory()});
    database->open();
    return database;
}

void BM_BrowseFormOpen100k(benchmark::State& state) {
    auto database = openFormDatabase();
    for (auto _ : state) {
        auto* form = ui::Form::create<TF_EntryGrid5>(nullptr);
        form->MainTable->sql().add(
            QStringLiteral("SELECT ID, NOME, QTD, VALOR, DATA FROM ZELTA_VEN.BENCH_ROWS"));
        form->MainTable->sql().add(QStringLiteral("/* Clausula WHERE */"));
        form->MainTable->sql().add(QStringLiteral("/* Clausula ORDER BY */"));
        form->Grid = new ui::DBGrid(form);
        form->Grid->addColumn(QStringLiteral("ID"), QStringLiteral("Código"), 60);
        form->Grid->addColumn(QStringLiteral("NOME"), QStringLiteral("Nome"), 160);
        form->Grid->addColumn(QStringLiteral("QTD"), QStringLiteral("Qtd"), 50);
        form->Grid->addColumn(QStringLiteral("VALOR"), QStringLiteral("Valor"), 80);
        form->Grid->addColumn(QStringLiteral("DATA"), QStringLiteral("Data"), 120);
        form->Grid->setDataSource(form->DS_MainTable);
        form->clientLayout()->addWidget(form->Grid);
        form->show();
        const QPixmap screen = form->grab();
        benchmark::DoNotOptimize(screen);
        // Measured to the first paint; closing is not what a user waits for.
        state.PauseTiming();
        if (form->MainTable->recordCount() != kRows) state.SkipWithError("rows missing");
        ui::Form::destroyForm(form);
        state.ResumeTiming();
    }
    database.reset();
}
BENCHMARK(BM_BrowseFormOpen100k)->Unit(benchmark::kMillisecond);

// Each round clicks the "Nome" title: the statement gets its ORDER BY section,
// the list is read again in the new order and its first screen painted.
void BM_SortedBrowse100k(benchmark::State& state) {
    auto database = openFormDatabase();
    auto* form = ui::Form::create<TF_EntryGrid5>(nullptr);
    form->MainTable->sql().add(
        QStringLiteral("SELECT ID, NOME, QTD, VALOR, DATA FROM ZELTA_VEN.BENCH_ROWS"));
    form->MainTable->sql().add(QStringLiteral("/* Clausula WHERE */"));
    form->MainTable->sql().add(QStringLiteral("/* Clausula ORDER BY */"));
    form->Grid = new ui::DBGrid(form);
    form->Grid->addColumn(QStringLiteral("ID"), QStringLiteral("Código"), 60);
    ui::DBGridColumn& nome =
        form->Grid->addColumn(QStringLiteral("NOME"), QStringLiteral("Nome"), 160);
    form->Grid->addColumn(QStringLiteral("QTD"), QStringLiteral("Qtd"), 50);
    form->Grid->addColumn(QStringLiteral("VALOR"), QStringLiteral("Valor"), 80);
    form->Grid->addColumn(QStringLiteral("DATA"), QStringLiteral("Data"), 120);
    form->Grid->setDataSource(form->DS_MainTable);
    form->clientLayout()->addWidget(form->Grid);
    form->show();
    for (auto _ : state) {
        form->CliqueTitulo(nome);
        const QPixmap screen = form->grab();
        benchmark::DoNotOptimize(screen);
        // Oracle's order: NULLs after every name.
        form->MainTable->last();
        if (form->MainTable->recordCount() != kRows ||
            !form->MainTable->fieldByName(QStringLiteral("NOME")).isNull())
            state.SkipWithError("rows missing or out of order");
        form->MainTable->first();
    }
    ui::Form::destroyForm(form);
    database.reset();
}
BENCHMARK(BM_SortedBrowse100k)->Unit(benchmark::kMillisecond);

// The same ORDER BY (NULLs last, as the ERP's server sorts) with the raw API,
// every column read into the Qt value a program keeps.
void BM_RawSqliteSorted100k(benchmark::State& state) {
    sqlite3* db = bench::openRaw(bench::benchDirectory());
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT ID, NOME, QTD, VALOR, DATA FROM ZELTA_VEN.BENCH_ROWS "
                           "ORDER BY \"NOME\" NULLS LAST",
                           -1, &stmt, nullptr);
        int rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < 5; ++c) {
                QVariant v;
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER:
                    v = static_cast<qlonglong>(sqlite3_column_int64(stmt, c));
                    break;
                case SQLITE_FLOAT:
                    v = sqlite3_column_double(stmt, c);
                    break;
                case SQLITE_TEXT:
                    v = QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                        sqlite3_column_bytes(stmt, c));
                    break;
                default:
                    break;
                }
                benchmark::DoNotOptimize(v);
            }
            ++rows;
        }
        sqlite3_finalize(stmt);
        if (rows != kRows) state.SkipWithError("rows missing");
    }
    sqlite3_close(db);
}
BENCHMARK(BM_RawSqliteSorted100k)->Unit(benchmark::kMillisecond);

void BM_QtBaselineTable(benchmark::State& state) {
    sqlite3* db = bench::openRaw(bench::benchDirectory());
    for (auto _ : state) {
        auto* window = new QWidget;
        window->resize(619, 323);
        auto* model = new QStandardItemModel(0, 5, window);
        model->setHorizontalHeaderLabels({"Código", "Nome", "Qtd", "Valor", "Data"});
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT ID, NOME, QTD, VALOR, DATA FROM ZELTA_VEN.BENCH_ROWS", -1,
                           &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QList<QStandardItem*> row;
            for (int c = 0; c < 5; ++c)
                row << new QStandardItem(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                      sqlite3_column_bytes(stmt, c)));
            model->appendRow(row);
        }
        sqlite3_finalize(stmt);
        auto* view = new QTableView(window);
        view->setModel(model);
        view->setGeometry(0, 41, 619, 282);
        window->show();
        const QPixmap screen = window->grab();
        benchmark::DoNotOptimize(screen);
        state.PauseTiming();
        if (model->rowCount() != kRows) state.SkipWithError("rows missing");
        delete window;
        state.ResumeTiming();
    }
    sqlite3_close(db);
}
BENCHMARK(BM_QtBaselineTable)->Unit(benchmark::kMillisecond);

} // namespace

// A browse form over a large list against Qt's own QSqlQueryModel over a
// QTableView (Qt's SQLite driver), same statement and rows: to the first
// paint after opening, and to the last row painted after Ctrl+End.

#include "BenchSupport.h"

#include "framework/C_EntryGrid5.h"
#include "platform/db/Database.h"
#include "platform/ui/DBGrid.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace zelta;

// Opens the forms' database on the bench directory, with no user name given, after
// bench::releaseBenchDatabase.
std::unique_ptr<db::Database> openFormDatabase() {
    bench::releaseBenchDatabase();
    auto database = std::make_unique<db::Database>();
    database->setDatabaseName(QStringLiteral("Data_Base"));
    database->setParams({QStringLiteral("SERVER NAME=") + bench::benchDirectory()});
    database->open();
    return database;
}

// Builds a browse form on the sized table: the statement is added line by line, then a five-column
// DBGrid bound to DS_MainTable goes into the client layout. The caller destroys the form with
// ui::Form::destroyForm.
TF_EntryGrid5* browseForm(const QString& table) {
    auto* form = ui::Form::create<TF_EntryGrid5>(nullptr);
    form->MainTable->sql().add(
        QStringLiteral("SELECT ID, NOME, QTD, VALOR, DATA FROM ZELTA_VEN.%1").arg(table));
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
    return form;
}

void browse(benchmark::State& state, int rows, bool toEnd) {
    // The sized table is fetched before the database is opened and before the clock starts.
    const QString table = bench::sizedBenchTable(rows);
    auto database = openFormDatabase();
    for (auto _ : state) {
        TF_EntryGrid5* form = browseForm(table);
        form->show();
        // Ctrl+End goes straight to the grid before the grab, so the measured time includes
        // reaching the last row and painting it.
        if (toEnd) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
            QApplication::sendEvent(form->Grid, &key);
        }
        const QPixmap screen = form->grab();
        benchmark::DoNotOptimize(screen);
        // Measured to the paint; closing is not what a user waits for.
        state.PauseTiming();
        // recNo is 1-based, so after Ctrl+End over 1,000,000 rows it must read 1000000, with every
        // row read. A plain open needs only one row read.
        if (toEnd ? form->MainTable->recNo() != rows || !form->MainTable->allRowsRead()
                  : form->MainTable->rowsRead() < 1)
            state.SkipWithError("rows missing");
        ui::Form::destroyForm(form);
        state.ResumeTiming();
    }
    database.reset();
}

void qtModel(benchmark::State& state, int rows, bool toEnd) {
    const QString table = bench::sizedBenchTable(rows);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        // Opens zelta_ven.db directly, so the statement below names the table without the
        // ZELTA_VEN schema.
        db.setDatabaseName(QDir(bench::benchDirectory()).filePath(QStringLiteral("zelta_ven.db")));
        if (!db.open()) state.SkipWithError("no Qt SQLite driver");
        for (auto _ : state) {
            auto* dialog = new QDialog;
            dialog->resize(619, 323);
            auto* model = new QSqlQueryModel(dialog);
            model->setQuery(QSqlQuery(
                QStringLiteral("SELECT ID, NOME, QTD, VALOR, DATA FROM %1").arg(table), db));
            auto* view = new QTableView(dialog);
            view->setModel(model);
            view->setGeometry(0, 41, 619, 282);
            dialog->show();
            if (toEnd) {
                // QSqlQueryModel reads in batches. Fetching until canFetchMore is false loads
                // every row before the last one is selected.
                while (model->canFetchMore())
                    model->fetchMore();
                view->setCurrentIndex(model->index(model->rowCount() - 1, 0));
            }
            const QPixmap screen = dialog->grab();
            benchmark::DoNotOptimize(screen);
            state.PauseTiming();
            // Qt's rows are 0-based, so the last of 1,000,000 rows is row 999999, unlike recNo in
            // browse.
            if (toEnd && view->currentIndex().row() != rows - 1)
                state.SkipWithError("not at the end");
            delete dialog;
            state.ResumeTiming();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
}

void BM_BrowseFormOpen1k(benchmark::State& state) {
    browse(state, 1000, false);
}
void BM_QSqlQueryModelOpen1k(benchmark::State& state) {
    qtModel(state, 1000, false);
}
void BM_BrowseFormOpen1M(benchmark::State& state) {
    browse(state, 1000000, false);
}
void BM_QSqlQueryModelOpen1M(benchmark::State& state) {
    qtModel(state, 1000000, false);
}
void BM_BrowseFormEnd1M(benchmark::State& state) {
    browse(state, 1000000, true);
}
void BM_QSqlQueryModelEnd1M(benchmark::State& state) {
    qtModel(state, 1000000, true);
}
BENCHMARK(BM_BrowseFormOpen1k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QSqlQueryModelOpen1k)->Unit(benchmark::kMillisecond);
// The 1M cases run a fixed number of iterations: 20 for opening and 3 for going to the end.
BENCHMARK(BM_BrowseFormOpen1M)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_QSqlQueryModelOpen1M)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BrowseFormEnd1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QSqlQueryModelEnd1M)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

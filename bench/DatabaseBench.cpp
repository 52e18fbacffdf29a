// Reading rows through the database layer against the raw sqlite3 API, and
// the sequence routine with durable commits.
#include "BenchSupport.h"

#include "data/U_Zelta.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <QVariant>
#include <benchmark/benchmark.h>
#include <memory>

using namespace zelta;

namespace {

// The holder is a static so that releaseBenchDatabase can reset the same pointer that
// benchDatabase fills.
std::unique_ptr<db::Database>& benchDatabaseHolder() {
    static std::unique_ptr<db::Database> database;
    return database;
}

// Opens "Data_Base" on the bench directory the first time it is called. Later calls reuse the open
// database until it is released.
db::Database& benchDatabase() {
    auto& d = benchDatabaseHolder();
    if (!d) {
        d = std::make_unique<db::Database>();
        d->setDatabaseName(QStringLiteral("Data_Base"));
        d->setParams({QStringLiteral("SERVER NAME=") + bench::benchDirectory()});
        d->open();
    }
    return *d;
}

void BM_QueryRead100k(benchmark::State& state) {
    // The database is opened before the timed loop, so opening it is not measured.
    benchDatabase();
    for (auto _ : state) {
        // Each iteration opens a fresh query and reads every field of every row: 100,000 rows of 5
        // fields make 500,000 values.
        db::Query q;
        q.sql().add(QStringLiteral("SELECT ID, NOME, QTD, VALOR, DATA FROM ZELTA_VEN.BENCH_ROWS"));
        q.open();
        const int fields = q.fieldCount();
        qint64 walked = 0;
        for (q.first(); !q.eof(); q.next())
            for (int f = 0; f < fields; ++f) {
                QVariant v = q.fields(f).value();
                benchmark::DoNotOptimize(v);
                ++walked;
            }
        benchmark::DoNotOptimize(walked);
    }
    // Items are counted in rows, not values, so the reported rate is rows per second.
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_QueryRead100k)->Unit(benchmark::kMillisecond);

// The same rows with the raw API, each column read into the Qt value a
// program would keep (text as QString).
void BM_RawSqliteRead100k(benchmark::State& state) {
    // The directory is built, or fetched if already built, before the raw connection opens its
    // files.
    sqlite3* db = bench::openRaw(bench::benchDirectory());
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT ID, NOME, QTD, VALOR, DATA FROM ZELTA_VEN.BENCH_ROWS", -1,
                           &stmt, nullptr);
        qint64 walked = 0;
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
                // NULL columns, such as every tenth NOME, leave v as an empty QVariant.
                default:
                    break;
                }
                benchmark::DoNotOptimize(v);
                ++walked;
            }
        }
        // The statement is prepared and finalized in each iteration, in the same way the query is
        // opened in each iteration of BM_QueryRead100k.
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(walked);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_RawSqliteRead100k)->Unit(benchmark::kMillisecond);

void BM_ProximoSequencial(benchmark::State& state) {
    benchDatabase();
    for (auto _ : state) {
        // Each iteration takes the next value of the sequence, so each iteration counts as one
        // item.
        double v = ProximoSequencial(QStringLiteral("ZELTA_VEN.SQ_LAYOUT_EXP_REC_CAMPOS"));
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProximoSequencial);

} // namespace

namespace zelta::bench {
// Benchmarks that load the module give it the name "Data_Base" to itself.
void releaseBenchDatabase() {
    // Destroying the database frees the name; the next call to benchDatabase opens it again.
    benchDatabaseHolder().reset();
}
} // namespace zelta::bench

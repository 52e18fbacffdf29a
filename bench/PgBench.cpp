// Reading rows through the database layer on a PostgreSQL server against raw
// libpq, on the same server, rows and statement in one run. The server is
// named by ZELTA_BENCH_PG (a connection string of a database where
// "zelta-host --database ... --init" has run); without it these are skipped.
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <QDateTime>
#include <QVariant>
#include <benchmark/benchmark.h>
#include <charconv>
#include <libpq-fe.h>
#include <memory>

using namespace zelta;

namespace {

constexpr int kRows = 100000;

QString benchServer() {
    return qEnvironmentVariable("ZELTA_BENCH_PG");
}

// The rows, made once per server.
bool prepareRows(benchmark::State& state) {
    if (benchServer().isEmpty()) {
        state.SkipWithError("no PostgreSQL server: set ZELTA_BENCH_PG to a connection string");
        return false;
    }
    static bool done = false;
    if (done) return true;
    db::ConnectParams cp;
    cp.server = benchServer();
    auto conn = db::openPgConnection(cp);
    db::runPgScript(*conn, "CREATE TABLE IF NOT EXISTS zelta_ven.bench_rows_pg (id numeric "
                           "PRIMARY KEY, nome varchar(40), qtd integer, valor numeric, data "
                           "timestamp(0))");
    const db::ResultSet rs =
        conn->execute(QStringLiteral("SELECT COUNT(*) FROM ZELTA_VEN.BENCH_ROWS_PG"), {}, true);
    if (rs.cells.front().toLongLong() != kRows) {
        db::runPgScript(*conn, "TRUNCATE zelta_ven.bench_rows_pg; INSERT INTO "
                               "zelta_ven.bench_rows_pg SELECT i, 'nome ' || i, i % 1000, i * "
                               "1.25, timestamp '2026-01-01' + i * interval '1 minute' FROM "
                               "generate_series(1, 100000) i; ANALYZE zelta_ven.bench_rows_pg");
    }
    done = true;
    return true;
}

void BM_QueryRead100k_Pg(benchmark::State& state) {
    if (!prepareRows(state)) return;
    db::Database database;
    database.setDatabaseName(QStringLiteral("PG_Bench"));
    database.setParams({QStringLiteral("SERVER NAME=") + benchServer()});
    database.open();
    for (auto _ : state) {
        auto query = std::make_unique<db::Query>();
        db::Query& q = *query;
        q.setDatabaseName(QStringLiteral("PG_Bench"));
        q.sql().add(
            QStringLiteral("SELECT ID, NOME, QTD, VALOR, DATA FROM ZELTA_VEN.BENCH_ROWS_PG"));
        q.open();
        const int fields = q.fieldCount();
        qint64 walked = 0;
        for (q.first(); !q.eof(); q.next())
            for (int f = 0; f < fields; ++f) {
                QVariant v = q.fields(f).value();
                benchmark::DoNotOptimize(v);
                ++walked;
            }
        // Closing is not what the user waits for, on either side.
        state.PauseTiming();
        query.reset();
        state.ResumeTiming();
        if (walked != qint64(kRows) * 5) state.SkipWithError("rows missing");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_QueryRead100k_Pg)->Unit(benchmark::kMillisecond);

// The same statement with libpq at its fastest (every row in one result),
// each column read into the Qt value a program would keep.
void BM_RawLibpqRead100k(benchmark::State& state) {
    if (!prepareRows(state)) return;
    PGconn* conn = PQconnectdb(benchServer().toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        state.SkipWithError("cannot connect");
        PQfinish(conn);
        return;
    }
    for (auto _ : state) {
        PGresult* res =
            PQexecParams(conn, "SELECT id, nome, qtd, valor, data FROM zelta_ven.bench_rows_pg", 0,
                         nullptr, nullptr, nullptr, nullptr, 0);
        const int rows = PQntuples(res);
        qint64 walked = 0;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < 5; ++c) {
                QVariant v;
                if (!PQgetisnull(res, r, c)) {
                    const char* s = PQgetvalue(res, r, c);
                    const int len = PQgetlength(res, r, c);
                    switch (c) {
                    case 0:
                    case 3: {
                        double d = 0;
                        std::from_chars(s, s + len, d);
                        v = d;
                        break;
                    }
                    case 2: {
                        qlonglong i = 0;
                        std::from_chars(s, s + len, i);
                        v = i;
                        break;
                    }
                    case 4: {
                        // "YYYY-MM-DD HH:MM:SS", read by hand as a careful
                        // program would (QDateTime::fromString is far slower).
                        const auto n = [s](int at, int width) {
                            int x = 0;
                            for (int k = 0; k < width; ++k)
                                x = x * 10 + (s[at + k] - '0');
                            return x;
                        };
                        v = len >= 19 ? QDateTime(QDate(n(0, 4), n(5, 2), n(8, 2)),
                                                  QTime(n(11, 2), n(14, 2), n(17, 2)))
                                      : QDateTime();
                        break;
                    }
                    default:
                        v = QString::fromUtf8(s, len);
                        break;
                    }
                }
                benchmark::DoNotOptimize(v);
                ++walked;
            }
        }
        state.PauseTiming();
        PQclear(res);
        state.ResumeTiming();
        if (walked != qint64(kRows) * 5) state.SkipWithError("rows missing");
    }
    PQfinish(conn);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RawLibpqRead100k)->Unit(benchmark::kMillisecond);

} // namespace

// Reading rows through the database layer on a PostgreSQL server against raw
// libpq, on the same server, rows and statement in one run. The server is
// named by ZELTA_BENCH_PG (a connection string of a database where
// "zelta-host --database ... --init" has run); without it these are skipped.
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <QDateTime>
#include <QFile>
#include <QVariant>
#include <benchmark/benchmark.h>
#include <charconv>
#include <libpq-fe.h>
#include <memory>
#include <unistd.h>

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

// CPU time (user + system, ms) the server's process for a session has used
// so far, when the server runs on this machine; -1 when it cannot be read.
// Beside the client's CPU time it tells what a read costs from the time
// spent waiting: on a loaded machine every round trip waits for the server
// to be scheduled.
double serverCpuMs(int pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command's closing parenthesis: state is field 3,
    // utime and stime are fields 14 and 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble();
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void reportServerCpu(benchmark::State& state, int pid, double before) {
    const double after = serverCpuMs(pid);
    if (before >= 0 && after >= 0 && state.iterations() > 0)
        state.counters["server_cpu_ms"] =
            (after - before) / static_cast<double>(state.iterations());
}

void BM_QueryRead100k_Pg(benchmark::State& state) {
    if (!prepareRows(state)) return;
    db::Database database;
    database.setDatabaseName(QStringLiteral("PG_Bench"));
    database.setParams({QStringLiteral("SERVER NAME=") + benchServer()});
    database.open();
    const int pid = database.connection()
                        .execute(QStringLiteral("SELECT pg_backend_pid() FROM DUAL"), {}, true)
                        .cells.front()
                        .toInt();
    const double serverBefore = serverCpuMs(pid);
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
    reportServerCpu(state, pid, serverBefore);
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
    const int pid = PQbackendPID(conn);
    const double serverBefore = serverCpuMs(pid);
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
    reportServerCpu(state, pid, serverBefore);
    PQfinish(conn);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RawLibpqRead100k)->Unit(benchmark::kMillisecond);

} // namespace

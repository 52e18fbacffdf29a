// The server's error translation on a 1 MB message, against passing the same
// text through the same statement untouched.
#include "BenchSupport.h"

#include "platform/db/Connection.h"

#include <benchmark/benchmark.h>

using namespace zelta;

namespace {

// Shapes that once made the translation slow or crash: a long line after the
// words it looks for, and a long text between the two halves of a phrase.
QString message(int shape) {
    constexpr int kSize = 1 << 20;
    switch (shape) {
    case 0:
        return QStringLiteral("ERROR: insert violates foreign key constraint ") +
               QString(kSize, QLatin1Char('k'));
    case 1:
        return QStringLiteral("relation ") + QString(kSize, QLatin1Char('x'));
    case 2:
        return QStringLiteral("NOT NULL constraint failed: ") + QString(kSize, QLatin1Char('c'));
    default: {
        // Many short lines with technical prefixes.
        QString text;
        while (text.size() < kSize)
            text += QStringLiteral("ORA-20001: Erro: linha de texto qualquer\n");
        return text;
    }
    }
}

void run(benchmark::State& state, const QString& sql) {
    auto conn =
        db::openSqliteConnection({bench::benchDirectory(), QStringLiteral("BENCH"), {}, false});
    const db::BoundValues values{
        {QStringLiteral("1"), db::ParamType::String, message(static_cast<int>(state.range(0)))}};
    for (auto _ : state) {
        db::ResultSet rs = conn->execute(sql, values, true);
        benchmark::DoNotOptimize(rs);
    }
    state.SetBytesProcessed(state.iterations() * (1 << 20));
}

void BM_MensagemErro1MB(benchmark::State& state) {
    run(state, QStringLiteral("select zelta.pkg_erro.mensagem_erro(:1) mensagem from dual"));
}
BENCHMARK(BM_MensagemErro1MB)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_EchoMessage1MB(benchmark::State& state) {
    run(state, QStringLiteral("select :1 mensagem from dual"));
}
BENCHMARK(BM_EchoMessage1MB)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace

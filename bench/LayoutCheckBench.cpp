// Checking a received file: 100 MB of fixed-width records in the demo's
// carrier layout ("Arquivo Fixo 400"), every field cut out, read with its
// mask and checked, against the same file read with plain C++ (lines split
// into the same slices, numbers with std::from_chars, dates and times by
// hand, positions counted in characters as the file's are), both from the
// file's first byte to the last record's last field.

#include "layouts/LayoutCheck.h"
#include "layouts/LayoutPreview.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

using namespace zelta;
using namespace zelta::layout;

constexpr qint64 kTamanho = 100LL * 1024 * 1024;

struct Arquivo {
    QTemporaryDir dir;
    QString caminho;
    LayoutAmostra layout;
    qint64 registros = 0;
};

// The demo layout read from a demo database, and the file written from its
// sample records (the preview's "Salvar exemplo..."), made once per run.
const Arquivo& arquivo() {
    static std::unique_ptr<Arquivo> a = [] {
        auto a = std::make_unique<Arquivo>();
        {
            test::TestDatabase tdb(true);
            a->layout = leLayoutParaConferir(2);
        }
        const QByteArray bloco = arquivoExemplo(a->layout, 1000);
        a->caminho = a->dir.filePath(QStringLiteral("fixo400.txt"));
        QFile f(a->caminho);
        if (!f.open(QIODevice::WriteOnly)) std::abort();
        qint64 escrito = 0;
        while (escrito < kTamanho) {
            f.write(bloco);
            escrito += bloco.size();
            a->registros += 1000;
        }
        return a;
    }();
    return *a;
}

void BM_CheckFixedFile100MB(benchmark::State& state) {
    const Arquivo& a = arquivo();
    for (auto _ : state) {
        Conferencia c(a.layout, a.caminho, Codificacao::Utf8);
        if (!c.abre()) {
            state.SkipWithError(c.erro().toStdString().c_str());
            return;
        }
        while (c.avanca(4 * 1024 * 1024)) {
        }
        const Resumo r = c.resumo();
        if (r.registros != a.registros || r.problemas != 0) {
            state.SkipWithError("the sample file did not check clean");
            return;
        }
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(a.caminho).size());
}
BENCHMARK(BM_CheckFixedFile100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the baseline: plain C++ on the bytes ----

enum class Tipo { Texto, Inteiro, Decimal, Data, Hora };
struct Fatia {
    int inicio, largura;
    Tipo tipo;
};

bool digitos(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

int doisDigitos(const char* p) {
    return (p[0] - '0') * 10 + (p[1] - '0');
}

// A field read as a careful program reads it: the value converted, and
// anything that is not what the field holds counted.
bool leFatia(std::string_view s, Tipo tipo, long long& soma) {
    switch (tipo) {
    case Tipo::Texto: {
        while (!s.empty() && s.back() == ' ')
            s.remove_suffix(1);
        soma += static_cast<long long>(s.size());
        return true;
    }
    case Tipo::Inteiro: {
        while (!s.empty() && s.front() == ' ')
            s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') s.remove_prefix(1);
        long long v = 0;
        const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        soma += v;
        return r.ec == std::errc() && r.ptr == s.data() + s.size() && digitos(s);
    }
    case Tipo::Decimal: {
        while (!s.empty() && s.front() == ' ')
            s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') s.remove_prefix(1);
        const size_t ponto = s.find('.');
        if (ponto == std::string_view::npos) return false;
        long long inteiro = 0, fracao = 0;
        const auto r1 = std::from_chars(s.data(), s.data() + ponto, inteiro);
        const auto r2 = std::from_chars(s.data() + ponto + 1, s.data() + s.size(), fracao);
        soma += inteiro + fracao;
        return r1.ec == std::errc() && r2.ec == std::errc() && r1.ptr == s.data() + ponto &&
               r2.ptr == s.data() + s.size();
    }
    case Tipo::Data: {
        if (s.size() != 10 || s[2] != '/' || s[5] != '/' || !digitos(s.substr(0, 2)) ||
            !digitos(s.substr(3, 2)) || !digitos(s.substr(6, 4)))
            return false;
        const int d = doisDigitos(s.data()), m = doisDigitos(s.data() + 3);
        const int y = doisDigitos(s.data() + 6) * 100 + doisDigitos(s.data() + 8);
        static constexpr int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (m < 1 || m > 12 || d < 1) return false;
        const bool bissexto = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        soma += d + m + y;
        return d <= dias[m - 1] + (m == 2 && bissexto ? 1 : 0);
    }
    case Tipo::Hora: {
        if (s.size() != 8 || s[2] != ':' || s[5] != ':' || !digitos(s.substr(0, 2)) ||
            !digitos(s.substr(3, 2)) || !digitos(s.substr(6, 2)))
            return false;
        const int h = doisDigitos(s.data()), mi = doisDigitos(s.data() + 3),
                  se = doisDigitos(s.data() + 6);
        soma += h + mi + se;
        return h < 24 && mi < 60 && se < 60;
    }
    }
    return false;
}

void BM_SplitFixedFile100MB(benchmark::State& state) {
    const Arquivo& a = arquivo();
    // The same slices the checker cuts, known before the clock starts.
    const Conferidor c(a.layout, Codificacao::Utf8);
    std::vector<Fatia> fatias;
    for (const CampoConferido& campo : c.campos()) {
        Tipo t = Tipo::Texto;
        switch (campo.m.tipo) {
        case TipoMascara::Numero:
            t = campo.m.ponto ? Tipo::Decimal : Tipo::Inteiro;
            break;
        case TipoMascara::Data:
            t = Tipo::Data;
            break;
        case TipoMascara::Hora:
            t = Tipo::Hora;
            break;
        default:
            break;
        }
        fatias.push_back({campo.inicio - 1, campo.largura, t});
    }
    const int largura = c.larguraRegistro();
    const std::string caminho = a.caminho.toStdString();
    for (auto _ : state) {
        FILE* f = std::fopen(caminho.c_str(), "rb");
        if (!f) {
            state.SkipWithError("cannot open the file");
            return;
        }
        std::vector<char> buf(1 << 20);
        std::vector<size_t> inicios;
        inicios.reserve(static_cast<size_t>(largura) + 1);
        size_t ini = 0, fim = 0;
        long long registros = 0, erros = 0, soma = 0;
        for (;;) {
            const char* nl =
                static_cast<const char*>(std::memchr(buf.data() + ini, '\n', fim - ini));
            if (!nl) {
                std::memmove(buf.data(), buf.data() + ini, fim - ini);
                fim -= ini;
                ini = 0;
                const size_t n = std::fread(buf.data() + fim, 1, buf.size() - fim, f);
                if (n == 0) break;
                fim += n;
                continue;
            }
            std::string_view linha(buf.data() + ini, static_cast<size_t>(nl - (buf.data() + ini)));
            if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
            ini = static_cast<size_t>(nl - buf.data()) + 1;
            ++registros;
            // Positions count characters: a line of as many bytes as the
            // layout has positions is plain ASCII and is cut at once;
            // otherwise each character's first byte is found (UTF-8's
            // continuation bytes are 10xxxxxx).
            if (static_cast<int>(linha.size()) == largura) {
                for (const Fatia& s : fatias)
                    if (!leFatia(linha.substr(static_cast<size_t>(s.inicio),
                                              static_cast<size_t>(s.largura)),
                                 s.tipo, soma))
                        ++erros;
                continue;
            }
            inicios.clear();
            for (size_t b = 0; b < linha.size(); ++b)
                if ((static_cast<unsigned char>(linha[b]) & 0xC0) != 0x80) inicios.push_back(b);
            if (static_cast<int>(inicios.size()) != largura) {
                ++erros;
                continue;
            }
            inicios.push_back(linha.size());
            for (const Fatia& s : fatias) {
                const size_t de = inicios[static_cast<size_t>(s.inicio)];
                const size_t ate = inicios[static_cast<size_t>(s.inicio + s.largura)];
                if (!leFatia(linha.substr(de, ate - de), s.tipo, soma)) ++erros;
            }
        }
        std::fclose(f);
        if (registros != a.registros || erros != 0) {
            state.SkipWithError("the baseline did not read the file clean");
            return;
        }
        benchmark::DoNotOptimize(soma);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(a.caminho).size());
}
BENCHMARK(BM_SplitFixedFile100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

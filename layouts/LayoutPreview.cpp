#include "layouts/LayoutPreview.h"

#include "layouts/LayoutDataModel.h"

#include <QStringList>
#include <algorithm>

namespace zelta::layout {

namespace {

constexpr int kRegistros = 2;
// What a value that cannot be written shows in its place.
constexpr char kMarca = '#';

QString pick(int idioma, const char* pt, const char* es, const char* en) {
    const char* s = idioma == 2 ? es : idioma == 3 ? en : pt;
    return QString::fromUtf8(s);
}

// "1234567890" from the n-th digit on, as long as asked.
QString digitos(int inicio, qsizetype quantos) {
    static const QString ciclo = QStringLiteral("1234567890");
    QString s;
    for (qsizetype i = 0; i < quantos; ++i)
        s += ciclo.at((inicio + i) % 10);
    return s;
}

struct Celula {
    Formatado valor;
    QString escrito; // as it goes into the file (padded in fixed-width text)
};

struct Coluna {
    const CampoAmostra* campo;
    Mascara mascara;
    Celula registros[kRegistros];
    int inicio = 0, largura = 0; // fixed-width text
    // Fixed-width text: a field whose width nobody can tell (no mask, or a
    // mask this model cannot write) takes no positions and is not written.
    bool semTamanho = false;
};

QString jsonTexto(const QString& s) {
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + QString(c);
        else if (c.unicode() < 0x20)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

QString textoDoFormato(const QString& codigo) {
    const QString t = textoFormato(codigo);
    return t.isEmpty() ? textoFormatoRelatorio(codigo) : t;
}

} // namespace

Valor valorAmostra(const CampoAmostra& c, int registro) {
    const int r = registro == 2 ? 2 : 1;
    // The two fillers write blanks and zeros whatever their width.
    if (c.campo == kCampoBrancos) return Valor::deTexto(QString());
    if (c.campo == kCampoZeros) return Valor::deNumero(QStringLiteral("0"));
    const Mascara m = analisaMascara(c.mascaraPadrao);
    const QDate dia = r == 1 ? QDate(2026, 3, 15) : QDate(2026, 11, 30);
    const QTime hora = r == 1 ? QTime(8, 5, 9) : QTime(17, 45, 30);
    switch (m.tipo) {
    case TipoMascara::Texto:
        return Valor::deTexto(
            (c.descricao.toUpper() + QLatin1Char(' ') + QString::number(r)).left(m.largura));
    case TipoMascara::Numero: {
        // A code (a run of 0: CNPJ, CEP, CFOP...) fills its positions; an
        // amount takes a few digits and every decimal.
        if (m.soZeros) return Valor::deNumero(digitos(r - 1, m.posicoesInteiras));
        QString inteiros = r == 1 ? QStringLiteral("123") : QStringLiteral("4567");
        if (inteiros.size() > m.posicoesInteiras) inteiros = inteiros.right(m.posicoesInteiras);
        if (inteiros.isEmpty()) inteiros = QStringLiteral("0");
        const QString decimais = digitos(r == 1 ? 3 : 7, m.decimais);
        return Valor::deNumero(decimais.isEmpty() ? inteiros
                                                  : inteiros + QLatin1Char('.') + decimais);
    }
    case TipoMascara::Data:
        return Valor::deData(dia);
    case TipoMascara::Hora:
        return Valor::deHora(hora);
    case TipoMascara::DataHora:
        return Valor::deDataHora(QDateTime(dia, hora));
    default:
        // A field of no known kind: its name.
        return Valor::deTexto(c.descricao.toUpper() + QLatin1Char(' ') + QString::number(r));
    }
}

QString textoPreVisualizacao(const LayoutAmostra& layout, int idioma) {
    const QString& f = layout.formato;
    const bool fixo = f == QLatin1String("F");
    const bool json = f == QLatin1String("J");
    QString separador;
    if (f == QLatin1String("P")) separador = QStringLiteral(";");
    if (f == QLatin1String("I")) separador = QStringLiteral("|");
    if (f == QLatin1String("T")) separador = QStringLiteral(",");
    const bool conhecido = fixo || json || !separador.isEmpty();

    QStringList out;
    out << layout.descricao + QStringLiteral(" — ") + textoDoFormato(f);

    std::vector<Coluna> colunas;
    colunas.reserve(layout.campos.size());
    int posicao = 1;
    for (const CampoAmostra& c : layout.campos) {
        Coluna col{&c, analisaMascara(c.mascara), {}, 0, 0, false};
        const Mascara& m = col.mascara;
        for (int r = 0; r < kRegistros; ++r)
            col.registros[r].valor = formata(m, valorAmostra(c, r + 1));
        // No mask, or one whose output is not known: no width to guess.
        col.semTamanho = m.tipo == TipoMascara::Vazia || (m.valida() && !m.modelada);
        if (m.tipo == TipoMascara::Invalida)
            col.largura = std::max(1, static_cast<int>(c.mascara.size()));
        else if (!col.semTamanho)
            col.largura = m.largura;
        if (fixo) {
            col.inicio = posicao;
            posicao += col.largura;
        }
        for (Celula& cel : col.registros) {
            const Formatado& v = cel.valor;
            if (v.falha == Falha::NaoModelado) {
                cel.escrito = fixo ? QString() : QStringLiteral("?");
            } else if (!v.cabe) {
                // What the server writes when it writes '#'; a mark as wide as
                // the field otherwise.
                cel.escrito = !v.texto.isEmpty() && !fixo
                                  ? v.texto
                                  : QString(fixo ? col.largura : std::max(1, col.largura),
                                            QLatin1Char(kMarca));
            } else if (fixo) {
                cel.escrito = col.semTamanho ? QString() : preencheFixo(m, v.texto, col.largura);
            } else {
                cel.escrito = v.texto;
            }
        }
        colunas.push_back(std::move(col));
    }
    const int total = posicao - 1;
    const int n = static_cast<int>(colunas.size());

    if (!conhecido) {
        out << pick(idioma, "O formato \"%1\" não tem pré-visualização.",
                    "El formato \"%1\" no tiene previsualización.", "Format \"%1\" has no preview.")
                   .arg(f);
        return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    if (colunas.empty()) {
        out << pick(idioma, "Nenhum campo no layout.", "Ningún campo en el layout.",
                    "No fields in the layout.");
        return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }

    const QString qtdCampos = n == 1 ? pick(idioma, "1 campo", "1 campo", "1 field")
                                     : pick(idioma, "%1 campos", "%1 campos", "%1 fields").arg(n);
    const QString qtdPosicoes =
        total == 1 ? pick(idioma, "1 posição", "1 posición", "1 position")
                   : pick(idioma, "%1 posições", "%1 posiciones", "%1 positions").arg(total);
    if (fixo)
        out << pick(idioma, "%1 registros de exemplo, %2, %3 por registro.",
                    "%1 registros de ejemplo, %2, %3 por registro.",
                    "%1 sample records, %2, %3 per record.")
                   .arg(QString::number(kRegistros), qtdCampos, qtdPosicoes);
    else if (json)
        out << pick(idioma, "%1 registros de exemplo, %2.", "%1 registros de ejemplo, %2.",
                    "%1 sample records, %2.")
                   .arg(QString::number(kRegistros), qtdCampos);
    else
        out << pick(idioma, "%1 registros de exemplo, %2 separados por \"%3\".",
                    "%1 registros de ejemplo, %2 separados por \"%3\".",
                    "%1 sample records, %2 separated by \"%3\".")
                   .arg(QString::number(kRegistros), qtdCampos, separador);
    out << QString();

    if (fixo) {
        // The ruler: hundreds (records of 400 positions are common), tens,
        // units, and where each field starts.
        QString centenas, dezenas, unidades, campos;
        for (int p = 1; p <= total; ++p) {
            centenas += p % 100 == 0 ? QChar(u'0' + (p / 100) % 10) : QLatin1Char(' ');
            dezenas += p % 10 == 0 ? QChar(u'0' + (p / 10) % 10) : QLatin1Char(' ');
            unidades += QChar(u'0' + p % 10);
        }
        for (const Coluna& col : colunas)
            if (col.largura > 0)
                campos += QLatin1Char('|') + QString(col.largura - 1, QLatin1Char('-'));
        for (QString* linha : {&centenas, &dezenas}) {
            while (linha->endsWith(QLatin1Char(' ')))
                linha->chop(1);
            if (!linha->isEmpty()) out << *linha;
        }
        out << unidades << campos;
        for (int r = 0; r < kRegistros; ++r) {
            QString linha;
            for (const Coluna& col : colunas)
                linha += col.registros[r].escrito;
            out << linha;
        }
    } else if (json) {
        out << QStringLiteral("[");
        for (int r = 0; r < kRegistros; ++r) {
            out << QStringLiteral("  {");
            for (int i = 0; i < n; ++i) {
                const Coluna& col = colunas[static_cast<size_t>(i)];
                out << QStringLiteral("    ") + jsonTexto(col.campo->campo) + QStringLiteral(": ") +
                           jsonTexto(col.registros[r].escrito) +
                           (i + 1 < n ? QStringLiteral(",") : QString());
            }
            out << (r + 1 < kRegistros ? QStringLiteral("  },") : QStringLiteral("  }"));
        }
        out << QStringLiteral("]");
    } else {
        for (int r = 0; r < kRegistros; ++r) {
            QStringList valores;
            for (const Coluna& col : colunas)
                valores << col.registros[r].escrito;
            out << valores.join(separador);
        }
    }
    out << QString();

    // The fields: number, code, name, mask (and positions in fixed-width text).
    const QString hNum = pick(idioma, "Nº", "Nº", "No.");
    const QString hCodigo = pick(idioma, "Código", "Código", "Code");
    const QString hCampo = pick(idioma, "Campo", "Campo", "Field");
    const QString hMascara = pick(idioma, "Máscara", "Máscara", "Mask");
    const QString hInicio = pick(idioma, "Início", "Inicio", "Start");
    const QString hFim = pick(idioma, "Fim", "Fin", "End");
    const QString hTamanho = pick(idioma, "Tamanho", "Tamaño", "Width");
    qsizetype wNum = std::max(hNum.size(), QString::number(n).size());
    qsizetype wCodigo = hCodigo.size(), wCampo = hCampo.size(), wMascara = hMascara.size();
    qsizetype wInicio = std::max(hInicio.size(), QString::number(total).size());
    qsizetype wFim = std::max(hFim.size(), QString::number(total).size());
    for (const Coluna& col : colunas) {
        wCodigo = std::max(wCodigo, col.campo->campo.size());
        wCampo = std::max(wCampo, col.campo->descricao.size());
        wMascara = std::max(wMascara, col.campo->mascara.size());
    }
    auto linhaTabela = [&](const QString& num, const QString& codigo, const QString& campo,
                           const QString& mascara, const QString& inicio, const QString& fim,
                           const QString& tamanho) {
        QString s = num.rightJustified(wNum) + QStringLiteral("  ") +
                    codigo.leftJustified(wCodigo) + QStringLiteral("  ") +
                    campo.leftJustified(wCampo) + QStringLiteral("  ");
        if (fixo)
            s += mascara.leftJustified(wMascara) + QStringLiteral("  ") +
                 inicio.rightJustified(wInicio) + QStringLiteral("  ") + fim.rightJustified(wFim) +
                 QStringLiteral("  ") + tamanho.rightJustified(hTamanho.size());
        else
            s += mascara;
        while (s.endsWith(QLatin1Char(' ')))
            s.chop(1);
        return s;
    };
    out << linhaTabela(hNum, hCodigo, hCampo, hMascara, hInicio, hFim, hTamanho);
    for (int i = 0; i < n; ++i) {
        const Coluna& col = colunas[static_cast<size_t>(i)];
        const bool vazio = col.largura == 0;
        out << linhaTabela(QString::number(i + 1), col.campo->campo, col.campo->descricao,
                           col.campo->mascara, vazio ? QString() : QString::number(col.inicio),
                           vazio ? QString() : QString::number(col.inicio + col.largura - 1),
                           col.semTamanho ? QStringLiteral("-") : QString::number(col.largura));
    }

    // What could not be written, and why: nothing is cut without a word.
    QStringList falhas;
    for (int i = 0; i < n; ++i) {
        const Coluna& col = colunas[static_cast<size_t>(i)];
        for (int r = 0; r < kRegistros; ++r) {
            const Formatado& v = col.registros[r].valor;
            if (v.cabe || v.falha == Falha::NaoModelado) continue;
            QString motivo = descricaoFalha(v.falha, idioma);
            if (v.falha == Falha::MascaraInvalida) {
                QString porque = descricaoErro(col.mascara, idioma);
                if (!porque.isEmpty()) porque[0] = porque.at(0).toLower();
                motivo += QStringLiteral(": ") + porque;
            }
            if (motivo.endsWith(QLatin1Char('.'))) motivo.chop(1);
            QString onde = col.campo->campo;
            if (fixo)
                onde += pick(idioma, ", posições %1 a %2", ", posiciones %1 a %2",
                             ", positions %1 to %2")
                            .arg(col.inicio)
                            .arg(col.inicio + col.largura - 1);
            falhas << QStringLiteral("  ") +
                          pick(idioma, "Registro %1, campo %2 (%3), máscara \"%4\": \"%5\" — %6.",
                               "Registro %1, campo %2 (%3), máscara \"%4\": \"%5\" — %6.",
                               "Record %1, field %2 (%3), mask \"%4\": \"%5\" — %6.")
                              .arg(r + 1)
                              .arg(i + 1)
                              .arg(onde, col.campo->mascara, v.valorOriginal, motivo);
        }
    }
    if (!falhas.isEmpty()) {
        out << QString();
        out << pick(idioma, "Valores que não cabem na máscara (marcados com #):",
                    "Valores que no caben en la máscara (marcados con #):",
                    "Values that do not fit their mask (marked with #):");
        out << falhas;
    }

    // Fields written with nothing, or with a mark, and why.
    QStringList semTamanho, naoModelados;
    for (int i = 0; i < n; ++i) {
        const Coluna& col = colunas[static_cast<size_t>(i)];
        const QString quem = pick(idioma, "  Campo %1 (%2)", "  Campo %1 (%2)", "  Field %1 (%2)")
                                 .arg(i + 1)
                                 .arg(col.campo->campo);
        const QString porque =
            col.mascara.tipo == TipoMascara::Vazia
                ? pick(idioma, "sem máscara", "sin máscara", "no mask")
                : pick(idioma,
                       "máscara \"%1\": o Oracle aceita \"%2\", mas não se sabe o que ele "
                       "escreve",
                       "máscara \"%1\": Oracle acepta \"%2\", pero no se sabe qué escribe",
                       "mask \"%1\": Oracle takes \"%2\", but what it writes is not known")
                      .arg(col.campo->mascara, col.mascara.naoModelado);
        if (fixo && col.semTamanho)
            semTamanho << quem + QStringLiteral(": ") + porque + QLatin1Char('.');
        else if (col.mascara.valida() && !col.mascara.modelada)
            naoModelados << quem + QStringLiteral(": ") + porque + QLatin1Char('.');
    }
    if (!semTamanho.isEmpty()) {
        out << QString();
        out << pick(idioma,
                    "Campos sem tamanho: num texto fixo só a máscara diz quantas posições um campo "
                    "ocupa; estes não foram escritos:",
                    "Campos sin tamaño: en un texto fijo sólo la máscara dice cuántas posiciones "
                    "ocupa un campo; estos no se escribieron:",
                    "Fields with no width: in fixed-width text only the mask says how many "
                    "positions a field takes; these were not written:");
        out << semTamanho;
    }
    if (!naoModelados.isEmpty()) {
        out << QString();
        out << pick(idioma, "Máscaras que a pré-visualização não escreve (marcadas com ?):",
                    "Máscaras que la previsualización no escribe (marcadas con ?):",
                    "Masks the preview does not write (marked with ?):");
        out << naoModelados;
    }

    // The sign position a model without FM keeps: the commonest surprise of
    // a fixed-width file written by the server.
    QStringList sinal;
    for (int i = 0; i < n; ++i) {
        const Coluna& col = colunas[static_cast<size_t>(i)];
        if (!col.mascara.reservaSinal) continue;
        QString linha = pick(idioma, "  Campo %1 (%2), máscara \"%3\"",
                             "  Campo %1 (%2), máscara \"%3\"", "  Field %1 (%2), mask \"%3\"")
                            .arg(i + 1)
                            .arg(col.campo->campo, col.campo->mascara);
        if (fixo)
            linha += pick(idioma, ": posição %1", ": posición %1", ": position %1").arg(col.inicio);
        sinal << linha + QLatin1Char('.');
    }
    if (!sinal.isEmpty()) {
        out << QString();
        out << pick(
            idioma,
            "Posição do sinal: sem FM o Oracle guarda à esquerda uma posição para o sinal,\n"
            "em branco quando o valor é positivo (TO_CHAR(5, '0000') = ' 0005'):",
            "Posición del signo: sin FM Oracle reserva a la izquierda una posición para el "
            "signo,\nen blanco cuando el valor es positivo (TO_CHAR(5, '0000') = ' 0005'):",
            "Sign position: without FM Oracle keeps a position on the left for the sign,\n"
            "blank when the value is positive (TO_CHAR(5, '0000') = ' 0005'):");
        out << sinal;
    }

    // A field may stand twice in a layout; in JSON its key then comes twice
    // in one object, which many readers take as the last value only.
    if (json) {
        QStringList repetidas;
        for (int i = 0; i < n; ++i) {
            const QString& codigo = colunas[static_cast<size_t>(i)].campo->campo;
            QStringList posicoes;
            bool primeira = true;
            for (int k = 0; k < n; ++k)
                if (colunas[static_cast<size_t>(k)].campo->campo == codigo) {
                    if (k < i) primeira = false;
                    posicoes << QString::number(k + 1);
                }
            if (primeira && posicoes.size() > 1)
                repetidas << QStringLiteral("  ") + codigo + QStringLiteral(": ") +
                                 pick(idioma, "campos %1", "campos %1", "fields %1")
                                     .arg(posicoes.join(QStringLiteral(", ")));
        }
        if (!repetidas.isEmpty()) {
            out << QString();
            out << pick(
                idioma, "Chaves repetidas no mesmo objeto JSON:",
                "Claves repetidas en el mismo objeto JSON:", "Keys repeated in one JSON object:");
            out << repetidas;
        }
    }
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace zelta::layout

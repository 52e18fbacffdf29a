#include "layouts/LayoutMask.h"

#include <array>

namespace zelta::layout {

namespace {

QString pick(int idioma, const char* pt, const char* es, const char* en) {
    const char* s = idioma == 2 ? es : idioma == 3 ? en : pt;
    return QString::fromUtf8(s);
}

Mascara invalida(Mascara m, ErroMascara erro, int posicao, const QString& trecho) {
    m.tipo = TipoMascara::Invalida;
    m.erro = erro;
    m.posicaoErro = posicao;
    m.trechoErro = trecho;
    m.largura = 0;
    m.larguraFixa = false;
    return m;
}

Mascara analisaNumero(Mascara m, bool fm) {
    const int base = fm ? 2 : 0;
    const QString corpo = m.texto.mid(base);
    int digitos = 0;
    int ultimaVirgula = 0;
    for (int j = 0; j < corpo.size(); ++j) {
        const QChar c = corpo.at(j);
        const int pos = base + j + 1;
        if (c == QLatin1Char('0') || c == QLatin1Char('9')) {
            ++digitos;
            if (m.ponto)
                ++m.decimais;
            else
                m.inteiros += c;
        } else if (c == QLatin1Char(',')) {
            if (m.ponto || m.inteiros.isEmpty() || m.inteiros.endsWith(QLatin1Char(',')))
                return invalida(m, ErroMascara::VirgulaForaDeLugar, pos, QStringLiteral(","));
            m.inteiros += c;
            ultimaVirgula = pos;
        } else if (c == QLatin1Char('.')) {
            if (m.ponto) return invalida(m, ErroMascara::PontoRepetido, pos, QStringLiteral("."));
            if (m.inteiros.endsWith(QLatin1Char(',')))
                return invalida(m, ErroMascara::VirgulaForaDeLugar, pos - 1, QStringLiteral(","));
            m.ponto = true;
        } else if (c == QLatin1Char('X')) {
            return invalida(m, ErroMascara::TextoMisturado, pos, c);
        } else {
            return invalida(m, ErroMascara::CaractereDesconhecido, pos, c);
        }
    }
    if (m.inteiros.endsWith(QLatin1Char(',')))
        return invalida(m, ErroMascara::VirgulaForaDeLugar, ultimaVirgula, QStringLiteral(","));
    if (digitos == 0) return invalida(m, ErroMascara::SemDigitos, 0, QString());
    m.tipo = TipoMascara::Numero;
    m.fm = fm;
    m.largura = static_cast<int>(corpo.size());
    // FM drops the blanks that 9 positions before the first 0 leave.
    const auto zero = m.inteiros.indexOf(QLatin1Char('0'));
    const auto nove = m.inteiros.indexOf(QLatin1Char('9'));
    m.larguraFixa = !fm || nove < 0 || (zero >= 0 && zero < nove);
    return m;
}

// Element names, longest first so that YYYY wins over YY and HH24 over HH.
struct Elemento {
    const char* nome;
    int grupo; // 0 day, 1 month, 2 year, 3 hour, 4 minute, 5 second
    int largura;
};
constexpr std::array<Elemento, 9> kElementos{{{"YYYY", 2, 4},
                                              {"HH24", 3, 2},
                                              {"HH12", 3, 2},
                                              {"YY", 2, 2},
                                              {"HH", 3, 2},
                                              {"MM", 1, 2},
                                              {"MI", 4, 2},
                                              {"DD", 0, 2},
                                              {"SS", 5, 2}}};

Mascara analisaDataHora(Mascara m) {
    const QString t = m.texto.toUpper();
    bool grupos[6] = {};
    bool data = false, hora = false;
    int largura = 0;
    int i = 0;
    while (i < t.size()) {
        const Elemento* achado = nullptr;
        for (const Elemento& e : kElementos) {
            const QLatin1String nome(e.nome);
            if (t.mid(i, nome.size()) == nome) {
                achado = &e;
                break;
            }
        }
        if (achado) {
            const QString nome = QLatin1String(achado->nome);
            if (grupos[achado->grupo])
                return invalida(m, ErroMascara::ElementoRepetido, i + 1, nome);
            grupos[achado->grupo] = true;
            (achado->grupo < 3 ? data : hora) = true;
            m.partes.push_back(nome);
            largura += achado->largura;
            i += static_cast<int>(nome.size());
            continue;
        }
        const QChar c = m.texto.at(i);
        if (QStringLiteral("/:-. ").contains(c)) {
            m.partes.push_back(QString(c));
            ++largura;
            ++i;
            continue;
        }
        if (c == QLatin1Char('X')) return invalida(m, ErroMascara::TextoMisturado, i + 1, c);
        return invalida(m, ErroMascara::CaractereDesconhecido, i + 1, c);
    }
    if (!data && !hora) return invalida(m, ErroMascara::SemElementos, 0, QString());
    m.tipo = data && hora ? TipoMascara::DataHora : data ? TipoMascara::Data : TipoMascara::Hora;
    m.largura = largura;
    m.larguraFixa = true;
    return m;
}

QString doisDigitos(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// "-0012.345" as sign, integer digits without leading zeros and decimals;
// false when it is not a plain decimal number.
bool separaNumero(const QString& s, bool& negativo, QString& inteiros, QString& decimais) {
    QString t = s.trimmed();
    negativo = t.startsWith(QLatin1Char('-'));
    if (negativo || t.startsWith(QLatin1Char('+'))) t.remove(0, 1);
    const auto ponto = t.indexOf(QLatin1Char('.'));
    inteiros = ponto < 0 ? t : t.left(ponto);
    decimais = ponto < 0 ? QString() : t.mid(ponto + 1);
    if (inteiros.isEmpty() && decimais.isEmpty()) return false;
    for (const QString* parte : {&inteiros, &decimais})
        for (QChar c : *parte)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    while (inteiros.startsWith(QLatin1Char('0')))
        inteiros.remove(0, 1);
    return true;
}

// Rounds to `casas` decimals, half away from zero, on the digits
// themselves (no binary fractions).
void arredonda(QString& inteiros, QString& decimais, int casas) {
    if (decimais.size() <= casas) {
        decimais = decimais.leftJustified(casas, QLatin1Char('0'));
        return;
    }
    const bool sobe = decimais.at(casas) >= QLatin1Char('5');
    QString digitos = inteiros + decimais.left(casas);
    if (sobe) {
        int k = static_cast<int>(digitos.size()) - 1;
        while (k >= 0 && digitos.at(k) == QLatin1Char('9'))
            digitos[k--] = QLatin1Char('0');
        if (k >= 0)
            digitos[k] = QChar(digitos.at(k).unicode() + 1);
        else
            digitos.prepend(QLatin1Char('1'));
    }
    inteiros = digitos.left(digitos.size() - casas);
    decimais = digitos.right(casas);
    while (inteiros.startsWith(QLatin1Char('0')))
        inteiros.remove(0, 1);
}

Formatado formataNumero(const Mascara& m, const Valor& v, Formatado r) {
    bool negativo = false;
    QString inteiros, decimais;
    if (v.tipo != TipoMascara::Numero || !separaNumero(v.texto, negativo, inteiros, decimais)) {
        r.cabe = false;
        r.falha = Falha::TipoIncompativel;
        return r;
    }
    arredonda(inteiros, decimais, m.decimais);
    if (negativo && inteiros.isEmpty() && decimais.count(QLatin1Char('0')) == decimais.size())
        negativo = false; // rounded to zero
    // A whole number of zero still shows one digit.
    if (inteiros.isEmpty() && m.decimais == 0) inteiros = QStringLiteral("0");

    const QString& modelo = m.inteiros;
    const int posicoes =
        static_cast<int>(modelo.count(QLatin1Char('0')) + modelo.count(QLatin1Char('9')));
    if (inteiros.size() > posicoes) {
        r.cabe = false;
        r.falha = Falha::NaoCabe;
        return r;
    }
    auto primeiroZero = modelo.indexOf(QLatin1Char('0'));
    if (primeiroZero < 0) primeiroZero = modelo.size();
    QString saida(modelo.size(), QLatin1Char(' '));
    // Digits right to left; the positions the value leaves are zeros from
    // the first 0 of the mask on, blanks before it.
    auto resta = inteiros.size();
    for (auto k = modelo.size() - 1; k >= 0; --k) {
        if (modelo.at(k) == QLatin1Char(',')) continue;
        if (resta > 0)
            saida[k] = inteiros.at(--resta);
        else if (k >= primeiroZero)
            saida[k] = QLatin1Char('0');
    }
    // A comma shows only with a digit on its left.
    for (qsizetype k = 0; k < modelo.size(); ++k)
        if (modelo.at(k) == QLatin1Char(',') && k > 0 && saida.at(k - 1) != QLatin1Char(' '))
            saida[k] = QLatin1Char(',');
    if (negativo) {
        qsizetype primeiro = 0;
        while (primeiro < saida.size() && saida.at(primeiro) == QLatin1Char(' '))
            ++primeiro;
        if (primeiro == 0) {
            r.cabe = false;
            r.falha = Falha::SemLugarParaSinal;
            return r;
        }
        saida[primeiro - 1] = QLatin1Char('-');
    }
    if (m.ponto) saida += QLatin1Char('.') + decimais;
    if (m.fm) {
        qsizetype brancos = 0;
        while (brancos < saida.size() && saida.at(brancos) == QLatin1Char(' '))
            ++brancos;
        saida.remove(0, brancos);
    }
    r.texto = saida;
    return r;
}

Formatado formataDataHora(const Mascara& m, const Valor& v, Formatado r) {
    // A text or a number is no date, whatever it reads like.
    if (!tiposCompativeis(v.tipo, m.tipo)) {
        r.cabe = false;
        r.falha = Falha::TipoIncompativel;
        return r;
    }
    const QDate d = v.quando.date();
    const QTime h = v.quando.time();
    QString saida;
    for (const QString& p : m.partes) {
        if (p == QLatin1String("DD"))
            saida += doisDigitos(d.day());
        else if (p == QLatin1String("MM"))
            saida += doisDigitos(d.month());
        else if (p == QLatin1String("YYYY"))
            saida += QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
        else if (p == QLatin1String("YY"))
            saida += doisDigitos(d.year() % 100);
        else if (p == QLatin1String("HH24"))
            saida += doisDigitos(h.hour());
        else if (p == QLatin1String("HH") || p == QLatin1String("HH12"))
            saida += doisDigitos(h.hour() % 12 == 0 ? 12 : h.hour() % 12);
        else if (p == QLatin1String("MI"))
            saida += doisDigitos(h.minute());
        else if (p == QLatin1String("SS"))
            saida += doisDigitos(h.second());
        else
            saida += p;
    }
    r.texto = saida;
    return r;
}

} // namespace

Mascara analisaMascara(const QString& texto) {
    Mascara m;
    m.texto = texto;
    if (texto.isEmpty()) return m;
    if (texto.at(0) == QLatin1Char('X')) {
        for (int i = 1; i < texto.size(); ++i)
            if (texto.at(i) != QLatin1Char('X'))
                return invalida(m, ErroMascara::TextoMisturado, i + 1, texto.at(i));
        m.tipo = TipoMascara::Texto;
        m.largura = static_cast<int>(texto.size());
        m.larguraFixa = false;
        return m;
    }
    const bool fm = texto.startsWith(QLatin1String("FM"), Qt::CaseInsensitive);
    if (fm || QStringLiteral("09,.").contains(texto.at(0))) return analisaNumero(m, fm);
    return analisaDataHora(m);
}

QString textoSimples(const Valor& v) {
    switch (v.tipo) {
    case TipoMascara::Data:
        return v.quando.date().toString(QStringLiteral("dd/MM/yyyy"));
    case TipoMascara::Hora:
        return v.quando.time().toString(QStringLiteral("HH:mm:ss"));
    case TipoMascara::DataHora:
        return v.quando.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    default:
        return v.texto;
    }
}

Formatado formata(const Mascara& m, const Valor& v) {
    Formatado r;
    r.valorOriginal = textoSimples(v);
    switch (m.tipo) {
    case TipoMascara::Vazia:
        r.texto = r.valorOriginal;
        return r;
    case TipoMascara::Invalida:
        r.cabe = false;
        r.falha = Falha::MascaraInvalida;
        return r;
    case TipoMascara::Texto:
        if (r.valorOriginal.size() > m.largura) {
            r.cabe = false;
            r.falha = Falha::NaoCabe;
        } else {
            r.texto = r.valorOriginal;
        }
        return r;
    case TipoMascara::Numero:
        return formataNumero(m, v, r);
    default:
        return formataDataHora(m, v, r);
    }
}

bool tiposCompativeis(TipoMascara campo, TipoMascara mascara) {
    switch (mascara) {
    case TipoMascara::Invalida:
        return false;
    case TipoMascara::Vazia:
    case TipoMascara::Texto:
        return true;
    default:
        break;
    }
    switch (campo) {
    case TipoMascara::Vazia:
    case TipoMascara::Invalida:
        return true;
    case TipoMascara::Numero:
        return mascara == TipoMascara::Numero;
    case TipoMascara::Data:
        return mascara == TipoMascara::Data || mascara == TipoMascara::DataHora;
    case TipoMascara::Hora:
        return mascara == TipoMascara::Hora;
    case TipoMascara::DataHora:
        return mascara == TipoMascara::Data || mascara == TipoMascara::Hora ||
               mascara == TipoMascara::DataHora;
    default:
        return false; // a text field
    }
}

QString descricaoErro(const Mascara& m, int idioma) {
    QString s;
    switch (m.erro) {
    case ErroMascara::Nenhum:
        return QString();
    case ErroMascara::CaractereDesconhecido:
        s = pick(idioma, "O caractere \"%1\" (posição %2) não faz parte de nenhuma máscara.",
                 "El carácter \"%1\" (posición %2) no forma parte de ninguna máscara.",
                 "Character \"%1\" (position %2) is not part of any mask.");
        break;
    case ErroMascara::TextoMisturado:
        s = pick(idioma, "Máscara de texto só leva X: \"%1\" na posição %2.",
                 "Una máscara de texto sólo lleva X: \"%1\" en la posición %2.",
                 "A text mask holds only X: \"%1\" at position %2.");
        break;
    case ErroMascara::VirgulaForaDeLugar:
        s = pick(idioma,
                 "Vírgula fora de lugar (posição %2): ela separa milhares entre dígitos, antes "
                 "do ponto.",
                 "Coma fuera de lugar (posición %2): separa miles entre dígitos, antes del "
                 "punto.",
                 "Comma out of place (position %2): it separates thousands between digits, "
                 "before the point.");
        break;
    case ErroMascara::PontoRepetido:
        s = pick(idioma, "Segundo ponto decimal na posição %2.",
                 "Segundo punto decimal en la posición %2.",
                 "A second decimal point at position %2.");
        break;
    case ErroMascara::SemDigitos:
        s = pick(idioma, "Máscara numérica sem 0 nem 9.", "Máscara numérica sin 0 ni 9.",
                 "A number mask with no 0 or 9.");
        break;
    case ErroMascara::ElementoRepetido:
        s = pick(idioma, "\"%1\" repete um elemento já usado (posição %2).",
                 "\"%1\" repite un elemento ya usado (posición %2).",
                 "\"%1\" repeats an element already used (position %2).");
        break;
    case ErroMascara::SemElementos:
        s = pick(idioma, "Máscara sem DD, MM, YYYY, HH24, MI ou SS.",
                 "Máscara sin DD, MM, YYYY, HH24, MI o SS.",
                 "A mask without DD, MM, YYYY, HH24, MI or SS.");
        break;
    }
    if (s.contains(QLatin1String("%1"))) s = s.arg(m.trechoErro);
    if (s.contains(QLatin1String("%2")))
        s = s.replace(QLatin1String("%2"), QString::number(m.posicaoErro));
    return s;
}

QString nomeTipo(TipoMascara tipo, int idioma) {
    switch (tipo) {
    case TipoMascara::Vazia:
        return pick(idioma, "sem máscara", "sin máscara", "no mask");
    case TipoMascara::Texto:
        return pick(idioma, "texto", "texto", "text");
    case TipoMascara::Numero:
        return pick(idioma, "número", "número", "number");
    case TipoMascara::Data:
        return pick(idioma, "data", "fecha", "date");
    case TipoMascara::Hora:
        return pick(idioma, "hora", "hora", "time");
    case TipoMascara::DataHora:
        return pick(idioma, "data e hora", "fecha y hora", "date and time");
    case TipoMascara::Invalida:
        break;
    }
    return pick(idioma, "inválida", "inválida", "invalid");
}

QString descricaoFalha(Falha falha, int idioma) {
    switch (falha) {
    case Falha::Nenhuma:
        return QString();
    case Falha::NaoCabe:
        return pick(idioma, "não cabe na máscara", "no cabe en la máscara",
                    "does not fit the mask");
    case Falha::SemLugarParaSinal:
        return pick(idioma, "negativo sem posição para o sinal",
                    "negativo sin posición para el signo",
                    "negative, with no position for the sign");
    case Falha::TipoIncompativel:
        return pick(idioma, "a máscara não escreve este tipo de valor",
                    "la máscara no escribe este tipo de valor",
                    "the mask cannot write this kind of value");
    case Falha::MascaraInvalida:
        return pick(idioma, "máscara inválida", "máscara inválida", "invalid mask");
    }
    return QString();
}

QString avisoMascara(const QString& mascara, const QString& mascaraPadrao, int idioma) {
    const Mascara m = analisaMascara(mascara);
    if (!m.valida()) return descricaoErro(m, idioma);
    const Mascara padrao = analisaMascara(mascaraPadrao);
    if (tiposCompativeis(padrao.tipo, m.tipo)) return QString();
    return pick(idioma, "Máscara de %1 num campo de %2 (máscara do catálogo: %3).",
                "Máscara de %1 en un campo de %2 (máscara del catálogo: %3).",
                "A %1 mask on a %2 field (catalogue mask: %3).")
        .arg(nomeTipo(m.tipo, idioma), nomeTipo(padrao.tipo, idioma), mascaraPadrao);
}

} // namespace zelta::layout

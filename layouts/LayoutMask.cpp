/*
 * Turns the text of a field mask into a Mascara, writes values through it and reads texts back
 * against it. A run of capital X is a text mask; any other text is parsed both as a number model
 * and as a datetime model, and the valid one is kept (the number reading when both are valid). If
 * neither is valid, the refusal of the reading that got further is kept. A number mask also keeps
 * a ModeloNumero derived once and shared, which formata and leValor use to write into a fixed
 * Saida buffer; a date mask keeps its element list. Reading a text takes a one-pass path for the
 * common masks, otherwise a full (backtracking) reading whose value is written again and compared
 * with the text. The texts of errors, failures and reasons come in three languages through pick.
 */
#include "layouts/LayoutMask.h"

#include "layouts/LayoutDataModel.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace zelta::layout {

namespace {

// ---- The session the ERP runs with ------------------------------------------

// NLS_NUMERIC_CHARACTERS of territory BRAZIL: what D and G write (and the
// decimal character of a number written with no model).
constexpr char16_t kDecimalSessao = u',';
// Written by G when formatting and accepted by caractereDoModelo as the group character of a G
// model, while the comma stays the character of a literal ',' element.
constexpr char16_t kGrupoSessao = u'.';
// NLS_CURRENCY of territory BRAZIL: what L writes. L keeps room for the
// longest symbol the parameter takes (10 bytes), symbol on the right.
const char16_t kMoedaSessao[] = u"R$";
// Only the two characters of kMoedaSessao are written, but larguraSemFm counts 10 positions for L,
// so without FM monta pads the remaining eight with blanks on the left of the symbol.
constexpr int kLarguraL = 10;

// Date language BRAZILIAN PORTUGUESE.
const char16_t* const kMeses[12] = {u"JANEIRO",  u"FEVEREIRO", u"MARÇO",    u"ABRIL",
                                    u"MAIO",     u"JUNHO",     u"JULHO",    u"AGOSTO",
                                    u"SETEMBRO", u"OUTUBRO",   u"NOVEMBRO", u"DEZEMBRO"};
// Three letters each, so MON is written and matched with no padding (casaNome is given a width of
// 3).
const char16_t* const kMesesAbrev[12] = {u"JAN", u"FEV", u"MAR", u"ABR", u"MAI", u"JUN",
                                         u"JUL", u"AGO", u"SET", u"OUT", u"NOV", u"DEZ"};
// Sunday first: the week of territory BRAZIL starts on Sunday (D of a
// Sunday is 1).
const char16_t* const kDias[7] = {u"DOMINGO",      u"SEGUNDA-FEIRA", u"TERÇA-FEIRA",
                                  u"QUARTA-FEIRA", u"QUINTA-FEIRA",  u"SEXTA-FEIRA",
                                  u"SÁBADO"};
// Indexed by QDate::dayOfWeek() % 7 (Monday 1 to Sunday 7), which maps Sunday to 0; a Saturday, 6,
// picks SÁB.
const char16_t* const kDiasAbrev[7] = {u"DOM", u"SEG", u"TER", u"QUA", u"QUI", u"SEX", u"SÁB"};
// MONTH and DAY are padded to the widest name of the language.
constexpr int kLarguraMes = 9;  // FEVEREIRO
// These widths fix both the padding written without FM and the padding casaNome expects when it
// reads a name back.
constexpr int kLarguraDia = 13; // SEGUNDA-FEIRA
// RM writes the month with these numerals; without FM they are padded to 4 characters, the length
// of VIII.
const char16_t* const kRomanos[12] = {u"I",   u"II",   u"III", u"IV", u"V",  u"VI",
                                      u"VII", u"VIII", u"IX",  u"X",  u"XI", u"XII"};

// idioma 2 picks Spanish, 3 English, and any other value Portuguese; the literals are decoded as
// UTF-8.
QString pick(int idioma, const char* pt, const char* es, const char* en) {
    const char* s = idioma == 2 ? es : idioma == 3 ? en : pt;
    return QString::fromUtf8(s);
}

// ---- Output buffer ----------------------------------------------------------

// Everything a mask writes fits here (masks are at most 100 characters);
// writing into it costs no allocation, which matters when a whole file is
// checked field by field.
struct Saida {
    // put drops every character past this capacity, so n never exceeds 512 and no write can
    // overrun c.
    static constexpr int kCapacidade = 512;
    char16_t c[kCapacidade];
    // Characters written so far; transborda, monta, escreveHexa, escreveRomano and escreveData set
    // it back to 0 to start a value over.
    int n = 0;
    void put(char16_t ch) {
        if (n < kCapacidade) c[n++] = ch;
    }
    void put(const char16_t* s) {
        while (*s)
            put(*s++);
    }
    void put(QStringView s) {
        for (QChar ch : s)
            put(ch.unicode());
    }
    // A count of zero or less writes nothing, which the padding code relies on when a value is
    // already as wide as its field.
    void repete(char16_t ch, int vezes) {
        for (int i = 0; i < vezes; ++i)
            put(ch);
    }
    // A view into this object's own array: it is valid only while the Saida lives and is
    // unchanged.
    QStringView vista() const { return QStringView(c, n); }
    // Copies the characters into a QString, for results that must outlive the buffer.
    QString texto() const { return QString(reinterpret_cast<const QChar*>(c), n); }
};

// Only ASCII a to z are raised; every other character comes back unchanged, which is all the
// number-model tokeniser needs.
char16_t maiuscula(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}

// The letter case a name element asks for: "MONTH" upper, "Month"
// capitalised, "month" lower (the first two letters decide).
int caixaDe(QStringView nome) {
    // Returns 2 (lower) for an empty name or a lowercase first letter; "Mon" gives 1
    // (capitalised); "MON" and a single capital such as "D" give 0 (upper).
    if (nome.isEmpty() || nome.at(0).isLower()) return 2;
    if (nome.size() > 1 && nome.at(1).isLower()) return 1;
    return 0;
}

// A name in the case asked for, padded with blanks to `largura` (0: not
// padded).
void poeNome(Saida& s, const char16_t* nome, int caixa, int largura) {
    // With caixa 1 only the first character keeps the table's capital, so MARÇO becomes "Março";
    // with 2 every character is lowered, with 0 none.
    int n = 0;
    for (const char16_t* p = nome; *p; ++p, ++n) {
        QChar ch(*p);
        if (caixa == 2 || (caixa == 1 && n > 0)) ch = ch.toLower();
        s.put(ch.unicode());
    }
    // n counts the characters written; when the name is as wide as `largura` or wider, or largura
    // is 0, the count is zero or negative and no blank is written.
    s.repete(u' ', largura - n);
}

// ---- Decimal numbers ----------------------------------------------------------

// A number as decimal digits, never as a binary fraction: what is rounded
// and written is exactly what the value says.
struct Numero {
    // Kept apart from the digits; leNumero clears it for a zero, so "-0.00" is read as plain zero.
    bool negativo = false;
    std::string inteiros; // without leading zeros ("" for 0)
    std::string decimais; // as many as given

    // Zero when there is no integer digit and every decimal (if any) is '0'; "0.000" and "" both
    // count as zero.
    bool zero() const {
        return inteiros.empty() && decimais.find_first_not_of('0') == std::string::npos;
    }
};

// "-0012.340" and "+.5"; false for anything else.
bool leNumero(QStringView s, Numero& n) {
    // Accepts surrounding blanks, one optional sign, then digits with at most one '.'; "-0012.340"
    // gives negative, "12" and "340", "+.5" gives "" and "5".
    s = s.trimmed();
    n = Numero();
    if (s.startsWith(u'-') || s.startsWith(u'+')) {
        n.negativo = s.at(0) == u'-';
        s = s.mid(1);
    }
    bool ponto = false, algum = false;
    for (QChar c : s) {
        // Only the first point is the decimal point; a second one reaches the digit test below and
        // fails the whole text.
        if (c == u'.' && !ponto) {
            ponto = true;
            continue;
        }
        if (c < u'0' || c > u'9') return false;
        algum = true;
        if (ponto)
            n.decimais += static_cast<char>(c.unicode());
        else if (!(n.inteiros.empty() && c == u'0'))
            n.inteiros += static_cast<char>(c.unicode());
    }
    // A text with no digit at all, such as "-" or ".", is not a number.
    if (!algum) return false;
    if (n.zero()) n.negativo = false;
    return true;
}

// Rounds to `casas` decimals, half away from zero (as ROUND does on NUMBER).
void arredonda(Numero& n, int casas) {
    // With no more decimals than asked for, the value is only padded with zeros: 1.5 to 2 places
    // becomes decimals "50", with no rounding step.
    if (static_cast<int>(n.decimais.size()) <= casas) {
        n.decimais.resize(static_cast<size_t>(casas), '0');
        return;
    }
    // The first dropped digit decides: 9.996 to two places looks at '6' and rounds up.
    const bool sobe = n.decimais[static_cast<size_t>(casas)] >= '5';
    std::string digitos = n.inteiros + n.decimais.substr(0, static_cast<size_t>(casas));
    if (sobe) {
        // Carries from the right over 9s: for 9.996 the digits "999" become "000", and with no
        // digit left to raise a '1' is put in front, giving "1000".
        int k = static_cast<int>(digitos.size()) - 1;
        while (k >= 0 && digitos[static_cast<size_t>(k)] == '9')
            digitos[static_cast<size_t>(k--)] = '0';
        if (k >= 0)
            ++digitos[static_cast<size_t>(k)];
        else
            digitos.insert(digitos.begin(), '1');
    }
    // Splits the digits back at `casas` from the right: "1000" becomes integer part "10" and
    // decimals "00"; leading zeros of the integer part are then dropped.
    n.inteiros = digitos.substr(0, digitos.size() - static_cast<size_t>(casas));
    n.decimais = digitos.substr(digitos.size() - static_cast<size_t>(casas));
    const auto primeiro = n.inteiros.find_first_not_of('0');
    n.inteiros = primeiro == std::string::npos ? std::string() : n.inteiros.substr(primeiro);
    // The sign stays: a negative value that rounds to zero is written with
    // its minus, as TO_CHAR does.
}

// Multiplies by 10^k (V).
void desloca(Numero& n, int k) {
    // Moves the first k decimals into the integer part, padding with zeros when there are fewer:
    // 1.5 shifted by 2 gives integer "150" and no decimals.
    std::string dec = n.decimais;
    dec.resize(std::max(dec.size(), static_cast<size_t>(k)), '0');
    n.inteiros += dec.substr(0, static_cast<size_t>(k));
    n.decimais = dec.substr(static_cast<size_t>(k));
    const auto primeiro = n.inteiros.find_first_not_of('0');
    n.inteiros = primeiro == std::string::npos ? std::string() : n.inteiros.substr(primeiro);
}

// The canonical text handed to Valor::deNumero: '.' as decimal point, trailing zeros removed, "0"
// for an empty integer part, so integer "" and decimals "500" give "0.5".
QString textoDoNumero(const Numero& n) {
    std::string d = n.decimais;
    while (!d.empty() && d.back() == '0')
        d.pop_back();
    // The minus is written only when something nonzero remains after trimming, so a negative zero
    // comes out as "0".
    std::string s = n.negativo && !(n.inteiros.empty() && d.empty()) ? "-" : "";
    s += n.inteiros.empty() ? "0" : n.inteiros;
    if (!d.empty()) s += "." + d;
    return QString::fromLatin1(s.c_str());
}

// ---- Number format models -----------------------------------------------------

} // namespace

// What a number model says, derived once from its elements and kept with
// the mask: writing and reading a whole file derive nothing per value.
namespace detail {

// The enumerators also index the visto array in analisaNumero, which is sized NTM + 1, so NTM has
// to remain the last one.
enum NumEl {
    N0,
    N9,
    NVirgula,
    NPonto,
    NG,
    ND,
    NDolar,
    NL,
    NC,
    NU,
    NB,
    NFM,
    NS,
    NMI,
    NPR,
    NV,
    NEEEE,
    NX,
    NRN,
    NTM,
};

// Kept in Mascara::formaNumero as an integer and cast back in derivaModelo; FTexto (TM) has no
// writer, and escreveNumero returns false for it.
enum FormaNumero { FPonto = 0, FCientifica, FHexa, FRomano, FTexto };

// SInicio is an S before any digit, SFim an S as the last element; MI and PR are only accepted as
// the last element.
enum class Sinal { Nenhum, SInicio, SFim, MI, PR };

// Built by derivaModelo from the element list and read by every writer and reader of numbers, so
// none of them has to walk the elements again.
struct ModeloNumero {
    bool fm = false, b = false, dolar = false, l = false;
    Sinal sinal = Sinal::Nenhum;
    FormaNumero forma = FPonto;
    // Fixed point: the integer positions (0, 9, and separators), left to right.
    std::vector<NumEl> inteiros;
    int posicoes = 0;      // 0 and 9 among them (V's digits included)
    // For "9099" the leftmost 0 is digit position 1, so from there on empty positions are written
    // as zeros.
    int primeiroZero = -1; // index among the digit positions of the leftmost 0
    bool temDecimal = false;
    char16_t decimal = u'.';
    std::vector<NumEl> casas; // the decimal positions (0 and 9)
    // Overwritten at each decimal 0, so it ends as the index of the rightmost 0 among the decimal
    // positions; FM trims trailing zeros only to its right.
    int ultimoZeroDecimal = -1;
    int v = 0;    // digits after V
    int hexa = 0; // X positions (0 before X included)
    // Set by a 0 among the hexadecimal positions: the unused positions are then filled with zeros
    // instead of blanks.
    bool hexaZeros = false;
    bool minusculas = false; // x, rn
};

} // namespace detail

namespace {

using detail::FormaNumero;
using detail::ModeloNumero;
using detail::NumEl;
using detail::Sinal;
using namespace detail;

// The walk follows the element order: S is put before or after the digits by whether anything
// numeric came first, and 0 or 9 become decimals only after a '.' or D. For "9G990D00" the integer
// positions are 9,G,9,9,0 (4 digits, leftmost 0 at position 3), and the decimals are 0,0 with last
// 0 at 1.
ModeloNumero derivaModelo(const Mascara& m) {
    ModeloNumero r;
    r.forma = static_cast<FormaNumero>(m.formaNumero);
    bool depoisV = false;
    for (const detail::Elemento& e : m.elementos) {
        switch (e.tipo) {
        case NFM:
            r.fm = true;
            break;
        case NB:
            r.b = true;
            break;
        case NDolar:
            r.dolar = true;
            break;
        case NL:
            r.l = true;
            break;
        case NS:
            // An S before any digit, decimal or V signs on the left; any later S signs on the
            // right.
            r.sinal = r.inteiros.empty() && !r.temDecimal && r.casas.empty() && r.v == 0
                          ? Sinal::SInicio
                          : Sinal::SFim;
            break;
        case NMI:
            r.sinal = Sinal::MI;
            break;
        case NPR:
            r.sinal = Sinal::PR;
            break;
        case NV:
            depoisV = true;
            break;
        case NPonto:
        case ND:
            r.temDecimal = true;
            // '.' writes itself while D writes the session decimal character, a comma.
            r.decimal = e.tipo == NPonto ? u'.' : kDecimalSessao;
            break;
        case NVirgula:
        case NG:
            r.inteiros.push_back(static_cast<NumEl>(e.tipo));
            break;
        case N0:
        case N9:
            // In a hexadecimal model a 0 is one more X position that also asks for zero fill.
            if (r.forma == FHexa) {
                ++r.hexa;
                r.hexaZeros = true;
            } else if (r.temDecimal) {
                // The assignment repeats for each decimal 0, keeping the index of the last one.
                if (e.tipo == N0) r.ultimoZeroDecimal = static_cast<int>(r.casas.size());
                r.casas.push_back(static_cast<NumEl>(e.tipo));
            } else {
                // posicoes is the index this digit is about to take, so the first 0 records where
                // zero fill starts.
                if (e.tipo == N0 && r.primeiroZero < 0) r.primeiroZero = r.posicoes;
                r.inteiros.push_back(static_cast<NumEl>(e.tipo));
                ++r.posicoes;
                // Digits after V count both as integer positions and in v: "99V9" has 3 positions
                // and v = 1.
                if (depoisV) ++r.v;
            }
            break;
        case NX:
            ++r.hexa;
            // A single lowercase x makes every letter of the hexadecimal output lowercase.
            if (e.caixa == 2) r.minusculas = true;
            break;
        case NRN:
            // Only an all-lowercase "rn" writes lowercase numerals; "Rn" (case 1) and "RN" write
            // capitals.
            r.minusculas = e.caixa == 2;
            break;
        default:
            break;
        }
    }
    return r;
}

// The model kept with the mask (derived into `reserva` for a mask built
// by hand).
const ModeloNumero& modeloNumero(const Mascara& m, ModeloNumero& reserva) {
    // A mask built by analisaMascara carries its model; any other mask has it derived into the
    // caller's `reserva`, so the returned reference must not outlive `reserva`.
    if (m.modeloNumero) return *m.modeloNumero;
    reserva = derivaModelo(m);
    return reserva;
}

// What follows the digits: its width when a value is written without FM.
int larguraSufixo(Sinal s) {
    // SFim, MI and PR each take one position after the digits; the default sign and SInicio take
    // none there.
    return s == Sinal::SFim || s == Sinal::MI ? 1 : s == Sinal::PR ? 1 : 0;
}

// The width of every value of a model without FM.
int larguraSemFm(const ModeloNumero& r) {
    // The width every value of the model takes when written without FM, and also the number of #
    // written on overflow; leNumeroDoTexto and largurasNumero rely on it.
    switch (r.forma) {
    case FHexa:
        // One leading blank plus one position per X or 0: "0XXX" is 5 wide.
        return 1 + r.hexa;
    case FRomano:
        // 15 is the length of MMMDCCCLXXXVIII, the longest numeral up to the 3999 escreveRomano
        // accepts.
        return 15;
    default:
        break;
    }
    int w = 0;
    // The sign: a position of its own on the left unless S, MI or PR says
    // where it goes; PR takes one on each side.
    if (r.sinal == Sinal::Nenhum || r.sinal == Sinal::SInicio || r.sinal == Sinal::PR) ++w;
    w += larguraSufixo(r.sinal);
    if (r.dolar) ++w;
    if (r.l) w += kLarguraL;
    // One digit before the point, the point and its decimals, plus five positions for the exponent
    // part.
    if (r.forma == FCientifica) {
        w += 1 + (r.temDecimal ? 1 + static_cast<int>(r.casas.size()) : 0) + 5;
    } else {
        // The integer list includes the separators, so "9G990" adds 5; with the sign position and
        // no decimals the width is 6.
        w += static_cast<int>(r.inteiros.size());
        if (r.temDecimal) w += 1 + static_cast<int>(r.casas.size());
    }
    return w;
}

// Overflow writes only # across the width without FM, even for an FM model; formata and
// leNumeroDoTexto recognise an overflow by that all-# text.
void transborda(Saida& s, const ModeloNumero& r) {
    s.n = 0;
    s.repete(u'#', larguraSemFm(r));
}

// The sign, currency and what follows the digits, around the digits: the
// sign and the currency symbol float to the digits, the blanks go left.
void monta(Saida& s, const ModeloNumero& r, bool negativo, QStringView corpo) {
    // Prefix and suffix are built apart so that the blanks can go before the prefix: "999" writing
    // -5 has body "5", prefix "-", width 4, and comes out "  -5".
    Saida prefixo, sufixo;
    switch (r.sinal) {
    case Sinal::Nenhum:
        if (negativo) prefixo.put(u'-');
        break;
    case Sinal::SInicio:
        prefixo.put(negativo ? u'-' : u'+');
        break;
    case Sinal::SFim:
        sufixo.put(negativo ? u'-' : u'+');
        break;
    case Sinal::MI:
        // Without FM, MI writes a blank after a positive value, keeping every value the same
        // width; with FM it writes nothing.
        if (negativo || !r.fm) sufixo.put(negativo ? u'-' : u' ');
        break;
    case Sinal::PR:
        // PR puts a negative value between '<' and '>'; a positive one gets a trailing blank only
        // without FM.
        if (negativo) prefixo.put(u'<');
        if (negativo || !r.fm) sufixo.put(negativo ? u'>' : u' ');
        break;
    }
    if (r.dolar) prefixo.put(u'$');
    if (r.l) prefixo.put(kMoedaSessao);
    // The blanks are the width without FM less what is written, so a value always ends at the
    // right edge; with FM there is no padding.
    s.n = 0;
    if (!r.fm)
        s.repete(u' ', larguraSemFm(r) - prefixo.n - static_cast<int>(corpo.size()) - sufixo.n);
    s.put(prefixo.vista());
    s.put(corpo);
    s.put(sufixo.vista());
}

// Drops the blanks of unused positions so that monta can float the sign and currency up to the
// first digit.
QStringView semBrancosAEsquerda(QStringView v) {
    qsizetype k = 0;
    while (k < v.size() && v.at(k) == u' ')
        ++k;
    return v.mid(k);
}

// V shifts the value before rounding, so 1.5 under "99V9" becomes 15 and is written "  15". The
// value is then rounded to the model's decimal positions.
void escrevePonto(Saida& s, const ModeloNumero& r, Numero n) {
    if (r.v > 0) desloca(n, r.v);
    arredonda(n, static_cast<int>(r.casas.size()));
    const int len = static_cast<int>(n.inteiros.size());
    // More integer digits than digit positions overflow: 1000 under "999" is written as ####.
    if (len > r.posicoes) return transborda(s, r);
    // Tested after rounding, so 0.004 under "B9.99" rounds to zero and is written as blanks.
    if (r.b && n.zero()) {
        // B: a zero is all blanks.
        s.n = 0;
        if (!r.fm) s.repete(u' ', larguraSemFm(r));
        return;
    }
    Saida corpo;
    const bool inteiroZero = n.inteiros.empty();
    // Zeros fill from the leftmost 0 of the model on; a model of 9s writes
    // no digit for a zero integer part, but a whole number of zero still
    // shows one. With B a zero integer part is blank whatever the zeros.
    const int desde = r.b && inteiroZero   ? r.posicoes
                      : r.primeiroZero < 0 ? r.posicoes
                                           : r.primeiroZero;
    // A model of 9s alone writes a single "0" for zero in its last position; with decimal
    // positions this is off, so 0.5 under "99.99" writes ".50" with no zero before the point. Zero
    // fill starts at the leftmost 0 of the model, so "0999" writing 5 gives "0005".
    const bool zeroSozinho =
        inteiroZero && r.casas.empty() && desde >= r.posicoes && r.posicoes > 0;
    // Counts only digit positions; the separators in the integer list do not advance it.
    int posicao = 0;
    for (NumEl e : r.inteiros) {
        if (e == NVirgula || e == NG) {
            // A separator is written only after a digit (or a filled zero); after blanks it
            // becomes a blank, so "9,999" writing 5 has no comma.
            const bool digitoAntes = corpo.n > 0 && corpo.c[corpo.n - 1] != u' ';
            corpo.put(digitoAntes ? (e == NG ? kGrupoSessao : u',') : u' ');
            continue;
        }
        // Digits fill from the right: with 4 positions and value 12 (len 2), positions 2 and 3
        // take '1' and '2' (daDireita 2 and 1).
        const int daDireita = r.posicoes - posicao; // 1 for the last position
        char16_t ch = u' ';
        if (daDireita <= len)
            ch = static_cast<char16_t>(n.inteiros[static_cast<size_t>(len - daDireita)]);
        else if (posicao >= desde)
            ch = u'0';
        else if (zeroSozinho && daDireita == 1)
            ch = u'0';
        corpo.put(ch);
        ++posicao;
    }
    // After arredonda there are exactly as many decimals as decimal positions, so every index
    // below is in range.
    if (r.temDecimal) {
        corpo.put(r.decimal);
        // FM under "FM9.99" writing 1.5 trims "50" to "5" and gives "1.5"; under "FM9.90" the 0
        // stops the trimming and it stays "1.50".
        int casas = static_cast<int>(r.casas.size());
        // FM drops the zeros of the trailing 9 decimals, never of a 0.
        if (r.fm)
            while (casas > r.ultimoZeroDecimal + 1 &&
                   n.decimais[static_cast<size_t>(casas - 1)] == '0')
                --casas;
        for (int i = 0; i < casas; ++i)
            corpo.put(static_cast<char16_t>(n.decimais[static_cast<size_t>(i)]));
    }
    // Blanks left of the first digit are dropped here; monta puts the padding back in front of the
    // sign.
    QStringView v = semBrancosAEsquerda(corpo.vista());
    // FM leaves no digit at all only for a zero: it shows "0.".
    Saida zero;
    // Under "FM9.99" zero leaves only the decimal point, and it is written as "0." instead.
    if (r.fm && v.size() == 1 && r.temDecimal && v.at(0) == r.decimal) {
        zero.put(u'0');
        zero.put(r.decimal);
        v = zero.vista();
    }
    monta(s, r, n.negativo, v);
}

// Brings the value to one digit before the point: 0.0123 has its first nonzero decimal at index 1,
// giving digits "123" and exponent -2, and under "9.99EEEE" writes "1.23E-02".
void escreveCientifica(Saida& s, const ModeloNumero& r, Numero n) {
    const int casas = static_cast<int>(r.casas.size());
    // The significant digits and the power of ten of the first one.
    std::string digitos;
    int expoente = 0;
    if (!n.inteiros.empty()) {
        digitos = n.inteiros + n.decimais;
        expoente = static_cast<int>(n.inteiros.size()) - 1;
    } else {
        // Zero has no significant digit: digits stay empty and it is written as 0 with exponent
        // +00.
        const auto primeiro = n.decimais.find_first_not_of('0');
        if (primeiro != std::string::npos) {
            digitos = n.decimais.substr(primeiro);
            expoente = -static_cast<int>(primeiro) - 1;
        }
    }
    Numero m;
    m.negativo = n.negativo;
    m.inteiros = digitos.empty() ? std::string() : digitos.substr(0, 1);
    m.decimais = digitos.size() > 1 ? digitos.substr(1) : std::string();
    // Rounding can carry into a second integer digit, which the next step moves back: 9.96 under
    // "9.9EEEE" becomes "1.0E+01".
    arredonda(m, casas);
    if (m.inteiros.size() > 1) { // 9.96 rounded to 10.0
        m.decimais = m.inteiros.substr(1) + m.decimais;
        m.decimais.resize(static_cast<size_t>(casas));
        m.inteiros = m.inteiros.substr(0, 1);
        ++expoente;
    }
    Saida corpo;
    corpo.put(m.inteiros.empty() ? u'0' : static_cast<char16_t>(m.inteiros[0]));
    if (r.temDecimal) {
        corpo.put(r.decimal);
        for (char c : m.decimais)
            corpo.put(static_cast<char16_t>(c));
    }
    corpo.put(u'E');
    corpo.put(expoente < 0 ? u'-' : u'+');
    const int e = std::abs(expoente);
    // A third exponent digit is written only from 100 on; below that there are always two.
    if (e >= 100) corpo.put(static_cast<char16_t>(u'0' + e / 100));
    corpo.put(static_cast<char16_t>(u'0' + e / 10 % 10));
    corpo.put(static_cast<char16_t>(u'0' + e % 10));
    monta(s, r, m.negativo, corpo.vista());
}

// Decimal digits to hexadecimal, by long division.
std::string hexadecimal(std::string decimal) {
    // Divides the decimal digit string by 16 until nothing is left, each remainder being the next
    // hexadecimal digit from the right: "255" gives F with quotient "15", then F again, so "FF".
    // An empty string (zero) gives "0".
    std::string hex;
    while (!decimal.empty()) {
        std::string quociente;
        int resto = 0;
        for (char c : decimal) {
            resto = resto * 10 + (c - '0');
            const int q = resto / 16;
            resto %= 16;
            if (!(quociente.empty() && q == 0)) quociente += static_cast<char>('0' + q);
        }
        hex.insert(hex.begin(), "0123456789ABCDEF"[resto]);
        decimal = quociente;
    }
    return hex.empty() ? "0" : hex;
}

// The value is rounded to an integer first; without FM one blank leads, then zeros or blanks up to
// the X positions: 255 under "XXXX" is "   FF", under "0XXX" " 00FF".
void escreveHexa(Saida& s, const ModeloNumero& r, Numero n) {
    s.n = 0;
    arredonda(n, 0);
    if (n.negativo) return transborda(s, r); // no sign in hexadecimal
    const std::string hex = hexadecimal(n.inteiros);
    // More hexadecimal digits than X positions overflow like a too-large fixed-point value.
    if (static_cast<int>(hex.size()) > r.hexa) return transborda(s, r);
    if (!r.fm) s.put(u' ');
    // With FM and no 0 in the model the value is written with no padding at all.
    if (!r.fm || r.hexaZeros)
        s.repete(r.hexaZeros ? u'0' : u' ', r.hexa - static_cast<int>(hex.size()));
    for (char c : hex)
        s.put(r.minusculas ? QChar(c).toLower().unicode() : static_cast<char16_t>(c));
}

// Greedy: takes the largest value that fits each time, subtractive pairs included, so 14 gives
// "XIV" and 3888 "MMMDCCCLXXXVIII".
std::string romano(int n) {
    static const std::pair<int, const char*> kValores[] = {
        {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
        {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
    std::string out;
    for (const auto& [valor, letras] : kValores)
        while (n >= valor) {
            out += letras;
            n -= valor;
        }
    return out;
}

// Rounds to an integer; zero, negatives and values above 3999 overflow, and without FM the numeral
// is right-aligned in 15 positions.
void escreveRomano(Saida& s, const ModeloNumero& r, Numero n) {
    s.n = 0;
    arredonda(n, 0);
    // The length check comes before std::stoi so that a long digit string is never converted.
    if (n.negativo || n.inteiros.empty() || n.inteiros.size() > 4 || std::stoi(n.inteiros) > 3999)
        return transborda(s, r);
    const std::string rn = romano(std::stoi(n.inteiros));
    if (!r.fm) s.repete(u' ', 15 - static_cast<int>(rn.size()));
    for (char c : rn)
        s.put(r.minusculas ? QChar(c).toLower().unicode() : static_cast<char16_t>(c));
}

// TO_CHAR(number, model) into `s`; false when the model cannot be written here.
bool escreveNumero(Saida& s, const ModeloNumero& r, const Numero& n) {
    switch (r.forma) {
    case FPonto:
        escrevePonto(s, r, n);
        return true;
    case FCientifica:
        escreveCientifica(s, r, n);
        return true;
    case FHexa:
        escreveHexa(s, r, n);
        return true;
    case FRomano:
        escreveRomano(s, r, n);
        return true;
    // FTexto (TM) reaches here: nothing is written and the caller learns the model has no writer.
    default:
        return false;
    }
}

// Reads the elements of a number model; on the first thing TO_CHAR would
// refuse, says what and where.
Mascara analisaNumero(Mascara m) {
    const QString& t = m.texto;
    // Every refusal goes through here: the copy of the mask is marked invalid, keeps the element
    // text and its 1-based position, and loses its elements.
    const auto erro = [&m](ErroMascara e, int pos, const QString& trecho) {
        m.tipo = TipoMascara::Invalida;
        m.erro = e;
        m.posicaoErro = pos;
        m.trechoErro = trecho;
        m.elementos.clear();
        return m;
    };
    // A token of the first pass: its kind, 1-based position, length in the mask and letter case.
    struct Lido {
        NumEl tipo;
        int pos, len;
        int caixa;
    };
    std::vector<Lido> lidos;
    // First pass: cuts the mask into elements, multi-letter names tested before single characters,
    // so "MI" is never read as M and I.
    for (int i = 0; i < t.size();) {
        // Four upper-cased characters are enough to recognise the longest name, EEEE; case does
        // not change the kind, only the recorded caixa.
        const QString resto = t.mid(i, 4).toUpper();
        const auto comeca = [&](const char* s) { return resto.startsWith(QLatin1String(s)); };
        int len = 1;
        NumEl tipo;
        const QChar c = t.at(i);
        if (comeca("EEEE")) {
            tipo = NEEEE;
            len = 4;
        } else if (comeca("FM")) {
            tipo = NFM;
            len = 2;
        } else if (comeca("MI")) {
            tipo = NMI;
            len = 2;
        } else if (comeca("PR")) {
            tipo = NPR;
            len = 2;
        } else if (comeca("RN")) {
            tipo = NRN;
            len = 2;
        } else if (comeca("TM")) {
            tipo = NTM;
            // TM9 and TME are three characters long, a bare TM two.
            len = comeca("TM9") || comeca("TME") ? 3 : 2;
        } else {
            // Single-character elements, compared upper-cased so "g" is G and "v" is V; anything
            // else refuses the model at that character.
            switch (maiuscula(c.unicode())) {
            case u'0':
                tipo = N0;
                break;
            case u'9':
                tipo = N9;
                break;
            case u',':
                tipo = NVirgula;
                break;
            case u'.':
                tipo = NPonto;
                break;
            case u'G':
                tipo = NG;
                break;
            case u'D':
                tipo = ND;
                break;
            case u'$':
                tipo = NDolar;
                break;
            case u'L':
                tipo = NL;
                break;
            case u'C':
                tipo = NC;
                break;
            case u'U':
                tipo = NU;
                break;
            case u'B':
                tipo = NB;
                break;
            case u'S':
                tipo = NS;
                break;
            case u'V':
                tipo = NV;
                break;
            case u'X':
                tipo = NX;
                break;
            default:
                return erro(ErroMascara::NumeroCaractere, i + 1, QString(c));
            }
        }
        // Positions are 1-based from here on; the case comes from the element's own characters, so
        // "x" gives case 2.
        lidos.push_back({tipo, i + 1, len, caixaDe(QStringView(t).mid(i, len))});
        i += len;
    }

    // Indexed by NumEl: records which kinds have been met, for the repetition, V, C and U checks.
    bool visto[NTM + 1] = {};
    int digitos = 0;
    bool decimal = false, depoisEeee = false, depoisSinal = false;
    bool pontoVirgula = false, gd = false;
    bool hexa = false, romano = false, tm = false;
    Sinal sinal = Sinal::Nenhum;
    const int total = static_cast<int>(lidos.size());
    // Second pass: the order rules, in element order; the first broken rule ends the reading.
    for (int k = 0; k < total; ++k) {
        const Lido& l = lidos[static_cast<size_t>(k)];
        const QString trecho = t.mid(l.pos - 1, l.len);
        const bool ultimo = k == total - 1;
        // Only the sign closes a model: nothing comes after it.
        if (depoisSinal)
            return erro(ErroMascara::NumeroSinalForaDoLugar, lidos[static_cast<size_t>(k - 1)].pos,
                        t.mid(lidos[static_cast<size_t>(k - 1)].pos - 1,
                              lidos[static_cast<size_t>(k - 1)].len));
        if (hexa && l.tipo != NX) return erro(ErroMascara::NumeroHexadecimal, l.pos, trecho);
        if (depoisEeee && l.tipo != NS && l.tipo != NMI && l.tipo != NPR)
            return erro(ErroMascara::NumeroEeeeForaDoLugar, l.pos, trecho);
        // Anything that places the digits (a digit, the decimal character or V) counts as having
        // reached them, for FM and S.
        const bool jaDigitos = digitos > 0 || decimal || visto[NV];
        switch (l.tipo) {
        case N0:
        case N9:
            ++digitos;
            break;
        case NVirgula:
        case NG:
            // A group separator needs a digit on its left: ",999" is refused at position 1.
            if (digitos == 0) return erro(ErroMascara::NumeroSeparadorNoInicio, l.pos, trecho);
            if (decimal || visto[NV])
                return erro(ErroMascara::NumeroSeparadorDepoisDecimal, l.pos, trecho);
            break;
        case NPonto:
        case ND:
            // A second decimal character, '.' or D, is refused at its own position.
            if (decimal) return erro(ErroMascara::NumeroDecimalRepetido, l.pos, trecho);
            if (visto[NV]) return erro(ErroMascara::NumeroVComDecimal, l.pos, trecho);
            decimal = true;
            break;
        case NV:
            // V cannot be combined with a decimal character in either order.
            if (decimal) return erro(ErroMascara::NumeroVComDecimal, l.pos, trecho);
            break;
        case NEEEE:
            // EEEE needs digits before it, and after it only a sign may come.
            if (digitos == 0) return erro(ErroMascara::NumeroEeeeForaDoLugar, l.pos, trecho);
            depoisEeee = true;
            break;
        case NFM:
            // FM is accepted only before the first digit, decimal character or V.
            if (jaDigitos) return erro(ErroMascara::NumeroForaDoLugar, l.pos, trecho);
            break;
        case NS:
            if (sinal != Sinal::Nenhum)
                return erro(ErroMascara::NumeroSinalRepetido, l.pos, trecho);
            // S first or S last: "S999" and "999S" are accepted, "99S9" is refused at position 3.
            if (!jaDigitos) {
                sinal = Sinal::SInicio;
            } else if (ultimo) {
                sinal = Sinal::SFim;
                depoisSinal = true;
            } else {
                return erro(ErroMascara::NumeroSinalForaDoLugar, l.pos, trecho);
            }
            break;
        case NMI:
        case NPR:
            if (sinal != Sinal::Nenhum)
                return erro(ErroMascara::NumeroSinalRepetido, l.pos, trecho);
            // MI and PR close the model: depoisSinal makes any later element fail, reported at the
            // sign.
            sinal = l.tipo == NMI ? Sinal::MI : Sinal::PR;
            depoisSinal = true;
            break;
        case NL:
        case NC:
        case NU:
            // Where the server puts a currency given after the digits is not
            // modelled here; it takes the model all the same.
            if (jaDigitos && m.modelada) {
                m.modelada = false;
                m.naoModelado = trecho;
            }
            break;
        case NX:
            // At the first X everything before it must be 0 or FM; later X are accepted because
            // the hexa check above lets only X through.
            if (!hexa) {
                for (int j = 0; j < k; ++j)
                    if (lidos[static_cast<size_t>(j)].tipo != N0 &&
                        lidos[static_cast<size_t>(j)].tipo != NFM)
                        return erro(ErroMascara::NumeroHexadecimal, l.pos, trecho);
                hexa = true;
            }
            break;
        case NRN:
        case NTM:
            (l.tipo == NRN ? romano : tm) = true;
            break;
        default:
            break;
        }
        // These elements may appear once; digits, separators and signs have rules of their own
        // above.
        if (l.tipo == NFM || l.tipo == NB || l.tipo == NDolar || l.tipo == NL || l.tipo == NC ||
            l.tipo == NU || l.tipo == NV || l.tipo == NEEEE || l.tipo == NRN || l.tipo == NTM) {
            if (visto[l.tipo]) return erro(ErroMascara::NumeroElementoRepetido, l.pos, trecho);
        }
        // Marked after the repetition test, so the element's first occurrence is what sets it.
        visto[l.tipo] = true;
        // D and G write the session's characters, . and , their own: one
        // model takes one kind or the other.
        if (l.tipo == NVirgula || l.tipo == NPonto) {
            if (gd) return erro(ErroMascara::NumeroMisturaLocal, l.pos, trecho);
            pontoVirgula = true;
        } else if (l.tipo == NG || l.tipo == ND) {
            if (pontoVirgula) return erro(ErroMascara::NumeroMisturaLocal, l.pos, trecho);
            gd = true;
        }
    }
    // RN and TM accept only FM besides themselves; a model with neither, not hexadecimal, needs at
    // least one 0 or 9.
    if (romano || tm) {
        // RN and TM take FM and nothing else.
        for (const Lido& l : lidos)
            if (l.tipo != NRN && l.tipo != NTM && l.tipo != NFM)
                return erro(ErroMascara::NumeroSozinho, l.pos, t.mid(l.pos - 1, l.len));
    } else if (!hexa && digitos == 0) {
        // Position 0 means the refusal belongs to no character; analisaMascara treats it as the
        // end of the mask.
        return erro(ErroMascara::NumeroSemDigitos, 0, QString());
    }
    // TM, C and U are accepted but have no writer here: the mask is marked not modelled, naming
    // the first of them unless a currency after the digits was already named.
    if (tm || visto[NC] || visto[NU]) {
        m.modelada = false;
        if (m.naoModelado.isEmpty())
            for (const Lido& l : lidos)
                if (l.tipo == NTM || l.tipo == NC || l.tipo == NU) {
                    m.naoModelado = t.mid(l.pos - 1, l.len);
                    break;
                }
    }
    m.tipo = TipoMascara::Numero;
    // The form goes by precedence: TM, then RN, then X, then EEEE, and fixed point otherwise.
    m.formaNumero = tm             ? FTexto
                    : romano       ? FRomano
                    : hexa         ? FHexa
                    : visto[NEEEE] ? FCientifica
                                   : FPonto;
    // The elements are kept in mask order with their case; derivaModelo later rebuilds the model
    // from them.
    for (const Lido& l : lidos) {
        detail::Elemento e;
        e.tipo = l.tipo;
        e.caixa = l.caixa;
        m.elementos.push_back(e);
    }
    return m;
}

// ---- Datetime format models ---------------------------------------------------

enum DataEl {
    // A literal element carries its text in Elemento::texto: a quoted string without the quotes,
    // or one punctuation character.
    DLiteral,
    DFM,
    DFX,
    DAD, // AD, BC and their dotted forms: era names of the language (not modelled)
    DAM, // AM, PM
    DAMPontos,
    DCC,
    DSCC,
    DD1, // D
    DDAY,
    DDD,
    DDDD,
    DDL,
    DDS,
    DDY,
    DE,
    DEE,
    DHH12, // HH and HH12
    DHH24,
    DIW,
    DIYYY,
    DIYY,
    DIY,
    DI,
    DJ,
    DMI,
    DMM,
    DMON,
    DMONTH,
    DQ,
    DRM,
    DRR,
    DRRRR,
    DSS,
    DSSSSS,
    DTS,
    DWW,
    DW,
    DX,
    DYVYYY, // Y,YYY
    DYEAR,
    DYYYY,
    DSYYYY,
    DYYY,
    DYY,
    DY1,
};

// One recognised name and the element it gives; the table is scanned in order and its first prefix
// match is taken.
struct NomeData {
    const char* nome;
    DataEl tipo;
};
// Longest first, so that DDD wins over DD and MONTH over MON.
constexpr NomeData kNomesData[] = {
    {"SYYYY", DSYYYY},   {"SSSSS", DSSSSS}, {"MONTH", DMONTH}, {"Y,YYY", DYVYYY},
    {"SYEAR", DYEAR},    {"HH24", DHH24},   {"HH12", DHH12},   {"YYYY", DYYYY},
    {"IYYY", DIYYY},     {"RRRR", DRRRR},   {"YEAR", DYEAR},   {"A.M.", DAMPontos},
    {"P.M.", DAMPontos}, {"A.D.", DAD},     {"B.C.", DAD},     {"DAY", DDAY},
    {"DDD", DDDD},       {"MON", DMON},     {"YYY", DYYY},     {"IYY", DIYY},
    {"SCC", DSCC},       {"AD", DAD},       {"AM", DAM},       {"BC", DAD},
    {"CC", DCC},         {"DD", DDD},       {"DL", DDL},       {"DS", DDS},
    {"DY", DDY},         {"EE", DEE},       {"FM", DFM},       {"FX", DFX},
    {"HH", DHH12},       {"IW", DIW},       {"IY", DIY},       {"MI", DMI},
    {"MM", DMM},         {"PM", DAM},       {"RM", DRM},       {"RR", DRR},
    {"SS", DSS},         {"TS", DTS},       {"WW", DWW},       {"YY", DYY},
    {"D", DD1},          {"E", DE},         {"I", DI},         {"J", DJ},
    {"Q", DQ},           {"W", DW},         {"X", DX},         {"Y", DY1},
};

// Digits a numeric element writes without FM (0: not a number).
int digitosData(int tipo) {
    // This count is both the zero-padded width written without FM and the most digits read for the
    // element.
    switch (tipo) {
    case DD1:
    case DQ:
    case DW:
    case DI:
    case DY1:
        return 1;
    case DDD:
    case DMM:
    case DHH12:
    case DHH24:
    case DMI:
    case DSS:
    case DWW:
    case DIW:
    case DYY:
    case DRR:
    case DIY:
    case DCC:
        return 2;
    case DDDD:
    case DYYY:
    case DIYY:
        return 3;
    case DYYYY:
    case DRRRR:
    case DIYYY:
        return 4;
    case DSSSSS:
        return 5;
    case DJ:
        return 7;
    default:
        return 0;
    }
}

// Date elements decide, with elementoDeHora, whether a mask is a date, a time or both, and which
// elements are written again to check a reading.
bool elementoDeData(int tipo) {
    switch (tipo) {
    case DAD:
    case DCC:
    case DSCC:
    case DD1:
    case DDAY:
    case DDD:
    case DDDD:
    case DDL:
    case DDS:
    case DDY:
    case DE:
    case DEE:
    case DIW:
    case DIYYY:
    case DIYY:
    case DIY:
    case DI:
    case DJ:
    case DMM:
    case DMON:
    case DMONTH:
    case DQ:
    case DRM:
    case DRR:
    case DRRRR:
    case DWW:
    case DW:
    case DYVYYY:
    case DYEAR:
    case DYYYY:
    case DSYYYY:
    case DYYY:
    case DYY:
    case DY1:
        return true;
    default:
        return false;
    }
}

// Elements that need a time of day; DMI and DSS are among them, but leDataDoTexto still checks
// those when no hour was read.
bool elementoDeHora(int tipo) {
    switch (tipo) {
    case DAM:
    case DAMPontos:
    case DHH12:
    case DHH24:
    case DMI:
    case DSS:
    case DSSSSS:
    case DTS:
        return true;
    default:
        return false;
    }
}

// Widths of an element: without FM, and the fewest with FM.
void larguras(const detail::Elemento& e, int& maior, int& menor) {
    // With FM a number may shrink to one digit, so "FMDD/MM/YYYY" is 10 wide at most and 5 at
    // least, while "DD/MM/YYYY" is always 10.
    const int d = digitosData(e.tipo);
    if (d > 0) {
        maior = d;
        // The fewest digits: 1 with FM, the whole width without.
        menor = e.fm ? 1 : d;
    } else {
        switch (e.tipo) {
        case DLiteral:
            maior = menor = static_cast<int>(e.texto.size());
            break;
        case DAM:
            maior = menor = 2;
            break;
        case DAMPontos:
            maior = menor = 4;
            break;
        case DSCC:
            maior = 3;
            menor = e.fm ? 2 : 3;
            break;
        case DSYYYY:
            maior = 5;
            menor = e.fm ? 2 : 5;
            break;
        case DYVYYY:
            maior = 5;
            menor = e.fm ? 1 : 5;
            break;
        case DMON:
        case DDY:
            maior = menor = 3;
            break;
        case DMONTH:
            maior = kLarguraMes;
            menor = e.fm ? 4 : kLarguraMes;
            break;
        case DDAY:
            maior = kLarguraDia;
            menor = e.fm ? 6 : kLarguraDia;
            break;
        case DRM:
            maior = 4;
            menor = e.fm ? 1 : 4;
            break;
        case DX:
            maior = menor = 1;
            break;
        default:
            maior = menor = 0;
            break;
        }
    }
    // TH adds its two letters to both widths.
    if (e.th) {
        maior += 2;
        menor += 2;
    }
}

// Walks the mask left to right: quoted text and punctuation become literals, FF and TZ are
// refused, names are matched in table order, FM toggles, FX is skipped. Then it sets the kind and
// the widths from the elements.
Mascara analisaDataHora(Mascara m) {
    const QString& t = m.texto;
    const auto erro = [&m](ErroMascara e, int pos, const QString& trecho) {
        m.tipo = TipoMascara::Invalida;
        m.erro = e;
        m.posicaoErro = pos;
        m.trechoErro = trecho;
        m.elementos.clear();
        return m;
    };
    bool fm = false, data = false, hora = false;
    for (int i = 0; i < t.size();) {
        const QChar c = t.at(i);
        // A quoted literal runs to the next double quote; with none, the mask is refused at the
        // opening quote.
        if (c == u'"') {
            const auto fim = t.indexOf(u'"', i + 1);
            if (fim < 0) return erro(ErroMascara::DataAspasAbertas, i + 1, QStringLiteral("\""));
            detail::Elemento e;
            e.tipo = DLiteral;
            e.texto = t.mid(i + 1, fim - i - 1);
            m.elementos.push_back(e);
            i = static_cast<int>(fim) + 1;
            continue;
        }
        // Every character that is neither letter nor digit, blanks included, is a literal of its
        // own.
        if (!c.isLetterOrNumber()) {
            detail::Elemento e;
            e.tipo = DLiteral;
            e.texto = QString(c);
            m.elementos.push_back(e);
            ++i;
            continue;
        }
        // Five characters cover the longest names, SYYYY, SSSSS, MONTH and Y,YYY.
        const QString resto = t.mid(i, 5).toUpper();
        // Fractional seconds and time zones exist only in TIMESTAMP: the refused text is "FF",
        // "FF1" to "FF9", "TZ" or TZD, TZH, TZM, TZR.
        if (resto.startsWith(QLatin1String("FF")) || resto.startsWith(QLatin1String("TZ"))) {
            int len = 2;
            if (resto.startsWith(QLatin1String("FF")) && resto.size() > 2 && resto.at(2) >= u'1' &&
                resto.at(2) <= u'9')
                len = 3;
            if (resto.startsWith(QLatin1String("TZ")) && resto.size() > 2 &&
                QStringLiteral("DHMR").contains(resto.at(2)))
                len = 3;
            return erro(ErroMascara::DataSoTimestamp, i + 1, t.mid(i, len));
        }
        const NomeData* achado = nullptr;
        for (const NomeData& n : kNomesData)
            if (resto.startsWith(QLatin1String(n.nome))) {
                achado = &n;
                break;
            }
        // The refused text runs on over the letters that follow; a digit, which no name starts
        // with, is refused alone, since the run takes only letters.
        if (!achado) {
            int fim = i + 1;
            while (fim < t.size() && t.at(fim).isLetter())
                ++fim;
            return erro(ErroMascara::DataElementoDesconhecido, i + 1, t.mid(i, fim - i));
        }
        // The table's own spelling gives the length, so the element text is cut from the mask in
        // its original case.
        const int len = static_cast<int>(qstrlen(achado->nome));
        if (achado->tipo == DFM) {
            fm = !fm; // a toggle: a second FM turns it off again
            i += len;
            continue;
        }
        if (achado->tipo == DFX) {
            i += len; // exact matching on reading; TO_CHAR writes the same
            continue;
        }
        detail::Elemento e;
        e.tipo = achado->tipo;
        // Each element keeps the FM state in force where it stands, since FM toggles along the
        // mask.
        e.fm = fm;
        e.caixa = caixaDe(QStringView(t).mid(i, len));
        i += len;
        // Marks the mask not modelled and names only the first such text, so later ones do not
        // replace it.
        const auto modelo = [&](const QString& nome) {
            if (m.modelada) {
                m.modelada = false;
                m.naoModelado = nome;
            }
        };
        // Suffixes of numbers: TH (English ordinal); SP spells in English.
        if (digitosData(e.tipo) > 0 || e.tipo == DSYYYY || e.tipo == DYVYYY || e.tipo == DSCC) {
            // SP, SPTH and THSP are accepted but not modelled; TH alone is written and read as an
            // English ordinal.
            const QString sufixo = t.mid(i, 4).toUpper();
            if (sufixo.startsWith(QLatin1String("SPTH")) ||
                sufixo.startsWith(QLatin1String("THSP"))) {
                modelo(t.mid(i, 4));
                i += 4;
            } else if (sufixo.startsWith(QLatin1String("TH"))) {
                e.th = true;
                i += 2;
            } else if (sufixo.startsWith(QLatin1String("SP"))) {
                modelo(t.mid(i, 2));
                i += 2;
            }
        }
        // Era names, DL, DS, TS, E, EE and YEAR (SYEAR included) have no writer here: the mask is
        // marked not modelled under the element's own text.
        switch (e.tipo) {
        case DAD:
        case DDL:
        case DDS:
        case DTS:
        case DE:
        case DEE:
        case DYEAR:
            modelo(t.mid(i - len, len));
            break;
        default:
            break;
        }
        // A mask with any date element and any time element is both; one of literals only counts
        // as a date.
        data = data || elementoDeData(e.tipo);
        hora = hora || elementoDeHora(e.tipo);
        m.elementos.push_back(e);
    }
    m.tipo = data && hora ? TipoMascara::DataHora : hora ? TipoMascara::Hora : TipoMascara::Data;
    int maior = 0, menor = 0;
    for (const detail::Elemento& e : m.elementos) {
        int a = 0, b = 0;
        larguras(e, a, b);
        maior += a;
        menor += b;
    }
    m.largura = maior;
    m.larguraMinima = menor;
    // A width is fixed only when no element can shrink, that is with no FM on a variable element.
    m.larguraFixa = maior == menor;
    return m;
}

// ---- Writing dates -------------------------------------------------------------

void poeNumero(Saida& s, qint64 valor, int digitos, bool fm) {
    // Printed in decimal, then zero-padded to `digitos` unless FM; a longer value, such as a
    // seven-digit Julian day, is never cut.
    char buf[24];
    const int n = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(valor));
    // A value wider than `digitos` gives a negative count and no padding.
    if (!fm) s.repete(u'0', digitos - n);
    for (int i = 0; i < n; ++i)
        s.put(static_cast<char16_t>(buf[i]));
}

// The English suffix by the last digit, with 11, 12 and 13 taking TH: 1 "ST", 22 "ND", 112 "TH".
const char* ordinal(qint64 n) {
    const qint64 dezena = n % 100;
    if (dezena >= 11 && dezena <= 13) return "TH";
    switch (n % 10) {
    case 1:
        return "ST";
    case 2:
        return "ND";
    case 3:
        return "RD";
    default:
        return "TH";
    }
}

// Week of the month (W) and of the year (WW): week 1 starts on the 1st.
int semanaDoAno(QDate d) {
    // Day 1 to 7 of the year is week 1, day 8 starts week 2, whatever the weekday.
    return (d.dayOfYear() - 1) / 7 + 1;
}

// The number an element writes, for the numeric ones.
bool numeroDoElemento(int tipo, QDate d, QTime h, qint64& v) {
    // Returns false for elements that are not plain numbers; those are written by
    // escreveElemento's own cases.
    const int ano = d.year();
    // The ISO week and its year only for the elements that write them.
    int anoIso = ano, semanaIso = 0;
    // QDate::weekNumber gives the ISO week and its year, which can differ from the calendar year
    // at the ends of the year.
    if (tipo == DIW || tipo == DIYYY || tipo == DIYY || tipo == DIY || tipo == DI)
        semanaIso = d.weekNumber(&anoIso);
    switch (tipo) {
    case DD1:
        // Qt's Monday 1 to Sunday 7 become Sunday 1 to Saturday 7: Saturday 6 gives 7.
        v = d.dayOfWeek() % 7 + 1;
        return true; // Sunday 1
    case DDD:
        v = d.day();
        return true;
    case DDDD:
        v = d.dayOfYear();
        return true;
    case DMM:
        v = d.month();
        return true;
    case DYYYY:
    case DRRRR:
        v = std::abs(ano);
        return true;
    case DYYY:
        v = std::abs(ano) % 1000;
        return true;
    case DYY:
    case DRR:
        v = std::abs(ano) % 100;
        return true;
    case DY1:
        v = std::abs(ano) % 10;
        return true;
    case DIYYY:
        v = std::abs(anoIso);
        return true;
    case DIYY:
        v = std::abs(anoIso) % 1000;
        return true;
    case DIY:
        v = std::abs(anoIso) % 100;
        return true;
    case DI:
        v = std::abs(anoIso) % 10;
        return true;
    case DIW:
        v = semanaIso;
        return true;
    case DWW:
        v = semanaDoAno(d);
        return true;
    case DW:
        v = (d.day() - 1) / 7 + 1;
        return true;
    case DQ:
        v = (d.month() - 1) / 3 + 1;
        return true;
    case DCC:
        // The century of the year: 2000 is century 20, 2001 century 21.
        v = (std::abs(ano) + 99) / 100;
        return true;
    case DJ:
        v = d.toJulianDay();
        return true;
    case DHH24:
        v = h.hour();
        return true;
    case DHH12:
        // 0 and 12 are both 12; 13 gives 1.
        v = h.hour() % 12 == 0 ? 12 : h.hour() % 12;
        return true;
    case DMI:
        v = h.minute();
        return true;
    case DSS:
        v = h.second();
        return true;
    case DSSSSS:
        // Seconds since midnight, 0 to 86399.
        v = h.msecsSinceStartOfDay() / 1000;
        return true;
    default:
        return false;
    }
}

// Numbers first; names, literals and signed years by kind; TH appended last for any element that
// has a number value.
void escreveElemento(Saida& s, const detail::Elemento& e, QDate d, QTime h) {
    qint64 v = 0;
    // The numeric elements are written through poeNumero with their own width and FM.
    if (numeroDoElemento(e.tipo, d, h, v)) {
        poeNumero(s, v, digitosData(e.tipo), e.fm);
    } else {
        switch (e.tipo) {
        case DLiteral:
            s.put(QStringView(e.texto));
            return;
        case DSYYYY:
            // A blank stands for the plus sign of a positive year.
            s.put(d.year() < 0 ? u'-' : u' ');
            poeNumero(s, std::abs(d.year()), 4, e.fm);
            v = std::abs(d.year());
            break;
        case DSCC:
            s.put(d.year() < 0 ? u'-' : u' ');
            v = (std::abs(d.year()) + 99) / 100;
            poeNumero(s, v, 2, e.fm);
            break;
        case DYVYYY: {
            const int ano = std::abs(d.year());
            v = ano;
            // With FM a year below 1000 is written with no comma; otherwise 2024 gives "2,024"
            // and, without FM, 999 gives "0,999".
            if (ano >= 1000 || !e.fm) {
                poeNumero(s, ano / 1000, 1, true);
                s.put(u',');
                poeNumero(s, ano % 1000, 3, false);
            } else {
                poeNumero(s, ano, 3, true);
            }
            break;
        }
        case DAM:
        case DAMPontos: {
            const bool pm = h.hour() >= 12;
            const char16_t* texto = e.tipo == DAM ? (pm ? u"PM" : u"AM") : (pm ? u"P.M." : u"A.M.");
            // AM and PM follow the element's case: "pm" gives lowercase, "Pm" capitalised.
            poeNome(s, texto, e.caixa == 1 ? 1 : e.caixa, 0);
            return;
        }
        case DMON:
            poeNome(s, kMesesAbrev[d.month() - 1], e.caixa, 0);
            return;
        case DMONTH: {
            const char16_t* nome = kMeses[d.month() - 1];
            poeNome(s, nome, e.caixa, e.fm ? 0 : kLarguraMes);
            return;
        }
        case DDY:
            // dayOfWeek() % 7 makes Sunday index 0, matching the order of kDiasAbrev.
            poeNome(s, kDiasAbrev[d.dayOfWeek() % 7], e.caixa, 0);
            return;
        case DDAY: {
            const char16_t* nome = kDias[d.dayOfWeek() % 7];
            poeNome(s, nome, e.caixa, e.fm ? 0 : kLarguraDia);
            return;
        }
        case DRM: {
            const char16_t* nome = kRomanos[d.month() - 1];
            // Roman months are uppercase unless the element was written in lowercase; "Rm" still
            // writes capitals.
            poeNome(s, nome, e.caixa == 2 ? 2 : 0, e.fm ? 0 : 4);
            return;
        }
        case DX:
            // X writes the session decimal character.
            s.put(kDecimalSessao);
            return;
        default:
            return;
        }
    }
    // An all-uppercase element gets "TH", any other case "th"; DLiteral and the name elements
    // returned above never reach here.
    if (e.th) {
        const char* o = ordinal(v);
        for (int i = 0; o[i]; ++i)
            s.put(e.caixa == 0 ? static_cast<char16_t>(o[i]) : QChar(o[i]).toLower().unicode());
    }
}

// Clears the buffer and writes each element in order; nothing is padded between elements.
void escreveData(Saida& s, const Mascara& m, QDate d, QTime h) {
    s.n = 0;
    for (const detail::Elemento& e : m.elementos)
        escreveElemento(s, e, d, h);
}

// ---- Reading numbers back -------------------------------------------------------

// Which characters a number model may write at all.
bool caractereDoModelo(const ModeloNumero& r, QChar c) {
    // Says only whether the model can write a character somewhere, not where; the position checks
    // come later when the value is written again.
    const char16_t u = c.unicode();
    const bool digito = u >= u'0' && u <= u'9';
    if (u == u' ') return true;
    switch (r.forma) {
    case FHexa:
        return digito || (r.minusculas ? (u >= u'a' && u <= u'f') : (u >= u'A' && u <= u'F'));
    case FRomano:
        return QStringLiteral("IVXLCDM").contains(c.toUpper()) &&
               (r.minusculas ? c.isLower() : c.isUpper());
    default:
        break;
    }
    if (digito) return true;
    // '-' is accepted by every fixed-point or scientific model, since the default sign is a minus
    // on the left.
    if (u == u'-') return true;
    if (u == u'+' &&
        (r.sinal == Sinal::SInicio || r.sinal == Sinal::SFim || r.forma == FCientifica))
        return true;
    if ((u == u'<' || u == u'>') && r.sinal == Sinal::PR) return true;
    if (r.temDecimal && u == r.decimal) return true;
    for (NumEl e : r.inteiros)
        if ((e == NVirgula && u == u',') || (e == NG && u == kGrupoSessao)) return true;
    if (u == u'$' && (r.dolar || r.l)) return true;
    // 'R' comes from the currency symbol "R$" that L writes.
    if (u == u'R' && r.l) return true;
    if (u == u'E' && r.forma == FCientifica) return true;
    return false;
}

// Any other character counts 0, which extraiNumero skips.
int valorRomano(QChar c) {
    switch (c.toUpper().unicode()) {
    case u'I':
        return 1;
    case u'V':
        return 5;
    case u'X':
        return 10;
    case u'L':
        return 50;
    case u'C':
        return 100;
    case u'D':
        return 500;
    case u'M':
        return 1000;
    default:
        return 0;
    }
}

// The value a text of the model holds, read leniently: what matters is
// that the value written again gives the same text.
bool extraiNumero(const ModeloNumero& r, QStringView t, Numero& n) {
    // Gets the digits out without checking their places; leNumeroDoTexto then writes the value
    // again and compares it with the text.
    n = Numero();
    // A numeral smaller than the next one subtracts: "XIV" is 10 - 1 + 5 = 14; a total of zero or
    // less is no value.
    if (r.forma == FRomano) {
        int total = 0;
        for (qsizetype i = 0; i < t.size(); ++i) {
            const int v = valorRomano(t.at(i));
            if (v == 0) continue;
            const int prox = i + 1 < t.size() ? valorRomano(t.at(i + 1)) : 0;
            total += v < prox ? -v : v;
        }
        if (total <= 0) return false;
        n.inteiros = std::to_string(total);
        return true;
    }
    // Multiplies a decimal digit string by 16 and adds each hexadecimal digit: "FF" is 15, then 15
    // × 16 + 15 = 255.
    if (r.forma == FHexa) {
        std::string dec = "0";
        bool algum = false;
        for (QChar c : t) {
            int d = -1;
            const char16_t u = c.toUpper().unicode();
            if (u >= u'0' && u <= u'9') d = u - u'0';
            if (u >= u'A' && u <= u'F') d = u - u'A' + 10;
            if (d < 0) continue;
            algum = true;
            // dec = dec * 16 + d
            int vai = d;
            // Multiplies every decimal digit by 16 from the right, carrying into the next; the
            // carry that remains is put in front.
            for (auto it = dec.rbegin(); it != dec.rend(); ++it) {
                const int x = (*it - '0') * 16 + vai;
                *it = static_cast<char>('0' + x % 10);
                vai = x / 10;
            }
            while (vai > 0) {
                dec.insert(dec.begin(), static_cast<char>('0' + vai % 10));
                vai /= 10;
            }
        }
        if (!algum) return false;
        const auto p = dec.find_first_not_of('0');
        n.inteiros = p == std::string::npos ? std::string() : dec.substr(p);
        return true;
    }
    // Fixed point and scientific: every character other than digits, a minus, '<', E and the
    // decimal character is skipped.
    bool decimal = false, algum = false, expoente = false, expNeg = false;
    int exp = 0;
    for (QChar c : t) {
        const char16_t u = c.unicode();
        if (expoente) {
            if (u == u'-') expNeg = true;
            if (u >= u'0' && u <= u'9') exp = exp * 10 + (u - u'0');
            continue;
        }
        // A '-' or '<' anywhere makes the value negative, whatever its place; writing it again
        // decides whether that place is right.
        if (u == u'-' || u == u'<') n.negativo = true;
        if (u == u'E' && r.forma == FCientifica) {
            expoente = true;
            continue;
        }
        // Only the first decimal character splits integer from decimals; a second one is skipped
        // like any other character.
        if (r.temDecimal && u == r.decimal && !decimal) {
            decimal = true;
            continue;
        }
        // Leading zeros of the integer part are dropped as they come, as in leNumero.
        if (u < u'0' || u > u'9') continue;
        algum = true;
        if (decimal)
            n.decimais += static_cast<char>(u);
        else if (!(n.inteiros.empty() && u == u'0'))
            n.inteiros += static_cast<char>(u);
    }
    // With no digit at all, only a B model reads a value: the zero it writes as blanks.
    if (!algum) {
        // B writes a zero as blanks (and FM as nothing).
        if (!r.b) return false;
        n = Numero();
        return true;
    }
    if (expoente) {
        if (expNeg) exp = -exp;
        // A positive exponent moves decimals into the integer part, as V does.
        if (exp > 0) {
            desloca(n, exp);
        } else if (exp < 0) {
            // Moves -exp digits from the integer part into the fraction.
            const size_t k = static_cast<size_t>(-exp);
            // Pads the integer part with zeros so that k digits can be moved: 1.5E-02 gives "001",
            // decimals "015" and integer "", so 0.015.
            std::string inteiros =
                std::string(k > n.inteiros.size() ? k - n.inteiros.size() : 0, '0') + n.inteiros;
            n.decimais = inteiros.substr(inteiros.size() - k) + n.decimais;
            inteiros.resize(inteiros.size() - k);
            const auto p = inteiros.find_first_not_of('0');
            n.inteiros = p == std::string::npos ? std::string() : inteiros.substr(p);
        }
    }
    // Undoes V: under "99V9" the text "  15" reads as 15 and becomes 1.5.
    if (r.v > 0) {
        // The digits after V are decimals of the value.
        std::string todos =
            std::string(static_cast<size_t>(std::max(0, r.v - static_cast<int>(n.inteiros.size()))),
                        '0') +
            n.inteiros;
        n.decimais = todos.substr(todos.size() - static_cast<size_t>(r.v));
        n.inteiros = todos.substr(0, todos.size() - static_cast<size_t>(r.v));
        const auto p = n.inteiros.find_first_not_of('0');
        n.inteiros = p == std::string::npos ? std::string() : n.inteiros.substr(p);
    }
    return true;
}

// The characters reported as a misplaced sign (Motivo::Sinal) instead of an unknown character.
bool caractereDeSinal(QChar c) {
    return c == u'-' || c == u'+' || c == u'<' || c == u'>';
}

// The commonest number masks (0000, FM000000000.00) write a digit in every
// position: a text of theirs is read in one pass. Anything that does not
// read so is left to the full reading, which also says why.
bool soZerosNoModelo(const ModeloNumero& r) {
    // Every position a 0, no decimals or only 0 decimals, default sign and nothing else: each
    // value is written with a digit in every position.
    if (r.forma != FPonto || r.b || r.dolar || r.l || r.sinal != Sinal::Nenhum || r.v > 0 ||
        r.posicoes == 0)
        return false;
    for (NumEl e : r.inteiros)
        if (e != N0) return false;
    for (NumEl e : r.casas)
        if (e != N0) return false;
    return true;
}

// Reads without writing back: the width must be exact, a blank or '-' first without FM, an
// optional '-' with FM, then digits with the decimal character only at its place. Any mismatch
// returns false.
bool leZerosDireto(const ModeloNumero& r, QStringView t, Valor* valor) {
    const qsizetype casas = static_cast<qsizetype>(r.casas.size());
    // Characters after the sign: "FM000000000.00" has 9 + 1 + 2 = 12, so "000001234.50" reads
    // 1234.5.
    const qsizetype digitos = r.posicoes + (r.temDecimal ? 1 + casas : 0);
    qsizetype i = 0;
    bool negativo = false;
    // "0000" without FM takes exactly 5 characters: " 0042" or "-0042".
    if (!r.fm) {
        if (t.size() != digitos + 1 || (t.at(0) != u' ' && t.at(0) != u'-')) return false;
        negativo = t.at(0) == u'-';
        i = 1;
    } else {
        // With FM the minus is optional and takes no place when absent.
        negativo = t.startsWith(u'-');
        i = negativo ? 1 : 0;
        if (t.size() != digitos + i) return false;
    }
    for (qsizetype k = 0; k < digitos; ++k) {
        const char16_t c = t.at(i + k).unicode();
        // The decimal character sits right after the integer positions; every other place needs an
        // ASCII digit.
        if (r.temDecimal && k == r.posicoes) {
            if (c != r.decimal) return false;
        } else if (c < u'0' || c > u'9') {
            return false;
        }
    }
    // The check alone runs when no value is asked for; the value is built only when `valor` is
    // given.
    if (valor) {
        Numero n;
        n.negativo = negativo;
        for (qsizetype k = 0; k < r.posicoes; ++k) {
            const char c = static_cast<char>(t.at(i + k).unicode());
            if (!(n.inteiros.empty() && c == '0')) n.inteiros += c;
        }
        for (qsizetype k = 0; k < casas; ++k)
            n.decimais += static_cast<char>(t.at(i + r.posicoes + 1 + k).unicode());
        *valor = Valor::deNumero(textoDoNumero(n));
    }
    return true;
}

// Tries the one-pass reading, then rejects overflow, empty text, unknown characters and wrong
// width; otherwise it extracts a value and writes it again, and a text equal to what the model
// writes is accepted.
Leitura leNumeroDoTexto(const Mascara& m, QStringView t, Valor* valor) {
    ModeloNumero reserva;
    const ModeloNumero& r = modeloNumero(m, reserva);
    Leitura l;
    // A false from the fast path is not a refusal: the text then goes through the full reading,
    // which says why.
    if (soZerosNoModelo(r) && leZerosDireto(r, t, valor)) return l;
    const int w = larguraSemFm(r);
    // A text of only # across the width without FM is what an overflow writes, so it is reported
    // as such.
    if (!t.isEmpty() && t.size() == w &&
        std::all_of(t.begin(), t.end(), [](QChar c) { return c == u'#'; })) {
        l.motivo = Motivo::Transbordo;
        return l;
    }
    // Only FM with B writes nothing, for zero; any other model never writes an empty text.
    if (t.isEmpty() && !(r.fm && r.b)) {
        l.motivo = Motivo::Vazio;
        return l;
    }
    // The first character the model can never write is reported at its 1-based position.
    for (qsizetype i = 0; i < t.size(); ++i)
        if (!caractereDoModelo(r, t.at(i))) {
            l.motivo = caractereDeSinal(t.at(i)) ? Motivo::Sinal : Motivo::Caractere;
            l.posicao = static_cast<int>(i) + 1;
            return l;
        }
    // Without FM every value has the same width, so a text of another width cannot match.
    if (!r.fm && t.size() != w) {
        l.motivo = Motivo::Largura;
        return l;
    }
    Numero n;
    // No value could be taken (no digit in a model without B, or Roman letters summing to
    // nothing).
    if (!extraiNumero(r, t, n)) {
        l.motivo = Motivo::Vazio;
        return l;
    }
    Saida s;
    // The value is written with the same model, so any difference from the text marks a misplaced
    // part.
    escreveNumero(s, r, n);
    // Equal texts accept the value, stored in canonical form.
    if (s.vista() == t) {
        if (valor) *valor = Valor::deNumero(textoDoNumero(n));
        return l;
    }
    // The text the model would have written goes into the message as the expected one.
    l.esperado = s.texto();
    // A sign the model writes elsewhere (or never) is told as such.
    for (qsizetype i = 0; i < t.size(); ++i)
        if (caractereDeSinal(t.at(i)) && (i >= s.n || s.c[i] != t.at(i).unicode())) {
            l.motivo = Motivo::Sinal;
            l.posicao = static_cast<int>(i) + 1;
            return l;
        }
    // Otherwise the first differing character is reported: the index after the common prefix,
    // 1-based.
    l.motivo = Motivo::NaoCorresponde;
    qsizetype i = 0;
    while (i < t.size() && i < s.n && s.c[i] == t.at(i).unicode())
        ++i;
    l.posicao = static_cast<int>(i) + 1;
    return l;
}

// ---- Reading dates back -----------------------------------------------------------

struct PartesData {
    // -1: not in the text.
    int ano = -1, ano2 = -1, ano2rr = -1, ano3 = -1, ano1 = -1, mes = -1, dia = -1, diaDoAno = -1;
    // A Julian day needs more than an int's digits, so it is kept in a qint64 with its own -1.
    qint64 juliano = -1;
    int diaSemana = -1, hora24 = -1, hora12 = -1, pm = -1, minuto = -1, segundo = -1;
    int segundosDoDia = -1;
    // Set by a '-' before SYYYY or SCC; leDataDoTexto makes the completed year negative.
    bool negativo = false;
};

// The state shared by the recursive reading of one text: the mask, the text, the spans found, the
// best failure, and the parts of the reading that reached the end.
struct LeituraData {
    const Mascara* m;
    // Element spans are indices into this view, used when writing the elements again.
    QStringView t;
    // Where each element begins and ends in the text, for the check that
    // writes them again.
    QVarLengthArray<std::pair<int, int>, 32> trechos;
    Leitura melhor; // the failure that got furthest
    // Text position of the best failure so far (0-based); -1 until a first failure.
    int alcance = -1;
    PartesData achado;
    // Set once a reading reaches the end; every branch then stops, so the first complete reading
    // is kept.
    bool ok = false;
};

// Keeps only the failure furthest into the text; one at the same position leaves the first in
// place, and the stored position is 1-based.
void falhaData(LeituraData& ld, Motivo motivo, int pos) {
    if (pos > ld.alcance) {
        ld.alcance = pos;
        ld.melhor = Leitura();
        ld.melhor.motivo = motivo;
        ld.melhor.posicao = pos + 1;
    }
}

// A part read twice must agree: "DD ... DD" with two different days fails here.
bool guarda(int& campo, int valor) {
    if (campo >= 0 && campo != valor) return false;
    campo = valor;
    return true;
}

// Range of each number read, tested before it is kept; values are never negative since they come
// from digits, and unlisted kinds accept anything.
bool faixa(int tipo, qint64 v) {
    switch (tipo) {
    case DD1:
        return v >= 1 && v <= 7;
    case DDD:
        return v >= 1 && v <= 31;
    case DDDD:
        return v >= 1 && v <= 366;
    case DMM:
        return v >= 1 && v <= 12;
    case DHH12:
        return v >= 1 && v <= 12;
    case DHH24:
        return v <= 23;
    case DMI:
    case DSS:
        return v <= 59;
    case DSSSSS:
        return v <= 86399;
    case DQ:
        return v >= 1 && v <= 4;
    case DW:
        return v >= 1 && v <= 5;
    case DWW:
    case DIW:
        return v >= 1 && v <= 53;
    case DCC:
        return v >= 1;
    case DJ:
        return v >= 1;
    default:
        return true;
    }
}

// Stores a number in its part; SYYYY and Y,YYY share the full year with YYYY and RRRR, so a mask
// giving the year twice must agree.
bool registra(PartesData& p, int tipo, qint64 v) {
    switch (tipo) {
    case DD1:
        return guarda(p.diaSemana, static_cast<int>(v));
    case DDD:
        return guarda(p.dia, static_cast<int>(v));
    case DDDD:
        return guarda(p.diaDoAno, static_cast<int>(v));
    case DMM:
        return guarda(p.mes, static_cast<int>(v));
    case DYYYY:
    case DRRRR:
    case DSYYYY:
    case DYVYYY:
        return guarda(p.ano, static_cast<int>(v));
    case DYYY:
        return guarda(p.ano3, static_cast<int>(v));
    case DYY:
        return guarda(p.ano2, static_cast<int>(v));
    case DRR:
        return guarda(p.ano2rr, static_cast<int>(v));
    case DY1:
        return guarda(p.ano1, static_cast<int>(v));
    case DHH24:
        return guarda(p.hora24, static_cast<int>(v));
    case DHH12:
        return guarda(p.hora12, static_cast<int>(v));
    case DMI:
        return guarda(p.minuto, static_cast<int>(v));
    case DSS:
        return guarda(p.segundo, static_cast<int>(v));
    case DSSSSS:
        return guarda(p.segundosDoDia, static_cast<int>(v));
    case DJ:
        // Julian days are 64-bit, so the comparison is done here rather than through guarda.
        if (p.juliano >= 0 && p.juliano != v) return false;
        p.juliano = v;
        return true;
    default:
        return true; // Q, W, WW, IW, CC, ISO years: checked against the date once it is known
    }
}

// A name of `nomes` at the start of `t`, in the element's case and padding.
int casaNome(QStringView t, const char16_t* const* nomes, int quantos, const detail::Elemento& e,
             int largura, int& indice) {
    // Writes each name with the element's case and padding and takes the first one the text starts
    // with; returns the characters consumed, or -1.
    for (int i = 0; i < quantos; ++i) {
        Saida s;
        poeNome(s, nomes[i], e.caixa, e.fm ? 0 : largura);
        // Without FM the padded name must be present, so "MAIO" alone does not match MONTH there.
        if (t.startsWith(s.vista())) {
            indice = i;
            return s.n;
        }
    }
    return -1;
}

// Declared ahead because continua and leElementos call each other, one level per element.
void leElementos(LeituraData& ld, size_t k, int pos, PartesData p);

// Records the element's span and goes on with the next element from where it ended.
void continua(LeituraData& ld, size_t k, int pos, int fim, const PartesData& p) {
    ld.trechos[static_cast<qsizetype>(k)] = {pos, fim};
    leElementos(ld, k + 1, fim, p);
}

// Counts the ASCII digits at `pos` up to the element's width; without FM all must be there, with
// FM each shorter reading is tried too, longest first.
void leNumeroData(LeituraData& ld, size_t k, int pos, const PartesData& p, int maxDigitos) {
    const detail::Elemento& e = ld.m->elementos[k];
    const QStringView t = ld.t;
    // Only ASCII digits count: isDigit alone would also accept other scripts' digits.
    int disponiveis = 0;
    while (pos + disponiveis < t.size() && disponiveis < maxDigitos &&
           t.at(pos + disponiveis).isDigit() && t.at(pos + disponiveis).unicode() < 128)
        ++disponiveis;
    // With FM one digit is enough, without FM the whole width.
    const int menor = e.fm ? 1 : maxDigitos;
    // FM writes no leading zero.
    if (e.fm && disponiveis > 1 && t.at(pos) == u'0') falhaData(ld, Motivo::Caractere, pos);
    // Too few digits: a text that ended is too short, any other character is wrong at that place.
    if (disponiveis < menor) {
        falhaData(ld, pos + disponiveis < t.size() ? Motivo::Caractere : Motivo::Largura,
                  pos + disponiveis);
        return;
    }
    // With FM a number has no leading zero and may be shorter: the longest
    // reading first, the others on backtracking.
    for (int n = disponiveis; n >= menor && !ld.ok; --n) {
        // With FM a reading of several digits cannot start with 0: for "05" only "0" is tried,
        // which then fails DD's range.
        if (e.fm && n > 1 && t.at(pos) == u'0') continue;
        qint64 v = 0;
        for (int i = 0; i < n; ++i)
            v = v * 10 + (t.at(pos + i).unicode() - u'0');
        // A number out of range fails this length only; a shorter reading may still fit.
        if (!faixa(e.tipo, v)) {
            falhaData(ld, Motivo::ForaDaFaixa, pos);
            continue;
        }
        int fim = pos + n;
        // TH must follow in the element's case: uppercase for an all-uppercase element, lowercase
        // otherwise.
        if (e.th) {
            const char* o = ordinal(v);
            QString esperado = QString::fromLatin1(o);
            if (e.caixa != 0) esperado = esperado.toLower();
            if (!t.mid(fim).startsWith(esperado)) {
                falhaData(ld, Motivo::Caractere, fim);
                continue;
            }
            fim += 2;
        }
        // Each try works on its own copy, so a failed branch leaves the parts of the others
        // untouched.
        PartesData q = p;
        if (!registra(q, e.tipo, v)) {
            falhaData(ld, Motivo::Inconsistente, pos);
            continue;
        }
        // Goes on with the next element; if that fails, the loop tries the next shorter length.
        continua(ld, k, pos, fim, q);
    }
}

// Reads element k at `pos`, depth first; a reading that reaches the last element with the text
// used up is kept, and all others record their failure.
void leElementos(LeituraData& ld, size_t k, int pos, PartesData p) {
    if (ld.ok) return;
    const QStringView t = ld.t;
    if (k == ld.m->elementos.size()) {
        // Text left after the last element makes the text longer than the mask writes.
        if (pos < t.size()) {
            falhaData(ld, Motivo::Largura, pos);
            return;
        }
        ld.ok = true;
        ld.achado = p;
        return;
    }
    const detail::Elemento& e = ld.m->elementos[k];
    const QStringView resto = t.mid(pos);
    const int d = digitosData(e.tipo);
    // Plain numbers go to leNumeroData; the remaining elements are handled below.
    if (d > 0) return leNumeroData(ld, k, pos, p, d);
    int indice = -1, n = -1;
    switch (e.tipo) {
    case DLiteral:
        // A mismatching literal is reported at its first differing character, as a wrong width
        // when the text ended there.
        if (!resto.startsWith(QStringView(e.texto))) {
            qsizetype i = 0;
            while (i < resto.size() && i < e.texto.size() && resto.at(i) == e.texto.at(i))
                ++i;
            falhaData(ld, pos + i < t.size() ? Motivo::Caractere : Motivo::Largura,
                      pos + static_cast<int>(i));
            return;
        }
        return continua(ld, k, pos, pos + static_cast<int>(e.texto.size()), p);
    case DSYYYY:
    case DSCC: {
        // The sign position holds a blank or '-' only; a '+' is reported as a misplaced sign.
        if (resto.isEmpty() || (resto.at(0) != u' ' && resto.at(0) != u'-')) {
            falhaData(ld, Motivo::Sinal, pos);
            return;
        }
        // The digits read as a year (or a century, checked by writing the
        // date again).
        PartesData q = p;
        q.negativo = resto.at(0) == u'-';
        // Read the digits in place of this element.
        const int max = e.tipo == DSYYYY ? 4 : 2;
        int disponiveis = 0;
        // The digits follow the sign, up to 4 for SYYYY and 2 for SCC; with FM fewer are accepted.
        while (disponiveis + 1 < resto.size() && disponiveis < max &&
               resto.at(disponiveis + 1).isDigit())
            ++disponiveis;
        if (disponiveis < (e.fm ? 1 : max)) {
            falhaData(ld, Motivo::Largura, pos + 1 + disponiveis);
            return;
        }
        qint64 v = 0;
        for (int i = 0; i < disponiveis; ++i)
            v = v * 10 + (resto.at(i + 1).unicode() - u'0');
        // Only the year is stored; a century is checked when the date is written again.
        if (e.tipo == DSYYYY && !registra(q, DYYYY, v)) {
            falhaData(ld, Motivo::Inconsistente, pos);
            return;
        }
        return continua(ld, k, pos, pos + 1 + disponiveis, q);
    }
    case DYVYYY: {
        // d,ddd
        if (resto.size() < 5 || !resto.at(0).isDigit() || resto.at(1) != u',' ||
            !resto.at(2).isDigit() || !resto.at(3).isDigit() || !resto.at(4).isDigit()) {
            falhaData(ld, Motivo::Caractere, pos);
            return;
        }
        // Exactly one digit, a comma and three digits: "2,024" reads 2024.
        const int v = (resto.at(0).unicode() - u'0') * 1000 + (resto.at(2).unicode() - u'0') * 100 +
                      (resto.at(3).unicode() - u'0') * 10 + (resto.at(4).unicode() - u'0');
        PartesData q = p;
        if (!registra(q, DYYYY, v)) {
            falhaData(ld, Motivo::Inconsistente, pos);
            return;
        }
        return continua(ld, k, pos, pos + 5, q);
    }
    case DAM:
    case DAMPontos: {
        // AM is tried before PM, each written with the element's case, and the first that starts
        // the text is taken.
        for (int pm = 0; pm < 2; ++pm) {
            Saida s;
            const char16_t* texto = e.tipo == DAM ? (pm ? u"PM" : u"AM") : (pm ? u"P.M." : u"A.M.");
            poeNome(s, texto, e.caixa, 0);
            if (resto.startsWith(s.vista())) {
                PartesData q = p;
                // pm is 0 or 1; a second AM/PM element must agree with the first.
                if (!guarda(q.pm, pm)) {
                    falhaData(ld, Motivo::Inconsistente, pos);
                    return;
                }
                return continua(ld, k, pos, pos + s.n, q);
            }
        }
        falhaData(ld, Motivo::Caractere, pos);
        return;
    }
    case DMON:
        // Three-letter month names carry no padding whatever the FM state.
        n = casaNome(resto, kMesesAbrev, 12, e, 3, indice);
        break;
    case DMONTH:
        n = casaNome(resto, kMeses, 12, e, kLarguraMes, indice);
        break;
    // Roman months are prefixes of each other (VII and VIII), so the longest that matches is taken
    // instead of the first.
    case DRM: {
        // The longest numeral first: VIII before VII, III before II.
        int melhor = -1;
        for (int i = 0; i < 12; ++i) {
            Saida s;
            poeNome(s, kRomanos[i], e.caixa == 2 ? 2 : 0, e.fm ? 0 : 4);
            // n starts at -1, so any match replaces it; the longest wins.
            if (resto.startsWith(s.vista()) && s.n > n) {
                n = s.n;
                melhor = i;
            }
        }
        indice = melhor;
        break;
    }
    case DDY:
        n = casaNome(resto, kDiasAbrev, 7, e, 3, indice);
        break;
    case DDAY:
        n = casaNome(resto, kDias, 7, e, kLarguraDia, indice);
        break;
    case DX:
        // X reads only the session decimal character.
        if (!resto.startsWith(kDecimalSessao)) {
            falhaData(ld, Motivo::Caractere, pos);
            return;
        }
        return continua(ld, k, pos, pos + 1, p);
    default:
        // Elements with no reader here (era names, DL, DS, TS, E, EE, YEAR) fail at their
        // position.
        falhaData(ld, Motivo::Caractere, pos);
        return;
    }
    if (n < 0) {
        // A name without the padding a name without FM always has.
        int sem = -1;
        // A name without FM that matches once its padding is ignored is reported as a wrong width
        // instead of a wrong character.
        if (!e.fm && (e.tipo == DMONTH || e.tipo == DDAY)) {
            detail::Elemento semFm = e;
            semFm.fm = true;
            int i = -1;
            sem = e.tipo == DMONTH ? casaNome(resto, kMeses, 12, semFm, 0, i)
                                   : casaNome(resto, kDias, 7, semFm, 0, i);
        }
        falhaData(ld, sem > 0 ? Motivo::Largura : Motivo::Caractere, pos);
        return;
    }
    PartesData q = p;
    // Names give 1-based numbers: months 1 to 12, weekdays Sunday 1, the same numbering D uses.
    const bool ok = e.tipo == DDY || e.tipo == DDAY ? guarda(q.diaSemana, indice + 1)
                                                    : guarda(q.mes, indice + 1);
    if (!ok) {
        falhaData(ld, Motivo::Inconsistente, pos);
        return;
    }
    continua(ld, k, pos, pos + n, q);
}

int diasNoMes(int mes, int ano) {
    // With the year unknown (a negative argument) February has 29 days, and any other month its
    // days in a non-leap year.
    if (ano < 0) return mes == 2 ? 29 : QDate(2001, mes, 1).daysInMonth();
    return QDate(ano, mes, 1).daysInMonth();
}

// Dates and times of fixed digits and punctuation only (DD/MM/YYYY,
// HH24:MI:SS, DDMMYYYY...), each element once: read in one pass. Anything
// else, and any text that does not read so, goes to the full reading.
bool leDataDireto(const Mascara& m, QStringView t, Valor* valor) {
    // Handles only DD, MM, YYYY, HH24, MI, SS and literals, each at most once, with no FM or TH;
    // anything else returns false and the full reading takes over.
    int dia = -1, mes = -1, ano = -1, hora = -1, minuto = -1, segundo = -1;
    qsizetype pos = 0;
    for (const detail::Elemento& e : m.elementos) {
        if (e.tipo == DLiteral) {
            if (!t.mid(pos).startsWith(QStringView(e.texto))) return false;
            pos += e.texto.size();
            continue;
        }
        // Points at the part this element fills, so a repeated element can be caught below.
        int* campo = nullptr;
        switch (e.tipo) {
        case DDD:
            campo = &dia;
            break;
        case DMM:
            campo = &mes;
            break;
        case DYYYY:
            campo = &ano;
            break;
        case DHH24:
            campo = &hora;
            break;
        case DMI:
            campo = &minuto;
            break;
        case DSS:
            campo = &segundo;
            break;
        default:
            return false;
        }
        // FM, TH or a repeated element make the text unfit for one pass.
        if (e.fm || e.th || *campo >= 0) return false;
        const int n = digitosData(e.tipo);
        // Each element has its fixed number of digits and must find them all.
        if (pos + n > t.size()) return false;
        int v = 0;
        for (int k = 0; k < n; ++k) {
            const char16_t c = t.at(pos + k).unicode();
            if (c < u'0' || c > u'9') return false;
            v = v * 10 + (c - u'0');
        }
        // A month of 13 or a day of 32 is left to the full reading, which reports it properly.
        if (!faixa(e.tipo, v)) return false;
        *campo = v;
        pos += n;
    }
    // Text left over after the last element is left to the full reading as well.
    if (pos != t.size()) return false;
    // A date mask without every one of day, month and year needs the current date: the full
    // reading completes it.
    const bool data = dia >= 0 || mes >= 0 || ano >= 0;
    if (data && (dia < 0 || mes < 0 || ano < 0))
        return false; // TO_DATE's defaults: the full reading
    // A time-only mask has no date; 2000-01-01 only stands in for the validity check. A 31/04 date
    // fails isValid and goes to the full reading.
    const QDate d = data ? QDate(ano, mes, dia) : QDate(2000, 1, 1);
    if (!d.isValid()) return false;
    if (valor) {
        // Time parts the mask does not have are zero.
        const QTime h(std::max(hora, 0), std::max(minuto, 0), std::max(segundo, 0));
        switch (m.tipo) {
        case TipoMascara::Hora:
            *valor = Valor::deHora(h);
            break;
        case TipoMascara::DataHora:
            *valor = Valor::deDataHora(QDateTime(d, h));
            break;
        default:
            *valor = Valor::deData(d);
            break;
        }
    }
    return true;
}

// One-pass reading first; otherwise the backtracking reading, completion of the year from today,
// day-in-month check, building of the date and time, and the check that writes every element again
// and compares.
Leitura leDataDoTexto(const Mascara& m, QStringView t, Valor* valor) {
    // A success of the fast path leaves the Leitura at its default, which means no failure.
    if (leDataDireto(m, t, valor)) return Leitura();
    LeituraData ld;
    ld.m = &m;
    ld.t = t;
    // One span per element, filled by continua as the reading goes forward.
    ld.trechos.resize(static_cast<qsizetype>(m.elementos.size()));
    // Starts at the first element and position 0 with every part unknown.
    leElementos(ld, 0, 0, PartesData());
    if (!ld.ok) {
        // Any failure on an empty text is reported as empty, whatever the furthest failure was.
        if (t.isEmpty()) ld.melhor = Leitura{Motivo::Vazio, 0, {}};
        return ld.melhor;
    }
    PartesData p = ld.achado;
    // Today only when the text leaves the year or the month to it: asking
    // the clock is dearer than reading a whole date.
    const bool anoCurto = p.ano2 >= 0 || p.ano2rr >= 0 || p.ano3 >= 0 || p.ano1 >= 0;
    // The clock is asked only to complete a short year, or to fill a missing year or month in a
    // value asked for.
    const bool precisaHoje = (p.ano < 0 && anoCurto) || (valor && m.tipo != TipoMascara::Hora &&
                                                         p.juliano < 0 && (p.ano < 0 || p.mes < 0));
    // hoje is only read where precisaHoje was true, so its null value is never used.
    const QDate hoje = precisaHoje ? QDate::currentDate() : QDate();
    // The year, as TO_DATE completes it.
    int ano = p.ano;
    // YY takes the current century: with the current century at 20, YY 85 gives 2085.
    if (ano < 0 && p.ano2 >= 0) ano = hoje.year() / 100 * 100 + p.ano2;
    if (ano < 0 && p.ano2rr >= 0) {
        // RR: 00-49 this century when the current year ends in 00-49, the
        // next one otherwise; 50-99 the other way round.
        const int seculo = hoje.year() / 100 * 100, atual = hoje.year() % 100;
        // With the current year ending in 30, RR 75 goes back a century (to 1975 in century 20)
        // and RR 10 stays (2010).
        ano = seculo + p.ano2rr;
        if (p.ano2rr < 50 && atual >= 50) ano += 100;
        if (p.ano2rr >= 50 && atual < 50) ano -= 100;
    }
    // YYY takes the current millennium, Y the current decade.
    if (ano < 0 && p.ano3 >= 0) ano = hoje.year() / 1000 * 1000 + p.ano3;
    if (ano < 0 && p.ano1 >= 0) ano = hoje.year() / 10 * 10 + p.ano1;
    // A minus read before SYYYY or SCC turns the year negative; year 0 stays 0.
    if (p.negativo && ano > 0) ano = -ano;
    // The year counts as given when the text had one, even a negative one.
    const bool anoDado = ano >= 0 || p.negativo;
    Leitura l;
    // Day and month: a 31 in a 30-day month is no date whatever the year.
    if (p.mes > 0 && p.dia > 0 && p.dia > diasNoMes(p.mes, anoDado ? ano : -1)) {
        // A day beyond the month's days is no date, reported at the DD element's position; 29/02
        // with no year passes here.
        l.motivo = Motivo::DataInexistente;
        for (size_t k = 0; k < m.elementos.size(); ++k)
            if (m.elementos[k].tipo == DDD)
                l.posicao = ld.trechos[static_cast<qsizetype>(k)].first + 1;
        return l;
    }
    QDate data;
    // A Julian day wins over day, month and year, and those over day of the year.
    if (p.juliano >= 0) {
        data = QDate::fromJulianDay(p.juliano);
    } else if (anoDado && p.mes > 0 && p.dia > 0) {
        data = QDate(ano, p.mes, p.dia);
    } else if (anoDado && p.diaDoAno > 0) {
        // Day of the year counts from 1 January: DDD 366 in a 365-day year lands on the next year
        // and is rejected.
        data = QDate(ano, 1, 1).addDays(p.diaDoAno - 1);
        if (data.year() != ano) {
            l.motivo = Motivo::DataInexistente;
            return l;
        }
    }
    int hora = p.hora24;
    // HH12 with AM/PM gives the 24-hour: 12 AM is 0, 12 PM 12, 3 PM 15; HH12 without AM/PM leaves
    // the hour unknown.
    if (hora < 0 && p.hora12 > 0 && p.pm >= 0) hora = p.hora12 % 12 + (p.pm ? 12 : 0);
    // SSSSS fills hour, minute and second only where no element gave them.
    if (hora < 0 && p.segundosDoDia >= 0) hora = p.segundosDoDia / 3600;
    int minuto = p.minuto >= 0 ? p.minuto : p.segundosDoDia >= 0 ? p.segundosDoDia / 60 % 60 : -1;
    int segundo = p.segundo >= 0 ? p.segundo : p.segundosDoDia >= 0 ? p.segundosDoDia % 60 : -1;
    // Decides which time elements can be checked below.
    const bool horaDada = hora >= 0;
    // Every element written again from what was read must give its own
    // text back: a weekday of another date, a PM of a morning hour, a
    // quarter of another month are told here.
    const QTime tempo(std::max(hora, 0), std::max(minuto, 0), std::max(segundo, 0));
    // Writes each element again from the parts read: a Saturday named for a Friday date is
    // reported at the DY element, with the name the date really has as expected text.
    for (size_t k = 0; k < m.elementos.size(); ++k) {
        const detail::Elemento& e = m.elementos[k];
        const bool deData = elementoDeData(e.tipo);
        const bool deHora = elementoDeHora(e.tipo);
        // Date elements are checked only once a full date is known; a partial one is completed
        // later but not checked.
        if (deData && !data.isValid()) continue;
        if (deHora) {
            // Minutes and seconds can be checked without the hour; HH, AM/PM and SSSSS cannot.
            const bool precisaHora = e.tipo != DMI && e.tipo != DSS;
            if (precisaHora && !horaDada) continue;
            // SSSSS needs minute and second as well, since all three are written from the same
            // time.
            if (e.tipo == DSSSSS && (minuto < 0 || segundo < 0)) continue;
        }
        // Literals and elements with no writer were matched while reading and need no second
        // check.
        if (!deData && !deHora) continue;
        Saida s;
        // The date placeholder reaches only time elements, since date elements were skipped when
        // no date was valid.
        escreveElemento(s, e, data.isValid() ? data : QDate(2000, 1, 1), tempo);
        const auto [ini, fim] = ld.trechos[static_cast<qsizetype>(k)];
        // Any difference is reported at the start of the element's span, with what it should have
        // read.
        if (s.vista() != t.mid(ini, fim - ini)) {
            l.motivo = Motivo::Inconsistente;
            l.posicao = ini + 1;
            l.esperado = s.texto();
            return l;
        }
    }
    if (valor) {
        // The date built from the text, or completed as TO_DATE would complete it.
        QDate d = data;
        if (!d.isValid() && m.tipo != TipoMascara::Hora) {
            // TO_DATE's defaults: this year, this month, the 1st.
            const int a = anoDado ? ano : hoje.year();
            const int me = p.mes > 0 ? p.mes : hoje.month();
            // Without a day the 1st is taken; a given day is capped at the month's last day.
            d = QDate(a, me, p.dia > 0 ? std::min(p.dia, diasNoMes(me, a)) : 1);
        }
        switch (m.tipo) {
        case TipoMascara::Hora:
            *valor = Valor::deHora(tempo);
            break;
        case TipoMascara::DataHora:
            *valor = Valor::deDataHora(QDateTime(d, tempo));
            break;
        default:
            *valor = Valor::deData(d);
            break;
        }
    }
    return l;
}

// ---- Reading a mask -----------------------------------------------------------------

Mascara invalida(Mascara m, ErroMascara erro, int posicao, const QString& trecho) {
    // Resets everything an invalid mask must not carry: widths, FM-derived flags via modelada, and
    // the element list.
    m.tipo = TipoMascara::Invalida;
    m.erro = erro;
    m.posicaoErro = posicao;
    m.trechoErro = trecho;
    m.largura = m.larguraMinima = 0;
    m.larguraFixa = false;
    // An invalid mask is not reported as not modelled: only its refusal is told.
    m.modelada = true;
    m.elementos.clear();
    return m;
}

// A number model's widths, from what it writes for its extremes.
void largurasNumero(Mascara& m) {
    // Copies what other code reads from the model into the mask: FM, the sign position, integer
    // and decimal positions, and whether the mask writes only zeros.
    ModeloNumero reserva;
    const ModeloNumero& r = modeloNumero(m, reserva);
    m.fm = r.fm;
    // Without FM a default sign keeps a position on the left for a minus, which avisoMascara
    // reports.
    m.reservaSinal = !r.fm && r.sinal == Sinal::Nenhum && r.forma != FRomano;
    // V's digits are decimals of the value, so they do not count as integer positions.
    m.posicoesInteiras = r.posicoes - r.v;
    m.decimais = static_cast<int>(r.casas.size());
    m.ponto = r.temDecimal;
    // Only a run of 0 with nothing else, such as "0000", counts as zeros only.
    m.soZeros = r.forma == FPonto && !r.fm && r.posicoes > 0 && r.primeiroZero == 0 &&
                r.casas.empty() && r.v == 0 &&
                r.inteiros.size() == static_cast<size_t>(r.posicoes) && !r.dolar && !r.l;
    // A mask without a writer has no known width.
    if (!m.modelada) {
        m.largura = m.larguraMinima = 0;
        m.larguraFixa = false;
        return;
    }
    // Without FM every value has the width larguraSemFm computes.
    if (!r.fm) {
        m.largura = m.larguraMinima = larguraSemFm(r);
        m.larguraFixa = true;
        return;
    }
    // With FM: zero and the largest value the positions hold.
    Numero zero, maior;
    // With FM the width depends on the value, so zero and the largest value are written and their
    // widths compared.
    switch (r.forma) {
    case FRomano:
        maior.inteiros = "3888"; // MMMDCCCLXXXVIII
        // Roman zero overflows, so 1 ("I") stands for the shortest numeral.
        zero.inteiros = "1";
        break;
    case FHexa: {
        // 16^n - 1, written in decimal
        std::string d = "1";
        // Computes 16 to the power of the X positions in decimal digits, multiplying by 16 each
        // time: 2 positions give "256".
        for (int i = 0; i < r.hexa; ++i) {
            int vai = 0;
            for (auto it = d.rbegin(); it != d.rend(); ++it) {
                const int x = (*it - '0') * 16 + vai;
                *it = static_cast<char>('0' + x % 10);
                vai = x / 10;
            }
            while (vai > 0) {
                d.insert(d.begin(), static_cast<char>('0' + vai % 10));
                vai /= 10;
            }
        }
        // Subtracts 1 by borrowing across trailing zeros: "256" becomes "255".
        int k = static_cast<int>(d.size()) - 1;
        while (d[static_cast<size_t>(k)] == '0')
            d[static_cast<size_t>(k--)] = '9';
        --d[static_cast<size_t>(k)];
        // A leading zero left by the borrow is dropped.
        maior.inteiros = d.front() == '0' ? d.substr(1) : d;
        break;
    }
    default:
        // Fills every position with 9, V's digits as decimals: "FM99V9" gives 99.9, written as
        // 999.
        maior.inteiros = std::string(static_cast<size_t>(std::max(0, r.posicoes - r.v)), '9');
        maior.decimais =
            std::string(static_cast<size_t>(r.casas.size() + static_cast<size_t>(r.v)), '9');
        // A model with no digit position left still gets a single 9 to write.
        if (maior.inteiros.empty() && maior.decimais.empty()) maior.inteiros = "9";
        break;
    }
    Saida a, b;
    escreveNumero(a, r, zero);
    escreveNumero(b, r, maior);
    // Under "FM999.99" zero writes "0." and the largest value "999.99", so the width is 2 to 6.
    m.largura = std::max(a.n, b.n);
    m.larguraMinima = std::min(a.n, b.n);
    m.larguraFixa = a.n == b.n;
}

// The characters a number model usually starts with, used to break a tie between the two readings.
bool pareceNumero(QChar c) {
    return QStringLiteral("09.,$").contains(c);
}

} // namespace

// A run of X is a text mask; any other text is read as both kinds and the valid one is kept, the
// number reading when both are valid.
Mascara analisaMascara(const QString& texto) {
    Mascara m;
    m.texto = texto;
    // An empty mask keeps its default kind (handled as Vazia by the callers) and has no fixed
    // width.
    if (texto.isEmpty()) {
        m.larguraFixa = false;
        return m;
    }
    // Longer than the FORMATO column is refused before any reading, with the length as the
    // reported text.
    if (texto.size() > kTamanhoMascara)
        return invalida(m, ErroMascara::LongaDemais, 0, QString::number(texto.size()));
    // The ERP's own text masks: a run of capital X.
    if (texto.at(0) == u'X') {
        // Any character other than a capital X after the first is refused at its 1-based position.
        for (int i = 1; i < texto.size(); ++i)
            if (texto.at(i) != u'X')
                return invalida(m, ErroMascara::TextoMisturado, i + 1, texto.at(i));
        m.tipo = TipoMascara::Texto;
        // A text mask is a maximum: shorter texts fit, and preencheFixo pads them.
        m.largura = static_cast<int>(texto.size());
        m.larguraMinima = 0;
        m.larguraFixa = false;
        return m;
    }
    // The server reads the mask as a number or a datetime model by the kind
    // of the value; a mask is whichever it can be. When it is neither, what
    // is said is the refusal of the reading that went further.
    Mascara numero = analisaNumero(m);
    Mascara data = analisaDataHora(m);
    if (numero.valida()) {
        // Kept as a shared pointer, so every copy of the mask uses the same derived model.
        numero.modeloNumero = std::make_shared<const detail::ModeloNumero>(derivaModelo(numero));
        largurasNumero(numero);
        return numero;
    }
    // A valid date reading is used only when the number reading failed.
    if (data.valida()) return data;
    // A refusal at position 0 (no digit at all) counts as past the last character, so it beats any
    // refusal inside the mask.
    const int pn =
        numero.posicaoErro == 0 ? static_cast<int>(texto.size()) + 1 : numero.posicaoErro;
    const int pd = data.posicaoErro == 0 ? static_cast<int>(texto.size()) + 1 : data.posicaoErro;
    // A leading FM is ignored when looking at how the mask starts.
    QChar primeiro = texto.at(0);
    if (texto.startsWith(QLatin1String("FM"), Qt::CaseInsensitive) && texto.size() > 2)
        primeiro = texto.at(2);
    // A digit is no datetime element: a model that reaches one before any
    // date element was meant as a number.
    bool letraAntes = false;
    // Letters before the date refusal mean the date reading had met elements before it.
    for (int i = 0; i < pd - 1 && i < texto.size(); ++i)
        letraAntes = letraAntes || texto.at(i).isLetter();
    // The date reading stopped at a digit with no letter before it: "/9" is refused as a number at
    // '/', position 1, though the date reading got to position 2.
    const bool digitoNaData = data.erro == ErroMascara::DataElementoDesconhecido &&
                              !data.trechoErro.isEmpty() && data.trechoErro.at(0).isDigit() &&
                              !letraAntes;
    // At the same place, the number reading wins when it knew every element
    // and only their order is wrong.
    const bool empate =
        pn == pd && (numero.erro != ErroMascara::NumeroCaractere || pareceNumero(primeiro));
    // At the same position the number refusal wins unless it is an unknown character in a mask
    // that does not start like a number.
    const bool preferNumero = pn > pd || digitoNaData || empate;
    Mascara r = preferNumero ? numero : data;
    // The chosen refusal is normalised by invalida, so both readings' leftovers are cleared.
    r = invalida(r, r.erro, r.posicaoErro, r.trechoErro);
    return r;
}

// The plain text of a value, used with no mask and as the original shown beside a formatted one.
QString textoSimples(const Valor& v) {
    switch (v.tipo) {
    case TipoMascara::Data:
        // Dates and times get fixed Qt patterns: 31/12/1999, 23:59:59.
        return v.quando.date().toString(QStringLiteral("dd/MM/yyyy"));
    case TipoMascara::Hora:
        return v.quando.time().toString(QStringLiteral("HH:mm:ss"));
    case TipoMascara::DataHora:
        return v.quando.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    case TipoMascara::Numero: {
        // TO_CHAR with no model: the significant digits, the session's
        // decimal character, no zero before it.
        Numero n;
        // A number text that does not parse is shown as it is.
        if (!leNumero(v.texto, n)) return v.texto;
        std::string d = n.decimais;
        while (!d.empty() && d.back() == '0')
            d.pop_back();
        QString s = n.negativo ? QStringLiteral("-") : QString();
        s += QString::fromLatin1(n.inteiros.c_str());
        // The session decimal character and no zero before it: 0.5 gives ",5", -12.30 gives
        // "-12,3".
        if (!d.empty()) s += QChar(kDecimalSessao) + QString::fromLatin1(d.c_str());
        // Zero, with no digit left, is written "0".
        if (n.inteiros.empty() && d.empty()) s = QStringLiteral("0");
        return s;
    }
    default:
        return v.texto;
    }
}

// Writes a value through a mask; valorOriginal is always filled. A failure sets cabe to false and
// a reason, and for numbers the # text is kept as the written text.
Formatado formata(const Mascara& m, const Valor& v) {
    Formatado r;
    r.valorOriginal = textoSimples(v);
    const auto falha = [&r](Falha f) {
        r.cabe = false;
        r.falha = f;
        return r;
    };
    switch (m.tipo) {
    case TipoMascara::Vazia:
        // No mask writes the plain text.
        r.texto = r.valorOriginal;
        return r;
    case TipoMascara::Invalida:
        return falha(Falha::MascaraInvalida);
    case TipoMascara::Texto:
        // A text mask only limits length: "ABCDEF" under "XXXXX" does not fit.
        if (r.valorOriginal.size() > m.largura) return falha(Falha::NaoCabe);
        r.texto = r.valorOriginal;
        return r;
    default:
        break;
    }
    // The value's kind is checked against the mask's, with the same rules as field masks.
    if (!tiposCompativeis(v.tipo, m.tipo)) return falha(Falha::TipoIncompativel);
    // A mask with elements that have no writer cannot show what it writes.
    if (!m.modelada) return falha(Falha::NaoModelado);
    Saida s;
    if (m.tipo == TipoMascara::Numero) {
        Numero n;
        // A number value whose text does not parse is treated as the wrong kind.
        if (!leNumero(v.texto, n)) return falha(Falha::TipoIncompativel);
        ModeloNumero reserva;
        const ModeloNumero& modelo = modeloNumero(m, reserva);
        escreveNumero(s, modelo, n);
        r.texto = s.texto();
        // An all-# text is the overflow transborda writes.
        if (!r.texto.isEmpty() && r.texto.count(u'#') == r.texto.size()) {
            r.cabe = false;
            // A negative value in hexadecimal or Roman overflows because there is no sign to
            // write, and is told apart.
            r.falha = n.negativo && (modelo.forma == FHexa || modelo.forma == FRomano)
                          ? Falha::SemLugarParaSinal
                          : Falha::NaoCabe;
        }
        return r;
    }
    // Date and time masks write from the value's date and time; a time value's date, or a date
    // value's time, is whatever Valor holds.
    escreveData(s, m, v.quando.date(), v.quando.time());
    r.texto = s.texto();
    return r;
}

// Reads a text with a mask: no mask takes any text, a text mask limits length, other masks go to
// the number or date readers.
Leitura leValor(const Mascara& m, QStringView t, Valor* valor) {
    Leitura l;
    switch (m.tipo) {
    case TipoMascara::Vazia:
        // The value, when asked for, is the text itself.
        if (valor) *valor = Valor::deTexto(t.toString());
        return l;
    case TipoMascara::Invalida:
        l.motivo = Motivo::MascaraInvalida;
        return l;
    case TipoMascara::Texto:
        if (t.size() > m.largura) {
            l.motivo = Motivo::LongoDemais;
            // The first character past the mask's width is the one reported.
            l.posicao = m.largura + 1;
            return l;
        }
        if (valor) *valor = Valor::deTexto(t.toString());
        return l;
    default:
        break;
    }
    // Masks without a writer cannot be checked, since every reading ends by writing again.
    if (!m.modelada) {
        l.motivo = Motivo::NaoModelado;
        return l;
    }
    // Every valid mask left is a number, date, time or date-and-time mask.
    if (m.tipo == TipoMascara::Numero) return leNumeroDoTexto(m, t, valor);
    return leDataDoTexto(m, t, valor);
}

// Only numbers are right-aligned; every other mask pads on the right.
bool alinhaADireita(const Mascara& m) {
    return m.tipo == TipoMascara::Numero;
}

// Qt's justified functions only pad and never cut, so a text wider than `largura` is kept whole.
QString preencheFixo(const Mascara& m, const QString& escrito, int largura) {
    return alinhaADireita(m) ? escrito.rightJustified(largura) : escrito.leftJustified(largura);
}

QStringView tiraPreenchimento(const Mascara& m, QStringView fatia) {
    // A mask that writes its whole width keeps its own blanks (the sign
    // position, MONTH's padding); the others were padded by the file.
    const bool inteira =
        m.tipo == TipoMascara::Numero
            ? !m.fm
            : m.tipo != TipoMascara::Texto && m.tipo != TipoMascara::Vazia && m.larguraFixa;
    // Such slices are read as they are, blanks included, since the mask writes them.
    if (inteira) return fatia;
    // A number slice loses its left blanks, the padding preencheFixo put there.
    if (alinhaADireita(m)) {
        qsizetype k = 0;
        while (k < fatia.size() && fatia.at(k) == u' ')
            ++k;
        return fatia.mid(k);
    }
    // Any other slice loses its right blanks.
    qsizetype n = fatia.size();
    while (n > 0 && fatia.at(n - 1) == u' ')
        --n;
    return fatia.left(n);
}

// The blank filler may not have a 0 in its mask, and the zero filler may not have an X; any other
// field passes.
QString regraPreenchimento(const QString& campo, const QString& mascara) {
    if (campo == kCampoBrancos && mascara.contains(u'0'))
        return QStringLiteral("Campo \"Brancos\" somente podem ser preenchidos com X.");
    if (campo == kCampoZeros && mascara.contains(u'X'))
        return QStringLiteral("Campo \"Zeros\" somente podem ser preenchidos com 0.");
    return QString();
}

// `campo` is the kind of the field's catalogue mask, `mascara` the kind of the mask given: a text
// or empty mask suits every field, an invalid one none.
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
    // A field with no mask, or an invalid catalogue mask, accepts any typed mask.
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
        // A date-and-time field accepts a date, a time or a date-and-time mask.
        return mascara == TipoMascara::Data || mascara == TipoMascara::Hora ||
               mascara == TipoMascara::DataHora;
    default:
        return false; // a text field
    }
}

// The server's refusal text comes first, then the element and its position; LongaDemais and Nenhum
// return before that.
QString descricaoErro(const Mascara& m, int idioma) {
    // The server's refusal first, then what in the mask it refuses.
    const QString numero = pick(idioma, "O Oracle recusa este modelo de número (ORA-01481): ",
                                "Oracle rechaza este modelo de número (ORA-01481): ",
                                "Oracle refuses this number format model (ORA-01481): ");
    const QString data = pick(idioma, "O Oracle não reconhece este formato de data (ORA-01821): ",
                              "Oracle no reconoce este formato de fecha (ORA-01821): ",
                              "Oracle does not recognise this date format (ORA-01821): ");
    QString s;
    switch (m.erro) {
    case ErroMascara::Nenhum:
        return QString();
    case ErroMascara::TextoMisturado:
        s = pick(idioma, "Máscara de texto só leva X: \"%1\" na posição %2.",
                 "Una máscara de texto sólo lleva X: \"%1\" en la posición %2.",
                 "A text mask holds only X: \"%1\" at position %2.");
        break;
    case ErroMascara::LongaDemais:
        // The length message names the mask's length and the column's limit, the limit taken from
        // kTamanhoMascara.
        return pick(idioma, "A máscara tem %1 caracteres; a coluna guarda até %2.",
                    "La máscara tiene %1 caracteres; la columna guarda hasta %2.",
                    "The mask has %1 characters; the column holds at most %2.")
            .arg(m.trechoErro)
            .arg(kTamanhoMascara);
    case ErroMascara::NumeroCaractere:
        s = numero + pick(idioma, "\"%1\" (posição %2) não é elemento de número.",
                          "\"%1\" (posición %2) no es elemento de número.",
                          "\"%1\" (position %2) is no number element.");
        break;
    case ErroMascara::NumeroSemDigitos:
        // NumeroSemDigitos has position 0 and no element, so its text holds neither %1 nor %2.
        s = numero + pick(idioma, "não há 0 nem 9.", "no hay 0 ni 9.", "there is no 0 or 9.");
        break;
    case ErroMascara::NumeroSeparadorNoInicio:
        s = numero +
            pick(idioma, "o separador de milhar \"%1\" (posição %2) vem antes de qualquer dígito.",
                 "el separador de miles \"%1\" (posición %2) viene antes de cualquier dígito.",
                 "the group separator \"%1\" (position %2) comes before any digit.");
        break;
    case ErroMascara::NumeroSeparadorDepoisDecimal:
        s = numero +
            pick(idioma, "o separador de milhar \"%1\" (posição %2) vem depois do decimal.",
                 "el separador de miles \"%1\" (posición %2) viene después del decimal.",
                 "the group separator \"%1\" (position %2) comes after the decimal character.");
        break;
    case ErroMascara::NumeroDecimalRepetido:
        s = numero + pick(idioma, "segundo separador decimal \"%1\" na posição %2.",
                          "segundo separador decimal \"%1\" en la posición %2.",
                          "a second decimal character \"%1\" at position %2.");
        break;
    case ErroMascara::NumeroMisturaLocal:
        s = numero + pick(idioma, "\"%1\" (posição %2) mistura ponto e vírgula com D e G.",
                          "\"%1\" (posición %2) mezcla punto y coma con D y G.",
                          "\"%1\" (position %2) mixes period and comma with D and G.");
        break;
    case ErroMascara::NumeroSinalForaDoLugar:
        s = numero +
            pick(idioma, "o sinal \"%1\" (posição %2) só pode vir no fim (S também no início).",
                 "el signo \"%1\" (posición %2) sólo puede ir al final (S también al principio).",
                 "the sign \"%1\" (position %2) may only come last (S also first).");
        break;
    case ErroMascara::NumeroSinalRepetido:
        s = numero + pick(idioma, "\"%1\" (posição %2) é um segundo sinal.",
                          "\"%1\" (posición %2) es un segundo signo.",
                          "\"%1\" (position %2) is a second sign.");
        break;
    case ErroMascara::NumeroElementoRepetido:
        s = numero + pick(idioma, "\"%1\" repetido na posição %2.",
                          "\"%1\" repetido en la posición %2.", "\"%1\" repeated at position %2.");
        break;
    case ErroMascara::NumeroForaDoLugar:
        s = numero + pick(idioma, "\"%1\" (posição %2) só pode vir antes dos dígitos.",
                          "\"%1\" (posición %2) sólo puede ir antes de los dígitos.",
                          "\"%1\" (position %2) may only come before the digits.");
        break;
    case ErroMascara::NumeroVComDecimal:
        s = numero + pick(idioma, "\"%1\" (posição %2): V não combina com separador decimal.",
                          "\"%1\" (posición %2): V no se combina con separador decimal.",
                          "\"%1\" (position %2): V does not go with a decimal character.");
        break;
    case ErroMascara::NumeroEeeeForaDoLugar:
        s = numero +
            pick(idioma,
                 "\"%1\" (posição %2): EEEE vem depois dos dígitos, e depois dele só o sinal.",
                 "\"%1\" (posición %2): EEEE va después de los dígitos, y después sólo el signo.",
                 "\"%1\" (position %2): EEEE follows the digits, and only a sign comes after it.");
        break;
    case ErroMascara::NumeroHexadecimal:
        s = numero +
            pick(idioma,
                 "\"%1\" (posição %2): X (hexadecimal) só admite 0 e FM antes dele e nada depois.",
                 "\"%1\" (posición %2): X (hexadecimal) sólo admite 0 y FM antes y nada después.",
                 "\"%1\" (position %2): X (hexadecimal) takes only 0 and FM before it and nothing "
                 "after.");
        break;
    case ErroMascara::NumeroSozinho:
        s = numero + pick(idioma, "\"%1\" (posição %2): RN e TM só admitem FM.",
                          "\"%1\" (posición %2): RN y TM sólo admiten FM.",
                          "\"%1\" (position %2): RN and TM take only FM.");
        break;
    case ErroMascara::DataElementoDesconhecido:
        s = data + pick(idioma, "\"%1\" (posição %2) não é elemento de data nem de hora.",
                        "\"%1\" (posición %2) no es elemento de fecha ni de hora.",
                        "\"%1\" (position %2) is no date or time element.");
        break;
    case ErroMascara::DataAspasAbertas:
        s = data + pick(idioma, "as aspas da posição %2 não se fecham.",
                        "las comillas de la posición %2 no se cierran.",
                        "the quotation mark at position %2 is never closed.");
        break;
    case ErroMascara::DataSoTimestamp:
        s = data + pick(idioma, "\"%1\" (posição %2) só existe em TIMESTAMP; uma DATE não o tem.",
                        "\"%1\" (posición %2) sólo existe en TIMESTAMP; una DATE no lo tiene.",
                        "\"%1\" (position %2) exists only in a TIMESTAMP; a DATE has none.");
        break;
    }
    // %1 is filled only in messages that name an element; %2 then takes the 1-based position.
    if (s.contains(QLatin1String("%1"))) s.replace(QLatin1String("%1"), m.trechoErro);
    s.replace(QLatin1String("%2"), QString::number(m.posicaoErro));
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
    // Invalid, and any value outside the enumeration, falls to the same text.
    return pick(idioma, "inválida", "inválida", "invalid");
}

// The message for a formata failure in the chosen language; Nenhuma gives an empty text.
QString descricaoFalha(Falha falha, int idioma) {
    switch (falha) {
    case Falha::Nenhuma:
        return QString();
    case Falha::NaoCabe:
        return pick(idioma, "não cabe na máscara", "no cabe en la máscara",
                    "does not fit the mask");
    case Falha::SemLugarParaSinal:
        return pick(idioma, "negativo, e a máscara não escreve sinal",
                    "negativo, y la máscara no escribe signo",
                    "negative, and the mask writes no sign");
    case Falha::TipoIncompativel:
        return pick(idioma, "a máscara não escreve este tipo de valor",
                    "la máscara no escribe este tipo de valor",
                    "the mask cannot write this kind of value");
    case Falha::MascaraInvalida:
        return pick(idioma, "máscara inválida", "máscara inválida", "invalid mask");
    case Falha::NaoModelado:
        return pick(idioma, "o Oracle aceita a máscara, mas a pré-visualização não sabe escrevê-la",
                    "Oracle acepta la máscara, pero la previsualización no sabe escribirla",
                    "Oracle takes the mask, but the preview cannot write it");
    }
    return QString();
}

// The reason a text does not read, with its 1-based position and the expected text appended when
// there are any.
QString descricaoMotivo(const Leitura& l, int idioma) {
    QString s;
    switch (l.motivo) {
    case Motivo::Nenhum:
        return QString();
    case Motivo::Vazio:
        s = pick(idioma, "vazio, e a máscara sempre escreve algo",
                 "vacío, y la máscara siempre escribe algo",
                 "empty, and the mask always writes something");
        break;
    case Motivo::Largura:
        s = pick(idioma, "não tem a largura que a máscara escreve",
                 "no tiene el ancho que escribe la máscara", "not as wide as the mask writes");
        break;
    case Motivo::Caractere:
        s = pick(idioma, "caractere que a máscara não escreve aí",
                 "carácter que la máscara no escribe ahí",
                 "a character the mask does not write there");
        break;
    case Motivo::Sinal:
        s = pick(idioma, "sinal onde a máscara não o escreve",
                 "signo donde la máscara no lo escribe", "a sign where the mask writes none");
        break;
    case Motivo::Transbordo:
        s = pick(idioma, "só #: o valor não coube na máscara",
                 "sólo #: el valor no cupo en la máscara",
                 "only #: the value did not fit the mask");
        break;
    case Motivo::LongoDemais:
        s = pick(idioma, "mais longo que a máscara", "más largo que la máscara",
                 "longer than the mask");
        break;
    case Motivo::DataInexistente:
        s = pick(idioma, "data inexistente", "fecha inexistente", "no such date");
        break;
    case Motivo::ForaDaFaixa:
        s = pick(idioma, "fora da faixa do elemento", "fuera del rango del elemento",
                 "out of the element's range");
        break;
    case Motivo::Inconsistente:
        s = pick(idioma, "partes que não concordam entre si", "partes que no concuerdan entre sí",
                 "parts that disagree");
        break;
    case Motivo::NaoCorresponde:
        s = pick(idioma, "a máscara escreve este valor de outro modo",
                 "la máscara escribe este valor de otro modo",
                 "the mask writes this value otherwise");
        break;
    case Motivo::MascaraInvalida:
        return pick(idioma, "máscara inválida", "máscara inválida", "invalid mask");
    case Motivo::NaoModelado:
        return pick(idioma, "máscara que não pode ser conferida",
                    "máscara que no se puede verificar", "a mask that cannot be checked");
    }
    // A position of 0 means the reason belongs to no character and none is shown.
    if (l.posicao > 0)
        s += pick(idioma, " (posição %1)", " (posición %1)", " (position %1)").arg(l.posicao);
    if (!l.esperado.isEmpty())
        s += pick(idioma, "; esperado \"%1\"", "; esperado \"%1\"", "; expected \"%1\"")
                 .arg(l.esperado);
    return s;
}

// Checks in order: the fillers' rule, a missing mask (a warning only in fixed text), an invalid
// mask, a kind unlike the catalogue mask, a mask without a writer, a sign position without FM.
// Only the first that applies is told.
AvisoMascara avisoMascara(const QString& campo, const QString& mascara,
                          const QString& mascaraPadrao, bool textoFixo, int idioma) {
    const auto aviso = [](AvisoMascara::Nivel nivel, const QString& texto) {
        return AvisoMascara{nivel, texto};
    };
    // The fillers' rules come first: the editor refuses what breaks them,
    // and says so in these words.
    const QString regra = regraPreenchimento(campo, mascara);
    // A broken filler rule is told before anything else, in the editor's own words.
    if (!regra.isEmpty()) return aviso(AvisoMascara::Nivel::Aviso, regra);
    const Mascara m = analisaMascara(mascara);
    // With no mask only fixed-width text warns, since a field there needs its width from the mask.
    if (m.tipo == TipoMascara::Vazia) {
        if (!textoFixo) return {};
        return aviso(
            AvisoMascara::Nivel::Aviso,
            pick(idioma,
                 "Sem máscara o campo não tem tamanho: num texto fixo não se sabe onde ele "
                 "começa e termina.",
                 "Sin máscara el campo no tiene tamaño: en un texto fijo no se sabe dónde "
                 "empieza y termina.",
                 "With no mask the field has no width: in fixed-width text nobody can tell "
                 "where it starts and ends."));
    }
    // An invalid mask is told with the server's refusal.
    if (!m.valida()) return aviso(AvisoMascara::Nivel::Aviso, descricaoErro(m, idioma));
    // The catalogue mask is parsed the same way, to compare the kinds.
    const Mascara padrao = analisaMascara(mascaraPadrao);
    if (!tiposCompativeis(padrao.tipo, m.tipo))
        return aviso(
            AvisoMascara::Nivel::Aviso,
            pick(idioma, "Máscara de %1 num campo de %2 (máscara do catálogo: %3).",
                 "Máscara de %1 en un campo de %2 (máscara del catálogo: %3).",
                 "A %1 mask on a %2 field (catalogue mask: %3).")
                .arg(nomeTipo(m.tipo, idioma), nomeTipo(padrao.tipo, idioma), mascaraPadrao));
    // A mask the server takes but the preview cannot write is a note, naming the element.
    if (!m.modelada)
        return aviso(
            AvisoMascara::Nivel::Nota,
            pick(idioma,
                 "O Oracle aceita \"%1\", mas a pré-visualização não sabe o que ele escreve.",
                 "Oracle acepta \"%1\", pero la previsualización no sabe qué escribe.",
                 "Oracle takes \"%1\", but the preview cannot tell what it writes.")
                .arg(m.naoModelado));
    // "999" without FM writes 4 positions, and 5 comes out "   5".
    if (m.reservaSinal) {
        const Formatado exemplo = formata(m, Valor::deNumero(QStringLiteral("5")));
        return aviso(AvisoMascara::Nivel::Nota,
                     pick(idioma,
                          "Sem FM o Oracle guarda à esquerda uma posição para o sinal: a máscara "
                          "escreve %1 posições, e 5 sai \"%2\".",
                          "Sin FM Oracle reserva a la izquierda una posición para el signo: la "
                          "máscara escribe %1 posiciones, y 5 sale \"%2\".",
                          "Without FM Oracle keeps a position on the left for the sign: the mask "
                          "writes %1 positions, and 5 comes out \"%2\".")
                         .arg(m.largura)
                         .arg(exemplo.texto));
    }
    // Nothing to tell: an empty warning.
    return {};
}

} // namespace zelta::layout

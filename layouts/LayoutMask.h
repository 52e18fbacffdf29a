#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

// The masks of the "Formato" column, read the way the programs that write
// the exchange files read them: a run of capital X is the ERP's own text
// mask, and every other mask is an Oracle format model that the server
// hands to TO_CHAR, in the session the ERP runs with (territory BRAZIL,
// date language BRAZILIAN PORTUGUESE: G writes "." and D writes ",", L
// writes "R$", months and days are Portuguese). The stored text is never
// changed; this reads it to warn while a mask is typed, to write sample
// records exactly as the server would, and to tell whether a text found in
// a received file could have come out of the mask.
//
//   text      "XX", "XXX", ... A run of capital X: the longest text the
//             field takes. A shorter text is written as it is; a longer one
//             does not fit.
//
//   number    An Oracle number format model: 0 9 , . G D $ L B V EEEE S MI
//             PR FM (and X, RN, C, U, TM, which the server takes as well).
//             Without FM, S, MI or PR the model keeps one position on the
//             left for the sign: TO_CHAR(5, '0000') is " 0005" and
//             TO_CHAR(-5, '0000') "-0005", so "0000" is 5 positions wide.
//             FM drops the blanks (and the zeros of trailing 9 decimals).
//             A value too large for the model comes out as '#' over the
//             whole width, the sign position included.
//
//   date/time An Oracle datetime format model: DD MM YYYY YY RR HH HH12 HH24
//             MI SS AM PM MON MONTH DY DAY and the rest of Oracle's
//             elements, punctuation and "quoted text", FM (a toggle) and FX.
//             A model with date elements only is a date mask, with time
//             elements only a time mask, with both a date and time mask.
//
//   empty     No mask: TO_CHAR with no model (numbers with as many digits
//             as they need and a decimal comma; dates DD/MM/YYYY, times
//             HH24:MI:SS).
//
// A mask the server would refuse (ORA-01481, ORA-01821) is invalid, and
// says why and where.
namespace zelta::layout {

enum class TipoMascara { Vazia, Texto, Numero, Data, Hora, DataHora, Invalida };

// Why the server refuses a mask (and the one rule of the ERP's own).
enum class ErroMascara {
    Nenhum,
    TextoMisturado, // a run of X with something else in it
    LongaDemais,    // longer than the column that stores it
    // Number format models TO_CHAR refuses (ORA-01481).
    NumeroCaractere,              // no number element
    NumeroSemDigitos,             // no 0 or 9
    NumeroSeparadorNoInicio,      // , or G before any digit
    NumeroSeparadorDepoisDecimal, // , or G right of the decimal character
    NumeroDecimalRepetido,        // a second . or D
    NumeroMisturaLocal,           // . and , together with D and G
    NumeroSinalForaDoLugar,       // S not first or last; MI or PR not last
    NumeroSinalRepetido,          // a second S, MI or PR
    NumeroForaDoLugar,            // FM after the digits
    NumeroElementoRepetido,       // FM, B, $, L, C, U, V or EEEE twice
    NumeroVComDecimal,            // V with . or D
    NumeroEeeeForaDoLugar,        // EEEE not after the digits, or with , G V
    NumeroHexadecimal,            // X after anything but 0 and FM, or followed by more
    NumeroSozinho,                // RN or TM with other elements
    // Datetime format models TO_CHAR refuses on a DATE (ORA-01821).
    DataElementoDesconhecido, // letters that are no element
    DataAspasAbertas,         // "quoted text" never closed
    DataSoTimestamp,          // FF, TZH, ...: a DATE has none
};

namespace detail {
struct ModeloNumero;
// One element of a model, as read: what it writes and how.
struct Elemento {
    int tipo = 0;    // kind of element (internal)
    int caixa = 0;   // letter case of names: 0 upper, 1 capitalised, 2 lower
    bool fm = false; // fill mode on for this element
    bool th = false; // with the TH suffix (English ordinal)
    QString texto;   // literal text (punctuation, quoted text)
};
} // namespace detail

struct Mascara {
    QString texto;
    TipoMascara tipo = TipoMascara::Vazia;
    // Positions the field takes in a fixed-width file: every position the
    // mask can write for a value it can hold (a number's sign position
    // included). Masks whose output varies with the value (X runs, FM)
    // write at most this many for a value that is not negative.
    int largura = 0;
    // Fewest positions the mask writes (for a value that is not negative).
    int larguraMinima = 0;
    // Every value comes out exactly `largura` wide: every value at all for a
    // number model without FM and for a date model without FM (names are
    // padded); every value that is not negative for an FM model of zeros
    // (FM000000000.00). False for X runs and no mask.
    bool larguraFixa = true;
    // False when the server takes the mask but this model cannot say what
    // it writes (DL, DS, TS, SP, YEAR, AD/BC, C, U, TM, L after the digits):
    // such a mask is no error, and nothing is written or checked with it.
    bool modelada = true;
    QString naoModelado; // the element that is not modelled

    // Numbers.
    bool fm = false;
    bool reservaSinal = false; // the leading position kept for the sign (no FM, S, MI, PR)
    int posicoesInteiras = 0;  // 0 and 9 left of the decimal character (and of V)
    int decimais = 0;          // 0 and 9 right of it
    bool ponto = false;        // has a decimal character
    bool soZeros = false;      // no FM, only 0s, no separators or decimals: a code (CNPJ, CEP)

    // Not a mask: why, and where (1-based; 0 when the whole text).
    ErroMascara erro = ErroMascara::Nenhum;
    int posicaoErro = 0;
    QString trechoErro;

    bool valida() const { return tipo != TipoMascara::Invalida; }

    // The model as read, for formata() and leValor().
    std::vector<detail::Elemento> elementos;
    int formaNumero = 0; // fixed point, EEEE, X, RN (internal)
    std::shared_ptr<const detail::ModeloNumero> modeloNumero;
};

Mascara analisaMascara(const QString& texto);

// A value: text, number (a decimal string such as "-1234.5"), date, time
// or both.
struct Valor {
    TipoMascara tipo = TipoMascara::Texto; // Texto, Numero, Data, Hora or DataHora
    QString texto;                         // Texto and Numero
    QDateTime quando;                      // Data, Hora, DataHora
    static Valor deTexto(const QString& t) { return {TipoMascara::Texto, t, {}}; }
    static Valor deNumero(const QString& n) { return {TipoMascara::Numero, n, {}}; }
    static Valor deData(QDate d) { return {TipoMascara::Data, {}, QDateTime(d, QTime(0, 0))}; }
    static Valor deHora(QTime t) {
        return {TipoMascara::Hora, {}, QDateTime(QDate(2000, 1, 1), t)};
    }
    static Valor deDataHora(const QDateTime& dt) { return {TipoMascara::DataHora, {}, dt}; }
    bool operator==(const Valor& o) const {
        return tipo == o.tipo && texto == o.texto && quando == o.quando;
    }
};

enum class Falha {
    Nenhuma,
    NaoCabe,           // too large for the mask: the server writes '#'
    SemLugarParaSinal, // negative, in a model that writes no sign (X, RN)
    TipoIncompativel,  // the mask cannot write this kind of value
    MascaraInvalida,   // the server refuses the mask
    NaoModelado,       // the server takes the mask; this model cannot write it
};

struct Formatado {
    QString texto; // as the server writes it: '#' over the width when it does not fit
    bool cabe = true;
    Falha falha = Falha::Nenhuma;
    QString valorOriginal; // the value before the mask, to say what did not fit
};

// The value as TO_CHAR writes it with the mask.
Formatado formata(const Mascara& mascara, const Valor& valor);
// The value with no mask (TO_CHAR without a model).
QString textoSimples(const Valor& valor);

// Reading back: whether a text could have come out of the mask, and which
// value it holds.
enum class Motivo {
    Nenhum,
    Vazio,           // nothing where the mask always writes something
    Largura,         // not as wide as the mask writes
    Caractere,       // a character the mask never writes there (a letter in a number)
    Sinal,           // a sign where the mask writes none, or in the wrong place
    Transbordo,      // '#' over the width: the value did not fit when written
    LongoDemais,     // longer than the run of X
    DataInexistente, // 31/02, 29/02 of a common year
    ForaDaFaixa,     // a month 13, an hour 25, a minute 60, a day 32
    Inconsistente,   // two parts that disagree (a weekday of another date)
    NaoCorresponde,  // read, but the mask writes that value otherwise
    MascaraInvalida, // the mask itself is refused by the server
    NaoModelado,     // the mask cannot be checked
};

struct Leitura {
    Motivo motivo = Motivo::Nenhum;
    int posicao = 0;  // 1-based position in the text where it goes wrong (0: the whole text)
    QString esperado; // what the mask writes for the value read, when that tells the fault
    bool ok() const { return motivo == Motivo::Nenhum; }
};

// Reads `texto`, exactly as the mask wrote it (for a fixed-width slice, the
// padding taken off first with tiraPreenchimento). On success, `valor`
// (when given) receives the value: a number as a decimal string ("-1234.5",
// "0.25"), a date, a time, or the text. Dates without a year take the
// current year, as the server's TO_DATE does; two-digit years follow YY
// (this century) and RR.
Leitura leValor(const Mascara& mascara, QStringView texto, Valor* valor = nullptr);

// Fixed-width files: a number is right-aligned in its positions, everything
// else left-aligned; both padded with blanks.
bool alinhaADireita(const Mascara& mascara);
QString preencheFixo(const Mascara& mascara, const QString& escrito, int largura);
QStringView tiraPreenchimento(const Mascara& mascara, QStringView fatia);

// Whether a field whose default mask is of kind `campo` can be written with
// a mask of kind `mascara`. Any field can be written as text; an empty or
// unknown kind of field takes any mask.
bool tiposCompativeis(TipoMascara campo, TipoMascara mascara);

// The fillers' own rule: a "BRANCOS" mask takes no 0, a "ZEROS" mask no X.
// The message the editor refuses such a mask with; empty when it is fine.
QString regraPreenchimento(const QString& campo, const QString& mascara);

// Texts in the user's language (1 Portuguese, 2 Spanish, 3 English).
QString descricaoErro(const Mascara& mascara, int idioma = 1);
QString nomeTipo(TipoMascara tipo, int idioma = 1);
QString descricaoFalha(Falha falha, int idioma = 1);
QString descricaoMotivo(const Leitura& leitura, int idioma = 1);

// What is said beside the "Formato" cell while a mask is typed: a warning
// when the server would refuse the mask, when it cannot write its field or
// breaks a filler's rule; a note when it is fine but keeps a sign position
// or cannot be shown. Nothing is ever refused here.
struct AvisoMascara {
    enum class Nivel { Nenhum, Nota, Aviso };
    Nivel nivel = Nivel::Nenhum;
    QString texto;
    bool vazio() const { return nivel == Nivel::Nenhum; }
};
// `campo` is the catalogue code (the fillers have rules of their own),
// `mascaraPadrao` the catalogue's mask (the field's kind), `textoFixo`
// whether the layout is fixed-width text.
AvisoMascara avisoMascara(const QString& campo, const QString& mascara,
                          const QString& mascaraPadrao, bool textoFixo, int idioma = 1);

} // namespace zelta::layout

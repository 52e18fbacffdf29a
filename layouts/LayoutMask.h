#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

// The masks of the "Formato" column: what a mask says and what a value looks
// like once written with it. The stored text is never changed; this only
// reads it, to warn while a mask is typed and to show sample records.
//
// The masks found in the catalogue's default masks and in the layouts
// shipped with the system are of four kinds:
//
//   text      "XX", "XXX", "XXXXXXX", ... "X" x 50
//             A run of capital X: the longest text the field takes. A
//             shorter text is written as it is (a fixed-width file pads it
//             with blanks on the right); a longer one does not fit.
//
//   number    "0000", "00000000", "000000000", "0000000000",
//             "00000000000000", "FM00000", "FM000000000.000",
//             "FM000000000.00", "FM000000000.0000", "FM9999990.0000"
//             [FM] integer-part [ "." decimal-part ]
//               integer-part: 0, 9 and "," (thousands separator between
//                             digits: not first, not last, never doubled)
//               decimal-part: 0 and 9, one position per decimal
//             at least one 0 or 9 in all. "FM" may be written in either case.
//             Width: every position of the mask (digits, commas, point).
//             Fill: integer positions left of the value's digits are zeros
//             from the leftmost 0 of the mask onwards and blanks before it
//             ("9999990.0000" writes 0.5 as "      0.5000"); a comma among
//             blanks is a blank. Decimals are rounded half away from zero
//             and always written in full.
//             Sign: no position is kept for it; a negative value takes the
//             blank just left of its digits, so it needs a 9 to spare; a
//             mask filled with zeros has no room for it.
//             FM drops the leading blanks (the width varies with the value).
//
//   date/time "DD/MM/YYYY", "DDMMYYYY", "HH24:MI:SS" (and, in the help
//             text, "HHMISS", "HH:MI:SS", "HH24MISS")
//             Elements DD, MM, YYYY, YY, HH24, HH12, HH (12-hour), MI, SS in
//             either case, each at most once, with "/", ":", "-", "." and
//             blank between them. Only date elements: a date mask; only time
//             elements: a time mask; both: a date and time mask. Each element
//             writes two digits (YYYY four), so "HH24:MI:SS" is 8 wide.
//
//   empty     No mask: the value is written as it is (dates DD/MM/YYYY,
//             times HH24:MI:SS).
//
// Anything else (a lower-case x, an X next to digits, two points, a comma
// after the point, an unknown letter, a repeated element) is not a mask.
namespace zelta::layout {

enum class TipoMascara { Vazia, Texto, Numero, Data, Hora, DataHora, Invalida };

// Why a text is not a mask.
enum class ErroMascara {
    Nenhum,
    CaractereDesconhecido, // a character no mask uses
    TextoMisturado,        // X together with anything else
    VirgulaForaDeLugar,    // thousands separator first, last, doubled or after the point
    PontoRepetido,         // a second decimal point
    SemDigitos,            // "FM" or "." without a 0 or 9
    ElementoRepetido,      // DD, MM, ... twice
    SemElementos,          // only separators
};

struct Mascara {
    QString texto;
    TipoMascara tipo = TipoMascara::Vazia;
    // Positions the field takes in a fixed-width file: the most the mask
    // writes.
    int largura = 0;
    // The mask itself always writes exactly `largura` characters (false for
    // text, a maximum, and for FM masks that drop blanks).
    bool larguraFixa = true;

    // Numbers.
    bool fm = false;
    QString inteiros; // the integer part: 0, 9 and ","
    bool ponto = false;
    int decimais = 0;

    // Date and time: element names (upper case) and literal separators, in order.
    std::vector<QString> partes;

    // Not a mask: why, and where (1-based; 0 when the whole text).
    ErroMascara erro = ErroMascara::Nenhum;
    int posicaoErro = 0;
    QString trechoErro;

    bool valida() const { return tipo != TipoMascara::Invalida; }
};

Mascara analisaMascara(const QString& texto);

// A sample value: text, number (a decimal string such as "-1234.5"), date,
// time or both.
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
};

enum class Falha {
    Nenhuma,
    NaoCabe,           // longer than the mask
    SemLugarParaSinal, // negative, and the mask has no blank to spare
    TipoIncompativel,  // the mask cannot write this kind of value
    MascaraInvalida,   // the mask is not a mask
};

struct Formatado {
    QString texto; // the value as written (empty when it failed)
    bool cabe = true;
    Falha falha = Falha::Nenhuma;
    QString valorOriginal; // the value before the mask, to say what did not fit
};

// The value as the mask writes it. A value that does not fit is never cut:
// the result says so and carries no text.
Formatado formata(const Mascara& mascara, const Valor& valor);
// The value with no mask.
QString textoSimples(const Valor& valor);

// Whether a field whose default mask is of kind `campo` can be written with
// a mask of kind `mascara`. Any field can be written as text; an empty or
// unknown kind of field takes any mask.
bool tiposCompativeis(TipoMascara campo, TipoMascara mascara);

// Texts in the user's language (1 Portuguese, 2 Spanish, 3 English).
QString descricaoErro(const Mascara& mascara, int idioma = 1);
QString nomeTipo(TipoMascara tipo, int idioma = 1);
QString descricaoFalha(Falha falha, int idioma = 1);

// The warning shown while a mask is typed for a field whose catalogue mask
// is `mascaraPadrao`: empty when the mask can write the field.
QString avisoMascara(const QString& mascara, const QString& mascaraPadrao, int idioma = 1);

} // namespace zelta::layout

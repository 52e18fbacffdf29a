// The masks against what Oracle documents for TO_CHAR. Every expected text
// below comes from Oracle's SQL Language Reference ("Format Models": the
// number and datetime format elements, their rules and the table of number
// conversions; "TO_CHAR (number)") or from a rule quoted beside it, with the
// settings of territory BRAZIL and date language BRAZILIAN PORTUGUESE
// (NLS_NUMERIC_CHARACTERS ',.', NLS_CURRENCY 'R$', Portuguese names).
#include "layouts/LayoutMask.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <set>

using namespace zelta;
using namespace zelta::layout;

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

struct MascaraEsperada {
    const char* texto;
    TipoMascara tipo;
    int largura;
    int larguraMinima;
    bool larguraFixa;
    int decimais;
};

// Every mask the demo catalogue and the demo layouts carry, and the help
// text's examples. Number models without FM are one wider than their
// digits: "positive values automatically contain a leading space".
const MascaraEsperada kMascarasConhecidas[] = {
    {"XX", TipoMascara::Texto, 2, 0, false, 0},
    {"XXX", TipoMascara::Texto, 3, 0, false, 0},
    {"XXXXXX", TipoMascara::Texto, 6, 0, false, 0},
    {"XXXXXXX", TipoMascara::Texto, 7, 0, false, 0},
    {"XXXXXXXXXX", TipoMascara::Texto, 10, 0, false, 0},
    {"XXXXXXXXXXXXXX", TipoMascara::Texto, 14, 0, false, 0},
    {"XXXXXXXXXXXXXXX", TipoMascara::Texto, 15, 0, false, 0},
    {"XXXXXXXXXXXXXXXXXXXXXXXXX", TipoMascara::Texto, 25, 0, false, 0},
    {"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", TipoMascara::Texto, 30, 0, false, 0},
    {"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", TipoMascara::Texto, 40, 0, false, 0},
    {"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", TipoMascara::Texto, 44, 0, false, 0},
    {"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", TipoMascara::Texto, 50, 0, false, 0},
    {"0000", TipoMascara::Numero, 5, 5, true, 0},
    {"00000000", TipoMascara::Numero, 9, 9, true, 0},
    {"000000000", TipoMascara::Numero, 10, 10, true, 0},
    {"0000000000", TipoMascara::Numero, 11, 11, true, 0},
    {"00000000000000", TipoMascara::Numero, 15, 15, true, 0},
    // FM: "no leading or trailing blanks"; zeros are never dropped.
    {"FM00000", TipoMascara::Numero, 5, 5, true, 0},
    {"FM000000000.00", TipoMascara::Numero, 12, 12, true, 2},
    {"FM000000000.000", TipoMascara::Numero, 13, 13, true, 3},
    {"FM000000000.0000", TipoMascara::Numero, 14, 14, true, 4},
    // 9s before the 0 are blanks FM drops: zero writes "0.0000".
    {"FM9999990.0000", TipoMascara::Numero, 12, 6, false, 4},
    // All 9s: zero keeps only "0." once FM drops the decimals' zeros.
    {"FM999,999.999", TipoMascara::Numero, 11, 2, false, 3},
    {"FM000,000.000", TipoMascara::Numero, 11, 11, true, 3},
    {"DD/MM/YYYY", TipoMascara::Data, 10, 10, true, 0},
    {"DDMMYYYY", TipoMascara::Data, 8, 8, true, 0},
    {"HH24:MI:SS", TipoMascara::Hora, 8, 8, true, 0},
    {"HH24MISS", TipoMascara::Hora, 6, 6, true, 0},
    {"HH:MI:SS", TipoMascara::Hora, 8, 8, true, 0},
    {"HHMISS", TipoMascara::Hora, 6, 6, true, 0},
};

TEST(LayoutMask, EveryKnownMaskReadsWithItsKindWidthAndDecimals) {
    for (const auto& e : kMascarasConhecidas) {
        SCOPED_TRACE(e.texto);
        const Mascara m = analisaMascara(QString::fromLatin1(e.texto));
        EXPECT_EQ(m.tipo, e.tipo) << descricaoErro(m).toStdString();
        EXPECT_EQ(m.largura, e.largura);
        EXPECT_EQ(m.larguraMinima, e.larguraMinima);
        EXPECT_EQ(m.larguraFixa, e.larguraFixa);
        EXPECT_EQ(m.decimais, e.decimais);
    }
    EXPECT_EQ(analisaMascara(QString()).tipo, TipoMascara::Vazia);
    // Elements in either case; a date with a time.
    EXPECT_EQ(analisaMascara("dd/mm/yyyy").tipo, TipoMascara::Data);
    EXPECT_EQ(analisaMascara("fm0.00").tipo, TipoMascara::Numero);
    EXPECT_EQ(analisaMascara("DD/MM/YY HH24:MI").tipo, TipoMascara::DataHora);
}

// A mask added to the demo data must be added to the table above: every one
// of them has to read as a mask.
TEST(LayoutMask, TheDemoDatabaseCarriesOnlyKnownMasks) {
    ui::Application app;
    test::TestDatabase tdb(true);
    db::Query q;
    q.sql().add("SELECT FORMATO_PADRAO FROM ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP");
    q.sql().add("UNION SELECT FORMATO FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS");
    q.open();
    std::set<QString> conhecidas;
    for (const auto& e : kMascarasConhecidas)
        conhecidas.insert(QString::fromLatin1(e.texto));
    int lidas = 0;
    for (; !q.eof(); q.next(), ++lidas) {
        const QString mascara = q.fields(0).asString();
        EXPECT_TRUE(conhecidas.count(mascara)) << mascara.toStdString();
        EXPECT_TRUE(analisaMascara(mascara).valida()) << mascara.toStdString();
    }
    EXPECT_GT(lidas, 10);
}

struct CasoNumero {
    const char* valor;
    const char* modelo;
    const char* escrito;
    Falha falha;
};

// TO_CHAR(valor, modelo), as Oracle documents it.
const CasoNumero kNumeros[] = {
    // The table of number conversions, as printed.
    {"-1234567890", "9999999999S", "1234567890-", Falha::Nenhuma},
    {"0", "99.99", "   .00", Falha::Nenhuma},
    {"0.1", "99.99", "   .10", Falha::Nenhuma},
    {"-0.2", "99.99", "  -.20", Falha::Nenhuma},
    {"0", "90.99", "  0.00", Falha::Nenhuma},
    {"0.1", "90.99", "  0.10", Falha::Nenhuma},
    {"-0.2", "90.99", " -0.20", Falha::Nenhuma},
    {"0", "9999", "    0", Falha::Nenhuma},
    {"1", "9999", "    1", Falha::Nenhuma},
    {"0", "B9999", "     ", Falha::Nenhuma},
    {"1", "B9999", "    1", Falha::Nenhuma},
    {"0", "B90.99", "      ", Falha::Nenhuma},
    {"123.456", "999.999", " 123.456", Falha::Nenhuma},
    {"-123.456", "999.999", "-123.456", Falha::Nenhuma},
    {"123.456", "FM999.009", "123.456", Falha::Nenhuma},
    {"123.456", "9.9EEEE", "  1.2E+02", Falha::Nenhuma},
    {"123.456", "FM9.9EEEE", "1.2E+02", Falha::Nenhuma},
    {"123.45", "FM999.009", "123.45", Falha::Nenhuma},
    {"123.0", "FM999.009", "123.00", Falha::Nenhuma},
    {"1234567890", "9999999999S", "1234567890+", Falha::Nenhuma},
    // L is NLS_CURRENCY ("R$"), in a place as wide as the parameter's 10
    // bytes, after the sign position; FM drops the blanks.
    {"123.45", "L999.99", "         R$123.45", Falha::Nenhuma},
    {"123.45", "FML999.99", "R$123.45", Falha::Nenhuma},
    // "If n is negative, the sign is applied after the format is applied:
    // TO_CHAR(-1, '$9') returns -$1."
    {"-1", "$9", "-$1", Falha::Nenhuma},
    {"12", "$9999", "   $12", Falha::Nenhuma},
    // Leading sign position: a blank for a positive value, the minus for a
    // negative one; 0 "returns leading zeros".
    {"5", "0000", " 0005", Falha::Nenhuma},
    {"-5", "0000", "-0005", Falha::Nenhuma},
    {"12", "0999", " 0012", Falha::Nenhuma},
    {"0", "9990", "    0", Falha::Nenhuma},
    {"42", "FM9999", "42", Falha::Nenhuma},
    {"-42", "FM9999", "-42", Falha::Nenhuma},
    // FM: the zeros of trailing 9 decimals go, the point stays.
    {"10", "FM999.999", "10.", Falha::Nenhuma},
    {"0.5", "FM99.99", ".5", Falha::Nenhuma},
    // G and D write the session's group separator and decimal character
    // (BRAZIL: "." and ","); a separator with no digit on its left is blank.
    {"1234.5", "9G999D99", " 1.234,50", Falha::Nenhuma},
    {"1234.5", "FM999G999D99", "1.234,5", Falha::Nenhuma},
    {"5", "9G999", "     5", Falha::Nenhuma},
    // , and . are themselves whatever the session says.
    {"1234567.891", "9,999,990.00", " 1,234,567.89", Falha::Nenhuma},
    // S: "+" or "-" first or last, in the sign's place.
    {"42", "S9999", "  +42", Falha::Nenhuma},
    {"-42", "S9999", "  -42", Falha::Nenhuma},
    {"-42", "9999S", "  42-", Falha::Nenhuma},
    // MI: "negative value with a trailing minus sign, positive value with a
    // trailing blank"; no position on the left.
    {"-42", "9999MI", "  42-", Falha::Nenhuma},
    {"42", "9999MI", "  42 ", Falha::Nenhuma},
    {"42", "FM9999MI", "42", Falha::Nenhuma},
    // PR: "negative value in <angle brackets>, positive value with a leading
    // and trailing blank".
    {"-42", "9999PR", "  <42>", Falha::Nenhuma},
    {"42", "9999PR", "   42 ", Falha::Nenhuma},
    // V: "a value multiplied by 10^n, where n is the number of 9s after V".
    {"123.45", "999V99", " 12345", Falha::Nenhuma},
    {"1234", "999V99", "######", Falha::NaoCabe},
    // B: "blanks for the integer part when the integer part is zero
    // (regardless of zeros in the format model)".
    {"0.3", "B90.99", "   .30", Falha::Nenhuma},
    // X: hexadecimal, "preceded only with 0 (which returns leading zeroes)
    // or FM"; RN: Roman numerals, 1 to 3999.
    {"123", "0XXX", " 007B", Falha::Nenhuma},
    {"123", "FMxx", "7b", Falha::Nenhuma},
    {"-1", "0XX", "####", Falha::SemLugarParaSinal},
    {"123", "FMRN", "CXXIII", Falha::Nenhuma},
    {"1999", "FMrn", "mcmxcix", Falha::Nenhuma},
    // "All number format models cause the number to be rounded"; "if a
    // value has more significant digits to the left of the decimal place
    // than are specified in the format, pound signs replace the value", over
    // the whole width, the sign position included.
    {"0.005", "99.99", "   .01", Falha::Nenhuma},
    {"99.995", "FM000000000.00", "000000100.00", Falha::Nenhuma},
    {"9999.5", "0000", "#####", Falha::NaoCabe},
    {"12345", "9,999", "######", Falha::NaoCabe},
    {"-12345", "9999", "#####", Falha::NaoCabe},
    {"12345", "FM9999", "#####", Falha::NaoCabe},
};

TEST(LayoutMask, NumbersAreWrittenAsToCharWritesThem) {
    for (const CasoNumero& c : kNumeros) {
        SCOPED_TRACE(std::string(c.modelo) + " <- " + c.valor);
        const Mascara m = analisaMascara(QString::fromLatin1(c.modelo));
        ASSERT_EQ(m.tipo, TipoMascara::Numero) << descricaoErro(m).toStdString();
        const Formatado f = formata(m, Valor::deNumero(QString::fromLatin1(c.valor)));
        EXPECT_EQ(f.texto, u(c.escrito));
        EXPECT_EQ(f.falha, c.falha);
        EXPECT_EQ(f.cabe, c.falha == Falha::Nenhuma);
        // Without FM every value is exactly as wide as the model says.
        if (!m.fm) {
            EXPECT_EQ(f.texto.size(), m.largura);
        }
    }
    // The table's "+1E+123 with '9.9EEEE' is ' 1.0E+123'": a three-digit
    // exponent takes the blank the model keeps for it.
    EXPECT_EQ(formata(analisaMascara("9.9EEEE"), Valor::deNumero("1" + QString(123, '0'))).texto,
              " 1.0E+123");
}

TEST(LayoutMask, DatesAndTimesAreWrittenAsToCharWritesThem) {
    // A Thursday.
    const QDateTime quando(QDate(2026, 3, 5), QTime(14, 7, 9));
    struct Caso {
        const char* modelo;
        const char* escrito;
    };
    const Caso casos[] = {
        {"DD/MM/YYYY", "05/03/2026"},
        {"DDMMYYYY", "05032026"},
        {"YYYYMMDD\"T\"HH24MISS", "20260305T140709"},
        // MON/MONTH/DY/DAY in the date language, in the element's case:
        // "MONTH" upper, "Month" capitalised, "month" lower.
        {"DD-MON-YYYY", "05-MAR-2026"},
        {"DD-Mon-YY", "05-Mar-26"},
        {"dd-mon-rr", "05-mar-26"},
        // MONTH and DAY are "padded with blanks to the width of the widest
        // name in the date language" (FEVEREIRO, SEGUNDA-FEIRA); FM drops it.
        {"MONTH", "MARÇO    "},
        {"Month", "Março    "},
        {"fmMonth", "Março"},
        {"DAY", "QUINTA-FEIRA "},
        {"fmDay", "Quinta-feira"},
        {"DY", "QUI"},
        {"Dy", "Qui"},
        // FM "suppresses leading zeroes" of what follows it, and is a toggle.
        {"fmDD/MM/YYYY", "5/3/2026"},
        {"fmDD/fmMM/YYYY", "5/03/2026"},
        {"DD \"de\" fmMonth \"de\" YYYY", "05 de Março de 2026"},
        {"HH24:MI:SS", "14:07:09"},
        {"HH:MI:SS AM", "02:07:09 PM"},
        {"HH12:MI PM", "02:07 PM"},
        // FX only changes reading; punctuation and quoted text are copied.
        {"FXDD.MM.YYYY", "05.03.2026"},
        {"DD;MM:YYYY,", "05;03:2026,"},
        // The numeric elements: day of week (Sunday is 1 in BRAZIL), of the
        // year, quarter, week of the month and of the year, century, Julian
        // day, seconds past midnight, years in every length.
        {"D", "5"},
        {"DDD", "064"},
        {"Q", "1"},
        {"W", "1"},
        {"WW", "10"},
        {"CC", "21"},
        {"J", "2461105"},
        {"SSSSS", "50829"},
        {"Y,YYY", "2,026"},
        {"YYY", "026"},
        {"Y", "6"},
        {"RRRR", "2026"},
        {"SYYYY", " 2026"},
        // Roman month, padded like every character element; TH in English.
        {"RM", "III "},
        {"fmRM", "III"},
        {"DDTH", "05TH"},
        // A repeated element is written twice.
        {"DD/MM/DD", "05/03/05"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.modelo);
        const Mascara m = analisaMascara(u(c.modelo));
        ASSERT_TRUE(m.valida()) << descricaoErro(m).toStdString();
        const Formatado f = formata(m, Valor::deDataHora(quando));
        EXPECT_EQ(f.texto, u(c.escrito));
        EXPECT_TRUE(f.cabe);
        EXPECT_GE(f.texto.size(), m.larguraMinima);
        EXPECT_LE(f.texto.size(), m.largura);
    }
    // Midnight is 12 on a 12-hour clock; the ISO week of 1 January 2027
    // (a Friday) is the 53rd of 2026, its plain week the 1st of 2027.
    EXPECT_EQ(formata(analisaMascara("HH12 AM"), Valor::deHora(QTime(0, 30))).texto, "12 AM");
    EXPECT_EQ(formata(analisaMascara("IW IYYY WW YYYY"), Valor::deData(QDate(2027, 1, 1))).texto,
              "53 2026 01 2027");
    // A date alone has midnight for its time.
    EXPECT_EQ(formata(analisaMascara("DD/MM/YYYY HH24:MI"), Valor::deData(QDate(2026, 3, 5))).texto,
              "05/03/2026 00:00");
}

TEST(LayoutMask, WidthsCountTheSignPositionAndEveryElement) {
    struct Caso {
        const char* modelo;
        int largura;
        bool reservaSinal;
    };
    const Caso casos[] = {
        {"0000", 5, true},     {"FM0000", 4, false},      {"S9999", 5, false},
        {"9999MI", 5, false},  {"9999PR", 6, false},      {"$9999", 6, true},
        {"L999.99", 17, true}, {"9.9EEEE", 9, true},      {"99G999D99", 10, true},
        {"B9999", 5, true},    {"999V99", 6, true},       {"0XXX", 5, true},
        {"RN", 15, false},     {"DD/MM/YYYY", 10, false}, {"DD-MON-YYYY", 11, false},
        {"MONTH", 9, false},   {"DAY", 13, false},        {"HH24:MI:SS", 8, false},
        {"SYYYY", 5, false},   {"XXX", 3, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.modelo);
        const Mascara m = analisaMascara(QString::fromLatin1(c.modelo));
        ASSERT_TRUE(m.valida()) << descricaoErro(m).toStdString();
        EXPECT_EQ(m.largura, c.largura);
        EXPECT_EQ(m.reservaSinal, c.reservaSinal);
    }
}

TEST(LayoutMask, ModelsTheServerRefusesSayWhyAndWhere) {
    struct Caso {
        const char* texto;
        ErroMascara erro;
        int posicao;
        const char* mensagem;
    };
    const Caso casos[] = {
        // ORA-01481, by the restrictions of the number elements.
        {"000.0.", ErroMascara::NumeroDecimalRepetido, 6,
         "O Oracle recusa este modelo de número (ORA-01481): segundo separador decimal \".\" na "
         "posição 6."},
        {"99D9D9", ErroMascara::NumeroDecimalRepetido, 5, nullptr},
        {",999", ErroMascara::NumeroSeparadorNoInicio, 1, nullptr}, // "cannot begin a model"
        {"FMG999", ErroMascara::NumeroSeparadorNoInicio, 3, nullptr},
        {"99.9,9", ErroMascara::NumeroSeparadorDepoisDecimal, 5, nullptr}, // "right of a period"
        {"99D9G9", ErroMascara::NumeroSeparadorDepoisDecimal, 5, nullptr},
        {"99G990.0", ErroMascara::NumeroMisturaLocal, 7, nullptr},
        {"9,999D99", ErroMascara::NumeroMisturaLocal, 6, nullptr},
        {"99S99", ErroMascara::NumeroSinalForaDoLugar, 3, nullptr}, // "first or last position"
        {"99MI9", ErroMascara::NumeroSinalForaDoLugar, 3, nullptr}, // "only in the last position"
        {"PR999", ErroMascara::NumeroSinalForaDoLugar, 1, nullptr},
        {"S999MI", ErroMascara::NumeroSinalRepetido, 5, nullptr},
        {"999V9.9", ErroMascara::NumeroVComDecimal, 6, nullptr},
        {"9.9EEEE9", ErroMascara::NumeroEeeeForaDoLugar, 8, nullptr},
        {"00X0", ErroMascara::NumeroHexadecimal, 4, nullptr}, // X "preceded only with 0 or FM"
        {"9X", ErroMascara::NumeroHexadecimal, 2, nullptr},
        {"FM0.00A", ErroMascara::NumeroCaractere, 7, nullptr},
        {"$$99", ErroMascara::NumeroElementoRepetido, 2, nullptr},
        {"99FM", ErroMascara::NumeroForaDoLugar, 3, nullptr},
        // ORA-01821: letters that are no datetime element, and what only a
        // TIMESTAMP has.
        {"DD/MM/AAAA", ErroMascara::DataElementoDesconhecido, 7,
         "O Oracle não reconhece este formato de data (ORA-01821): \"AAAA\" (posição 7) não é "
         "elemento de data nem de hora."},
        {"HH24:MI:SS.FF3", ErroMascara::DataSoTimestamp, 12, nullptr},
        {"DD \"de MM", ErroMascara::DataAspasAbertas, 4, nullptr},
        // The ERP's text masks are a run of capital X and nothing else.
        {"XX0X", ErroMascara::TextoMisturado, 3, "Máscara de texto só leva X: \"0\" na posição 3."},
        {"X9", ErroMascara::TextoMisturado, 2, nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        const Mascara m = analisaMascara(u(c.texto));
        EXPECT_FALSE(m.valida());
        EXPECT_EQ(m.erro, c.erro) << descricaoErro(m).toStdString();
        EXPECT_EQ(m.posicaoErro, c.posicao);
        if (c.mensagem) {
            EXPECT_EQ(descricaoErro(m), u(c.mensagem));
        }
        // Every message names the position, in every language.
        for (int idioma : {1, 2, 3}) {
            const QString texto = descricaoErro(m, idioma);
            EXPECT_FALSE(texto.isEmpty());
            EXPECT_TRUE(texto.contains(QString::number(c.posicao)));
        }
    }
    // A mask longer than its column cannot even be stored.
    const Mascara longa = analisaMascara(QString(101, '9'));
    EXPECT_EQ(longa.erro, ErroMascara::LongaDemais);
    EXPECT_EQ(descricaoErro(longa), "A máscara tem 101 caracteres; a coluna guarda até 100.");
    EXPECT_EQ(descricaoErro(analisaMascara("000.0."), 3),
              "Oracle refuses this number format model (ORA-01481): a second decimal character "
              "\".\" at position 6.");
}

TEST(LayoutMask, ModelsTheServerTakesAreMasksWhateverThisModelWrites) {
    // Valid models are never refused; the ones whose output depends on what
    // is not modelled here say so instead of guessing.
    const char* validos[] = {"FM999G999D99",
                             "S9999",
                             "9999MI",
                             "DD-MON-YYYY",
                             "$9999",
                             "9999PR",
                             "B9999",
                             "999V99",
                             "9.9EEEE",
                             "L999.99",
                             "DD/MM/RR",
                             "HH12:MI:SS AM",
                             "FXDD/MM/YYYY",
                             "YYYYMMDDHH24MISS",
                             "DD/MM/DD",
                             "xxxx",
                             "DAY, DD \"de\" MONTH \"de\" YYYY",
                             "TM9",
                             "C999",
                             "DL",
                             "DDSP",
                             "YYYY AD"};
    for (const char* v : validos) {
        SCOPED_TRACE(v);
        const Mascara m = analisaMascara(u(v));
        EXPECT_TRUE(m.valida()) << descricaoErro(m).toStdString();
    }
    for (const char* v : {"TM9", "C999", "DL", "DDSP", "YYYY AD"}) {
        SCOPED_TRACE(v);
        const Mascara m = analisaMascara(u(v));
        EXPECT_FALSE(m.modelada);
        const Formatado f =
            formata(m, m.tipo == TipoMascara::Numero ? Valor::deNumero("5")
                                                     : Valor::deData(QDate(2026, 3, 5)));
        EXPECT_EQ(f.falha, Falha::NaoModelado);
        EXPECT_TRUE(f.texto.isEmpty());
        EXPECT_EQ(leValor(m, QStringLiteral("5")).motivo, Motivo::NaoModelado);
    }
}

TEST(LayoutMask, KindsThatCannotMeetAreNeverWritten) {
    struct Caso {
        const char* mascara;
        Valor valor;
        const char* escrito; // nullptr: the value cannot be written
        Falha falha;
    };
    const Caso casos[] = {
        {"0000", Valor::deTexto("ABC"), nullptr, Falha::TipoIncompativel},
        {"0000", Valor::deData(QDate(2026, 3, 5)), nullptr, Falha::TipoIncompativel},
        {"DD/MM/YYYY", Valor::deNumero("20260305"), nullptr, Falha::TipoIncompativel},
        {"HH24:MI:SS", Valor::deData(QDate(2026, 3, 5)), nullptr, Falha::TipoIncompativel},
        {"DD/MM/YYYY", Valor::deHora(QTime(8, 0)), nullptr, Falha::TipoIncompativel},
        {"X0", Valor::deTexto("A"), nullptr, Falha::MascaraInvalida},
        // Text: a maximum, written as it is; longer does not fit.
        {"XXXXX", Valor::deTexto("ABC"), "ABC", Falha::Nenhuma},
        {"XX", Valor::deTexto("ABC"), nullptr, Falha::NaoCabe},
        {"XXXXXXXXXX", Valor::deData(QDate(2026, 3, 5)), "05/03/2026", Falha::Nenhuma},
        // No model: TO_CHAR's own text, with the session's decimal comma
        // and no zero before it.
        {"", Valor::deNumero("-1.50"), "-1,5", Falha::Nenhuma},
        {"", Valor::deNumero("0.45"), ",45", Falha::Nenhuma},
        {"", Valor::deNumero("12345678901234"), "12345678901234", Falha::Nenhuma},
        {"", Valor::deHora(QTime(8, 5, 9)), "08:05:09", Falha::Nenhuma},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.mascara) + " <- " + textoSimples(c.valor).toStdString());
        const Formatado f = formata(analisaMascara(QString::fromLatin1(c.mascara)), c.valor);
        EXPECT_EQ(f.falha, c.falha);
        EXPECT_EQ(f.cabe, c.escrito != nullptr);
        EXPECT_EQ(f.texto, c.escrito ? u(c.escrito) : QString());
        EXPECT_EQ(f.valorOriginal, textoSimples(c.valor)); // what did not fit can be told
    }
}

TEST(LayoutMask, TextsAreReadBackOnlyWhenTheMaskCouldHaveWrittenThem) {
    struct Caso {
        const char* mascara;
        const char* texto;
        Motivo motivo;
        int posicao;
        const char* esperado; // what the mask writes instead, when told
    };
    const Caso falhas[] = {
        // Numbers: width, letters, signs, overflow, zeros.
        {"0000", "0005", Motivo::Largura, 0, nullptr},
        {"0000", " 00A5", Motivo::Caractere, 4, nullptr},
        {"0000", "0005-", Motivo::Sinal, 5, "-0005"},
        {"9999", "  +42", Motivo::Sinal, 3, nullptr}, // no S: no plus
        {"0000", "#####", Motivo::Transbordo, 0, nullptr},
        {"0000", "00005", Motivo::NaoCorresponde, 1, " 0005"},
        {"0000", "", Motivo::Vazio, 0, nullptr},
        {"FM000000000.00", "123.45", Motivo::NaoCorresponde, 1, "000000123.45"},
        {"FM999G999D99", "1234,5", Motivo::NaoCorresponde, 2, "1.234,5"},
        {"FM999G999D99", "1.234.5", Motivo::NaoCorresponde, 2, "12.345,"},
        {"FM99999", "12 345", Motivo::NaoCorresponde, 3, "12345"},
        {"0XXX", " 007b", Motivo::Caractere, 5, nullptr},
        // Dates: days that do not exist, values out of range, punctuation,
        // names in another case, parts that disagree.
        {"DD/MM/YYYY", "31/02/2026", Motivo::DataInexistente, 1, nullptr},
        {"DD/MM/YYYY", "29/02/2026", Motivo::DataInexistente, 1, nullptr},
        {"DD/MM", "31/04", Motivo::DataInexistente, 1, nullptr},
        {"DD/MM/YYYY", "32/01/2026", Motivo::ForaDaFaixa, 1, nullptr},
        {"DD/MM/YYYY", "05/13/2026", Motivo::ForaDaFaixa, 4, nullptr},
        {"HH24:MI:SS", "24:00:00", Motivo::ForaDaFaixa, 1, nullptr},
        {"HH24:MI:SS", "23:60:00", Motivo::ForaDaFaixa, 4, nullptr},
        {"DD/MM/YYYY", "05-03-2026", Motivo::Caractere, 3, nullptr},
        {"DD/MM/YYYY", "05/3/2026", Motivo::Caractere, 5, nullptr},
        {"DD/MM/YYYY", "05/03/2026 ", Motivo::Largura, 11, nullptr},
        {"DD/MM/YYYY", "05/03/20", Motivo::Largura, 9, nullptr},
        {"fmDD/MM/YYYY", "05/03/2026", Motivo::Caractere, 1, nullptr},
        {"DD-MON-YYYY", "05-mar-2026", Motivo::Caractere, 4, nullptr},
        {"MONTH", "MARÇO", Motivo::Largura, 1, nullptr},
        {"DY DD/MM/YYYY", "SEX 05/03/2026", Motivo::Inconsistente, 1, "QUI"},
        {"HH24 HH AM", "14 03 PM", Motivo::Inconsistente, 4, "02"},
        // Text: longer than the run of X.
        {"XXX", "ABCD", Motivo::LongoDemais, 4, nullptr},
        // A mask the server refuses checks nothing.
        {"000.0.", "1", Motivo::MascaraInvalida, 0, nullptr},
    };
    for (const Caso& c : falhas) {
        SCOPED_TRACE(std::string(c.mascara) + " : \"" + c.texto + "\"");
        Valor v = Valor::deTexto("intocado");
        const Leitura l = leValor(analisaMascara(u(c.mascara)), u(c.texto), &v);
        EXPECT_EQ(l.motivo, c.motivo) << descricaoMotivo(l).toStdString();
        EXPECT_EQ(l.posicao, c.posicao);
        EXPECT_EQ(l.esperado, c.esperado ? u(c.esperado) : QString());
        EXPECT_EQ(v, Valor::deTexto("intocado")); // nothing read from a bad text
        EXPECT_FALSE(descricaoMotivo(l, 3).isEmpty());
    }

    struct Bom {
        const char* mascara;
        const char* texto;
        Valor valor;
    };
    const Bom bons[] = {
        {"0000", " 0005", Valor::deNumero("5")},
        {"0000", "-0005", Valor::deNumero("-5")},
        {"FM000000000.00", "000000123.45", Valor::deNumero("123.45")},
        {"FM999G999D99", "1.234,5", Valor::deNumero("1234.5")},
        {"9G999D99", " 1.234,50", Valor::deNumero("1234.5")},
        {"9999MI", "  42-", Valor::deNumero("-42")},
        {"9999PR", "  <42>", Valor::deNumero("-42")},
        {"S9999", "  +42", Valor::deNumero("42")},
        {"99.99", "  -.20", Valor::deNumero("-0.2")},
        {"L999.99", "         R$123.45", Valor::deNumero("123.45")},
        {"9.9EEEE", "  1.2E+02", Valor::deNumero("120")},
        {"9.9EEEE", " -1.5E-03", Valor::deNumero("-0.0015")},
        {"B9999", "     ", Valor::deNumero("0")},
        {"999V99", " 12345", Valor::deNumero("123.45")},
        {"FMRN", "CXXIII", Valor::deNumero("123")},
        {"0XXX", " 007B", Valor::deNumero("123")},
        {"DD/MM/YYYY", "29/02/2024", Valor::deData(QDate(2024, 2, 29))},
        {"fmDD/MM/YYYY", "5/3/2026", Valor::deData(QDate(2026, 3, 5))},
        {"fmDD/fmMM/YYYY", "5/03/2026", Valor::deData(QDate(2026, 3, 5))},
        {"DY DD-MON-YYYY", "QUI 05-MAR-2026", Valor::deData(QDate(2026, 3, 5))},
        {"DD \"de\" fmMonth \"de\" YYYY", "05 de Março de 2026", Valor::deData(QDate(2026, 3, 5))},
        {"DDD/YYYY", "064/2026", Valor::deData(QDate(2026, 3, 5))},
        {"HH:MI AM", "02:07 PM", Valor::deHora(QTime(14, 7))},
        {"HH24:MI:SS", "23:59:59", Valor::deHora(QTime(23, 59, 59))},
        {"DD/MM/YYYY HH24:MI", "05/03/2026 14:07",
         Valor::deDataHora(QDateTime(QDate(2026, 3, 5), QTime(14, 7)))},
        {"XXX", "AB", Valor::deTexto("AB")},
        {"", "qualquer coisa", Valor::deTexto("qualquer coisa")},
    };
    for (const Bom& c : bons) {
        SCOPED_TRACE(std::string(c.mascara) + " : \"" + c.texto + "\"");
        Valor v;
        const Mascara m = analisaMascara(u(c.mascara));
        const Leitura l = leValor(m, u(c.texto), &v);
        EXPECT_TRUE(l.ok()) << descricaoMotivo(l).toStdString();
        EXPECT_EQ(v.tipo, c.valor.tipo);
        EXPECT_EQ(v.texto, c.valor.texto);
        EXPECT_EQ(v.quando, c.valor.quando);
        // And the value read is written back as the same text.
        if (m.tipo != TipoMascara::Vazia) {
            EXPECT_EQ(formata(m, v).texto, u(c.texto));
        }
    }
    // Two-digit years: YY in this century, RR by its window.
    const int seculo = QDate::currentDate().year() / 100 * 100;
    Valor v;
    ASSERT_TRUE(leValor(analisaMascara("DD/MM/YY"), u"05/03/26", &v).ok());
    EXPECT_EQ(v.quando.date(), QDate(seculo + 26, 3, 5));
}

TEST(LayoutMask, FixedWidthFieldsArePaddedAndUnpaddedTheSameWay) {
    struct Caso {
        const char* mascara;
        const char* escrito;
        int largura;
        const char* fatia;
        const char* lido; // what reading takes off the slice
    };
    const Caso casos[] = {
        // Numbers to the right, the rest to the left; a mask that writes its
        // whole width keeps its own blanks (the sign position, MONTH's).
        {"FM000000000.00", "000000123.45", 14, "  000000123.45", "000000123.45"},
        {"FM9999990.000", "123.456", 11, "    123.456", "123.456"},
        {"0000", " 0005", 5, " 0005", " 0005"},
        {"XXXXX", "AB", 5, "AB   ", "AB"},
        {"MONTH", "MAIO     ", 9, "MAIO     ", "MAIO     "},
        {"fmMonth", "Maio", 9, "Maio     ", "Maio"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.mascara);
        const Mascara m = analisaMascara(u(c.mascara));
        EXPECT_EQ(preencheFixo(m, u(c.escrito), c.largura), u(c.fatia));
        EXPECT_EQ(tiraPreenchimento(m, u(c.fatia)).toString(), u(c.lido));
        EXPECT_TRUE(leValor(m, tiraPreenchimento(m, u(c.fatia))).ok());
    }
}

TEST(LayoutMask, TheWarningWhileTypingNamesWhatTheServerRefusesAndNotesTheSignPosition) {
    using N = AvisoMascara::Nivel;
    struct Caso {
        const char* campo;
        const char* mascara;
        const char* padrao; // the catalogue's mask: the field's kind
        bool fixo;
        N nivel;
        const char* aviso; // the whole text, or nullptr for no text
    };
    const Caso casos[] = {
        // The fillers' rules, in the words the editor refuses them with: a
        // ZEROS mask with an X is told the ZEROS rule, nothing else.
        {"ZEROS", "00X0", "0000000000", true, N::Aviso,
         "Campo \"Zeros\" somente podem ser preenchidos com 0."},
        {"BRANCOS", "XX0", "XXXXXXXXXX", true, N::Aviso,
         "Campo \"Brancos\" somente podem ser preenchidos com X."},
        // What the server refuses.
        {"VALOR_TOTAL", "FM000.0.0", "FM000000000.00", false, N::Aviso,
         "O Oracle recusa este modelo de número (ORA-01481): segundo separador decimal \".\" na "
         "posição 8."},
        {"DATA_SAIDA", "DD/MM/AAAA", "DD/MM/YYYY", false, N::Aviso,
         "O Oracle não reconhece este formato de data (ORA-01821): \"AAAA\" (posição 7) não é "
         "elemento de data nem de hora."},
        // A mask that cannot write its field.
        {"VALOR_TOTAL", "DD/MM/YYYY", "FM000000000.00", false, N::Aviso,
         "Máscara de data num campo de número (máscara do catálogo: FM000000000.00)."},
        {"NOME", "0000", "XXXXXX", false, N::Aviso,
         "Máscara de número num campo de texto (máscara do catálogo: XXXXXX)."},
        {"HORA", "HH24:MI", "DDMMYYYY", false, N::Aviso,
         "Máscara de hora num campo de data (máscara do catálogo: DDMMYYYY)."},
        // No mask in fixed-width text: no width.
        {"CNPJ", "", "00000000000000", true, N::Aviso,
         "Sem máscara o campo não tem tamanho: num texto fixo não se sabe onde ele começa e "
         "termina."},
        {"CNPJ", "", "00000000000000", false, N::Nenhum, nullptr},
        // Valid models: no warning; the sign position a model without FM
        // keeps is only noted.
        {"CNPJ", "0000", "00000000000000", true, N::Nota,
         "Sem FM o Oracle guarda à esquerda uma posição para o sinal: a máscara escreve 5 "
         "posições, e 5 sai \" 0005\"."},
        {"VALOR", "$9999", "FM000000000.00", false, N::Nota,
         "Sem FM o Oracle guarda à esquerda uma posição para o sinal: a máscara escreve 6 "
         "posições, e 5 sai \"    $5\"."},
        {"VALOR", "FM999G999D99", "FM000000000.00", true, N::Nenhum, nullptr},
        {"VALOR", "S9999", "FM000000000.00", true, N::Nenhum, nullptr},
        {"VALOR", "9999MI", "FM000000000.00", true, N::Nenhum, nullptr},
        {"DATA", "DD-MON-YYYY", "DD/MM/YYYY", true, N::Nenhum, nullptr},
        {"DATA", "DD/MM/YYYY HH24:MI", "DD/MM/YYYY", false, N::Nenhum, nullptr},
        {"NOME", "XXXXXXXXXXXXXX", "00000000000000", false, N::Nenhum, nullptr}, // text fits any
        {"LIVRE", "0000", "", false, N::Nota, nullptr}, // a field of no known kind
        {"DATA", "DL", "DD/MM/YYYY", false, N::Nota,
         "O Oracle aceita \"DL\", mas a pré-visualização não sabe o que ele escreve."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.campo) + " " + c.mascara);
        const AvisoMascara a = avisoMascara(u(c.campo), u(c.mascara), u(c.padrao), c.fixo);
        EXPECT_EQ(a.nivel, c.nivel) << a.texto.toStdString();
        if (c.aviso) {
            EXPECT_EQ(a.texto, u(c.aviso));
        }
        EXPECT_EQ(a.vazio(), c.nivel == N::Nenhum);
    }
    EXPECT_EQ(avisoMascara("D", "DD/MM/YYYY", "0000", false, 3).texto,
              "A date mask on a number field (catalogue mask: 0000).");
    EXPECT_EQ(avisoMascara("D", "DD/MM/YYYY", "0000", false, 2).texto,
              u("Máscara de fecha en un campo de número (máscara del catálogo: 0000)."));
    EXPECT_EQ(regraPreenchimento("ZEROS", "0x00"), QString()); // a lower-case x is not looked for
}

} // namespace

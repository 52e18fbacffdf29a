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

struct MascaraEsperada {
    const char* texto;
    TipoMascara tipo;
    int largura;
    bool larguraFixa;
    int decimais;
};

// Every mask the demo catalogue and the demo layouts carry, and the help
// text's examples.
const MascaraEsperada kMascarasConhecidas[] = {
    {"XX", TipoMascara::Texto, 2, false, 0},
    {"XXX", TipoMascara::Texto, 3, false, 0},
    {"XXXXXX", TipoMascara::Texto, 6, false, 0},
    {"XXXXXXX", TipoMascara::Texto, 7, false, 0},
    {"XXXXXXXXXX", TipoMascara::Texto, 10, false, 0},
    {"XXXXXXXXXXXXXX", TipoMascara::Texto, 14, false, 0},
    {"XXXXXXXXXXXXXXX", TipoMascara::Texto, 15, false, 0},
    {"XXXXXXXXXXXXXXXXXXXXXXXXX", TipoMascara::Texto, 25, false, 0},
    {"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", TipoMascara::Texto, 30, false, 0},
    {"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", TipoMascara::Texto, 40, false, 0},
    {"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", TipoMascara::Texto, 44, false, 0},
    {"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", TipoMascara::Texto, 50, false, 0},
    {"0000", TipoMascara::Numero, 4, true, 0},
    {"00000000", TipoMascara::Numero, 8, true, 0},
    {"000000000", TipoMascara::Numero, 9, true, 0},
    {"0000000000", TipoMascara::Numero, 10, true, 0},
    {"00000000000000", TipoMascara::Numero, 14, true, 0},
    {"FM00000", TipoMascara::Numero, 5, true, 0},
    {"FM000000000.00", TipoMascara::Numero, 12, true, 2},
    {"FM000000000.000", TipoMascara::Numero, 13, true, 3},
    {"FM000000000.0000", TipoMascara::Numero, 14, true, 4},
    {"FM9999990.0000", TipoMascara::Numero, 12, false, 4},
    {"FM999,999.999", TipoMascara::Numero, 11, false, 3},
    {"FM000,000.000", TipoMascara::Numero, 11, true, 3},
    {"DD/MM/YYYY", TipoMascara::Data, 10, true, 0},
    {"DDMMYYYY", TipoMascara::Data, 8, true, 0},
    {"HH24:MI:SS", TipoMascara::Hora, 8, true, 0},
    {"HH24MISS", TipoMascara::Hora, 6, true, 0},
    {"HH:MI:SS", TipoMascara::Hora, 8, true, 0},
    {"HHMISS", TipoMascara::Hora, 6, true, 0},
};

TEST(LayoutMask, EveryKnownMaskReadsWithItsKindWidthAndDecimals) {
    for (const auto& e : kMascarasConhecidas) {
        SCOPED_TRACE(e.texto);
        const Mascara m = analisaMascara(QString::fromLatin1(e.texto));
        EXPECT_EQ(m.tipo, e.tipo) << descricaoErro(m).toStdString();
        EXPECT_EQ(m.largura, e.largura);
        EXPECT_EQ(m.larguraFixa, e.larguraFixa);
        EXPECT_EQ(m.decimais, e.decimais);
    }
    EXPECT_EQ(analisaMascara(QString()).tipo, TipoMascara::Vazia);
    // Element names and FM in either case; a date with a time.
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

TEST(LayoutMask, TextsThatAreNoMaskSayWhyAndWhere) {
    struct Case {
        const char* texto;
        ErroMascara erro;
        int posicao;
        const char* mensagem;
    };
    const Case cases[] = {
        {"xxxx", ErroMascara::CaractereDesconhecido, 1,
         "O caractere \"x\" (posição 1) não faz parte de nenhuma máscara."},
        {"XX0X", ErroMascara::TextoMisturado, 3, "Máscara de texto só leva X: \"0\" na posição 3."},
        {"00X0", ErroMascara::TextoMisturado, 3, "Máscara de texto só leva X: \"X\" na posição 3."},
        {",999", ErroMascara::VirgulaForaDeLugar, 1, nullptr},
        {"9,,999", ErroMascara::VirgulaForaDeLugar, 3, nullptr},
        {"999,.99", ErroMascara::VirgulaForaDeLugar, 4, nullptr},
        {"999,", ErroMascara::VirgulaForaDeLugar, 4, nullptr},
        {"99.9,9", ErroMascara::VirgulaForaDeLugar, 5, nullptr},
        {"FM99.99.9", ErroMascara::PontoRepetido, 8, "Segundo ponto decimal na posição 8."},
        {"FM", ErroMascara::SemDigitos, 0, "Máscara numérica sem 0 nem 9."},
        {".", ErroMascara::SemDigitos, 0, nullptr},
        {"FM0.00A", ErroMascara::CaractereDesconhecido, 7, nullptr},
        {"DD/MM/DD", ErroMascara::ElementoRepetido, 7, nullptr},
        {"YYYYYY", ErroMascara::ElementoRepetido, 5, nullptr}, // YYYY then YY: two years
        {"HH24:HH", ErroMascara::ElementoRepetido, 6, nullptr},
        {"//", ErroMascara::SemElementos, 0, nullptr},
        {"DD/MM/AAAA", ErroMascara::CaractereDesconhecido, 7, nullptr},
        {"DDXMM", ErroMascara::TextoMisturado, 3, nullptr},
        {" XX", ErroMascara::TextoMisturado, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texto);
        const Mascara m = analisaMascara(QString::fromLatin1(c.texto));
        EXPECT_FALSE(m.valida());
        EXPECT_EQ(m.erro, c.erro);
        EXPECT_EQ(m.posicaoErro, c.posicao);
        if (c.mensagem) {
            EXPECT_EQ(descricaoErro(m), QString::fromUtf8(c.mensagem));
        }
        // Every message names a position when it has one, in every language.
        for (int idioma : {1, 2, 3}) {
            const QString texto = descricaoErro(m, idioma);
            EXPECT_FALSE(texto.isEmpty());
            if (c.posicao > 0) {
                EXPECT_TRUE(texto.contains(QString::number(c.posicao)));
            }
        }
    }
}

TEST(LayoutMask, ValuesAreWrittenAsTheMaskSaysAndNeverCut) {
    const QDateTime quando(QDate(2026, 3, 5), QTime(14, 7, 9));
    struct Case {
        const char* mascara;
        Valor valor;
        const char* escrito; // nullptr: the value cannot be written
        Falha falha;
    };
    const Case cases[] = {
        // Text: a maximum, written as it is; longer does not fit.
        {"XXXXX", Valor::deTexto("ABC"), "ABC", Falha::Nenhuma},
        {"XXX", Valor::deTexto("ABC"), "ABC", Falha::Nenhuma},
        {"XX", Valor::deTexto("ABC"), nullptr, Falha::NaoCabe},
        {"XXXXXXXXXX", Valor::deNumero("123"), "123", Falha::Nenhuma}, // a number as text
        {"XXXXXXXXXX", Valor::deData(QDate(2026, 3, 5)), "05/03/2026", Falha::Nenhuma},
        // Zeros fill, nines leave blanks, FM drops them.
        {"00000", Valor::deNumero("42"), "00042", Falha::Nenhuma},
        {"99999", Valor::deNumero("42"), "   42", Falha::Nenhuma},
        {"FM99999", Valor::deNumero("42"), "42", Falha::Nenhuma},
        {"9990", Valor::deNumero("0"), "   0", Falha::Nenhuma},
        {"FM9999990.0000", Valor::deNumero("0.5"), "0.5000", Falha::Nenhuma},
        {"9999990.0000", Valor::deNumero("0.5"), "      0.5000", Falha::Nenhuma},
        {"999.99", Valor::deNumero("0.5"), "   .50", Falha::Nenhuma},
        {"FM000000000.000", Valor::deNumero("123.4567"), "000000123.457", Falha::Nenhuma},
        {"FM000000000.00", Valor::deNumero("99.995"), "000000100.00", Falha::Nenhuma},
        {"0000", Valor::deNumero("9999.5"), nullptr, Falha::NaoCabe}, // rounds to 10000
        {"0000", Valor::deNumero("12345"), nullptr, Falha::NaoCabe},
        // Thousands separators only between digits.
        {"9,999,990.00", Valor::deNumero("1234567.891"), "1,234,567.89", Falha::Nenhuma},
        {"9,999,990.00", Valor::deNumero("12.3"), "       12.30", Falha::Nenhuma},
        {"0,000", Valor::deNumero("12"), "0,012", Falha::Nenhuma},
        {"FM999,999.999", Valor::deNumero("1234.5"), "1,234.500", Falha::Nenhuma},
        // The sign takes a blank left of the digits, never a digit.
        {"9999", Valor::deNumero("-42"), " -42", Falha::Nenhuma},
        {"FM9999", Valor::deNumero("-42"), "-42", Falha::Nenhuma},
        {"99", Valor::deNumero("-42"), nullptr, Falha::SemLugarParaSinal},
        {"0000", Valor::deNumero("-42"), nullptr, Falha::SemLugarParaSinal},
        {"0.00", Valor::deNumero("-0.001"), "0.00", Falha::Nenhuma}, // rounds to zero
        // Kinds that cannot meet.
        {"0000", Valor::deTexto("ABC"), nullptr, Falha::TipoIncompativel},
        {"0000", Valor::deData(QDate(2026, 3, 5)), nullptr, Falha::TipoIncompativel},
        {"DD/MM/YYYY", Valor::deNumero("20260305"), nullptr, Falha::TipoIncompativel},
        {"HH24:MI:SS", Valor::deData(QDate(2026, 3, 5)), nullptr, Falha::TipoIncompativel},
        {"DD/MM/YYYY", Valor::deHora(QTime(8, 0)), nullptr, Falha::TipoIncompativel},
        // Dates and times.
        {"DD/MM/YYYY", Valor::deDataHora(quando), "05/03/2026", Falha::Nenhuma},
        {"DDMMYYYY", Valor::deData(QDate(2026, 3, 5)), "05032026", Falha::Nenhuma},
        {"YY-MM-DD", Valor::deData(QDate(2026, 3, 5)), "26-03-05", Falha::Nenhuma},
        {"HH24:MI:SS", Valor::deDataHora(quando), "14:07:09", Falha::Nenhuma},
        {"HHMISS", Valor::deHora(QTime(14, 7, 9)), "020709", Falha::Nenhuma},
        {"HH12", Valor::deHora(QTime(0, 30)), "12", Falha::Nenhuma},
        {"DD/MM/YYYY HH24:MI", Valor::deData(QDate(2026, 3, 5)), "05/03/2026 00:00",
         Falha::Nenhuma},
        // No mask: as it is; not a mask: nothing written.
        {"", Valor::deNumero("-1.5"), "-1.5", Falha::Nenhuma},
        {"", Valor::deHora(QTime(8, 5, 9)), "08:05:09", Falha::Nenhuma},
        {"X0", Valor::deTexto("A"), nullptr, Falha::MascaraInvalida},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mascara) + " <- " + textoSimples(c.valor).toStdString());
        const Formatado f = formata(analisaMascara(QString::fromLatin1(c.mascara)), c.valor);
        EXPECT_EQ(f.falha, c.falha);
        EXPECT_EQ(f.cabe, c.escrito != nullptr);
        EXPECT_EQ(f.texto, c.escrito ? QString::fromUtf8(c.escrito) : QString());
        EXPECT_EQ(f.valorOriginal, textoSimples(c.valor)); // what did not fit can be told
    }
}

TEST(LayoutMask, TheWarningWhileTypingNamesMasksThatCannotWriteTheField) {
    struct Case {
        const char* mascara;
        const char* padrao; // the catalogue's mask: the field's kind
        const char* aviso;  // nullptr: no warning
    };
    const Case cases[] = {
        {"FM000000000.00", "FM000000000.00", nullptr},
        {"FM999,999.99", "FM000000000.00", nullptr},
        {"XXXXXXXXXXXXXX", "00000000000000", nullptr}, // any field can be text
        {"DD/MM/YYYY HH24:MI", "DD/MM/YYYY", nullptr},
        {"", "DD/MM/YYYY", nullptr},
        {"DD/MM/YYYY", "FM000000000.00",
         "Máscara de data num campo de número (máscara do catálogo: FM000000000.00)."},
        {"0000", "XXXXXX", "Máscara de número num campo de texto (máscara do catálogo: XXXXXX)."},
        {"HH24:MI", "DDMMYYYY",
         "Máscara de hora num campo de data (máscara do catálogo: DDMMYYYY)."},
        {"FM000.0.0", "FM000000000.00", "Segundo ponto decimal na posição 8."},
        {"DD/MM/AAAA", "", "O caractere \"A\" (posição 7) não faz parte de nenhuma máscara."},
        {"0000", "", nullptr}, // a field of no known kind takes any mask
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mascara);
        const QString aviso =
            avisoMascara(QString::fromLatin1(c.mascara), QString::fromLatin1(c.padrao));
        EXPECT_EQ(aviso, c.aviso ? QString::fromUtf8(c.aviso) : QString());
    }
    EXPECT_EQ(avisoMascara("DD/MM/YYYY", "0000", 3),
              "A date mask on a number field (catalogue mask: 0000).");
    EXPECT_EQ(avisoMascara("DD/MM/YYYY", "0000", 2),
              "Máscara de fecha en un campo de número (máscara del catálogo: 0000).");
}

} // namespace

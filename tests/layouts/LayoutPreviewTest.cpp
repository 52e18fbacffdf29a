// The sample records as the server writes them: every value below is what
// TO_CHAR writes with the field's mask (see LayoutMaskTest for the rules),
// laid out by hand.
#include "layouts/LayoutPreview.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace zelta::layout;

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << "\n" << s.toStdString();
}

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

// A fixed-width layout: a code, a number field shrunk below its values, text,
// date and time without separators, an FM amount with 9 fill, a date mask on a
// text field, and the two fillers.
LayoutAmostra layoutFixo() {
    return {
        u("Transportadora - Fixo"),
        "F",
        {{"CNPJ_TRANSPORTADORA", u("CNPJ da Transportadora"), "00000000000000", "00000000000000"},
         {"NUMERO_NOTA", u("Número da Nota Fiscal"), "000000", "000000000"},
         {"UF_DESTINATARIO", u("UF do Destinatário"), "XX", "XX"},
         {"DATA_SAIDA", u("Data de Saída"), "DDMMYYYY", "DD/MM/YYYY"},
         {"HORA_SAIDA", u("Hora de Saída"), "HH24MISS", "HH24:MI:SS"},
         {"PESO_BRUTO", u("Peso Bruto (kg)"), "FM9999990.000", "FM000000000.000"},
         {"CIDADE_DESTINATARIO", u("Cidade do Destinatário"), "DD/MM/YYYY",
          "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"},
         {"BRANCOS", u("Brancos (preenchimento)"), "XXXXX", "XXXXXXXXXX"},
         {"ZEROS", u("Zeros (preenchimento)"), "000", "0000000000"}}};
}

TEST(LayoutPreview, FixedWidthTextHasARulerThePositionsAndTheValuesThatDoNotFit) {
    // Number models without FM keep their sign position: the CNPJ's 14 zeros
    // take 15 positions, the number's 6 take 7 (and its 9 digits do not fit:
    // '#' over all 7), the filler's 3 take 4. FM9999990.000 writes at most
    // 11 and is right-aligned.
    const QString esperado = u(
        R"(Transportadora - Fixo — Texto Fixo
2 registros de exemplo, 9 campos, 68 posições por registro.

         1         2         3         4         5         6
12345678901234567890123456789012345678901234567890123456789012345678
|--------------|------|-|-------|-----|----------|---------|----|---
 12345678901234#######UF15032026080509    123.456##########      000
 23456789012345#######UF30112026174530   4567.890##########      000

Nº  Código               Campo                    Máscara         Início  Fim  Tamanho
 1  CNPJ_TRANSPORTADORA  CNPJ da Transportadora   00000000000000       1   15       15
 2  NUMERO_NOTA          Número da Nota Fiscal    000000              16   22        7
 3  UF_DESTINATARIO      UF do Destinatário       XX                  23   24        2
 4  DATA_SAIDA           Data de Saída            DDMMYYYY            25   32        8
 5  HORA_SAIDA           Hora de Saída            HH24MISS            33   38        6
 6  PESO_BRUTO           Peso Bruto (kg)          FM9999990.000       39   49       11
 7  CIDADE_DESTINATARIO  Cidade do Destinatário   DD/MM/YYYY          50   59       10
 8  BRANCOS              Brancos (preenchimento)  XXXXX               60   64        5
 9  ZEROS                Zeros (preenchimento)    000                 65   68        4

Valores que não cabem na máscara (marcados com #):
  Registro 1, campo 2 (NUMERO_NOTA, posições 16 a 22), máscara "000000": "123456789" — não cabe na máscara.
  Registro 2, campo 2 (NUMERO_NOTA, posições 16 a 22), máscara "000000": "234567890" — não cabe na máscara.
  Registro 1, campo 7 (CIDADE_DESTINATARIO, posições 50 a 59), máscara "DD/MM/YYYY": "CIDADE DO DESTINATÁRIO 1" — a máscara não escreve este tipo de valor.
  Registro 2, campo 7 (CIDADE_DESTINATARIO, posições 50 a 59), máscara "DD/MM/YYYY": "CIDADE DO DESTINATÁRIO 2" — a máscara não escreve este tipo de valor.

Posição do sinal: sem FM o Oracle guarda à esquerda uma posição para o sinal,
em branco quando o valor é positivo (TO_CHAR(5, '0000') = ' 0005'):
  Campo 1 (CNPJ_TRANSPORTADORA), máscara "00000000000000": posição 1.
  Campo 2 (NUMERO_NOTA), máscara "000000": posição 16.
  Campo 9 (ZEROS), máscara "000": posição 65.
)");
    EXPECT_EQ(textoPreVisualizacao(layoutFixo()), esperado);
}

TEST(LayoutPreview, AFixedWidthFieldWithNoMaskHasNoWidthAndIsSaidSo) {
    // Nothing tells where a field with no mask ends: it takes no positions
    // and nothing is written for it, and the same for a mask the server
    // takes but whose output is not known here.
    const LayoutAmostra layout{u("Sem tamanho"),
                               "F",
                               {{"ALFA", u("Alfa"), "XX", "XX"},
                                {"CNPJ", u("CNPJ"), "", "00000000000000"},
                                {"DATA", u("Data"), "DL", "DD/MM/YYYY"},
                                {"CFOP", u("CFOP"), "0000", "0000"}}};
    const QString esperado = u(
        R"(Sem tamanho — Texto Fixo
2 registros de exemplo, 4 campos, 7 posições por registro.

1234567
|-|----
AL 1234
AL 2345

Nº  Código  Campo  Máscara  Início  Fim  Tamanho
 1  ALFA    Alfa   XX            1    2        2
 2  CNPJ    CNPJ                               -
 3  DATA    Data   DL                          -
 4  CFOP    CFOP   0000          3    7        5

Campos sem tamanho: num texto fixo só a máscara diz quantas posições um campo ocupa; estes não foram escritos:
  Campo 2 (CNPJ): sem máscara.
  Campo 3 (DATA): máscara "DL": o Oracle aceita "DL", mas não se sabe o que ele escreve.

Posição do sinal: sem FM o Oracle guarda à esquerda uma posição para o sinal,
em branco quando o valor é positivo (TO_CHAR(5, '0000') = ' 0005'):
  Campo 4 (CFOP), máscara "0000": posição 3.
)");
    EXPECT_EQ(textoPreVisualizacao(layout), esperado);
    // In delimited text the same fields are written: with no mask as the
    // server writes a number with none; the unknown one marked.
    LayoutAmostra delimitado = layout;
    delimitado.formato = "P";
    const QStringList linhas = textoPreVisualizacao(delimitado).split('\n');
    EXPECT_EQ(linhas[3], "AL;12345678901234;?; 1234");
    EXPECT_TRUE(
        linhas.contains(u("Máscaras que a pré-visualização não escreve (marcadas com ?):")));
    EXPECT_TRUE(linhas.contains(
        u("  Campo 3 (DATA): máscara \"DL\": o Oracle aceita \"DL\", mas não se sabe o que ele "
          "escreve.")));
    EXPECT_FALSE(linhas.join('\n').contains("Campos sem tamanho"));
}

TEST(LayoutPreview, SemicolonTextWritesValuesAsTheirMasksSayAndNamesBadMasks) {
    const LayoutAmostra layout{
        u("Expedição Padrão"),
        "P",
        {{"CNPJ_EMITENTE", u("CNPJ do Emitente"), "", "00000000000000"},
         {"RAZAO_SOCIAL_DESTINATARIO", u("Razão Social do Destinatário"),
          "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"},
         {"DATA_EMISSAO", u("Data de Emissão"), "DD/MM/YYYY", "DD/MM/YYYY"},
         {"CUBAGEM", u("Cubagem (m³)"), "9999990.0000", "FM9999990.0000"},
         {"VALOR_TOTAL", u("Valor Total da Nota"), "FM0.0.0", "FM000000000.00"},
         {"OBSERVACAO", u("Observação"), "XXXXXXXXXX",
          "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"}}};
    // 9999990.0000 without FM: 13 positions, the first for the sign. The
    // values in the messages are TO_CHAR's own, with the decimal comma.
    const QString esperado = u(
        R"(Expedição Padrão — Texto delimitado por ponto e vírgula
2 registros de exemplo, 6 campos separados por ";".

12345678901234;RAZÃO SOCIAL DO DESTINATÁRIO 1;15/03/2026;     123.4567;#######;##########
23456789012345;RAZÃO SOCIAL DO DESTINATÁRIO 2;30/11/2026;    4567.8901;#######;##########

Nº  Código                     Campo                         Máscara
 1  CNPJ_EMITENTE              CNPJ do Emitente
 2  RAZAO_SOCIAL_DESTINATARIO  Razão Social do Destinatário  XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX
 3  DATA_EMISSAO               Data de Emissão               DD/MM/YYYY
 4  CUBAGEM                    Cubagem (m³)                  9999990.0000
 5  VALOR_TOTAL                Valor Total da Nota           FM0.0.0
 6  OBSERVACAO                 Observação                    XXXXXXXXXX

Valores que não cabem na máscara (marcados com #):
  Registro 1, campo 5 (VALOR_TOTAL), máscara "FM0.0.0": "123,45" — máscara inválida: o Oracle recusa este modelo de número (ORA-01481): segundo separador decimal "." na posição 6.
  Registro 2, campo 5 (VALOR_TOTAL), máscara "FM0.0.0": "4567,89" — máscara inválida: o Oracle recusa este modelo de número (ORA-01481): segundo separador decimal "." na posição 6.
  Registro 1, campo 6 (OBSERVACAO), máscara "XXXXXXXXXX": "OBSERVAÇÃO 1" — não cabe na máscara.
  Registro 2, campo 6 (OBSERVACAO), máscara "XXXXXXXXXX": "OBSERVAÇÃO 2" — não cabe na máscara.

Posição do sinal: sem FM o Oracle guarda à esquerda uma posição para o sinal,
em branco quando o valor é positivo (TO_CHAR(5, '0000') = ' 0005'):
  Campo 4 (CUBAGEM), máscara "9999990.0000".
)");
    EXPECT_EQ(textoPreVisualizacao(layout), esperado);
}

TEST(LayoutPreview, JsonKeepsTheFieldOrderAndEscapesItsTexts) {
    const LayoutAmostra layout{
        u("Pedidos \"JSON\""),
        "J",
        {{"NUMERO_PEDIDO", u("Número do Pedido"), "0000000000", "0000000000"},
         {"QUANTIDADE", u("Quantidade"), "FM000000000.000", "FM000000000.000"},
         {"DATA_PREVISTA_ENTREGA", u("Data Prevista de Entrega"), "0000", "DDMMYYYY"},
         {"UNIDADE_MEDIDA", u("Unidade de Medida"), "XXX", "XXX"},
         {"OBS", u("Obs \"a\\b\""), "XXXXXXXXXXXXXXXXXXXX", "XXXXXXXXXXXXXXXXXXXX"}}};
    const QString esperado = u(
        R"(Pedidos "JSON" — JSON
2 registros de exemplo, 5 campos.

[
  {
    "NUMERO_PEDIDO": " 1234567890",
    "QUANTIDADE": "000000123.456",
    "DATA_PREVISTA_ENTREGA": "#####",
    "UNIDADE_MEDIDA": "UNI",
    "OBS": "OBS \"A\\B\" 1"
  },
  {
    "NUMERO_PEDIDO": " 2345678901",
    "QUANTIDADE": "000004567.890",
    "DATA_PREVISTA_ENTREGA": "#####",
    "UNIDADE_MEDIDA": "UNI",
    "OBS": "OBS \"A\\B\" 2"
  }
]

Nº  Código                 Campo                     Máscara
 1  NUMERO_PEDIDO          Número do Pedido          0000000000
 2  QUANTIDADE             Quantidade                FM000000000.000
 3  DATA_PREVISTA_ENTREGA  Data Prevista de Entrega  0000
 4  UNIDADE_MEDIDA         Unidade de Medida         XXX
 5  OBS                    Obs "a\b"                 XXXXXXXXXXXXXXXXXXXX

Valores que não cabem na máscara (marcados com #):
  Registro 1, campo 3 (DATA_PREVISTA_ENTREGA), máscara "0000": "15/03/2026" — a máscara não escreve este tipo de valor.
  Registro 2, campo 3 (DATA_PREVISTA_ENTREGA), máscara "0000": "30/11/2026" — a máscara não escreve este tipo de valor.

Posição do sinal: sem FM o Oracle guarda à esquerda uma posição para o sinal,
em branco quando o valor é positivo (TO_CHAR(5, '0000') = ' 0005'):
  Campo 1 (NUMERO_PEDIDO), máscara "0000000000".
  Campo 3 (DATA_PREVISTA_ENTREGA), máscara "0000".
)");
    EXPECT_EQ(textoPreVisualizacao(layout), esperado);
}

TEST(LayoutPreview, OtherFormatsEmptyLayoutsAndLanguages) {
    const CampoAmostra uf{"UF", u("UF"), "XX", "XX"};
    const CampoAmostra cfop{"CFOP", u("CFOP"), "0000", "0000"};
    struct Case {
        const char* formato;
        std::vector<CampoAmostra> campos;
        int idioma;
        const char* esperado;
    };
    const Case cases[] = {
        {"I",
         {uf, cfop},
         1,
         "L — Texto delimitado por Pipe (|)\n2 registros de exemplo, 2 campos separados por "
         "\"|\".\n\nUF| 1234\nUF| 2345\n\nNº  Código  Campo  Máscara\n 1  UF      UF     XX\n 2  "
         "CFOP    CFOP   0000\n\nPosição do sinal: sem FM o Oracle guarda à esquerda uma posição "
         "para o sinal,\nem branco quando o valor é positivo (TO_CHAR(5, '0000') = ' 0005'):\n  "
         "Campo 2 (CFOP), máscara \"0000\".\n"},
        {"T",
         {cfop},
         3,
         "L — Texto delimitado por vírgula\n2 sample records, 1 field separated by \",\".\n\n"
         " 1234\n 2345\n\nNo.  Code  Field  Mask\n  1  CFOP  CFOP   0000\n\nSign position: "
         "without FM Oracle keeps a position on the left for the sign,\nblank when the value is "
         "positive (TO_CHAR(5, '0000') = ' 0005'):\n  Field 1 (CFOP), mask \"0000\".\n"},
        {"F", {}, 1, "L — Texto Fixo\nNenhum campo no layout.\n"},
        {"J",
         {cfop, uf, cfop},
         3,
         "L — JSON\n2 sample records, 3 fields.\n\n[\n  {\n    \"CFOP\": \" 1234\",\n    "
         "\"UF\": \"UF\",\n    \"CFOP\": \" 1234\"\n  },\n  {\n    \"CFOP\": \" 2345\",\n "
         "   \"UF\": \"UF\",\n    \"CFOP\": \" 2345\"\n  }\n]\n\nNo.  Code  Field  Mask\n  1  "
         "CFOP  CFOP   0000\n  2  UF    UF     XX\n  3  CFOP  CFOP   0000\n\nSign position: "
         "without FM Oracle keeps a position on the left for the sign,\nblank when the value is "
         "positive (TO_CHAR(5, '0000') = ' 0005'):\n  Field 1 (CFOP), mask \"0000\".\n  Field 3 "
         "(CFOP), mask \"0000\".\n\nKeys repeated in one JSON object:\n  CFOP: fields 1, 3\n"},
        {"E", {uf}, 2, "L — Excel\nEl formato \"E\" no tiene previsualización.\n"},
        {"", {uf}, 1, "L — \nO formato \"\" não tem pré-visualização.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formato);
        EXPECT_EQ(textoPreVisualizacao({"L", c.formato, c.campos}, c.idioma), u(c.esperado));
    }
    // Records of more than 99 positions get a line of hundreds on the ruler.
    const QStringList largo =
        textoPreVisualizacao({"L", "F", {{"A", "A", QString(95, 'X'), "X"}, uf, cfop}}).split('\n');
    EXPECT_EQ(largo[1], u("2 registros de exemplo, 3 campos, 102 posições por registro."));
    EXPECT_EQ(largo[3], QString(99, ' ') + "1");
    EXPECT_EQ(largo[4], "         1         2         3         4         5         6         7 "
                        "        8         9         0");
    EXPECT_EQ(largo[5].right(12), "123456789012"); // 91 .. 102
    EXPECT_EQ(largo[6], "|" + QString(94, '-') + "|-|----");

    // The fixed-width text in English: the same records under English headings.
    const QStringList en = textoPreVisualizacao(layoutFixo(), 3).split('\n');
    const QStringList pt = textoPreVisualizacao(layoutFixo(), 1).split('\n');
    EXPECT_EQ(en[1], "2 sample records, 9 fields, 68 positions per record.");
    EXPECT_EQ(en.mid(3, 5), pt.mid(3, 5));
    EXPECT_EQ(en[9], "No.  Code                 Field                    Mask            Start  "
                     "End  Width");
    EXPECT_EQ(en[24], u("  Record 2, field 7 (CIDADE_DESTINATARIO, positions 50 to 59), mask "
                        "\"DD/MM/YYYY\": \"CIDADE DO DESTINATÁRIO 2\" — the mask cannot write "
                        "this kind of value."));
}

} // namespace

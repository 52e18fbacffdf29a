// Checking received files against a layout: each kind of fault in its own
// small file, told at its line, field and positions; files that try to hurt
// the reader; and sample files written by the preview read back clean.
#include "layouts/LayoutCheck.h"
#include "layouts/LayoutPreview.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"
#include "tests/support/TestDatabase.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

using namespace zelta;
using namespace zelta::layout;

// Lets gtest print a QString as quoted text in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Four fields: a code number written without FM (a sign position and 14
// digits: 15 positions), a text of at most 10, a date (10) and an amount
// written with FM (no sign position: "000000.00", 9 positions).
//   positions  1-15 CNPJ, 16-25 NOME, 26-35 DATA, 36-44 VALOR.
LayoutAmostra layoutTeste(const char* formato) {
    LayoutAmostra l;
    l.descricao = QStringLiteral("Teste");
    l.formato = QString::fromLatin1(formato);
    l.campos = {{"CNPJ", "CNPJ", "00000000000000", "00000000000000"},
                {"NOME", "Nome", "XXXXXXXXXX", "XXXXXXXXXX"},
                {"DATA", "Data", "DD/MM/YYYY", "DD/MM/YYYY"},
                {"VALOR", "Valor", "FM000000.00", "FM000000.00"}};
    return l;
}

// Each good record takes 44 positions in fixed width (15 + 10 + 10 + 9), the same values with ';'
// take 41 bytes, and the JSON object takes 87 characters. The positions in kFaltas are counted on
// these.
const QByteArray kFixoBom = " 12345678000190ACME      15/03/2026001234.50";
const QByteArray kDelimBom = " 12345678000190;ACME;15/03/2026;001234.50";
const QByteArray kJsonBom =
    R"({"CNPJ": " 12345678000190", "NOME": "ACME", "DATA": "15/03/2026", "VALOR": "001234.50"})";

struct Resultado {
    bool aberto = false;
    QString erro;
    std::vector<Problema> problemas;
    Resumo resumo;
};

// Writes the bytes to a file in a temporary directory, opens a Conferencia on it and reads it to
// the end in steps of 4096, gathering every problem the callback reports. When abre fails nothing
// is read, but the error and summary are still returned. The directory and file are removed when
// the function returns.
Resultado confere(const LayoutAmostra& layout, const QByteArray& conteudo,
                  Codificacao cod = Codificacao::Utf8) {
    QTemporaryDir dir;
    const QString arquivo = dir.filePath("recebido.txt");
    QFile f(arquivo);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(conteudo);
    f.close();
    Resultado r;
    Conferencia c(layout, arquivo, cod);
    c.aoEncontrarProblema = [&](const RegistroConferido& rc) {
        r.problemas.insert(r.problemas.end(), rc.problemas.begin(), rc.problemas.end());
    };
    r.aberto = c.abre();
    r.erro = c.erro();
    if (r.aberto)
        while (c.avanca(4096)) {
        }
    r.resumo = c.resumo();
    return r;
}

// One case: the file, the single problem it must raise, its 1-based line, and the 0-based field
// index (-1 for no field). Then come the first and last 1-based positions and, optionally, the
// reason, the position of the offending character and the value shown.
struct Falta {
    const char* nome;
    const char* formato;
    QByteArray conteudo;
    TipoProblema tipo;
    qint64 linha;
    int campo;
    qint64 inicio, fim;
    Motivo motivo = Motivo::Nenhum;
    qint64 posicao = -1; // -1: not looked at
    const char* valor = nullptr;
};

// Prints only the case name, so a failing case is named in gtest's output.
void PrintTo(const Falta& f, std::ostream* os) {
    *os << f.nome;
}

class UmaFaltaPorArquivo : public ::testing::TestWithParam<Falta> {};

TEST_P(UmaFaltaPorArquivo, ToldAtItsLineFieldAndPositions) {
    const Falta& f = GetParam();
    const Resultado r = confere(layoutTeste(f.formato), f.conteudo);
    ASSERT_TRUE(r.aberto) << r.erro.toStdString();
    // gtest evaluates the streamed message only on failure, so the lambda runs only when the count
    // is not one, listing every problem found.
    ASSERT_EQ(r.problemas.size(), 1u) << [&] {
        std::string s;
        for (const Problema& p : r.problemas)
            s += nomeProblema(p.tipo, 3).toStdString() + " line " + std::to_string(p.linha) +
                 " field " + std::to_string(p.campo) + "; ";
        return s;
    }();
    const Problema& p = r.problemas.front();
    EXPECT_EQ(nomeProblema(p.tipo), nomeProblema(f.tipo));
    EXPECT_EQ(p.linha, f.linha);
    EXPECT_EQ(p.campo, f.campo);
    EXPECT_EQ(p.inicio, f.inicio);
    EXPECT_EQ(p.fim, f.fim);
    // The reason is compared only for value problems, and the position only when the case sets
    // one.
    if (f.tipo == TipoProblema::Valor) {
        EXPECT_EQ(p.motivo, f.motivo);
    }
    if (f.posicao >= 0) {
        EXPECT_EQ(p.posicao, f.posicao);
    }
    if (f.valor) {
        EXPECT_EQ(p.valor, QString::fromUtf8(f.valor));
    }
    EXPECT_EQ(r.resumo.problemas, 1);
    // porTipo is indexed by problem kind, so the one problem must be counted under its own kind.
    EXPECT_EQ(r.resumo.porTipo[static_cast<size_t>(f.tipo)], 1);
    EXPECT_FALSE(descricaoProblema(p).isEmpty());
}

QByteArray tres(const QByteArray& bom, const QByteArray& meio) {
    return bom + "\r\n" + meio + "\r\n" + bom + "\r\n";
}
QByteArray lista(const QByteArray& meio) {
    return "[\n" + kJsonBom + ",\n" + meio + ",\n" + kJsonBom + "\n]\n";
}

// A 14-digit code in a 15-position field fits only with its sign position, so
// DelimitedCodeWithoutSignPosition fails on width. ACME LTDA SA starts at 17, and its 11th
// character, at 27, is the first beyond the 10 X's. In JSON, the extra key follows the 86
// characters kept by chopped(1), a comma and a space, so it starts at 89.
const Falta kFaltas[] = {
    // Fixed width.
    {"FixedLetterInNumber", "F", tres(kFixoBom, " 1234567800019A" + kFixoBom.mid(15)),
     TipoProblema::Valor, 2, 0, 1, 15, Motivo::Caractere, 15, " 1234567800019A"},
    {"FixedNoSuchDay", "F", tres(kFixoBom, kFixoBom.left(25) + "31/02/2026" + kFixoBom.mid(35)),
     TipoProblema::Valor, 2, 2, 26, 35, Motivo::DataInexistente, -1, "31/02/2026"},
    {"FixedSignWhereNone", "F", tres(kFixoBom, "+12345678000190" + kFixoBom.mid(15)),
     TipoProblema::Valor, 2, 0, 1, 15, Motivo::Sinal, 1},
    {"FixedAmountWithoutDecimals", "F", tres(kFixoBom, kFixoBom.left(35) + "   1234.5"),
     TipoProblema::Valor, 2, 3, 36, 44, Motivo::NaoCorresponde},
    {"FixedShortLine", "F", tres(kFixoBom, kFixoBom.left(40)), TipoProblema::LinhaCurta, 2, 3, 41,
     44},
    {"FixedLongLine", "F", tres(kFixoBom, kFixoBom + "XYZ"), TipoProblema::LinhaLonga, 2, 4, 45, 47,
     Motivo::Nenhum, -1, "XYZ"},
    {"FixedEmptyRecord", "F", tres(kFixoBom, ""), TipoProblema::RegistroVazio, 2, -1, 0, 0},
    {"FixedBlankRecord", "F", tres(kFixoBom, QByteArray(44, ' ')), TipoProblema::RegistroVazio, 2,
     -1, 1, 44},
    {"FixedEndsMidRecord", "F", kFixoBom + "\n" + kFixoBom.left(20),
     TipoProblema::RegistroIncompleto, 2, 1, 21, 44},
    {"FixedInvalidUtf8", "F", tres(kFixoBom, kFixoBom.left(17) + "\xC3(" + kFixoBom.mid(19)),
     TipoProblema::Codificacao, 2, 1, 18, 18, Motivo::Nenhum, 18, "0xC3"},
    {"FixedControlCharacter", "F", tres(kFixoBom, kFixoBom.left(16) + "\x01" + kFixoBom.mid(17)),
     TipoProblema::Codificacao, 2, 1, 17, 17},
    // Delimited.
    {"DelimitedMissingDelimiters", "P", tres(kDelimBom, kDelimBom.left(31)),
     TipoProblema::FaltamDelimitadores, 2, 3, 32, 32},
    {"DelimitedExtraDelimiters", "P", tres(kDelimBom, kDelimBom + ";X;Y"),
     TipoProblema::DelimitadoresAMais, 2, 4, 42, 45, Motivo::Nenhum, -1, ";X;Y"},
    {"DelimitedTooLongForItsXRun", "P",
     tres(kDelimBom, " 12345678000190;ACME LTDA SA;15/03/2026;001234.50"), TipoProblema::Valor, 2,
     1, 17, 28, Motivo::LongoDemais, 27, "ACME LTDA SA"},
    {"DelimitedMonth13", "P", tres(kDelimBom, " 12345678000190;ACME;15/13/2026;001234.50"),
     TipoProblema::Valor, 2, 2, 22, 31, Motivo::ForaDaFaixa},
    {"DelimitedCodeWithoutSignPosition", "P",
     tres(kDelimBom, "12345678000190;ACME;15/03/2026;001234.50"), TipoProblema::Valor, 2, 0, 1, 14,
     Motivo::Largura},
    {"DelimitedEmptyRecord", "P", tres(kDelimBom, ""), TipoProblema::RegistroVazio, 2, -1, 0, 0},
    {"DelimitedEndsMidRecord", "P", kDelimBom + "\n" + kDelimBom.left(20),
     TipoProblema::RegistroIncompleto, 2, 2, 21, 21},
    {"PipeDelimitedMissingDelimiters", "I",
     tres(QByteArray(kDelimBom).replace(';', '|'),
          QByteArray(kDelimBom).replace(';', '|').left(31)),
     TipoProblema::FaltamDelimitadores, 2, 3, 32, 32},
    // JSON.
    {"JsonMissingField", "J",
     lista(R"({"CNPJ": " 12345678000190", "NOME": "ACME", "DATA": "15/03/2026"})"),
     TipoProblema::CampoAusente, 3, 3, 1, 0},
    {"JsonUnknownField", "J", lista(kJsonBom.chopped(1) + R"(, "EXTRA": "1"})"),
     TipoProblema::CampoDesconhecido, 3, 4, 89, 100, Motivo::Nenhum, -1, "1"},
    {"JsonRepeatedField", "J", lista(kJsonBom.chopped(1) + R"(, "NOME": "OUTRO"})"),
     TipoProblema::CampoRepetido, 3, 1, 89, 103},
    {"JsonNestedValue", "J",
     lista(
         R"({"CNPJ": " 12345678000190", "NOME": ["A"], "DATA": "15/03/2026", "VALOR": "001234.50"})"),
     TipoProblema::JsonInvalido, 3, 1, 37, 41},
    {"JsonNoSuchDay", "J",
     lista(
         R"({"CNPJ": " 12345678000190", "NOME": "ACME", "DATA": "30/02/2026", "VALOR": "001234.50"})"),
     TipoProblema::Valor, 3, 2, 53, 64, Motivo::DataInexistente, -1, "30/02/2026"},
    {"JsonNumberWhereMaskWritesText", "J",
     lista(
         R"({"CNPJ": 12345678000190, "NOME": "ACME", "DATA": "15/03/2026", "VALOR": "001234.50"})"),
     TipoProblema::Valor, 3, 0, 10, 23, Motivo::Largura},
    {"JsonEmptyRecord", "J", lista("{}"), TipoProblema::RegistroVazio, 3, -1, 1, 0},
    {"JsonTextOutsideRecords", "J", lista(kJsonBom + " lixo"), TipoProblema::JsonInvalido, 3, -1,
     89, 92, Motivo::Nenhum, -1, "lixo"},
    {"JsonEndsMidRecord", "J", "[\n" + kJsonBom + ",\n" + kJsonBom.left(40),
     TipoProblema::RegistroIncompleto, 3, -1, 37, 37},
    {"JsonListNeverClosed", "J", "[\n" + kJsonBom + ",\n" + kJsonBom + "\n",
     TipoProblema::JsonInvalido, 4, -1, 1, 1},
};

// Each case is named by its nome in the test list.
INSTANTIATE_TEST_SUITE_P(LayoutCheck, UmaFaltaPorArquivo, ::testing::ValuesIn(kFaltas),
                         [](const auto& info) { return std::string(info.param.nome); });

// Three records for each format; the last JSON file holds two objects on their own lines with no
// list, so 3 - 1 = 2 records are expected there.
TEST(LayoutCheck, GoodFilesInEveryFormatHaveNoProblem) {
    for (const auto& [formato, conteudo] :
         {std::pair{"F", tres(kFixoBom, kFixoBom)}, std::pair{"P", tres(kDelimBom, kDelimBom)},
          std::pair{"I", tres(QByteArray(kDelimBom).replace(';', '|'),
                              QByteArray(kDelimBom).replace(';', '|'))},
          std::pair{"J", lista(kJsonBom)}, std::pair{"J", lista(kJsonBom).replace("\n", "\r\n")},
          std::pair{"J", kJsonBom + "\n" + kJsonBom + "\n"}}) {
        const Resultado r = confere(layoutTeste(formato), conteudo);
        ASSERT_TRUE(r.aberto) << r.erro.toStdString();
        // The message, which reads front(), is evaluated only when the list is not empty.
        EXPECT_TRUE(r.problemas.empty())
            << formato << ": "
            << linhaProblema(r.problemas.front(),
                             Conferidor(layoutTeste(formato), Codificacao::Utf8))
                   .toStdString();
        EXPECT_EQ(r.resumo.registros,
                  formato == std::string("J") ? 3 - (conteudo.startsWith('[') ? 0 : 1) : 3);
        EXPECT_TRUE(r.resumo.completo);
    }
}

TEST(LayoutCheck, EncodingIsTheUsersChoice) {
    // "SÃO PAULO" in ISO-8859-1: one byte a letter, so the widths hold.
    const QByteArray latin1 = kFixoBom.left(15) + "S\xC3O PAULO " + kFixoBom.mid(25);
    // The same name in UTF-8 takes 11 bytes, the accented letter taking two.
    const QByteArray utf8 = kFixoBom.left(15) + "S\xC3\x83O PAULO " + kFixoBom.mid(25);
    EXPECT_TRUE(confere(layoutTeste("F"), latin1 + "\n", Codificacao::Latin1).problemas.empty());
    EXPECT_TRUE(confere(layoutTeste("F"), utf8 + "\n", Codificacao::Utf8).problemas.empty());
    // The other way round each is told, at the character that gives it away.
    const Resultado comoUtf8 = confere(layoutTeste("F"), latin1 + "\n", Codificacao::Utf8);
    ASSERT_EQ(comoUtf8.problemas.size(), 1u);
    EXPECT_EQ(comoUtf8.problemas[0].tipo, TipoProblema::Codificacao);
    // Position 17 is the byte right after S at 16, where UTF-8 finds no valid sequence; the
    // summary then names ISO-8859-1.
    EXPECT_EQ(comoUtf8.problemas[0].posicao, 17);
    EXPECT_TRUE(textoResumo(comoUtf8.resumo, Codificacao::Utf8).contains("ISO-8859-1"));
    // Read as ISO-8859-1, UTF-8's second byte of "Ã" is a C1 control: no
    // ISO-8859-1 text holds it, and the name is one position too long.
    const Resultado comoLatin1 = confere(layoutTeste("F"), utf8 + "\n", Codificacao::Latin1);
    ASSERT_FALSE(comoLatin1.problemas.empty());
    EXPECT_EQ(comoLatin1.problemas[0].tipo, TipoProblema::Codificacao);
    EXPECT_EQ(comoLatin1.problemas[0].posicao, 18);
}

TEST(LayoutCheck, LayoutsAndFilesThatCannotBeReadAreRefused) {
    QTemporaryDir dir;
    // A fixed-width layout whose field has no mask: nobody can say where
    // the fields after it begin, so nothing is guessed.
    LayoutAmostra semMascara = layoutTeste("F");
    semMascara.campos[1].mascara.clear();
    Conferencia c1(semMascara, dir.filePath("x"), Codificacao::Utf8);
    EXPECT_FALSE(c1.abre());
    // The error counts fields from 1, so the second field is named 2 (NOME).
    EXPECT_TRUE(c1.erro().contains("2 (NOME)")) << c1.erro().toStdString();
    // The same field in a delimited layout is read by its place.
    LayoutAmostra delimitado = semMascara;
    delimitado.formato = "P";
    EXPECT_TRUE(confere(delimitado, kDelimBom + "\n").problemas.empty());

    LayoutAmostra vazio = layoutTeste("F");
    vazio.campos.clear();
    Conferencia c2(vazio, dir.filePath("x"), Codificacao::Utf8);
    EXPECT_FALSE(c2.abre());

    Conferencia c3(layoutTeste("F"), dir.filePath("nao-existe.txt"), Codificacao::Utf8);
    EXPECT_FALSE(c3.abre());
    EXPECT_TRUE(c3.erro().contains("nao-existe.txt"));
    // A directory path is refused like a missing file.
    Conferencia c4(layoutTeste("F"), dir.path(), Codificacao::Utf8);
    EXPECT_FALSE(c4.abre());

    // A binary file: refused at once, in any encoding.
    QFile bin(dir.filePath("imagem.png"));
    ASSERT_TRUE(bin.open(QIODevice::WriteOnly));
    bin.write(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + QByteArray(5000, '\xff'));
    bin.close();
    for (Codificacao cod : {Codificacao::Utf8, Codificacao::Latin1}) {
        Conferencia c(layoutTeste("F"), bin.fileName(), cod);
        EXPECT_FALSE(c.abre());
        EXPECT_TRUE(c.erro().contains("não é texto")) << c.erro().toStdString();
    }
}

// A line of `tamanho` letters, made as it is read: nothing that size is
// ever held or written.
class LinhaEnorme : public QIODevice {
public:
    // Serves m_tamanho letters 'A', then the bytes of m_depois. m_dado counts the letters given
    // and m_resto the offset into m_depois. readData returns 0 once both are used up, which ends
    // the reading; writes are refused with -1.
    explicit LinhaEnorme(qint64 tamanho, QByteArray depois)
        : m_tamanho(tamanho), m_depois(std::move(depois)) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 max) override {
        if (m_dado < m_tamanho) {
            const qint64 n = std::min(max, m_tamanho - m_dado);
            std::memset(data, 'A', static_cast<size_t>(n));
            m_dado += n;
            return n;
        }
        const qint64 n = std::min<qint64>(max, m_depois.size() - m_resto);
        if (n <= 0) return 0;
        std::memcpy(data, m_depois.constData() + m_resto, static_cast<size_t>(n));
        m_resto += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 m_tamanho, m_dado = 0;
    QByteArray m_depois;
    qint64 m_resto = 0;
};

TEST(LayoutCheck, ALineOfTwoGigabytesIsToldAndReadPast) {
    // 2 GiB + 7 bytes does not fit a 32-bit int; r.tamanho must still report it exactly.
    const qint64 dois = 2LL * 1024 * 1024 * 1024 + 7;
    // Delimited text is cut into lines by the same reader as fixed width.
    for (const char* formato : {"F", "J"}) {
        const bool json = formato == std::string("J");
        LinhaEnorme dev(dois, "\n" +
                                  (json                          ? kJsonBom
                                   : formato == std::string("F") ? kFixoBom
                                                                 : kDelimBom) +
                                  "\n");
        LeitorRegistros leitor(&dev, json);
        Conferidor conferidor(layoutTeste(formato), Codificacao::Utf8);
        RegistroBruto r;
        RegistroConferido rc;
        std::vector<Problema> todos;
        int registros = 0;
        while (leitor.proximo(r)) {
            ++registros;
            // The first record is the run of letters: its full size is counted, but at most
            // kMaxRegistro bytes of it are kept.
            if (registros == 1 && !json) {
                EXPECT_EQ(r.tamanho, dois);
                EXPECT_LE(r.bytes.size(), kMaxRegistro);
            }
            conferidor.confere(r, rc, true);
            for (const Problema& p : rc.problemas)
                todos.push_back(p);
        }
        // Problems found between records, such as the JSON run of letters, are held by the reader
        // rather than by a record.
        for (const Problema& p : leitor.problemasForaDeRegistro())
            todos.push_back(p);
        // JSON: a run of letters outside any record; the others a record
        // too long, read no further than its first MiB.
        EXPECT_EQ(registros, json ? 1 : 2) << formato;
        ASSERT_FALSE(todos.empty());
        if (json) {
            EXPECT_EQ(todos.front().tipo, TipoProblema::JsonInvalido);
            EXPECT_EQ(todos.front().linha, 1);
        } else {
            EXPECT_EQ(todos.front().tipo, TipoProblema::RegistroLongoDemais);
            EXPECT_EQ(todos.front().bytes, dois);
            // The good line after it is line 2, with nothing wrong.
            for (const Problema& p : todos)
                EXPECT_EQ(p.linha, 1) << formato;
        }
    }
}

TEST(LayoutCheck, AJsonRecordOfTwoGigabytesIsToldAndReadPast) {
    const qint64 dois = 2LL * 1024 * 1024 * 1024;
    // {"NOME": "AAAA...": a string that never ends before the file does.
    LinhaEnorme dev(dois, "\"}\n" + kJsonBom + "\n");
    QBuffer antes;
    // The device gives letters first; a JSON record must open before them.
    struct Juntos : QIODevice {
        QByteArray inicio = R"({"NOME": ")";
        qint64 lido = 0;
        QIODevice* resto;
        // Gives the text in inicio first, then reads through to the wrapped device, so the letters
        // fall inside a JSON string.
        explicit Juntos(QIODevice* r) : resto(r) { open(ReadOnly); }
        bool isSequential() const override { return true; }
        qint64 readData(char* d, qint64 max) override {
            if (lido < inicio.size()) {
                const qint64 n = std::min<qint64>(max, inicio.size() - lido);
                std::memcpy(d, inicio.constData() + lido, static_cast<size_t>(n));
                lido += n;
                return n;
            }
            return resto->read(d, max);
        }
        qint64 writeData(const char*, qint64) override { return -1; }
    } juntos(&dev);
    LeitorRegistros leitor(&juntos, true);
    Conferidor conferidor(layoutTeste("J"), Codificacao::Utf8);
    RegistroBruto r;
    RegistroConferido rc;
    ASSERT_TRUE(leitor.proximo(r));
    EXPECT_EQ(r.tamanho, dois + 12);
    conferidor.confere(r, rc, false);
    ASSERT_EQ(rc.problemas.size(), 1u);
    EXPECT_EQ(rc.problemas[0].tipo, TipoProblema::RegistroLongoDemais);
    ASSERT_TRUE(leitor.proximo(r));
    EXPECT_EQ(r.linha, 2);
    conferidor.confere(r, rc, false);
    EXPECT_TRUE(rc.problemas.empty());
    EXPECT_FALSE(leitor.proximo(r));
}

TEST(LayoutCheck, RecordsReadSoFarAreReachedAgainInFull) {
    // 1000 records, every 97th with a bad date: any of them read again
    // shows its cells, values and problems as the reading found them.
    QTemporaryDir dir;
    QFile f(dir.filePath("grande.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < 1000; ++i) {
        QByteArray linha = kFixoBom;
        // Byte index 16 is position 17, so NOME becomes A followed by 1000 + i and five spaces.
        // Indices 25 and 26 hold the day, so every 97th record has day 32: records 0, 97, ...,
        // 970, eleven in all.
        linha.replace(16, 4, QByteArray::number(1000 + i));
        if (i % 97 == 0) linha.replace(25, 2, "32");
        f.write(linha + "\n");
    }
    f.close();
    Conferencia c(layoutTeste("F"), f.fileName(), Codificacao::Utf8);
    ASSERT_TRUE(c.abre());
    // A little at a time, as the window reads: the first records are there
    // before the file is read through.
    c.avanca(1);
    EXPECT_FALSE(c.terminou());
    EXPECT_GE(c.registros(), 1);
    EXPECT_EQ(c.registro(500), nullptr);
    c.leAte(500);
    ASSERT_NE(c.registro(500), nullptr);
    while (c.avanca(1 << 20)) {
    }
    EXPECT_EQ(c.registros(), 1000);
    ASSERT_EQ(c.marcas().size(), 11u);
    // The fourth mark is record 291 = 3 × 97, at field index 2, DATA.
    EXPECT_EQ(c.marcas()[3].registro, 291);
    EXPECT_EQ(c.marcas()[3].campo, 2);
    // Records are asked for out of order (the last, the first, a marked one and its neighbours),
    // and each must come back whole.
    for (qint64 n : {999, 0, 291, 500, 64, 63, 290}) {
        const RegistroConferido* r = c.registro(n);
        ASSERT_NE(r, nullptr) << n;
        EXPECT_EQ(r->numero, n);
        EXPECT_EQ(r->linha, n + 1);
        ASSERT_EQ(r->celulas.size(), 5u);
        const CelulaConferida& nome = r->celulas[1];
        EXPECT_EQ(nome.texto, QString("A%1     ").arg(1000 + n)) << n;
        EXPECT_EQ(nome.inicio, 16);
        EXPECT_EQ(nome.fim, 25);
        const CelulaConferida& valor = r->celulas[3];
        EXPECT_TRUE(valor.lido);
        // 001234.50 read with FM000000.00 gives the value text 1234.5.
        EXPECT_EQ(valor.valor.texto, "1234.5");
        EXPECT_EQ(r->celulas[2].problema >= 0, n % 97 == 0) << n;
        if (n % 97 != 0) {
            EXPECT_EQ(r->celulas[2].valor.quando.date(), QDate(2026, 3, 15));
        }
    }
    // Records are numbered from 0, so 1000 is past the end.
    EXPECT_EQ(c.registro(1000), nullptr);
    EXPECT_EQ(c.resumo().porTipo[static_cast<size_t>(TipoProblema::Valor)], 11);
}

TEST(LayoutCheck, SummaryCsvAndProblemLinesSayWhereAndWhy) {
    const Resultado r = confere(
        layoutTeste("F"), tres(kFixoBom, kFixoBom.left(25) + "31/02/2026" + kFixoBom.mid(35)));
    ASSERT_EQ(r.problemas.size(), 1u);
    const Conferidor c(layoutTeste("F"), Codificacao::Utf8);
    EXPECT_EQ(linhaProblema(r.problemas[0], c),
              "linha 2, campo 3 (DATA), posições 26 a 35, \"31/02/2026\": data inexistente "
              "(posição 26)");
    EXPECT_EQ(linhaProblema(r.problemas[0], c, 3),
              "line 2, field 3 (DATA), positions 26 to 35, \"31/02/2026\": no such date "
              "(position 26)");
    EXPECT_EQ(textoResumo(r.resumo, Codificacao::Utf8),
              "3 registros, 1 problema: valor fora da máscara 1.");
    Resumo muitos = r.resumo;
    muitos.registros = 1;
    muitos.problemas = 1234;
    muitos.porTipo[static_cast<size_t>(TipoProblema::LinhaCurta)] = 1233;
    // With argument 3, numbers get thousands separators and the counts are listed kind by kind.
    EXPECT_EQ(textoResumo(muitos, Codificacao::Utf8, 3),
              "1 record, 1,234 problems: short line 1,233, value off its mask 1.");
    const QByteArray csv = cabecalhoCsv() + linhaCsv(r.problemas[0], c);
    EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBFLinha;Registro;Campo;"));
    EXPECT_TRUE(csv.endsWith("2;2;3;\"DATA\";26;35;\"31/02/2026\";\"valor fora da máscara\";"
                             "\"data inexistente (posição 26)\"\r\n"))
        << csv.toStdString();
    // What the file holds goes into the CSV as text: quotes doubled, and a
    // value a spreadsheet would run as a formula kept from being one.
    for (const auto& [valor, celula] :
         {std::pair{"a\"b", ";\"a\"\"b\";"},
          std::pair{"=HYPERLINK(\"x\")", ";\"'=HYPERLINK(\"\"x\"\")\";"},
          std::pair{"@SUM(A1)", ";\"'@SUM(A1)\";"}, std::pair{"+cmd|' /C calc'!A0", ";\"'+cmd|"},
          std::pair{"-0005", ";\"-0005\";"}, std::pair{"+1.234,50", ";\"+1.234,50\";"},
          std::pair{"-", ";\"'-\";"}}) {
        Problema p = r.problemas[0];
        p.valor = QString::fromUtf8(valor);
        EXPECT_TRUE(linhaCsv(p, c).contains(celula)) << linhaCsv(p, c).toStdString();
    }
}

// Every demo layout: two sample records as the preview saves them read
// back with no problem, and so do more than two.
TEST(LayoutCheck, SampleFilesOfEveryDemoLayoutCheckClean) {
    // Reads every layout in the demo database and writes its sample file with 2 and with 40
    // records; each file must read back with no problem and the right count.
    test::TestDatabase tdb(true);
    db::Query q;
    q.sql().add("SELECT ID_LAYOUT_ARQUIVO_EXP_REC FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC "
                "ORDER BY ID_LAYOUT_ARQUIVO_EXP_REC");
    q.open();
    int layouts = 0;
    QTemporaryDir dir;
    for (; !q.eof(); q.next()) {
        const double id = q.fields(0).asFloat();
        const LayoutAmostra l = leLayoutParaConferir(id);
        ASSERT_FALSE(l.campos.empty()) << id;
        for (int registros : {2, 40}) {
            const QString arquivo =
                dir.filePath(QString("exemplo-%1-%2.txt").arg(id).arg(registros));
            QFile f(arquivo);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(arquivoExemplo(l, registros));
            f.close();
            Conferencia c(l, arquivo, Codificacao::Utf8);
            std::vector<QString> problemas;
            c.aoEncontrarProblema = [&](const RegistroConferido& rc) {
                for (const Problema& p : rc.problemas)
                    problemas.push_back(linhaProblema(p, c.conferidor()));
            };
            ASSERT_TRUE(c.abre()) << c.erro().toStdString();
            while (c.avanca(1 << 16)) {
            }
            EXPECT_TRUE(problemas.empty())
                << l.descricao.toStdString() << ": " << problemas.front().toStdString();
            EXPECT_EQ(c.registros(), registros) << l.descricao.toStdString();
        }
        ++layouts;
    }
    EXPECT_GE(layouts, 7);
    // An id with no layout throws.
    EXPECT_THROW(leLayoutParaConferir(9999), Exception);
}

} // namespace

#pragma once

#include "layouts/LayoutMask.h"
#include "layouts/LayoutPreview.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;

// Checking a received exchange file against its layout: each record is cut
// into the layout's fields (fixed-width text by the masks' widths, delimited
// text by field order, JSON by field names) and each value is read back with
// its mask, which tells whether the ERP's server could have written it.
//
// Files are read as a stream: a record at a time, a sparse index of where
// records begin kept as the reading goes, so a file of any size is checked
// in flat memory and any record read so far can be read again at once.
namespace zelta::layout {

enum class Codificacao { Utf8 = 0, Latin1 = 1 };

enum class TipoProblema : std::uint8_t {
    LinhaCurta,          // fixed width: fewer positions than the layout's
    LinhaLonga,          // fixed width: more positions than the layout's
    FaltamDelimitadores, // delimited: fewer fields than the layout's
    DelimitadoresAMais,  // delimited: more fields than the layout's
    Valor,               // a value its mask cannot have written
    RegistroVazio,       // a record with nothing in it
    CampoAusente,        // JSON: a field of the layout the record lacks
    CampoDesconhecido,   // JSON: a key the layout does not have
    CampoRepetido,       // JSON: a key given twice in one record
    JsonInvalido,        // JSON: not an object of plain values; text outside records
    Codificacao,         // bytes that are not text in the chosen encoding
    RegistroIncompleto,  // the file ends in the middle of a record
    RegistroLongoDemais, // beyond what is read of one record
};
inline constexpr int kTiposProblema = static_cast<int>(TipoProblema::RegistroLongoDemais) + 1;

// What is read of one record at most; the rest is counted and skipped.
inline constexpr qsizetype kMaxRegistro = 1024 * 1024;

struct Problema {
    TipoProblema tipo = TipoProblema::Valor;
    Motivo motivo = Motivo::Nenhum; // for Valor
    qint64 registro = -1;           // 0-based; -1 for the file as a whole
    int campo = -1;   // 0-based field; -1 the whole record; the field count: beyond the layout
    qint64 linha = 0; // 1-based line of the file
    qint64 inicio = 0, fim = 0; // 1-based positions (characters) in that line; 0 none
    qint64 posicao = 0;         // where it goes wrong, 1-based in that line; 0 none
    int achados = 0;            // delimited: the fields found
    qint64 bytes = 0;           // a record too long: its size in bytes
    std::uint8_t sub = 0;       // JSON: which fault (Sintaxe...); encoding: which bytes
    QString valor;              // the text found (at most a screenful)
    QString esperado;           // what the mask writes for the value read; a JSON key
};
// Kinds of JsonInvalido and of Codificacao, in Problema::sub.
enum SubJson : std::uint8_t { JsonSintaxe, JsonComposto, JsonForaDeRegistro, JsonListaAberta };
enum SubCodificacao : std::uint8_t { CodSequencia, CodControle };

struct CelulaConferida {
    bool presente = false; // the record has this field
    QString texto;         // as found (a fixed-width slice with its padding)
    qint64 linha = 0;
    qint64 inicio = 0, fim = 0;
    Valor valor; // read with the mask, when it reads
    bool lido = false;
    int problema = -1; // the first problem of this cell, in RegistroConferido::problemas
};

struct RegistroConferido {
    qint64 numero = 0; // 0-based
    qint64 linha = 0;  // 1-based, where it begins
    // One cell a field, then one for what lies beyond the layout.
    std::vector<CelulaConferida> celulas;
    std::vector<Problema> problemas;
};

struct CampoConferido {
    QString campo, descricao, mascara;
    Mascara m;
    int inicio = 0, largura = 0; // fixed width
};

// One record as it stands in the file.
struct RegistroBruto {
    qint64 numero = 0;     // 0-based
    qint64 offset = 0;     // byte where it begins
    qint64 linha = 1;      // line where it begins
    qint64 coluna = 1;     // JSON: column (byte) of its opening brace
    qint64 tamanho = 0;    // its bytes, also those not kept
    QByteArrayView bytes;  // what is kept of it (at most kMaxRegistro)
    bool terminado = true; // ends as a record ends (line break, closing brace) or at the
                           // file's end when that is allowed
};

// Cuts a stream into records: lines, or the objects of a JSON file (in a
// list, or one after another). Text between JSON objects is told apart.
class LeitorRegistros {
public:
    LeitorRegistros(QIODevice* dispositivo, bool json, qint64 offset = 0, qint64 linha = 1,
                    qint64 numero = 0, qint64 coluna = 1);
    // The next record; false at the end of the file or on a read error.
    bool proximo(RegistroBruto& r);
    qint64 posicao() const { return m_offsetBuf + m_ini; }
    QString erro() const { return m_erro; }
    // JSON: problems outside records found so far (text that is no record,
    // a list never closed); handed over and forgotten.
    std::vector<Problema> problemasForaDeRegistro();

private:
    bool enche();
    bool proximaLinha(RegistroBruto& r);
    bool proximoObjeto(RegistroBruto& r);
    void lixo(qint64 linha, qint64 coluna, char c);

    QIODevice* m_dev;
    bool m_json;
    QByteArray m_buf;
    qsizetype m_ini = 0, m_fim = 0;
    qint64 m_offsetBuf = 0; // file offset of m_buf[0]
    qint64 m_linha = 1, m_numero = 0;
    qint64 m_coluna = 1; // JSON: column of m_ini
    bool m_eof = false;
    QByteArray m_longo; // the kept start of a record longer than the buffer
    QString m_erro;
    // JSON outside records.
    bool m_emLista = false, m_listaFechada = false;
    std::vector<Problema> m_fora;
    bool m_emLixo = false;
};

// Reads records with a layout.
class Conferidor {
public:
    Conferidor(const LayoutAmostra& layout, Codificacao codificacao);

    const LayoutAmostra& layout() const { return m_layout; }
    const std::vector<CampoConferido>& campos() const { return m_campos; }
    Codificacao codificacao() const { return m_codificacao; }
    bool fixo() const { return m_fixo; }
    bool json() const { return m_json; }
    QChar separador() const { return m_separador; }
    int larguraRegistro() const { return m_largura; }
    // Why no file can be read with this layout (an unknown format, no field,
    // fixed-width fields with no width); empty when it can.
    QString erro(int idioma = 1) const;

    // Checks one record. With `detalhe` the cells are filled (texts, values,
    // positions); without, only the problems are told.
    void confere(const RegistroBruto& bruto, RegistroConferido& out, bool detalhe) const;

private:
    // Decodes into m_texto; false, with the 1-based column and the byte,
    // when some bytes are no text of the encoding.
    bool decodifica(QByteArrayView bytes, qint64& posErro, int& byteErrado, bool& controle) const;
    void problema(RegistroConferido& out, Problema p, bool detalhe) const;
    void confereFixo(const RegistroBruto& b, RegistroConferido& out, bool detalhe) const;
    void confereDelimitado(const RegistroBruto& b, RegistroConferido& out, bool detalhe) const;
    void confereJson(const RegistroBruto& b, RegistroConferido& out, bool detalhe) const;
    // Reads `texto` (a part of the line) with field i's mask; a problem when
    // it cannot have been written so. `coluna0` is the text's 0-based start
    // in the line.
    void confereValor(int i, QStringView texto, qint64 coluna0, qint64 inicio, qint64 fim,
                      qint64 linha, RegistroConferido& out, bool detalhe) const;

    LayoutAmostra m_layout;
    std::vector<CampoConferido> m_campos;
    Codificacao m_codificacao;
    bool m_fixo = false, m_json = false;
    QChar m_separador;
    int m_largura = 0;
    QStringList m_semTamanho;
    QHash<QString, std::vector<int>> m_porCodigo; // JSON: fields of each key, in order
    mutable QString m_texto;                      // the record decoded (reused)
};

// Problem counts and the summary line.
struct Resumo {
    qint64 registros = 0;
    qint64 problemas = 0;
    std::array<qint64, kTiposProblema> porTipo{};
    bool completo = true; // the whole file was read
    qint64 bytesLidos = 0, tamanho = 0;
};
QString textoResumo(const Resumo& r, Codificacao codificacao, int idioma = 1);
QString nomeProblema(TipoProblema tipo, int idioma = 1);
// What went wrong, in a sentence without the place.
QString descricaoProblema(const Problema& p, int idioma = 1);
// "linha 12, campo 3 (CNPJ), posições 1 a 15, "valor": motivo" — one line.
QString linhaProblema(const Problema& p, const Conferidor& c, int idioma = 1);

// A file being checked: read on a slice at a time (a progress bar and a
// cancel between slices), every record read so far reachable again.
class Conferencia {
public:
    Conferencia(const LayoutAmostra& layout, const QString& arquivo, Codificacao codificacao);
    ~Conferencia();

    // Opens the file. False, with `erro()`, when the file or the layout
    // cannot be read at all (missing, a folder, binary, no width...).
    bool abre(int idioma = 1);
    QString erro() const { return m_erro; }

    // Reads on about `bytes` more. False when the whole file is read (or a
    // read failed: erro()).
    bool avanca(qint64 bytes);
    bool terminou() const { return m_terminou; }
    // Reads on until record `n` is read (or the file ends).
    void leAte(qint64 n);

    const Conferidor& conferidor() const { return m_conferidor; }
    Resumo resumo() const;
    qint64 registros() const { return m_numero; }
    qint64 tamanho() const { return m_tamanho; }
    qint64 bytesLidos() const;

    // Where the problems are (record, field), in file order; at most
    // kMaxMarcas of them are kept.
    struct Marca {
        qint64 registro;
        int campo;
    };
    static constexpr size_t kMaxMarcas = 1'000'000;
    const std::vector<Marca>& marcas() const { return m_marcas; }
    bool marcasCompletas() const { return m_marcas.size() < kMaxMarcas; }
    // Problems outside any record (JSON).
    const std::vector<Problema>& problemasDoArquivo() const { return m_doArquivo; }

    // Each record with problems as it is read, checked in full.
    std::function<void(const RegistroConferido&)> aoEncontrarProblema;

    // A record already read, checked in full (cells, values, problems).
    const RegistroConferido* registro(qint64 n);

private:
    void indexa(const RegistroBruto& r);

    Conferidor m_conferidor;
    QString m_arquivo;
    QString m_erro;
    QFile m_file, m_acesso;
    std::unique_ptr<LeitorRegistros> m_leitor;
    qint64 m_tamanho = 0, m_numero = 0, m_problemas = 0;
    std::array<qint64, kTiposProblema> m_porTipo{};
    bool m_terminou = false;
    std::vector<Marca> m_marcas;
    std::vector<Problema> m_doArquivo;
    // Where every kPasso-th record begins.
    static constexpr qint64 kPasso = 64;
    struct Ponto {
        qint64 offset, linha, coluna;
    };
    std::vector<Ponto> m_indice;
    // The blocks of records last read again.
    struct Bloco {
        qint64 indice = -1;
        std::vector<RegistroConferido> registros;
        quint64 uso = 0;
    };
    std::array<Bloco, 4> m_blocos;
    quint64 m_uso = 0;
    RegistroConferido m_atual; // reused while reading on
};

// The layout with that identifier, its fields in file order with their
// stored masks and the catalogue's description and default mask. Throws
// when there is no such layout.
LayoutAmostra leLayoutParaConferir(double idLayout);

// Writes the problems of a check as CSV (";"-separated, UTF-8 with a byte
// order mark so spreadsheets take the accents): a header, then one row a
// problem.
QByteArray cabecalhoCsv(int idioma = 1);
QByteArray linhaCsv(const Problema& p, const Conferidor& c, int idioma = 1);

} // namespace zelta::layout

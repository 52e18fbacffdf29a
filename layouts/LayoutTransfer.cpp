/*
 * Exports a stored layout header and its fields to JSON text with a fixed key order, and reads
 * such text back, refusing anything malformed with ArquivoLayoutInvalido. Export runs leLayout,
 * which reads the header and fields from the database, then layoutParaJson, which writes every key
 * by hand. Import runs leArquivoLayout, which reads at most the size limit, then jsonParaLayout.
 * That function first scans the raw text with Estrutura for nesting depth, repeated keys and
 * control characters, then lets Qt's parser run and checks keys, types and column lengths. Last,
 * verificaCampos checks the field codes against this database's catalogue and each mask against
 * regraPreenchimento.
 */
#include "layouts/LayoutTransfer.h"

#include "layouts/LayoutDataModel.h"
#include "layouts/LayoutMask.h"
#include "platform/db/Query.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>
#include <QStringList>
#include <cmath>
#include <memory>

namespace zelta::layout {

namespace {

// Each query runs on the connection named Data_Base; the caller owns it through the unique_ptr.
std::unique_ptr<db::Query> consulta(const QStringList& linhas) {
    auto q = std::make_unique<db::Query>();
    q->setDatabaseName(QStringLiteral("Data_Base"));
    q->sql().setLines(linhas);
    return q;
}

// Every import refusal goes through here, so each message opens with the same sentence and arrives
// as an ArquivoLayoutInvalido; it never returns.
[[noreturn]] void recusa(const QString& motivo) {
    throw ArquivoLayoutInvalido(QStringLiteral("O arquivo não pode ser importado: ") + motivo);
}

// One JSON value as text (strings quoted and escaped the JSON way).
QByteArray valorJson(const QJsonValue& v) {
    // Wrapping the value in a one-element array lets QJsonDocument serialise a bare string or
    // null, and the compact form's outer brackets are then cut: the string a"b comes out as
    // ["a\"b"] and leaves as "a\"b", quotes included.
    const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}

QJsonValue texto(const QVariant& v) {
    // A null or invalid QVariant becomes JSON null, which is how leLayout hands over a NULL mask;
    // anything else is written as its string form.
    return v.isNull() || !v.isValid() ? QJsonValue(QJsonValue::Null) : QJsonValue(v.toString());
}

// Characters, as the columns count them (a character outside the basic
// plane is one, not two).
int caracteres(const QString& s) {
    // Example: "a" followed by one emoji is three QChars, but the loop skips the low half of the
    // pair and returns 2.
    int n = 0;
    for (qsizetype i = 0; i < s.size(); ++i, ++n)
        if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) ++i;
    return n;
}

// What no screen lets anyone type: control characters (NUL, line breaks,
// tabs...) and halves of a character.
qsizetype caractereProibido(const QString& s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // Other_Control covers NUL, tab, CR, LF and the rest of the C0 and C1 control ranges.
        if (c.category() == QChar::Other_Control) return i;
        // A well-formed surrogate pair counts as one character and passes; the index skips its low
        // half.
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        // Only an unpaired surrogate, high or low, reaches this line; the returned index points at
        // it.
        if (c.isSurrogate()) return i;
    }
    return -1;
}

// Reads the text before the parser does: the depth of brackets (a file of
// nothing but brackets must not make the parser recurse its way down),
// every key of every object (a repeated key would silently keep only its
// last value) and every text (no control character, escaped or not).
class Estrutura {
public:
    explicit Estrutura(const QByteArray& json) : m_json(json) {}

    // One pass over the raw bytes. Strings are consumed whole by leTexto, so brackets, commas and
    // quotes inside them never count as structure.
    void verifica() {
        while (m_i < m_json.size()) {
            const char c = m_json.at(m_i);
            if (c == '"') {
                const QString texto = leTexto();
                // A string is a key only when the innermost open bracket is an object still
                // waiting for one, which is true at the object's start and again after each comma;
                // strings in arrays and values after a colon are never keys.
                Nivel* topo = m_pilha.empty() ? nullptr : &m_pilha.back();
                const bool chave = topo && topo->objeto && topo->esperaChave;
                if (chave) {
                    // Keys are tracked per object level, so the same key in two sibling objects is
                    // accepted, while a second "campo" inside one field object is refused.
                    if (topo->chaves.contains(texto))
                        recusa(QStringLiteral("a chave \"%1\" aparece mais de uma vez %2.")
                                   .arg(texto, onde(m_pilha.size() - 1)));
                    topo->chaves.insert(texto);
                    topo->chave = texto;
                    topo->esperaChave = false;
                }
                // Keys and values are both checked; for a key, the message shows only the part
                // before the bad character.
                const qsizetype proibido = caractereProibido(texto);
                if (proibido >= 0) {
                    const QString lugar =
                        chave ? QStringLiteral("a chave \"%1\" %2")
                                    .arg(texto.left(proibido), onde(m_pilha.size() - 1))
                              : caminhoDoValor();
                    // Example: a tab is reported as U+0009, its hex code padded to four digits and
                    // upper-cased.
                    const QString codigo =
                        QString::number(texto.at(proibido).unicode(), 16).rightJustified(4, u'0');
                    recusa(QStringLiteral("%1 tem um caractere de controle ou inválido (U+%2), "
                                          "que nenhuma tela aceita.")
                               .arg(lugar, codigo.toUpper()));
                }
                // leTexto has already moved past the closing quote, so the shared ++m_i below must
                // be skipped.
                continue;
            }
            if (c == '{' || c == '[') {
                // Refused on the push that would open more than kAninhamentoMaximoArquivoLayout
                // levels at once; with 8, the ninth nested bracket stops the scan.
                if (static_cast<int>(m_pilha.size()) >= kAninhamentoMaximoArquivoLayout)
                    recusa(QStringLiteral("os dados estão aninhados em mais de %1 níveis; um "
                                          "layout não passa de 4.")
                               .arg(kAninhamentoMaximoArquivoLayout));
                Nivel n;
                n.objeto = c == '{';
                // The new level's name is the path of the value it opens, taken from the level
                // above before the push; the outermost bracket gets an empty name.
                n.nome = m_pilha.empty() ? QString() : caminhoDoValor();
                m_pilha.push_back(n);
            } else if (c == '}' || c == ']') {
                // Closing brackets are not matched against their openers; mismatches are left to
                // the parser, and an empty stack is not popped.
                if (!m_pilha.empty()) m_pilha.pop_back();
            } else if (c == ',' && !m_pilha.empty()) {
                Nivel& topo = m_pilha.back();
                if (topo.objeto)
                    topo.esperaChave = true;
                else
                    ++topo.indice;
            }
            ++m_i;
        }
    }

private:
    // One open bracket: whether it is an object, the keys seen in it so far, the last key read,
    // and the zero-based element index when it is an array.
    struct Nivel {
        bool objeto = false;
        bool esperaChave = true;
        QSet<QString> chaves;
        QString chave;
        int indice = 0;
        QString nome; // "layout", "layout.campos[2]"; empty for the file itself
    };

    // The path of the value being read: "layout.descricao", "layout.campos[2]".
    QString caminhoDoValor() const {
        if (m_pilha.empty()) return QStringLiteral("o arquivo");
        const Nivel& topo = m_pilha.back();
        const QString base = topo.nome;
        // In an object, the path is the level's name plus its last key; at the top level it is the
        // key alone, as in "versao". In an array, it is the name plus a one-based index, so the
        // second element of layout.campos is layout.campos[2].
        if (topo.objeto) return base.isEmpty() ? topo.chave : base + QLatin1Char('.') + topo.chave;
        return base + QStringLiteral("[%1]").arg(topo.indice + 1);
    }
    // Where a key sits, for messages: "no arquivo" for the outermost object, otherwise "em"
    // followed by the level's path.
    QString onde(size_t nivel) const {
        const QString& nome = m_pilha[nivel].nome;
        return nome.isEmpty() ? QStringLiteral("no arquivo") : QStringLiteral("em ") + nome;
    }

    // A JSON string, decoded; the parser checks its syntax afterwards.
    QString leTexto() {
        // Plain bytes collect in bruto and are decoded as UTF-8 together at each escape and at the
        // end, so a multi-byte character is never split.
        QByteArray bruto;
        ++m_i;
        QString out;
        while (m_i < m_json.size()) {
            const char c = m_json.at(m_i++);
            if (c == '"') break;
            if (c != '\\') {
                bruto += c;
                continue;
            }
            // A backslash as the last byte of the input ends the string.
            if (m_i >= m_json.size()) break;
            const char e = m_json.at(m_i++);
            out += QString::fromUtf8(bruto);
            bruto.clear();
            switch (e) {
            case 'n':
                out += QLatin1Char('\n');
                break;
            case 't':
                out += QLatin1Char('\t');
                break;
            case 'r':
                out += QLatin1Char('\r');
                break;
            case 'b':
                out += QLatin1Char('\b');
                break;
            case 'f':
                out += QLatin1Char('\f');
                break;
            case 'u': {
                bool ok = false;
                // Four hex digits give one UTF-16 unit. An escaped high and low surrogate arrive
                // as two units, which caractereProibido accepts as one character, while a lone one
                // is refused. When the four bytes are not hex, nothing is added and the scan
                // continues from those bytes.
                const ushort u = m_json.mid(m_i, 4).toUShort(&ok, 16);
                if (ok) {
                    out += QChar(u);
                    m_i += 4;
                }
                break;
            }
            // Covers escaped quote, backslash and slash, which stand for themselves; any other
            // letter is also kept as is, for the parser to judge.
            default:
                out += QLatin1Char(e);
                break;
            }
        }
        return out + QString::fromUtf8(bruto);
    }

    // Only a reference is held, so the bytes must outlive the Estrutura, as they do in
    // verificaEstrutura, where the temporary lives for one statement.
    const QByteArray& m_json;
    qsizetype m_i = 0;
    std::vector<Nivel> m_pilha;
};

void verificaEstrutura(const QByteArray& json) {
    Estrutura(json).verifica();
}

// A text no longer than its column.
void verificaTamanho(const QString& texto, int maximo, const QString& onde, const QString& coluna) {
    // Counts characters, not UTF-16 units: with maximo 4, the text a, an emoji, b, c has size 5
    // but 4 characters, so it passes.
    const int n = caracteres(texto);
    if (n > maximo)
        recusa(QStringLiteral("%1 tem %2 caracteres; a coluna %3 guarda até %4.")
                   .arg(onde)
                   .arg(n)
                   .arg(coluna)
                   .arg(maximo));
}

// Keys of an object: the required ones must be there, no other may be.
void verificaChaves(const QJsonObject& o, const QStringList& chaves, const QString& onde) {
    // Required keys are checked first, so a file that both lacks one and holds an extra one is
    // refused for the missing key.
    for (const QString& k : chaves)
        if (!o.contains(k)) recusa(QStringLiteral("falta \"%1\" em %2.").arg(k, onde));
    // Any key not on the list is refused; repeated keys never get this far, because Estrutura
    // refused them before parsing.
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!chaves.contains(it.key()))
            recusa(QStringLiteral("\"%1\" em %2 não faz parte de um layout.").arg(it.key(), onde));
}

QString textoObrigatorio(const QJsonObject& o, const QString& chave, const QString& onde) {
    const QJsonValue v = o.value(chave);
    if (!v.isString()) recusa(QStringLiteral("%1.%2 deve ser um texto.").arg(onde, chave));
    return v.toString();
}

int zeroOuUm(const QJsonObject& o, const QString& chave, const QString& onde) {
    const QJsonValue v = o.value(chave);
    // isDouble refuses every non-number, so true, "1" and null are refused, while 0, 1 and 1.0
    // pass.
    const double d = v.toDouble(-1);
    if (!v.isDouble() || (d != 0 && d != 1))
        recusa(QStringLiteral("%1.%2 deve ser 0 ou 1.").arg(onde, chave));
    return static_cast<int>(d);
}

} // namespace

// Two queries: first the header, which must exist, then its fields.
LayoutTransferido leLayout(double idLayout) {
    auto q = consulta({QStringLiteral("SELECT DESCRICAO, EXPEDICAO, RECEPCAO, FORMATO, ATIVO"),
                       QStringLiteral("  FROM ") + kTabelaLayout,
                       QStringLiteral(" WHERE ID_LAYOUT_ARQUIVO_EXP_REC = :ID_LAYOUT")});
    q->paramByName(QStringLiteral("ID_LAYOUT")).setAsFloat(idLayout);
    q->open();
    // The identifier is printed with no decimals, so 12.0 shows as 12.
    if (q->isEmpty())
        throw Exception(QStringLiteral("Layout %1 não encontrado.").arg(idLayout, 0, 'f', 0));
    LayoutTransferido l;
    l.descricao = q->fieldByName(col::Descricao).asString();
    l.expedicao = static_cast<int>(q->fieldByName(col::Expedicao).asInteger());
    l.recepcao = static_cast<int>(q->fieldByName(col::Recepcao).asInteger());
    l.formato = q->fieldByName(col::Formato).asString();
    l.ativo = static_cast<int>(q->fieldByName(col::Ativo).asInteger());
    q->close();

    // Every stored field, also one the catalogue no longer offers: the file
    // says what the layout holds, and an import decides what it accepts.
    auto c = consulta({QStringLiteral("SELECT CAMPO, FORMATO"),
                       QStringLiteral("  FROM ") + kTabelaCampos,
                       QStringLiteral(" WHERE ID_LAYOUT_ARQUIVO_EXP_REC = :ID_LAYOUT"),
                       QStringLiteral(" ORDER BY ORDEM, ID_LAYOUT_EXP_REC_CAMPOS")});
    // Ordering by ORDEM and then by the field's identifier gives one fixed order even when two
    // fields share an ORDEM, so two exports of one layout match.
    c->paramByName(QStringLiteral("ID_LAYOUT")).setAsFloat(idLayout);
    c->open();
    for (; !c->eof(); c->next()) {
        // A NULL mask becomes an invalid QVariant, which texto later writes as JSON null rather
        // than as an empty string.
        const db::Field& formato = c->fieldByName(col::Formato);
        l.campos.push_back({c->fieldByName(col::Campo).asString(),
                            formato.isNull() ? QVariant() : QVariant(formato.asString())});
    }
    return l;
}

QByteArray layoutParaJson(const LayoutTransferido& l) {
    // Written by hand rather than through QJsonObject, which would sort the keys; this keeps the
    // documented key order and indentation, so one layout always gives the same bytes.
    QByteArray out;
    out += "{\n";
    out += "  \"arquivo\": " + valorJson(kArquivoLayout) + ",\n";
    out += "  \"versao\": " + QByteArray::number(kVersaoArquivoLayout) + ",\n";
    out += "  \"layout\": {\n";
    out += "    \"descricao\": " + valorJson(l.descricao) + ",\n";
    out += "    \"expedicao\": " + QByteArray::number(l.expedicao) + ",\n";
    out += "    \"recepcao\": " + QByteArray::number(l.recepcao) + ",\n";
    // The header's format is always written as a string; jsonParaLayout accepts "" or null as no
    // format.
    out += "    \"formato\": " + valorJson(l.formato) + ",\n";
    out += "    \"ativo\": " + QByteArray::number(l.ativo) + ",\n";
    out += "    \"campos\": [";
    for (size_t i = 0; i < l.campos.size(); ++i) {
        const CampoTransferido& c = l.campos[i];
        // Every element after the first is preceded by a comma, so no trailing comma is written.
        out += i == 0 ? "\n" : ",\n";
        out += "      { \"campo\": " + valorJson(c.campo) +
               ", \"formato\": " + valorJson(texto(c.formato)) + " }";
    }
    // An empty list closes on the same line, as "campos": []; a non-empty one closes on its own
    // indented line.
    out += l.campos.empty() ? "]\n" : "\n    ]\n";
    out += "  }\n";
    out += "}\n";
    return out;
}

QByteArray leArquivoLayout(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        recusa(QStringLiteral("não foi possível abrir \"%1\" (%2).").arg(path, f.errorString()));
    // Both size checks share this message, which names only the file, not its folder.
    const auto grande = [&] {
        recusa(QStringLiteral("\"%1\" tem mais de %2 KB; um layout é bem menor.")
                   .arg(QFileInfo(path).fileName())
                   .arg(kTamanhoMaximoArquivoLayout / 1024));
    };
    // Refused at once when the file reports a size over the limit.
    if (f.size() > kTamanhoMaximoArquivoLayout) grande();
    // Devices and pipes report no size: read no more than the limit anyway.
    const QByteArray dados = f.read(kTamanhoMaximoArquivoLayout + 1);
    // Reading one byte past the limit tells an oversize stream apart from one exactly at the
    // limit.
    if (dados.size() > kTamanhoMaximoArquivoLayout) grande();
    return dados;
}

LayoutTransferido jsonParaLayout(const QByteArray& bruto) {
    QByteArray json = bruto;
    // A UTF-8 byte order mark is dropped before any check.
    if (json.startsWith("\xEF\xBB\xBF")) json.remove(0, 3);
    // A file holding only whitespace counts as empty.
    if (json.trimmed().isEmpty()) recusa(QStringLiteral("o arquivo está vazio."));
    // Checked again here for bytes that did not come through leArquivoLayout.
    if (json.size() > kTamanhoMaximoArquivoLayout)
        recusa(QStringLiteral("o arquivo tem mais de %1 KB; um layout é bem menor.")
                   .arg(kTamanhoMaximoArquivoLayout / 1024));
    // Runs before QJsonDocument, so deep nesting, repeated keys and control characters are refused
    // with a path instead of reaching the parser.
    verificaEstrutura(json);
    QJsonParseError erro{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &erro);
    if (erro.error != QJsonParseError::NoError)
        recusa(QStringLiteral("não é um JSON válido (%1, no caractere %2); o arquivo pode estar "
                              "incompleto ou não ser um layout.")
                   .arg(erro.errorString())
                   .arg(erro.offset));
    if (!doc.isObject()) recusa(QStringLiteral("não é um arquivo de layout."));
    const QJsonObject raiz = doc.object();
    // A JSON file of some other kind fails here with a plain message, before its keys could be
    // reported as unknown.
    if (raiz.value(QStringLiteral("arquivo")).toString() != kArquivoLayout)
        recusa(QStringLiteral("não é um arquivo de layout (falta \"arquivo\": \"%1\").")
                   .arg(kArquivoLayout));
    const QJsonValue versao = raiz.value(QStringLiteral("versao"));
    const double v = versao.toDouble(-1);
    // Only whole numbers from 1 up pass: 0, -1, 1.5, "1" and a missing key are refused.
    if (!versao.isDouble() || v < 1 || v != std::floor(v))
        recusa(QStringLiteral("\"versao\" deve ser um número inteiro a partir de 1."));
    // A newer version is refused outright rather than read in part.
    if (v > kVersaoArquivoLayout)
        recusa(QStringLiteral("o arquivo é da versão %1 do formato de layout, mais nova que a "
                              "que este sistema lê (%2).")
                   .arg(static_cast<qint64>(v))
                   .arg(kVersaoArquivoLayout));
    // Checked after the version, so a newer file with new keys is reported as newer rather than as
    // holding unknown keys.
    verificaChaves(raiz,
                   {QStringLiteral("arquivo"), QStringLiteral("versao"), QStringLiteral("layout")},
                   QStringLiteral("o arquivo"));
    if (!raiz.value(QStringLiteral("layout")).isObject())
        recusa(QStringLiteral("\"layout\" deve ser um objeto."));
    const QJsonObject o = raiz.value(QStringLiteral("layout")).toObject();
    const QString onde = QStringLiteral("layout");
    verificaChaves(o,
                   {QStringLiteral("descricao"), QStringLiteral("expedicao"),
                    QStringLiteral("recepcao"), QStringLiteral("formato"), QStringLiteral("ativo"),
                    QStringLiteral("campos")},
                   onde);
    LayoutTransferido l;
    l.descricao = textoObrigatorio(o, QStringLiteral("descricao"), onde);
    l.expedicao = zeroOuUm(o, QStringLiteral("expedicao"), onde);
    l.recepcao = zeroOuUm(o, QStringLiteral("recepcao"), onde);
    // Checked after expedicao and recepcao, so an invalid flag is reported before an over-long
    // description.
    verificaTamanho(l.descricao, kTamanhoDescricao, QStringLiteral("layout.descricao"),
                    QStringLiteral("DESCRICAO"));
    // The four formats this module writes, or none: a copy made with no
    // format chosen has none, and its file is written with "".
    const QJsonValue formato = o.value(QStringLiteral("formato"));
    // Null leaves the format empty; anything other than a string or null is refused by
    // textoObrigatorio.
    if (!formato.isNull()) l.formato = textoObrigatorio(o, QStringLiteral("formato"), onde);
    // An empty string passes as no format; any other code must be one that indiceFormato knows.
    if (!l.formato.isEmpty() && indiceFormato(l.formato) < 0)
        recusa(QStringLiteral("layout.formato \"%1\" não é P, F, J nem I.").arg(l.formato));
    l.ativo = zeroOuUm(o, QStringLiteral("ativo"), onde);
    if (!o.value(QStringLiteral("campos")).isArray())
        recusa(QStringLiteral("layout.campos deve ser uma lista."));
    const QJsonArray campos = o.value(QStringLiteral("campos")).toArray();
    // Fields are numbered from 1 in messages, as in layout.campos[1].
    for (int i = 0; i < campos.size(); ++i) {
        const QString aqui = QStringLiteral("layout.campos[%1]").arg(i + 1);
        if (!campos.at(i).isObject()) recusa(aqui + QStringLiteral(" deve ser um objeto."));
        const QJsonObject c = campos.at(i).toObject();
        verificaChaves(c, {QStringLiteral("campo"), QStringLiteral("formato")}, aqui);
        CampoTransferido campo;
        campo.campo = textoObrigatorio(c, QStringLiteral("campo"), aqui);
        // Only an empty code is refused here; a code of spaces passes and is left to the catalogue
        // check in verificaCampos.
        if (campo.campo.isEmpty()) recusa(aqui + QStringLiteral(".campo está vazio."));
        verificaTamanho(campo.campo, kTamanhoCampo, aqui + QStringLiteral(".campo"),
                        QStringLiteral("CAMPO"));
        const QJsonValue mascara = c.value(QStringLiteral("formato"));
        // The mask is kept exactly as given; only its length is checked here, and its rules are
        // checked in verificaCampos.
        if (mascara.isString()) {
            campo.formato = mascara.toString();
            verificaTamanho(mascara.toString(), kTamanhoMascara, aqui + QStringLiteral(".formato"),
                            QStringLiteral("FORMATO"));
        } else if (!mascara.isNull()) {
            recusa(aqui + QStringLiteral(".formato deve ser um texto ou null."));
        }
        l.campos.push_back(campo);
    }
    return l;
}

void verificaCampos(const LayoutTransferido& l) {
    // The whole catalogue is read once into a set, so checking each field is a single lookup.
    auto q = consulta({QStringLiteral("SELECT CAMPO FROM ") + kViewCatalogo});
    q->open();
    QSet<QString> catalogo;
    for (; !q->eof(); q->next())
        catalogo.insert(q->fields(0).asString());
    QStringList desconhecidos;
    for (size_t i = 0; i < l.campos.size(); ++i)
        if (!catalogo.contains(l.campos[i].campo))
            desconhecidos << QStringLiteral("\"%1\" (campo %2)").arg(l.campos[i].campo).arg(i + 1);
    if (!desconhecidos.isEmpty())
        recusa(QStringLiteral("não existe%1 no catálogo de campos deste banco de dados: %2.")
                   .arg(desconhecidos.size() > 1 ? QStringLiteral("m") : QString(),
                        desconhecidos.join(QStringLiteral(", "))));
    // The filler rules the editor applies to a mask typed by hand, with its
    // words.
    for (size_t i = 0; i < l.campos.size(); ++i) {
        const CampoTransferido& c = l.campos[i];
        // A null mask reaches regraPreenchimento as an empty string.
        const QString mascara = c.formato.toString();
        const QString regra = regraPreenchimento(c.campo, mascara);
        // The first field whose mask breaks a rule stops the import, and the rule's own text leads
        // the message.
        if (!regra.isEmpty())
            throw ArquivoLayoutInvalido(
                regra +
                QStringLiteral("\n(campo %1 do arquivo, formato \"%2\")").arg(i + 1).arg(mascara));
    }
}

QString nomeArquivoSugerido(const LayoutTransferido& l) {
    QString nome;
    // Example: "Nota Fiscal / 2" gives Nota_Fiscal_2, since each run of other characters becomes a
    // single underscore.
    for (const QChar ch : l.descricao.trimmed()) {
        if (ch.isLetterOrNumber() || ch == QLatin1Char('-') || ch == QLatin1Char('_'))
            nome += ch;
        else if (!nome.endsWith(QLatin1Char('_')))
            nome += QLatin1Char('_');
    }
    // Trailing underscores are removed; a description made only of symbols leaves nothing and
    // falls back to layout.
    while (nome.endsWith(QLatin1Char('_')))
        nome.chop(1);
    if (nome.isEmpty()) nome = QStringLiteral("layout");
    return nome + QStringLiteral(".json");
}

} // namespace zelta::layout

#include "layouts/LayoutTransfer.h"

#include "layouts/LayoutDataModel.h"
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

std::unique_ptr<db::Query> consulta(const QStringList& linhas) {
    auto q = std::make_unique<db::Query>();
    q->setDatabaseName(QStringLiteral("Data_Base"));
    q->sql().setLines(linhas);
    return q;
}

[[noreturn]] void recusa(const QString& motivo) {
    throw ArquivoLayoutInvalido(QStringLiteral("O arquivo não pode ser importado: ") + motivo);
}

// One JSON value as text (strings quoted and escaped the JSON way).
QByteArray valorJson(const QJsonValue& v) {
    const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}

QJsonValue texto(const QVariant& v) {
    return v.isNull() || !v.isValid() ? QJsonValue(QJsonValue::Null) : QJsonValue(v.toString());
}

// The depth of brackets, outside strings, before the parser sees the text:
// a file of nothing but brackets must not make it recurse its way down.
void verificaAninhamento(const QByteArray& json) {
    int profundidade = 0;
    bool emTexto = false, escape = false;
    for (const char c : json) {
        if (emTexto) {
            if (escape)
                escape = false;
            else if (c == '\\')
                escape = true;
            else if (c == '"')
                emTexto = false;
            continue;
        }
        if (c == '"')
            emTexto = true;
        else if (c == '{' || c == '[') {
            if (++profundidade > kAninhamentoMaximoArquivoLayout)
                recusa(QStringLiteral("os dados estão aninhados em mais de %1 níveis; um "
                                      "layout não passa de 4.")
                           .arg(kAninhamentoMaximoArquivoLayout));
        } else if (c == '}' || c == ']')
            --profundidade;
    }
}

// Keys of an object: the required ones must be there, no other may be.
void verificaChaves(const QJsonObject& o, const QStringList& chaves, const QString& onde) {
    for (const QString& k : chaves)
        if (!o.contains(k)) recusa(QStringLiteral("falta \"%1\" em %2.").arg(k, onde));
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
    const double d = v.toDouble(-1);
    if (!v.isDouble() || (d != 0 && d != 1))
        recusa(QStringLiteral("%1.%2 deve ser 0 ou 1.").arg(onde, chave));
    return static_cast<int>(d);
}

} // namespace

LayoutTransferido leLayout(double idLayout) {
    auto q = consulta({QStringLiteral("SELECT DESCRICAO, EXPEDICAO, RECEPCAO, FORMATO, ATIVO"),
                       QStringLiteral("  FROM ") + kTabelaLayout,
                       QStringLiteral(" WHERE ID_LAYOUT_ARQUIVO_EXP_REC = :ID_LAYOUT")});
    q->paramByName(QStringLiteral("ID_LAYOUT")).setAsFloat(idLayout);
    q->open();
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
    c->paramByName(QStringLiteral("ID_LAYOUT")).setAsFloat(idLayout);
    c->open();
    for (; !c->eof(); c->next()) {
        const db::Field& formato = c->fieldByName(col::Formato);
        l.campos.push_back({c->fieldByName(col::Campo).asString(),
                            formato.isNull() ? QVariant() : QVariant(formato.asString())});
    }
    return l;
}

QByteArray layoutParaJson(const LayoutTransferido& l) {
    QByteArray out;
    out += "{\n";
    out += "  \"arquivo\": " + valorJson(kArquivoLayout) + ",\n";
    out += "  \"versao\": " + QByteArray::number(kVersaoArquivoLayout) + ",\n";
    out += "  \"layout\": {\n";
    out += "    \"descricao\": " + valorJson(l.descricao) + ",\n";
    out += "    \"expedicao\": " + QByteArray::number(l.expedicao) + ",\n";
    out += "    \"recepcao\": " + QByteArray::number(l.recepcao) + ",\n";
    out += "    \"formato\": " + valorJson(l.formato) + ",\n";
    out += "    \"ativo\": " + QByteArray::number(l.ativo) + ",\n";
    out += "    \"campos\": [";
    for (size_t i = 0; i < l.campos.size(); ++i) {
        const CampoTransferido& c = l.campos[i];
        out += i == 0 ? "\n" : ",\n";
        out += "      { \"campo\": " + valorJson(c.campo) +
               ", \"formato\": " + valorJson(texto(c.formato)) + " }";
    }
    out += l.campos.empty() ? "]\n" : "\n    ]\n";
    out += "  }\n";
    out += "}\n";
    return out;
}

QByteArray leArquivoLayout(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        recusa(QStringLiteral("não foi possível abrir \"%1\" (%2).").arg(path, f.errorString()));
    const auto grande = [&] {
        recusa(QStringLiteral("\"%1\" tem mais de %2 KB; um layout é bem menor.")
                   .arg(QFileInfo(path).fileName())
                   .arg(kTamanhoMaximoArquivoLayout / 1024));
    };
    if (f.size() > kTamanhoMaximoArquivoLayout) grande();
    // Devices and pipes report no size: read no more than the limit anyway.
    const QByteArray dados = f.read(kTamanhoMaximoArquivoLayout + 1);
    if (dados.size() > kTamanhoMaximoArquivoLayout) grande();
    return dados;
}

LayoutTransferido jsonParaLayout(const QByteArray& bruto) {
    QByteArray json = bruto;
    if (json.startsWith("\xEF\xBB\xBF")) json.remove(0, 3);
    if (json.trimmed().isEmpty()) recusa(QStringLiteral("o arquivo está vazio."));
    if (json.size() > kTamanhoMaximoArquivoLayout)
        recusa(QStringLiteral("o arquivo tem mais de %1 KB; um layout é bem menor.")
                   .arg(kTamanhoMaximoArquivoLayout / 1024));
    verificaAninhamento(json);
    QJsonParseError erro{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &erro);
    if (erro.error != QJsonParseError::NoError)
        recusa(QStringLiteral("não é um JSON válido (%1, no caractere %2); o arquivo pode estar "
                              "incompleto ou não ser um layout.")
                   .arg(erro.errorString())
                   .arg(erro.offset));
    if (!doc.isObject()) recusa(QStringLiteral("não é um arquivo de layout."));
    const QJsonObject raiz = doc.object();
    if (raiz.value(QStringLiteral("arquivo")).toString() != kArquivoLayout)
        recusa(QStringLiteral("não é um arquivo de layout (falta \"arquivo\": \"%1\").")
                   .arg(kArquivoLayout));
    const QJsonValue versao = raiz.value(QStringLiteral("versao"));
    const double v = versao.toDouble(-1);
    if (!versao.isDouble() || v < 1 || v != std::floor(v))
        recusa(QStringLiteral("\"versao\" deve ser um número inteiro a partir de 1."));
    if (v > kVersaoArquivoLayout)
        recusa(QStringLiteral("o arquivo é da versão %1 do formato de layout, mais nova que a "
                              "que este sistema lê (%2).")
                   .arg(static_cast<qint64>(v))
                   .arg(kVersaoArquivoLayout));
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
    l.formato = textoObrigatorio(o, QStringLiteral("formato"), onde);
    // Only the four formats this module writes.
    if (indiceFormato(l.formato) < 0)
        recusa(QStringLiteral("layout.formato \"%1\" não é P, F, J nem I.").arg(l.formato));
    l.ativo = zeroOuUm(o, QStringLiteral("ativo"), onde);
    if (!o.value(QStringLiteral("campos")).isArray())
        recusa(QStringLiteral("layout.campos deve ser uma lista."));
    const QJsonArray campos = o.value(QStringLiteral("campos")).toArray();
    for (int i = 0; i < campos.size(); ++i) {
        const QString aqui = QStringLiteral("layout.campos[%1]").arg(i + 1);
        if (!campos.at(i).isObject()) recusa(aqui + QStringLiteral(" deve ser um objeto."));
        const QJsonObject c = campos.at(i).toObject();
        verificaChaves(c, {QStringLiteral("campo"), QStringLiteral("formato")}, aqui);
        CampoTransferido campo;
        campo.campo = textoObrigatorio(c, QStringLiteral("campo"), aqui);
        if (campo.campo.isEmpty()) recusa(aqui + QStringLiteral(".campo está vazio."));
        const QJsonValue formato = c.value(QStringLiteral("formato"));
        if (formato.isString())
            campo.formato = formato.toString();
        else if (!formato.isNull())
            recusa(aqui + QStringLiteral(".formato deve ser um texto ou null."));
        l.campos.push_back(campo);
    }
    return l;
}

void verificaCampos(const LayoutTransferido& l) {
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
        const QString mascara = c.formato.toString();
        QString regra;
        if (c.campo == kCampoBrancos && mascara.contains(QLatin1Char('0')))
            regra = QStringLiteral("Campo \"Brancos\" somente podem ser preenchidos com X.");
        else if (c.campo == kCampoZeros && mascara.contains(QLatin1Char('X')))
            regra = QStringLiteral("Campo \"Zeros\" somente podem ser preenchidos com 0.");
        if (!regra.isEmpty())
            throw ArquivoLayoutInvalido(
                regra +
                QStringLiteral("\n(campo %1 do arquivo, formato \"%2\")").arg(i + 1).arg(mascara));
    }
}

QString nomeArquivoSugerido(const LayoutTransferido& l) {
    QString nome;
    for (const QChar ch : l.descricao.trimmed()) {
        if (ch.isLetterOrNumber() || ch == QLatin1Char('-') || ch == QLatin1Char('_'))
            nome += ch;
        else if (!nome.endsWith(QLatin1Char('_')))
            nome += QLatin1Char('_');
    }
    while (nome.endsWith(QLatin1Char('_')))
        nome.chop(1);
    if (nome.isEmpty()) nome = QStringLiteral("layout");
    return nome + QStringLiteral(".json");
}

} // namespace zelta::layout

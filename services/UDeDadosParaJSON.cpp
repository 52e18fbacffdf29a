/*
 * Builds and releases the five global field maps from constant tables. The boleto and print maps
 * are keyed by dataset column; the beneficiary, account and agreement maps are keyed by API field
 * and carry only a type. Each TFieldMap owns its mappings and deletes them in its destructor. A
 * file-wide counter goes up for each mapping added and down for each entry destroyed, so tests can
 * check that a release undoes a build.
 */
#include "services/UDeDadosParaJSON.h"

namespace zelta::services {

// Null until buildFieldMaps and null again after releaseFieldMaps; CamposTitulo also serves as the
// marker that the maps are built.
TFieldMap* CamposTitulo = nullptr;
TFieldMap* CamposImpressao = nullptr;
TFieldMap* CamposCedente = nullptr;
TFieldMap* CamposConta = nullptr;
TFieldMap* CamposConvenio = nullptr;

namespace {

// One build adds 96 (59 + 1 + 11 + 10 + 15 table entries); a full release subtracts the same 96.
int g_live = 0;

using T = TJSONTipoCampo;

// The column is both the map key and the mapping's NomeColunaDataSet. 26 entries of kTitulo have
// an empty column, so CamposTitulo holds 26 entries under the empty key.
struct Entry {
    const char* column; // dataset column; empty when no column supplies the field
    const char* api;
    T type;
};

// The boleto itself: keyed by the dataset column.
const Entry kTitulo[] = {
    {"LOCAL_PAGAMENTO", "TituloLocalPagamento", T::tpString},
    {"CONTA_CORRENTE_DEFAULT", "CedenteContaNumero", T::tpString},
    {"DIGITO_CONTA_CORRENTE_DEFAULT", "CedenteContaNumeroDV", T::tpString},
    {"ID_ESPECIE_COBRANCA", "CedenteConvenioNumero", T::tpString},
    {"CODIGO_BANCO", "CedenteContaCodigoBanco", T::tpString},
    {"CNPJ_CLIENTE", "SacadoCPFCNPJ", T::tpString},
    {"EMAIL_FINANCEIRO", "SacadoEmail", T::tpString},
    {"ENDERECO_NUMERO_PLUGBOLETO", "SacadoEnderecoNumero", T::tpString},
    {"BAIRRO", "SacadoEnderecoBairro", T::tpString},
    {"CEP", "SacadoEnderecoCep", T::tpString},
    {"CIDADE", "SacadoEnderecoCidade", T::tpString},
    {"COMPLEMENTO_CEDENTE", "SacadoEnderecoComplemento", T::tpString},
    {"ENDERECO", "SacadoEnderecoLogradouro", T::tpString},
    {"SacadoEnderecoPais", "SacadoEnderecoPais", T::tpString},
    {"UF", "SacadoEnderecoUf", T::tpString},
    {"NOME_CLIENTE", "SacadoNome", T::tpString},
    {"SacadoTelefone", "SacadoTelefone", T::tpString},
    {"SacadoCelular", "SacadoCelular", T::tpString},
    {"DATA_EMISSAO", "TituloDataEmissao", T::tpString},
    {"DATA_VENCIMENTO", "TituloDataVencimento", T::tpString},
    {"NUMERO_TITULO_BANCO", "TituloNossoNumero", T::tpString},
    {"NUMERO_TITULO", "TituloNumeroDocumento", T::tpString},
    {"VALOR", "TituloValor", T::tpMoney},
    {"ACEITE_COBRANCA", "TituloAceite", T::tpString},
    {"TituloDocEspecie", "TituloDocEspecie", T::tpString},
    {"", "TituloCodDesconto", T::tpString},
    {"DATA_DESCONTO", "TituloDataDesconto", T::tpString},
    {"DESCONTO", "TituloValorDescontoTaxa", T::tpString},
    {"", "TituloCodDesconto2", T::tpString},
    {"", "TituloDataDesconto2", T::tpString},
    {"", "TituloValorDescontoTaxa2", T::tpString},
    {"", "TituloCodigoJuros", T::tpString},
    {"", "TituloDataJuros", T::tpString},
    {"", "TituloValorJuros", T::tpString},
    {"TituloCodigoMulta", "TituloCodigoMulta", T::tpString},
    {"TituloDataMulta", "TituloDataMulta", T::tpString},
    {"MULTA", "TituloValorMultaTaxa", T::tpString},
    {"CODIGO_PROTESTO", "titulocodprotesto", T::tpString},
    {"DIAS_PROTESTO", "TituloPrazoProtesto", T::tpString},
    {"", "TituloCodBaixaDevolucao", T::tpString},
    {"", "TituloPrazoBaixa", T::tpString},
    {"", "TituloSacadorAvalista", T::tpString},
    {"", "TituloSacadorAvalistaEndereco", T::tpString},
    {"", "TituloSacadorAvalistaCidade", T::tpString},
    {"", "TituloSacadorAvalistaCEP", T::tpString},
    {"", "TituloSacadorAvalistaUF", T::tpString},
    {"", "TituloInscricaoSacadorAvalista", T::tpString},
    {"", "TituloEmissaoBoleto", T::tpString},
    {"", "TituloCategoria", T::tpString},
    {"", "TituloPostagemBoleto", T::tpString},
    {"", "TituloCodEmissaoBloqueto", T::tpString},
    {"", "TituloOutrosAcrescimos", T::tpString},
    {"", "TituloInformacoesAdicionais", T::tpString},
    {"", "TituloInstrucoes", T::tpString},
    {"", "TituloParcela", T::tpString},
    {"", "TituloVariacaoCarteira", T::tpString},
    {"", "TituloCodigoReferencia", T::tpString},
    {"", "TituloTipoCobranca", T::tpString},
    {"hibrido", "hibrido", T::tpBoolean},
};

// A one-entry map: the print type column, written as an integer.
const Entry kImpressao[] = {
    {"TIPO_IMPRESSAO_PLUGBOLETO", "TipoImpressao", T::tpInteger},
};

// The other three maps are keyed by the API field; their mappings carry no
// column and no API name.
struct Keyed {
    const char* key;
    T type;
};

const Keyed kCedente[] = {
    {"CedenteRazaoSocial", T::tpString},
    {"CedenteNomeFantasia", T::tpString},
    {"CedenteCPFCNPJ", T::tpString},
    {"CedenteEnderecoLogradouro", T::tpString},
    {"CedenteEnderecoNumero", T::tpString},
    {"CedenteEnderecoComplemento", T::tpString},
    {"CedenteEnderecoBairro", T::tpString},
    {"CedenteEnderecoCEP", T::tpString},
    {"CedenteEnderecoCidadeIBGE", T::tpString},
    {"CedenteTelefone", T::tpString},
    {"CedenteEmail", T::tpString},
};

const Keyed kConta[] = {
    {"ContaCodigoBanco", T::tpString},        {"ContaAgencia", T::tpString},
    {"ContaAgenciaDV", T::tpString},          {"ContaNumero", T::tpString},
    {"ContaNumeroDV", T::tpString},           {"ContaTipo", T::tpString},
    {"ContaCodigoBeneficiario", T::tpString}, {"ContaCodigoEmpresa", T::tpString},
    {"ContaValidacaoAtiva", T::tpBoolean},    {"ContaImpressaoAtualizada", T::tpBoolean},
};

const Keyed kConvenio[] = {
    {"ConvenioNumero", T::tpString},
    {"ConvenioDescricao", T::tpString},
    {"ConvenioCarteira", T::tpString},
    {"ConvenioEspecie", T::tpString},
    {"ConvenioPadraoCNAB", T::tpString},
    {"ConvenioReiniciarDiariamente", T::tpBoolean},
    {"ConvenioNumeroRemessa", T::tpString},
    {"ConvenioUtilizaVan", T::tpBoolean},
    {"Conta", T::tpInteger},
    {"ConvenioDensidaDeRemessa", T::tpInteger},
    {"ConvenioApiId", T::tpString},
    {"ConvenioApiKey", T::tpString},
    {"ConvenioApiSecret", T::tpString},
    {"ConvenioEstacao", T::tpString},
    {"ConvenioNossoNumeroBanco", T::tpBoolean},
};

// Appends the entries in table order and keeps duplicates, so the repeated empty keys each stay as
// separate entries.
template <size_t N> TFieldMap* buildByColumn(const Entry (&entries)[N]) {
    auto* map = new TFieldMap();
    for (const Entry& e : entries)
        map->AddObject(QString::fromLatin1(e.column),
                       new TDeDadosParaJSON(QString::fromLatin1(e.column),
                                            QString::fromLatin1(e.api), e.type));
    return map;
}

// Each mapping gets empty column and API names; only the type comes from the table, and the name
// lives only in the map key.
template <size_t N> TFieldMap* buildByKey(const Keyed (&entries)[N]) {
    auto* map = new TFieldMap();
    for (const Keyed& e : entries)
        map->AddObject(QString::fromLatin1(e.key), new TDeDadosParaJSON({}, {}, e.type));
    return map;
}

// The global is set to null before the delete, so it never holds a freed pointer. A second call
// deletes null, which does nothing.
void release(TFieldMap*& map) {
    TFieldMap* m = map;
    map = nullptr;
    delete m;
}

} // namespace

TDeDadosParaJSON::TDeDadosParaJSON(QString nomeColunaDataSet, QString nomeColunaAPI,
                                   TJSONTipoCampo tipoDoCampoJSON)
    : FNomeColunaDataSet(std::move(nomeColunaDataSet)), FNomeColunaAPI(std::move(nomeColunaAPI)),
      FTipoDoCampoJSON(tipoDoCampoJSON) {}

// The map takes ownership of the mapping. Keys are not checked for duplicates, and the counter
// rises even for a null mapping.
void TFieldMap::AddObject(const QString& key, TDeDadosParaJSON* mapping) {
    m_items.append({key, mapping});
    ++g_live;
}

// Each entry decrements the counter, whether or not its delete threw.
TFieldMap::~TFieldMap() {
    // Each mapping goes on its own: one that fails to go does not keep the
    // rest alive.
    for (auto& item : m_items) {
        try {
            delete item.second;
        } catch (...) {
        }
        item.second = nullptr;
        --g_live;
    }
}

// Only CamposTitulo is tested. Building again without a release leaves all five maps and the
// counter unchanged.
void buildFieldMaps() {
    if (CamposTitulo) return;
    CamposTitulo = buildByColumn(kTitulo);
    CamposImpressao = buildByColumn(kImpressao);
    CamposCedente = buildByKey(kCedente);
    CamposConta = buildByKey(kConta);
    CamposConvenio = buildByKey(kConvenio);
}

// Safe to call with nothing built: every pointer is null, so no map is deleted and the counter
// stays the same.
void releaseFieldMaps() {
    release(CamposTitulo);
    release(CamposImpressao);
    release(CamposCedente);
    release(CamposConta);
    release(CamposConvenio);
}

// 96 after one build and back to its earlier value after releaseFieldMaps.
int liveFieldMappings() {
    return g_live;
}

} // namespace zelta::services

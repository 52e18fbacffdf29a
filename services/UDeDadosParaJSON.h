#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace zelta::services {

// How a boleto value is written in the registration API's JSON.
enum class TJSONTipoCampo {
    tpString,
    tpNumeric,
    tpInteger,
    tpBoolean,
    tpDate,
    tpDateTime,
    tpMoney
};

// One API field: the dataset column that supplies it (empty when none does),
// the JSON field's name and the type it is written as.
class TDeDadosParaJSON {
public:
    TDeDadosParaJSON(QString nomeColunaDataSet, QString nomeColunaAPI,
                     TJSONTipoCampo tipoDoCampoJSON);

    const QString& NomeColunaDataSet() const { return FNomeColunaDataSet; }
    const QString& NomeColunaAPI() const { return FNomeColunaAPI; }
    TJSONTipoCampo TipoDoCampoJSON() const { return FTipoDoCampoJSON; }
    void SetNomeColunaDataSet(const QString& v) { FNomeColunaDataSet = v; }
    void SetNomeColunaAPI(const QString& v) { FNomeColunaAPI = v; }
    void SetTipoDoCampoJSON(TJSONTipoCampo v) { FTipoDoCampoJSON = v; }

private:
    QString FNomeColunaDataSet;
    QString FNomeColunaAPI;
    TJSONTipoCampo FTipoDoCampoJSON;
};

// An ordered list of text keys, each owning one mapping. Keys repeat (every
// field without a column is kept under the empty key).
class TFieldMap {
public:
    TFieldMap() = default;
    TFieldMap(const TFieldMap&) = delete;
    TFieldMap& operator=(const TFieldMap&) = delete;
    ~TFieldMap();
    void AddObject(const QString& key, TDeDadosParaJSON* mapping);
    qsizetype Count() const { return m_items.size(); }
    const QString& Key(qsizetype i) const { return m_items.at(i).first; }
    TDeDadosParaJSON* Object(qsizetype i) const { return m_items.at(i).second; }

private:
    QList<QPair<QString, TDeDadosParaJSON*>> m_items;
};

// The five maps, built at load and released at unload; null outside that time.
extern TFieldMap* CamposTitulo;
extern TFieldMap* CamposImpressao;
extern TFieldMap* CamposCedente;
extern TFieldMap* CamposConta;
extern TFieldMap* CamposConvenio;

void buildFieldMaps();   // once per load
void releaseFieldMaps(); // idempotent
// Mappings alive now (built and not yet released), for tests of the lifecycle.
int liveFieldMappings();

} // namespace zelta::services

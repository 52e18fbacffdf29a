#pragma once

#include "framework/C_Form5.h"
#include "platform/db/DataSource.h"
#include "platform/db/Query.h"
#include "platform/report/Printables.h"
#include "platform/report/Report.h"

namespace zelta::ui {
class GridColumn;
class GridTableView;
class ToolSeparator;
} // namespace zelta::ui

namespace zelta {

// The accounting postings the server refused, listed after an online
// accounting error, with their report. The error handler creates it, shows
// it while there is something to list and clears the list once it closes.
class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* owner = nullptr);

    ui::ToolSeparator* ToolButton1;
    ui::SpeedButton* B_Imprime;
    // Shows the report on screen before any paper is used.
    ui::SpeedButton* B_Visualiza;

    db::Query* Q_Inconsistencia;
    db::DataSource* DS_Inconsistencia;
    QWidget* cxGrid1;
    ui::GridTableView* cxGrid1DBTableView1;
    ui::GridColumn* cxGrid1DBTableView1CODIGO_EMPRESA;
    ui::GridColumn* cxGrid1DBTableView1DATA;
    ui::GridColumn* cxGrid1DBTableView1CHAVE;
    ui::GridColumn* cxGrid1DBTableView1ESPECIE;
    ui::GridColumn* cxGrid1DBTableView1DOCUMENTO;
    ui::GridColumn* cxGrid1DBTableView1DESCRICAO;

    // The report and its parts.
    report::Report* Relatorio;
    report::Band* ppHeaderBand1;
    report::Band* ppDetailBand1;
    report::Band* ppFooterBand1;
    report::Image* ppImgLogo;
    report::Label* ppLabelTitulo;
    report::Label* pplbEmpresa;
    report::Label* pplbPeriodo;
    report::Memo* ppMemoDescricaoErro;
    report::SystemData* ppSystemDataData;
    report::SystemData* ppSystemDataPagina;

    QString sEmpresaContabil;
    QString sPeriodoContabil;

    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void B_ImprimeClick(QObject* Sender);
    void B_VisualizaClick(QObject* Sender);
    void RelatorioBeforePrint(report::Report& Sender);

private:
    void buildReport();
};

} // namespace zelta

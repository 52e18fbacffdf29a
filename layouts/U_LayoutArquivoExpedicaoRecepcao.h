#pragma once

#include "framework/C_EntryGrid5.h"

namespace zelta::ui {
class GridTableView;
class RadioGroup;
class Panel;
class MenuItem;
} // namespace zelta::ui

namespace zelta::report {
class Report;
class Band;
class Image;
class CheckBox;
class DBText;
} // namespace zelta::report

namespace zelta {

class TF_LayoutArquivoExpedicaoRecepcaoDetalhe;

// The module's main screen: the list of shipping/receiving file layouts,
// active or inactive. New, change and delete go through the layout editor,
// which this screen owns for its whole life; "Imprime" prints the current
// layout's report.
class TF_LayoutArquivoExpedicaoRecepcao : public TF_EntryGrid5 {
    Q_OBJECT
public:
    explicit TF_LayoutArquivoExpedicaoRecepcao(QWidget* owner = nullptr);
    ~TF_LayoutArquivoExpedicaoRecepcao() override;

    // Re-reads the list: item 0 the active layouts, 1 the inactive ones.
    void AtualizaLista(int index);

    void FormCreate(QObject* sender);
    void FormDestroy(QObject* sender);
    void FormShow(QObject* sender);
    void RDG_ControleClick(QObject* sender);
    void B_NovoClick(QObject* sender);
    void B_AlteraClick(QObject* sender);
    void B_ExcluiClick(QObject* sender);
    void B_PrintClick(QObject* sender);
    void B_Pesquisa_PrincipalClick(QObject* sender);
    void cxGrid1DBTableView1DblClick(QObject* sender);
    void MainTableAfterInsert(db::Query& DataSet);
    void MainTableBeforePost(db::Query& DataSet);
    void MainTableBeforeDelete(db::Query& DataSet);
    void RelLayoutEtiqExpedRecpBeforePrint(report::Report& Sender);
    // Popup menu: the current layout to a file, and a file to a new layout.
    void Exportar1Click(QObject* sender);
    void Importar1Click(QObject* sender);

    // The current layout, fields and masks, as a layout file.
    void ExportaLayout(const QString& arquivo);
    // Creates a new layout from a layout file, all or nothing, under the
    // rules of a new layout typed here; returns its identifier. A file that
    // cannot be imported is told in a box and nothing is stored.
    double ImportaLayout(const QString& arquivo);

    // Without a screen: the layout report of one layout, or the listing of
    // the active (item 0) or inactive (item 1) layouts, written as PDF.
    void ImprimeLayoutPdf(double idLayout, const QString& arquivo);
    void ImprimeListagemPdf(int item, const QString& arquivo);

    ui::Panel* PNL_Controle;
    ui::RadioGroup* RDG_Controle;
    ui::GridTableView* cxGrid1DBTableView1;
    ui::MenuItem* Exportar1;
    ui::MenuItem* Importar1;

    // The layout report and its data.
    db::Query* Q_ReatorioLayoutEtiqExpedRecp;
    report::Report* RelLayoutEtiqExpedRecp;
    report::Image* ppImage1;
    report::DBText* ppDBText_DescricaoLayout;
    report::CheckBox* ppCheckBox_Expedicao;
    report::CheckBox* ppCheckBox_Recepcao;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void criaRelatorio();
    // While an import posts a description of blanks that a copy made.
    bool m_aceitaDescricaoDaCopia = false;
};

extern TF_LayoutArquivoExpedicaoRecepcao* F_LayoutArquivoExpedicaoRecepcao;
extern TF_LayoutArquivoExpedicaoRecepcaoDetalhe* F_LayoutArquivoExpedicaoRecepcaoDetalhe;

// The report query's statement (parameter ID_LAYOUT): one row per field of
// the layout, in field order, with the layout's header columns.
QStringList sqlRelatorioLayout();

} // namespace zelta

#include "layouts/U_LayoutArquivoExpedicaoRecepcao.h"

#include "layouts/LayoutDataModel.h"
#include "platform/ui/SimpleQueryModel.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

namespace zelta {

TF_LayoutArquivoExpedicaoRecepcao* F_LayoutArquivoExpedicaoRecepcao = nullptr;

TF_LayoutArquivoExpedicaoRecepcao::TF_LayoutArquivoExpedicaoRecepcao(QWidget* owner)
    : ui::Form(owner) {
    setObjectName(QStringLiteral("F_LayoutArquivoExpedicaoRecepcao"));
    setCaption(QStringLiteral("Layout Arquivo Expedição/Recepção"));
    setClientSize(851, 552);
    MainTable = new db::Query(this);
    MainTable->setObjectName(QStringLiteral("MainTable"));
    MainTable->setDatabaseName(QStringLiteral("Data_Base"));
    using namespace layout;
    MainTable->sql().add(QStringLiteral("SELECT LA.ID_LAYOUT_ARQUIVO_EXP_REC ID, LA.DESCRICAO \"Descrição\","));
    MainTable->sql().add(QStringLiteral("       ") + sqlTextoTipo(QStringLiteral("LA.EXPEDICAO"),
                                                               QStringLiteral("LA.RECEPCAO")) +
                         QStringLiteral(" \"Tipo\","));
    MainTable->sql().add(QStringLiteral("       ") + sqlTextoFormato(QStringLiteral("LA.FORMATO")) +
                         QStringLiteral(" \"Formato\","));
    MainTable->sql().add(QStringLiteral("       ") + sqlTextoSimNao(QStringLiteral("LA.USO_INTERNO")) +
                         QStringLiteral(" \"Uso Interno\""));
    MainTable->sql().add(QStringLiteral("  FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC LA"));
    MainTable->sql().add(QStringLiteral(" WHERE LA.ATIVO = 1"));
    MainTable->sql().add(QStringLiteral(" ORDER BY LA.ID_LAYOUT_ARQUIVO_EXP_REC"));
    DS_MainTable = new db::DataSource(this);
    DS_MainTable->setObjectName(QStringLiteral("DS_MainTable"));
    DS_MainTable->setDataSet(MainTable);
    cxGrid1 = new QTableView(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setModel(new ui::SimpleQueryModel(DS_MainTable, cxGrid1));
    cxGrid1->horizontalHeader()->setStretchLastSection(true);
    cxGrid1->verticalHeader()->hide();
    cxGrid1->verticalHeader()->setDefaultSectionSize(20);
    cxGrid1->setWordWrap(false);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->setAlternatingRowColors(true);
    const int widths[] = {43, 406, 121, 182, 77};
    connect(cxGrid1->model(), &QAbstractItemModel::modelReset, cxGrid1, [this, widths] {
        for (int c = 0; c < 5; ++c) cxGrid1->setColumnWidth(c, widths[c]);
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cxGrid1);
    OnShow = [this](QObject* s) { FormShow(s); };
}

void TF_LayoutArquivoExpedicaoRecepcao::FormShow(QObject*) { MainTable->open(); }

} // namespace zelta

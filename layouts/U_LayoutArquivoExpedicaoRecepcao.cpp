#include "layouts/U_LayoutArquivoExpedicaoRecepcao.h"

#include "layouts/LayoutDataModel.h"
#include "platform/db/Query.h"
#include "platform/ui/GridTableView.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/SpeedButton.h"
#include "platform/ui/ToolBar.h"

#include <QVBoxLayout>

namespace zelta {

TF_LayoutArquivoExpedicaoRecepcao* F_LayoutArquivoExpedicaoRecepcao = nullptr;

TF_LayoutArquivoExpedicaoRecepcao::TF_LayoutArquivoExpedicaoRecepcao(QWidget* owner)
    : TF_EntryGrid5(owner) {
    using namespace layout;
    setObjectName(QStringLiteral("F_LayoutArquivoExpedicaoRecepcao"));
    setCaption(QStringLiteral("Layout Arquivo Expedição/Recepção"));
    setClientSize(851, 552);

    // Creating, changing and deleting need the layout editor; until then the
    // screen only lists.
    for (ui::SpeedButton* b : {B_Novo, B_Altera, B_Exclui, B_Localiza})
        b->setVisible(false);
    for (ui::MenuItem* m : {Novo1, Altera1, Exclui1})
        m->setVisible(false);
    Template_Separator2->setVisible(false);

    MainTable->sql().add(QStringLiteral(
        "SELECT ID_LAYOUT_ARQUIVO_EXP_REC, DESCRICAO, EXPEDICAO, RECEPCAO, FORMATO,"));
    MainTable->sql().add(QStringLiteral("       ") + sqlTextoTipo(col::Expedicao, col::Recepcao) +
                         QStringLiteral(" DESC_TIPO,"));
    MainTable->sql().add(QStringLiteral("       ") + sqlTextoFormato(col::Formato) +
                         QStringLiteral(" DESC_FORMATO,"));
    MainTable->sql().add(QStringLiteral("       ATIVO, USO_INTERNO,"));
    MainTable->sql().add(QStringLiteral("       ") + sqlTextoSimNao(col::UsoInterno) +
                         QStringLiteral(" DESC_USO_INTERNO"));
    MainTable->sql().add(QStringLiteral("  FROM ") + kTabelaLayout);
    MainTable->sql().add(QStringLiteral("/* Clausula WHERE */"));
    MainTable->sql().add(QStringLiteral(" WHERE ATIVO = :PARAMETRO"));
    MainTable->sql().add(QStringLiteral("/* Clausula ORDER BY */"));
    MainTable->sql().add(QStringLiteral(" ORDER BY ID_LAYOUT_ARQUIVO_EXP_REC"));

    PNL_Controle = new ui::Panel(this, QStringLiteral("PNL_Controle"));
    PNL_Controle->setFixedHeight(48);
    RDG_Controle = new ui::RadioGroup(PNL_Controle, QStringLiteral("RDG_Controle"));
    RDG_Controle->setItems({QStringLiteral("Ativos"), QStringLiteral("Inativos")});
    RDG_Controle->setColumns(2);
    RDG_Controle->setItemIndex(0);
    RDG_Controle->setFixedWidth(220);
    PNL_Controle->stack()->addWidget(RDG_Controle);
    clientLayout()->addWidget(PNL_Controle);

    cxGrid1DBTableView1 = new ui::GridTableView(this);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setEditing(false);
    struct Column {
        const char* name;
        QString field;
        const char* caption;
        int width;
    };
    const Column columns[] = {
        {"cxGrid1DBTableView1ID", col::IdLayout, "ID", 43},
        {"cxGrid1DBTableView1DESCRICAO", col::Descricao, "Descrição", 406},
        {"cxGrid1DBTableView1DESC_TIPO", col::DescTipo, "Tipo", 121},
        {"cxGrid1DBTableView1DESC_FORMATO", col::DescFormato, "Formato", 182},
        {"cxGrid1DBTableView1DESC_USO_INTERNO", col::DescUsoInterno, "Uso Interno", 77}};
    for (const Column& c : columns) {
        ui::GridColumn* column = cxGrid1DBTableView1->createColumn(QString::fromLatin1(c.name));
        column->setCaption(QString::fromUtf8(c.caption));
        column->setFieldName(c.field);
        column->setWidth(c.width);
        if (column->index() < 4) column->setHeaderAlignment(Qt::AlignCenter);
    }
    cxGrid1DBTableView1->columns(0)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cxGrid1DBTableView1->dataController().setDataSource(DS_MainTable);
    clientLayout()->addWidget(cxGrid1DBTableView1, 1);
    cxGridTV = cxGrid1DBTableView1;

    RDG_Controle->OnClick = [this](QObject* s) { RDG_ControleClick(s); };
    OnShow = [this](QObject* s) { FormShow(s); };
}

void TF_LayoutArquivoExpedicaoRecepcao::AtualizaLista(int index) {
    MainTable->close();
    if (index == 0)
        MainTable->paramByName(QStringLiteral("PARAMETRO")).setAsFloat(1);
    else if (index == 1)
        MainTable->paramByName(QStringLiteral("PARAMETRO")).setAsFloat(0);
    MainTable->open();
}

void TF_LayoutArquivoExpedicaoRecepcao::FormShow(QObject* sender) {
    TF_EntryGrid5::FormShow(sender);
    RDG_ControleClick(nullptr);
}

void TF_LayoutArquivoExpedicaoRecepcao::RDG_ControleClick(QObject*) {
    AtualizaLista(RDG_Controle->itemIndex());
}

} // namespace zelta

#include "accounting/U_ProcessarContabilizacaoInconsistencia.h"

#include "platform/ui/GridTableView.h"

#include <QVBoxLayout>

namespace zelta {

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* owner)
    : ui::Form(owner) {
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setCaption(QStringLiteral("Inconsistências Contábeis"));
    setClientSize(885, 560);
    Q_Inconsistencia = new db::Query(this);
    Q_Inconsistencia->setObjectName(QStringLiteral("Q_Inconsistencia"));
    Q_Inconsistencia->setDatabaseName(QStringLiteral("Data_Base"));
    for (const char* line : {"select i.*,", "       substr(i.descricao_erro, 1, 250) descricao",
                             "  from zelta_fis.inconsistencia_contabilizacao i", "order by i.data,",
                             "         i.especie", " "})
        Q_Inconsistencia->sql().add(QString::fromUtf8(line));
    DS_Inconsistencia = new db::DataSource(this);
    DS_Inconsistencia->setObjectName(QStringLiteral("DS_Inconsistencia"));
    DS_Inconsistencia->setDataSet(Q_Inconsistencia);
    cxGrid1DBTableView1 = new ui::GridTableView(this);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setEditing(false);
    const struct {
        const char* field;
        const char* caption;
        int width;
    } columns[] = {{"CODIGO_EMPRESA", "Empresa", 76},
                   {"DATA", "Data", 74},
                   {"CHAVE", "Chave", 69},
                   {"ESPECIE", "Espécie", 126},
                   {"DOCUMENTO", "Documento", 146},
                   {"DESCRICAO", "Descrição", 400}};
    for (const auto& c : columns) {
        ui::GridColumn* column = cxGrid1DBTableView1->createColumn(
            QStringLiteral("cxGrid1DBTableView1") + QString::fromLatin1(c.field));
        column->setFieldName(QString::fromLatin1(c.field));
        column->setCaption(QString::fromUtf8(c.caption));
        column->setWidth(c.width);
        column->setHeaderAlignment(Qt::AlignCenter);
    }
    cxGrid1DBTableView1->dataController().setDataSource(DS_Inconsistencia);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cxGrid1DBTableView1);
    Q_Inconsistencia->open();
}

} // namespace zelta

#include "accounting/U_ProcessarContabilizacaoInconsistencia.h"

#include "platform/ui/SimpleQueryModel.h"

#include <QHeaderView>
#include <QTableView>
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
    cxGrid1 = new QTableView(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setModel(new ui::SimpleQueryModel(DS_Inconsistencia, cxGrid1));
    cxGrid1->horizontalHeader()->setStretchLastSection(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cxGrid1);
    Q_Inconsistencia->open();
}

} // namespace zelta

#pragma once

#include "platform/db/DataSource.h"
#include "platform/db/Query.h"
#include "platform/ui/Form.h"

namespace zelta::ui {
class GridTableView;
}

namespace zelta {

// The accounting postings the server refused, listed after an online
// accounting error.
class TF_ProcessarContabilizacaoInconsistencia : public ui::Form {
    Q_OBJECT
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* owner = nullptr);

    db::Query* Q_Inconsistencia;
    db::DataSource* DS_Inconsistencia;
    ui::GridTableView* cxGrid1DBTableView1;
    QString sEmpresaContabil;
    QString sPeriodoContabil;
};

} // namespace zelta

#pragma once

#include "platform/db/DataSource.h"
#include "platform/db/Query.h"
#include "platform/ui/Form.h"

class QTableView;

namespace zelta {

// The module's main screen: the list of shipping/receiving file layouts.
class TF_LayoutArquivoExpedicaoRecepcao : public ui::Form {
    Q_OBJECT
public:
    explicit TF_LayoutArquivoExpedicaoRecepcao(QWidget* owner = nullptr);

    void FormShow(QObject* sender);

    db::Query* MainTable;
    db::DataSource* DS_MainTable;
    QTableView* cxGrid1;
};

extern TF_LayoutArquivoExpedicaoRecepcao* F_LayoutArquivoExpedicaoRecepcao;

} // namespace zelta

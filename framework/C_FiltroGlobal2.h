#pragma once

#include "platform/db/DataSource.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSql.h"
#include "platform/ui/Form.h"
#include "platform/ui/SpeedButton.h"
#include "platform/ui/ToolBar.h"

namespace zelta {

// The "Filtro" dialog of the browse forms: a list of criteria rows (connector,
// field, operator, values) kept in the in-memory table Q_Criterio. Filtro()
// shows it modally on the browse form's main query and sets OK when a filter
// was applied.
//
// For now the dialog holds the criteria table and its two buttons only; the
// criteria editor and the WHERE rewriting of the main query come with the
// filter builder itself.
class TF_FiltroGlobal2 : public ui::Form {
    Q_OBJECT
public:
    explicit TF_FiltroGlobal2(QWidget* owner = nullptr);

    ui::Panel* Panel_ToolBar;
    ui::Panel* Panel_TopToolBar;
    ui::ToolBar* ToolBar1;
    ui::Bevel* Bevel_Panel;
    ui::SpeedButton* B_OK;
    ui::SpeedButton* B_Cancela;
    db::Query* Q_Criterio;
    db::UpdateSql* Upd_Criterio;
    db::DataSource* DS_Criterio;
    db::Query* QryTeste;

    // The last filter was applied.
    bool OK = false;

    // Shows the dialog on the main query; on OK with a valid result the
    // query's WHERE section is replaced and the query reopened.
    void Filtro(db::Query& MTable);

    void B_OK1Click(QObject* sender);
    void B_Cancela1Click(QObject* sender);

private:
    db::Query* m_mainTable = nullptr;
};

// The in-memory criteria table shared by the filter dialog and the browse
// forms: five blank-padded text columns, never a row from the database, and
// an update object whose statements are only comments.
void setupCriteriaTable(db::Query& query, db::UpdateSql& update);

} // namespace zelta

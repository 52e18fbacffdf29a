#pragma once

#include "platform/db/DataSource.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSql.h"
#include "platform/i18n/LangDispatcher.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Form.h"
#include "platform/ui/GridTableView.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/SpeedButton.h"
#include "platform/ui/ToolBar.h"

#include <QPointer>
#include <QVBoxLayout>

namespace zelta {

class TF_FiltroGlobal2;

// The base of the browse (list) screens: the toolbar, the form's menu with
// its shortcuts, the main query MainTable with its data source and update
// object, the user's permissions read at every show, the button rules,
// column-title sorting, the filter and the print entry points.
//
// A descendant adds its grid (bound to DS_MainTable, set in Grid, cxGridTV
// or cxGridBandTV), the statement of MainTable and of UPD_MainTable, and the
// record actions. Handlers are plain methods bound to the events in the
// constructor; a descendant that extends one declares a method of the same
// name that calls the base one first, and binds its own in its constructor.
class TF_EntryGrid5 : public ui::Form {
    Q_OBJECT
public:
    explicit TF_EntryGrid5(QWidget* owner = nullptr);
    ~TF_EntryGrid5() override;

    // Toolbar strip.
    ui::Panel* Template_Panel1;
    ui::Panel* Panel_ToolBar;
    ui::Panel* Panel_TopToolBar;
    ui::ToolBar* ToolBar1;
    ui::Bevel* Bevel_Panel;
    ui::ToolSeparator* Template_Separator1;
    ui::SpeedButton* B_Novo;
    ui::SpeedButton* B_Altera;
    ui::SpeedButton* B_Exclui;
    ui::ToolSeparator* Template_Separator2;
    ui::SpeedButton* B_Localiza;
    ui::SpeedButton* B_Pesquisa_Principal;
    ui::SpeedButton* B_Filtro;
    ui::SpeedButton* B_Print;
    ui::ToolSeparator* Template_Separator3;
    ui::SpeedButton* B_Sair;

    // The form's menu.
    ui::PopupMenu* PopupMenu1;
    ui::MenuItem* Novo1;
    ui::MenuItem* Altera1;
    ui::MenuItem* Exclui1;
    ui::MenuItem* Filtro1;
    ui::MenuItem* Imprime1;
    ui::MenuItem* Sair1;

    // Data.
    db::Query* MainTable;
    db::DataSource* DS_MainTable;
    db::UpdateSql* UPD_MainTable;
    db::Query* Q_Criterio_Filtro2;
    db::UpdateSql* Upd_Criterio;
    i18n::Translator* siLang_F_EntryGrid5;

    // The grid a descendant lists its rows in (the first one set is printed).
    ui::DBGrid* Grid = nullptr;
    ui::GridTableView* cxGridTV = nullptr;
    ui::GridBandedTableView* cxGridBandTV = nullptr;

    // Where a descendant puts its grid, under the toolbar.
    QVBoxLayout* clientLayout() const { return m_client; }

    // Recomputes the enabled state of the toolbar and the menu.
    void Ativa_Desativa_Botoes();
    // Re-sorts the query behind a plain data grid by a column (always
    // ascending).
    void CliqueTitulo(ui::DBGridColumn& Column);
    // Re-sorts the query behind a table view by its focused column, in the
    // direction opposite to the one the column shows.
    void CliqueTituloCxGrid(ui::GridTableView* pGrid, ui::GridColumn* Column);

    // Handlers.
    void B_SairClick(QObject* sender);
    void B_PrintClick(QObject* sender);
    void FormCreate(QObject* sender);
    void Novo1Click(QObject* sender);
    void Altera1Click(QObject* sender);
    void Exclui1Click(QObject* sender);
    void Filtro1Click(QObject* sender);
    void Imprime1Click(QObject* sender);
    void Sair1Click(QObject* sender);
    void B_FiltroClick(QObject* sender);
    void FormShow(QObject* sender);
    void FormDestroy(QObject* sender);
    void B_AlteraClick(QObject* sender);
    void B_ExcluiClick(QObject* sender);
    void MainTableAfterDelete(db::Query& DataSet);
    void MainTableAfterPost(db::Query& DataSet);
    void MainTableAfterOpen(db::Query& DataSet);
    void FormClose(QObject* sender, ui::CloseAction& Action);
    void FormKeyPress(QObject* sender, QChar& Key);
    void B_LocalizaClick(QObject* sender);

private:
    QPointer<TF_FiltroGlobal2> F_FiltroGlobal2;
    bool NO_Insert = false;
    bool NO_Update = false;
    bool NO_Delete = false;
    QVBoxLayout* m_layout;
    QVBoxLayout* m_client = nullptr;
};

// The user's insert/update/delete restrictions of the session, read from the
// server (a missing value counts as permitted).
struct Permissoes {
    bool NO_Insert = false;
    bool NO_Update = false;
    bool NO_Delete = false;
};
Permissoes LePermissoes();

// Rewrites the sort section of a statement: drops the last line holding the
// ORDER BY marker and all after it, adds the WHERE marker when asked, then the
// ORDER BY marker and `orderBy`. The field name in `orderBy` must already be
// quoted with quoteFieldName.
void TrocaOrdenacao(db::SqlStrings& sql, bool addWhereMarker, const QString& orderBy);
// A field name as a quoted SQL identifier, embedded double quotes doubled.
QString quoteFieldName(const QString& field);
// Copies every row of `source`, from its first, into `target` (emptied by
// closing and reopening it), field by field by position.
void CopiaCriterios(db::Query& source, db::Query& target);

inline constexpr const char* kWhereMarker = "/* Clausula WHERE */";
inline constexpr const char* kOrderByMarker = "/* Clausula ORDER BY */";

} // namespace zelta

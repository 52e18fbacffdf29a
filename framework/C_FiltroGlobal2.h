#pragma once

#include "platform/db/DataSource.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSql.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/Form.h"
#include "platform/ui/SpeedButton.h"
#include "platform/ui/ToolBar.h"

#include <QLabel>
#include <QScrollBar>
#include <QToolButton>
#include <QVariant>
#include <vector>

namespace zelta {

// A navigator on a data source with only the insert and delete buttons;
// deleting asks no confirmation.
class CriteriaNavigator : public QWidget {
    Q_OBJECT
public:
    CriteriaNavigator(QWidget* parent, const QString& name);
    void setDataSource(db::DataSource* source);
    QToolButton* insertButton() const { return m_insert; }
    QToolButton* deleteButton() const { return m_delete; }

private:
    void update();
    db::DataSource* m_source = nullptr;
    QToolButton* m_insert;
    QToolButton* m_delete;
};

// A control grid: one panel per row of the data set, a fixed number of panels
// visible. The data-aware controls live on the current row's panel; the
// other panels show the same columns as read-only text. Clicking a panel
// makes its row current.
class CriteriaCtrlGrid : public QFrame {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QWidget* control; // the data-aware control of the current row
        int left;
        int width;
    };
    CriteriaCtrlGrid(QWidget* parent, const QString& name, int rowCount, QSize panelSize);
    void setDataSource(db::DataSource* source);
    void addColumn(const QString& field, QWidget* control, int left, int width);
    int rowCount() const { return m_rowCount; }
    int topRow() const { return m_top; }
    // The panel of a visible position (0 .. rowCount-1).
    QWidget* panel(int position) const { return m_panels.at(position); }
    // The text shown for a column in a visible position (for the rows that
    // are not current).
    QString shownText(int position, int column) const;
    QScrollBar* scrollBar() const { return m_scroll; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void refresh();
    db::DataSource* m_source = nullptr;
    int m_rowCount;
    int m_top = 0;
    int m_activePanel = -1;
    bool m_refreshing = false;
    QScrollBar* m_scroll;
    std::vector<QWidget*> m_panels;
    std::vector<std::vector<QLabel*>> m_cells;
    std::vector<Column> m_columns;
};

// The "Filtro" dialog of the browse forms: a list of criteria rows (connector,
// field, operator, values) kept in the in-memory table Q_Criterio. Filtro()
// shows it modally on the browse form's main query; on OK the rows become the
// WHERE section of the query, tested first against the database, and OK tells
// whether the filter was applied.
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
    ui::Panel* Panel1;
    ui::Panel* Panel2;
    QLabel* Label5;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    CriteriaNavigator* DBNavigator1;
    CriteriaCtrlGrid* DBCtrlGrid1;
    ui::DBComboBox* DBComboBox3;
    ui::DBComboBox* DBComboBox1;
    ui::DBComboBox* DBComboBox2;
    ui::DBEdit* DBEdit1;
    ui::DBEdit* DBEdit2;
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
    void Q_CriterioAfterInsert(db::Query& DataSet);
    void DBEdit1Click(QObject* sender);
    void DBEdit2Click(QObject* sender);
    void DBComboBox2Change(QObject* sender);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    // Turns the criteria rows into the WHERE section of MTable, tests and
    // applies it.
    void Compoe(db::Query& MTable);

    std::vector<db::Param> ParametersValues;
    QString CampoDefault;
};

// The in-memory criteria table shared by the filter dialog and the browse
// forms: five blank-padded text columns, never a row from the database, and
// an update object whose statements are only comments.
void setupCriteriaTable(db::Query& query, db::UpdateSql& update);

// The name prefix of the parameters a filter adds to a statement; the
// query's own parameters never start with it.
inline constexpr const char* kFilterParamPrefix = "FILTRO_";

} // namespace zelta

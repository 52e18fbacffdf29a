#pragma once

#include "platform/ui/Form.h"

#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

namespace zelta::db {
class DataSource;
class Field;
class Query;
} // namespace zelta::db

namespace zelta::ui {

class DBGrid;
class DataSetModel;

// One column of a plain data grid: the field it shows and its title.
class DBGridColumn {
public:
    DBGrid* grid() const { return m_grid; }
    int index() const;

    const QString& fieldName() const { return m_fieldName; }
    void setFieldName(const QString& name);
    // The text of the column's title.
    const QString& titleCaption() const { return m_title; }
    void setTitleCaption(const QString& caption);
    int width() const { return m_width; }
    void setWidth(int width);
    bool visible() const { return m_visible; }
    void setVisible(bool on);
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on);
    // The field in the grid's data set; null while it is closed or lacks it.
    db::Field* field() const;

private:
    friend class DBGrid;
    explicit DBGridColumn(DBGrid* grid) : m_grid(grid) {}
    DBGrid* m_grid;
    QString m_fieldName, m_title;
    int m_width = 64;
    bool m_visible = true;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_readOnly = false;
};

// A plain data grid over a data source: one row per row of the query, the
// current row following the query's. Without columns of its own it shows
// every field of the query (rebuilt at each open, as default columns, each
// as wide as its title or its texts, the last one filling the grid).
class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    db::DataSource* dataSource() const;
    void setDataSource(db::DataSource* source);
    db::Query* dataSet() const; // the data source's query, or null

    int columnCount() const { return static_cast<int>(m_columns.size()); }
    DBGridColumn& column(int i) const { return *m_columns.at(static_cast<size_t>(i)); }
    DBGridColumn& addColumn(const QString& fieldName, const QString& caption = QString(),
                            int width = 64);
    void clearColumns();
    // True when the columns were made from the query's fields.
    bool defaultColumns() const { return m_defaultColumns; }

    // The selected column (the current cell's column).
    int selectedIndex() const;
    void setSelectedIndex(int column);

    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on);

    // Events, run through Application::run.
    std::function<void(DBGridColumn& column)> OnTitleClick;
    std::function<void(DBGridColumn& column)> OnCellClick;
    NotifyEvent OnDblClick;
    NotifyEvent OnEnter, OnExit;

    // Called by a column when one of its settings changed.
    void columnChanged();

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void rebuild();
    void dataSetChanged();
    void followDataSet(int row);

    DataSetModel* m_model;
    std::vector<std::unique_ptr<DBGridColumn>> m_columns;
    bool m_defaultColumns = false;
    bool m_readOnly = false;
    bool m_syncing = false;
    int m_selected = 0;
};

} // namespace zelta::ui

#pragma once

#include "platform/ui/Form.h"

#include <QPointer>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QHBoxLayout;

namespace zelta::db {
class DataSource;
class Field;
class Query;
} // namespace zelta::db

namespace zelta::ui {

class DataSetModel;
class GridTableView;

enum class SortOrder { None, Ascending, Descending };

// The grid's own texts (the empty-grid line, ...). The installation may
// translate them through a file; whoever reads it installs the provider.
class GridTexts {
public:
    using Provider = std::function<QString(const QString& key, const QString& fallback)>;
    static QString text(const QString& key, const QString& fallback);
    // What an empty grid says, in the user's language.
    static QString noDataText();
    static void setProvider(Provider provider);
};
enum class SummaryKind { None, Sum, Min, Max, Count, Average };

// One column (item) of a table view. Its object name is the component name.
class GridColumn : public QObject {
    Q_OBJECT
public:
    GridTableView* gridView() const { return m_view; }
    int index() const; // position among the view's items

    const QString& caption() const { return m_caption; }
    void setCaption(const QString& caption);
    // The bound field (DataBinding.FieldName).
    const QString& fieldName() const { return m_fieldName; }
    void setFieldName(const QString& name);
    int width() const { return m_width; }
    void setWidth(int width);
    bool visible() const { return m_visible; }
    void setVisible(bool on);
    Qt::Alignment headerAlignment() const { return m_headerAlignment; }
    void setHeaderAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    // The order the view shows for this column (its header's indicator).
    SortOrder sortOrder() const { return m_sortOrder; }
    void setSortOrder(SortOrder order);
    // In-place editing of this column's cells (the view's editing must be on).
    bool editing() const { return m_editing; }
    void setEditing(bool on);
    // Banded views: the band the column sits in.
    int bandIndex() const { return m_band; }
    void setBandIndex(int band) { m_band = band; }
    db::Field* field() const;

private:
    friend class GridTableView;
    explicit GridColumn(GridTableView* view);
    GridTableView* m_view;
    QString m_caption, m_fieldName;
    int m_width = 64;
    bool m_visible = true;
    Qt::Alignment m_headerAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    SortOrder m_sortOrder = SortOrder::None;
    bool m_editing = true;
    int m_band = 0;
};

// The link between a view and its rows: the data source and its query.
class GridDataController {
public:
    explicit GridDataController(GridTableView* view) : m_view(view) {}
    db::DataSource* dataSource() const;
    void setDataSource(db::DataSource* source);
    db::Query* dataSet() const; // null without a data source
    int recordCount() const;
    int focusedRecordIndex() const; // -1 when none

private:
    GridTableView* m_view;
};

// What the user has focused in the view.
class GridController {
public:
    explicit GridController(GridTableView* view) : m_view(view) {}
    GridColumn* focusedColumn() const;
    void setFocusedColumn(GridColumn* column);
    int focusedRecordIndex() const;

private:
    GridTableView* m_view;
};

// The cell area of a table view: the widget that has the keyboard focus.
class GridSite : public QTableView {
    Q_OBJECT
public:
    explicit GridSite(GridTableView* view);
    GridTableView* gridView() const { return m_view; }

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    GridTableView* m_view;
};

// A database table view: columns with caption, field, width, visibility,
// header alignment and sort indicator, a focused column, multi-select,
// per-column in-place editing, an "auto width" mode that fits the columns to
// the view, and a footer with summaries. Rows are read from the query when
// drawn, never copied.
class GridTableView : public QWidget {
    Q_OBJECT
public:
    explicit GridTableView(QWidget* parent = nullptr);
    ~GridTableView() override;

    GridColumn* createColumn(const QString& name = QString());
    int columnCount() const { return static_cast<int>(m_columns.size()); }
    GridColumn* columns(int i) const { return m_columns.at(static_cast<size_t>(i)); }
    GridColumn* findColumnByFieldName(const QString& fieldName) const;
    void clearColumns();

    GridDataController& dataController() { return m_dataController; }
    const GridDataController& dataController() const { return m_dataController; }
    GridController& controller() { return m_controller; }
    const GridController& controller() const { return m_controller; }
    GridSite* site() const { return m_site; }
    DataSetModel* model() const { return m_model; }

    // Options.
    bool editing() const { return m_editing; }
    void setEditing(bool on);
    bool multiSelect() const { return m_multiSelect; }
    void setMultiSelect(bool on);
    bool columnAutoWidth() const { return m_autoWidth; }
    void setColumnAutoWidth(bool on);
    bool footerVisible() const { return m_footerVisible; }
    void setFooterVisible(bool on);

    // Footer summaries: "%1" in the format takes the value.
    void addFooterSummary(GridColumn* column, SummaryKind kind,
                          const QString& format = QStringLiteral("%1"));
    QString footerText(GridColumn* column) const;

    // The first column shown (0 when none is).
    int firstVisibleColumn() const;

    // Rows selected by the user (record indexes, ascending).
    std::vector<int> selectedRecords() const;

    // Events, run through Application::run. The header click comes before the
    // view changes the column's sort indicator.
    std::function<void(GridTableView* sender, GridColumn* column)> OnColumnHeaderClick;
    std::function<void(GridTableView* sender, GridColumn* column, int record)> OnCellClick;
    std::function<void(GridTableView* sender, GridColumn* column, int record)> OnCellDblClick;
    NotifyEvent OnFocusedRecordChanged;

    // Called by a column when one of its settings changed.
    void columnChanged();

    // Settings changed between these reach the cell area once, at the end,
    // instead of once each: a form setting its columns up, field by field.
    void beginUpdate() { ++m_updating; }
    void endUpdate();

private:
    friend class GridDataController;
    friend class GridController;
    friend class GridSite;
    friend class GridColumn;
    void rebuild();
    void fitColumns();
    void headerClicked(int section);
    void updateFooter();
    void followDataSet(int row);

    struct Summary {
        QPointer<GridColumn> column;
        SummaryKind kind;
        QString format;
    };

    std::vector<GridColumn*> m_columns;
    GridDataController m_dataController;
    GridController m_controller;
    DataSetModel* m_model;
    GridSite* m_site;
    QWidget* m_footer;
    std::vector<QLabel*> m_footerCells;
    std::vector<Summary> m_summaries;
    bool m_editing = true;
    bool m_multiSelect = false;
    bool m_autoWidth = false;
    bool m_footerVisible = false;
    bool m_syncing = false;
    bool m_rebuilding = false;
    int m_updating = 0;
    bool m_rebuildPending = false;
};

// A table view whose columns sit under bands (captions over groups of columns).
class GridBandedTableView : public GridTableView {
    Q_OBJECT
public:
    explicit GridBandedTableView(QWidget* parent = nullptr) : GridTableView(parent) {}
    int addBand(const QString& caption) {
        m_bands << caption;
        return static_cast<int>(m_bands.size()) - 1;
    }
    int bandCount() const { return static_cast<int>(m_bands.size()); }
    QString bandCaption(int i) const { return m_bands.value(i); }

private:
    QStringList m_bands;
};

} // namespace zelta::ui

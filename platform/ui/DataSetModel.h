#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>
#include <vector>

namespace zelta::db {
class DataSource;
class Field;
class Query;
} // namespace zelta::db

namespace zelta::ui {

// The rows of a data source's query as a table for Qt's item views. Nothing
// is copied: every cell is read from the query when the view asks for it, so
// a grid over a large result costs no more than its visible cells, and edits,
// inserts, cancels and reopenings show at once through the data source's
// notifications.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(QObject* parent = nullptr);

    void setDataSource(db::DataSource* source);
    db::DataSource* dataSource() const { return m_source; }
    db::Query* dataSet() const; // null when no source or no data set

    // The field shown in each model column, by name (resolved at every open).
    void setFieldNames(const QStringList& names);
    const QStringList& fieldNames() const { return m_names; }
    db::Field* field(int column) const;
    void setAlignment(int column, Qt::Alignment alignment);
    void setEditable(int column, bool editable);
    void setReadOnly(bool on) { m_readOnly = on; }
    bool readOnly() const { return m_readOnly; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The model holds the rows the query has read so far; it grows as the
    // query reads more (while idle, or on demand through these).
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    void readAll();            // every row, as Ctrl+End needs
    void readThrough(int row); // at least the rows up to this one, and a screenful more

    // Header texts are owned by the grid; it hands them in here.
    void setHeaders(const QStringList& captions, const std::vector<Qt::Alignment>& alignments);

    // Shows the rows sorted by one column (-1: in the query's order). The
    // query keeps its own order; the model maps its rows to the query's
    // records (0-based), and sorts again whenever the rows change.
    void setSort(int column, bool descending);
    int sortColumn() const { return m_sortColumn; }
    int recordOf(int row) const;
    int rowOf(int record) const;

signals:
    // The query moved to another row (recNo - 1), or -1 when it has none.
    void currentRowChanged(int row);

private:
    void resolve();
    void onDataSetChanged();
    void onRecordChanged();
    void onScrolled();
    void onRowsAppended();

    QPointer<db::DataSource> m_source;
    QStringList m_names;
    std::vector<int> m_fieldIndex; // -1: no such field
    std::vector<Qt::Alignment> m_alignments;
    std::vector<bool> m_editable;
    QStringList m_captions;
    std::vector<Qt::Alignment> m_headerAlignments;
    int m_rows = 0;
    bool m_readOnly = false;
    bool m_resolving = false;
    int m_sortColumn = -1;
    bool m_descending = false;
    std::vector<int> m_recordOfRow; // empty: in the query's order
    std::vector<int> m_rowOfRecord;
    bool sortRows();
};

} // namespace zelta::ui

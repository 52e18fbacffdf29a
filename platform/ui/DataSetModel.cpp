/*
 * Adapts a data source's query to a Qt table model. Column names map to the query's field indexes,
 * and rows map to the records read so far, either directly or through a sorted permutation.
 * setDataSource hooks the source's signals, so reopenings, record edits, state changes, scrolling
 * and appended rows each repaint cells, insert rows or reset the model. On each reset, resolve()
 * recomputes the row count, the field indexes and the sort order. Cells are read on demand through
 * cellText, edits go back through the query's current record inside Application::run, and
 * currentRowChanged reports the query's position translated to a view row.
 */
#include "platform/ui/DataSetModel.h"

#include "platform/db/DataSource.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"

#include <QDateTime>
#include <algorithm>

namespace zelta::ui {

using db::DataSetState;

DataSetModel::DataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

void DataSetModel::setDataSource(db::DataSource* source) {
    if (m_source == source) return;
    // Drops every connection from the old source to this model, the destroyed lambda included, so
    // a replaced source no longer drives it.
    if (m_source) disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source) {
        connect(source, &db::DataSource::dataSetChanged, this, &DataSetModel::onDataSetChanged);
        connect(source, &db::DataSource::recordChanged, this, &DataSetModel::onRecordChanged);
        connect(source, &db::DataSource::stateChanged, this, &DataSetModel::onRecordChanged);
        connect(source, &db::DataSource::dataSetScrolled, this, &DataSetModel::onScrolled);
        connect(source, &db::DataSource::rowsAppended, this, &DataSetModel::onRowsAppended);
        // When the source object goes away, the row count is zeroed inside a reset so views drop
        // every row at once.
        connect(source, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_rows = 0;
            endResetModel();
        });
    }
    // The reset happens even with no source, so views drop the old rows; onScrolled then reports
    // the new current row, or -1.
    beginResetModel();
    resolve();
    endResetModel();
    onScrolled();
}

db::Query* DataSetModel::dataSet() const {
    return m_source ? m_source->dataSet() : nullptr;
}

void DataSetModel::setFieldNames(const QStringList& names) {
    beginResetModel();
    m_names = names;
    // resize keeps the alignment and editable flags of columns that stay, gives new columns left,
    // vertically centred and editable, and drops trailing entries on a shrink.
    m_alignments.resize(static_cast<size_t>(names.size()), Qt::AlignLeft | Qt::AlignVCenter);
    m_editable.resize(static_cast<size_t>(names.size()), true);
    resolve();
    endResetModel();
}

void DataSetModel::resolve() {
    // Every name starts unresolved at -1 and stays so when the query is closed or lacks that
    // field.
    m_fieldIndex.assign(static_cast<size_t>(m_names.size()), -1);
    db::Query* q = dataSet();
    // m_resolving makes onRowsAppended ignore rows reported during fetchAll, since m_rows is set
    // from rowsRead just below; it is cleared before an exception from fetchAll goes on to the
    // caller.
    m_resolving = true;
    // A sorted view needs every row; in the query's order, the rows read.
    if (q && q->active() && m_sortColumn >= 0) {
        try {
            q->fetchAll();
        } catch (...) {
            m_resolving = false;
            throw;
        }
    }
    m_resolving = false;
    m_rows = q && q->active() ? q->rowsRead() : 0;
    if (q && q->active())
        for (int i = 0; i < m_names.size(); ++i)
            if (db::Field* f = q->findField(m_names[i]))
                m_fieldIndex[static_cast<size_t>(i)] = f->index();
    // sortRows runs last because it needs both m_rows and the resolved field index of the sort
    // column.
    sortRows();
}

void DataSetModel::setSort(int column, bool descending) {
    if (column == m_sortColumn && descending == m_descending) return;
    beginResetModel();
    m_sortColumn = column;
    m_descending = descending;
    resolve(); // a sort reads every row first
    endResetModel();
    // Sorting moves the current record, so its new row is reported after the reset.
    onScrolled();
}

// Without a sort both maps are empty and rows equal records; out-of-range values also pass through
// unchanged. Example: a map {2,0,1} gives recordOf(0)=2 and rowOf(2)=0.
int DataSetModel::recordOf(int row) const {
    if (m_recordOfRow.empty() || row < 0 || row >= static_cast<int>(m_recordOfRow.size()))
        return row;
    return m_recordOfRow[static_cast<size_t>(row)];
}

int DataSetModel::rowOf(int record) const {
    if (m_rowOfRecord.empty() || record < 0 || record >= static_cast<int>(m_rowOfRecord.size()))
        return record;
    return m_rowOfRecord[static_cast<size_t>(record)];
}

// Returns true when the order of the rows changed.
bool DataSetModel::sortRows() {
    // The old order is kept to tell whether rows moved; when no sort applies both maps end empty,
    // so the result is true only when a sort was just dropped.
    const std::vector<int> before = m_recordOfRow;
    m_recordOfRow.clear();
    m_rowOfRecord.clear();
    db::Query* q = dataSet();
    const int fi = m_sortColumn >= 0 && m_sortColumn < static_cast<int>(m_fieldIndex.size())
                       ? m_fieldIndex[static_cast<size_t>(m_sortColumn)]
                       : -1;
    if (!q || !q->active() || fi < 0 || m_rows == 0) return before != m_recordOfRow;
    const db::FieldType type = q->fields(fi).dataType();
    // Sort keys read once; nulls first, numbers and dates by value, text
    // without regard to case, in the user's collation.
    struct Key {
        bool null;
        double number;
        QString text;
    };
    // Example: text values 'b', null, 'A' give keys 'b', null, 'a'; ascending order is records 1,
    // 2, 0, while descending swaps the arguments of less, giving 0, 2, 1 with nulls last.
    std::vector<Key> keys(static_cast<size_t>(m_rows));
    for (int r = 0; r < m_rows; ++r) {
        const QVariant v = q->cellValue(r, fi);
        Key& k = keys[static_cast<size_t>(r)];
        k.null = !v.isValid() || v.isNull();
        if (k.null) continue;
        if (type == db::FieldType::Integer || type == db::FieldType::Float)
            k.number = v.toDouble();
        else if (type == db::FieldType::DateTime)
            k.number = static_cast<double>(db::Field::toDateTime(v).toMSecsSinceEpoch());
        else
            k.text = v.toString().toLower();
    }
    const bool byNumber = type == db::FieldType::Integer || type == db::FieldType::Float ||
                          type == db::FieldType::DateTime;
    m_recordOfRow.resize(static_cast<size_t>(m_rows));
    for (int r = 0; r < m_rows; ++r)
        m_recordOfRow[static_cast<size_t>(r)] = r;
    auto less = [&](int a, int b) {
        const Key& x = keys[static_cast<size_t>(a)];
        const Key& y = keys[static_cast<size_t>(b)];
        // Two nulls compare equal and a null is less than any value, which keeps the comparison a
        // strict weak order.
        if (x.null || y.null) return x.null && !y.null;
        if (byNumber) return x.number < y.number;
        return x.text.localeAwareCompare(y.text) < 0;
    };
    // stable_sort keeps records with equal keys in the query's own order, so ties do not reshuffle
    // between sorts.
    std::stable_sort(m_recordOfRow.begin(), m_recordOfRow.end(),
                     [&](int a, int b) { return m_descending ? less(b, a) : less(a, b); });
    // The inverse map, filled from the sorted one: for each record, the row showing it.
    m_rowOfRecord.resize(static_cast<size_t>(m_rows));
    for (int r = 0; r < m_rows; ++r)
        m_rowOfRecord[static_cast<size_t>(m_recordOfRow[static_cast<size_t>(r)])] = r;
    return before != m_recordOfRow;
}

// Null for a closed query, an out-of-range column or a name the query lacks.
db::Field* DataSetModel::field(int column) const {
    db::Query* q = dataSet();
    if (!q || !q->active() || column < 0 || column >= static_cast<int>(m_fieldIndex.size()))
        return nullptr;
    const int fi = m_fieldIndex[static_cast<size_t>(column)];
    return fi >= 0 && fi < q->fieldCount() ? &q->fields(fi) : nullptr;
}

void DataSetModel::setAlignment(int column, Qt::Alignment alignment) {
    if (column < 0 || column >= static_cast<int>(m_alignments.size())) return;
    m_alignments[static_cast<size_t>(column)] = alignment;
    // Only the alignment role of that column is reported changed; with no rows there is nothing to
    // repaint.
    if (m_rows > 0)
        emit dataChanged(index(0, column), index(m_rows - 1, column), {Qt::TextAlignmentRole});
}

// No change is signalled; flags() reads the new value the next time the view asks.
void DataSetModel::setEditable(int column, bool editable) {
    if (column >= 0 && column < static_cast<int>(m_editable.size()))
        m_editable[static_cast<size_t>(column)] = editable;
}

void DataSetModel::setHeaders(const QStringList& captions,
                              const std::vector<Qt::Alignment>& alignments) {
    m_captions = captions;
    m_headerAlignments = alignments;
    // All columns are reported changed; headerData falls back to the field name for sections
    // beyond the captions.
    if (!m_names.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(m_names.size()) - 1);
}

int DataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_names.size());
}

// Display and edit roles both get the query's text for the mapped record; an unresolved field or a
// record not yet read gives an empty value.
QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const auto col = static_cast<size_t>(index.column());
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(m_alignments[col]);
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    db::Query* q = dataSet();
    const int fi = m_fieldIndex[col];
    const int record = recordOf(index.row());
    if (!q || fi < 0 || record >= q->rowsRead()) return {};
    return q->cellText(record, fi);
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers show no text; their other roles go to the base class.
    if (orientation != Qt::Horizontal) {
        if (role == Qt::DisplayRole) return QVariant();
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Qt::DisplayRole)
        return section < m_captions.size() ? m_captions[section] : m_names.value(section);
    if (role == Qt::TextAlignmentRole && section < static_cast<int>(m_headerAlignments.size()))
        return QVariant::fromValue(m_headerAlignments[static_cast<size_t>(section)]);
    return {};
}

// Editable only when the model is not read-only, the query can modify, the column is editable and
// its field resolved.
Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid() || m_readOnly) return f;
    db::Query* q = dataSet();
    if (q && q->canModify() && m_editable[static_cast<size_t>(index.column())] &&
        m_fieldIndex[static_cast<size_t>(index.column())] >= 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    db::Field* f = field(index.column());
    if (!f) return false;
    db::Query& q = f->dataSet();
    bool ok = false;
    // The view calls this from its editor's commit: the event loop is on the
    // stack, so errors are shown here and the edit is refused.
    Application::run(this, [&] {
        // recNo is 1-based: the query moves to the edited row's record first, and edit() then puts
        // a browsing query into edit state.
        if (q.recNo() - 1 != recordOf(index.row())) q.setRecNo(recordOf(index.row()) + 1);
        if (q.state() == DataSetState::Browse) q.edit();
        // Unchanged text is accepted without writing the field.
        if (f->asString() == value.toString()) {
            ok = true;
            return;
        }
        f->setAsString(value.toString());
        ok = true;
    });
    return ok;
}

// When the query is still active with the same row count, and a resolve leaves field indexes and
// row order as they were, the whole table is repainted without a reset, so the view keeps its
// current cell; anything else resets.
void DataSetModel::onDataSetChanged() {
    db::Query* q = dataSet();
    const bool active = q && q->active();
    const int rows = active ? q->rowsRead() : 0;
    std::vector<int> before = m_fieldIndex;
    if (rows == m_rows && active) {
        const std::vector<int> order = m_recordOfRow;
        // This resolve only probes; if it changed anything, the reset below resolves again between
        // beginResetModel and endResetModel.
        resolve();
        if (before == m_fieldIndex && order == m_recordOfRow) {
            if (rows > 0 && !m_names.isEmpty())
                emit dataChanged(index(0, 0),
                                 index(rows - 1, static_cast<int>(m_names.size()) - 1));
            onScrolled();
            return;
        }
    }
    beginResetModel();
    resolve();
    endResetModel();
    onScrolled();
}

void DataSetModel::onRecordChanged() {
    db::Query* q = dataSet();
    if (!q || !q->active()) return;
    // A record change that altered the row count, such as an insert or delete, is handled as a
    // whole-set change.
    if (q->rowsRead() != m_rows) {
        onDataSetChanged();
        return;
    }
    // rowOf maps the 1-based recNo, less one, through the sort to the view row that needs
    // repainting.
    const int row = rowOf(q->recNo() - 1);
    if (row >= 0 && row < m_rows && !m_names.isEmpty())
        emit dataChanged(index(row, 0), index(row, static_cast<int>(m_names.size()) - 1));
}

void DataSetModel::onRowsAppended() {
    if (m_resolving) return; // resolve() counts them itself
    db::Query* q = dataSet();
    if (!q || !q->active()) return;
    const int rows = q->rowsRead();
    if (rows <= m_rows) return;
    // Under a sort, new records may land anywhere, so the order is rebuilt rather than appended
    // to.
    if (m_sortColumn >= 0) {
        onDataSetChanged();
        return;
    }
    // Unsorted, new records follow the old ones, so rows m_rows to rows-1 are inserted; for
    // example, 100 read rows growing to 1124 inserts rows 100 to 1123.
    beginInsertRows(QModelIndex(), m_rows, rows - 1);
    m_rows = rows;
    endInsertRows();
}

bool DataSetModel::canFetchMore(const QModelIndex& parent) const {
    db::Query* q = dataSet();
    return !parent.isValid() && q && q->active() && !q->allRowsRead();
}

void DataSetModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    db::Query* q = dataSet();
    // Reads 1024 more rows, with any error handled by Application::run.
    Application::run(this, [&] { q->fetchRows(1024); });
}

void DataSetModel::readAll() {
    db::Query* q = dataSet();
    if (q && q->active() && !q->allRowsRead()) Application::run(this, [&] { q->fetchAll(); });
}

void DataSetModel::readThrough(int row) {
    db::Query* q = dataSet();
    if (!q || !q->active() || q->allRowsRead()) return;
    // Example: for row 499 with 300 rows read, it asks for 499 + 1 + kFirstRows - 300 = 200 +
    // kFirstRows more rows; once enough rows are read, wanted is not positive and nothing is
    // fetched.
    const int wanted = row + 1 + db::Query::kFirstRows - q->rowsRead();
    if (wanted > 0) Application::run(this, [&] { q->fetchRows(wanted); });
}

void DataSetModel::onScrolled() {
    db::Query* q = dataSet();
    // -1 when the query is closed or empty; otherwise the 1-based recNo less one, mapped through
    // the sort.
    emit currentRowChanged(q && q->active() && !q->isEmpty() ? rowOf(q->recNo() - 1) : -1);
}

} // namespace zelta::ui

/*
 * Presents a data source's current dataset as a read-only Qt table. Row and column counts come
 * from the dataset's record and field counts, cells from its text for each row and column, and
 * column headers from its field names. When the dataset is replaced, the model is reset. When a
 * record changes, every cell is reported as changed. With no source, no dataset, or an inactive
 * dataset, the table is empty.
 */
#include "platform/ui/SimpleQueryModel.h"

#include "platform/db/DataSource.h"
#include "platform/db/Query.h"

namespace zelta::ui {

SimpleQueryModel::SimpleQueryModel(db::DataSource* source, QObject* parent)
    : QAbstractTableModel(parent), m_source(source) {
    connect(source, &db::DataSource::dataSetChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(source, &db::DataSource::recordChanged, this, [this] {
        // The signal does not say which record changed, so the whole table, first cell to last, is
        // announced as changed.
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    });
}

int SimpleQueryModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_source || !m_source->dataSet() || !m_source->dataSet()->active()) return 0;
    return m_source->dataSet()->recordCount();
}

int SimpleQueryModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_source || !m_source->dataSet() || !m_source->dataSet()->active()) return 0;
    return m_source->dataSet()->fieldCount();
}

QVariant SimpleQueryModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    // Only display text is served; every other role, such as alignment or tool tip, gets an empty
    // value.
    return m_source->dataSet()->cellText(index.row(), index.column());
}

QVariant SimpleQueryModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole || o != Qt::Horizontal) return QAbstractTableModel::headerData(section, o, role);
    // Sections past the field count get no header. The count is zero when no dataset is active.
    if (section < 0 || section >= columnCount()) return {};
    return m_source->dataSet()->fields(section).fieldName();
}

} // namespace zelta::ui

#pragma once

#include <QAbstractTableModel>
#include <QPointer>

namespace zelta::db {
class DataSource;
}

namespace zelta::ui {

// A read-only table over a data source's query: reads the query's rows on
// demand and follows its changes. Used where a plain list is enough.
class SimpleQueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SimpleQueryModel(db::DataSource* source, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    QPointer<db::DataSource> m_source;
};

} // namespace zelta::ui

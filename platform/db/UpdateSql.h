#pragma once

#include "platform/db/Types.h"

#include <QObject>
#include <QStringList>

namespace zelta::db {

class Query;

// The statements that write a cached-updates query's changes: parameters
// :COL take the row's new value, :OLD_COL the value read from the database.
// A statement made only of comments does nothing (an in-memory table).
class UpdateSql : public QObject {
    Q_OBJECT
public:
    explicit UpdateSql(QObject* owner = nullptr) : QObject(owner) {}

    QStringList& modifySql() { return m_modify; }
    QStringList& insertSql() { return m_insert; }
    QStringList& deleteSql() { return m_delete; }
    QStringList& sql(UpdateKind kind);

    void apply(Query& q, UpdateKind kind, const std::vector<QVariant>& current,
               const std::vector<QVariant>& original);

private:
    QStringList m_modify, m_insert, m_delete;
};

} // namespace zelta::db

#pragma once

#include <QString>
#include <QVariant>
#include <vector>

namespace zelta::db {

enum class FieldType { Unknown, String, Integer, Float, DateTime, Blob };
enum class DataSetState { Inactive, Browse, Edit, Insert };
enum class UpdateKind { Modify, Insert, Delete };
enum class ParamType { Unknown, String, Integer, Float, DateTime, Blob };

QString fieldTypeName(FieldType type);

struct ColumnInfo {
    QString name;
    FieldType type = FieldType::Unknown;
    int size = 0; // characters a text column is declared with; 0 when it has no such limit
};

// A value bound to a statement parameter.
struct BoundValue {
    QString name; // without the colon
    ParamType type = ParamType::Unknown;
    QVariant value; // invalid/null = NULL
};
using BoundValues = std::vector<BoundValue>;

// What a statement gave back: its columns and every row, row-major.
struct ResultSet {
    std::vector<ColumnInfo> columns;
    std::vector<QVariant> cells;
    int rowCount = 0;
    int rowsAffected = 0;
};

} // namespace zelta::db

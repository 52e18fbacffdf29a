/*
 * Maps each field type to its name as text; Unknown and any value outside the enum get the name
 * Unknown.
 */
#include "platform/db/Types.h"

namespace zelta::db {

QString fieldTypeName(FieldType type) {
    switch (type) {
    case FieldType::String:
        return QStringLiteral("String");
    case FieldType::Integer:
        return QStringLiteral("Integer");
    case FieldType::Float:
        return QStringLiteral("Float");
    case FieldType::DateTime:
        return QStringLiteral("DateTime");
    case FieldType::Blob:
        return QStringLiteral("Blob");
    case FieldType::Unknown:
        // Breaks to share the fallback return below.
        break;
    }
    return QStringLiteral("Unknown");
}

} // namespace zelta::db

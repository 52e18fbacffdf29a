/*
 * Writes one pending change of a cached-updates query to the database by running the statement
 * list kept for that kind of change. sql() chooses the list. apply() joins it into one text and
 * binds each named parameter from the row's current or original values, looked up through the
 * query's fields by index. It then executes the text on the query's database connection. For
 * modify and delete, a row count other than one raises an error.
 */
#include "platform/db/UpdateSql.h"

#include "platform/core/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"

namespace zelta::db {

// Any kind other than Insert or Delete gets the modify list, including a value outside the enum.
QStringList& UpdateSql::sql(UpdateKind kind) {
    switch (kind) {
    case UpdateKind::Insert:
        return m_insert;
    case UpdateKind::Delete:
        return m_delete;
    case UpdateKind::Modify:
        break;
    }
    return m_modify;
}

namespace {
ParamType paramTypeOf(FieldType t) {
    switch (t) {
    case FieldType::String:
        return ParamType::String;
    case FieldType::Integer:
        return ParamType::Integer;
    case FieldType::Float:
        return ParamType::Float;
    case FieldType::DateTime:
        return ParamType::DateTime;
    case FieldType::Blob:
        return ParamType::Blob;
    case FieldType::Unknown:
        break;
    }
    return ParamType::Unknown;
}
} // namespace

void UpdateSql::apply(Query& q, UpdateKind kind, const std::vector<QVariant>& current,
                      const std::vector<QVariant>& original) {
    const QString text = sql(kind).join(QLatin1Char('\n'));
    // A list of only comments runs nothing, so the row-count check below is skipped too.
    if (isCommentOnly(text)) return;
    BoundValues values;
    for (const QString& name : parameterNames(text)) {
        BoundValue bv;
        bv.name = name;
        QString column = name;
        bool old = false;
        // The prefix is matched in any case: :old_price reads column PRICE from the original
        // values.
        if (name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive)) {
            column = name.mid(4);
            old = true;
        }
        Field* f = q.findField(column);
        // No column matches without the prefix, so the parameter names a column that itself begins
        // with OLD_, and it takes the current value.
        if (!f && old) {
            old = false;
            f = q.findField(name);
        }
        // A name that matches no field is still bound, with only its name set.
        if (f) {
            bv.type = paramTypeOf(f->dataType());
            // Each field's index must be a valid position in both value vectors.
            const QVariant& v = (old ? original : current)[static_cast<size_t>(f->index())];
            bv.value = v;
            if (bv.type == ParamType::DateTime) bv.value = Field::toDateTime(v);
        }
        values.push_back(bv);
    }
    ResultSet rs = q.database().connection().execute(text, values, false);
    // A change that touched no row was lost (someone else changed or removed
    // the row): report it instead of pretending it was saved.
    if (kind != UpdateKind::Insert && rs.rowsAffected != 1)
        throw DatabaseError(QStringLiteral(
            "Falha na atualização: o registro foi alterado ou excluído por outro usuário."));
}

} // namespace zelta::db

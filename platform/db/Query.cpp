/*
 * Implements a SQL query dataset over a database cursor. SqlStrings holds the statement text and
 * reports each change to the Query, which closes and rebuilds its Params by name. Field reads and
 * writes one column of the current row through the Query, converting values to the column's type.
 * open reads a first batch of rows, then the rest is read in slices on a zero-interval timer or on
 * demand. Rows are addressed by id: order maps positions to ids, base holds rows as read, values
 * holds changed rows and originals holds committed inserted rows, while edits stay in buffer until
 * post. Without cached updates each post or delete goes straight to the update object; with them,
 * changes queue in pending until applyUpdates, then commitUpdates or cancelUpdates.
 */
#include "platform/db/Query.h"

#include "platform/core/Clock.h"
#include "platform/core/Exception.h"
#include "platform/core/Formats.h"
#include "platform/db/CellStore.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSource.h"
#include "platform/db/Database.h"
#include "platform/db/Dialect.h"
#include "platform/db/Session.h"
#include "platform/db/UpdateSql.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace zelta::db {

// A change awaiting applyUpdates: the row id and whether it is an insert, modify or delete; post
// and deleteRecord keep at most one entry per id.
struct Query::Pending {
    int id;
    UpdateKind kind;
};

// The rows of the last open (as read, compactly) with their ids in the order
// shown, the edits of the current row, the changed and committed new rows,
// and the cached changes waiting for ApplyUpdates.
struct Query::RowStore {
    // Column count of the open result; every row vector in values, originals and buffer has this
    // length.
    int columns = 0;
    // Rows read into base so far: ids below this are read rows, ids at or above it belong to
    // inserted rows.
    int baseRows = 0;
    CellStore base;                                           // as read, by id
    std::unordered_map<int, std::vector<QVariant>> values;    // changed rows
    std::unordered_map<int, std::vector<QVariant>> originals; // committed new rows
    // Next id for an inserted row; readRows keeps it at or above baseRows, and inserts read every
    // row first, so new ids never meet ids read later.
    int nextId = 0;
    // m_cur is a position in this vector; inserts add an id at the insert position, deletes remove
    // it, while the row's data stays in the stores.
    std::vector<int> order; // visible rows, by id
    // The current row's values while in Edit or Insert state; Field writes land here and post
    // copies them into values.
    std::vector<QVariant> buffer;
    // One flag per column, set when setBlob, or clear on a blob field, writes it during the
    // current edit.
    std::vector<bool> blobModified;
    // Id of the row being inserted, or -1 when no insert is under way.
    int insertId = -1;
    // In order of first post or delete; applyUpdates sends them in this order.
    std::vector<Pending> pending;
    // cancelUpdates restores order from this snapshot and then clears it.
    std::vector<int> cleanOrder; // order before the first pending change
    // The statement while rows remain to be read. Its rows are appended to
    // base in the order read; nothing is edited or pending while it lives,
    // since every edit reads the rest first.
    std::unique_ptr<Cursor> cursor;
};

// ---------------------------------------------------------------- SqlStrings

void SqlStrings::changed(bool appended) {
    // Query installs this hook; appended is true only for add, which lets the Query keep its
    // parameters until they are next needed.
    if (m_onChange) m_onChange(appended);
}
void SqlStrings::add(const QString& line) {
    m_lines << line;
    changed(true);
}
void SqlStrings::clear() {
    m_lines.clear();
    changed();
}
// Strips a trailing carriage return from each line and drops the one empty line a final newline
// leaves, so "a\r\nb\n" becomes the lines "a" and "b", and setText(text()) gives back the same
// lines.
void SqlStrings::setText(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    m_lines = lines;
    changed();
}
// Every line, the last included, ends in a newline: "a","b" gives "a\nb\n" and no lines give an
// empty string.
QString SqlStrings::text() const {
    QString out;
    for (const QString& l : m_lines)
        out += l + QLatin1Char('\n');
    return out;
}
void SqlStrings::removeAt(int i) {
    m_lines.removeAt(i);
    changed();
}
void SqlStrings::insert(int i, const QString& line) {
    m_lines.insert(i, line);
    changed();
}
void SqlStrings::setLines(const QStringList& lines) {
    m_lines = lines;
    changed();
}

// ---------------------------------------------------------------- Param(s)

void Param::setAsFloat(double v) {
    m_type = ParamType::Float;
    m_value = v;
}
void Param::setAsInteger(qint64 v) {
    m_type = ParamType::Integer;
    m_value = static_cast<qlonglong>(v);
}
void Param::setAsString(const QString& v) {
    m_type = ParamType::String;
    m_value = v;
}
void Param::setAsDateTime(const QDateTime& v) {
    m_type = ParamType::DateTime;
    m_value = v;
}
void Param::setAsBlob(const QByteArray& v) {
    m_type = ParamType::Blob;
    m_value = v;
}
// The type follows the variant's runtime type: Bool counts as Integer, QDate as DateTime, and any
// other type, an invalid variant included, as Unknown.
void Param::setValue(const QVariant& v) {
    m_value = v;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        m_type = ParamType::Float;
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        m_type = ParamType::Integer;
        break;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        m_type = ParamType::DateTime;
        break;
    case QMetaType::QByteArray:
        m_type = ParamType::Blob;
        break;
    case QMetaType::QString:
        m_type = ParamType::String;
        break;
    default:
        m_type = ParamType::Unknown;
        break;
    }
}
// Only the value is emptied; the type set earlier stays.
void Param::clear() {
    m_value = QVariant();
}

// Names match without regard to case; with duplicates the first one wins.
Param* Params::findParam(const QString& name) const {
    for (const auto& p : m_items)
        if (p->name().compare(name, Qt::CaseInsensitive) == 0) return p.get();
    return nullptr;
}

// Throws DatabaseError rather than returning null, so callers can chain on the result.
Param& Params::paramByName(const QString& name) const {
    Param* p = findParam(name);
    if (!p) throw DatabaseError(QStringLiteral("Parâmetro '%1' não encontrado").arg(name));
    return *p;
}

// One value per parameter in list order, which is the order parameterNames gave the names in
// readParams.
BoundValues Params::bound() const {
    BoundValues out;
    out.reserve(m_items.size());
    for (const auto& p : m_items)
        out.push_back(p->bound());
    return out;
}

// ---------------------------------------------------------------- Field

QDateTime Field::toDateTime(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return QDateTime();
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QDate:
        return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::Int:
        return fromDays(v.toDouble());
    default:
        break;
    }
    const QString s = v.toString().trimmed();
    QDate date;
    QTime time;
    if (parseStoredDateTime(s, date, time)) return QDateTime(date, time);
    QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid()) dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
    }
    if (!dt.isValid()) dt = QDateTime::fromString(s, Qt::ISODate);
    return dt;
}

// Null shows as empty text; text kept in a Float column shows as is; doubles go through
// floatToString even in Integer columns; stored-format date text is reformatted; a date that will
// not parse shows its raw text; blobs show their bytes as Latin-1.
QString Field::displayText(const QVariant& v, FieldType type) {
    if (!v.isValid() || v.isNull()) return QString();
    switch (type) {
    case FieldType::Float:
        if (v.typeId() == QMetaType::QString) return v.toString();
        return floatToString(v.toDouble());
    case FieldType::Integer:
        if (v.typeId() == QMetaType::Double) return floatToString(v.toDouble());
        return v.toString();
    case FieldType::DateTime: {
        if (v.typeId() == QMetaType::QString) {
            QDate date;
            QTime time;
            if (parseStoredDateTime(v.toString(), date, time)) return dateTimeToString(date, time);
        }
        const QDateTime dt = toDateTime(v);
        return dt.isValid() ? dateTimeToString(dt) : v.toString();
    }
    case FieldType::Blob:
        return QString::fromLatin1(v.toByteArray());
    default:
        if (v.typeId() == QMetaType::Double) return floatToString(v.toDouble());
        return v.toString();
    }
}

// Goes through the Query, so during an edit this is the buffered value, not the stored one.
QVariant Field::value() const {
    return m_query->currentValue(m_index);
}
// The value as last committed, from originals or base; currentOldValue gives null while inserting.
QVariant Field::oldValue() const {
    return m_query->currentOldValue(m_index);
}
bool Field::isNull() const {
    const QVariant v = value();
    return !v.isValid() || v.isNull();
}
QString Field::asString() const {
    return displayText(value(), m_type);
}
// Null gives 0. Text and doubles are rounded with llround, halves away from zero: "2.5" gives 3
// and -2.5 gives -3; text that does not parse throws.
qint64 Field::asInteger() const {
    const QVariant v = value();
    if (!v.isValid() || v.isNull()) return 0;
    if (v.typeId() == QMetaType::QString) {
        double d = 0;
        if (!tryStrToFloat(v.toString(), d))
            throw Exception(QStringLiteral("'%1' não é um valor inteiro válido").arg(v.toString()));
        return static_cast<qint64>(std::llround(d));
    }
    if (v.typeId() == QMetaType::Double) return static_cast<qint64>(std::llround(v.toDouble()));
    return v.toLongLong();
}
double Field::asFloat() const {
    const QVariant v = value();
    if (!v.isValid() || v.isNull()) return 0.0;
    if (v.typeId() == QMetaType::QString) {
        double d = 0;
        if (!tryStrToFloat(v.toString(), d))
            throw Exception(
                QStringLiteral("'%1' não é um valor numérico válido").arg(v.toString()));
        return d;
    }
    // A date held in a DateTime field converts to a day count through toDays, the inverse of the
    // numeric branch in toDateTime.
    if (m_type == FieldType::DateTime) return toDays(toDateTime(v));
    return v.toDouble();
}
QDateTime Field::asDateTime() const {
    return toDateTime(value());
}
// Text is turned into UTF-8 bytes; any other type is converted by QVariant.
QByteArray Field::asBytes() const {
    const QVariant v = value();
    if (v.typeId() == QMetaType::QString) return v.toString().toUtf8();
    return v.toByteArray();
}
// Outside Edit and Insert the flags are cleared, so this answers false rather than reading an
// empty vector.
bool Field::blobModified() const {
    const auto& q = *m_query;
    if (q.m_state != DataSetState::Edit && q.m_state != DataSetState::Insert) return false;
    return q.m_rows->blobModified[static_cast<size_t>(m_index)];
}

// Coerces to the field type before storing: String fields take text, Float and Integer fields turn
// blank text into null and throw on text that does not parse, Integer rounds doubles (2.6 gives
// 3), DateTime goes through toDateTime. Null and other field types pass unchanged.
void Field::setValue(const QVariant& v) {
    QVariant stored = v;
    if (v.isValid() && !v.isNull()) {
        switch (m_type) {
        case FieldType::String:
            if (v.typeId() == QMetaType::Double)
                stored = floatToString(v.toDouble());
            else
                stored = v.toString();
            break;
        case FieldType::Float:
            if (v.typeId() == QMetaType::QString) {
                if (v.toString().trimmed().isEmpty()) {
                    stored = QVariant();
                    break;
                }
                double d = 0;
                if (!tryStrToFloat(v.toString(), d))
                    throw Exception(
                        QStringLiteral("'%1' não é um valor numérico válido").arg(v.toString()));
                stored = d;
            } else
                stored = v.toDouble();
            break;
        case FieldType::Integer:
            if (v.typeId() == QMetaType::QString) {
                if (v.toString().trimmed().isEmpty()) {
                    stored = QVariant();
                    break;
                }
                // Text is read as an int here, whereas asInteger reads text as a float and rounds
                // it.
                int i = 0;
                if (!tryStrToInt(v.toString(), i))
                    throw Exception(
                        QStringLiteral("'%1' não é um valor inteiro válido").arg(v.toString()));
                stored = static_cast<qlonglong>(i);
            } else if (v.typeId() == QMetaType::Double) {
                stored = static_cast<qlonglong>(std::llround(v.toDouble()));
            } else
                stored = v.toLongLong();
            break;
        case FieldType::DateTime:
            // Text that matches no known format is stored as an invalid QDateTime, not as the
            // text.
            stored = toDateTime(v);
            break;
        default:
            break;
        }
    }
    // Passing false leaves the blob flag alone; only setBlob, and clear on a blob field, set it.
    m_query->setCurrentValue(m_index, stored, false);
}
void Field::setAsString(const QString& v) {
    setValue(v);
}
void Field::setAsInteger(qint64 v) {
    setValue(static_cast<qlonglong>(v));
}
void Field::setAsFloat(double v) {
    setValue(v);
}
void Field::setAsDateTime(const QDateTime& v) {
    setValue(v);
}
// Raw bytes, with no conversion to the field type.
void Field::setBlob(const QByteArray& v) {
    m_query->setCurrentValue(m_index, v, true);
}
// Stores null and marks the column modified only when the field is a blob.
void Field::clear() {
    m_query->setCurrentValue(m_index, QVariant(), isBlob());
}

// ---------------------------------------------------------------- Query

int Query::currentId() const {
    return m_cur >= 0 ? m_rows->order[static_cast<size_t>(m_cur)] : -1;
}
bool Query::isEmpty() const {
    return m_rows->order.empty();
}
// Reads every remaining row first, so on a large result this can take a while; rowsRead counts
// only what has been read.
int Query::recordCount() const {
    fetchAll();
    return rowsRead();
}
int Query::rowsRead() const {
    return static_cast<int>(m_rows->order.size());
}
bool Query::allRowsRead() const {
    // The cursor is dropped once it reaches its end, and on close.
    return !m_rows->cursor;
}
void Query::fetchRows(int count) const {
    if (count > 0) readRows(count, true);
}
void Query::fetchAll() const {
    // One notice for the lot: bound grids grow once, not once a batch.
    int read = 0;
    try {
        while (m_rows->cursor)
            read += readRows(65536, false);
    } catch (...) {
        // Rows read before a failure are still announced before the error goes on to the caller.
        if (read > 0) notifyRowsAppended();
        throw;
    }
    if (read > 0) notifyRowsAppended();
}
// Reads at least 256 rows a call: with 100 read and count 150 it asks for 256. The loop also stops
// once the cursor is gone.
void Query::ensureRows(int count) const {
    while (m_rows->cursor && rowsRead() < count)
        readRows(std::max(count - rowsRead(), 256), true);
}

// Appends up to count rows to base, gives them consecutive ids starting at baseRows and adds those
// ids to the end of order; returns how many were read. Const callers such as cellValue use it,
// since rows are read lazily.
int Query::readRows(int count, bool notify) const {
    RowStore& r = *m_rows;
    if (!r.cursor) return 0;
    int read = 0;
    try {
        read = r.cursor->fetchInto(count, r.base); // a failure keeps the cursor
    } catch (...) {
        // Leaves base holding whole rows only, so baseRows stays in step with it.
        r.base.dropPartialRow();
        throw;
    }
    if (read > 0) {
        // No exact reserve: the order grows geometrically, like the store.
        for (int i = 0; i < read; ++i)
            r.order.push_back(r.baseRows + i);
        r.baseRows += read;
        r.nextId = std::max(r.nextId, r.baseRows);
    }
    // Dropping the cursor at its end marks every row read and stops the idle reading.
    if (r.cursor->atEnd()) r.cursor.reset();
    if (read > 0 && notify) notifyRowsAppended();
    return read;
}

// Reads one slice of 4096 rows per timer tick and restarts the single-shot timer while rows
// remain, so the event loop gets control between slices.
void Query::readWhileIdle() {
    if (!m_rows->cursor) return;
    try {
        readRows(4096, true);
    } catch (const std::exception&) {
        // The cursor keeps the error: whatever needs the rows next reports it.
        return;
    }
    if (m_rows->cursor) m_idleRead.start();
}
bool Query::updatesPending() const {
    return !m_rows->pending.empty();
}

// Without a session the default one is used. The zero-interval single-shot timer drives idle
// reading, and the SQL hook lets text changes close the query and refresh its parameters.
Query::Query(QObject* owner, Session* session)
    : QObject(owner), m_session(session ? session : &Session::defaultSession()),
      m_rows(std::make_unique<RowStore>()) {
    m_idleRead.setSingleShot(true);
    m_idleRead.setInterval(0);
    connect(&m_idleRead, &QTimer::timeout, this, &Query::readWhileIdle);
    m_sql.m_onChange = [this](bool appended) { sqlChanged(appended); };
    m_databaseName = QStringLiteral("Data_Base");
}

Query::~Query() {
    // Cleared first so nothing during teardown calls back into a half-destroyed query.
    m_sql.m_onChange = nullptr;
    // Errors from close are swallowed, since a destructor must not throw; the database and data
    // sources are still detached after a failure.
    try {
        if (active()) close();
    } catch (...) {
    }
    if (m_database) m_database->detach(this);
    for (DataSource* s : m_sources)
        s->dataSetDestroyed(this);
}

// Closing first keeps the attached database in step with the name; the next open looks up the new
// one.
void Query::setDatabaseName(const QString& name) {
    if (active()) close();
    m_databaseName = name;
}

// While open this is the attached database, otherwise the one the session gives for the current
// name.
Database& Query::database() const {
    if (m_database) return *m_database;
    return m_session->database(m_databaseName);
}

// Turning cached updates off with changes still pending throws and leaves the flag on.
void Query::setCachedUpdates(bool on) {
    if (m_cachedUpdates && !on && updatesPending())
        throw DatabaseError(QStringLiteral("Há atualizações pendentes"));
    m_cachedUpdates = on;
}

void Query::sqlChanged(bool appended) {
    if (active()) close();
    // Lines added at the end keep every parameter there was: the names are
    // read when they are next needed. Any other change reads them now, so a
    // parameter the change takes away loses its value as it always has.
    m_paramsStale = true;
    if (!appended) readParams();
}

// Rebuilds the list from the names in the current text, copying value and type from an old
// parameter of the same name, case ignored. With text naming :A and :B and old parameters A=1 and
// C=2, the result is A=1, an empty B, and C gone.
void Query::readParams() {
    if (!m_paramsStale) return;
    m_paramsStale = false;
    // Keep the values of parameters that survive the change, by name.
    std::vector<std::unique_ptr<Param>> old = std::move(m_params.m_items);
    m_params.m_items.clear();
    for (const QString& name : parameterNames(m_sql.text())) {
        auto p = std::make_unique<Param>(name);
        for (const auto& o : old)
            if (o->name().compare(name, Qt::CaseInsensitive) == 0) {
                *p = *o;
                break;
            }
        m_params.m_items.push_back(std::move(p));
    }
}

// Only the attached database counts. The state is set directly rather than through close, so no
// events or notices fire; rows already read stay in memory until the next open resets them.
void Query::databaseDestroyed(Database* db) {
    if (m_database == db) {
        m_database = nullptr;
        m_state = DataSetState::Inactive;
        m_idleRead.stop();
        m_rows->cursor.reset();
    }
}

void Query::requireActive() const {
    if (!active())
        throw DatabaseError(
            QStringLiteral("%1: operação não permitida em um conjunto de dados "
                           "fechado")
                .arg(objectName().isEmpty() ? QStringLiteral("Query") : objectName()));
}

void Query::requireEditing() const {
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw DatabaseError(
            QStringLiteral("%1: o conjunto de dados não está em modo de edição ou inserção")
                .arg(objectName().isEmpty() ? QStringLiteral("Query") : objectName()));
}

// Does nothing when already open. The cursor opens with the bound parameters and kFirstRows before
// any state changes, builds one Field per column, resets the row store, reads the first batch
// without a notice and leaves the rest to idle reading or demand.
void Query::open() {
    if (active()) return;
    if (beforeOpen) beforeOpen(*this);
    Database& db = m_session->database(m_databaseName);
    Connection& conn = db.connection();
    std::unique_ptr<Cursor> cursor = conn.openCursor(m_sql.text(), params().bound(), kFirstRows);
    const std::vector<ColumnInfo>& columns = cursor->columns();
    // Throwing here, before attach, leaves a failed open inactive and attached to nothing.
    if (columns.empty())
        throw DatabaseError(QStringLiteral("O comando não retorna um conjunto de registros"));
    m_database = &db;
    db.attach(this);
    m_fields.clear();
    m_rows->columns = static_cast<int>(columns.size());
    for (int c = 0; c < m_rows->columns; ++c)
        m_fields.push_back(
            std::make_unique<Field>(this, c, columns[c].name, columns[c].type, columns[c].size));
    m_rows->base.reset(m_rows->columns);
    m_rows->baseRows = 0;
    m_rows->values.clear();
    m_rows->originals.clear();
    m_rows->pending.clear();
    m_rows->nextId = 0;
    m_rows->order.clear();
    m_rows->cursor = std::move(cursor);
    readRows(kFirstRows, false);
    // The rest is read while the program is idle (without an event loop, on
    // demand only).
    if (m_rows->cursor && QCoreApplication::instance()) m_idleRead.start();
    // The first row is current when any row was read; -1 otherwise.
    m_cur = m_rows->baseRows > 0 ? 0 : -1;
    m_bof = true;
    m_eof = m_rows->baseRows == 0;
    m_modified = false;
    m_state = DataSetState::Browse;
    notifyStateChanged();
    notifyDataSetChanged();
    if (afterOpen) afterOpen(*this);
}

// updateRecord moves data-source edits into the buffer, but the edit is neither posted nor
// cancelled: it is dropped with every pending cached change.
void Query::close() {
    if (!active()) return;
    updateRecord();
    if (beforeClose) beforeClose(*this);
    m_state = DataSetState::Inactive;
    m_idleRead.stop();
    m_rows->cursor.reset();
    m_fields.clear();
    m_rows->base.reset(0);
    m_rows->values.clear();
    m_rows->originals.clear();
    m_rows->pending.clear();
    m_rows->order.clear();
    m_rows->buffer.clear();
    m_rows->blobModified.clear();
    m_cur = -1;
    m_bof = m_eof = true;
    m_rows->baseRows = 0;
    if (m_database) m_database->detach(this);
    m_database = nullptr;
    notifyStateChanged();
    notifyDataSetChanged();
    if (afterClose) afterClose(*this);
}

// Runs the text with the bound parameters on the named database's connection whether or not the
// query is open, and records the rows affected.
void Query::execSQL() {
    Database& db = m_session->database(m_databaseName);
    ResultSet rs = db.connection().execute(m_sql.text(), params().bound(), false);
    m_rowsAffected = rs.rowsAffected;
}

// Ends any edit, reopens, reads at least up to the old position and moves back there without
// scroll events, clamped when the result has shrunk; position 0 needs no move since open starts
// there.
void Query::refresh() {
    requireActive();
    checkBrowseMode();
    const int pos = m_cur;
    close();
    open();
    ensureRows(pos + 1);
    if (pos > 0 && !m_rows->order.empty()) moveTo(std::min(pos, rowsRead() - 1), false);
}

// Field names match without regard to case; the first match wins.
Field* Query::findField(const QString& name) const {
    for (const auto& f : m_fields)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
    return nullptr;
}

Field& Query::fieldByName(const QString& name) const {
    Field* f = findField(name);
    if (!f)
        throw DatabaseError(
            QStringLiteral("%1: campo '%2' não encontrado")
                .arg(objectName().isEmpty() ? QStringLiteral("Query") : objectName(), name));
    return *f;
}

// ---- navigation

void Query::moveTo(int index, bool fireEvents) {
    if (fireEvents && beforeScroll) beforeScroll(*this);
    m_cur = index;
    if (fireEvents) {
        notifyScrolled();
        if (afterScroll) afterScroll(*this);
    }
}

void Query::first() {
    requireActive();
    checkBrowseMode();
    if (!m_rows->order.empty()) moveTo(0);
    m_bof = true;
    m_eof = m_rows->order.empty();
}

void Query::last() {
    requireActive();
    checkBrowseMode();
    fetchAll();
    // fetchAll runs first, so the last row is the last of the whole result, not of what had been
    // read.
    if (!m_rows->order.empty()) moveTo(rowsRead() - 1);
    m_eof = true;
    m_bof = m_rows->order.empty();
}

void Query::next() {
    moveBy(1);
}
void Query::prior() {
    moveBy(-1);
}

// Returns the rows actually moved. With 10 rows, m_cur 8 and distance 5: target clamps to 9, moved
// is 1, eof is set since 13 > 9. At row 0 with distance -1: moved is 0 and bof is set.
int Query::moveBy(int distance) {
    requireActive();
    checkBrowseMode();
    // One row past the target tells whether the move ran off the end.
    if (distance > 0) ensureRows(m_cur + distance + 1);
    if (m_rows->order.empty()) {
        m_bof = m_eof = true;
        return 0;
    }
    const int target = std::clamp(m_cur + distance, 0, rowsRead() - 1);
    const int moved = target - m_cur;
    // The flags are set only when the requested move overshoots an end; a move that stays inside
    // clears both.
    m_bof = distance < 0 && m_cur + distance < 0;
    m_eof = distance > 0 && m_cur + distance > rowsRead() - 1;
    if (moved != 0) {
        moveTo(target);
        if (distance > 0) m_bof = false;
        if (distance < 0) m_eof = false;
    }
    return moved;
}

// recNo counts from 1 and is clamped into range: 0 goes to the first row, a number past the end to
// the last.
void Query::setRecNo(int recNo) {
    requireActive();
    checkBrowseMode();
    ensureRows(recNo);
    if (m_rows->order.empty()) return;
    const int target = std::clamp(recNo - 1, 0, rowsRead() - 1);
    if (target != m_cur) moveTo(target);
    m_bof = m_eof = false;
}

// Looks in values (changed, not yet committed), then originals (committed inserted rows), then
// base; an id with none of these gives null.
QVariant Query::storedValue(int id, int col) const {
    // Rows as read, nothing changed: straight from the store.
    if (m_rows->values.empty() && m_rows->originals.empty())
        return id < m_rows->baseRows ? m_rows->base.value(id, col) : QVariant();
    auto it = m_rows->values.find(id);
    if (it != m_rows->values.end()) return it->second[static_cast<size_t>(col)];
    auto orig = m_rows->originals.find(id);
    if (orig != m_rows->originals.end()) return orig->second[static_cast<size_t>(col)];
    if (id < m_rows->baseRows) return m_rows->base.value(id, col);
    return QVariant();
}

// Skips values, so this is the committed value even while a change is pending.
QVariant Query::originalValue(int id, int col) const {
    auto it = m_rows->originals.find(id);
    if (it != m_rows->originals.end()) return it->second[static_cast<size_t>(col)];
    if (id < m_rows->baseRows) return m_rows->base.value(id, col);
    return QVariant();
}

std::vector<QVariant> Query::rowValues(int id) const {
    std::vector<QVariant> v(static_cast<size_t>(m_rows->columns));
    for (int c = 0; c < m_rows->columns; ++c)
        v[static_cast<size_t>(c)] = storedValue(id, c);
    return v;
}

// row is a visible position, read on demand; during an edit the current row shows the buffer.
// Anything out of range gives null.
QVariant Query::cellValue(int row, int column) const {
    if (row < 0 || column < 0 || column >= m_rows->columns) return QVariant();
    ensureRows(row + 1);
    if (row >= rowsRead()) return QVariant();
    if (row == m_cur && (m_state == DataSetState::Edit || m_state == DataSetState::Insert))
        return m_rows->buffer[static_cast<size_t>(column)];
    return storedValue(m_rows->order[static_cast<size_t>(row)], column);
}

QString Query::cellText(int row, int column) const {
    if (column < 0 || column >= m_rows->columns) return QString();
    return Field::displayText(cellValue(row, column),
                              m_fields[static_cast<size_t>(column)]->dataType());
}

// The buffer is filled whenever editing starts, so the edit case needs no check of m_cur.
QVariant Query::currentValue(int col) const {
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return m_rows->buffer[static_cast<size_t>(col)];
    if (m_cur < 0) return QVariant();
    return storedValue(m_rows->order[static_cast<size_t>(m_cur)], col);
}

// An inserted row has no committed value yet, so its old values are null.
QVariant Query::currentOldValue(int col) const {
    if (m_cur < 0) return QVariant();
    if (m_state == DataSetState::Insert) return QVariant();
    return originalValue(m_rows->order[static_cast<size_t>(m_cur)], col);
}

// Throws unless editing; the Field passed to the sources lets them refresh just that column.
void Query::setCurrentValue(int col, const QVariant& v, bool blob) {
    requireEditing();
    m_rows->buffer[static_cast<size_t>(col)] = v;
    if (blob) m_rows->blobModified[static_cast<size_t>(col)] = true;
    m_modified = true;
    notifyRecordChanged(m_fields[static_cast<size_t>(col)].get());
}

// ---- editing

bool Query::canModify() const {
    // Rows can change when changes queue in memory, or when an update object exists to write them.
    return m_cachedUpdates || m_updateObject != nullptr;
}

void Query::setState(DataSetState s) {
    if (m_state == s) return;
    m_state = s;
    notifyStateChanged();
}

void Query::updateRecord() {
    // Asks each attached source to push its unsaved edits into the fields.
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert) return;
    // A write may end in a data source going away: go through a copy.
    const std::vector<DataSource*> sources = m_sources;
    // A source the loop already let go is skipped by checking the live list.
    for (DataSource* s : sources)
        if (std::find(m_sources.begin(), m_sources.end(), s) != m_sources.end()) s->updateData();
}

// Ends an edit before navigation: posts when anything changed, otherwise cancels, which removes an
// untouched inserted row.
void Query::checkBrowseMode() {
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert) return;
    updateRecord();
    if (m_modified)
        post();
    else
        cancel();
}

// No-op while already editing; on an empty dataset it starts an insert instead. The buffer starts
// as a copy of the current row's stored values.
void Query::edit() {
    requireActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) return;
    // Edits, inserts and deletes work on the whole result: rows read later
    // would land among pending changes.
    fetchAll();
    if (m_rows->order.empty()) {
        insert();
        return;
    }
    if (!canModify())
        throw DatabaseError(
            QStringLiteral("Não é possível modificar um conjunto de dados somente leitura"));
    if (beforeEdit) beforeEdit(*this);
    m_rows->buffer = rowValues(currentId());
    m_rows->blobModified.assign(static_cast<size_t>(m_rows->columns), false);
    m_modified = false;
    setState(DataSetState::Edit);
    notifyRecordChanged(nullptr);
    if (afterEdit) afterEdit(*this);
}

// Ends any edit, reads every row, clamps position to the row count so INT_MAX appends, takes a new
// id and adds it to order at that position.
void Query::beginInsert(int position) {
    requireActive();
    checkBrowseMode();
    fetchAll();
    position = std::min(position, rowsRead());
    if (!canModify())
        throw DatabaseError(
            QStringLiteral("Não é possível modificar um conjunto de dados somente leitura"));
    if (beforeInsert) beforeInsert(*this);
    if (beforeScroll) beforeScroll(*this);
    m_rows->insertId = m_rows->nextId++;
    m_rows->order.insert(m_rows->order.begin() + position, m_rows->insertId);
    m_cur = position;
    m_rows->buffer.assign(static_cast<size_t>(m_rows->columns), QVariant());
    m_rows->blobModified.assign(static_cast<size_t>(m_rows->columns), false);
    m_modified = false;
    m_bof = m_eof = false;
    m_state = DataSetState::Insert;
    notifyStateChanged();
    notifyDataSetChanged();
    if (onNewRecord) onNewRecord(*this);
    // Values onNewRecord sets count as defaults: without later user changes, checkBrowseMode
    // cancels the row instead of posting it.
    m_modified = false;
    if (afterInsert) afterInsert(*this);
    if (afterScroll) afterScroll(*this);
}

void Query::insert() {
    // Inserts before the current row, or at the top when there is none.
    beginInsert(m_cur < 0 ? 0 : m_cur);
}
void Query::append() {
    beginInsert(std::numeric_limits<int>::max());
}

Query::Pending* Query::findPending(int id) {
    for (Pending& p : m_rows->pending)
        if (p.id == id) return &p;
    return nullptr;
}

// Without cached updates the buffer goes into values so applyOne sees it; a failure restores the
// old values entry and rethrows, leaving the row in editing. With cached updates it goes into
// values and is queued once per id; later posts of that row only change values.
void Query::post() {
    requireActive();
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert) return;
    updateRecord();
    if (beforePost) beforePost(*this); // may abort: the row stays in editing
    const int id = currentId();
    const bool inserting = m_state == DataSetState::Insert;
    if (!m_cachedUpdates) {
        // Written at once through the update object.
        Pending p{id, inserting ? UpdateKind::Insert : UpdateKind::Modify};
        std::vector<QVariant> previous;
        const bool had = m_rows->values.count(id) > 0;
        if (had) previous = m_rows->values[id];
        m_rows->values[id] = m_rows->buffer;
        try {
            applyOne(p);
        } catch (...) {
            if (had)
                m_rows->values[id] = previous;
            else
                m_rows->values.erase(id);
            throw;
        }
        // Once written, a read row's new values replace its base data; an inserted row keeps them
        // in originals, so originalValue reports what was posted.
        m_rows->originals[id] = m_rows->buffer;
        if (id < m_rows->baseRows) {
            for (int c = 0; c < m_rows->columns; ++c)
                m_rows->base.setValue(id, c, m_rows->buffer[static_cast<size_t>(c)]);
            m_rows->originals.erase(id);
        }
        m_rows->values.erase(id);
    } else {
        m_rows->values[id] = m_rows->buffer;
        if (!findPending(id)) {
            if (m_rows->pending.empty()) {
                // The rows as they stood before this first pending change.
                m_rows->cleanOrder = m_rows->order;
                if (inserting) std::erase(m_rows->cleanOrder, id);
            }
            m_rows->pending.push_back({id, inserting ? UpdateKind::Insert : UpdateKind::Modify});
        }
    }
    m_rows->buffer.clear();
    m_rows->blobModified.clear();
    m_modified = false;
    m_rows->insertId = -1;
    setState(DataSetState::Browse);
    notifyDataSetChanged();
    if (afterPost) afterPost(*this);
}

// An inserted row leaves order and the position clamps to the last row; insert read every row, so
// recordCount reads nothing here. bof and eof are set only when no rows remain.
void Query::cancel() {
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert) return;
    if (beforeCancel) beforeCancel(*this);
    if (m_state == DataSetState::Insert) {
        m_rows->order.erase(m_rows->order.begin() + m_cur);
        if (m_cur >= recordCount()) m_cur = recordCount() - 1;
        m_rows->insertId = -1;
    }
    m_rows->buffer.clear();
    m_rows->blobModified.clear();
    m_modified = false;
    m_bof = m_rows->order.empty();
    m_eof = m_rows->order.empty();
    setState(DataSetState::Browse);
    notifyDataSetChanged();
    if (afterCancel) afterCancel(*this);
}

void Query::deleteRecord() {
    requireActive();
    updateRecord();
    // A row not yet posted is just dropped, as with cancel.
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    fetchAll();
    if (m_rows->order.empty())
        throw DatabaseError(
            QStringLiteral("Não é possível excluir: o conjunto de dados está vazio"));
    if (!canModify())
        throw DatabaseError(
            QStringLiteral("Não é possível modificar um conjunto de dados somente leitura"));
    // Unposted edits to the row are discarded before it is deleted.
    if (m_state == DataSetState::Edit) cancel();
    if (beforeDelete) beforeDelete(*this);
    const int id = currentId();
    if (!m_cachedUpdates) {
        // A failure throws before order changes, so the row stays visible.
        applyOne({id, UpdateKind::Delete});
    } else if (Pending* p = findPending(id); p && p->kind == UpdateKind::Insert) {
        // Never reached the database: forget it.
        m_rows->pending.erase(m_rows->pending.begin() + (p - m_rows->pending.data()));
        m_rows->values.erase(id);
    } else {
        // An earlier modify of this row gives way to the delete.
        if (p) m_rows->pending.erase(m_rows->pending.begin() + (p - m_rows->pending.data()));
        // The snapshot is taken while the row is still in order, so cancelUpdates brings it back.
        if (m_rows->pending.empty()) m_rows->cleanOrder = m_rows->order;
        m_rows->pending.push_back({id, UpdateKind::Delete});
    }
    // Only the id leaves order; the row's data stays in the stores.
    m_rows->order.erase(m_rows->order.begin() + m_cur);
    if (m_cur >= recordCount()) m_cur = recordCount() - 1;
    m_bof = m_eof = m_rows->order.empty();
    notifyDataSetChanged();
    if (afterDelete) afterDelete(*this);
}

// ---- cached updates

void Query::applyOne(const Pending& p) {
    if (!m_updateObject)
        throw DatabaseError(
            QStringLiteral("%1: nenhum objeto de atualização definido")
                .arg(objectName().isEmpty() ? QStringLiteral("Query") : objectName()));
    std::vector<QVariant> current = rowValues(p.id);
    std::vector<QVariant> original(static_cast<size_t>(m_rows->columns));
    for (int c = 0; c < m_rows->columns; ++c)
        original[static_cast<size_t>(c)] = originalValue(p.id, c);
    // A delete hands the committed values as both arguments, so pending edits to that row never
    // reach the update object.
    if (p.kind == UpdateKind::Delete) current = original;
    m_updateObject->apply(*this, p.kind, current, original);
}

// Pending is not cleared here; commitUpdates does that once the writes are final.
void Query::applyUpdates() {
    requireActive();
    checkBrowseMode();
    // Every pending change goes out each time; a failure leaves them all
    // pending, so a retry after a rollback writes them again.
    for (const Pending& p : m_rows->pending)
        applyOne(p);
}

// Folds applied changes into committed state: read rows are written into base, inserted rows into
// originals. Deleted rows need nothing, as they already left order. Pending is then emptied.
void Query::commitUpdates() {
    for (const Pending& p : m_rows->pending) {
        if (p.kind == UpdateKind::Delete) continue;
        auto it = m_rows->values.find(p.id);
        if (it == m_rows->values.end()) continue;
        if (p.id < m_rows->baseRows) {
            for (int c = 0; c < m_rows->columns; ++c)
                m_rows->base.setValue(p.id, c, it->second[static_cast<size_t>(c)]);
            m_rows->values.erase(it);
            m_rows->originals.erase(p.id);
        } else {
            m_rows->originals[p.id] = it->second;
            m_rows->values.erase(it);
        }
    }
    m_rows->pending.clear();
}

// Ends any edit, drops the values of every pending row, puts order back to the snapshot and keeps
// the current row by id. With order [0,1,2], deleting id 1 leaves current id 2 at position 1;
// after this it is found at position 2.
void Query::cancelUpdates() {
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) cancel();
    if (m_rows->pending.empty()) return;
    // The rows go back to the order they had before the first pending change:
    // positions recorded along the way go stale when rows above them come and
    // go in between.
    const int current = currentId();
    for (const Pending& p : m_rows->pending)
        m_rows->values.erase(p.id);
    m_rows->pending.clear();
    m_rows->order = std::move(m_rows->cleanOrder);
    m_rows->cleanOrder.clear();
    // A closed query gets only its data put back; no position or notice.
    if (!active()) return;
    const auto at = std::find(m_rows->order.begin(), m_rows->order.end(), current);
    if (at != m_rows->order.end())
        m_cur = static_cast<int>(at - m_rows->order.begin());
    else if (m_cur >= recordCount())
        m_cur = recordCount() - 1;
    // When every row had been deleted the position was -1; restored rows bring back the first one.
    if (m_cur < 0 && !m_rows->order.empty()) m_cur = 0;
    m_bof = m_eof = m_rows->order.empty();
    notifyDataSetChanged();
}

// ---- notifications

void Query::notifyDataSetChanged() {
    // Tells every attached source that the whole row set may differ, as after open, close, post,
    // cancel and delete.
    for (DataSource* s : m_sources)
        s->notifyDataSetChanged();
}
void Query::notifyRecordChanged(Field* f) {
    for (DataSource* s : m_sources)
        s->notifyRecordChanged(f);
}
void Query::notifyScrolled() {
    for (DataSource* s : m_sources)
        s->notifyScrolled();
}
// Const because readRows, used from const readers such as cellValue, announces rows it appended.
void Query::notifyRowsAppended() const {
    for (DataSource* s : m_sources)
        s->notifyRowsAppended();
}
void Query::notifyStateChanged() {
    for (DataSource* s : m_sources)
        s->notifyStateChanged();
}

} // namespace zelta::db

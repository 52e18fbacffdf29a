#pragma once

#include "platform/db/Session.h"
#include "platform/db/Types.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace zelta::db {

class Database;
class DataSource;
class Query;
class UpdateSql;

// Statement lines of a query; any change closes the query and re-reads the
// parameter names (values of parameters that keep their name survive). Lines
// added one by one are read when the parameters are next needed, so a
// statement written line by line is read once, not once a line.
class SqlStrings {
public:
    void add(const QString& line);
    void clear();
    void setText(const QString& text);
    QString text() const; // lines joined, each followed by a line break
    int count() const { return static_cast<int>(m_lines.size()); }
    const QString& operator[](int i) const { return m_lines.at(i); }
    void removeAt(int i);
    void insert(int i, const QString& line);
    const QStringList& lines() const { return m_lines; }
    void setLines(const QStringList& lines);

private:
    friend class Query;
    // `appended`: only lines were added at the end, which takes no
    // parameter away.
    void changed(bool appended = false);
    QStringList m_lines;
    std::function<void(bool appended)> m_onChange;
};

class Param {
public:
    explicit Param(QString name) : m_name(std::move(name)) {}
    const QString& name() const { return m_name; }
    ParamType dataType() const { return m_type; }
    const QVariant& value() const { return m_value; }
    bool isNull() const { return !m_value.isValid() || m_value.isNull(); }

    void setAsFloat(double v);
    void setAsInteger(qint64 v);
    void setAsString(const QString& v);
    void setAsDateTime(const QDateTime& v);
    void setAsBlob(const QByteArray& v);
    void setValue(const QVariant& v); // type taken from the value
    void clear();                     // null

    BoundValue bound() const { return {m_name, m_type, m_value}; }

private:
    QString m_name;
    ParamType m_type = ParamType::Unknown;
    QVariant m_value;
};

class Params {
public:
    int count() const { return static_cast<int>(m_items.size()); }
    Param& at(int i) { return *m_items.at(i); }
    const Param& at(int i) const { return *m_items.at(i); }
    Param* findParam(const QString& name) const;
    Param& paramByName(const QString& name) const; // throws when missing
    BoundValues bound() const;

private:
    friend class Query;
    std::vector<std::unique_ptr<Param>> m_items;
};

class Field {
public:
    Field(Query* owner, int index, QString name, FieldType type, int size = 0)
        : m_query(owner), m_index(index), m_name(std::move(name)), m_type(type), m_size(size) {}

    Query& dataSet() const { return *m_query; }
    int index() const { return m_index; }
    const QString& fieldName() const { return m_name; }
    FieldType dataType() const { return m_type; }
    bool isBlob() const { return m_type == FieldType::Blob; }
    // The characters the column takes (a declared VARCHAR2(n)); 0 when the
    // column sets no such limit.
    int size() const { return m_size; }

    QVariant value() const;
    QVariant oldValue() const;
    bool isNull() const;
    QString asString() const; // display text; empty for null
    qint64 asInteger() const; // null reads as 0
    double asFloat() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;
    bool blobModified() const;

    // Writing needs the dataset in edit or insert state.
    void setValue(const QVariant& v);
    void setAsString(const QString& v);
    void setAsInteger(qint64 v);
    void setAsFloat(double v);
    void setAsDateTime(const QDateTime& v);
    void setBlob(const QByteArray& v); // marks the blob as modified
    void clear();

    // Converts a stored value to this field's type (text dates, numbers).
    static QString displayText(const QVariant& v, FieldType type);
    static QDateTime toDateTime(const QVariant& v);

private:
    Query* m_query;
    int m_index;
    QString m_name;
    FieldType m_type;
    int m_size;
};

using DataSetEvent = std::function<void(Query&)>;

// A query on a named database: statement lines, typed parameters, the rows of
// the last open with bidirectional navigation, the edit states, and cached
// updates written through an update object.
class Query : public QObject {
    Q_OBJECT
public:
    // The database name resolves in the session given, by default the
    // caller's "Default" (the module's own names for the module's queries).
    explicit Query(QObject* owner = nullptr, Session* session = &Session::defaultSession());
    ~Query() override;

    // --- statement and parameters
    SqlStrings& sql() { return m_sql; }
    const SqlStrings& sql() const { return m_sql; }
    Params& params() {
        readParams();
        return m_params;
    }
    Param& paramByName(const QString& name) { return params().paramByName(name); }

    const QString& databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString& name);
    Database& database() const; // resolved through the session

    bool cachedUpdates() const { return m_cachedUpdates; }
    void setCachedUpdates(bool on);
    UpdateSql* updateObject() const { return m_updateObject; }
    void setUpdateObject(UpdateSql* u) { m_updateObject = u; }

    // --- opening
    void open();
    void close();
    bool active() const { return m_state != DataSetState::Inactive; }
    void setActive(bool on) { on ? open() : close(); }
    void execSQL();
    int rowsAffected() const { return m_rowsAffected; }
    void refresh(); // closes and reopens, keeping the position where it can

    // --- fields
    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    Field& fields(int i) const { return *m_fields.at(i); }
    Field* findField(const QString& name) const;
    Field& fieldByName(const QString& name) const; // throws when missing
    QVariant fieldValues(const QString& name) const { return fieldByName(name).value(); }

    // --- navigation
    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty() const;
    int recordCount() const; // reads every row first

    // Rows are read as they are needed: a screenful at open, the rest in
    // batches while the program is idle, or at once by whatever needs a row
    // not yet read (navigation, the last row, the count, an edit). Once the
    // last row is read the statement is finished.
    static constexpr int kFirstRows = 128;
    int rowsRead() const;
    bool allRowsRead() const;
    void fetchRows(int count) const; // reads up to count more rows
    void fetchAll() const;
    int recNo() const { return m_cur + 1; } // 1-based; 0 when empty
    void setRecNo(int recNo);

    // Values of any row without moving to it (for grids).
    QVariant cellValue(int row, int column) const;
    QString cellText(int row, int column) const;

    // --- editing
    DataSetState state() const { return m_state; }
    bool canModify() const;
    bool modified() const { return m_modified; }
    void edit();
    void insert();
    void append();
    void post();
    void cancel();
    void deleteRecord();
    void checkBrowseMode(); // posts or cancels a pending edit
    // Asks the controls bound through data sources to write what they hold
    // into the row being edited. Every post, insert, delete, move, apply and
    // close does so first, since the buttons and grids that move a data set
    // usually take no focus from the edit that holds the text.
    void updateRecord();

    // --- cached updates
    bool updatesPending() const;
    void applyUpdates();
    void commitUpdates();
    void cancelUpdates();

    // --- events
    DataSetEvent beforeOpen, afterOpen, beforeClose, afterClose;
    DataSetEvent beforeInsert, afterInsert, onNewRecord;
    DataSetEvent beforeEdit, afterEdit, beforePost, afterPost;
    DataSetEvent beforeCancel, afterCancel, beforeDelete, afterDelete;
    DataSetEvent beforeScroll, afterScroll;

private:
    friend class Field;
    friend class DataSource;
    friend class Database;
    friend class UpdateSql;

    // The rows of the last open, their edits and the pending changes live in
    // the implementation.
    struct RowStore;
    struct Pending;

    void sqlChanged(bool appended);
    void readParams();
    void databaseDestroyed(Database* db);
    void requireActive() const;
    void requireEditing() const;
    void setState(DataSetState s);
    void moveTo(int index, bool fireEvents = true);
    int currentId() const;
    QVariant storedValue(int id, int col) const;
    QVariant originalValue(int id, int col) const;
    QVariant currentValue(int col) const;
    QVariant currentOldValue(int col) const;
    void setCurrentValue(int col, const QVariant& v, bool blob);
    Pending* findPending(int id);
    void applyOne(const Pending& p);
    std::vector<QVariant> rowValues(int id) const;
    void beginInsert(int position);

    void notifyDataSetChanged();
    void notifyRecordChanged(Field* f);
    void notifyScrolled();
    void notifyStateChanged();
    void notifyRowsAppended() const;
    int readRows(int count, bool notify) const;
    void ensureRows(int count) const;
    void readWhileIdle();

    SqlStrings m_sql;
    Params m_params;
    bool m_paramsStale = false; // lines were added since the names were read
    QString m_databaseName;
    Session* m_session;
    Database* m_database = nullptr; // while active
    bool m_cachedUpdates = false;
    UpdateSql* m_updateObject = nullptr;

    std::vector<std::unique_ptr<Field>> m_fields;
    std::unique_ptr<RowStore> m_rows;
    int m_cur = -1;
    bool m_bof = true;
    bool m_eof = true;

    DataSetState m_state = DataSetState::Inactive;
    bool m_modified = false;
    int m_rowsAffected = 0;

    std::vector<DataSource*> m_sources;
    QTimer m_idleRead;
};

} // namespace zelta::db

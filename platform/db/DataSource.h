#pragma once

#include <QObject>
#include <vector>

namespace zelta::db {

class Field;
class Query;

// A data-aware control's side of its data source: asked to write what it
// holds (text typed and not yet in the field) before the data set posts,
// inserts, deletes, scrolls, applies or closes. A write it refuses throws,
// and the data set stays where it was.
class DataLink {
public:
    virtual void updateData() = 0;

protected:
    ~DataLink() = default;
};

// Tells bound controls about the data of a query: rows added, removed or
// re-read, a field's value, the current row, the edit state.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject* owner = nullptr) : QObject(owner) {}
    ~DataSource() override;

    Query* dataSet() const { return m_dataSet; }
    void setDataSet(Query* q);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on);

    // The controls that hold values for the data set's current row.
    void addLink(DataLink* link);
    void removeLink(DataLink* link);

signals:
    void dataSetChanged();
    void recordChanged(zelta::db::Field* field); // null: the whole record
    void dataSetScrolled();
    void stateChanged();
    // More rows of the open result were read; they follow the ones before.
    void rowsAppended();

private:
    friend class Query;
    void notifyDataSetChanged() {
        if (m_enabled) emit dataSetChanged();
    }
    void notifyRecordChanged(Field* f) {
        if (m_enabled) emit recordChanged(f);
    }
    void notifyScrolled() {
        if (m_enabled) emit dataSetScrolled();
    }
    void notifyStateChanged() {
        if (m_enabled) emit stateChanged();
    }
    void notifyRowsAppended() {
        if (m_enabled) emit rowsAppended();
    }
    void dataSetDestroyed(Query* q);
    void updateData();

    Query* m_dataSet = nullptr;
    std::vector<DataLink*> m_links;
    bool m_enabled = true;
};

} // namespace zelta::db

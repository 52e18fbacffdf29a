#include "platform/db/DataSource.h"

#include "platform/db/Query.h"

#include <algorithm>

namespace zelta::db {

DataSource::~DataSource() {
    setDataSet(nullptr);
}

void DataSource::setDataSet(Query* q) {
    if (q == m_dataSet) return;
    if (m_dataSet) {
        auto& v = m_dataSet->m_sources;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    m_dataSet = q;
    if (q) q->m_sources.push_back(this);
    emit dataSetChanged();
}

void DataSource::setEnabled(bool on) {
    m_enabled = on;
    if (on) emit dataSetChanged();
}

void DataSource::dataSetDestroyed(Query* q) {
    if (m_dataSet == q) {
        m_dataSet = nullptr;
        emit dataSetChanged();
    }
}

} // namespace zelta::db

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

void DataSource::addLink(DataLink* link) {
    if (link && std::find(m_links.begin(), m_links.end(), link) == m_links.end())
        m_links.push_back(link);
}

void DataSource::removeLink(DataLink* link) {
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
}

void DataSource::updateData() {
    // With the controls switched off the data set is being walked by the
    // program: what a control holds belongs to the row it showed, not to
    // the rows passed on the way.
    if (!m_enabled) return;
    // A write may bind or unbind controls: each one still linked writes once.
    const std::vector<DataLink*> links = m_links;
    for (DataLink* link : links)
        if (std::find(m_links.begin(), m_links.end(), link) != m_links.end()) link->updateData();
}

void DataSource::dataSetDestroyed(Query* q) {
    if (m_dataSet == q) {
        m_dataSet = nullptr;
        emit dataSetChanged();
    }
}

} // namespace zelta::db

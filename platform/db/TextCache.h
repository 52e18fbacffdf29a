#pragma once

#include <QHash>
#include <QString>
#include <mutex>

namespace zelta::db {

// What a pure function made of a statement text, kept for the process: the
// module runs the same few statements over and over. Past 512 texts it
// starts afresh. Each key is a copy of its own, since a text may live inside
// a module that is unloaded later; the values must not point into the text.
template <class Value> class TextCache {
public:
    template <class Make> Value get(const QString& text, Make make) {
        {
            std::lock_guard lock(m_mutex);
            auto it = m_values.constFind(text);
            if (it != m_values.constEnd()) return it.value();
        }
        Value value = make();
        std::lock_guard lock(m_mutex);
        if (m_values.size() > 512) m_values.clear();
        m_values.insert(QString(text.constData(), text.size()), value);
        return value;
    }

private:
    std::mutex m_mutex;
    QHash<QString, Value> m_values;
};

} // namespace zelta::db

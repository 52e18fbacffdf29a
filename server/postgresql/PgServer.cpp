/*
 * Reads every .sql file under the :/zelta/postgresql resource folder and returns each one's name
 * and raw bytes, sorted by name, which is the order they must run in.
 */
#include "server/postgresql/PgServer.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace zelta::server::pg {

std::vector<Script> creationScripts() {
    const QDir dir(QStringLiteral(":/zelta/postgresql"));
    QStringList names = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    std::sort(names.begin(), names.end()); // byte order, as the file names are ASCII
    std::vector<Script> scripts;
    scripts.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        // A file that fails to open is skipped without any error.
        if (!file.open(QIODevice::ReadOnly)) continue;
        scripts.push_back({name, file.readAll()});
    }
    return scripts;
}

} // namespace zelta::server::pg

/*
 * Resolves a setting from its ZELTA_-prefixed environment variable first, then the ini file, then
 * the fallback.
 */
#include "platform/core/Settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace zelta {

QString Settings::filePath() {
    const QByteArray fromEnv = qgetenv("ZELTA_CONFIG");
    if (!fromEnv.isEmpty()) return QString::fromLocal8Bit(fromEnv);
    return QDir::homePath() + QStringLiteral("/.config/zelta/zelta.ini");
}

QString Settings::value(const QString& key, const QString& fallback) {
    // Key "db_user" is looked up as ZELTA_DB_USER; a variable that is set but empty still wins
    // over the file.
    const QByteArray envName = "ZELTA_" + key.toUpper().toLatin1();
    if (qEnvironmentVariableIsSet(envName.constData()))
        return qEnvironmentVariable(envName.constData());
    const QString path = filePath();
    if (QFile::exists(path)) {
        QSettings file(path, QSettings::IniFormat);
        // The file is read with the key in lower case.
        const QVariant v = file.value(key.toLower());
        if (v.isValid()) return v.toString();
    }
    return fallback;
}

} // namespace zelta

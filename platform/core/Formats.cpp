#include "platform/core/Formats.h"

#include <QLocale>
#include <cmath>

namespace zelta {

FormatSettings& formatSettings() {
    static FormatSettings settings = [] {
        FormatSettings s;
        const QLocale sys = QLocale::system();
        if (sys.language() != QLocale::C) {
            s.decimalSeparator = sys.decimalPoint().at(0);
            s.thousandSeparator = sys.groupSeparator().isEmpty() ? QChar(QLatin1Char('.'))
                                                                 : sys.groupSeparator().at(0);
        }
        return s;
    }();
    return settings;
}

QString formatDateTime(const QString& pattern, const QDateTime& value) {
    QString out;
    const QDate d = value.date();
    const QTime t = value.time();
    const QString p = pattern.toLower();
    for (qsizetype i = 0; i < p.size();) {
        auto take = [&](const char* token) {
            const auto n = static_cast<qsizetype>(qstrlen(token));
            if (p.mid(i, n) == QLatin1String(token)) {
                i += n;
                return true;
            }
            return false;
        };
        if (take("yyyy")) out += QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
        else if (take("yy")) out += QString::number(d.year() % 100).rightJustified(2, QLatin1Char('0'));
        else if (take("dd")) out += QString::number(d.day()).rightJustified(2, QLatin1Char('0'));
        else if (take("mm")) out += QString::number(d.month()).rightJustified(2, QLatin1Char('0'));
        else if (take("hh")) out += QString::number(t.hour()).rightJustified(2, QLatin1Char('0'));
        else if (take("nn")) out += QString::number(t.minute()).rightJustified(2, QLatin1Char('0'));
        else if (take("ss")) out += QString::number(t.second()).rightJustified(2, QLatin1Char('0'));
        else if (p.at(i) == QLatin1Char('/')) {
            out += formatSettings().dateSeparator;
            ++i;
        } else {
            out += pattern.at(i);
            ++i;
        }
    }
    return out;
}

QString dateTimeToString(const QDateTime& value) {
    if (!value.isValid()) return QString();
    const FormatSettings& fs = formatSettings();
    if (value.time() == QTime(0, 0)) return formatDateTime(fs.shortDateFormat, value);
    return formatDateTime(fs.shortDateFormat + QLatin1Char(' ') + fs.longTimeFormat, value);
}

QString floatToString(double value) {
    if (std::isnan(value) || std::isinf(value)) return QString::number(value);
    QString s = QString::number(value, 'g', 15);
    if (s.contains(QLatin1Char('e'))) s = QString::number(value, 'f', 6);
    s.replace(QLatin1Char('.'), formatSettings().decimalSeparator);
    return s;
}

bool tryStrToFloat(const QString& text, double& out) {
    QString s = text.trimmed();
    if (s.isEmpty()) return false;
    s.replace(formatSettings().decimalSeparator, QLatin1Char('.'));
    bool ok = false;
    out = s.toDouble(&ok);
    return ok;
}

bool tryStrToInt(const QString& text, int& out) {
    bool ok = false;
    out = text.trimmed().toInt(&ok);
    return ok;
}

} // namespace zelta

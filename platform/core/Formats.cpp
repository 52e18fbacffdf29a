/*
 * Formats dates with patterns whose tokens match in any case, and reads the stored yyyy-MM-dd
 * text. Converts numbers to and from text with the caller's decimal separator, which by default
 * comes from the machine locale.
 */
#include "platform/core/Formats.h"

#include <QLocale>
#include <cmath>

namespace zelta {

FormatSettings systemFormatSettings() {
    FormatSettings s;
    const QLocale sys = QLocale::system();
    // The C locale keeps the default comma and dot; a locale without a group separator gets a dot.
    if (sys.language() != QLocale::C) {
        s.decimalSeparator = sys.decimalPoint().at(0);
        s.thousandSeparator =
            sys.groupSeparator().isEmpty() ? QChar(QLatin1Char('.')) : sys.groupSeparator().at(0);
    }
    return s;
}

QString formatDateTime(const QString& pattern, const QDateTime& value,
                       const FormatSettings& settings) {
    return formatDateTime(pattern, value.date(), value.time(), settings);
}

QString formatDateTime(const QString& pattern, const QDate& d, const QTime& t,
                       const FormatSettings& settings) {
    QString out;
    // Tokens match in any case ("DD" works as "dd"), but a character copied through is taken from
    // the pattern as written.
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
        // yyyy is tried before yy, so four y's give the full year and two give its last two
        // digits, zero-padded. mm is always the month; minutes are nn.
        if (take("yyyy"))
            out += QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
        else if (take("yy"))
            out += QString::number(d.year() % 100).rightJustified(2, QLatin1Char('0'));
        else if (take("dd"))
            out += QString::number(d.day()).rightJustified(2, QLatin1Char('0'));
        else if (take("mm"))
            out += QString::number(d.month()).rightJustified(2, QLatin1Char('0'));
        else if (take("hh"))
            out += QString::number(t.hour()).rightJustified(2, QLatin1Char('0'));
        else if (take("nn"))
            out += QString::number(t.minute()).rightJustified(2, QLatin1Char('0'));
        else if (take("ss"))
            out += QString::number(t.second()).rightJustified(2, QLatin1Char('0'));
        else if (p.at(i) == QLatin1Char('/')) {
            // Each slash becomes the settings' date separator, so "dd/mm/yyyy" with '.' gives a
            // dd.mm.yyyy result.
            out += settings.dateSeparator;
            ++i;
        } else {
            // Anything else, a single y or d included, is copied unchanged.
            out += pattern.at(i);
            ++i;
        }
    }
    return out;
}

QString dateTimeToString(const QDateTime& value, const FormatSettings& settings) {
    if (!value.isValid()) return QString();
    return dateTimeToString(value.date(), value.time(), settings);
}

QString dateTimeToString(const QDate& date, const QTime& time, const FormatSettings& fs) {
    // Exactly midnight shows the date alone; any other time adds the long time format after a
    // space.
    if (time == QTime(0, 0)) return formatDateTime(fs.shortDateFormat, date, time, fs);
    return formatDateTime(fs.shortDateFormat + QLatin1Char(' ') + fs.longTimeFormat, date, time,
                          fs);
}

bool parseStoredDateTime(const QString& text, QDate& date, QTime& time) {
    const qsizetype n = text.size();
    // Only a date (10 characters) or a date with time (19) is accepted; trailing spaces already
    // make it fail.
    if (n != 10 && n != 19) return false;
    auto num = [&](qsizetype from, qsizetype len, int& out) {
        out = 0;
        for (qsizetype i = from; i < from + len; ++i) {
            const QChar c = text.at(i);
            if (!c.isDigit()) return false;
            out = out * 10 + c.digitValue();
        }
        return true;
    };
    int y, mo, d, h = 0, mi = 0, se = 0;
    if (!num(0, 4, y) || text.at(4) != QLatin1Char('-') || !num(5, 2, mo) ||
        text.at(7) != QLatin1Char('-') || !num(8, 2, d))
        return false;
    if (n == 19 &&
        (text.at(10) != QLatin1Char(' ') || !num(11, 2, h) || text.at(13) != QLatin1Char(':') ||
         !num(14, 2, mi) || text.at(16) != QLatin1Char(':') || !num(17, 2, se)))
        return false;
    date = QDate(y, mo, d);
    time = QTime(h, mi, se);
    // Well-formed digits can still be out of range, such as month 13 or hour 25, which makes the
    // result false.
    return date.isValid() && time.isValid();
}

QString floatToString(double value, const FormatSettings& settings) {
    if (std::isnan(value) || std::isinf(value)) return QString::number(value);
    QString s = QString::number(value, 'g', 15);
    // Exponent form is replaced by fixed notation with six decimals, so 1e-7 prints as 0.000000.
    if (s.contains(QLatin1Char('e'))) s = QString::number(value, 'f', 6);
    s.replace(QLatin1Char('.'), settings.decimalSeparator);
    return s;
}

bool tryStrToFloat(const QString& text, double& out, const FormatSettings& settings) {
    QString s = text.trimmed();
    if (s.isEmpty()) return false;
    // Only the configured separator becomes a dot and a dot already there stays, so with the comma
    // setting both "1,5" and "1.5" read as 1.5.
    s.replace(settings.decimalSeparator, QLatin1Char('.'));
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

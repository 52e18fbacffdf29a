#pragma once

#include <QChar>
#include <QDateTime>
#include <QString>

namespace zelta {

// The module's formatting settings: the short date format is set at load;
// the separators follow the machine's regional settings.
struct FormatSettings {
    QString shortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString longTimeFormat = QStringLiteral("hh:nn:ss");
    QChar decimalSeparator = QLatin1Char(',');
    QChar thousandSeparator = QLatin1Char('.');
    QChar dateSeparator = QLatin1Char('/');
};

// The default formats with the machine's separators.
FormatSettings systemFormatSettings();

// The formatting settings of the program or module that asks. Inline on
// purpose: the module is built with its inline functions hidden, so what it
// sets at load is its own and never changes the host's (the host keeps the
// settings it shares with this library). The functions below take the
// caller's settings for the same reason.
inline FormatSettings& formatSettings() {
    static FormatSettings settings = systemFormatSettings();
    return settings;
}

// Formats a date with a Delphi-style pattern (dd, mm, yyyy, hh, nn, ss; each
// "/" is the date separator).
QString formatDateTime(const QString& pattern, const QDateTime& value,
                       const FormatSettings& settings = formatSettings());
QString formatDateTime(const QString& pattern, const QDate& date, const QTime& time,
                       const FormatSettings& settings = formatSettings());
QString dateTimeToString(const QDateTime& value, const FormatSettings& settings = formatSettings());
QString dateTimeToString(const QDate& date, const QTime& time,
                         const FormatSettings& settings = formatSettings());
// Reads "yyyy-MM-dd[ HH:mm:ss]" (how dates are stored) without going through
// time-zone rules; false when the text is not in that form.
bool parseStoredDateTime(const QString& text, QDate& date, QTime& time);
QString floatToString(double value, const FormatSettings& settings = formatSettings());
// Reads a number written with either separator; false when it is not one.
bool tryStrToFloat(const QString& text, double& out,
                   const FormatSettings& settings = formatSettings());
bool tryStrToInt(const QString& text, int& out);

} // namespace zelta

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

FormatSettings& formatSettings();

// Formats a date with a Delphi-style pattern (dd, mm, yyyy, hh, nn, ss; each
// "/" is the date separator).
QString formatDateTime(const QString& pattern, const QDateTime& value);
QString formatDateTime(const QString& pattern, const QDate& date, const QTime& time);
QString dateTimeToString(const QDateTime& value);
QString dateTimeToString(const QDate& date, const QTime& time);
// Reads "yyyy-MM-dd[ HH:mm:ss]" (how dates are stored) without going through
// time-zone rules; false when the text is not in that form.
bool parseStoredDateTime(const QString& text, QDate& date, QTime& time);
QString floatToString(double value);
// Reads a number written with either separator; false when it is not one.
bool tryStrToFloat(const QString& text, double& out);
bool tryStrToInt(const QString& text, int& out);

} // namespace zelta

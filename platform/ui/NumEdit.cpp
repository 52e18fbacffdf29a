/*
 * A line edit for numbers written with a comma as decimal separator and dots as thousands
 * separator. keyPressEvent lets through only digits, one comma and a leading minus. On leaving,
 * focusOutEvent rewrites the text through formatText, which rounds and pads on the digit strings
 * that digitsOf and plusOne produce, so no floating-point step changes them. value() gives a
 * double, while asInteger reads the whole digits exactly. OnChange, OnEnter and OnExit run through
 * Application::run.
 */
#include "platform/ui/NumEdit.h"

#include "platform/core/Formats.h"
#include "platform/ui/Application.h"

#include <QKeyEvent>
#include <cmath>

namespace zelta::ui {

NumEdit::NumEdit(QWidget* parent, const QString& name) : QLineEdit(parent) {
    setObjectName(name);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setText(format(0));
    // Connected after the first setText, so the initial "0" fires no OnChange; every later setText
    // (setValue, the reformat on focus out) does fire it.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange) Application::run(this, [this] { OnChange(this); });
    });
}

void NumEdit::setDecimals(int decimals) {
    // Negative counts become 0; the current text is reshown at once with the new number of
    // decimals.
    m_decimals = std::max(0, decimals);
    setText(formatText(text()));
}

void NumEdit::setThousandSeparator(bool on) {
    m_thousands = on;
    setText(formatText(text()));
}

double NumEdit::value() const {
    QString digits;
    for (QChar c : text()) {
        if (c.isDigit())
            digits += c;
        else if (c == QLatin1Char(','))
            digits += QLatin1Char('.'); // the decimal separator
        else if (c == QLatin1Char('-'))
            digits += c;
    }
    bool ok = false;
    const double v = digits.toDouble(&ok);
    return ok ? v : 0.0;
}

void NumEdit::setValue(double value) {
    setText(format(value));
}

namespace {

// A number as typed: its sign, whole digits and decimal digits (the comma
// is the decimal separator; dots, the thousands separator, are skipped).
struct Digits {
    bool negative = false;
    QString whole, fraction;
};

// Characters other than digits, comma and minus are ignored; any comma switches later digits to
// the fraction, and a minus anywhere makes the number negative.
Digits digitsOf(const QString& text) {
    Digits d;
    bool inFraction = false;
    for (QChar c : text) {
        if (c.isDigit())
            (inFraction ? d.fraction : d.whole) += c;
        else if (c == QLatin1Char(','))
            inFraction = true;
        else if (c == QLatin1Char('-'))
            d.negative = true;
    }
    return d;
}

// Adds one to a string of decimal digits.
QString plusOne(QString digits) {
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != QLatin1Char('9')) {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
        digits[i] = QLatin1Char('0');
    }
    // Every digit was 9 and carried: "999" becomes "1000".
    return QLatin1Char('1') + digits;
}

} // namespace

QString NumEdit::formatText(const QString& text) const {
    Digits d = digitsOf(text);
    // Rounded half up to the edit's decimals, on the digits themselves.
    if (d.fraction.size() > m_decimals) {
        // The first dropped digit decides the rounding; with 2 decimals, "1999,996" becomes
        // whole+fraction "199999", plus one "200000", split back into "2000" and "00".
        const bool up = d.fraction.at(m_decimals) >= QLatin1Char('5');
        d.fraction.truncate(m_decimals);
        if (up) {
            const QString joined = plusOne(d.whole + d.fraction);
            d.whole = joined.left(joined.size() - m_decimals);
            d.fraction = joined.right(m_decimals);
        }
    }
    // Short fractions are padded with zeros: "5,1" with 2 decimals becomes "5,10".
    d.fraction = d.fraction.leftJustified(m_decimals, QLatin1Char('0'));
    qsizetype lead = 0;
    // Leading zeros are stripped but one digit is always kept: "007" gives "7", "000" gives "0".
    while (lead < d.whole.size() - 1 && d.whole.at(lead) == QLatin1Char('0'))
        ++lead;
    QString intPart = d.whole.isEmpty() ? QStringLiteral("0") : d.whole.mid(lead);
    // A value that rounds to all zeros is shown without a minus, so "-0,001" with 2 decimals
    // becomes "0,00".
    const bool zero =
        intPart == QLatin1String("0") && d.fraction.count(QLatin1Char('0')) == d.fraction.size();
    if (m_thousands)
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, QLatin1Char('.'));
    QString out = (d.negative && !zero ? QStringLiteral("-") : QString()) + intPart;
    if (m_decimals > 0) out += QLatin1Char(',') + d.fraction;
    return out;
}

QString NumEdit::format(double v) const {
    // Comma decimals, as the module's number format; the digits of the
    // value with more decimals than shown, rounded by formatText.
    QString s = QString::number(v, 'f', std::max(m_decimals, 6));
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return formatText(s);
}

qint64 NumEdit::asInteger(bool* ok) const {
    const Digits d = digitsOf(text());
    bool fits = false;
    // Decimals are ignored; toLongLong fails when the digits exceed 64 bits, and an empty whole
    // part counts as 0.
    qint64 v = d.whole.isEmpty() ? 0 : d.whole.toLongLong(&fits);
    if (d.whole.isEmpty()) fits = true;
    if (ok) *ok = fits;
    if (!fits) return 0;
    return d.negative ? -v : v;
}

void NumEdit::setAsInteger(qint64 value) {
    setText(formatText(QString::number(value)));
}

void NumEdit::keyPressEvent(QKeyEvent* e) {
    const QString t = e->text();
    if (t.size() == 1 && t[0].isPrint()) {
        const QChar c = t[0];
        const bool decimal = (c == QLatin1Char(',') || c == QLatin1Char('.')) && m_decimals > 0 &&
                             !text().contains(QLatin1Char(','));
        const bool minus = c == QLatin1Char('-') && m_negative && cursorPosition() == 0 &&
                           !text().startsWith(QLatin1Char('-'));
        // Printable characters other than these are swallowed; keys without printable text
        // (arrows, backspace) reach QLineEdit.
        if (!c.isDigit() && !decimal && !minus) {
            e->accept(); // anything else is refused silently
            return;
        }
        // Either ',' or '.' inserts a comma, the only decimal separator the edit reads.
        if (decimal) {
            insert(QStringLiteral(","));
            e->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

void NumEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    if (OnEnter) Application::run(this, [this] { OnEnter(this); });
}

void NumEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // Reformatted before OnExit, so the handler sees the shown form.
    setText(formatText(text()));
    if (OnExit) Application::run(this, [this] { OnExit(this); });
}

} // namespace zelta::ui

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
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange) Application::run(this, [this] { OnChange(this); });
    });
}

void NumEdit::setDecimals(int decimals) {
    const double v = value();
    m_decimals = std::max(0, decimals);
    setText(format(v));
}

void NumEdit::setThousandSeparator(bool on) {
    const double v = value();
    m_thousands = on;
    setText(format(v));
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

QString NumEdit::format(double v) const {
    // Comma decimals and dot thousands, as the module's number format.
    QString s = QString::number(std::fabs(v), 'f', m_decimals);
    QString intPart = s.section(QLatin1Char('.'), 0, 0);
    const QString frac = m_decimals > 0 ? s.section(QLatin1Char('.'), 1, 1) : QString();
    if (m_thousands)
        for (int i = static_cast<int>(intPart.size()) - 3; i > 0; i -= 3)
            intPart.insert(i, QLatin1Char('.'));
    QString out = (v < 0 ? QStringLiteral("-") : QString()) + intPart;
    if (m_decimals > 0) out += QLatin1Char(',') + frac;
    return out;
}

void NumEdit::keyPressEvent(QKeyEvent* e) {
    const QString t = e->text();
    if (t.size() == 1 && t[0].isPrint()) {
        const QChar c = t[0];
        const bool decimal = (c == QLatin1Char(',') || c == QLatin1Char('.')) && m_decimals > 0 &&
                             !text().contains(QLatin1Char(','));
        const bool minus = c == QLatin1Char('-') && m_negative && cursorPosition() == 0 &&
                           !text().startsWith(QLatin1Char('-'));
        if (!c.isDigit() && !decimal && !minus) {
            e->accept(); // anything else is refused silently
            return;
        }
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
    setText(format(value()));
    if (OnExit) Application::run(this, [this] { OnExit(this); });
}

} // namespace zelta::ui

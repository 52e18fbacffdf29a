#pragma once

#include "platform/ui/Form.h"

#include <QLineEdit>

namespace zelta::ui {

// A numeric edit: only digits (and one decimal separator when decimals > 0,
// a leading minus when negatives are allowed); on leaving, the number typed
// is shown with its decimals and, if set, the thousands separator. The digits
// are kept as typed, never passed through a floating-point value: a long
// number or an identifier reads back exactly.
class NumEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit NumEdit(QWidget* parent = nullptr, const QString& name = QString());

    int decimals() const { return m_decimals; }
    void setDecimals(int decimals);
    bool thousandSeparator() const { return m_thousands; }
    void setThousandSeparator(bool on);
    bool allowNegative() const { return m_negative; }
    void setAllowNegative(bool on) { m_negative = on; }
    double value() const;
    void setValue(double value);
    // The whole part, exactly; `ok` (when given) is false when it does not
    // fit in 64 bits, and the result is then 0.
    qint64 asInteger(bool* ok = nullptr) const;
    void setAsInteger(qint64 value);

    NotifyEvent OnChange, OnEnter, OnExit;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    QString format(double v) const;
    // The text typed, shown with this edit's decimals and separators.
    QString formatText(const QString& text) const;
    int m_decimals = 0;
    bool m_thousands = false;
    bool m_negative = false;
};

} // namespace zelta::ui

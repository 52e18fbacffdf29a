#pragma once

#include "platform/ui/Form.h"

#include <QAbstractButton>
#include <QIcon>

namespace zelta::ui {

// A flat toolbar button: a glyph above a bold navy caption whose "&" marks
// the Alt accelerator, a hint, and a click slot run through
// Application::run. click() runs the slot directly (menu items use it, so a
// descendant's handler runs from the menu as well).
class SpeedButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SpeedButton(QWidget* parent = nullptr, const QString& name = QString());

    QString caption() const { return text(); }
    void setCaption(const QString& caption) { setText(caption); }
    QString hint() const { return m_hint; }
    void setHint(const QString& hint);
    bool showHint() const { return m_showHint; }
    void setShowHint(bool on);
    // One of the module's glyph names (see Glyphs.h), or any icon.
    void setGlyph(const QString& name);
    void setGlyph(const QIcon& icon) {
        setIcon(icon);
        update();
    }
    QString glyphName() const { return m_glyphName; }
    bool flat() const { return m_flat; }
    void setFlat(bool on) {
        m_flat = on;
        update();
    }

    NotifyEvent OnClick;
    void click();

    QSize sizeHint() const override { return {65, 26}; }
    QSize minimumSizeHint() const override { return {65, 26}; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    bool event(QEvent* e) override;

private:
    QString m_hint, m_glyphName;
    bool m_showHint = false;
    bool m_flat = true;
    bool m_hover = false;
};

} // namespace zelta::ui

#pragma once

#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zelta::ui {

// A plain panel: a background colour, an optional lowered bevel, and a
// vertical layout its children stack in (top-aligned parts first).
class Panel : public QFrame {
    Q_OBJECT
public:
    explicit Panel(QWidget* parent = nullptr, const QString& name = QString());
    void setColor(const QColor& color);
    void setLoweredBevel(bool on);
    QVBoxLayout* stack() const { return m_layout; }

private:
    QVBoxLayout* m_layout;
};

// A horizontal rule: the line drawn under a toolbar.
class Bevel : public QWidget {
    Q_OBJECT
public:
    explicit Bevel(QWidget* parent = nullptr, const QString& name = QString());

protected:
    void paintEvent(QPaintEvent* e) override;
};

// A gap between toolbar buttons: blank, or a divider with a vertical line.
class ToolSeparator : public QWidget {
    Q_OBJECT
public:
    ToolSeparator(QWidget* parent, const QString& name, int width, bool divider);
    bool divider() const { return m_divider; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool m_divider;
};

// A white tool bar that lines up its buttons and gaps from the left.
class ToolBar : public QFrame {
    Q_OBJECT
public:
    explicit ToolBar(QWidget* parent = nullptr, const QString& name = QString());
    int buttonWidth() const { return m_buttonWidth; }
    void setButtonWidth(int w) { m_buttonWidth = w; }
    int buttonHeight() const { return m_buttonHeight; }
    void setButtonHeight(int h) { m_buttonHeight = h; }

    // Appends a control after the last one.
    void addControl(QWidget* control);
    ToolSeparator* addSeparator(const QString& name, int width = 5);
    ToolSeparator* addDivider(const QString& name, int width = 8);

private:
    QHBoxLayout* m_layout;
    int m_buttonWidth = 70;
    int m_buttonHeight = 26;
};

} // namespace zelta::ui

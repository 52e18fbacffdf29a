/*
 * Provides the window's plain building blocks. Panel stacks children vertically with no margins or
 * spacing, Bevel draws a lowered rule 3 pixels tall, and ToolSeparator leaves a blank gap or draws
 * a vertical divider. ToolBar lines its controls up from the left on a white background. The
 * stretch added in ToolBar's constructor stays the last layout item, and addControl inserts each
 * control before it, so every control packs toward the left.
 */
#include "platform/ui/ToolBar.h"

#include <QPainter>

namespace zelta::ui {

Panel::Panel(QWidget* parent, const QString& name)
    : QFrame(parent), m_layout(new QVBoxLayout(this)) {
    setObjectName(name);
    setFrameShape(QFrame::NoFrame);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void Panel::setColor(const QColor& color) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
    // The palette's Window colour is painted only when auto-fill is on.
    setAutoFillBackground(true);
}

void Panel::setLoweredBevel(bool on) {
    setFrameShape(on ? QFrame::Panel : QFrame::NoFrame);
    // The sunken shadow shows only with the Panel shape; with NoFrame nothing is drawn, whatever
    // the shadow.
    setFrameShadow(QFrame::Sunken);
}

Bevel::Bevel(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
    setFixedHeight(3);
}

void Bevel::paintEvent(QPaintEvent*) {
    // A lowered line along the bottom of its 3 pixels: shadow over highlight.
    QPainter p(this);
    p.setPen(QColor(0xa0, 0xa0, 0xa0));
    // With the fixed height of 3, the shadow sits on row 1, the highlight on row 2, and row 0
    // stays blank.
    p.drawLine(0, height() - 2, width(), height() - 2);
    p.setPen(Qt::white);
    p.drawLine(0, height() - 1, width(), height() - 1);
}

ToolSeparator::ToolSeparator(QWidget* parent, const QString& name, int width, bool divider)
    : QWidget(parent), m_divider(divider) {
    setObjectName(name);
    setFixedWidth(width);
}

void ToolSeparator::paintEvent(QPaintEvent*) {
    if (!m_divider) return;
    QPainter p(this);
    // For a width of 8, x is 3: grey at column 3, white at column 4. Both lines stop 3 pixels
    // short of the top and bottom edges.
    const int x = width() / 2 - 1;
    p.setPen(QColor(0xc0, 0xc0, 0xc0));
    p.drawLine(x, 3, x, height() - 4);
    p.setPen(Qt::white);
    p.drawLine(x + 1, 3, x + 1, height() - 4);
}

ToolBar::ToolBar(QWidget* parent, const QString& name)
    : QFrame(parent), m_layout(new QHBoxLayout(this)) {
    setObjectName(name);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    m_layout->setContentsMargins(0, 2, 0, 2);
    m_layout->setSpacing(0);
    // This stretch must remain the last item, because addControl inserts at count() - 1.
    m_layout->addStretch();
}

void ToolBar::addControl(QWidget* control) {
    control->setParent(this);
    // count() - 1 is the stretch's position, so the new control lands after the last control and
    // before the stretch.
    m_layout->insertWidget(m_layout->count() - 1, control, 0, Qt::AlignVCenter);
}

ToolSeparator* ToolBar::addSeparator(const QString& name, int width) {
    auto* s = new ToolSeparator(this, name, width, false);
    // The height is read when the separator is made, so a later setButtonHeight does not resize
    // existing separators.
    s->setFixedHeight(m_buttonHeight);
    addControl(s);
    return s;
}

ToolSeparator* ToolBar::addDivider(const QString& name, int width) {
    auto* s = new ToolSeparator(this, name, width, true);
    s->setFixedHeight(m_buttonHeight);
    addControl(s);
    return s;
}

} // namespace zelta::ui

#include "platform/ui/SpeedButton.h"

#include "platform/ui/Application.h"
#include "platform/ui/Glyphs.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

namespace zelta::ui {

SpeedButton::SpeedButton(QWidget* parent, const QString& name) : QAbstractButton(parent) {
    setObjectName(name);
    setFixedSize(65, 26);
    setFocusPolicy(Qt::NoFocus); // a speed button never takes the focus
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    f.setBold(true);
    setFont(f);
    setIconSize(QSize(14, 14));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (OnClick) Application::run(this, [this] { OnClick(this); });
    });
}

void SpeedButton::setHint(const QString& hint) {
    m_hint = hint;
    setToolTip(m_showHint ? hint : QString());
}

void SpeedButton::setShowHint(bool on) {
    m_showHint = on;
    setToolTip(on ? m_hint : QString());
}

void SpeedButton::setGlyph(const QString& name) {
    m_glyphName = name;
    setIcon(glyph(name));
    update();
}

void SpeedButton::click() {
    if (OnClick) OnClick(this);
}

bool SpeedButton::event(QEvent* e) {
    // The translator sets hints as tool tips; keep them as the hint text.
    if (e->type() == QEvent::ToolTipChange && !toolTip().isEmpty()) m_hint = toolTip();
    // A window closed by a click on its own button never tells the button
    // that the mouse left: the next showing starts without the hover frame,
    // which the next time the mouse enters puts back.
    if (e->type() == QEvent::Hide || e->type() == QEvent::Show) m_hover = false;
    return QAbstractButton::event(e);
}

void SpeedButton::enterEvent(QEnterEvent* e) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(e);
}

void SpeedButton::leaveEvent(QEvent* e) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void SpeedButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    const bool enabled = isEnabled();
    if (isDown() && enabled) {
        p.fillRect(r, QColor(0xdc, 0xe4, 0xf0));
        p.setPen(QColor(0x80, 0x90, 0xa8));
        p.drawRect(r.adjusted(0, 0, -1, -1));
    } else if ((m_hover && enabled) || !m_flat) {
        p.setPen(QColor(0xb0, 0xbc, 0xcc));
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    const int shift = isDown() ? 1 : 0;
    p.setFont(font());
    p.setPen(enabled ? QColor(0x00, 0x00, 0x80) : QColor(0x9a, 0x9a, 0x9a));
    if (icon().isNull()) {
        // A caption alone sits on the button's centre line.
        style()->drawItemText(&p, r.translated(shift, shift),
                              Qt::AlignCenter | Qt::TextShowMnemonic, palette(), true, text());
        return;
    }
    const QSize is = iconSize();
    // Glyph over caption, the pair centred in a tall button (at the top, one
    // pixel down, in the standard 26-pixel one).
    const int block = is.height() + fontMetrics().height() - 2;
    const int top = std::max(1, (r.height() - block) / 2);
    const QRect glyphRect((r.width() - is.width()) / 2 + shift, top + shift, is.width(),
                          is.height());
    icon().paint(&p, glyphRect, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
    p.setFont(font());
    p.setPen(enabled ? QColor(0x00, 0x00, 0x80) : QColor(0x9a, 0x9a, 0x9a));
    const QRect textRect(shift, glyphRect.bottom() - 1 + shift, r.width(),
                         r.height() - glyphRect.bottom() + 1);
    style()->drawItemText(&p, textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic,
                          palette(), true, text());
}

} // namespace zelta::ui

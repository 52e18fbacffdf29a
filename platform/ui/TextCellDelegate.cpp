/*
 * Paints item-view cells, either along its own short path or through the style's CE_ItemViewItem
 * control. paint fills the style option for the index and then tries paintPlainText. That path
 * accepts only a left-to-right Fusion-style cell that is not being edited, has no check box, icon
 * or wrapping, and has one line of text that fits. It shapes the text once, then draws the item
 * panel, the text in the palette colour for the cell's state, and the focus frame. A refused cell
 * has had nothing drawn, and the style draws it whole.
 */
#include "platform/ui/TextCellDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace zelta::ui {

namespace {

// The shortcut repeats what Qt's common style does for an item: only the
// styles that draw items through it (Fusion, the default here) may take it.
bool drawsItemsLikeTheCommonStyle(const QStyle* style) {
    const char* name = style->metaObject()->className();
    // className is the most-derived class, so a style subclassed from Fusion does not match and
    // takes the style's path.
    return qstrcmp(name, "QFusionStyle") == 0;
}

QStyle* styleOf(const QStyleOptionViewItem& opt) {
    // An option with no widget falls back to the application's style.
    return opt.widget ? opt.widget->style() : QApplication::style();
}

bool isOneLine(const QString& text) {
    // Any line or paragraph break means more than one line, which the short path does not lay out.
    for (QChar c : text)
        if (c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    return true;
}

} // namespace

bool TextCellDelegate::paintPlainText(QPainter* p, const QStyleOptionViewItem& opt) {
    const QWidget* widget = opt.widget;
    QStyle* style = styleOf(opt);
    constexpr auto extras = QStyleOptionViewItem::HasCheckIndicator |
                            QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::WrapText;
    if (!drawsItemsLikeTheCommonStyle(style) || (opt.features & extras) ||
        (opt.state & QStyle::State_Editing) || opt.direction != Qt::LeftToRight ||
        !isOneLine(opt.text))
        return false;

    // Without an icon or a check box the text takes the whole cell; the
    // style keeps a margin on either side.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    // For example, a focus-frame margin of 2 gives margin 3, so a 100-pixel cell leaves a 94-pixel
    // text rectangle.
    const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
    QTextOption textOption;
    // Text wraps only at explicit breaks, and there are none here, so the first line holds all of
    // the text and its natural width shows whether it fits.
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(opt.direction);
    textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
    // An empty cell has only its background (and focus) to draw.
    const bool hasText = !opt.text.isEmpty();
    QTextLayout layout(opt.text, opt.font);
    layout.setTextOption(textOption);
    // Kept after the layout ends, so drawing does not shape the text again.
    layout.setCacheEnabled(true);
    if (hasText) {
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(textRect.width());
        line.setPosition(QPointF(0, 0));
        const bool fits =
            !layout.createLine().isValid() && line.naturalTextWidth() <= textRect.width();
        layout.endLayout();
        // The painter has not been touched yet, so refusing here leaves nothing half drawn.
        if (!fits) return false;
    }

    p->save();
    // Joins any existing clip with the cell, so the panel, text and focus frame cannot spill onto
    // neighbouring cells.
    const QRegion clip = p->hasClipping() ? (p->clipRegion() & opt.rect) : QRegion(opt.rect);
    p->setClipRegion(clip);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, p, widget);
    QPalette::ColorGroup cg =
        opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    // An enabled cell in a window that is not active takes the Inactive colour group.
    if (cg == QPalette::Normal && !(opt.state & QStyle::State_Active)) cg = QPalette::Inactive;
    if (hasText) {
        p->setPen(opt.palette.color(
            cg, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        const QRect placed = QStyle::alignedRect(Qt::LeftToRight, opt.displayAlignment,
                                                 layout.boundingRect().size().toSize(), textRect);
        layout.draw(p, QPointF(textRect.x(), placed.top()));
    }
    if (opt.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Copies only the base QStyleOption part (state, rect, palette, direction) into the focus
        // option.
        focus.QStyleOption::operator=(opt);
        focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, widget);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        const QPalette::ColorGroup fg =
            opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        focus.backgroundColor = opt.palette.color(
            fg, opt.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, p, widget);
    }
    p->restore();
    return true;
}

void TextCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Any cell the short path refuses is drawn entirely by the style.
    if (!paintPlainText(painter, opt))
        styleOf(opt)->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
}

} // namespace zelta::ui

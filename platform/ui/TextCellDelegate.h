#pragma once

#include <QStyledItemDelegate>

namespace zelta::ui {

// Draws the grids' cells exactly as Qt's item delegate does, with one text
// layout for a cell whose one line of text fits instead of the three the
// style makes (size, elision, drawing). Any other cell (an icon, a check
// box, wrapped or elided text, an open editor, a style of another kind) is
// drawn by the style itself.
class TextCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // Draws one cell the short way; false, having drawn nothing, when the
    // cell is not one it may draw.
    static bool paintPlainText(QPainter* painter, const QStyleOptionViewItem& option);
};

} // namespace zelta::ui

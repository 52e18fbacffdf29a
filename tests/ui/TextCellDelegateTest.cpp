// The grids' short way of drawing a cell must give the very pixels the
// style gives, and must leave every cell it cannot draw that way alone.
#include "platform/ui/TextCellDelegate.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QTableView>
#include <gtest/gtest.h>
#include <memory>

using namespace zelta::ui;

namespace {

// One case of the table: shortWay is the value paintPlainText is expected to return for the cell,
// and the image is compared with the style's drawing only when it returns true.
struct Cell {
    const char* name;
    QString text;
    Qt::Alignment alignment;
    QStyle::State extraState;
    QStyleOptionViewItem::ViewItemFeatures features;
    bool shortWay; // drawn without the style's own item drawing
};

// Both paths paint onto a fresh white image of the same size, so any pixel difference comes from
// the drawing itself. taken is written only on the short way, which is why the style path may be
// given nullptr.
QImage draw(const QStyleOptionViewItem& opt, bool shortWay, bool* taken) {
    // With the rect at (2,2) and sized 121x19, the image is 125x23, which leaves a two-pixel
    // border on every side, so a path that paints outside the cell also shows up in the
    // comparison.
    QImage image(opt.rect.size() + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    if (shortWay)
        *taken = TextCellDelegate::paintPlainText(&p, opt);
    else
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, &p, opt.widget);
    return image;
}

TEST(TextCellDelegate, DrawsWhatTheStyleDrawsAndLeavesTheRestToIt) {
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_TRUE(fusion);
    QTableView view;
    view.setStyle(fusion.get());
    // A fixed font and pixel size make both paths lay out the same glyphs. opt.fontMetrics is set
    // from the same font below.
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);

    const auto left = Qt::AlignLeft | Qt::AlignVCenter;
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    const auto centre = Qt::AlignCenter;
    const QStyle::State none;
    const QStyleOptionViewItem::ViewItemFeatures plain;
    // The short way is expected to take one-line text that fits the 121-pixel cell, in any
    // alignment, selection, focus or active state, and empty cells. It is expected to decline text
    // that would need eliding, text with a line break, wrapping, a check indicator and editing.
    const Cell cells[] = {
        {"left", QStringLiteral("Rodoviária"), left, none, plain, true},
        {"right", QStringLiteral("42"), right, none, plain, true},
        {"centred", QStringLiteral("Expedição"), centre, none, plain, true},
        {"top", QStringLiteral("Topo"), Qt::AlignLeft | Qt::AlignTop, none, plain, true},
        {"selected", QStringLiteral("Selecionada"), left, QStyle::State_Selected, plain, true},
        {"focused", QStringLiteral("Com foco"), left,
         QStyle::State_Selected | QStyle::State_HasFocus, plain, true},
        {"inactive window", QStringLiteral("Inativa"), left, QStyle::State_Selected, plain, true},
        {"too long", QString(80, QLatin1Char('W')), left, none, plain, false},
        {"two lines", QStringLiteral("uma\nduas"), left, none, plain, false},
        {"empty", QString(), left, none, plain, true},
        {"empty with focus", QString(), left, QStyle::State_HasFocus, plain, true},
        {"wrapped", QStringLiteral("quebra"), left, none, QStyleOptionViewItem::WrapText, false},
        {"check box", QStringLiteral("marca"), left, none, QStyleOptionViewItem::HasCheckIndicator,
         false},
        {"editing", QStringLiteral("editando"), left, QStyle::State_Editing, plain, false},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.name);
        QStyleOptionViewItem opt;
        opt.initFrom(&view);
        opt.widget = &view;
        opt.rect = QRect(2, 2, 121, 19);
        opt.font = font;
        opt.fontMetrics = QFontMetrics(font);
        opt.text = c.text;
        opt.displayAlignment = c.alignment;
        opt.textElideMode = Qt::ElideRight;
        opt.features = c.features;
        // HasDisplay is set only when there is text, so the two empty cases are cells without a
        // display role.
        if (!c.text.isEmpty()) opt.features |= QStyleOptionViewItem::HasDisplay;
        opt.state = QStyle::State_Enabled | c.extraState;
        // The inactive case is picked out by its name: without State_Active, a selected cell is
        // painted in the palette's inactive colours.
        if (qstrcmp(c.name, "inactive window") != 0) opt.state |= QStyle::State_Active;
        if (c.features & QStyleOptionViewItem::HasCheckIndicator) opt.checkState = Qt::Checked;

        bool taken = false;
        const QImage shortImage = draw(opt, true, &taken);
        EXPECT_EQ(taken, c.shortWay);
        // When the short way declines, only the refusal is checked, because the cell is then left
        // for the style to draw.
        if (taken) {
            EXPECT_TRUE(shortImage == draw(opt, false, nullptr));
        }
    }

    // Another kind of style draws its own items.
    std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    ASSERT_TRUE(windows);
    view.setStyle(windows.get());
    QStyleOptionViewItem opt;
    opt.initFrom(&view);
    opt.widget = &view;
    opt.rect = QRect(2, 2, 121, 19);
    opt.text = QStringLiteral("curto");
    opt.features = QStyleOptionViewItem::HasDisplay;
    // taken starts as true, so the check below proves that paintPlainText itself reported the
    // refusal.
    bool taken = true;
    draw(opt, true, &taken);
    EXPECT_FALSE(taken);
    // The view returns to the application style before windows, which is declared after the view,
    // is destroyed.
    view.setStyle(nullptr);
}

} // namespace

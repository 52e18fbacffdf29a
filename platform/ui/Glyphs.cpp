/*
 * Draws the toolbar glyphs with QPainter rather than loading images. Each listed name is painted
 * as vector shapes on a 16-unit grid, then rendered into transparent pixmaps at 16, 24 and 32
 * pixels, in an enabled and a greyed palette. The resulting icon is cached by name. Unknown names
 * are turned away before any drawing or caching, so the cache only ever holds listed glyphs.
 */
#include "platform/ui/Glyphs.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace zelta::ui {

namespace {

// Drawn on a 16 × 16 grid; the painter is scaled for larger sizes.
void draw(QPainter& p, const QString& name, bool enabled) {
    // Each colour has a greyed counterpart chosen by `enabled`, so the disabled pixmaps reuse the
    // same shapes with no separate drawing code.
    const QColor ink = enabled ? QColor(0x1f, 0x3a, 0x68) : QColor(0xa0, 0xa0, 0xa0);
    const QColor accent = enabled ? QColor(0x2e, 0x8b, 0x57) : QColor(0xb8, 0xb8, 0xb8);
    const QColor danger = enabled ? QColor(0xc0, 0x30, 0x30) : QColor(0xb0, 0xb0, 0xb0);
    const QColor paper = enabled ? QColor(0xff, 0xff, 0xff) : QColor(0xf0, 0xf0, 0xf0);
    const QColor warm = enabled ? QColor(0xe8, 0xa3, 0x17) : QColor(0xc8, 0xc8, 0xc8);
    // The default pen for shapes that don't set their own; round caps and joins soften the thin
    // strokes once the painter is scaled up.
    QPen pen(ink, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);

    // The dog-eared sheet shared by novo, altera and exclui: a filled outline with its top-right
    // corner cut, then the fold drawn unfilled. The brush is reset afterwards, so later shapes
    // start unfilled.
    auto page = [&] {
        QPainterPath path;
        path.moveTo(3.5, 1.5);
        path.lineTo(9.5, 1.5);
        path.lineTo(12.5, 4.5);
        path.lineTo(12.5, 14.5);
        path.lineTo(3.5, 14.5);
        path.closeSubpath();
        p.setBrush(paper);
        p.drawPath(path);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(9.5, 1.5), QPointF(9.5, 4.5), QPointF(12.5, 4.5)}));
    };

    // A name outside this chain draws nothing; glyph() keeps such names from reaching here by
    // checking known() first.
    if (name == QLatin1String("sair")) {
        p.setBrush(paper);
        p.drawRect(QRectF(2.5, 1.5, 7, 13));
        p.setBrush(warm);
        p.drawEllipse(QPointF(7.5, 8.5), 0.8, 0.8);
        p.setPen(QPen(danger, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(9.5, 8), QPointF(15, 8));
        p.drawPolyline(QPolygonF({QPointF(12.5, 5.5), QPointF(15, 8), QPointF(12.5, 10.5)}));
    } else if (name == QLatin1String("novo")) {
        // The plus reaches 15 on both axes, so it sits over the page's lower-right corner and
        // crosses the sheet's edge at 12.5.
        page();
        p.setPen(QPen(accent, 2.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 9), QPointF(12, 15));
        p.drawLine(QPointF(9, 12), QPointF(15, 12));
    } else if (name == QLatin1String("altera")) {
        page();
        p.setPen(QPen(ink, 1.0));
        p.setBrush(warm);
        QPolygonF pencil({QPointF(7, 13), QPointF(8, 10), QPointF(14, 4), QPointF(15.5, 5.5),
                          QPointF(9.5, 11.5)});
        p.drawPolygon(pencil);
    } else if (name == QLatin1String("exclui")) {
        page();
        p.setPen(QPen(danger, 2.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
        p.drawLine(QPointF(14.5, 9.5), QPointF(9.5, 14.5));
    } else if (name == QLatin1String("localiza") || name == QLatin1String("pesquisa")) {
        // pesquisa adds three short lines at the left, then draws the same magnifier as localiza.
        if (name == QLatin1String("pesquisa")) {
            p.drawLine(QPointF(1.5, 3.5), QPointF(5.5, 3.5));
            p.drawLine(QPointF(1.5, 6.5), QPointF(4.5, 6.5));
            p.drawLine(QPointF(1.5, 9.5), QPointF(4.5, 9.5));
        }
        p.setBrush(enabled ? QColor(0xdd, 0xee, 0xff) : paper);
        p.drawEllipse(QPointF(9, 6.5), 4.2, 4.2);
        p.setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6.2, 9.6), QPointF(2.5, 14));
    } else if (name == QLatin1String("filtro")) {
        p.setBrush(enabled ? QColor(0xdd, 0xee, 0xff) : paper);
        QPolygonF funnel({QPointF(1.5, 2.5), QPointF(14.5, 2.5), QPointF(9.5, 8.5),
                          QPointF(9.5, 14), QPointF(6.5, 12.5), QPointF(6.5, 8.5)});
        p.drawPolygon(funnel);
    } else if (name == QLatin1String("imprime")) {
        p.setBrush(paper);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(enabled ? QColor(0xc8, 0xd0, 0xdc) : paper);
        p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1, 1);
        p.setBrush(paper);
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
        p.setPen(QPen(accent, 1.2));
        p.drawPoint(QPointF(12.5, 8.5));
    } else if (name == QLatin1String("grava")) {
        p.setBrush(enabled ? QColor(0x3a, 0x5f, 0x9e) : QColor(0xc0, 0xc0, 0xc0));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1, 1);
        p.setBrush(paper);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.drawRect(QRectF(3.5, 9.5, 9, 5));
    } else if (name == QLatin1String("ok")) {
        p.setPen(QPen(accent, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
    } else if (name == QLatin1String("cancela")) {
        p.setPen(QPen(danger, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    }
}

QPixmap render(const QString& name, int size, bool enabled) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // For size 32 the painter is scaled by 2, so the 16-unit drawing fills the pixmap; the
    // transparent fill keeps everything outside the shapes see-through.
    p.scale(size / 16.0, size / 16.0);
    draw(p, name, enabled);
    return pm;
}

// Lists the names draw() has a branch for; glyph() accepts only these.
const QStringList& known() {
    static const QStringList names{"sair",   "novo",    "altera", "exclui", "localiza", "pesquisa",
                                   "filtro", "imprime", "grava",  "ok",     "cancela"};
    return names;
}

} // namespace

QIcon glyph(const QString& name) {
    // Kept for the life of the process (never destroyed after the GUI is gone).
    static auto* cache = new QHash<QString, QIcon>;
    // Checked before the cache lookup, so unknown names never enter the cache and always give a
    // null icon.
    if (!known().contains(name)) return QIcon();
    auto it = cache->find(name);
    if (it != cache->end()) return *it;
    QIcon icon;
    // Three sizes let QIcon pick the nearest pixmap for the size asked for instead of scaling a
    // single one; each size gets both states.
    for (int size : {16, 24, 32}) {
        icon.addPixmap(render(name, size, true), QIcon::Normal);
        icon.addPixmap(render(name, size, false), QIcon::Disabled);
    }
    // The name may be text inside a module that is unloaded later: the cache
    // keeps its own copy.
    cache->insert(QString(name.constData(), name.size()), icon);
    return icon;
}

} // namespace zelta::ui

#include "platform/report/Page.h"

#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <mutex>

namespace zelta::report {

namespace {

// Metrics are taken on an image of 96 dots per inch, ten times enlarged.
constexpr double kMeasureScale = 10.0;

QImage& referenceDevice() {
    static QImage image = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        img.setDotsPerMeterX(3780);
        img.setDotsPerMeterY(3780);
        return img;
    }();
    return image;
}

double pxToMm(double px) {
    return px / kMeasureScale * 25.4 / referenceDevice().logicalDpiX();
}

double mmToPx(double mm) {
    return mm * kMeasureScale * referenceDevice().logicalDpiX() / 25.4;
}

// Glyphs and pen positions of a one-line text; false when the font lacks a
// character (then the text is drawn the ordinary way, with fallback fonts).
bool glyphsFor(const QRawFont& raw, const QString& text, QList<quint32>& glyphs,
               QList<QPointF>& positions) {
    for (const QChar ch : text)
        if (ch.isSurrogate() || ch.category() == QChar::Mark_NonSpacing) return false;
    glyphs = raw.glyphIndexesForString(text);
    if (glyphs.contains(0u)) return false;
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
    positions.resize(glyphs.size());
    QPointF pen;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        positions[i] = pen;
        pen += advances.value(i);
    }
    return true;
}

} // namespace

QStringList Page::texts() const {
    QStringList out;
    for (const DrawCommand& c : commands)
        if (c.kind == DrawCommand::Kind::Text) out << c.text;
    return out;
}

const DrawCommand* Page::findByName(const QString& name) const {
    for (const DrawCommand& c : commands)
        if (c.name == name) return &c;
    return nullptr;
}

void paintPage(QPainter& painter, const Page& page, double k, QPointF offset) {
    auto rect = [&](const QRectF& r) {
        return QRectF(offset.x() + r.x() * k, offset.y() + r.y() * k, r.width() * k,
                      r.height() * k);
    };
    auto point = [&](const QPointF& p) {
        return QPointF(offset.x() + p.x() * k, offset.y() + p.y() * k);
    };
    // Point sizes are turned into the device's own points so that a font
    // keeps its size in millimetres at any zoom.
    const double fontScale = 25.4 * k / painter.device()->logicalDpiY();
    // Hinting only helps on a pixel grid; paper gets the designed outlines.
    const bool vector = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Pdf;

    QFont designFont;
    bool haveFont = false;
    // Text goes out as glyph runs of the font at the device's size: the
    // values are plain text, and shaping each one again costs more than
    // drawing it.
    QRawFont raw;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    QGlyphRun run;
    QColor penColor;
    bool havePen = false;
    auto usePen = [&](const QColor& color) {
        if (!havePen || color != penColor) {
            painter.setPen(color);
            penColor = color;
            havePen = true;
        }
    };
    auto lineWidth = [&](double mm) { return (mm > 0 ? mm : 0.2) * k; };

    for (const DrawCommand& c : page.commands) {
        switch (c.kind) {
        case DrawCommand::Kind::Text: {
            if (!haveFont || !(c.font == designFont)) {
                QFont f = c.font;
                f.setPointSizeF(c.font.pointSizeF() * fontScale);
                if (vector) f.setHintingPreference(QFont::PreferNoHinting);
                f.setKerning(false);
                painter.setFont(f);
                raw = QRawFont::fromFont(f);
                if (raw.isValid()) raw.setPixelSize(c.font.pointSizeF() * 25.4 * k / 72.0);
                designFont = c.font;
                haveFont = true;
            }
            usePen(c.color);
            if (c.clip) {
                painter.save();
                painter.setClipRect(rect(c.rect), Qt::IntersectClip);
                painter.drawText(point(c.origin), c.text);
                painter.restore();
                havePen = false;
                haveFont = false;
            } else if (raw.isValid() && glyphsFor(raw, c.text, glyphs, positions)) {
                run.setRawFont(raw);
                run.setGlyphIndexes(glyphs);
                run.setPositions(positions);
                painter.drawGlyphRun(point(c.origin), run);
            } else {
                painter.drawText(point(c.origin), c.text);
            }
            break;
        }
        case DrawCommand::Kind::Line: {
            painter.setPen(QPen(c.color, lineWidth(c.penMm), Qt::SolidLine, Qt::FlatCap));
            havePen = false;
            painter.drawLine(point(c.rect.topLeft()), point(c.rect.bottomRight()));
            break;
        }
        case DrawCommand::Kind::Rect: {
            if (c.penMm > 0)
                painter.setPen(QPen(c.color, lineWidth(c.penMm)));
            else
                painter.setPen(Qt::NoPen);
            havePen = false;
            painter.setBrush(c.fill.isValid() ? QBrush(c.fill) : QBrush(Qt::NoBrush));
            painter.drawRect(rect(c.rect));
            painter.setBrush(Qt::NoBrush);
            break;
        }
        case DrawCommand::Kind::Image: {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            if (c.image) painter.drawImage(rect(c.rect), *c.image);
            painter.restore();
            havePen = false;
            haveFont = false;
            break;
        }
        case DrawCommand::Kind::CheckBox: {
            const QRectF r = rect(c.rect);
            painter.setPen(QPen(c.color, lineWidth(0.2)));
            havePen = false;
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r);
            if (c.checked) {
                QPainterPath tick;
                tick.moveTo(r.left() + r.width() * 0.2, r.top() + r.height() * 0.55);
                tick.lineTo(r.left() + r.width() * 0.42, r.top() + r.height() * 0.78);
                tick.lineTo(r.left() + r.width() * 0.82, r.top() + r.height() * 0.22);
                painter.setPen(
                    QPen(c.color, lineWidth(0.35), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                painter.drawPath(tick);
            }
            break;
        }
        }
    }
}

TextMeasure::Entry& TextMeasure::entry(const QFont& font) {
    if (m_last < m_keys.size() && m_keys[m_last] == font) return *m_cache[m_last];
    for (size_t i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i] == font) {
            m_last = i;
            return *m_cache[i];
        }
    }
    installFontSubstitutions(); // before the first font is resolved
    QFont reference = font;
    reference.setPointSizeF(font.pointSizeF() * kMeasureScale);
    // Paper has no pixel grid: unhinted outlines give the widths of print.
    reference.setHintingPreference(QFont::PreferNoHinting);
    // Reports draw without kerning (as the printers' text output of the
    // original platform did), so a text is as wide as its characters.
    reference.setKerning(false);
    m_last = m_keys.size();
    m_keys.push_back(font);
    m_cache.push_back(std::make_unique<Entry>(
        Entry{reference, QFontMetricsF(reference, &referenceDevice()), {}, {}}));
    return *m_cache.back();
}

double TextMeasure::width(const QFont& font, const QString& text) {
    Entry& e = entry(font);
    if (auto it = e.widths.constFind(text); it != e.widths.constEnd()) return *it;
    // Sums the characters' advances: a listing measures thousands of
    // values, and shaping each one costs more than the whole page layout.
    double px = 0;
    bool simple = true;
    for (const QChar ch : text) {
        if (ch.isSurrogate() || ch.category() == QChar::Mark_NonSpacing) {
            simple = false;
            break;
        }
        auto it = e.advances.constFind(ch.unicode());
        if (it == e.advances.constEnd())
            it = e.advances.insert(ch.unicode(), e.metrics.horizontalAdvance(ch));
        px += *it;
    }
    const double w = pxToMm(simple ? px : e.metrics.horizontalAdvance(text));
    if (e.widths.size() < 4096) e.widths.insert(text, w);
    return w;
}

double TextMeasure::ascent(const QFont& font) {
    return pxToMm(entry(font).metrics.ascent());
}

double TextMeasure::lineSpacing(const QFont& font) {
    return pxToMm(entry(font).metrics.lineSpacing());
}

QStringList TextMeasure::wrap(const QFont& font, const QString& text, double widthMm) {
    QStringList lines;
    const Entry& e = entry(font);
    const double limit = mmToPx(widthMm);
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (const QString& paragraph : normalized.split(QLatin1Char('\n'))) {
        if (paragraph.isEmpty()) {
            lines << QString();
            continue;
        }
        QTextLayout layout(paragraph, e.reference, &referenceDevice());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(limit);
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return lines;
}

void installFontSubstitutions() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Arial's metric twin first, then the narrow DejaVu cut, whose widths
        // come closest to the designed ones of the fonts that ship here.
        const QStringList sans{QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                               QStringLiteral("DejaVu Sans Condensed"),
                               QStringLiteral("DejaVu Sans")};
        for (const char* family : {"Arial", "MS Sans Serif", "Helvetica", "Tahoma", "Verdana"})
            QFont::insertSubstitutions(QString::fromLatin1(family), sans);
        const QStringList mono{QStringLiteral("Liberation Mono"),
                               QStringLiteral("DejaVu Sans Mono")};
        QFont::insertSubstitutions(QStringLiteral("Courier New"), mono);
    });
}

} // namespace zelta::report

#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <vector>

class QPainter;

namespace zelta::report {

// One thing to draw on a laid-out page. Geometry is in millimetres from the
// paper's top-left corner, so every device draws the same page at its own
// resolution.
struct DrawCommand {
    enum class Kind { Text, Line, Rect, Image, CheckBox };
    Kind kind = Kind::Text;
    QRectF rect;    // text: clip box; line: from top-left to bottom-right
    QPointF origin; // text: start of the baseline
    QString text;
    QFont font; // point size as designed
    QColor color = Qt::black;
    QColor fill;       // rect: fill colour (invalid: none)
    double penMm = 0;  // line / rect outline width (0: hairline)
    bool clip = false; // text wider than its box
    bool checked = false;
    std::shared_ptr<const QImage> image; // pictures only; most commands are text
    QString name;                        // object name of the printable that made it
};

// A page of a rendered report: paper size and what is drawn on it.
struct Page {
    int number = 0;
    QSizeF sizeMm;
    std::vector<DrawCommand> commands;

    // Texts of the page, in drawing order (for tests and searching).
    QStringList texts() const;
    const DrawCommand* findByName(const QString& name) const;
};

// Paints a page on any device. `dotsPerMm` is the scale of the painter's
// coordinates; `offset` is where the paper's corner lands, in those dots.
void paintPage(QPainter& painter, const Page& page, double dotsPerMm, QPointF offset = {});

// Measures text in millimetres, independent of any screen: metrics are taken
// at ten times the size and scaled back, so hinting does not skew them.
class TextMeasure {
public:
    double width(const QFont& font, const QString& text);
    double ascent(const QFont& font);
    double lineSpacing(const QFont& font);
    // Breaks a text at word boundaries (and at its line breaks) into lines
    // no wider than `widthMm`.
    QStringList wrap(const QFont& font, const QString& text, double widthMm);

private:
    struct Entry {
        QFont reference; // ten times the size
        QFontMetricsF metrics;
        QHash<QString, double> widths;    // listings repeat many values
        QHash<char16_t, double> advances; // px, per character
    };
    Entry& entry(const QFont& font);
    std::vector<std::unique_ptr<Entry>> m_cache;
    std::vector<QFont> m_keys;
    size_t m_last = 0;
};

// Maps the Windows font names the reports ask for to installed families.
void installFontSubstitutions();

} // namespace zelta::report

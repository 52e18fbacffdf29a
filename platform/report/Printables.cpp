/*
 * Turns each printable of a band into millimetre draw commands on the page being laid out. The
 * layouter first calls neededHeightMm to size the band for the current row, then calls layout with
 * the band's box on the page; box() converts the printable's report-unit position into that box.
 * Text printables share one layout routine and differ only in displayText. Memos wrap their text
 * through ctx.measure and can draw just a slice of lines that the layouter sets. Field-bound
 * printables read the current row through fieldText, and every command carries the printable's
 * object name.
 */
#include "platform/report/Printables.h"

#include "platform/core/Formats.h"
#include "platform/db/Query.h"

#include <QRegularExpression>

namespace zelta::report {

namespace {

// The text of a field on the row being printed: the pipeline's row when the
// field belongs to the report's data set, else the query's current row.
QString fieldText(LayoutContext& ctx, db::Query* dataSet, const QString& field) {
    // Empty text when there is no data set, no field name or a closed query; a field name the
    // query lacks also gives empty text rather than an error.
    if (!dataSet || field.isEmpty() || !dataSet->active()) return QString();
    Pipeline& pipe = ctx.report.pipeline();
    // For the report's own data set, the pipeline reads the cell at its row index while forEach
    // runs, so the value matches the row being laid out; any other query is read at its current
    // record.
    if (pipe.dataSet() == dataSet) return pipe.text(field);
    db::Field* f = dataSet->findField(field);
    return f ? f->asString() : QString();
}

// Date patterns as display formats write them: "mm" right after an hour
// means minutes ("DD/MM/YYYY HH:MM").
QString minutesAfterHours(const QString& pattern) {
    // Built once. It matches "h" or "hh" and any non-letters up to "mm", keeping the captured hour
    // part: "DD/MM/YYYY HH:MM" becomes "DD/MM/YYYY HH:nn", while the date's MM has no hour before
    // it and stays as it is.
    static const QRegularExpression re(QStringLiteral("(hh?[^a-z]*)mm"),
                                       QRegularExpression::CaseInsensitiveOption);
    QString out = pattern;
    out.replace(re, QStringLiteral("\\1nn"));
    return out;
}

} // namespace

// ---- printable

Printable::Printable(Band* band, const QString& name) : QObject(band), m_band(band) {
    setObjectName(name);
}

void Printable::setBounds(double left, double top, double width, double height) {
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
}

// The printable's bottom edge in mm: top 10 and height 5 units give mm(15), so a band designed
// shorter than its contents grows to hold them.
double Printable::neededHeightMm(LayoutContext& ctx) {
    return ctx.mm(m_top + m_height);
}

// Each coordinate is converted from report units and offset from the band's top-left corner on the
// page.
QRectF Printable::box(LayoutContext& ctx, const QRectF& band) const {
    return QRectF(band.left() + ctx.mm(m_left), band.top() + ctx.mm(m_top), ctx.mm(m_width),
                  ctx.mm(m_height));
}

// ---- text

void TextPrintable::layout(LayoutContext& ctx, const QRectF& band) {
    const QString text = displayText(ctx);
    QRectF r = box(ctx, band);
    if (m_alignToBand) {
        r.setLeft(band.left());
        r.setRight(band.right());
    }
    // Empty text measures as zero, so an auto-sized empty text gets a zero-width box.
    const double w = text.isEmpty() ? 0 : ctx.measure.width(m_font, text);
    // Aligning to the band overrides auto size. Example: a right-aligned box from 50 to 80 mm
    // holding 12 mm of text keeps its right edge at 80 and moves its left edge to 68.
    if (m_autoSize && !m_alignToBand) {
        switch (m_alignment) {
        case Alignment::Left:
            r.setWidth(w);
            break;
        case Alignment::Right:
            r.setLeft(r.right() - w);
            break;
        case Alignment::Center:
            r = QRectF(r.center().x() - w / 2, r.top(), w, r.height());
            break;
        }
    }
    // A box of no height gets one line of the font, so the background and clip box are not empty.
    if (r.height() <= 0) r.setHeight(ctx.measure.lineSpacing(m_font));
    // The background is pushed before the text so the text draws over it; it is drawn even when
    // the text is empty.
    if (!m_transparent) {
        DrawCommand c;
        c.kind = DrawCommand::Kind::Rect;
        c.rect = r;
        c.fill = m_color;
        c.name = objectName();
        ctx.out.push_back(std::move(c));
    }
    if (text.isEmpty()) return;
    // With auto size the box already has the text's width, so every alignment lands on the box's
    // left edge; without it the text is placed inside the designed box.
    double x = r.left();
    if (m_alignment == Alignment::Right)
        x = r.right() - w;
    else if (m_alignment == Alignment::Center)
        x = r.left() + (r.width() - w) / 2;
    DrawCommand c;
    c.kind = DrawCommand::Kind::Text;
    c.rect = r;
    // Text commands are positioned by their baseline, one ascent below the box top.
    c.origin = QPointF(x, r.top() + ctx.measure.ascent(m_font));
    c.text = text;
    c.font = m_font;
    c.color = m_fontColor;
    // The 0.01 mm tolerance keeps text that fits exactly, apart from measuring round-off, from
    // being clipped.
    c.clip = w > r.width() + 0.01;
    c.name = objectName();
    ctx.out.push_back(std::move(c));
}

Label::Label(Band* band, const QString& name, const QString& caption)
    : TextPrintable(band, name), m_caption(caption) {}

// The data set is taken from the report at construction. Auto size is off, so the field's box
// keeps its designed width whatever the row's value is.
DBText::DBText(Band* band, const QString& name, const QString& fieldName)
    : TextPrintable(band, name), m_dataSet(band->report()->dataSet()), m_field(fieldName) {
    setAutoSize(false);
}

QString DBText::displayText(LayoutContext& ctx) const {
    return fieldText(ctx, m_dataSet, m_field);
}

SystemData::SystemData(Band* band, const QString& name, Kind kind)
    : TextPrintable(band, name), m_kind(kind) {}

// An empty display format falls back to the format settings. Custom Time and DateTime formats pass
// through minutesAfterHours; Date formats are used as written. All kinds use the context's print
// time, not the clock.
QString SystemData::displayText(LayoutContext& ctx) const {
    QString value;
    switch (m_kind) {
    case Kind::PageNumber:
        value = QString::number(ctx.pageNumber);
        break;
    case Kind::DateTime:
        value = formatDateTime(m_format.isEmpty()
                                   ? formatSettings().shortDateFormat + QLatin1Char(' ') +
                                         formatSettings().longTimeFormat
                                   : minutesAfterHours(m_format),
                               ctx.printDateTime);
        break;
    case Kind::Date:
        value = formatDateTime(m_format.isEmpty() ? formatSettings().shortDateFormat : m_format,
                               ctx.printDateTime);
        break;
    case Kind::Time:
        value = formatDateTime(m_format.isEmpty() ? formatSettings().longTimeFormat
                                                  : minutesAfterHours(m_format),
                               ctx.printDateTime);
        break;
    }
    // The fixed text is a prefix, e.g. a text of "Página " and page 3 give "Página 3".
    return m_text + value;
}

// ---- memo

QString Memo::content(LayoutContext& ctx) const {
    // With a field name, the text is the current row's value; otherwise it is the stored lines
    // joined with line breaks.
    return m_field.isEmpty() ? text() : fieldText(ctx, m_dataSet, m_field);
}

// Stretching memo: top plus the larger of the designed height and the wrapped lines' height.
// Example: top 5 mm, height 10 mm, 4 lines at 4 mm give 5 + 16 = 21 mm.
double Memo::neededHeightMm(LayoutContext& ctx) {
    if (!m_stretch) return Printable::neededHeightMm(ctx);
    const QString t = content(ctx);
    const int lines = static_cast<int>(ctx.measure.wrap(m_font, t, ctx.mm(width())).size());
    return ctx.mm(top()) + std::max(ctx.mm(height()), lines * ctx.measure.lineSpacing(m_font));
}

// Wraps at the same width as layout, so the layouter's line counts for a split match the lines
// drawn.
int Memo::lineCount(LayoutContext& ctx) {
    return static_cast<int>(ctx.measure.wrap(m_font, content(ctx), ctx.mm(width())).size());
}

double Memo::lineSpacingMm(LayoutContext& ctx) {
    return ctx.measure.lineSpacing(m_font);
}

void Memo::layout(LayoutContext& ctx, const QRectF& band) {
    QRectF r = box(ctx, band);
    // A continued slice starts at the band's top, since that band box holds only memo lines.
    if (m_slice.continued) r.moveTop(band.top());
    const QString t = content(ctx);
    const double ascent = ctx.measure.ascent(m_font);
    const double spacing = ctx.measure.lineSpacing(m_font);
    QStringList lines = ctx.measure.wrap(m_font, t, r.width());
    if (m_slice.first > 0 || m_slice.count >= 0) lines = lines.mid(m_slice.first, m_slice.count);
    double y = r.top();
    for (const QString& line : lines) {
        // A memo that does not stretch stops at the first line whose full spacing would overflow
        // its box. A stretching memo draws every line, since its band was sized for all of them.
        if (!m_stretch && y + spacing > r.bottom() + 0.01) break;
        // Blank lines draw nothing but still advance y by one spacing.
        if (!line.isEmpty()) {
            const double w = ctx.measure.width(m_font, line);
            double x = r.left();
            if (m_alignment == Alignment::Right)
                x = r.right() - w;
            else if (m_alignment == Alignment::Center)
                x = r.left() + (r.width() - w) / 2;
            DrawCommand c;
            c.kind = DrawCommand::Kind::Text;
            c.rect = QRectF(r.left(), y, r.width(), spacing);
            c.origin = QPointF(x, y + ascent);
            c.text = line;
            c.font = m_font;
            c.clip = w > r.width() + 0.01;
            c.name = objectName();
            ctx.out.push_back(std::move(c));
        }
        y += spacing;
    }
}

// ---- image

void Image::layout(LayoutContext& ctx, const QRectF& band) {
    // No picture gives no command, not even an empty frame.
    if (m_picture.isNull()) return;
    const QRectF r = box(ctx, band);
    QRectF target = r;
    // Kept aspect: the largest size that fits, e.g. 200×100 px in a 40×40 mm box gives 40×20 mm,
    // centred in the box when m_center is set. A stretch without kept aspect fills the box as it
    // is.
    if (m_stretch && m_keepAspect) {
        QSizeF size = QSizeF(m_picture.size()).scaled(r.size(), Qt::KeepAspectRatio);
        target = QRectF(r.topLeft(), size);
        if (m_center) target.moveCenter(r.center());
    } else if (!m_stretch) {
        // The picture's own size, at its stored resolution (96 dpi if none).
        const double dpmX = m_picture.dotsPerMeterX() > 0 ? m_picture.dotsPerMeterX() : 3780;
        const double dpmY = m_picture.dotsPerMeterY() > 0 ? m_picture.dotsPerMeterY() : 3780;
        // Dots per metre / 1000 is dots per mm, so at 3780 a 378 px wide picture is 100 mm wide.
        target = QRectF(r.topLeft(), QSizeF(m_picture.width() * 1000.0 / dpmX,
                                            m_picture.height() * 1000.0 / dpmY));
        if (m_center) target.moveCenter(r.center());
        // A picture larger than its box has its target cut down to the box.
        target = target.intersected(r);
    }
    DrawCommand c;
    c.kind = DrawCommand::Kind::Image;
    c.rect = target;
    c.image = std::make_shared<const QImage>(m_picture);
    c.name = objectName();
    ctx.out.push_back(std::move(c));
}

// ---- shape

Shape::Shape(Band* band, const QString& name, Kind kind) : Printable(band, name), m_kind(kind) {}

// Full width spans the band for every kind. A vertical line in full width therefore runs down the
// band's middle.
void Shape::layout(LayoutContext& ctx, const QRectF& band) {
    QRectF r = box(ctx, band);
    if (m_fullWidth) {
        r.setLeft(band.left());
        r.setRight(band.right());
    }
    DrawCommand c;
    // Pen and colour are set for all kinds; fill stays invalid, so a rectangle is an outline only.
    c.color = m_color;
    c.penMm = m_pen;
    c.name = objectName();
    switch (m_kind) {
    case Kind::HorizontalLine: {
        const double y = r.top() + r.height() / 2;
        c.kind = DrawCommand::Kind::Line;
        c.rect = QRectF(QPointF(r.left(), y), QPointF(r.right(), y));
        break;
    }
    case Kind::VerticalLine: {
        const double x = r.left() + r.width() / 2;
        c.kind = DrawCommand::Kind::Line;
        c.rect = QRectF(QPointF(x, r.top()), QPointF(x, r.bottom()));
        break;
    }
    case Kind::Rectangle:
        c.kind = DrawCommand::Kind::Rect;
        c.rect = r;
        break;
    }
    ctx.out.push_back(std::move(c));
}

// ---- check box

void CheckBox::layout(LayoutContext& ctx, const QRectF& band) {
    const QRectF r = box(ctx, band);
    // A square on the box's smaller side, anchored at its top-left corner.
    const double side = std::min(r.width(), r.height());
    DrawCommand c;
    c.kind = DrawCommand::Kind::CheckBox;
    c.rect = QRectF(r.left(), r.top(), side, side);
    c.checked =
        m_field.isEmpty() ? m_checked : fieldText(ctx, m_dataSet, m_field) == m_checkedValue;
    c.name = objectName();
    ctx.out.push_back(std::move(c));
}

} // namespace zelta::report

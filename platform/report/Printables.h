#pragma once

#include "platform/report/Report.h"

#include <QImage>
#include <QStringList>

namespace zelta::report {

// Something drawn inside a band. Positions are in the report's units, from
// the band's top-left corner; the object name is the component's name.
class Printable : public QObject {
    Q_OBJECT
public:
    explicit Printable(Band* band, const QString& name = QString());

    Band* band() const { return m_band; }
    Report* report() const { return m_band->report(); }

    double left() const { return m_left; }
    double top() const { return m_top; }
    double width() const { return m_width; }
    double height() const { return m_height; }
    double right() const { return m_left + m_width; }
    void setLeft(double v) { m_left = v; }
    void setTop(double v) { m_top = v; }
    void setWidth(double v) { m_width = v; }
    void setHeight(double v) { m_height = v; }
    void setBounds(double left, double top, double width, double height);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }
    // A free number for the owner's bookkeeping.
    int tag() const { return m_tag; }
    void setTag(int t) { m_tag = t; }

    // The band height (mm) this printable needs on the current row; memos
    // that stretch ask for more than their designed height.
    virtual double neededHeightMm(LayoutContext& ctx);
    // Adds its drawing to ctx.out; `band` is the band's box on the page (mm).
    virtual void layout(LayoutContext& ctx, const QRectF& band) = 0;

protected:
    QRectF box(LayoutContext& ctx, const QRectF& band) const;

private:
    Band* m_band;
    double m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    bool m_enabled = true;
    int m_tag = 0;
};

// One line of text with a font, an alignment in its box (or across the band),
// auto size (the box follows the text: left-aligned text grows to the right,
// right-aligned to the left) and a transparent or filled background.
class TextPrintable : public Printable {
    Q_OBJECT
public:
    using Printable::Printable;

    QFont font() const { return m_font; }
    void setFont(const QFont& f) { m_font = f; }
    QColor fontColor() const { return m_fontColor; }
    void setFontColor(const QColor& c) { m_fontColor = c; }
    Alignment alignment() const { return m_alignment; }
    void setAlignment(Alignment a) { m_alignment = a; }
    bool alignToBand() const { return m_alignToBand; }
    void setAlignToBand(bool on) { m_alignToBand = on; }
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool on) { m_autoSize = on; }
    bool transparent() const { return m_transparent; }
    void setTransparent(bool on) { m_transparent = on; }
    QColor color() const { return m_color; }
    void setColor(const QColor& c) { m_color = c; }

    virtual QString displayText(LayoutContext& ctx) const = 0;
    void layout(LayoutContext& ctx, const QRectF& band) override;

private:
    QFont m_font{QStringLiteral("Arial"), 8};
    QColor m_fontColor = Qt::black;
    Alignment m_alignment = Alignment::Left;
    bool m_alignToBand = false;
    bool m_autoSize = true;
    bool m_transparent = true;
    QColor m_color = Qt::white;
};

class Label : public TextPrintable {
    Q_OBJECT
public:
    explicit Label(Band* band, const QString& name = QString(), const QString& caption = QString());
    const QString& caption() const { return m_caption; }
    void setCaption(const QString& c) { m_caption = c; }
    QString displayText(LayoutContext&) const override { return m_caption; }

private:
    QString m_caption;
};

// A field of a data set (normally the report's), as its display text.
class DBText : public TextPrintable {
    Q_OBJECT
public:
    explicit DBText(Band* band, const QString& name = QString(),
                    const QString& fieldName = QString());
    db::Query* dataSet() const { return m_dataSet; }
    void setDataSet(db::Query* q) { m_dataSet = q; }
    const QString& dataField() const { return m_field; }
    void setDataField(const QString& f) { m_field = f; }
    QString displayText(LayoutContext& ctx) const override;

private:
    QPointer<db::Query> m_dataSet;
    QString m_field;
};

// Data of the printing itself: its date and time (with a display format in
// the pattern style of formatDateTime) or the page number; `text` goes
// before the value.
class SystemData : public TextPrintable {
    Q_OBJECT
public:
    enum class Kind { DateTime, Date, Time, PageNumber };
    SystemData(Band* band, const QString& name, Kind kind);
    Kind kind() const { return m_kind; }
    void setKind(Kind k) { m_kind = k; }
    const QString& displayFormat() const { return m_format; }
    void setDisplayFormat(const QString& f) { m_format = f; }
    const QString& text() const { return m_text; }
    void setText(const QString& t) { m_text = t; }
    QString displayText(LayoutContext& ctx) const override;

private:
    Kind m_kind;
    QString m_format;
    QString m_text;
};

// Text wrapped at word boundaries within its width; when it stretches, the
// band grows to hold every line.
class Memo : public Printable {
    Q_OBJECT
public:
    using Printable::Printable;
    QString text() const { return m_lines.join(QLatin1Char('\n')); }
    void setText(const QString& t) { m_lines = t.split(QLatin1Char('\n')); }
    QStringList& lines() { return m_lines; }
    // With a field set, the text is the field's value on the current row.
    void setDataSet(db::Query* q) { m_dataSet = q; }
    void setDataField(const QString& f) { m_field = f; }
    QFont font() const { return m_font; }
    void setFont(const QFont& f) { m_font = f; }
    Alignment alignment() const { return m_alignment; }
    void setAlignment(Alignment a) { m_alignment = a; }
    bool stretch() const { return m_stretch; }
    void setStretch(bool on) { m_stretch = on; }

    // When a stretching band does not fit on the page, the text goes on
    // over the next pages: each page draws lines [first, first + count) of
    // the row's wrapped text, a continued part from the band's top edge.
    // A count of -1 draws every line.
    struct Slice {
        int first = 0;
        int count = -1;
        bool continued = false;
    };
    void setSlice(const Slice& slice) { m_slice = slice; }
    // Wrapped lines of the current row's text, and their spacing (mm).
    int lineCount(LayoutContext& ctx);
    double lineSpacingMm(LayoutContext& ctx);

    double neededHeightMm(LayoutContext& ctx) override;
    void layout(LayoutContext& ctx, const QRectF& band) override;

private:
    QString content(LayoutContext& ctx) const;
    Slice m_slice;
    QStringList m_lines;
    QPointer<db::Query> m_dataSet;
    QString m_field;
    QFont m_font{QStringLiteral("Arial"), 8};
    Alignment m_alignment = Alignment::Left;
    bool m_stretch = true;
};

// A picture: stretched to its box, or with its proportions kept, centred.
class Image : public Printable {
    Q_OBJECT
public:
    using Printable::Printable;
    const QImage& picture() const { return m_picture; }
    void setPicture(const QImage& p) { m_picture = p; }
    void clearPicture() { m_picture = QImage(); }
    bool stretch() const { return m_stretch; }
    void setStretch(bool on) { m_stretch = on; }
    bool keepAspect() const { return m_keepAspect; }
    void setKeepAspect(bool on) { m_keepAspect = on; }
    bool center() const { return m_center; }
    void setCenter(bool on) { m_center = on; }
    void layout(LayoutContext& ctx, const QRectF& band) override;

private:
    QImage m_picture;
    bool m_stretch = true;
    bool m_keepAspect = false;
    bool m_center = true;
};

// Lines and frames. A horizontal line runs through the middle of its box
// (a box of no height puts it at its top), a vertical one likewise.
class Shape : public Printable {
    Q_OBJECT
public:
    enum class Kind { HorizontalLine, VerticalLine, Rectangle };
    Shape(Band* band, const QString& name, Kind kind);
    Kind kind() const { return m_kind; }
    double penWidthMm() const { return m_pen; }
    void setPenWidthMm(double w) { m_pen = w; }
    QColor penColor() const { return m_color; }
    void setPenColor(const QColor& c) { m_color = c; }
    // A line drawn across the whole band, whatever its box says.
    bool fullWidth() const { return m_fullWidth; }
    void setFullWidth(bool on) { m_fullWidth = on; }
    void layout(LayoutContext& ctx, const QRectF& band) override;

private:
    Kind m_kind;
    double m_pen = 0.26;
    QColor m_color = Qt::black;
    bool m_fullWidth = false;
};

// A check box drawn checked or not; with a field set, checked when the
// field's text equals `checkedValue`.
class CheckBox : public Printable {
    Q_OBJECT
public:
    using Printable::Printable;
    bool checked() const { return m_checked; }
    void setChecked(bool on) { m_checked = on; }
    void setDataSet(db::Query* q) { m_dataSet = q; }
    void setDataField(const QString& f) { m_field = f; }
    void setCheckedValue(const QString& v) { m_checkedValue = v; }
    void layout(LayoutContext& ctx, const QRectF& band) override;

private:
    bool m_checked = false;
    QPointer<db::Query> m_dataSet;
    QString m_field;
    QString m_checkedValue = QStringLiteral("1");
};

} // namespace zelta::report

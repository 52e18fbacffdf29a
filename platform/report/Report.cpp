/*
 * Renders a report into pages. render() runs the report's BeforePrint hook, then a Layouter that
 * walks the pipeline's rows and stacks bands down each page; print() hands the result to
 * PrinterDevice. While forEach runs, the Pipeline serves the current row by index; outside it, the
 * query's current record. The Layouter keeps a cursor m_y and a limit above the footer. Each band
 * is first prepared (hook, then height from its printables) and then placed, appending draw
 * commands to the last page. startPage opens a page with its headers and finishPage closes it with
 * the footer, so the two must alternate.
 */
#include "platform/report/Report.h"

#include "platform/core/Clock.h"
#include "platform/db/Query.h"
#include "platform/report/Printables.h"
#include "platform/report/PrinterDevice.h"

#include <algorithm>
#include <cmath>

namespace zelta::report {

QSizeF PageSetup::sizeMm() const {
    // Landscape swaps the paper's sides: 210×297 becomes 297×210.
    return orientation == Orientation::Portrait ? QSizeF(paperWidthMm, paperHeightMm)
                                                : QSizeF(paperHeightMm, paperWidthMm);
}

// ---- pipeline

bool Pipeline::active() const {
    return m_dataSet && m_dataSet->active();
}

int Pipeline::rowCount() const {
    return active() ? m_dataSet->recordCount() : 0;
}

void Pipeline::forEach(const std::function<void()>& row) {
    // The guard's destructor resets the row to -1 and clears the date cache even if the row
    // callback throws, so later value() and text() calls read the query's current record again.
    struct Reset {
        int& r;
        QHash<QString, QString>& dates;
        ~Reset() {
            r = -1;
            dates.clear();
        }
    } reset{m_row, m_dateTexts};
    m_dateTexts.clear();
    const int count = rowCount();
    for (m_row = 0; m_row < count; ++m_row)
        row();
}

QVariant Pipeline::value(const QString& fieldName) const {
    if (!active()) return QVariant();
    db::Field* f = m_dataSet->findField(fieldName);
    if (!f) return QVariant();
    // Inside forEach this reads the cell at the pipeline's row; outside it, the field's own
    // current value.
    return m_row >= 0 ? m_dataSet->cellValue(m_row, f->index()) : f->value();
}

QString Pipeline::text(const QString& fieldName) const {
    if (!active()) return QString();
    db::Field* f = m_dataSet->findField(fieldName);
    if (!f) return QString();
    if (m_row < 0) return f->asString();
    // Only DateTime cells stored as strings go through the cache; every other cell uses the
    // query's cell text.
    if (f->dataType() != db::FieldType::DateTime) return m_dataSet->cellText(m_row, f->index());
    const QVariant raw = m_dataSet->cellValue(m_row, f->index());
    if (raw.typeId() != QMetaType::QString) return m_dataSet->cellText(m_row, f->index());
    // Keyed by the raw string, so a date that repeats down a listing is converted once per pass.
    auto it = m_dateTexts.constFind(raw.toString());
    if (it == m_dateTexts.constEnd())
        it = m_dateTexts.insert(raw.toString(),
                                db::Field::displayText(raw, db::FieldType::DateTime));
    return *it;
}

double LayoutContext::mm(double units) const {
    return report.toMm(units);
}

// ---- band

Band::Band(Report* report, BandType type, const QString& name, double height)
    : QObject(report), m_report(report), m_type(type), m_height(height) {
    setObjectName(name);
    if (type == BandType::Detail) m_color = Qt::white;
}

double Band::width() const {
    const double mm = m_report->page().printableWidthMm();
    if (m_report->units() == Units::Millimetres) return mm;
    // Designs in screen units have whole-unit bands.
    return std::floor(m_report->fromMm(mm) + 1e-6);
}

std::vector<Printable*> Band::printables() const {
    std::vector<Printable*> out;
    // Only Printable children are kept, in QObject child order, which is also the order they are
    // laid out and drawn.
    for (QObject* child : children())
        if (auto* p = qobject_cast<Printable*>(child)) out.push_back(p);
    return out;
}

Printable* Band::findPrintable(const QString& name) const {
    for (Printable* p : printables())
        if (p->objectName() == name) return p;
    return nullptr;
}

// ---- report

Report::Report(QObject* owner) : QObject(owner) {
    installFontSubstitutions();
}

Report::~Report() = default;

std::vector<Band*> Report::bands() const {
    std::vector<Band*> out;
    for (QObject* child : children())
        if (auto* b = qobject_cast<Band*>(child)) out.push_back(b);
    return out;
}

Band* Report::findBand(BandType type) const {
    // Disabled bands are skipped; when several enabled bands share a type, only the first counts.
    for (Band* b : bands())
        if (b->bandType() == type && b->enabled()) return b;
    return nullptr;
}

namespace {

// Lays out the bands page by page: headers at the top, detail rows while
// they fit above the footer, the footer at the foot of the page.
class Layouter {
public:
    explicit Layouter(Report& report) : m_report(report), m_size(report.page().sizeMm()) {
        // The clock is read once, so every page of a rendering shows the same print time.
        m_now = Clock::now();
    }

    std::vector<Page> run() {
        const PageSetup& page = m_report.page();
        Band* detail = m_report.findBand(BandType::Detail);
        Band* summary = m_report.findBand(BandType::Summary);
        Band* footer = m_report.findBand(BandType::PageFooter);
        // Rows stop at the paper height minus the bottom margin minus the footer's height, e.g.
        // 297 − 10 − 15 = 272 mm.
        m_limit = m_size.height() - page.bottomMm - (footer ? m_report.toMm(footer->height()) : 0);

        // The first page is opened before any row, so headers and the title are laid out even when
        // there are no rows.
        startPage();
        bool anyRow = false;
        bool detailOnPage = false;
        if (detail) {
            m_report.pipeline().forEach([&] {
                anyRow = true;
                const double h = prepare(*detail);
                // The 1e-6 tolerance lets a band that ends exactly at the limit fit.
                if (m_y + h <= m_limit + 1e-6) {
                    place(*detail, h);
                } else if (!placeSplit(*detail, h, detailOnPage)) {
                    // A band taller than a whole page still goes on a page
                    // of its own instead of pushing forever.
                    if (detailOnPage) {
                        finishPage(false);
                        startPage();
                    }
                    place(*detail, h);
                }
                detailOnPage = true;
            });
        }
        // With no rows and printIfEmpty off, the result is no pages at all, even the page already
        // started.
        if (!anyRow && !m_report.printIfEmpty) return {};
        if (summary) {
            const double h = prepare(*summary);
            // The summary moves to a new page only when the current page holds a detail row;
            // otherwise it is placed even if it overflows.
            if (m_y + h > m_limit + 1e-6 && detailOnPage) {
                finishPage(false);
                startPage();
            }
            place(*summary, h);
        }
        finishPage(true);
        return std::move(m_pages);
    }

private:
    LayoutContext context() {
        // The context refers to the last page's command list. It is taken fresh in each call and
        // not kept across startPage, since that pushes onto m_pages, which may move the pages.
        Page& p = m_pages.back();
        return LayoutContext{m_report, m_measure, p.commands, p.number, m_now};
    }

    // The printables of a band, looked up once per rendering rather than
    // twice per row.
    const std::vector<Printable*>& itemsOf(Band& band) {
        // A linear search: a report has few bands.
        for (auto& [b, items] : m_items)
            if (b == &band) return items;
        m_items.emplace_back(&band, band.printables());
        return m_items.back().second;
    }

    double prepare(Band& band) {
        // The hook runs before measuring, so it can change printables for this row before their
        // heights are taken.
        if (band.BeforePrint) band.BeforePrint(band);
        LayoutContext ctx = context();
        double h = m_report.toMm(band.height());
        for (Printable* p : itemsOf(band))
            if (p->enabled()) h = std::max(h, p->neededHeightMm(ctx));
        return h;
    }

    void placeAt(Band& band, double y, double h) {
        LayoutContext ctx = context();
        const QRectF box(m_report.page().leftMm, y, m_report.toMm(band.width()), h);
        // Invalid and white colours draw no fill; detail bands start as white.
        if (band.color().isValid() && band.color() != Qt::white) {
            DrawCommand c;
            c.kind = DrawCommand::Kind::Rect;
            c.rect = box;
            c.fill = band.color();
            c.name = band.objectName();
            ctx.out.push_back(std::move(c));
        }
        auto rule = [&](double at) {
            DrawCommand c;
            c.kind = DrawCommand::Kind::Line;
            c.rect = QRectF(QPointF(box.left(), at), QPointF(box.right(), at));
            c.penMm = 0.26;
            c.name = band.objectName();
            ctx.out.push_back(std::move(c));
        };
        // Frame rules are pushed before the printables with a fixed 0.26 mm pen, so content draws
        // over them.
        if (band.frameTop()) rule(box.top());
        if (band.frameBottom()) rule(box.bottom());
        for (Printable* p : itemsOf(band))
            if (p->enabled()) p->layout(ctx, box);
    }

    void place(Band& band, double h) {
        // Only place() advances the cursor; the footer uses placeAt directly at a fixed position.
        placeAt(band, m_y, h);
        m_y += h;
    }

    // A band whose stretching memos do not fit above the footer is split:
    // this page gets the other printables and as many memo lines as fit,
    // the next pages the rest of the text, so a long text is printed whole
    // wherever the row falls. False when the band has no such memo; the
    // caller then moves the whole band to the next page.
    bool placeSplit(Band& band, double h, bool bandOnPage) {
        struct Part {
            Memo* memo;
            int lines;
            double spacing;
            double top;
            int first = 0;
        };
        std::vector<Part> parts;
        std::vector<Printable*> others;
        // The part of the band that cannot split: its designed height and the needs of every
        // enabled printable except stretching memos.
        double fixed = m_report.toMm(band.height());
        {
            LayoutContext ctx = context();
            for (Printable* p : itemsOf(band)) {
                if (!p->enabled()) continue;
                auto* memo = qobject_cast<Memo*>(p);
                if (memo && memo->stretch())
                    parts.push_back({memo, memo->lineCount(ctx), memo->lineSpacingMm(ctx),
                                     m_report.toMm(memo->top())});
                else
                    fixed = std::max(fixed, p->neededHeightMm(ctx));
            }
        }
        if (parts.empty()) return false;
        // Lines of a part that fit in `room` below `top` (at least one on a
        // page of its own, so a tiny page still makes progress).
        auto fitting = [](const Part& part, double top, double room, bool force) {
            const int left = part.lines - part.first;
            // Example: room 30 mm, top 5 mm, spacing 4 mm give floor(6.25) = 6 lines, clamped to
            // the lines still left.
            int n = static_cast<int>(std::floor((room - top) / part.spacing + 1e-6));
            n = std::clamp(n, 0, left);
            return force && n == 0 && left > 0 ? 1 : n;
        };
        auto anyLineFits = [&] {
            const double room = m_limit - m_y;
            // On the first page the fixed part must fit along with at least one memo line.
            if (fixed > room + 1e-6) return false;
            for (const Part& part : parts)
                if (fitting(part, part.top, room, false) > 0) return true;
            return false;
        };
        // When nothing fits and the page already holds a detail row, a fresh page is started, and
        // a band that fits whole there is placed unsplit. On a page holding only headers,
        // splitting starts right here.
        if (!anyLineFits() && bandOnPage) {
            finishPage(false);
            startPage();
            if (m_y + h <= m_limit + 1e-6) {
                place(band, h);
                return true;
            }
        }
        for (bool continued = false;; continued = true) {
            const double room = m_limit - m_y;
            // The first slice is at least the fixed height; continued slices hold only memo lines.
            double used = continued ? 0 : fixed;
            bool done = true;
            for (Part& part : parts) {
                // On continued pages every memo starts at the band's top, and at least one line is
                // forced so each page makes progress.
                const double top = continued ? 0 : part.top;
                const int n = fitting(part, top, room, continued);
                part.memo->setSlice({part.first, n, continued});
                // A slice is as tall as its tallest memo part.
                used = std::max(used, top + n * part.spacing);
                part.first += n;
                if (part.first < part.lines) done = false;
            }
            placeSlice(band, used, continued);
            if (done) break;
            finishPage(false);
            startPage();
        }
        // Resetting the slices makes the next row's memos draw every line again.
        for (Part& part : parts)
            part.memo->setSlice({});
        return true;
    }

    // A continued part of a split band carries only its memos.
    void placeSlice(Band& band, double h, bool continued) {
        if (!continued) {
            place(band, h);
            return;
        }
        LayoutContext ctx = context();
        const QRectF box(m_report.page().leftMm, m_y, m_report.toMm(band.width()), h);
        for (Printable* p : itemsOf(band)) {
            auto* memo = qobject_cast<Memo*>(p);
            if (p->enabled() && memo && memo->stretch()) memo->layout(ctx, box);
        }
        m_y += h;
    }

    void startPage() {
        Page page;
        page.number = static_cast<int>(m_pages.size()) + 1;
        page.sizeMm = m_size;
        // Reserves room for as many commands as the fullest page so far.
        page.commands.reserve(m_commandsPerPage);
        m_pages.push_back(std::move(page));
        m_y = m_report.page().topMm;
        // The page header goes on the first page only when firstPageHeader is set, the title only
        // on the first page, and the column header on every page, in that order below the top
        // margin.
        const bool first = m_pages.size() == 1;
        if (Band* b = m_report.findBand(BandType::PageHeader);
            b && (!first || m_report.firstPageHeader))
            place(*b, prepare(*b));
        if (Band* b = m_report.findBand(BandType::Title); b && first) place(*b, prepare(*b));
        if (Band* b = m_report.findBand(BandType::ColumnHeader)) place(*b, prepare(*b));
    }

    void finishPage(bool last) {
        // The next page will likely hold as much as this one.
        m_commandsPerPage = std::max(m_commandsPerPage, m_pages.back().commands.size());
        Band* footer = m_report.findBand(BandType::PageFooter);
        // With no footer, or on the last page with lastPageFooter off, nothing is drawn.
        if (!footer || (last && !m_report.lastPageFooter)) return;
        // Prepared only for its hook; the height stays the designed one, so the footer matches the
        // room kept by m_limit.
        prepare(*footer);
        const double h = m_report.toMm(footer->height());
        // The footer sits against the bottom margin, whatever the cursor's position.
        placeAt(*footer, m_size.height() - m_report.page().bottomMm - h, h);
    }

    Report& m_report;
    QSizeF m_size;
    QDateTime m_now;
    TextMeasure m_measure;
    std::vector<Page> m_pages;
    double m_y = 0;
    double m_limit = 0;
    size_t m_commandsPerPage = 64;
    std::vector<std::pair<Band*, std::vector<Printable*>>> m_items;
};

} // namespace

std::vector<Page> Report::render() {
    // The report's hook runs before layout, and each rendering uses a new Layouter with fresh
    // pages and measure cache.
    if (BeforePrint) BeforePrint(*this);
    return Layouter(*this).run();
}

bool Report::print(QWidget* parent) {
    // False when the print dialog was cancelled.
    return PrinterDevice::print(*this, render(), parent);
}

} // namespace zelta::report

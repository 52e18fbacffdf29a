#pragma once

#include "platform/db/Query.h"
#include "platform/report/Page.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

class QWidget;

namespace zelta::report {

class Band;
class Printable;
class Report;

// Positions of a report are in millimetres, or in the screen units of the
// listing designs: one unit is a pixel of a 96-dpi screen (25.4 / 96 mm),
// so the 718-unit band of an A4 portrait page with 10 mm margins is the
// page's 190 mm.
enum class Units { Millimetres, ScreenUnits };
inline constexpr double kMmPerScreenUnit = 25.4 / 96.0;

enum class Orientation { Portrait, Landscape };
enum class DeviceType { Screen, Printer };
// How a report shows when its preview opens.
enum class ZoomSetting { PageWidth, WholePage, Percentage };
enum class BandType { Title, PageHeader, ColumnHeader, Detail, Summary, PageFooter };
enum class Alignment { Left, Right, Center };

// Paper (portrait dimensions), orientation and margins, all in millimetres.
struct PageSetup {
    double paperWidthMm = 210;
    double paperHeightMm = 297;
    Orientation orientation = Orientation::Portrait;
    double leftMm = 10, topMm = 10, rightMm = 10, bottomMm = 10;

    QSizeF sizeMm() const; // as oriented
    double printableWidthMm() const { return sizeMm().width() - leftMm - rightMm; }
};

// Feeds the detail band: one pass over the rows of a query. It reads the
// rows in place, without moving the query, so grids bound to it stay still.
class Pipeline {
public:
    db::Query* dataSet() const { return m_dataSet; }
    void setDataSet(db::Query* query) { m_dataSet = query; }
    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    // A data set that is set and open.
    bool active() const;
    int rowCount() const;
    // Runs `row` once per row, in order.
    void forEach(const std::function<void()>& row);
    // The row of the pass (0-based), -1 outside a pass.
    int currentRow() const { return m_row; }
    // Values of the pass's row; outside a pass, of the query's current row.
    QVariant value(const QString& fieldName) const;
    QString text(const QString& fieldName) const;

private:
    QPointer<db::Query> m_dataSet;
    QString m_name;
    int m_row = -1;
    // Date texts of this pass by stored value: turning a stored date into
    // text is costly, and listings repeat dates a lot.
    mutable QHash<QString, QString> m_dateTexts;
};

// What a printable needs while it is laid out on a page.
struct LayoutContext {
    Report& report;
    TextMeasure& measure;
    std::vector<DrawCommand>& out;
    int pageNumber = 1;
    QDateTime printDateTime;

    double mm(double units) const;
};

// A horizontal strip of the page (title, page header, column header, detail,
// summary, page footer) holding printables, which are its children in the
// order they were made.
class Band : public QObject {
    Q_OBJECT
public:
    Band(Report* report, BandType type, const QString& name, double height);

    Report* report() const { return m_report; }
    BandType bandType() const { return m_type; }
    double height() const { return m_height; }
    void setHeight(double h) { m_height = h; }
    // The band spans the page between the margins (report units).
    double width() const;
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }
    // Background; an invalid colour leaves the paper showing.
    QColor color() const { return m_color; }
    void setColor(const QColor& c) { m_color = c; }
    bool frameTop() const { return m_frameTop; }
    void setFrameTop(bool on) { m_frameTop = on; }
    bool frameBottom() const { return m_frameBottom; }
    void setFrameBottom(bool on) { m_frameBottom = on; }

    std::vector<Printable*> printables() const;
    Printable* findPrintable(const QString& name) const;

    // Runs each time the band is about to be laid out (once per row for the
    // detail band, once per page for headers and footers).
    std::function<void(Band&)> BeforePrint;

private:
    Report* m_report;
    BandType m_type;
    double m_height;
    bool m_enabled = true;
    QColor m_color;
    bool m_frameTop = false;
    bool m_frameBottom = false;
};

// A banded report: page setup, bands with printables, the pipeline feeding
// the detail band. Rendering lays out every page first (so the page count is
// known) and the devices then paint those pages.
class Report : public QObject {
    Q_OBJECT
public:
    explicit Report(QObject* owner = nullptr);
    ~Report() override;

    Units units() const { return m_units; }
    void setUnits(Units u) { m_units = u; }
    PageSetup& page() { return m_page; }
    const PageSetup& page() const { return m_page; }
    Orientation orientation() const { return m_page.orientation; }
    void setOrientation(Orientation o) { m_page.orientation = o; }

    const QString& title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }

    // Page header also on the first page; page footer also on the last page;
    // one page with the frame alone when there are no rows.
    bool firstPageHeader = true;
    bool lastPageFooter = true;
    bool printIfEmpty = true;
    // The zoom its preview opens with.
    ZoomSetting previewZoom = ZoomSetting::PageWidth;

    DeviceType deviceType() const { return m_device; }
    void setDeviceType(DeviceType d) { m_device = d; }
    bool allowPrintToFile() const { return m_allowPrintToFile; }
    void setAllowPrintToFile(bool on) { m_allowPrintToFile = on; }

    db::Query* dataSet() const { return m_pipeline.dataSet(); }
    void setDataSet(db::Query* query) { m_pipeline.setDataSet(query); }
    Pipeline& pipeline() { return m_pipeline; }

    double toMm(double units) const {
        return m_units == Units::Millimetres ? units : units * kMmPerScreenUnit;
    }
    double fromMm(double mm) const {
        return m_units == Units::Millimetres ? mm : mm / kMmPerScreenUnit;
    }

    std::vector<Band*> bands() const;
    Band* findBand(BandType type) const;

    // Runs at the start of every rendering, before any band.
    std::function<void(Report&)> BeforePrint;

    // Lays out every page, running the before-print events.
    std::vector<Page> render();

    // Prints on the printer device (see PrinterDevice); false when the user
    // cancelled the print dialog.
    bool print(QWidget* parent = nullptr);

private:
    Units m_units = Units::Millimetres;
    PageSetup m_page;
    QString m_title;
    DeviceType m_device = DeviceType::Screen;
    bool m_allowPrintToFile = true;
    Pipeline m_pipeline;
};

} // namespace zelta::report

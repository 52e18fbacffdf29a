#pragma once

#include "platform/report/Page.h"
#include "platform/report/Report.h"

#include <QPointer>
#include <QScrollArea>
#include <vector>

namespace zelta::report {

// The screen device: shows the rendered pages of a report one at a time, as
// paper (a white page with a shadow, dead space around it on a grey
// background), with paging, zoom and printing. Scrolling is the scroll
// area's own.
class Viewer : public QScrollArea {
    Q_OBJECT
public:
    explicit Viewer(QWidget* parent = nullptr, const QString& name = QString());
    ~Viewer() override;

    Report* report() const { return m_report; }
    // Attaching a report forgets the pages of the previous one.
    void setReport(Report* report);

    // Lays out every page of the report and shows the first one.
    void render();
    bool rendered() const { return m_rendered; }
    const std::vector<Page>& pages() const { return m_pages; }
    int pageCount() const { return static_cast<int>(m_pages.size()); }
    // 1-based number of the page shown; 0 with no pages.
    int absolutePageNo() const { return m_pages.empty() ? 0 : m_page + 1; }

    void firstPage();
    void priorPage();
    void nextPage();
    void lastPage();
    // Out-of-range numbers go to the nearest page.
    void gotoPage(int number);

    ZoomSetting zoomSetting() const { return m_zoomSetting; }
    void setZoomSetting(ZoomSetting setting);
    // Effective zoom in percent (also for the page-width and whole-page settings).
    int zoomPercentage() const;
    void setZoomPercentage(int percent);
    double zoomFactor() const { return m_zoom; }

    int deadSpace() const { return m_deadSpace; }
    void setDeadSpace(int pixels);

    QString status() const { return m_status; }

    // Prints the rendered pages on the printer device; false when cancelled.
    bool print();

signals:
    void pageChanged();
    void statusChanged();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    class Canvas;
    void setPage(int index);
    void setStatus(const QString& text);
    void updateZoom();
    QSizeF currentPageMm() const;

    QPointer<Report> m_report;
    std::vector<Page> m_pages;
    bool m_rendered = false;
    int m_page = 0;
    ZoomSetting m_zoomSetting = ZoomSetting::PageWidth;
    int m_percent = 100;
    double m_zoom = 1.0;
    int m_deadSpace = 30;
    QString m_status;
    Canvas* m_canvas;
};

} // namespace zelta::report

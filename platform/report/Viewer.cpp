/*
 * Shows a report's laid-out pages one at a time inside a scroll area: render asks the report for
 * every page, setPage picks one, and the inner canvas paints it as white paper with a shadow on a
 * grey background. The canvas size alone drives the scroll bars, so changes of report, page, zoom,
 * dead space or widget size go through updateZoom, which recomputes the zoom factor and resizes
 * the canvas. Status texts and the pageChanged signal tell the surrounding UI what is shown.
 */
#include "platform/report/Viewer.h"

#include "platform/report/PrinterDevice.h"
#include "platform/report/Report.h"

#include <QFileInfo>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

namespace zelta::report {

namespace {
// Pixels the dark shadow sits below and right of the paper; updateZoom adds it to the canvas size
// so the shadow is never cut off.
constexpr int kShadow = 4;
} // namespace

class Viewer::Canvas : public QWidget {
public:
    explicit Canvas(Viewer* viewer) : QWidget(viewer), m_viewer(viewer) {
        // The paint event fills the whole canvas itself, so Qt need not clear it first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setObjectName(QStringLiteral("ViewerPage"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), m_viewer->viewport()->palette().color(QPalette::Window));
        // Screen pixels per millimetre at the current zoom: at 96 dpi and zoom 1 that is about
        // 3.78, so an A4 page is about 794 pixels wide.
        const double dotsPerMm = m_viewer->m_zoom * logicalDpiX() / 25.4;
        const QSizeF mm = m_viewer->currentPageMm();
        const QRectF paper(m_viewer->m_deadSpace, m_viewer->m_deadSpace, mm.width() * dotsPerMm,
                           mm.height() * dotsPerMm);
        // The shadow is drawn first and the white paper over it, leaving only the offset edge of
        // the shadow visible.
        p.fillRect(paper.translated(kShadow, kShadow), QColor(64, 64, 64));
        p.fillRect(paper, Qt::white);
        p.setPen(QColor(128, 128, 128));
        // Grown by half a pixel each way, so the border is drawn around the paper's edge.
        p.drawRect(paper.adjusted(-0.5, -0.5, 0.5, 0.5));
        // With nothing rendered yet, a blank sheet of the report's paper size is still shown.
        if (m_viewer->m_pages.empty()) return;
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Clipping to the paper keeps content placed past the page edge off the shadow and dead
        // space.
        p.setClipRect(paper);
        paintPage(p, m_viewer->m_pages[static_cast<size_t>(m_viewer->m_page)], dotsPerMm,
                  paper.topLeft());
    }

private:
    Viewer* m_viewer;
};

Viewer::Viewer(QWidget* parent, const QString& name)
    : QScrollArea(parent), m_canvas(new Canvas(this)) {
    setObjectName(name);
    setFrameShape(QFrame::NoFrame);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The canvas keeps the size updateZoom gives it; the scroll area shows scroll bars when that
    // size exceeds the viewport.
    setWidgetResizable(false);
    setWidget(m_canvas);
    // The grey of button shadows around the paper.
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, QColor(160, 160, 160));
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(8);
    horizontalScrollBar()->setSingleStep(8);
    // Keeping the vertical bar always on lets the page-width fit subtract a fixed bar width; a bar
    // that came and went would change the room and the fit with it.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    updateZoom();
}

Viewer::~Viewer() = default;

void Viewer::setReport(Report* report) {
    m_report = report;
    // Pages of the previous report are dropped and nothing is laid out until render is called; the
    // zoom is refitted to the new report's paper size.
    m_pages.clear();
    m_rendered = false;
    m_page = 0;
    updateZoom();
    setStatus(QString());
}

void Viewer::render() {
    if (!m_report) return;
    setStatus(QStringLiteral("Gerando as páginas..."));
    m_pages = m_report->render();
    m_rendered = true;
    // Reset before updateZoom, which indexes m_pages with it, because the new page list may be
    // shorter than the old one.
    m_page = 0;
    updateZoom();
    emit pageChanged();
    setStatus(m_pages.empty() ? QStringLiteral("Nenhuma página")
                              : QStringLiteral("Página %1 de %2").arg(1).arg(m_pages.size()));
}

void Viewer::setPage(int index) {
    if (m_pages.empty()) return;
    // Clamps to the page list, so gotoPage(0) shows page 1 and nextPage on the last page stays
    // there; pageChanged and the status are still sent then.
    index = std::clamp(index, 0, pageCount() - 1);
    if (index != m_page) {
        m_page = index;
        // Pages may differ in size, so the fit is recomputed for the new one.
        updateZoom();
        m_canvas->update();
    }
    emit pageChanged();
    setStatus(QStringLiteral("Página %1 de %2").arg(m_page + 1).arg(m_pages.size()));
}

void Viewer::firstPage() {
    setPage(0);
}
void Viewer::priorPage() {
    setPage(m_page - 1);
}
void Viewer::nextPage() {
    setPage(m_page + 1);
}
void Viewer::lastPage() {
    setPage(pageCount() - 1);
}
void Viewer::gotoPage(int number) {
    setPage(number - 1);
}

void Viewer::setZoomSetting(ZoomSetting setting) {
    m_zoomSetting = setting;
    updateZoom();
}

int Viewer::zoomPercentage() const {
    // Rounded from the effective factor, so a page-width fit of 1.158 reads as 116.
    return static_cast<int>(std::lround(m_zoom * 100));
}

void Viewer::setZoomPercentage(int percent) {
    // At least 1%, so the zoom factor never reaches zero; choosing a percentage also leaves the
    // fitted modes.
    m_percent = std::max(1, percent);
    m_zoomSetting = ZoomSetting::Percentage;
    updateZoom();
}

void Viewer::setDeadSpace(int pixels) {
    m_deadSpace = std::max(0, pixels);
    updateZoom();
}

QSizeF Viewer::currentPageMm() const {
    // Size comes from the page shown, else the report's page setup, else A4 portrait when there is
    // no report.
    if (!m_pages.empty()) return m_pages[static_cast<size_t>(m_page)].sizeMm;
    if (m_report) return m_report->page().sizeMm();
    return QSizeF(210, 297);
}

void Viewer::updateZoom() {
    const QSizeF mm = currentPageMm();
    const double pxPerMm = logicalDpiX() / 25.4;
    const double pageW = mm.width() * pxPerMm;
    const double pageH = mm.height() * pxPerMm;
    // The vertical scroll bar is always there; what is left is for the paper.
    const double availW =
        width() - verticalScrollBar()->sizeHint().width() - 2 * m_deadSpace - kShadow;
    const double availH = height() - 2 * m_deadSpace - kShadow;
    switch (m_zoomSetting) {
    case ZoomSetting::Percentage:
        m_zoom = m_percent / 100.0;
        break;
    case ZoomSetting::PageWidth:
        // The 0.05 floor keeps the zoom positive when the widget is too small to leave any room.
        m_zoom = std::max(0.05, availW / pageW);
        break;
    case ZoomSetting::WholePage:
        m_zoom = std::max(0.05, std::min(availW / pageW, availH / pageH));
        break;
    }
    // A fitted page is exactly the room left; rounding must not make it one
    // pixel wider (a scroll bar would appear and take room from the fit).
    auto pixels = [](double v) { return static_cast<int>(std::ceil(v - 1e-6)); };
    // In the example above the page comes to 919 pixels and the canvas to 919 + 60 + 4 = 983,
    // exactly the viewport's width.
    m_canvas->resize(pixels(pageW * m_zoom) + 2 * m_deadSpace + kShadow,
                     pixels(pageH * m_zoom) + 2 * m_deadSpace + kShadow);
    m_canvas->update();
}

void Viewer::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    // A fixed percentage does not depend on the widget size, so only the fitted modes refit on
    // resize.
    if (m_zoomSetting != ZoomSetting::Percentage) updateZoom();
}

void Viewer::setStatus(const QString& text) {
    // Only real changes emit statusChanged, so repeated texts from paging cause no extra updates.
    if (text == m_status) return;
    m_status = text;
    emit statusChanged();
}

bool Viewer::print() {
    if (!m_report) return false;
    // Pages are laid out on first print if the preview never rendered them.
    if (!m_rendered) render();
    setStatus(QStringLiteral("Imprimindo..."));
    // The file name is read before printing; a non-empty one selects the saved-file message below.
    const QString file = PrinterDevice::printToFile();
    // window() parents the print dialog; a false result means the print was cancelled.
    const bool done = PrinterDevice::print(*m_report, m_pages, window());
    if (!done)
        setStatus(QStringLiteral("Impressão cancelada"));
    else if (!file.isEmpty())
        // Nothing else tells the user where the pages went.
        setStatus(QStringLiteral("PDF gravado em %1").arg(QFileInfo(file).absoluteFilePath()));
    else
        setStatus(QStringLiteral("Página %1 de %2").arg(m_page + 1).arg(m_pages.size()));
    return done;
}

} // namespace zelta::report

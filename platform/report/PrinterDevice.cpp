#include "platform/report/PrinterDevice.h"

#include "platform/core/Exception.h"
#include "platform/core/Settings.h"
#include "platform/report/Report.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>

namespace zelta::report {

namespace {

QString docName(const Report& report) {
    return report.title().isEmpty() ? QStringLiteral("Relatório") : report.title();
}

// The paper with no margins: pages are laid out from the paper's corner.
QPageLayout pageLayout(const Report& report) {
    const PageSetup& page = report.page();
    const QPageSize size(QSizeF(page.paperWidthMm, page.paperHeightMm), QPageSize::Millimeter,
                         QString(), QPageSize::FuzzyOrientationMatch);
    return QPageLayout(size,
                       page.orientation == Orientation::Portrait ? QPageLayout::Portrait
                                                                 : QPageLayout::Landscape,
                       QMarginsF());
}

void setUp(QPrinter& printer, const Report& report) {
    printer.setDocName(docName(report));
    printer.setCreator(QStringLiteral("Zelta"));
    printer.setFullPage(true);
    printer.setPageLayout(pageLayout(report));
}

template <class Device>
void paintAll(Device& printer, const std::vector<Page>& pages, int from, int to,
              const QString& target) {
    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception(
            QStringLiteral("Não foi possível iniciar a impressão em \"%1\"").arg(target));
    // Logos must stay sharp: no lossy compression of pictures.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    painter.setRenderHint(QPainter::Antialiasing);
    const double dotsPerMm = printer.resolution() / 25.4;
    bool first = true;
    for (int i = from; i <= to && i < static_cast<int>(pages.size()); ++i) {
        if (!first) printer.newPage();
        first = false;
        paintPage(painter, pages[static_cast<size_t>(i)], dotsPerMm);
    }
    painter.end();
}

} // namespace

QString PrinterDevice::printToFile() {
    return Settings::value(QString::fromLatin1(setting::PrintToFile));
}

bool PrinterDevice::print(const Report& report, const std::vector<Page>& pages, QWidget* parent) {
    const QString file = printToFile();
    if (!file.isEmpty()) {
        writePdf(report, pages, file);
        return true;
    }
    QPrinter printer(QPrinter::HighResolution);
    setUp(printer, report);
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, report.allowPrintToFile());
    dialog.setMinMax(1, std::max(1, static_cast<int>(pages.size())));
    if (dialog.exec() != QDialog::Accepted) return false;
    int from = 0;
    int to = static_cast<int>(pages.size()) - 1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = printer.fromPage() - 1;
        to = printer.toPage() - 1;
    }
    paintAll(printer, pages, from, to, printer.printerName());
    return true;
}

void PrinterDevice::writePdf(const Report& report, const std::vector<Page>& pages,
                             const QString& path) {
    // QPdfWriter is the printer's own PDF engine without the print system
    // behind QPrinter (which looks up the installed printers first).
    QPdfWriter writer(path);
    writer.setResolution(1200);
    writer.setTitle(docName(report));
    writer.setCreator(QStringLiteral("Zelta"));
    writer.setPageLayout(pageLayout(report));
    paintAll(writer, pages, 0, static_cast<int>(pages.size()) - 1, path);
}

} // namespace zelta::report

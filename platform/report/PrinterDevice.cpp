#include "platform/report/PrinterDevice.h"

#include "platform/core/Exception.h"
#include "platform/core/Settings.h"
#include "platform/db/Connection.h"
#include "platform/report/Report.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>

namespace zelta::report {

namespace {

QString docName(const Report& report) {
    return report.title().isEmpty() ? QStringLiteral("Relatório") : report.title();
}

// The first bytes of every PDF file.
constexpr char kPdfMagic[] = "%PDF-";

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
    printer.setDocName(PrinterDevice::jobName(report));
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

QString PrinterDevice::jobName(const Report& report) {
    // The print dialog offers "<job name>.pdf" when printing to a file: a
    // slash in a title ("Expedição/Recepção") would make that a folder
    // that is not there.
    QString name = docName(report);
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('-');
    return name;
}

void PrinterDevice::checkPdfTarget(const QString& path) {
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (db::holdsEmbeddedDatabaseFiles(folder) ||
        (!canonicalFolder.isEmpty() && db::holdsEmbeddedDatabaseFiles(canonicalFolder)))
        throw Exception(QStringLiteral("Não foi possível gravar \"%1\": a pasta guarda um banco de "
                                       "dados, e um relatório nunca é gravado nela.")
                            .arg(path));
    if (!target.exists()) return;
    if (target.isDir())
        throw Exception(QStringLiteral("Não foi possível gravar \"%1\": é uma pasta.").arg(path));
    // A file is replaced only when it holds a PDF (or nothing): a report
    // never overwrites a document of another kind.
    if (target.isFile() && target.size() > 0) {
        QFile existing(path);
        if (!existing.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Não foi possível gravar \"%1\": %2")
                                .arg(path, existing.errorString()));
        if (existing.read(sizeof kPdfMagic - 1) != QByteArray(kPdfMagic))
            throw Exception(QStringLiteral("Não foi possível gravar \"%1\": o arquivo existe e não "
                                           "é um PDF.")
                                .arg(path));
    }
}

void PrinterDevice::writePdf(const Report& report, const std::vector<Page>& pages,
                             const QString& path) {
    checkPdfTarget(path);
    // Drawn in memory first: the file is written only once the whole
    // document is there, and every write is checked.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // QPdfWriter is the printer's own PDF engine without the print
        // system behind QPrinter (which looks up the installed printers first).
        QPdfWriter writer(&buffer);
        writer.setResolution(1200);
        writer.setTitle(docName(report));
        writer.setCreator(QStringLiteral("Zelta"));
        writer.setPageLayout(pageLayout(report));
        paintAll(writer, pages, 0, static_cast<int>(pages.size()) - 1, path);
    }
    const QByteArray pdf = buffer.data();
    auto failed = [&path](const QString& why) {
        return Exception(QStringLiteral("Não foi possível gravar \"%1\": %2").arg(path, why));
    };
    const QFileInfo target(path);
    if (target.exists() && !target.isFile()) {
        // A device or a pipe (/dev/stdout): written straight through.
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly)) throw failed(out.errorString());
        if (out.write(pdf) != pdf.size() || !out.flush()) throw failed(out.errorString());
        out.close();
        if (out.error() != QFileDevice::NoError) throw failed(out.errorString());
        return;
    }
    // A file is replaced whole or not at all.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) throw failed(out.errorString());
    if (out.write(pdf) != pdf.size() || !out.commit()) throw failed(out.errorString());
}

} // namespace zelta::report

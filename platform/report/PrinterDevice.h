#pragma once

#include "platform/report/Page.h"

#include <QString>
#include <vector>

class QWidget;

namespace zelta::report {

class Report;

// Prints laid-out pages through QPrinter. When the setting PRINT_TO_FILE
// names a file, the pages are written there as PDF without asking;
// otherwise the system print dialog asks for the printer, and cancelling it
// prints nothing.
class PrinterDevice {
public:
    // False when the user cancelled the print dialog.
    static bool print(const Report& report, const std::vector<Page>& pages,
                      QWidget* parent = nullptr);
    // The file printing writes to instead of a printer (PRINT_TO_FILE), or
    // empty when printing goes through the print dialog.
    static QString printToFile();
    // Writes the pages as PDF. Pictures go in without lossy compression.
    // The file is written whole or not at all; a target in a database's
    // folder, or an existing file that is not a PDF, is refused before
    // anything is drawn, and every failure is raised.
    static void writePdf(const Report& report, const std::vector<Page>& pages, const QString& path);
    // Raises why a PDF may not be written there (see writePdf).
    static void checkPdfTarget(const QString& path);
    // The print job's name: the report's title made fit to be a file name.
    static QString jobName(const Report& report);
};

} // namespace zelta::report

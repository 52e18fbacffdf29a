// The listing report against plain QPainter text on a QPdfWriter: both write
// a 1,000-row, five-column listing to a PDF file.

#include "framework/U_Listagem5.h"
#include "platform/db/DataSource.h"
#include "platform/ui/DBGrid.h"
#include "tests/support/ReportTestSupport.h"

#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace zelta;

constexpr int kRows = 1000;

// Everything both benchmarks share, built once: kRows test items, the query over them, a grid with
// five columns bound through source, and lines holding each row's cells joined by four spaces, so
// neither benchmark times reading the data. Members are destroyed in reverse order, so dir goes
// first and tdb last, after the query.
struct ListingData {
    ListingData() {
        test::createItems(tdb, kRows);
        query = test::openItems();
        source.setDataSet(query.get());
        grid.setDataSource(&source);
        grid.clearColumns();
        grid.addColumn(QStringLiteral("ID"), QStringLiteral("Código"), 60);
        grid.addColumn(QStringLiteral("NOME"), QStringLiteral("Nome"), 160);
        grid.addColumn(QStringLiteral("VALOR"), QStringLiteral("Valor"), 80);
        grid.addColumn(QStringLiteral("DATA"), QStringLiteral("Data"), 90);
        grid.addColumn(QStringLiteral("OBS"), QStringLiteral("Observação"), 200);
        for (int r = 0; r < query->recordCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < query->fieldCount(); ++c)
                cells << query->cellText(r, c);
            lines << cells.join(QStringLiteral("    "));
        }
    }
    test::TestDatabase tdb{false};
    std::unique_ptr<db::Query> query;
    db::DataSource source;
    ui::DBGrid grid;
    QStringList lines; // the rows as the baseline writes them
    QTemporaryDir dir;
};

// Built on the first call and kept for the rest of the run, so both benchmarks use the same rows
// and directory.
ListingData& data() {
    static ListingData d;
    return d;
}

void BM_Listing1000RowsToPdf(benchmark::State& state) {
    ListingData& d = data();
    const QString pdf = d.dir.filePath(QStringLiteral("listing.pdf"));
    test::PrintToFile toFile(pdf);
    for (auto _ : state) {
        // A fresh report each round, so building it from the grid is timed along with printing; a
        // failed print marks the run but the loop goes on.
        TF_Listagem5 listing;
        listing.CriaRelatorio(&d.grid);
        listing.QRLabel1->setCaption(QStringLiteral("Listagem Itens"));
        if (!listing.print()) state.SkipWithError("not printed");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Listing1000RowsToPdf)->Unit(benchmark::kMillisecond);

void BM_QtBaselinePdf(benchmark::State& state) {
    ListingData& d = data();
    const QString pdf = d.dir.filePath(QStringLiteral("baseline.pdf"));
    for (auto _ : state) {
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(1200);
        QPainter painter(&writer);
        painter.setFont(QFont(QStringLiteral("Arial"), 8));
        // At 1200 dots per inch a millimetre is about 47.24 dots: lines are 4.5 mm apart from 30
        // mm down, and a page is full once y passes 280 mm, so a page takes 56 lines and 1,000
        // rows fill 18 pages.
        const double dotsPerMm = writer.resolution() / 25.4;
        const double lineHeight = 4.5 * dotsPerMm;
        const double top = 30 * dotsPerMm;
        const double bottom = 280 * dotsPerMm;
        double y = top;
        painter.drawText(QPointF(10 * dotsPerMm, 20 * dotsPerMm), QStringLiteral("Listagem Itens"));
        for (const QString& line : d.lines) {
            if (y > bottom) {
                writer.newPage();
                y = top;
            }
            painter.drawText(QPointF(10 * dotsPerMm, y), line);
            y += lineHeight;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_QtBaselinePdf)->Unit(benchmark::kMillisecond);

} // namespace

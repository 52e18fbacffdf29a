// A stretching memo that meets the page's foot: its lines go on over the next
// page, unless not even one of them fits, when the whole row moves.
#include "platform/report/Printables.h"
#include "tests/support/ReportTestSupport.h"

#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::report;

namespace {

struct Split {
    const char* name;
    double detailHeight; // places the long row's top
    int longRow;         // the only row with a long observation
    bool idOnFirstPage;  // where the long row's fields print
    bool linesOnFirstPage;
};

} // namespace

TEST(MemoPageBreak, LinesGoOnOverTheNextPageOrTheRowMovesWhole) {
    const Split cases[] = {
        // 25 + 5 * 49 = 270: 9 mm are left above the footer, two lines fit.
        {"room for lines", 5, 50, true, true},
        // 25 + 6 * 42 = 277: 2 mm are left, no line fits.
        {"no room for a line", 6, 43, false, false},
    };
    for (const Split& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestDatabase tdb(false);
        test::createItems(tdb, c.longRow + 5, c.longRow);
        auto q = test::openItems();
        Report report;
        report.setDataSet(q.get());
        new Band(&report, BandType::PageHeader, QStringLiteral("Cabecalho"), 15);
        auto* detail =
            new Band(&report, BandType::Detail, QStringLiteral("Detalhe"), c.detailHeight);
        auto* id = new DBText(detail, QStringLiteral("ID"), QStringLiteral("ID"));
        id->setBounds(0, 0.5, 15, 4);
        auto* memo = new Memo(detail, QStringLiteral("OBS"));
        memo->setBounds(20, 0.5, 60, 4);
        memo->setDataSet(q.get());
        memo->setDataField(QStringLiteral("OBS"));
        new Band(&report, BandType::PageFooter, QStringLiteral("Rodape"), 8);

        const std::vector<Page> pages = report.render();
        ASSERT_EQ(pages.size(), 2u);
        const QString longId = QString::number(c.longRow);
        auto has = [](const Page& p, const QString& name, const QString& prefix) {
            for (const DrawCommand& d : p.commands)
                if (d.name == name && d.text.startsWith(prefix)) return true;
            return false;
        };
        const QString first = QStringLiteral("Observação longa do item %1").arg(c.longRow);
        EXPECT_EQ(has(pages[0], QStringLiteral("ID"), longId) &&
                      !has(pages[1], QStringLiteral("ID"), longId),
                  c.idOnFirstPage);
        EXPECT_EQ(has(pages[0], QStringLiteral("OBS"), first), c.linesOnFirstPage);
        // Whole either way: every word once, the last on page 2, above the
        // footer, and the next row below it.
        QStringList words;
        double lastBottom = 0;
        for (const Page& p : pages)
            for (const DrawCommand& d : p.commands)
                if (d.name == QLatin1String("OBS") && !d.text.startsWith(QLatin1String("obs "))) {
                    words << d.text;
                    EXPECT_LE(d.rect.bottom(), 297 - 10 - 8 + 1e-6);
                    lastBottom = d.rect.bottom();
                }
        EXPECT_TRUE(words.join(QLatin1Char(' ')).endsWith(QStringLiteral("fim%1").arg(c.longRow)));
        EXPECT_EQ(words.join(QLatin1Char(' ')).count(QStringLiteral("palavra")), 40);
        for (const DrawCommand& d : pages[1].commands) {
            if (d.name == QLatin1String("ID") && d.text == QString::number(c.longRow + 1)) {
                EXPECT_GE(d.rect.top(), lastBottom - 1e-6);
            }
        }
    }
}

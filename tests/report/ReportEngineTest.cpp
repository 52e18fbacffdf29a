/*
 * Tests the report engine from end to end. A T_ITEM query feeds a Report built from bands and
 * printables, and render() returns pages of DrawCommands that the tests find by printable name.
 * print() writes a PDF, which is then checked with the pdfinfo, pdfimages and pdftoppm tools. The
 * ReportEngine fixture fills a test database with 80 items before each test, and items(n) opens a
 * query over ids 1 to n. Positions are in millimetres on a 297 mm page with a 10 mm margin, so a
 * band's coordinates appear shifted by 10 on the page.
 */
#include "platform/core/Clock.h"
#include "platform/report/Printables.h"
#include "platform/report/PrinterDevice.h"
#include "tests/support/ReportTestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::report;

namespace {

// Keeps every command with the given name in the page's order, because some printables draw
// several times on one page: one ID per row and one OBS per wrapped line. The pointers point into
// page.commands, so they are only valid while that page lives.
std::vector<const DrawCommand*> named(const Page& page, const QString& name) {
    std::vector<const DrawCommand*> out;
    for (const DrawCommand& c : page.commands)
        if (c.name == name) out.push_back(&c);
    return out;
}

// A report of T_ITEM in millimetres: a header, a detail band with the id and
// the observation as a stretching memo, and a footer with the page number.
struct ItemsReport {
    // Sets the layout the engine tests share: a 15 mm header with a title label, a 5 mm detail
    // band with the ID at 0–15 mm and the memo at 20–80 mm, and an 8 mm footer holding the page
    // number.
    explicit ItemsReport(db::Query* q) {
        report.setDataSet(q);
        header = new Band(&report, BandType::PageHeader, QStringLiteral("Cabecalho"), 15);
        new Label(header, QStringLiteral("Titulo"), QStringLiteral("Relação de itens"));
        auto* detail = new Band(&report, BandType::Detail, QStringLiteral("Detalhe"), 5);
        auto* id = new DBText(detail, QStringLiteral("ID"), QStringLiteral("ID"));
        id->setBounds(0, 0.5, 15, 4);
        auto* memo = new Memo(detail, QStringLiteral("OBS"));
        memo->setBounds(20, 0.5, 60, 4);
        memo->setDataSet(q);
        memo->setDataField(QStringLiteral("OBS"));
        footer = new Band(&report, BandType::PageFooter, QStringLiteral("Rodape"), 8);
        // setText gives the prefix, and the page number is appended after it, so the footer reads
        // "Página 1", "Página 2" and so on, as the first test checks.
        auto* page = new SystemData(footer, QStringLiteral("Pagina"), SystemData::Kind::PageNumber);
        page->setText(QStringLiteral("Página "));
        page->setBounds(150, 1, 0, 4);
    }
    Report report;
    // Kept so that tests can put extra printables on the header, such as the logo in the PDF test.
    Band* header;
    Band* footer;
};

class ReportEngine : public ::testing::Test {
protected:
    // Each test gets a fresh database of 80 items in which item 7 carries the long observation.
    void SetUp() override {
        tdb = std::make_unique<test::TestDatabase>(false);
        test::createItems(*tdb, 80, 7);
    }
    // The query filters on :N and sorts by ID, so the rows run 1..upTo in order; the tests rely on
    // that order when they compare ids across pages.
    std::unique_ptr<db::Query> items(int upTo) {
        auto q = std::make_unique<db::Query>();
        q->setDatabaseName(QStringLiteral("Data_Base"));
        q->sql().add(QStringLiteral(
            "SELECT ID, NOME, VALOR, DATA, OBS FROM T_ITEM WHERE ID <= :N ORDER BY ID"));
        q->paramByName(QStringLiteral("N")).setAsInteger(upTo);
        q->open();
        return q;
    }
    std::unique_ptr<test::TestDatabase> tdb;
};

} // namespace

TEST_F(ReportEngine, DetailGrowsWithItsMemoAndPagesBreakAboveTheFooter) {
    auto q = items(60);
    // The cursor is moved before rendering so that the last check can show render() reads the rows
    // without changing the query's position.
    q->setRecNo(5);
    ItemsReport r(q.get());
    const std::vector<Page> pages = r.report.render();
    ASSERT_GE(pages.size(), 2u);

    // 297 − 10 − 8 = 279 mm: the page height less the bottom margin less the footer's height is
    // where the footer begins.
    const double footerTop = 297 - 10 - 8;
    QStringList ids;
    for (const Page& page : pages) {
        const DrawCommand* number = page.findByName(QStringLiteral("Pagina"));
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->text, QStringLiteral("Página %1").arg(page.number));
        EXPECT_GE(number->rect.top(), footerTop);
        for (const DrawCommand* c : named(page, QStringLiteral("ID")))
            ids << c->text;
        for (const DrawCommand* c : named(page, QStringLiteral("OBS"))) {
            // No memo line may run into the footer; the 1e-6 slack absorbs floating-point error in
            // the summed heights.
            EXPECT_LE(c->rect.bottom(), footerTop + 1e-6) << c->text.toStdString();
            // clip is set when a line is drawn wider than its box, so a false value shows the
            // wrapping kept each line within 60 mm.
            EXPECT_FALSE(c->clip) << "a wrapped line is wider than the memo: "
                                  << c->text.toStdString();
        }
    }
    QStringList expected;
    for (int i = 1; i <= 60; ++i)
        expected << QString::number(i);
    // Each id from 1 to 60 appears once and in order across all pages, so a page break neither
    // drops nor repeats a row.
    EXPECT_EQ(ids, expected);

    // Row 7 has a long observation: its lines stack between its id and the
    // next row's, and the last word is printed.
    for (const Page& page : pages) {
        const auto idCmds = named(page, QStringLiteral("ID"));
        // Row 7 is only checked when another row follows it on the same page, because its lines
        // are bounded by the next id's top.
        for (size_t i = 0; i + 1 < idCmds.size(); ++i) {
            if (idCmds[i]->text != QLatin1String("7")) continue;
            const double from = idCmds[i]->rect.top();
            const double to = idCmds[i + 1]->rect.top();
            QStringList lines;
            for (const DrawCommand* c : named(page, QStringLiteral("OBS")))
                if (c->rect.top() >= from - 1e-6 && c->rect.top() < to) lines << c->text;
            EXPECT_GE(lines.size(), 3);
            EXPECT_TRUE(lines.last().endsWith(QLatin1String("fim7")));
            for (const DrawCommand* c : named(page, QStringLiteral("OBS")))
                if (c->rect.top() >= from - 1e-6 && c->rect.top() < to) {
                    // No line of row 7 runs past the top of the next row, so the detail band grew
                    // to hold the whole memo.
                    EXPECT_LE(c->rect.bottom(), to + 1e-6);
                }
        }
    }
    // Reading the rows does not move the query (a grid on it stays still).
    EXPECT_EQ(q->recNo(), 5);
}

TEST_F(ReportEngine, HeaderFooterAndEmptyOptions) {
    struct Case {
        const char* name;
        bool firstPageHeader, lastPageFooter, printIfEmpty;
        int rows;
        bool expectPages;
        // Defaults to false, so only the last case adds a title band.
        bool titleBand = false;
    };
    const Case cases[] = {
        {"defaults", true, true, true, 3, true},
        {"no header on page 1", false, true, true, 3, true},
        {"no footer on the last page", true, false, true, 3, true},
        {"both off, several pages", false, false, true, 80, true},
        {"empty, printed", true, true, true, 0, true},
        {"empty, not printed", true, true, false, 0, false},
        {"title band, several pages", true, true, true, 80, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto q = items(c.rows);
        ItemsReport r(q.get());
        if (c.titleBand) {
            auto* title = new Band(&r.report, BandType::Title, QStringLiteral("Titulo1"), 12);
            new Label(title, QStringLiteral("TituloRelatorio"), QStringLiteral("Itens"));
        }
        r.report.firstPageHeader = c.firstPageHeader;
        r.report.lastPageFooter = c.lastPageFooter;
        r.report.printIfEmpty = c.printIfEmpty;
        const std::vector<Page> pages = r.report.render();
        // An empty dataset with printIfEmpty off yields no pages at all, not a blank one.
        if (!c.expectPages) {
            EXPECT_TRUE(pages.empty());
            continue;
        }
        ASSERT_FALSE(pages.empty());
        // Only the 80-row cases exceed this, and 80 rows of 5 mm each cannot fit between the
        // header and the footer of a single page.
        if (c.rows > 40) {
            EXPECT_GE(pages.size(), 2u);
        }
        for (size_t i = 0; i < pages.size(); ++i) {
            const bool first = i == 0, last = i + 1 == pages.size();
            // "Titulo" is the header's label: it is expected on every page except the first, and
            // on the first only when firstPageHeader is set.
            EXPECT_EQ(pages[i].findByName(QStringLiteral("Titulo")) != nullptr,
                      !first || c.firstPageHeader)
                << "page " << i + 1;
            // The page number sits in the footer: it is expected on every page except the last,
            // and on the last only when lastPageFooter is set.
            EXPECT_EQ(pages[i].findByName(QStringLiteral("Pagina")) != nullptr,
                      !last || c.lastPageFooter)
                << "page " << i + 1;
            // The title band prints once, on the first page.
            EXPECT_EQ(pages[i].findByName(QStringLiteral("TituloRelatorio")) != nullptr,
                      first && c.titleBand)
                << "page " << i + 1;
        }
        // Without the first header the rows start at the top margin.
        if (c.rows > 0 && !c.firstPageHeader) {
            const DrawCommand* firstId = pages[0].findByName(QStringLiteral("ID"));
            ASSERT_NE(firstId, nullptr);
            // 10.5 = the 10 mm top margin plus the ID's 0.5 mm offset inside the detail band, with
            // no header above it.
            EXPECT_NEAR(firstId->rect.top(), 10.5, 1e-6);
        }
    }
}

TEST(ReportText, AutoSizeAlignmentClippingAndBackground) {
    TextMeasure measure;
    const QFont font(QStringLiteral("Arial"), 10);
    const QString text = QStringLiteral("Texto de teste");
    // The text is measured with the same font as the label, so the expected positions below are
    // computed from the same width the engine uses; the width is over 10 mm, which the 5 mm boxes
    // cannot hold.
    const double w = measure.width(font, text);
    ASSERT_GT(w, 10);

    // Worked cases: a right-aligned auto-size box at 20 mm with width 50 ends at 70 + 10 = 80 on
    // the page, so the text starts at 80 − w. Aligned to the band, the text ends at the band's
    // right edge, 10 + 190 = 200. Centred in 100 mm at 30, the text starts at 30 + (100 − w) / 2.
    struct Case {
        const char* name;
        bool autoSize, alignToBand, transparent;
        Alignment alignment;
        double left, width;
        double expectTextLeft; // where the text starts on the page
        bool expectClip, expectFill;
    };
    // Band starts at the 10 mm margin and is 190 mm wide.
    const Case cases[] = {
        {"auto size, left: grows to the right", true, false, true, Alignment::Left, 20, 5, 30,
         false, false},
        {"auto size, right: grows to the left", true, false, true, Alignment::Right, 20, 50, 80 - w,
         false, false},
        {"right-aligned to the band", false, true, true, Alignment::Right, 0, 10, 200 - w, false,
         false},
        {"fixed box too narrow: clipped", false, false, true, Alignment::Left, 20, 5, 30, true,
         false},
        {"fixed box, centred", false, false, true, Alignment::Center, 20, 100, 30 + (100 - w) / 2,
         false, false},
        {"opaque background", false, false, false, Alignment::Left, 20, 100, 30, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Report r;
        auto* band = new Band(&r, BandType::Title, QStringLiteral("Titulo"), 20);
        auto* label = new Label(band, QStringLiteral("L"), text);
        label->setFont(font);
        label->setAutoSize(c.autoSize);
        label->setAlignToBand(c.alignToBand);
        label->setTransparent(c.transparent);
        label->setColor(QColor(200, 220, 255));
        label->setAlignment(c.alignment);
        label->setBounds(c.left, 2, c.width, 6);
        const std::vector<Page> pages = r.render();
        ASSERT_EQ(pages.size(), 1u);
        const DrawCommand* textCmd = nullptr;
        const DrawCommand* fill = nullptr;
        for (const DrawCommand& cmd : pages[0].commands) {
            if (cmd.name != QLatin1String("L")) continue;
            if (cmd.kind == DrawCommand::Kind::Text) textCmd = &cmd;
            if (cmd.kind == DrawCommand::Kind::Rect) fill = &cmd;
        }
        ASSERT_NE(textCmd, nullptr);
        EXPECT_NEAR(textCmd->origin.x(), c.expectTextLeft, 1e-6);
        EXPECT_EQ(textCmd->clip, c.expectClip);
        EXPECT_EQ(fill != nullptr, c.expectFill);
        // The band starts at the 10 mm margin and the box 2 mm below that, so a baseline lower
        // than 12 mm is inside the box.
        EXPECT_GT(textCmd->origin.y(), 10 + 2); // baseline below the box top
    }
}

TEST(ReportText, SystemDataFormats) {
    // Fixing the clock makes the date text predictable. The expected strings show that in
    // "DD/MM/YYYY HH:MM" the MM after HH gives minutes (07), not the month (03).
    Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    struct Case {
        SystemData::Kind kind;
        const char* format;
        const char* prefix;
        const char* expected;
    };
    const Case cases[] = {
        {SystemData::Kind::DateTime, "DD/MM/YYYY HH:MM", "", "05/03/2024 14:07"},
        {SystemData::Kind::DateTime, "dd/mm/yyyy hh:nn:ss", "", "05/03/2024 14:07:09"},
        {SystemData::Kind::Date, "", "Emissão: ", "Emissão: 05/03/2024"},
        {SystemData::Kind::PageNumber, "", "Página ", "Página 1"},
    };
    for (const Case& c : cases) {
        Report r;
        auto* band = new Band(&r, BandType::Title, QStringLiteral("Titulo"), 10);
        auto* data = new SystemData(band, QStringLiteral("S"), c.kind);
        data->setDisplayFormat(QString::fromUtf8(c.format));
        data->setText(QString::fromUtf8(c.prefix));
        const std::vector<Page> pages = r.render();
        ASSERT_EQ(pages.size(), 1u);
        const DrawCommand* cmd = pages[0].findByName(QStringLiteral("S"));
        ASSERT_NE(cmd, nullptr);
        EXPECT_EQ(cmd->text, QString::fromUtf8(c.expected));
    }
    // Frees the clock again so later tests do not see the fixed time.
    Clock::reset();
}

TEST_F(ReportEngine, ImagesShapesAndCheckBoxes) {
    auto q = items(3);
    Report r;
    r.setDataSet(q.get());
    auto* title = new Band(&r, BandType::Title, QStringLiteral("Titulo"), 40);
    QImage wide(200, 50, QImage::Format_RGB32);
    wide.fill(Qt::red);
    auto* kept = new Image(title, QStringLiteral("Mantida"));
    kept->setBounds(0, 0, 40, 40);
    kept->setKeepAspect(true);
    // A 200×50 picture in a 40×40 box with the aspect kept scales by 40/200 = 0.2 to 40×10,
    // centred vertically in the box.
    kept->setPicture(wide);
    auto* stretched = new Image(title, QStringLiteral("Esticada"));
    stretched->setBounds(50, 0, 40, 40);
    // Without keepAspect the same picture fills the whole box: at 50 mm, shifted by the margin, it
    // gives 60,10 to 100,50.
    stretched->setPicture(wide);
    new Image(title, QStringLiteral("Vazia")); // no picture: draws nothing
    auto* line = new Shape(title, QStringLiteral("Linha"), Shape::Kind::HorizontalLine);
    line->setBounds(0, 38, 10, 0);
    // With full width the line runs from margin to margin (10 to 200 mm) whatever its own width,
    // at 38 + 10 = 48 mm.
    line->setFullWidth(true);
    auto* detail = new Band(&r, BandType::Detail, QStringLiteral("Detalhe"), 5);
    auto* check = new CheckBox(detail, QStringLiteral("Marca"));
    check->setBounds(0, 0, 4, 4);
    check->setDataSet(q.get());
    check->setDataField(QStringLiteral("ID"));
    // Only the row whose ID text equals "2" is drawn as checked, so rows 1..3 give false, true,
    // false.
    check->setCheckedValue(QStringLiteral("2"));

    const std::vector<Page> pages = r.render();
    ASSERT_EQ(pages.size(), 1u);
    const Page& p = pages[0];
    const DrawCommand* k = p.findByName(QStringLiteral("Mantida"));
    ASSERT_NE(k, nullptr);
    EXPECT_NEAR(k->rect.width(), 40, 1e-6);
    EXPECT_NEAR(k->rect.height(), 10, 1e-6);
    // The box spans 10 to 50 on the page, so its centre is at 30.
    EXPECT_NEAR(k->rect.center().y(), 10 + 20, 1e-6); // centred in its box
    const DrawCommand* s = p.findByName(QStringLiteral("Esticada"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->rect, QRectF(60, 10, 40, 40));
    EXPECT_EQ(p.findByName(QStringLiteral("Vazia")), nullptr);
    const DrawCommand* l = p.findByName(QStringLiteral("Linha"));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->rect, QRectF(QPointF(10, 48), QPointF(200, 48)));
    std::vector<bool> checks;
    for (const DrawCommand* c : named(p, QStringLiteral("Marca")))
        checks.push_back(c->checked);
    EXPECT_EQ(checks, (std::vector<bool>{false, true, false}));
}

TEST_F(ReportEngine, PrinterDeviceWritesPdfWithTextPagesAndALosslessPicture) {
    QTemporaryDir dir;
    auto q = items(80);
    QImage logo(120, 40, QImage::Format_RGB32);
    // Fine detail that lossy compression would smear: a one-pixel checkerboard.
    for (int y = 0; y < logo.height(); ++y)
        for (int x = 0; x < logo.width(); ++x)
            logo.setPixel(x, y, (x + y) % 2 ? qRgb(20, 40, 200) : qRgb(250, 240, 10));

    for (Orientation orientation : {Orientation::Portrait, Orientation::Landscape}) {
        const bool portrait = orientation == Orientation::Portrait;
        SCOPED_TRACE(portrait ? "portrait" : "landscape");
        // A new layout is built for each orientation over the same query opened once with 80 rows.
        ItemsReport r(q.get());
        r.report.setOrientation(orientation);
        r.report.setTitle(QStringLiteral("Relação de itens"));
        auto* image = new Image(r.header, QStringLiteral("Logo"));
        image->setBounds(150, 0, 30, 10);
        image->setPicture(logo);
        auto* nome = new DBText(r.report.findBand(BandType::Detail), QStringLiteral("NOME"),
                                QStringLiteral("NOME"));
        nome->setBounds(90, 0.5, 40, 4);

        const QString pdf =
            dir.filePath(portrait ? QStringLiteral("p.pdf") : QStringLiteral("l.pdf"));
        {
            // The scope ends toFile's life right after print(), before the file is examined.
            test::PrintToFile toFile(pdf);
            ASSERT_TRUE(r.report.print());
        }
        ASSERT_TRUE(QFile::exists(pdf));
        const QString text = test::pdfText(pdf);
        EXPECT_TRUE(text.contains(QStringLiteral("Relação de itens")));
        for (int i = 1; i <= 80; ++i)
            EXPECT_TRUE(text.contains(QStringLiteral("Item %1").arg(i, 4, 10, QLatin1Char('0'))))
                << i;
        const QString info = test::run(QStringLiteral("pdfinfo"), {pdf});
        // 595 × 842 points is the 210 × 297 mm page; landscape swaps the two.
        EXPECT_TRUE(info.contains(portrait ? QStringLiteral("595 x 842 pts")
                                           : QStringLiteral("842 x 595 pts")))
            << info.toStdString();
        EXPECT_TRUE(info.contains(QStringLiteral("Relação de itens"))) << "document title";
        const int pages =
            QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
        // The printed page count must match what render() produces for the same report.
        EXPECT_EQ(pages, static_cast<int>(r.report.render().size()));

        // The picture goes in pixel for pixel.
        const QString list = test::run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
        EXPECT_FALSE(list.contains(QStringLiteral("jpeg"))) << list.toStdString();
        // Extracts the images of page 1 only as PNG under the prefix "img", so the first one, the
        // logo, lands in img-000.png.
        test::run(QStringLiteral("pdfimages"),
                  {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                   QStringLiteral("1"), QStringLiteral("-png"), pdf,
                   dir.filePath(QStringLiteral("img"))});
        const QImage back(dir.filePath(QStringLiteral("img-000.png")));
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), logo);
        // Removed so that the landscape pass cannot read the portrait pass's extracted image.
        QFile::remove(dir.filePath(QStringLiteral("img-000.png")));
        // Only the portrait PDF and a 70 dpi PNG of its first page are kept as artifacts for
        // viewing.
        if (portrait) {
            const QString out = test::artifactDir(dir.path());
            QFile::copy(pdf, out + QStringLiteral("/engine-items.pdf"));
            test::run(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("70"),
                       QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                       QStringLiteral("1"), pdf, out + QStringLiteral("/engine-items")});
        }
    }
}

/*
 * Exercises TF_Listagem5::CriaRelatorio, which turns a DBGrid, GridTableView or
 * GridBandedTableView into a printable listing. Each grid column becomes a title Label in the
 * column header band and a DBText in the detail band. The fixture opens a 120-row item query on a
 * test database and binds it to one DataSource, and fill attaches that source to each grid it
 * builds. Helpers read back the created labels, texts and footer positions. The tests check column
 * placement, orientation, alignment, logo fetching, the case with no data set, PDF output and
 * printing from a browse form.
 */
#include "framework/C_EntryGrid5.h"
#include "framework/U_Listagem5.h"
#include "framework/U_Preview.h"
#include "platform/db/DataSource.h"
#include "platform/i18n/LangDispatcher.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/GridTableView.h"
#include "platform/ui/SpeedButton.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ReportTestSupport.h"

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::report;

namespace {

// One grid column to build; visible defaults to true, so most entries give only field, caption and
// width.
struct Column {
    const char* field;
    const char* caption;
    int width;
    bool visible = true;
};

class Listing : public ::testing::Test {
protected:
    // Company 1 is selected before any report exists; the logo test relies on reports made under
    // it finding a logo.
    void SetUp() override {
        tdb = std::make_unique<test::TestDatabase>(true);
        setCompany(1);
        test::createItems(*tdb, 120);
        query = test::openItems();
        source.setDataSet(query.get());
    }
    void setCompany(int company) {
        // The company id is bound as Float.
        tdb->exec(QStringLiteral("BEGIN ZELTA.PKG_ZELTA.SET_EMPRESA(:e); END;"),
                  {{QStringLiteral("e"), db::ParamType::Float, company}});
    }
    // clearColumns runs first, so repeated fills on the same grid do not pile up columns.
    void fill(ui::DBGrid& grid, std::initializer_list<Column> columns) {
        grid.setDataSource(&source);
        grid.clearColumns();
        for (const Column& c : columns) {
            ui::DBGridColumn& col =
                grid.addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.caption), c.width);
            col.setVisible(c.visible);
        }
    }
    // Views get columns appended with no clearing, so each call is made on a freshly built view.
    void fill(ui::GridTableView& view, std::initializer_list<Column> columns) {
        view.dataController().setDataSource(&source);
        for (const Column& c : columns) {
            ui::GridColumn* col = view.createColumn();
            col->setFieldName(QString::fromLatin1(c.field));
            col->setCaption(QString::fromUtf8(c.caption));
            col->setWidth(c.width);
            col->setVisible(c.visible);
        }
    }

    std::unique_ptr<test::TestDatabase> tdb;
    std::unique_ptr<db::Query> query;
    db::DataSource source;
};

// Casts each header printable with qobject_cast, so any printable that is not a Label appears as a
// null entry.
std::vector<Label*> titles(const TF_Listagem5& r) {
    std::vector<Label*> out;
    for (Printable* p : r.ColumnHeaderBand1->printables())
        out.push_back(qobject_cast<Label*>(p));
    return out;
}

std::vector<DBText*> values(const TF_Listagem5& r) {
    std::vector<DBText*> out;
    for (Printable* p : r.DetailBand1->printables())
        out.push_back(qobject_cast<DBText*>(p));
    return out;
}

// Fixed order: the emission label, its date, the page label, the page number. Portrait expects
// 393, 451, 624, 672.
std::vector<double> footerLefts(const TF_Listagem5& r) {
    return {r.QRLabel5->left(), r.QRSysData1->left(), r.QRLabel6->left(), r.QRSysData2->left()};
}

QStringList captions(const TF_Listagem5& r) {
    QStringList out;
    for (Label* l : titles(r))
        out << l->caption();
    return out;
}

// Prints to dir/name.pdf, then renders only page 1 at 70 dpi to a PNG prefixed dir/name. A failing
// ASSERT_TRUE here returns from this helper only, not from the calling test.
void writePng(TF_Listagem5& r, const QString& dir, const QString& name) {
    const QString pdf = dir + QLatin1Char('/') + name + QStringLiteral(".pdf");
    test::PrintToFile toFile(pdf);
    ASSERT_TRUE(r.print());
    test::run(QStringLiteral("pdftoppm"),
              {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("70"),
               QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
               pdf, dir + QLatin1Char('/') + name});
}

} // namespace

// Each column starts 10 units after the previous one ends: 1, then 1+60+10=71, then 71+200+10=281.
// Widths are copied unchanged.
TEST_F(Listing, NarrowGridStaysPortraitWithColumnsTenUnitsApart) {
    ui::DBGrid grid;
    fill(grid, {{"ID", "Código", 60}, {"NOME", "Nome", 200}, {"VALOR", "Valor", 80}});
    TF_Listagem5 r;
    r.CriaRelatorio(&grid);

    EXPECT_EQ(r.dataSet(), query.get());
    EXPECT_EQ(r.orientation(), Orientation::Portrait);
    EXPECT_EQ(footerLefts(r), (std::vector<double>{393, 451, 624, 672}));
    EXPECT_EQ(captions(r), (QStringList{QStringLiteral("Código"), QStringLiteral("Nome"),
                                        QStringLiteral("Valor")}));
    const std::vector<double> lefts{1, 71, 281};
    const std::vector<double> widths{60, 200, 80};
    const QStringList fields{QStringLiteral("ID"), QStringLiteral("NOME"), QStringLiteral("VALOR")};
    auto t = titles(r);
    auto v = values(r);
    ASSERT_EQ(t.size(), 3u);
    ASSERT_EQ(v.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(t[i]->left(), lefts[i]);
        EXPECT_EQ(t[i]->width(), widths[i]);
        EXPECT_FALSE(t[i]->autoSize());
        EXPECT_TRUE(t[i]->transparent());
        EXPECT_TRUE(t[i]->font().bold());
        EXPECT_EQ(v[i]->left(), lefts[i]);
        EXPECT_EQ(v[i]->width(), widths[i]);
        EXPECT_EQ(v[i]->dataField(), fields[static_cast<int>(i)]);
        EXPECT_EQ(v[i]->dataSet(), query.get());
    }
}

TEST_F(Listing, WideGridTurnsLandscapeShiftsTheFooterAndDropsWhatStillOverflows) {
    ui::DBGrid grid;
    // 1..301, 311..611, 621..921 (landscape from here), DATA would end at
    // 1231 and is dropped, OBS still fits after VALOR.
    fill(grid, {{"ID", "Código", 300},
                {"NOME", "Nome", 300},
                {"VALOR", "Valor", 300},
                {"DATA", "Data", 300},
                {"OBS", "Obs", 100}});
    TF_Listagem5 r;
    r.CriaRelatorio(&grid);

    EXPECT_EQ(r.orientation(), Orientation::Landscape);
    // The portrait band is 718 units wide; landscape adds 328, giving 1046. DATA would end at 1231
    // and is dropped, while OBS, placed at 931, ends at 1031 and fits. A dropped column takes no
    // room.
    EXPECT_EQ(r.DetailBand1->width(), 718 + 328);
    // Each footer item moves right by the same 328 units the band grew.
    EXPECT_EQ(footerLefts(r), (std::vector<double>{393 + 328, 451 + 328, 624 + 328, 672 + 328}));
    EXPECT_EQ(captions(r), (QStringList{QStringLiteral("Código"), QStringLiteral("Nome"),
                                        QStringLiteral("Valor"), QStringLiteral("Obs")}));
    auto v = values(r);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[3]->dataField(), QStringLiteral("OBS"));
    EXPECT_EQ(v[3]->left(), 931);

    // The rendered page is landscape and the footer follows the wider band.
    const std::vector<Page> pages = r.render();
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages[0].sizeMm, QSizeF(297, 210));
    const DrawCommand* emissao = pages[0].findByName(QStringLiteral("QRLabel5"));
    ASSERT_NE(emissao, nullptr);
    // 721 is the portrait 393 plus 328, converted from screen units to millimetres, then offset by
    // 10.
    EXPECT_NEAR(emissao->origin.x(), 10 + 721 * kMmPerScreenUnit, 1e-6);
    // The footer sits within 33 screen units of the 200 mm line, at the foot of the 210 mm
    // landscape page.
    EXPECT_GT(emissao->origin.y(), 200 - 33 * kMmPerScreenUnit);
    // A single column wider than even the landscape band is left out alone.
    ui::DBGrid huge;
    // 1100 is wider than 1046, so ID is skipped; the page stays landscape and NOME is still
    // placed.
    fill(huge, {{"ID", "Código", 1100}, {"NOME", "Nome", 200}});
    TF_Listagem5 r2;
    r2.CriaRelatorio(&huge);
    EXPECT_EQ(captions(r2), QStringList{QStringLiteral("Nome")});
    EXPECT_EQ(r2.orientation(), Orientation::Landscape);
}

// The same three columns, NOME hidden. The table view prints NOME anyway; the banded view skips
// it, and Valor takes the 71 that Nome would have had.
TEST_F(Listing, TableViewPrintsHiddenColumnsBandedViewDoesNot) {
    const std::initializer_list<Column> columns{
        {"ID", "Código", 60}, {"NOME", "Nome", 200, false}, {"VALOR", "Valor", 80}};
    ui::GridTableView table;
    fill(table, columns);
    ui::GridBandedTableView banded;
    banded.addBand(QStringLiteral("Itens"));
    fill(banded, columns);

    TF_Listagem5 fromTable;
    fromTable.CriaRelatorio(&table);
    EXPECT_EQ(captions(fromTable), (QStringList{QStringLiteral("Código"), QStringLiteral("Nome"),
                                                QStringLiteral("Valor")}));
    TF_Listagem5 fromBanded;
    fromBanded.CriaRelatorio(&banded);
    EXPECT_EQ(captions(fromBanded),
              (QStringList{QStringLiteral("Código"), QStringLiteral("Valor")}));
    EXPECT_EQ(titles(fromBanded)[1]->left(), 71); // placed after the visible ones only
}

TEST_F(Listing, AlignmentFollowsTheFieldTypeAndTheGridKind) {
    struct Case {
        const char* field;
        Alignment plainGrid, views;
    };
    // A plain grid right-aligns only the numeric fields (ID, VALOR); both view kinds right-align
    // every field in these cases.
    const Case cases[] = {
        {"ID", Alignment::Right, Alignment::Right},    // integer
        {"NOME", Alignment::Left, Alignment::Right},   // text
        {"VALOR", Alignment::Right, Alignment::Right}, // float
        {"DATA", Alignment::Left, Alignment::Right},   // date-time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const std::initializer_list<Column> columns{{c.field, "Coluna", 100}};
        ui::DBGrid grid;
        fill(grid, columns);
        ui::GridTableView table;
        fill(table, columns);
        ui::GridBandedTableView banded;
        fill(banded, columns);
        TF_Listagem5 a, b, d;
        a.CriaRelatorio(&grid);
        b.CriaRelatorio(&table);
        d.CriaRelatorio(&banded);
        EXPECT_EQ(titles(a)[0]->alignment(), c.plainGrid);
        EXPECT_EQ(values(a)[0]->alignment(), c.plainGrid);
        EXPECT_EQ(titles(b)[0]->alignment(), c.views);
        EXPECT_EQ(values(b)[0]->alignment(), c.views);
        EXPECT_EQ(values(d)[0]->alignment(), c.views);
    }
}

TEST_F(Listing, LogoIsFetchedOncePerReportAndAMissingLogoPrintsNoImage) {
    ui::DBGrid grid;
    fill(grid, {{"ID", "Código", 60}});
    TF_Listagem5 first;
    first.CriaRelatorio(&grid);
    auto logoOn = [](const std::vector<Page>& pages) {
        return !pages.empty() && pages.front().findByName(QStringLiteral("QRImage1")) != nullptr;
    };
    const std::vector<Page> pages = first.render();
    // 120 rows need at least two pages, and the logo image must be on every page; tag 1 marks the
    // report that has fetched it.
    ASSERT_GE(pages.size(), 2u);
    for (const Page& p : pages)
        EXPECT_NE(p.findByName(QStringLiteral("QRImage1")), nullptr) << p.number;
    EXPECT_EQ(first.QRImage1->tag(), 1);

    // Company 2 has no logo. The report already fetched one and keeps it;
    // a new report fetches again and gets none, and still prints.
    setCompany(2);
    // Rendering again does not fetch again, so the first report keeps its logo after the switch to
    // company 2.
    EXPECT_TRUE(logoOn(first.render()));
    TF_Listagem5 second;
    second.CriaRelatorio(&grid);
    const std::vector<Page> without = second.render();
    ASSERT_FALSE(without.empty());
    EXPECT_FALSE(logoOn(without));
    // The new report has no image but still prints the data, here the id "1".
    EXPECT_TRUE(without.front().texts().contains(QStringLiteral("1")));
}

// With no data source no columns are made, but a single page with the title and footer frame is
// still rendered.
TEST_F(Listing, WithoutADataSetOnlyTheFrameIsPrinted) {
    ui::DBGrid grid; // no data source
    TF_Listagem5 r;
    r.CriaRelatorio(&grid);
    EXPECT_TRUE(titles(r).empty());
    const std::vector<Page> pages = r.render();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NE(pages[0].findByName(QStringLiteral("QRLabel1")), nullptr);
    EXPECT_NE(pages[0].findByName(QStringLiteral("QRSysData2")), nullptr);
}

TEST_F(Listing, PdfHoldsTheTitleTheColumnTitlesAndEveryRow) {
    QTemporaryDir dir;
    ui::GridTableView view;
    fill(view, {{"ID", "Código", 60},
                {"NOME", "Nome do item", 200},
                {"VALOR", "Valor", 80},
                {"DATA", "Data", 90}});
    TF_Listagem5 r;
    r.CriaRelatorio(&view);
    r.QRLabel1->setCaption(QStringLiteral("Listagem Itens de teste"));
    const QString pdf = dir.filePath(QStringLiteral("listagem.pdf"));
    {
        test::PrintToFile toFile(pdf);
        ASSERT_TRUE(r.print());
    }
    const QString text = test::pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Listagem Itens de teste")));
    for (const char* title : {"Código", "Nome do item", "Valor", "Data",
                              "Emissão:", "Página:", "ZELTA - Sistemas Corporativos"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(title))) << title;
    // Names run from "Item 0001" to "Item 0120", zero-padded to four digits.
    for (int i = 1; i <= 120; ++i) {
        EXPECT_TRUE(text.contains(QStringLiteral("Item %1").arg(i, 4, 10, QLatin1Char('0')))) << i;
    }
    EXPECT_TRUE(text.contains(QStringLiteral("02/01/2024")));
    EXPECT_TRUE(text.contains(QStringLiteral("30/04/2024"))); // row 120

    // Saves a portrait and a landscape page as PNG images for inspection; the landscape case
    // reuses the wide column set.
    const QString out = test::artifactDir(dir.path());
    writePng(r, out, QStringLiteral("listing-portrait"));
    ui::DBGrid wide;
    fill(wide, {{"ID", "Código", 300},
                {"NOME", "Nome", 300},
                {"VALOR", "Valor", 300},
                {"DATA", "Data", 300},
                {"OBS", "Obs", 100}});
    TF_Listagem5 landscape;
    landscape.CriaRelatorio(&wide);
    landscape.QRLabel1->setCaption(QStringLiteral("Listagem larga"));
    writePng(landscape, out, QStringLiteral("listing-landscape"));
}

TEST_F(Listing, BrowseFormPrintsItsGridTitledInTheCurrentLanguage) {
    struct Case {
        int language;
        const char* expected;
    };
    // The title is a language-specific prefix plus the form caption: "Listagem " + "Itens" in
    // language 1, "Report" + "Itens" with no space in language 3.
    const Case cases[] = {{1, "Listagem Itens"}, {3, "ReportItens"}};
    ui::GridTableView view;
    fill(view, {{"ID", "Código", 60}, {"NOME", "Nome", 200}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        i18n::LangDispatcher dispatcher;
        dispatcher.setActiveLanguage(c.language);
        auto* form = ui::Form::create<TF_EntryGrid5>(nullptr);
        form->siLang_F_EntryGrid5->setDispatcher(&dispatcher);
        form->setCaption(QStringLiteral("Itens"));
        form->cxGridTV = &view;
        QString title;
        QStringList firstPage;
        bool previewed = false, wholePage = false;
        // The handler is registered before the click because the preview opens modally; it
        // inspects the preview and then closes it so the click can return.
        test::whenModal(
            [&](QWidget* w) {
                auto* preview = qobject_cast<TF_Preview*>(w);
                // F_Listagem5 is expected to be set only while the preview is open.
                previewed = preview != nullptr && F_Listagem5 != nullptr;
                if (previewed) {
                    title = F_Listagem5->QRLabel1->caption();
                    if (!preview->ppViewer1->pages().empty())
                        firstPage = preview->ppViewer1->pages()[0].texts();
                    // The listing opens zoomed to fit: the whole page shows.
                    report::Viewer* v = preview->ppViewer1;
                    // A whole-page fit needs the WholePage zoom, the combo box on index 1, and the
                    // rendered page no taller than the viewport.
                    wholePage = v->zoomSetting() == report::ZoomSetting::WholePage &&
                                preview->AdrockComboBox1->currentIndex() == 1 &&
                                v->widget()->height() <= v->viewport()->height();
                }
                w->close();
            },
            QStringLiteral("F_Preview"));
        form->B_Print->click();
        EXPECT_TRUE(previewed);
        EXPECT_TRUE(wholePage);
        EXPECT_EQ(title, QString::fromUtf8(c.expected));
        EXPECT_TRUE(firstPage.contains(QString::fromUtf8(c.expected)));
        EXPECT_TRUE(firstPage.contains(QStringLiteral("Item 0001")));
        EXPECT_EQ(F_Listagem5, nullptr); // freed after the preview
        ui::Form::destroyForm(form);
    }
}

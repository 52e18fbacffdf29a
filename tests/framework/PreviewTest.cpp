/*
 * Drives the report preview window with its buttons, keys and zoom list, against a listing built
 * over 120 items in a test database. The fixture fills the database and gives a query to a data
 * source and a grid of three columns. It builds the listing from that grid and shows the preview
 * through execute, whose callback runs while the window is modal and must close it. The tests
 * cover paging, the zoom choices and focus shortcuts, printing to a PDF file, and reopening the
 * same form after rows are added. A separate test checks the toolbar geometry at three window
 * sizes without putting anything on screen.
 */
#include "framework/C_Global_Form5.h"
#include "framework/U_Listagem5.h"
#include "framework/U_Preview.h"
#include "platform/db/DataSource.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/NumEdit.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/SpeedButton.h"
#include "platform/ui/ToolBar.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ReportTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zelta;

namespace {

constexpr int kBottom = -1; // "scrolled to the bottom" in the tables below

class Preview : public ::testing::Test {
protected:
    // Each test gets a new database of 120 items. The grid's columns are cleared so that only ID,
    // NOME and VALOR, with these widths, are in place when CriaRelatorio is given the grid. The
    // title caption set here is what the PDF test looks for.
    void SetUp() override {
        tdb = std::make_unique<test::TestDatabase>(true);
        test::createItems(*tdb, 120); // three portrait pages
        query = test::openItems();
        source.setDataSet(query.get());
        grid.setDataSource(&source);
        grid.clearColumns();
        grid.addColumn(QStringLiteral("ID"), QStringLiteral("Código"), 60);
        grid.addColumn(QStringLiteral("NOME"), QStringLiteral("Nome"), 200);
        grid.addColumn(QStringLiteral("VALOR"), QStringLiteral("Valor"), 80);
        listing.CriaRelatorio(&grid);
        listing.QRLabel1->setCaption(QStringLiteral("Listagem Itens"));
        // As the module's own reports open: at page width.
        listing.previewZoom = report::ZoomSetting::PageWidth;
    }

    // Shows the preview on the listing and runs `checks` while it is up;
    // the checks close it. A preview left open is closed after a while.
    void execute(TF_Preview* form, const std::function<void(TF_Preview*)>& checks) {
        // ran becomes true only when a window named F_Preview goes modal; if Execute returns
        // without showing it, the expectation after Execute fails.
        bool ran = false;
        test::whenModal(
            [&](QWidget* w) {
                ran = true;
                // Makes the preview the active window, so focus moves and
                // QApplication::focusWidget() checks behave as they would for a user.
                QApplication::setActiveWindow(w);
                checks(static_cast<TF_Preview*>(w));
                // The watchdog is armed after checks return, including when an ASSERT inside them
                // returns early. QPointer becomes null if the widget is deleted before the 2000 ms
                // pass. A preview still visible then is a failure and is closed so Execute can
                // return.
                QPointer<QWidget> still(w);
                QTimer::singleShot(2000, [still] {
                    if (still && still->isVisible()) {
                        ADD_FAILURE() << "the preview did not close";
                        still->close();
                    }
                });
            },
            QStringLiteral("F_Preview"));
        // Execute blocks while the preview is modal; the hook above runs inside this call, and its
        // closing the window lets the call return.
        form->Execute(&listing);
        EXPECT_TRUE(ran);
    }

    std::unique_ptr<test::TestDatabase> tdb;
    std::unique_ptr<db::Query> query;
    db::DataSource source;
    ui::DBGrid grid;
    TF_Listagem5 listing;
};

// Sends a key to the page box NumEdit1; every paging key in the tables is exercised with it as the
// receiver.
void press(TF_Preview* f, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(f->NumEdit1, static_cast<Qt::Key>(key), mods);
}

} // namespace

TEST_F(Preview, PagingButtonsKeysAndTypedPages) {
    auto* form = ui::Form::create<TF_Preview>(nullptr);
    execute(form, [&](TF_Preview* f) {
        report::Viewer* v = f->ppViewer1;
        // Rendered as the window opened.
        EXPECT_TRUE(f->Executed);
        // The fixture's 120 items give three pages, and the window opens on page 1 at the
        // page-width zoom set in SetUp.
        ASSERT_EQ(v->pageCount(), 3);
        EXPECT_EQ(f->NumEdit1->asInteger(), 1);
        EXPECT_EQ(f->L_Status->text(), QStringLiteral("Página 1 de 3"));
        EXPECT_EQ(f->AdrockComboBox1->currentIndex(), 0);
        EXPECT_EQ(v->zoomSetting(), report::ZoomSetting::PageWidth);

        struct Click {
            ui::SpeedButton* button;
            int page;
        };
        // Traced in order from page 1: SpeedButton5 goes to 2, SpeedButton6 to the last page 3,
        // and SpeedButton5 again stays at 3. SpeedButton4 goes back to 2, SpeedButton3 to 1, and
        // SpeedButton4 stays at 1, so both ends clamp. The page box must follow each move.
        const Click clicks[] = {{f->SpeedButton5, 2}, {f->SpeedButton6, 3}, {f->SpeedButton5, 3},
                                {f->SpeedButton4, 2}, {f->SpeedButton3, 1}, {f->SpeedButton4, 1}};
        for (const Click& c : clicks) {
            QTest::mouseClick(c.button, Qt::LeftButton);
            EXPECT_EQ(v->absolutePageNo(), c.page) << c.button->objectName().toStdString();
            EXPECT_EQ(f->NumEdit1->asInteger(), c.page);
        }

        QScrollBar* vs = v->verticalScrollBar();
        // Page Down and Page Up are expected to move ten single steps, so the scroll range must
        // exceed that for the table's values to be reachable.
        ASSERT_GT(vs->maximum(), 10 * vs->singleStep())
            << "the page must be taller than the window";
        const int step = vs->singleStep();
        struct Key {
            const char* name;
            int key;
            Qt::KeyboardModifiers mods;
            int fromPage, fromScroll, page, scroll;
        };
        // Within a page, Page Down and Page Up move ten single steps. At the page edge they change
        // page, landing at the top going forward and at the bottom going back. On the last and
        // first pages there is no further page, so they jump to the other end of the same page.
        // Ctrl+Home and Ctrl+End change page at scroll 0; plain Home and End only scroll.
        const Key keys[] = {
            {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, 1, 0, 3, 0},
            {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, 3, 0, 1, 0},
            {"End scrolls only", Qt::Key_End, Qt::NoModifier, 2, 0, 2, kBottom},
            {"Home scrolls only", Qt::Key_Home, Qt::NoModifier, 2, kBottom, 2, 0},
            {"Page Down scrolls", Qt::Key_PageDown, Qt::NoModifier, 1, 0, 1, 10 * step},
            {"Page Down at the bottom: next page, top", Qt::Key_PageDown, Qt::NoModifier, 1,
             kBottom, 2, 0},
            {"Page Down at the bottom of the last page", Qt::Key_PageDown, Qt::NoModifier, 3,
             kBottom, 3, 0},
            {"Page Up scrolls", Qt::Key_PageUp, Qt::NoModifier, 2, 20 * step, 2, 10 * step},
            {"Page Up at the top: previous page, bottom", Qt::Key_PageUp, Qt::NoModifier, 2, 0, 1,
             kBottom},
            {"Page Up at the top of page 1", Qt::Key_PageUp, Qt::NoModifier, 1, 0, 1, kBottom},
            {"Down", Qt::Key_Down, Qt::NoModifier, 1, 0, 1, step},
            {"Up", Qt::Key_Up, Qt::NoModifier, 1, 3 * step, 1, 2 * step},
        };
        for (const Key& k : keys) {
            SCOPED_TRACE(k.name);
            // Each row sets its own starting page and scroll, so the rows do not depend on one
            // another. kBottom is read as the scroll bar's maximum, which is known only once the
            // page is rendered.
            v->gotoPage(k.fromPage);
            vs->setValue(k.fromScroll == kBottom ? vs->maximum() : k.fromScroll);
            press(f, k.key, k.mods);
            EXPECT_EQ(v->absolutePageNo(), k.page);
            EXPECT_EQ(f->NumEdit1->asInteger(), k.page);
            EXPECT_EQ(vs->value(), k.scroll == kBottom ? vs->maximum() : k.scroll);
        }

        // Left and right scroll sideways once the page is wider than the window.
        f->AdrockComboBox1->setCurrentText(QStringLiteral("150%"));
        // At 150% the canvas is wider than the viewport, so the horizontal bar has a range; Right
        // moves one single step and Left moves back to 0.
        QScrollBar* hs = v->horizontalScrollBar();
        ASSERT_GT(hs->maximum(), 0);
        hs->setValue(0);
        press(f, Qt::Key_Right);
        EXPECT_EQ(hs->value(), hs->singleStep());
        press(f, Qt::Key_Left);
        EXPECT_EQ(hs->value(), 0);

        // A typed page is shown on Enter, and on leaving the box.
        f->NumEdit1->setFocus();
        f->NumEdit1->selectAll();
        // The digit replaces the selected text and Return applies it. At the next step, moving the
        // focus to the zoom box applies 3 without any key.
        QTest::keyClicks(f->NumEdit1, QStringLiteral("2"));
        press(f, Qt::Key_Return);
        EXPECT_EQ(v->absolutePageNo(), 2);
        f->NumEdit1->selectAll();
        QTest::keyClicks(f->NumEdit1, QStringLiteral("3"));
        f->AdrockComboBox1->setFocus();
        EXPECT_EQ(v->absolutePageNo(), 3);
        // Beyond the last page: the last one.
        f->NumEdit1->setFocus();
        f->NumEdit1->selectAll();
        QTest::keyClicks(f->NumEdit1, QStringLiteral("99"));
        // Key_Enter, the keypad key, is accepted as Return is; 99 is clamped to page 3 and the box
        // is rewritten to show it.
        press(f, Qt::Key_Enter);
        EXPECT_EQ(v->absolutePageNo(), 3);
        EXPECT_EQ(f->NumEdit1->asInteger(), 3);

        QTest::keyClick(f->NumEdit1, Qt::Key_Escape); // Sair
    });
    EXPECT_FALSE(form->isVisible());
    ui::Form::destroyForm(form);
}

// Esc in the open zoom list closes the list; a second Esc leaves.
TEST_F(Preview, EscInTheOpenZoomListClosesOnlyTheList) {
    auto* form = ui::Form::create<TF_Preview>(nullptr);
    // The results are stored and checked after Execute, so the click on B_Sair always runs once
    // the checks before it pass; a failed ASSERT returns early and leaves the closing to the
    // watchdog.
    bool listaFechada = false, aberto = false;
    execute(form, [&](TF_Preview* f) {
        f->AdrockComboBox1->setFocus();
        f->AdrockComboBox1->showPopup();
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, Qt::Key_Escape);
        QApplication::processEvents();
        listaFechada = QApplication::activePopupWidget() == nullptr;
        aberto = f->isVisible();
        QTest::mouseClick(f->B_Sair, Qt::LeftButton);
    });
    EXPECT_TRUE(listaFechada);
    EXPECT_TRUE(aberto) << "Esc in the zoom list closed the preview";
    EXPECT_FALSE(form->isVisible());
    ui::Form::destroyForm(form);
}

TEST_F(Preview, ZoomItemsAndPictures) {
    QTemporaryDir dir;
    const QString out = test::artifactDir(dir.path());
    auto* form = ui::Form::create<TF_Preview>(nullptr);
    execute(form, [&](TF_Preview* f) {
        report::Viewer* v = f->ppViewer1;
        QWidget* canvas = v->widget();
        f->grab().save(out + QStringLiteral("/preview-page-width.png"));
        // Page width: the paper and its dead space fill the width.
        EXPECT_LE(canvas->width(), v->viewport()->width());
        // Page width may leave up to 8 pixels between the canvas and the viewport.
        EXPECT_GE(canvas->width(), v->viewport()->width() - 8);
        const int pageWidthZoom = v->zoomPercentage();

        struct Item {
            const char* text;
            int percent; // 0: computed
        };
        const Item items[] = {{"Tamanho Normal", 100},
                              {"100%", 100},
                              {"50%", 50},
                              {"10%", 10},
                              {"25%", 25},
                              {"75%", 75},
                              {"150%", 150},
                              {"Página Inteira", 0},
                              {"Largura da Página", 0}};
        // Each choice is picked by its text. Fixed choices must give their percent, while 0 marks
        // the two computed fits, which are checked by comparison instead. Every choice must hand
        // the focus to NumEdit1.
        for (const Item& item : items) {
            SCOPED_TRACE(item.text);
            f->AdrockComboBox1->setFocus();
            f->AdrockComboBox1->setCurrentText(QString::fromUtf8(item.text));
            if (item.percent) {
                EXPECT_EQ(v->zoomPercentage(), item.percent);
            }
            EXPECT_EQ(QApplication::focusWidget(), f->NumEdit1)
                << "the zoom hands the focus to the page box";
            if (QString::fromUtf8(item.text) == QStringLiteral("Página Inteira")) {
                EXPECT_LT(v->zoomPercentage(), pageWidthZoom);
                EXPECT_LE(canvas->height(), v->viewport()->height());
                f->grab().save(out + QStringLiteral("/preview-whole-page.png"));
            }
        }
        // The list ends on Largura da Página, so the zoom is back to the value measured at the
        // start.
        EXPECT_EQ(v->zoomPercentage(), pageWidthZoom);
        // Ctrl+G and Ctrl+Z move the focus; Esc closes.
        f->AdrockComboBox1->setFocus();
        QTest::keyClick(f->AdrockComboBox1, Qt::Key_G, Qt::ControlModifier);
        EXPECT_EQ(QApplication::focusWidget(), f->NumEdit1);
        QTest::keyClick(f->NumEdit1, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(QApplication::focusWidget(), f->AdrockComboBox1);
        f->B_Sair->click();
    });
    EXPECT_FALSE(form->isVisible());

    // Shown again, the same window renders the report again.
    tdb->database().startTransaction();
    for (int i = 121; i <= 180; ++i)
        tdb->exec(
            QStringLiteral("INSERT INTO T_ITEM (ID, NOME) VALUES (:ID, :NOME)"),
            {{QStringLiteral("ID"), db::ParamType::Integer, i},
             {QStringLiteral("NOME"), db::ParamType::String, QStringLiteral("Item %1").arg(i)}});
    tdb->database().commit();
    query->close();
    query->open();
    execute(form, [&](TF_Preview* f) {
        EXPECT_TRUE(f->Executed);
        EXPECT_EQ(f->ppViewer1->pageCount(), 4);
        EXPECT_EQ(f->ppViewer1->absolutePageNo(), 1);
        f->Sair1->click();
    });
    ui::Form::destroyForm(form);
}

TEST_F(Preview, PrintWritesThePdfOfTheShownReport) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("preview.pdf"));
    test::PrintToFile toFile(pdf);
    auto* form = ui::Form::create<TF_Preview>(nullptr);
    QString status;
    execute(form, [&](TF_Preview* f) {
        // Ctrl+P is sent to the page box. The status text is read before closing, and it must name
        // the pdf path that PrintToFile set up.
        QTest::keyClick(f->NumEdit1, Qt::Key_P, Qt::ControlModifier);
        status = f->L_Status->text();
        f->B_Sair->click();
    });
    // The status line says where the pages went.
    EXPECT_EQ(status, QStringLiteral("PDF gravado em ") + pdf);
    ui::Form::destroyForm(form);
    // The form is destroyed before the file is read; the title set in SetUp and an item text must
    // both be in the PDF.
    const QString text = test::pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Listagem Itens")));
    EXPECT_TRUE(text.contains(QStringLiteral("Item 0120")));
}

// The toolbar holds together at every window size: the paging buttons stay
// next to the page box on its centre line, the lowered panels stay whole
// inside the bar, the zoom box shows its longest choice, and the rules under
// the bars are 3 pixels.
TEST(PreviewLook, ToolbarHoldsTogetherAtEverySize) {
    auto* f = ui::Form::create<TF_Preview>(nullptr);
    // Not shown on screen, the form still lays out and gets real geometry at each size.
    f->setAttribute(Qt::WA_DontShowOnScreen);
    f->show();
    for (const QSize size : {QSize(979, 692), QSize(1920, 1080), QSize(640, 480)}) {
        SCOPED_TRACE(size.width());
        f->showNormal();
        f->resize(size);
        QApplication::processEvents();
        // Maps each widget's rectangle into ToolBar1 coordinates, so widgets inside nested panels
        // can be compared with one another.
        auto at = [&](QWidget* w) { return QRect(w->mapTo(f->ToolBar1, QPoint()), w->size()); };
        const QWidget* row[] = {f->SpeedButton3, f->SpeedButton4, f->NumEdit1, f->SpeedButton5,
                                f->SpeedButton6};
        for (size_t i = 0; i + 1 < std::size(row); ++i) {
            const QRect a = at(const_cast<QWidget*>(row[i])),
                        b = at(const_cast<QWidget*>(row[i + 1]));
            // Neighbours in the paging row may be at most 4 pixels apart, with their centres at
            // most 1 pixel off vertically.
            EXPECT_LE(b.left() - a.right(), 4) << i;
            EXPECT_LE(std::abs(a.center().y() - b.center().y()), 1) << i;
        }
        for (QWidget* panel : {static_cast<QWidget*>(f->Panel2), static_cast<QWidget*>(f->Panel3)})
            EXPECT_TRUE(f->ToolBar1->rect().contains(at(panel)))
                << panel->objectName().toStdString();
        EXPECT_GE(f->AdrockComboBox1->width(), f->AdrockComboBox1->fontMetrics().horizontalAdvance(
                                                   QStringLiteral("Largura da Página")) +
                                                   20);
    }
    ui::Form::destroyForm(f);
    // The rule is whole at the bottom of the 37-pixel strip.
    auto* simples = ui::Form::create<TF_Global_Form5>(nullptr);
    simples->setAttribute(Qt::WA_DontShowOnScreen);
    simples->show();
    QApplication::processEvents();
    // 34 + 3 = 37: the 3-pixel rule spans the toolbar's width and ends at its bottom edge.
    EXPECT_EQ(simples->Bevel_Panel->geometry(), QRect(0, 34, simples->Panel_ToolBar->width(), 3));
    EXPECT_EQ(simples->Panel_ToolBar->height(), 37);
    ui::Form::destroyForm(simples);
}

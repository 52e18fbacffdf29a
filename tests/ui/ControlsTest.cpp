/*
 * Tests the data-aware grids, edits, combos and base forms against one query over a four-row table
 * made fresh for each test. The fixture builds the table in a database without demo data, binds a
 * cached-updates query and its update SQL to a data source, and opens it; each test then binds
 * widgets to that data source. Tests drive the widgets with QTest key and mouse events or move the
 * query directly, then check the query's state and fields, the models the widgets show, and
 * sometimes the database itself. Dialog calls go to the fixture's scripted service while a test
 * runs.
 */
#include "framework/C_DetailGrid5.h"
#include "framework/C_EntryGrid5.h"
#include "framework/C_Form5.h"
#include "platform/core/Exception.h"
#include "platform/db/DataSource.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSql.h"
#include "platform/ui/Application.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSetModel.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridTableView.h"
#include "platform/ui/NumEdit.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFocusEvent>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace zelta;
using namespace zelta::ui;

namespace {

// Each test gets a new database, table and open query; the query, its update object and data
// source are members, so they live exactly as long as the test.
class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before anything can open a dialog; TearDown sets it back to null once the query is
        // closed.
        Dialogs::setService(&dialogs);
        // Without demo data, so T_CTRL is the only table the tests read.
        tdb = std::make_unique<test::TestDatabase>(false);
        tdb->exec("CREATE TABLE ZELTA_VEN.T_CTRL (ID NUMBER PRIMARY KEY, NOME VARCHAR2(40), VALOR "
                  "NUMBER, "
                  "ATIVO CHAR(1))");
        // Rows are ID 1..4, NOME n1..n4, VALOR 10, 20, 30, 40 and ATIVO '1'; the footer test
        // relies on the VALOR total of 100.
        for (int i = 1; i <= 4; ++i)
            tdb->exec("INSERT INTO ZELTA_VEN.T_CTRL VALUES (:id, :nome, :valor, '1')",
                      {{"id", db::ParamType::Float, i},
                       {"nome", db::ParamType::String, QStringLiteral("n%1").arg(i)},
                       {"valor", db::ParamType::Float, i * 10}});
        q.sql().add("SELECT ID, NOME, VALOR, ATIVO FROM ZELTA_VEN.T_CTRL ORDER BY ID");
        // Only NOME and ATIVO are written on modify, keyed on the row's old ID; an insert writes
        // only ID and NOME.
        upd.modifySql()
            << "UPDATE ZELTA_VEN.T_CTRL SET NOME = :NOME, ATIVO = :ATIVO WHERE ID = :OLD_ID";
        upd.insertSql() << "INSERT INTO ZELTA_VEN.T_CTRL (ID, NOME) VALUES (:ID, :NOME)";
        // With cached updates, posted changes stay in the query until applyUpdates, and
        // cancelUpdates throws them away; the typed-text test depends on both.
        q.setCachedUpdates(true);
        q.setUpdateObject(&upd);
        ds.setDataSet(&q);
        q.open();
    }
    void TearDown() override {
        // Closed before the dialog service is removed, so anything the close shows still has a
        // service.
        q.close();
        Dialogs::setService(nullptr);
    }
    ScriptedDialogs dialogs;
    std::unique_ptr<test::TestDatabase> tdb;
    db::Query q;
    db::UpdateSql upd;
    db::DataSource ds;
};

TEST_F(Controls, GridsShowTheQueryLiveAndFollowItsRow) {
    QWidget w;
    DBGrid grid(&w);
    grid.setDataSource(&ds);
    GridTableView view(&w);
    GridColumn* nome = view.createColumn("NOME");
    nome->setFieldName("NOME");
    view.dataController().setDataSource(&ds);
    // One default column for each of the four selected fields: ID, NOME, VALOR, ATIVO.
    EXPECT_EQ(grid.columnCount(), 4); // default columns from the fields
    EXPECT_EQ(grid.model()->rowCount(), 4);
    // An edit shows at once in both grids; a cancel takes it back.
    q.setRecNo(2);
    EXPECT_EQ(grid.currentIndex().row(), 1);
    EXPECT_EQ(view.site()->currentIndex().row(), 1);
    q.edit();
    q.fieldByName("NOME").setAsString("mudado");
    // NOME is column 1 in the default grid but column 0 in the view, which has only that column.
    EXPECT_EQ(grid.model()->index(1, 1).data().toString(), "mudado");
    EXPECT_EQ(view.model()->index(1, 0).data().toString(), "mudado");
    q.cancel();
    EXPECT_EQ(view.model()->index(1, 0).data().toString(), "n2");
    // Inserts and cancels change the row count.
    q.append();
    EXPECT_EQ(view.model()->rowCount(), 5);
    q.cancel();
    EXPECT_EQ(grid.model()->rowCount(), 4);
    // Moving in the grid moves the query.
    grid.setCurrentIndex(grid.model()->index(3, 0));
    EXPECT_EQ(q.recNo(), 4);
    // Closing empties the grids.
    q.close();
    EXPECT_EQ(view.model()->rowCount(), 0);
}

TEST_F(Controls, TableViewOptionsAndFooter) {
    GridTableView view;
    GridColumn* nome = view.createColumn("NOME");
    nome->setFieldName("NOME");
    nome->setEditing(false);
    GridColumn* valor = view.createColumn("VALOR");
    valor->setFieldName("VALOR");
    valor->setWidth(50);
    nome->setWidth(150);
    view.dataController().setDataSource(&ds);
    view.addFooterSummary(valor, SummaryKind::Sum, "Total: %1");
    view.setFooterVisible(true);
    // 10 + 20 + 30 + 40 = 100, put into the format's %1.
    EXPECT_EQ(view.footerText(valor), "Total: 100");
    // Column 0 is NOME, made read-only on its own; column 1 (VALOR) stays editable until the whole
    // view is made read-only.
    EXPECT_FALSE(view.model()->flags(view.model()->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(view.model()->flags(view.model()->index(0, 1)) & Qt::ItemIsEditable);
    view.setEditing(false);
    EXPECT_FALSE(view.model()->flags(view.model()->index(0, 1)) & Qt::ItemIsEditable);
    view.resize(400, 200);
    view.setColumnAutoWidth(true);
    view.show();
    QApplication::processEvents();
    // Auto width spreads the 150 and 50 set above over the viewport, keeping their 3 : 1 ratio
    // within rounding.
    const int w0 = view.site()->columnWidth(0), w1 = view.site()->columnWidth(1);
    EXPECT_EQ(w0 + w1, view.site()->viewport()->width());
    EXPECT_NEAR(double(w0) / w1, 3.0, 0.2);
    view.setMultiSelect(true);
    view.site()->selectionModel()->select(view.model()->index(0, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.site()->selectionModel()->select(view.model()->index(2, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Reported as row indices of the two rows selected above.
    EXPECT_EQ(view.selectedRecords(), (std::vector<int>{0, 2}));
    valor->setVisible(false);
    EXPECT_TRUE(view.site()->isColumnHidden(1));
}

// Columns set up between beginUpdate and endUpdate show every setting at the
// end, over a query already on its third row.
TEST_F(Controls, TableViewSetUpInOneUpdateShowsEverySetting) {
    // Record 3 is model row 2, the row the current index must land on.
    q.setRecNo(3);
    GridTableView view;
    view.beginUpdate();
    GridColumn* id = view.createColumn("ID");
    id->setFieldName("ID");
    id->setVisible(false);
    GridColumn* nome = view.createColumn("NOME");
    nome->setFieldName("NOME");
    nome->setCaption("Nome");
    nome->setWidth(120);
    nome->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    nome->setEditing(false);
    view.dataController().setDataSource(&ds);
    view.endUpdate();
    QAbstractItemModel* m = view.site()->model();
    // The hidden ID column still counts as a model column.
    ASSERT_EQ(m->columnCount(), 2);
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Nome");
    EXPECT_EQ(m->index(2, 1).data().toString(), "n3");
    EXPECT_EQ(m->index(2, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_FALSE(m->flags(m->index(2, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(view.site()->isColumnHidden(0));
    EXPECT_EQ(view.site()->columnWidth(1), 120);
    // Column 0 is hidden, so the current cell is the NOME column of row 2.
    EXPECT_EQ(view.site()->currentIndex(), m->index(2, 1))
        << "on the query's row, in a shown column";
}

// Which way the header's sort arrow points: +1 up (▲), -1 down (▼), 0 none.
// The arrow is what differs from the same header drawn unsorted; a ▲ has its
// weight below its middle.
int arrowDirection(const QImage& unsorted, const QImage& sorted, const QRect& section) {
    // Pixels that differ between the two grabs are summed by row; in image coordinates y grows
    // downward, so a ▲, widest at its base, has a centroid below the middle of its top and bottom
    // rows. With fewer than 3 differing pixels no arrow is taken to be drawn.
    double sumY = 0;
    int n = 0, top = INT_MAX, bottom = -1;
    for (int y = section.top(); y <= section.bottom(); ++y)
        for (int x = section.left(); x <= section.right(); ++x)
            if (unsorted.pixel(x, y) != sorted.pixel(x, y)) {
                sumY += y;
                ++n;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (n < 3) return 0;
    const double centroid = sumY / n, middle = (top + bottom) / 2.0;
    return centroid > middle ? 1 : -1;
}

TEST_F(Controls, TableViewTitleClickSortsItsRowsWithTheMatchingArrow) {
    // VALOR becomes 10, 20, 5, 40 for IDs 1..4, so ascending order is 3, 1, 2, 4 and descending 4,
    // 2, 1, 3.
    tdb->exec("UPDATE ZELTA_VEN.T_CTRL SET VALOR = 5 WHERE ID = 3");
    q.close();
    q.open();
    GridTableView view;
    for (const char* f : {"ID", "NOME", "VALOR"}) {
        GridColumn* c = view.createColumn(f);
        c->setFieldName(f);
        c->setWidth(100);
    }
    view.dataController().setDataSource(&ds);
    view.resize(360, 200);
    view.show();
    QApplication::processEvents();
    QHeaderView* header = view.site()->horizontalHeader();
    // The VALOR header section, in the header viewport's coordinates, where both the click and the
    // pixel comparison happen.
    const QRect section(header->sectionViewportPosition(2), 0, header->sectionSize(2),
                        header->height());
    // Grabbed before any click, as the picture without an arrow.
    const QImage unsorted = header->grab().toImage();
    auto ids = [&] {
        std::vector<int> v;
        for (int r = 0; r < view.model()->rowCount(); ++r)
            v.push_back(view.model()->index(r, 0).data().toInt());
        return v;
    };
    struct Case {
        SortOrder order;
        std::vector<int> ids;
        int arrow;
    };
    // The same section is clicked once per case: the first click sorts ascending, the second
    // descending.
    const Case cases[] = {{SortOrder::Ascending, {3, 1, 2, 4}, +1},
                          {SortOrder::Descending, {4, 2, 1, 3}, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arrow);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section.center());
        EXPECT_EQ(view.columns(2)->sortOrder(), c.order);
        EXPECT_EQ(ids(), c.ids);
        // Picking the first row shown moves the query to that record; the
        // query keeps its own order.
        view.site()->setCurrentIndex(view.model()->index(0, 0));
        EXPECT_EQ(q.fieldByName("ID").asInteger(), c.ids.front());
        // Row 0 of the query itself is still ID 1: sorting reorders only the view.
        EXPECT_EQ(q.cellValue(0, 0).toInt(), 1);
        // The pointer leaves the header so a hover highlight does not add differing pixels.
        QTest::mouseMove(view.site()->viewport(), QPoint(5, 5));
        QApplication::processEvents();
        EXPECT_EQ(arrowDirection(unsorted, header->grab().toImage(), section), c.arrow);
    }
    // Rows that change are sorted again.
    q.last();
    q.edit();
    q.fieldByName("VALOR").setAsFloat(1);
    q.post();
    EXPECT_EQ(ids(), (std::vector<int>{2, 1, 3, 4}));
}

TEST_F(Controls, BigListShowsItsFirstScreenAndReadsTheRestWhenNeeded) {
    constexpr int kRows = 1000;
    // IDs 5..1000 are added in one transaction, making 1000 rows.
    tdb->database().startTransaction();
    for (int i = 5; i <= kRows; ++i)
        tdb->exec("INSERT INTO ZELTA_VEN.T_CTRL VALUES (:id, 'x', :id, '1')",
                  {{"id", db::ParamType::Float, i}});
    tdb->database().commit();
    q.close();
    q.open();
    GridTableView view;
    GridColumn* id = view.createColumn("ID");
    id->setFieldName("ID");
    view.dataController().setDataSource(&ds);
    view.resize(300, 300);
    // Only the first batch is fetched when the query opens.
    EXPECT_EQ(view.model()->rowCount(), db::Query::kFirstRows);
    // While rows are still unread the query keeps its read open, so a checkpoint cannot truncate
    // the journal.
    EXPECT_FALSE(tdb->checkpointTruncates());

    // Down from the last row read reads on and moves.
    view.site()->setCurrentIndex(view.model()->index(db::Query::kFirstRows - 1, 0));
    // Down on the last fetched row fetches more and moves to record kFirstRows + 1.
    QTest::keyClick(view.site(), Qt::Key_Down);
    EXPECT_EQ(q.recNo(), db::Query::kFirstRows + 1);
    EXPECT_GT(view.model()->rowCount(), db::Query::kFirstRows);
    // Ctrl+End goes to the true last row.
    QTest::keyClick(view.site(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(q.allRowsRead());
    EXPECT_EQ(view.model()->rowCount(), kRows);
    EXPECT_EQ(view.site()->currentIndex().row(), kRows - 1);
    EXPECT_EQ(q.recNo(), kRows);
    // With every row read the query lets go of its read.
    EXPECT_TRUE(tdb->checkpointTruncates());

    // Left alone, the list reads the rest while idle and lets go of the data.
    q.close();
    q.open();
    view.show();
    // Just shown, not yet idle: still partly read; the loop then gives idle processing up to 5 s
    // to read the rest.
    EXPECT_LT(view.model()->rowCount(), kRows);
    QDeadlineTimer deadline(5000);
    while (!q.allRowsRead() && !deadline.hasExpired())
        QApplication::processEvents();
    EXPECT_TRUE(q.allRowsRead());
    EXPECT_EQ(view.model()->rowCount(), kRows);
    EXPECT_EQ(view.model()->index(kRows - 1, 0).data().toInt(), kRows);
    EXPECT_TRUE(tdb->checkpointTruncates());

    // A sorted view of a partly read list sorts every row.
    q.close();
    q.open();
    DataSetModel sorted;
    sorted.setDataSource(&ds);
    sorted.setFieldNames({"ID"});
    // With these arguments the first row is ID 1000, which lies beyond the first batch, so the
    // model can only answer after reading every row.
    sorted.setSort(0, true);
    EXPECT_EQ(sorted.rowCount(), kRows);
    EXPECT_EQ(sorted.index(0, 0).data().toInt(), kRows);
}

TEST_F(Controls, DataAwareEditsWriteTheirFields) {
    QWidget w;
    DBEdit edit(&w, "DBEDT_NOME");
    edit.setDataSource(&ds);
    edit.setDataField("NOME");
    DBCheckBox check(&w, "DBCHK_ATIVO");
    check.setDataSource(&ds);
    check.setDataField("ATIVO");
    // The checkbox maps ATIVO '1' to checked and '0' to unchecked.
    check.setValueChecked("1");
    check.setValueUnchecked("0");
    EXPECT_EQ(edit.text(), "n1");
    EXPECT_TRUE(check.isChecked());
    q.next();
    EXPECT_EQ(edit.text(), "n2");
    // Typing alone puts the query into editing.
    QTest::keyClicks(&edit, "x");
    EXPECT_EQ(q.state(), db::DataSetState::Edit);
    // The typed text reaches the field only on updateRecord: n2 becomes n2x.
    edit.updateRecord();
    EXPECT_EQ(q.fieldByName("NOME").asString(), "n2x");
    check.click();
    EXPECT_EQ(q.fieldByName("ATIVO").asString(), "0");
    EXPECT_FALSE(check.isChecked());
    // Cancel restores both controls from the unchanged record.
    q.cancel();
    EXPECT_EQ(edit.text(), "n2");
    EXPECT_TRUE(check.isChecked());
}

// Text typed into a bound control and not yet written (the control keeps the
// focus: the buttons and grids that move a data set take none) reaches the
// row before the data set posts, inserts, deletes, moves, applies or closes,
// and never lands in the row the data set moves to.
TEST_F(Controls, TypedTextReachesItsRowBeforeTheDataSetMovesOn) {
    // For each case, row2 is checked through the query's cached rows and shown through the
    // control's text.
    struct Case {
        const char* name;
        bool combo; // an editable combo instead of an edit
        std::function<void()> action;
        QString row2;  // NOME of ID 2 afterwards, as the data set holds it
        QString shown; // what the control shows afterwards
        std::function<void()> after = nullptr;
    };
    // Looks the row up by ID, since inserts, deletes and moves change record positions; a deleted
    // row answers "(gone)".
    const auto nome = [&](int id) {
        for (int r = 0; r < q.recordCount(); ++r)
            if (q.cellValue(r, 0).toInt() == id) return q.cellText(r, 1);
        return QStringLiteral("(gone)");
    };
    QString seenBeforeClose;
    // For moves and inserts the typed x stays on ID 2 and the control shows the new row (empty for
    // a new one); a delete removes ID 2 with its edit.
    const Case cases[] = {
        {"post", false, [&] { q.post(); }, "n2x", "n2x"},
        {"next", false, [&] { q.next(); }, "n2x", "n3"},
        {"prior", false, [&] { q.prior(); }, "n2x", "n1"},
        {"first", false, [&] { q.first(); }, "n2x", "n1"},
        {"last", false, [&] { q.last(); }, "n2x", "n4"},
        {"setRecNo", false, [&] { q.setRecNo(4); }, "n2x", "n4"},
        {"insert", false, [&] { q.insert(); }, "n2x", ""},
        {"append", false, [&] { q.append(); }, "n2x", ""},
        {"delete", false, [&] { q.deleteRecord(); }, "(gone)", "n3"},
        {"close", false,
         [&] {
             // Records NOME at the moment of closing: it must already hold the typed text.
             q.beforeClose = [&](db::Query& d) {
                 seenBeforeClose = d.fieldByName("NOME").asString();
             };
             q.close();
             // Cleared before reopening so no later case runs the hook.
             q.beforeClose = nullptr;
             q.open();
             q.setRecNo(2);
         },
         "n2", "n2", [&] { EXPECT_EQ(seenBeforeClose, "n2x"); }},
        {"next, combo", true, [&] { q.next(); }, "n2x", "n3"},
        {"insert, combo", true, [&] { q.insert(); }, "n2x", ""},
        // Last: it writes to the database.
        {"applyUpdates", false,
         [&] {
             // Writes the cached change to T_CTRL; this case runs last because cancelUpdates
             // cannot undo it.
             q.applyUpdates();
             q.commitUpdates();
         },
         "n2x", "n2x",
         [&] {
             EXPECT_EQ(tdb->scalar("SELECT NOME FROM ZELTA_VEN.T_CTRL WHERE ID = 2").toString(),
                       "n2x");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a reopened query on record 2 with new controls, so nothing carries
        // over from the last case.
        q.close();
        q.open();
        q.setRecNo(2);
        seenBeforeClose.clear();
        QWidget w;
        DBEdit edit(&w, "DBEDT_NOME");
        DBComboBox combo(&w, "DBCBX_NOME");
        QLineEdit* typed = &edit;
        if (c.combo) {
            combo.setDataSource(&ds);
            combo.setDataField("NOME");
            typed = combo.lineEdit();
        } else {
            edit.setDataSource(&ds);
            edit.setDataField("NOME");
        }
        // The cursor goes to the end so the x is appended: n2 becomes n2x.
        typed->end(false);
        QTest::keyClicks(typed, "x");
        ASSERT_EQ(q.state(), db::DataSetState::Edit);
        c.action();
        EXPECT_EQ(nome(2), c.row2);
        EXPECT_EQ(typed->text(), c.shown);
        if (c.after) c.after();
        // Throws away the cached changes so the next case starts from n2 again.
        q.cancelUpdates();
    }
}

// A text the field refuses stops the move: the data set stays on its row
// in editing and the text stays in the edit until it is mended.
TEST_F(Controls, ATypedTextTheFieldRefusesStopsTheMove) {
    QWidget w;
    DBEdit edit(&w, "DBEDT_VALOR");
    edit.setDataSource(&ds);
    edit.setDataField("VALOR");
    // Record 2 has VALOR 20; the typed "abc" replaces it and is not a number.
    q.setRecNo(2);
    edit.selectAll();
    QTest::keyClicks(&edit, "abc");
    EXPECT_THROW(q.next(), Exception);
    EXPECT_EQ(q.recNo(), 2);
    EXPECT_EQ(q.state(), db::DataSetState::Edit);
    EXPECT_EQ(edit.text(), "abc");
    // The refused text is still pending, so a post fails the same way.
    EXPECT_THROW(q.post(), Exception); // still waiting to be written
    edit.selectAll();
    // The comma is the decimal separator here: 7,5 is 7.5, written to record 2 (query row 1,
    // column 2) before moving to record 3, whose VALOR is 30.
    QTest::keyClicks(&edit, "7,5");
    q.next();
    EXPECT_EQ(q.recNo(), 3);
    EXPECT_EQ(q.cellValue(1, 2).toDouble(), 7.5);
    EXPECT_EQ(edit.text(), "30");
}

TEST_F(Controls, DropDownComboWritesWhatIsTypedOnce) {
    QWidget w;
    DBComboBox combo(&w, "DBCBX_NOME");
    combo.setItems({"n1", "outro"});
    combo.setDataSource(&ds);
    combo.setDataField("NOME");
    // Set after binding; the field must still get one write, not one per call.
    combo.setComboStyle(DBComboBox::DropDown); // a second time: still one connection
    combo.lineEdit()->selectAll();
    QTest::keyClicks(combo.lineEdit(), "digitado");
    // Sent by hand: the combo never loses focus in this test.
    emit combo.lineEdit()->editingFinished();
    EXPECT_EQ(q.fieldByName("NOME").asString(), "digitado");
    EXPECT_EQ(q.state(), db::DataSetState::Edit);
}

TEST(NumEditTest, DigitsOnlyWithDecimalsAndThousands) {
    NumEdit e;
    e.setDecimals(2);
    e.setThousandSeparator(true);
    e.clear();
    // Letters are dropped as typed; the comma stays as the decimal separator.
    QTest::keyClicks(&e, "12a34x5,6");
    EXPECT_EQ(e.text(), "12345,6");
    EXPECT_DOUBLE_EQ(e.value(), 12345.6);
    e.setValue(1234567.891);
    // Rounded to 2 decimals and grouped by dots: 1.234.567,89.
    EXPECT_EQ(e.text(), "1.234.567,89");
    e.setDecimals(0);
    e.setThousandSeparator(false);
    // With no decimals the value rounds up to 1234568 and shows no grouping.
    EXPECT_EQ(e.text(), "1234568");
    // Leaving the edit shows what was typed, digit for digit: a long number
    // or an identifier never goes through a floating-point value.
    struct Caso {
        // digitado is what is set, mostrado what shows after focus leaves, milhares whether groups
        // are shown, inteiro what asInteger must return.
        const char *digitado, *mostrado;
        bool milhares;
        qint64 inteiro; // 0: beyond 64 bits
    };
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; 99999999999999999999 is beyond the
    // int64 range, so asInteger answers 0 and reports that it does not fit.
    for (const Caso& c :
         {Caso{"9007199254740993", "9007199254740993", false, Q_INT64_C(9007199254740993)},
          Caso{"99999999999999999999", "99999999999999999999", false, 0},
          Caso{"0042", "42", false, 42},
          Caso{"9007199254740993", "9.007.199.254.740.993", true, Q_INT64_C(9007199254740993)}}) {
        SCOPED_TRACE(c.mostrado);
        e.setThousandSeparator(c.milhares);
        e.setText(QString::fromLatin1(c.digitado));
        // Sent straight to the edit, so no window has to be active.
        QFocusEvent sai(QEvent::FocusOut);
        QApplication::sendEvent(&e, &sai);
        EXPECT_EQ(e.text(), QString::fromLatin1(c.mostrado));
        bool cabe = false;
        EXPECT_EQ(e.asInteger(&cabe), c.inteiro);
        EXPECT_EQ(cabe, c.inteiro != 0);
    }
    e.setAsInteger(Q_INT64_C(9007199254740993));
    EXPECT_EQ(e.text(), "9.007.199.254.740.993");
}

// A simple screen with an edit, a memo and a plain grid.
class TF_Simples : public TF_Single_Form5 {
public:
    // The four controls go into the client layout in this order, the order in which Enter moves
    // the focus.
    TF_Simples(QWidget* owner, db::DataSource* ds) : TF_Single_Form5(owner) {
        edit = new QLineEdit(this);
        edit2 = new QLineEdit(this);
        memo = new Memo(this, "Memo1");
        grid = new DBGrid(this);
        grid->setDataSource(ds);
        for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(edit2),
                           static_cast<QWidget*>(memo), static_cast<QWidget*>(grid)})
            clientLayout()->addWidget(w);
    }
    QLineEdit *edit, *edit2;
    Memo* memo;
    DBGrid* grid;
};

TEST_F(Controls, SimpleFormEnterEscAndGridWrap) {
    Application app;
    auto* f = Form::create<TF_Simples>(nullptr, &ds);
    f->show();
    f->activateWindow();
    QApplication::setActiveWindow(f);
    f->edit->setFocus();
    // Enter in a line edit moves the focus on and adds no text.
    QTest::keyClick(f->edit, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), f->edit2);
    EXPECT_TRUE(f->edit->text().isEmpty());
    f->memo->setFocus();
    QTest::keyClicks(f->memo, "a");
    // The memo keeps Enter as a line break instead of moving on.
    QTest::keyClick(f->memo, Qt::Key_Return);
    EXPECT_EQ(f->memo->text(), "a\n");
    // One Enter moves one column, also when it comes from an open cell editor
    // and travels up through the grid.
    struct Case {
        int columns, from, to;
        bool editor;
    };
    // With 4 columns Enter from the last (3) wraps to 0 and from 1 goes to 2; with one column it
    // stays on 0; the editor cases must match the plain ones.
    for (Case c : {Case{4, 3, 0, false}, Case{4, 1, 2, false}, Case{1, 0, 0, false},
                   Case{4, 1, 2, true}, Case{4, 3, 0, true}}) {
        SCOPED_TRACE(testing::Message() << c.from << (c.editor ? " with editor" : ""));
        f->grid->clearColumns();
        for (int i = 0; i < c.columns; ++i)
            f->grid->addColumn(q.fields(i).fieldName());
        f->grid->setFocus();
        f->grid->setSelectedIndex(c.from);
        QWidget* target = f->grid;
        if (c.editor) {
            // Opening the editor gives it the focus, so the key is sent to the editor, not the
            // grid.
            f->grid->edit(f->grid->currentIndex());
            target = QApplication::focusWidget();
            ASSERT_TRUE(target && target != f->grid);
        }
        QTest::keyClick(target, Qt::Key_Return);
        EXPECT_EQ(f->grid->selectedIndex(), c.to);
        QApplication::processEvents();
        // Undoes any edit an opened editor started, so the next case finds the query browsing.
        q.cancel();
    }
    f->edit2->setFocus();
    // Escape on the form hides it.
    QTest::keyClick(f->edit2, Qt::Key_Escape);
    EXPECT_FALSE(f->isVisible());
    Form::destroyForm(f);
}

// A form made long before it may be needed leaves its controls to the first
// show: they are there when its show step runs, made once, and the form
// previews keys again each time it is up.
class TF_Diferido : public Form {
public:
    explicit TF_Diferido(QWidget* owner) : Form(owner) {
        setObjectName("F_Diferido");
        // The builder runs on the first show; vezes counts its runs.
        buildLater([this] {
            ++vezes;
            edit = new QLineEdit(this);
            edit->setObjectName("edit");
        });
        // Records whether the edit exists by the time the show step runs.
        OnShow = [this](QObject*) { viuControles = edit != nullptr; };
        OnKeyPress = [this](QObject*, QChar& k) { teclas += k; };
    }
    QLineEdit* edit = nullptr;
    int vezes = 0;
    bool viuControles = false;
    QString teclas;
};

TEST_F(Controls, DeferredFormIsWholeWhenFirstShownAndPreviewsKeysWhileUp) {
    Application app;
    auto* f = Form::create<TF_Diferido>(nullptr);
    f->setKeyPreview(true);
    // Not built before the first show, so the edit does not exist yet.
    EXPECT_FALSE(f->built());
    EXPECT_EQ(f->findChild<QLineEdit*>("edit"), nullptr);
    for (const char* tecla : {"a", "b"}) {
        f->show();
        EXPECT_TRUE(f->viuControles) << "the show step runs on the whole form";
        f->activateWindow();
        QApplication::setActiveWindow(f);
        f->edit->setFocus();
        QTest::keyClicks(f->edit, tecla);
        f->hide();
    }
    EXPECT_EQ(f->teclas, "ab") << "keys are previewed at every show";
    // Already built by the first show, so this does not run the builder again.
    f->ensureBuilt();
    EXPECT_EQ(f->vezes, 1);
    EXPECT_EQ(f->findChildren<QLineEdit*>().size(), 1);
    Form::destroyForm(f);
}

// Renders the base forms for a look: each at 100 % and centred on a
// 1920 × 1080 desktop; the images go to ZELTA_RENDER_DIR (or a temporary
// folder that goes away with the test).
TEST_F(Controls, RenderBaseForms) {
    QTemporaryDir scratch;
    // The images stay in ZELTA_RENDER_DIR when set; otherwise they go with the temporary folder
    // when the test ends.
    const QString dir = qEnvironmentVariableIsSet("ZELTA_RENDER_DIR")
                            ? qEnvironmentVariable("ZELTA_RENDER_DIR")
                            : scratch.path();
    auto* simples = Form::create<TF_Simples>(nullptr, &ds);
    auto* lista = Form::create<TF_EntryGrid5>(nullptr);
    auto* grid = new DBGrid(lista);
    grid->setDataSource(&ds);
    lista->clientLayout()->addWidget(grid);
    auto* detalhe = Form::create<TF_DetailGrid5>(nullptr);
    const std::pair<QWidget*, QString> forms[] = {
        {simples, "TF_Single_Form5"}, {lista, "TF_EntryGrid5"}, {detalhe, "TF_DetailGrid5"}};
    for (const auto& [form, name] : forms) {
        // Laid out and painted without appearing on screen.
        form->setAttribute(Qt::WA_DontShowOnScreen);
        form->show();
        QApplication::processEvents();
        const QImage shot = form->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(dir + "/" + name + ".png"));
        // The toolbar strip is white; the rule under it is darker.
        EXPECT_EQ(QColor(shot.pixel(shot.width() - 3, 3)), QColor(Qt::white)) << name.toStdString();
        QImage desktop(1920, 1080, QImage::Format_RGB32);
        desktop.fill(QColor(0x3a, 0x6e, 0xa5));
        QPainter p(&desktop);
        // Centred on the desktop image; for an 800 × 600 shot that is (560, 240).
        const QPoint at((1920 - shot.width()) / 2, (1080 - shot.height()) / 2);
        p.drawImage(at, shot);
        p.end();
        EXPECT_TRUE(desktop.save(dir + "/" + name + "_1920x1080.png"));
        form->hide();
    }
    Form::destroyForm(simples);
    Form::destroyForm(lista);
    Form::destroyForm(detalhe);
}

} // namespace

/*
 * Tests CellStore, a store with a fixed column count that is filled cell by cell into rows and
 * read back as QVariant. The tests cover every kind of value, raw text and blob bytes from an
 * engine, large and many rows, a dropped partial row, copies of a row range, and filling through a
 * Cursor. expectSame demands an exact round trip: type, validity, nullness, null versus empty text
 * or bytes, text length and the sign of doubles. valueCases feeds both the round-trip test and the
 * cursor test.
 */
#include "platform/db/CellStore.h"
#include "platform/db/Connection.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace zelta::db;

namespace {

// A value read back from the store must be the value given: same type, same
// content, same null-or-empty.
void expectSame(const QVariant& got, const QVariant& want, const char* what) {
    SCOPED_TRACE(what);
    // QVariant equality can match across types, such as int 7 and qlonglong 7, so the type id is
    // compared first.
    EXPECT_EQ(got.typeId(), want.typeId());
    EXPECT_EQ(got.isValid(), want.isValid());
    EXPECT_EQ(got.isNull(), want.isNull());
    EXPECT_EQ(got, want);
    if (want.typeId() == QMetaType::QString) {
        // A null QString and an empty one compare equal, so nullness is checked apart from
        // equality.
        EXPECT_EQ(got.toString().isNull(), want.toString().isNull());
        // The length catches text cut short at an embedded NUL.
        EXPECT_EQ(got.toString().size(), want.toString().size());
    }
    if (want.typeId() == QMetaType::QByteArray) {
        EXPECT_EQ(got.toByteArray().isNull(), want.toByteArray().isNull());
    }
    if (want.typeId() == QMetaType::Double) {
        const double a = got.toDouble(), b = want.toDouble();
        if (!std::isnan(b)) {
            // -0.0 equals 0.0, so the sign bit is compared as well; NaN is skipped because it
            // carries no meaningful sign.
            EXPECT_EQ(std::signbit(a), std::signbit(b));
        }
    }
}

struct Case {
    const char* what;
    QVariant value;
};

std::vector<Case> valueCases() {
    const QChar loneSurrogate(0xD800);
    return {
        {"invalid", QVariant()},
        {"int64", QVariant(qlonglong(-9007199254740993LL))},
        {"int64 max", QVariant(qlonglong(std::numeric_limits<qint64>::max()))},
        {"double", QVariant(1.25)},
        {"negative zero", QVariant(-0.0)},
        {"infinity", QVariant(std::numeric_limits<double>::infinity())},
        {"int32 stays int32", QVariant(int(7))},
        {"bool", QVariant(true)},
        {"text", QVariant(QStringLiteral("Conceição"))},
        {"text with NUL", QVariant(QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b"))},
        {"lone surrogate", QVariant(QString(loneSurrogate) + QStringLiteral("x"))},
        {"empty text", QVariant(QStringLiteral(""))},
        {"null text", QVariant(QString())},
        {"null of a type", QVariant(QMetaType(QMetaType::QString))},
        {"bytes", QVariant(QByteArray("\x00\x01\xff", 3))},
        {"empty bytes", QVariant(QByteArray(""))},
        {"null bytes", QVariant(QByteArray())},
        {"date and time", QVariant(QDateTime(QDate(2026, 12, 15), QTime(10, 0)))},
        {"date", QVariant(QDate(2026, 1, 31))},
    };
}

TEST(CellStoreTest, EveryKindOfValueReadsBackAsGivenAppendedAndReplaced) {
    const std::vector<Case> cases = valueCases();
    const int columns = 3;
    CellStore store(columns);
    // Each value in each column, among others, in a row of its own.
    for (const Case& c : cases)
        for (int col = 0; col < columns; ++col)
            store.appendValue(col == 1 ? c.value : QVariant(qlonglong(col)));
    ASSERT_EQ(store.rows(), static_cast<int>(cases.size()));
    for (size_t r = 0; r < cases.size(); ++r) {
        expectSame(store.value(static_cast<int>(r), 1), cases[r].value, cases[r].what);
        // Column 2 must stay intact whatever kind of value sits beside it.
        expectSame(store.value(static_cast<int>(r), 2), QVariant(qlonglong(2)), cases[r].what);
    }
    // Replaced in place, over every kind of value, then replaced again.
    for (size_t r = 0; r < cases.size(); ++r) {
        // Shifting by 5 puts a different kind of value over each cell; for example row 0 (invalid)
        // gets infinity and row 14 (bytes) gets index 19 % 19 = 0, the invalid case.
        const Case& next = cases[(r + 5) % cases.size()];
        store.setValue(static_cast<int>(r), 1, next.value);
        expectSame(store.value(static_cast<int>(r), 1), next.value, next.what);
        store.setValue(static_cast<int>(r), 1, cases[r].value);
        expectSame(store.value(static_cast<int>(r), 1), cases[r].value, cases[r].what);
    }
    // Outside the rows: nothing, never a neighbour.
    EXPECT_FALSE(store.value(store.rows(), 0).isValid());
    EXPECT_FALSE(store.value(0, columns).isValid());
    EXPECT_FALSE(store.value(-1, 0).isValid());
}

TEST(CellStoreTest, EngineBytesReadAsTheQtValueTheyWouldHaveMade) {
    CellStore store(1);
    const QByteArray invalidUtf8("ok \xc3\x28 \xff", 7);
    // Malformed UTF-8 must read back as whatever QString::fromUtf8 makes of the same bytes.
    store.appendUtf8(invalidUtf8.constData(), static_cast<size_t>(invalidUtf8.size()));
    store.appendUtf8("", 0);
    // A null pointer with zero length must be accepted and read back as a null QByteArray.
    store.appendBlob(nullptr, 0); // the engine gives no pointer for an empty blob
    store.appendBlob("\0z", 2);
    store.appendNull();
    expectSame(store.value(0, 0), QVariant(QString::fromUtf8(invalidUtf8)), "invalid UTF-8");
    expectSame(store.value(1, 0), QVariant(QString::fromUtf8("", 0)), "empty text");
    expectSame(store.value(2, 0), QVariant(QByteArray()), "empty blob");
    expectSame(store.value(3, 0), QVariant(QByteArray("\0z", 2)), "blob");
    expectSame(store.value(4, 0), QVariant(), "null");
}

TEST(CellStoreTest, ManyRowsBigTextsPartialRowsAndCopies) {
    // Rows over several blocks, texts over several arena chunks, texts too
    // big for a chunk among them.
    const int rows = 10000;
    auto textOf = [](int r) {
        // Rows 7, 2507, 5007 and 7507 get texts of over 300000 characters, mixed in among the
        // short ones.
        if (r % 2500 == 7) return QString(300000 + r, QLatin1Char('x')) + QString::number(r);
        return QStringLiteral("Cliente número %1").arg(r);
    };
    CellStore store(2);
    for (int r = 0; r < rows; ++r) {
        const QByteArray utf8 = textOf(r).toUtf8();
        store.appendUtf8(utf8.constData(), static_cast<size_t>(utf8.size()));
        store.appendInteger(r);
    }
    // A row that failed half-way leaves nothing behind.
    store.appendInteger(-1);
    EXPECT_EQ(store.rows(), rows);
    // Drops the half-filled row, so the following two appends make row 10000 a whole row again.
    store.dropPartialRow();
    store.appendUtf8("last", 4);
    store.appendInteger(rows);
    ASSERT_EQ(store.rows(), rows + 1);
    for (int r = 0; r < rows; ++r) {
        ASSERT_EQ(store.value(r, 0).toString(), textOf(r)) << r;
        ASSERT_EQ(store.value(r, 1).toLongLong(), r) << r;
    }
    EXPECT_EQ(store.value(rows, 0).toString(), QStringLiteral("last"));
    EXPECT_EQ(store.value(rows, 1).toLongLong(), rows);

    // A copy of some rows holds their own values.
    CellStore copy(2);
    // Replaced before copying, so the copy must carry the replaced value and not the one first
    // appended.
    store.setValue(4099, 0, QStringLiteral("mudado"));
    copy.appendRows(store, 4090, 20);
    // Emptying the source after copying shows that the copy owns its values.
    store.reset(2);
    ASSERT_EQ(copy.rows(), 20);
    for (int r = 0; r < 20; ++r) {
        const QString want = 4090 + r == 4099 ? QStringLiteral("mudado") : textOf(4090 + r);
        EXPECT_EQ(copy.value(r, 0).toString(), want);
        EXPECT_EQ(copy.value(r, 1).toLongLong(), 4090 + r);
    }
    EXPECT_EQ(store.rows(), 0);
}

// A driver that implements only the row-by-QVariant reading still fills a
// store, value for value.
class VariantOnlyCursor final : public Cursor {
public:
    explicit VariantOnlyCursor(std::vector<QVariant> cells) : m_cells(std::move(cells)) {
        // Both columns are declared Unknown, so the store must take each value's type from the
        // variant itself.
        m_columns = {{QStringLiteral("A"), FieldType::Unknown},
                     {QStringLiteral("B"), FieldType::Unknown}};
    }
    int fetch(int maxRows, std::vector<QVariant>& cells) override {
        int rows = 0;
        // Hands out only whole rows of two cells; a trailing odd cell would never be fetched.
        while (rows < maxRows && m_at + 2 <= m_cells.size()) {
            cells.push_back(m_cells[m_at++]);
            cells.push_back(m_cells[m_at++]);
            ++rows;
        }
        return rows;
    }
    bool atEnd() const override { return m_at >= m_cells.size(); }

private:
    std::vector<QVariant> m_cells;
    size_t m_at = 0;
};

TEST(CellStoreTest, ACursorThatOnlyFetchesQtValuesFillsAStore) {
    std::vector<QVariant> cells;
    for (const Case& c : valueCases()) {
        cells.push_back(c.value);
        cells.push_back(QVariant(QStringLiteral("segunda")));
    }
    VariantOnlyCursor cursor(cells);
    CellStore store(2);
    // fetchInto returns the number of rows added; with 19 cases the loop then adds 3, 3, 3, 3 and
    // 2 rows until atEnd.
    EXPECT_EQ(cursor.fetchInto(5, store), 5);
    while (!cursor.atEnd())
        cursor.fetchInto(3, store);
    const std::vector<Case> cases = valueCases();
    ASSERT_EQ(store.rows(), static_cast<int>(cases.size()));
    for (size_t r = 0; r < cases.size(); ++r) {
        expectSame(store.value(static_cast<int>(r), 0), cases[r].value, cases[r].what);
        expectSame(store.value(static_cast<int>(r), 1), QVariant(QStringLiteral("segunda")),
                   cases[r].what);
    }
}

} // namespace

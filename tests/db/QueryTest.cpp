#include "platform/db/Query.h"
#include "platform/core/Exception.h"
#include "platform/db/CellStore.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSource.h"
#include "platform/db/Database.h"
#include "platform/db/Session.h"
#include "platform/db/UpdateSql.h"
#include "tests/support/TestDatabase.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelta;
using namespace zelta::db;

namespace {

class QueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        tdb = std::make_unique<test::TestDatabase>(false);
        tdb->exec(
            "CREATE TABLE ZELTA_VEN.T_ITEM (ID NUMBER PRIMARY KEY, NOME VARCHAR2(40) NOT NULL, "
            "QTD INTEGER, DATA DATE, FOTO BLOB)");
        for (int i = 1; i <= 3; ++i)
            tdb->exec("INSERT INTO ZELTA_VEN.T_ITEM (ID, NOME, QTD) VALUES (:id, :nome, :qtd)",
                      {{"id", ParamType::Float, i},
                       {"nome", ParamType::String, QString("item %1").arg(i)},
                       {"qtd", ParamType::Integer, i * 10}});
        q.setObjectName("MainTable");
        q.sql().add("SELECT ID, NOME, QTD, DATA, FOTO FROM ZELTA_VEN.T_ITEM");
        q.sql().add("/* Clausula WHERE */");
        q.sql().add("/* Clausula ORDER BY */");
        q.sql().add("ORDER BY ID");
        upd.insertSql() << "INSERT INTO ZELTA_VEN.T_ITEM (ID, NOME, QTD) VALUES (:ID, :NOME, :QTD)";
        upd.modifySql()
            << "UPDATE ZELTA_VEN.T_ITEM SET NOME = :NOME, QTD = :QTD WHERE ID = :OLD_ID";
        upd.deleteSql() << "DELETE ZELTA_VEN.T_ITEM WHERE ID = :OLD_ID";
        q.setCachedUpdates(true);
        q.setUpdateObject(&upd);
    }

    QVariant count() { return tdb->scalar("SELECT COUNT(*) FROM ZELTA_VEN.T_ITEM"); }
    QString nameOf(int id) {
        return tdb
            ->scalar("SELECT NOME FROM ZELTA_VEN.T_ITEM WHERE ID = :id",
                     {{"id", ParamType::Integer, id}})
            .toString();
    }

    std::unique_ptr<test::TestDatabase> tdb;
    Query q;
    UpdateSql upd;
};

TEST_F(QueryTest, FieldsTypesAndCaseInsensitiveLookup) {
    q.open();
    EXPECT_EQ(q.recordCount(), 3);
    EXPECT_EQ(q.fieldByName("nome").fieldName(), "NOME");
    EXPECT_EQ(q.fieldByName("ID").dataType(), FieldType::Float);
    EXPECT_EQ(q.fieldByName("QTD").dataType(), FieldType::Integer);
    EXPECT_EQ(q.fieldByName("DATA").dataType(), FieldType::DateTime);
    EXPECT_EQ(q.fieldByName("FOTO").dataType(), FieldType::Blob);
    EXPECT_EQ(q.fieldByName("Nome").asString(), "item 1");
    EXPECT_THROW(q.fieldByName("NAO_EXISTE"), DatabaseError);
    EXPECT_EQ(q.findField("nao_existe"), nullptr);
}

TEST_F(QueryTest, NavigationBothWays) {
    q.open();
    std::vector<qint64> forward, backward;
    for (q.first(); !q.eof(); q.next())
        forward.push_back(q.fieldByName("ID").asInteger());
    for (q.last(); !q.bof(); q.prior())
        backward.push_back(q.fieldByName("ID").asInteger());
    EXPECT_EQ(forward, (std::vector<qint64>{1, 2, 3}));
    EXPECT_EQ(backward, (std::vector<qint64>{3, 2, 1}));
    q.setRecNo(2);
    EXPECT_EQ(q.fieldByName("ID").asInteger(), 2);
}

TEST_F(QueryTest, StatesAndEventsInOrder) {
    std::vector<std::string> log;
    auto rec = [&log](const char* name) { return [&log, name](Query&) { log.push_back(name); }; };
    q.afterOpen = rec("afterOpen");
    q.beforeInsert = rec("beforeInsert");
    q.afterInsert = rec("afterInsert");
    q.beforePost = rec("beforePost");
    q.afterPost = rec("afterPost");
    q.beforeEdit = rec("beforeEdit");
    q.afterEdit = rec("afterEdit");
    q.beforeCancel = rec("beforeCancel");
    q.afterCancel = rec("afterCancel");
    q.beforeDelete = rec("beforeDelete");
    q.afterDelete = rec("afterDelete");
    EXPECT_EQ(q.state(), DataSetState::Inactive);
    q.open();
    EXPECT_EQ(q.state(), DataSetState::Browse);
    q.append();
    EXPECT_EQ(q.state(), DataSetState::Insert);
    q.fieldByName("ID").setAsFloat(9);
    q.fieldByName("NOME").setAsString("novo");
    q.post();
    q.edit();
    EXPECT_EQ(q.state(), DataSetState::Edit);
    q.cancel();
    q.deleteRecord();
    EXPECT_EQ(log,
              (std::vector<std::string>{"afterOpen", "beforeInsert", "afterInsert", "beforePost",
                                        "afterPost", "beforeEdit", "afterEdit", "beforeCancel",
                                        "afterCancel", "beforeDelete", "afterDelete"}));
    EXPECT_THROW(q.fieldByName("NOME").setAsString("x"), DatabaseError); // browse state
}

TEST_F(QueryTest, AbortInBeforePostKeepsTheRowInEditing) {
    q.beforePost = [](Query&) { abortSilently(); };
    q.open();
    q.edit();
    q.fieldByName("NOME").setAsString("mudado");
    EXPECT_THROW(q.post(), Abort);
    EXPECT_EQ(q.state(), DataSetState::Edit);
    EXPECT_EQ(q.fieldByName("NOME").asString(), "mudado");
}

TEST_F(QueryTest, CachedUpdatesApplyCommitAndCancel) {
    q.open();
    q.edit();
    q.fieldByName("NOME").setAsString("alterado");
    EXPECT_EQ(q.fieldByName("NOME").oldValue().toString(), "item 1");
    q.post();
    q.append();
    q.fieldByName("ID").setAsFloat(4);
    q.fieldByName("NOME").setAsString("quarto");
    q.post();
    EXPECT_TRUE(q.updatesPending());
    EXPECT_EQ(nameOf(1), "item 1"); // nothing written before apply
    q.applyUpdates();
    q.commitUpdates();
    EXPECT_FALSE(q.updatesPending());
    EXPECT_EQ(nameOf(1), "alterado");
    EXPECT_EQ(count().toInt(), 4);
    q.first();
    EXPECT_EQ(q.fieldByName("NOME").oldValue().toString(), "alterado");

    // Cancel brings back a deleted row and drops an inserted one.
    q.first();
    q.deleteRecord();
    q.append();
    q.fieldByName("ID").setAsFloat(5);
    q.fieldByName("NOME").setAsString("quinto");
    q.post();
    EXPECT_EQ(q.recordCount(), 4);
    q.cancelUpdates();
    EXPECT_FALSE(q.updatesPending());
    EXPECT_EQ(q.recordCount(), 4);
    q.first();
    EXPECT_EQ(q.fieldByName("NOME").asString(), "alterado");
    EXPECT_EQ(count().toInt(), 4);
}

TEST_F(QueryTest, CancelPutsDeletedRowsBackInTheirOriginalOrder) {
    q.open();
    auto ids = [&] {
        std::vector<qint64> v;
        for (int r = 0; r < q.recordCount(); ++r)
            v.push_back(q.cellValue(r, 0).toLongLong());
        return v;
    };
    // A new row above row 2, then row 2 deleted, then the new row deleted:
    // what row 2's recorded position pointed at has moved in between.
    q.setRecNo(2);
    q.insert();
    q.fieldByName("ID").setAsFloat(9);
    q.fieldByName("NOME").setAsString("novo");
    q.post();
    ASSERT_EQ(ids(), (std::vector<qint64>{1, 9, 2, 3}));
    q.setRecNo(3);
    q.deleteRecord();
    q.setRecNo(2);
    q.deleteRecord();
    ASSERT_EQ(ids(), (std::vector<qint64>{1, 3}));
    q.cancelUpdates();
    EXPECT_EQ(ids(), (std::vector<qint64>{1, 2, 3}));
    EXPECT_FALSE(q.updatesPending());
}

// Discarding the changes leaves the cursor on the row it was on, wherever
// the changes moved that row meanwhile (a cancel never jumps to the first
// row); a new row that goes leaves it on the row that followed.
TEST_F(QueryTest, CancelUpdatesLeavesTheCursorOnItsRow) {
    struct Case {
        const char* name;
        std::function<void()> changes; // ends on the row to keep
        qint64 id;                     // the current row's ID after the cancel
    };
    const auto novo = [&](double id) {
        q.fieldByName("ID").setAsFloat(id);
        q.fieldByName("NOME").setAsString("novo");
        q.post();
    };
    const Case cases[] = {
        {"an edit posted on the last row",
         [&] {
             q.setRecNo(3);
             q.edit();
             q.fieldByName("NOME").setAsString("mudado");
             q.post();
         },
         3},
        {"an edit still open on the middle row",
         [&] {
             q.setRecNo(2);
             q.edit();
             q.fieldByName("NOME").setAsString("mudado");
         },
         2},
        {"a row inserted above, cursor on a later row",
         [&] {
             q.setRecNo(2);
             q.insert();
             novo(9);
             q.setRecNo(4); // ID 3
         },
         3},
        {"the first row deleted, cursor on the last",
         [&] {
             q.deleteRecord();
             q.last();
         },
         3},
        {"another row edited, cursor back on the middle row",
         [&] {
             q.last();
             q.edit();
             q.fieldByName("NOME").setAsString("mudado");
             q.post();
             q.setRecNo(2);
         },
         2},
        {"the current row is a new one",
         [&] {
             q.setRecNo(2);
             q.insert();
             novo(9);
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        q.close();
        q.open();
        c.changes();
        q.cancelUpdates();
        EXPECT_FALSE(q.updatesPending());
        EXPECT_EQ(q.state(), DataSetState::Browse);
        EXPECT_EQ(q.recordCount(), 3);
        EXPECT_EQ(q.fieldByName("ID").asInteger(), c.id);
        EXPECT_EQ(q.recNo(), c.id); // the rows are back in their order
        EXPECT_EQ(q.fieldByName("NOME").asString(), QStringLiteral("item %1").arg(c.id));
    }
}

TEST_F(QueryTest, ApplyWritesInTheOrderOfTheChangesWithTheValuesRead) {
    // Delete row 1, then a new row takes its key: the delete must go first.
    q.open();
    q.deleteRecord();
    q.append();
    q.fieldByName("ID").setAsFloat(1);
    q.fieldByName("NOME").setAsString("outro um");
    q.post();
    q.applyUpdates();
    q.commitUpdates();
    EXPECT_EQ(nameOf(1), "outro um");
    EXPECT_EQ(count().toInt(), 3);
    // A change of the key column: OLD_ID finds the row by the key read.
    upd.modifySql().clear();
    upd.modifySql() << "UPDATE ZELTA_VEN.T_ITEM SET ID = :ID, NOME = :NOME WHERE ID = :OLD_ID";
    q.close();
    q.open();
    q.setRecNo(2);
    q.edit();
    q.fieldByName("ID").setAsFloat(20);
    q.fieldByName("NOME").setAsString("vinte");
    q.post();
    q.applyUpdates();
    q.commitUpdates();
    EXPECT_EQ(nameOf(20), "vinte");
    EXPECT_EQ(nameOf(2), "");
    EXPECT_EQ(count().toInt(), 3);
}

TEST_F(QueryTest, FailedApplyKeepsThePendingChanges) {
    q.open();
    q.append();
    q.fieldByName("ID").setAsFloat(1); // duplicate key
    q.fieldByName("NOME").setAsString("duplicado");
    q.post();
    EXPECT_THROW(q.applyUpdates(), DatabaseError);
    EXPECT_TRUE(q.updatesPending());
    q.edit();
    q.fieldByName("ID").setAsFloat(7);
    q.post();
    q.applyUpdates();
    q.commitUpdates();
    EXPECT_EQ(nameOf(7), "duplicado");
}

TEST_F(QueryTest, LostUpdateIsReportedNotSwallowed) {
    q.open();
    tdb->exec("DELETE FROM ZELTA_VEN.T_ITEM WHERE ID = 1");
    q.edit();
    q.fieldByName("NOME").setAsString("fantasma");
    q.post();
    EXPECT_THROW(q.applyUpdates(), DatabaseError);
}

TEST_F(QueryTest, CommentOnlyUpdateObjectIsAnInMemoryTable) {
    Query crit;
    UpdateSql none;
    none.insertSql() << "/* inserido para permitir inserir */";
    none.modifySql() << "/* inserido para permitir alterar */";
    none.deleteSql() << "/* inserido para permitir excluir */";
    crit.sql().add("select '  ' CONECTOR, ' ' CAMPO from dual where 1 = 0");
    crit.setCachedUpdates(true);
    crit.setUpdateObject(&none);
    crit.open();
    EXPECT_TRUE(crit.isEmpty());
    crit.append();
    crit.fieldByName("CAMPO").setAsString("NOME");
    crit.post();
    crit.applyUpdates();
    crit.commitUpdates();
    EXPECT_EQ(crit.recordCount(), 1);
    EXPECT_EQ(crit.fieldByName("campo").asString(), "NOME");
}

TEST_F(QueryTest, ParamsSurviveStatementChangesByName) {
    Query p;
    p.sql().add("SELECT NOME FROM ZELTA_VEN.T_ITEM WHERE ID = :ID");
    p.paramByName("id").setAsFloat(2);
    p.sql().add("/* Clausula ORDER BY */");
    p.sql().add("ORDER BY \"NOME\"");
    p.open();
    EXPECT_EQ(p.fieldByName("NOME").asString(), "item 2");
    // A statement that no longer names the parameter takes its value away,
    // even when the next one names it again.
    p.close();
    p.sql().setLines({"SELECT NOME FROM ZELTA_VEN.T_ITEM"});
    p.sql().setLines({"SELECT NOME FROM ZELTA_VEN.T_ITEM WHERE ID = :ID"});
    p.sql().add("ORDER BY NOME");
    EXPECT_TRUE(p.paramByName("ID").isNull());
    p.paramByName("ID").setAsFloat(2);
    p.sql().clear();
    p.sql().add("SELECT NOME FROM ZELTA_VEN.T_ITEM WHERE ID = :ID");
    p.open();
    EXPECT_TRUE(p.isEmpty());
    // A parameter left unset is null: the query opens with no rows.
    Query unset;
    unset.sql().add("SELECT NOME FROM ZELTA_VEN.T_ITEM WHERE ID = :ID");
    unset.open();
    EXPECT_TRUE(unset.isEmpty());
}

TEST_F(QueryTest, BoundValuesAreStoredVerbatim) {
    const QString tricky[] = {"O'Brien", "a'; DROP TABLE ZELTA_VEN.T_ITEM; --", "x -- y",
                              "\"quoted\"", "ação; ç"};
    int id = 100;
    for (const QString& s : tricky) {
        Query ins;
        ins.sql().add("INSERT INTO ZELTA_VEN.T_ITEM (ID, NOME) VALUES (:ID, :NOME)");
        ins.paramByName("ID").setAsFloat(id);
        ins.paramByName("NOME").setAsString(s);
        ins.execSQL();
        EXPECT_EQ(nameOf(id), s);
        ++id;
    }
    EXPECT_EQ(count().toInt(), 3 + 5);
}

TEST_F(QueryTest, EmptyTextIsNullAsOnOracle) {
    Query ins;
    ins.sql().add("INSERT INTO ZELTA_VEN.T_ITEM (ID, NOME) VALUES (:ID, :NOME)");
    ins.paramByName("ID").setAsFloat(50);
    ins.paramByName("NOME").setAsString("");
    EXPECT_THROW(ins.execSQL(), DatabaseError); // NOME is NOT NULL
}

TEST_F(QueryTest, BlobModifiedOnlyWhileEditing) {
    q.open();
    q.edit();
    EXPECT_FALSE(q.fieldByName("FOTO").blobModified());
    q.fieldByName("FOTO").setBlob(QByteArray("\x00\x01", 2));
    EXPECT_TRUE(q.fieldByName("FOTO").blobModified());
    q.post();
    EXPECT_FALSE(q.fieldByName("FOTO").blobModified());
}

TEST_F(QueryTest, DataSourceHearsChanges) {
    DataSource ds;
    ds.setDataSet(&q);
    int changed = 0, records = 0, scrolled = 0, states = 0;
    QObject::connect(&ds, &DataSource::dataSetChanged, [&] { ++changed; });
    QObject::connect(&ds, &DataSource::recordChanged, [&] { ++records; });
    QObject::connect(&ds, &DataSource::dataSetScrolled, [&] { ++scrolled; });
    QObject::connect(&ds, &DataSource::stateChanged, [&] { ++states; });
    q.open();
    EXPECT_GT(changed, 0);
    EXPECT_GT(states, 0);
    q.next();
    EXPECT_EQ(scrolled, 1);
    q.edit();
    q.fieldByName("NOME").setAsString("visto");
    EXPECT_GE(records, 1);
    EXPECT_EQ(q.cellText(1, 1), "visto"); // grids read the edit buffer
}

class TransactionTest : public QueryTest {};

TEST_F(TransactionTest, RollbackLeavesNoTraceCommitKeeps) {
    Database& db = tdb->database();
    EXPECT_FALSE(db.inTransaction());
    db.startTransaction();
    EXPECT_TRUE(db.inTransaction());
    tdb->exec("DELETE FROM ZELTA_VEN.T_ITEM");
    db.rollback();
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(count().toInt(), 3);
    db.startTransaction();
    tdb->exec("DELETE FROM ZELTA_VEN.T_ITEM WHERE ID = 3");
    db.commit();
    EXPECT_EQ(count().toInt(), 2);
}

TEST_F(TransactionTest, StatementOutsideATransactionIsCommittedAtOnce) {
    tdb->exec("DELETE FROM ZELTA_VEN.T_ITEM WHERE ID = 3");
    // A second, independent connection sees it straight away.
    ConnectParams cp;
    cp.server = tdb->directory();
    auto other = openConnection(cp);
    ResultSet rs = other->execute("SELECT COUNT(*) N FROM ZELTA_VEN.T_ITEM", {}, true);
    EXPECT_EQ(rs.cells.at(0).toInt(), 2);
}

TEST(DatabaseTest, NameLookupParamsAndHandles) {
    test::TestDatabase tdb(false);
    Database& db = tdb.database();
    EXPECT_EQ(Session::defaultSession().findDatabase("data_base"), &db);
    EXPECT_EQ(Session::defaultSession().findDatabase("DATA_BASE"), &db);
    // Parameters are refused while connected.
    EXPECT_THROW(db.setParams({"USER NAME=X"}), DatabaseError);

    // Adopting lets go without closing the owner's connection.
    Database other(nullptr);
    other.setDatabaseName("Outro");
    other.adopt(db.handle());
    EXPECT_TRUE(other.connected());
    other.close();
    EXPECT_FALSE(other.connected());
    EXPECT_TRUE(db.connected());
    EXPECT_NO_THROW(tdb.scalar("SELECT 1 FROM DUAL"));

    // A handle of another session is refused; a null one too.
    Session foreign("Foreign");
    Database alien(nullptr, &foreign);
    alien.setDatabaseName("Alien");
    EXPECT_THROW(alien.adopt(db.handle()), DatabaseError);
    EXPECT_FALSE(alien.connected());
    EXPECT_THROW(other.adopt(nullptr), DatabaseError);
}

} // namespace

namespace {

TEST(Durability, ACommittedRowSurvivesACrash) {
    test::TestDatabase tdb(false);
    tdb.exec("CREATE TABLE ZELTA_VEN.T_CRASH (ID NUMBER PRIMARY KEY)");
    const QString dir = tdb.directory();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A separate process commits a row and dies without closing anything.
        auto conn = openConnection({dir, "TESTE", {}, false});
        conn->begin();
        conn->execute("INSERT INTO ZELTA_VEN.T_CRASH (ID) VALUES (42)", {}, false);
        conn->commit();
        conn->execute("INSERT INTO ZELTA_VEN.T_CRASH (ID) VALUES (43)", {}, false);
        conn->begin();
        conn->execute("INSERT INTO ZELTA_VEN.T_CRASH (ID) VALUES (44)", {},
                      false); // never committed
        std::abort();
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    auto conn = openConnection({dir, "TESTE", {}, false});
    ResultSet rs = conn->execute("SELECT ID FROM ZELTA_VEN.T_CRASH ORDER BY ID", {}, true);
    ASSERT_EQ(rs.rowCount, 2);
    EXPECT_EQ(rs.cells[0].toInt(), 42);
    EXPECT_EQ(rs.cells[1].toInt(), 43);
}

} // namespace

// ---- rows read on demand

class OnDemandReadTest : public QueryTest {
protected:
    static constexpr int kRows = 1000;
    void SetUp() override {
        QueryTest::SetUp();
        Database& db = tdb->database();
        db.startTransaction();
        for (int i = 4; i <= kRows; ++i)
            tdb->exec("INSERT INTO ZELTA_VEN.T_ITEM (ID, NOME, QTD) VALUES (:id, :nome, :qtd)",
                      {{"id", ParamType::Float, i},
                       {"nome", ParamType::String, QString("item %1").arg(i)},
                       {"qtd", ParamType::Integer, i * 10}});
        db.commit();
    }
    std::vector<qint64> ids() {
        std::vector<qint64> out;
        for (q.first(); !q.eof(); q.next())
            out.push_back(q.fieldByName("ID").asInteger());
        return out;
    }
    static std::vector<qint64> range(int from, int to) {
        std::vector<qint64> out;
        for (int i = from; i <= to; ++i)
            out.push_back(i);
        return out;
    }
};

TEST_F(OnDemandReadTest, OpenReadsAScreenfulAndTheRestAsNavigationNeedsIt) {
    q.open();
    EXPECT_EQ(q.rowsRead(), Query::kFirstRows);
    EXPECT_FALSE(q.allRowsRead());
    // The statement is still open: its read transaction keeps the journal.
    // (A server sends the rest ahead into the connection and is done.)
    if (!test::usingPostgres()) {
        EXPECT_FALSE(tdb->checkpointTruncates());
    }

    q.setRecNo(300);
    EXPECT_EQ(q.fieldByName("ID").asInteger(), 300);
    EXPECT_GE(q.rowsRead(), 300);
    EXPECT_LT(q.rowsRead(), kRows);
    // Stepping past the rows read reads the next one.
    q.setRecNo(q.rowsRead());
    const int read = q.rowsRead();
    q.next();
    EXPECT_FALSE(q.eof());
    EXPECT_EQ(q.recNo(), read + 1);
    EXPECT_EQ(q.fieldByName("ID").asInteger(), read + 1);
    // A cell of a row not read yet.
    EXPECT_EQ(q.cellValue(700, 0).toInt(), 701);
    EXPECT_FALSE(q.allRowsRead());

    q.last();
    EXPECT_TRUE(q.allRowsRead());
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.recNo(), kRows);
    EXPECT_EQ(q.fieldByName("ID").asInteger(), kRows);
    // Every row once, in order, across the batches.
    EXPECT_EQ(ids(), range(1, kRows));
    // Read to the end, the statement is finished.
    EXPECT_TRUE(tdb->checkpointTruncates());

    q.close();
    q.open();
    EXPECT_EQ(q.recordCount(), kRows);
    EXPECT_TRUE(q.allRowsRead());
    q.close();
    q.open();
    q.moveBy(kRows + 5); // runs off the end
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.recNo(), kRows);
}

TEST_F(OnDemandReadTest, SmallResultIsReadAtOpenAndFinished) {
    q.sql().insert(2, "WHERE ID <= 5");
    q.open();
    EXPECT_TRUE(q.allRowsRead());
    EXPECT_EQ(q.rowsRead(), 5);
    EXPECT_TRUE(tdb->checkpointTruncates());
}

TEST_F(OnDemandReadTest, AnotherStatementOnTheConnectionReadsTheRestFirst) {
    q.open();
    ASSERT_FALSE(q.allRowsRead());
    // The rows the list shows all come from the data as it was opened, even
    // when the same connection changes the table before they are read.
    tdb->exec("DELETE FROM ZELTA_VEN.T_ITEM WHERE ID > 500");
    EXPECT_TRUE(tdb->checkpointTruncates());
    EXPECT_EQ(q.recordCount(), kRows);
    EXPECT_EQ(ids(), range(1, kRows));
    q.refresh();
    EXPECT_EQ(q.recordCount(), 500);

    // A transaction started, committed or rolled back does the same.
    q.close();
    q.open();
    tdb->database().startTransaction();
    tdb->exec("DELETE FROM ZELTA_VEN.T_ITEM WHERE ID > 200");
    tdb->database().rollback();
    EXPECT_EQ(ids(), range(1, 500));
}

TEST_F(OnDemandReadTest, EditsAndCachedUpdatesOverAPartlyReadSet) {
    q.open();
    q.setRecNo(2);
    q.edit(); // works on the whole result
    EXPECT_TRUE(q.allRowsRead());
    q.fieldByName("NOME").setAsString("mudado");
    q.post();
    q.append();
    q.fieldByName("ID").setAsInteger(5000);
    q.fieldByName("NOME").setAsString("novo");
    q.post();
    EXPECT_EQ(q.recNo(), kRows + 1); // after every row, read or not at the time
    q.setRecNo(3);
    q.deleteRecord();
    EXPECT_EQ(q.recordCount(), kRows);

    q.cancelUpdates();
    EXPECT_EQ(ids(), range(1, kRows));
    q.setRecNo(2);
    EXPECT_EQ(q.fieldByName("NOME").asString(), "item 2");

    // The same changes applied reach the database, once each.
    q.close();
    q.open();
    q.insert(); // at the first row, before anything else was read
    q.fieldByName("ID").setAsInteger(5000);
    q.fieldByName("NOME").setAsString("novo");
    q.post();
    q.setRecNo(kRows); // 999 now: the inserted row comes first
    q.deleteRecord();
    q.applyUpdates();
    q.commitUpdates();
    EXPECT_EQ(count().toInt(), kRows);
    EXPECT_EQ(nameOf(5000), "novo");
    EXPECT_EQ(tdb->scalar("SELECT COUNT(*) FROM ZELTA_VEN.T_ITEM WHERE ID = 999").toInt(), 0);
}

TEST_F(OnDemandReadTest, AnotherSessionWritesWhileAListIsOpen) {
    q.open();
    ASSERT_FALSE(q.allRowsRead());
    ConnectParams cp;
    cp.server = tdb->directory();
    auto other = openConnection(cp);
    other->begin();
    other->execute("INSERT INTO ZELTA_VEN.T_ITEM (ID, NOME) VALUES (9999, 'outro')", {}, false);
    other->commit();
    // The list keeps the rows of its own moment; a refresh sees the new one.
    EXPECT_EQ(q.recordCount(), kRows);
    EXPECT_TRUE(tdb->checkpointTruncates());
    q.refresh();
    EXPECT_EQ(q.recordCount(), kRows + 1);
}

TEST_F(OnDemandReadTest, AFailureInARowReadLaterIsReportedEveryTimeNeverATruncatedList) {
    // A server sorts every row, and so meets the failure, before it sends the
    // first: there the rows come in the order they were written.
    q.sql().setText(QString("SELECT ID, TO_NUMBER(CASE WHEN ID = 600 THEN 'x' ELSE '1' END) N\n"
                            "FROM ZELTA_VEN.T_ITEM") +
                    (test::usingPostgres() ? "" : " ORDER BY ID"));
    q.open();
    EXPECT_EQ(q.rowsRead(), Query::kFirstRows);
    EXPECT_THROW(q.recordCount(), DatabaseError);
    EXPECT_THROW(q.last(), DatabaseError); // never a shorter list taken for the whole
    EXPECT_FALSE(q.allRowsRead());
    EXPECT_LT(q.rowsRead(), 600);
}

// ---- the rows kept compactly

// Over several blocks of the row store, with values of every kind: a column
// whose values change type from row to row, NULLs in every type, blobs with
// zero bytes, empty blobs, dates and big texts. The reference is the same
// statement read whole into Qt values by the connection.
class StoredRowsTest : public QueryTest {
protected:
    static constexpr int kRows = 5000;
    static constexpr int kBigRow = 4321;
    const QString select = QStringLiteral(
        "SELECT ID, MISTO, NOME, VALOR, DATA, FOTO, CASE WHEN MOD(ID, 3) = 0 THEN NULL "
        "ELSE ID * 2 END CALC FROM ZELTA_VEN.T_STORE ORDER BY ID");
    void SetUp() override {
        QueryTest::SetUp();
        // A column without a declared type holds numbers, texts and bytes on
        // the embedded server; a server's columns have one type each, so there
        // the mixed column is text.
        tdb->execFor(QStringLiteral("CREATE TABLE ZELTA_VEN.T_STORE (ID NUMBER PRIMARY KEY, MISTO, "
                                    "NOME VARCHAR2(4000), VALOR NUMBER, DATA DATE, FOTO BLOB)"),
                     "CREATE TABLE zelta_ven.t_store (id numeric PRIMARY KEY, misto text, "
                     "nome text, valor numeric, data timestamp(0), foto bytea)");
        tdb->execFor(
            QStringLiteral(
                "INSERT INTO ZELTA_VEN.T_STORE WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                "SELECT i + 1 FROM n WHERE i < %1) SELECT i, CASE MOD(i, 5) WHEN 0 THEN i "
                "WHEN 1 THEN 'texto ' || i WHEN 2 THEN i + 0.5 END, "
                "CASE WHEN MOD(i, 7) <> 0 THEN 'Conceição ' || i END, i * 1.25, "
                "CASE WHEN MOD(i, 4) <> 0 THEN '2026-01-01 10:00:00' END, NULL FROM n")
                .arg(kRows),
            QStringLiteral(
                "INSERT INTO zelta_ven.t_store SELECT i, CASE mod(i, 5) WHEN 0 THEN i::text "
                "WHEN 1 THEN 'texto ' || i WHEN 2 THEN (i + 0.5)::text END, "
                "CASE WHEN mod(i, 7) <> 0 THEN 'Conceição ' || i END, i * 1.25, "
                "CASE WHEN mod(i, 4) <> 0 THEN timestamp '2026-01-01 10:00:00' END, NULL "
                "FROM generate_series(1, %1) i")
                .arg(kRows)
                .toUtf8());
        // Blobs, zero bytes and empty ones included, go in as bound values.
        auto blob = [](const QByteArray& b) { return BoundValues{{"b", ParamType::Blob, b}}; };
        if (!test::usingPostgres())
            tdb->exec("UPDATE ZELTA_VEN.T_STORE SET MISTO = :b WHERE MOD(ID, 5) = 3",
                      blob(QByteArray("\x00\xff", 2)));
        tdb->exec("UPDATE ZELTA_VEN.T_STORE SET FOTO = :b WHERE MOD(ID, 6) = 1",
                  blob(QByteArray("\x00\x01\x02\x03\x00", 5)));
        tdb->exec("UPDATE ZELTA_VEN.T_STORE SET FOTO = :b WHERE MOD(ID, 6) = 0",
                  blob(QByteArray("")));
        tdb->exec("UPDATE ZELTA_VEN.T_STORE SET NOME = :big WHERE ID = :id",
                  {{"big", ParamType::String, bigText()}, {"id", ParamType::Integer, kBigRow}});
        q.sql().setText(select);
        upd.insertSql().clear();
        upd.insertSql() << "INSERT INTO ZELTA_VEN.T_STORE (ID, NOME, VALOR) "
                           "VALUES (:ID, :NOME, :VALOR)";
        upd.modifySql().clear();
        upd.modifySql() << "UPDATE ZELTA_VEN.T_STORE SET NOME = :NOME, VALOR = :VALOR "
                           "WHERE ID = :OLD_ID";
        upd.deleteSql().clear();
        upd.deleteSql() << "DELETE ZELTA_VEN.T_STORE WHERE ID = :OLD_ID";
    }
    static QString bigText() { return QString(200000, QChar(0x00e7)) + QStringLiteral("fim"); }
    ResultSet reference() { return tdb->database().connection().execute(select, {}, true); }
    // Every cell the query shows, against the reference: same type, same value.
    void expectRowsAsRead(const ResultSet& rs) {
        ASSERT_EQ(q.recordCount(), rs.rowCount);
        const int columns = static_cast<int>(rs.columns.size());
        ASSERT_EQ(q.fieldCount(), columns);
        for (int c = 0; c < columns; ++c)
            EXPECT_EQ(q.fields(c).dataType(), rs.columns[c].type) << c;
        for (int r = 0; r < rs.rowCount; ++r)
            for (int c = 0; c < columns; ++c) {
                const QVariant want = rs.cells[static_cast<size_t>(r * columns + c)];
                const QVariant got = q.cellValue(r, c);
                ASSERT_EQ(got.typeId(), want.typeId()) << r << "," << c;
                ASSERT_EQ(got, want) << r << "," << c;
                if (want.typeId() == QMetaType::QByteArray) {
                    ASSERT_EQ(got.toByteArray().isNull(), want.toByteArray().isNull());
                }
            }
    }
};

TEST_F(StoredRowsTest, EveryCellReadsAsTheEngineGivesIt) {
    const ResultSet rs = reference();
    ASSERT_EQ(rs.rowCount, kRows);
    q.open();
    expectRowsAsRead(rs);
    // The kinds the test means to cover are there.
    q.setRecNo(kBigRow);
    EXPECT_EQ(q.fieldByName("NOME").asString(), bigText());
    q.setRecNo(3);
    if (!test::usingPostgres()) {
        EXPECT_EQ(q.fieldByName("MISTO").asBytes(), QByteArray("\x00\xff", 2));
    }
    EXPECT_EQ(q.fieldByName("FOTO").value().typeId(), QMetaType::UnknownType);
    q.setRecNo(7);
    EXPECT_TRUE(q.fieldByName("NOME").isNull());
    EXPECT_EQ(q.fieldByName("FOTO").asBytes(), QByteArray("\x00\x01\x02\x03\x00", 5));
    q.setRecNo(4);
    EXPECT_TRUE(q.fieldByName("DATA").isNull());
    EXPECT_EQ(q.fieldByName("MISTO").value().typeId(), QMetaType::UnknownType);
    q.setRecNo(5);
    EXPECT_EQ(q.fieldByName("DATA").asDateTime(), QDateTime(QDate(2026, 1, 1), QTime(10, 0)));
    if (!test::usingPostgres()) {
        EXPECT_EQ(q.fieldByName("MISTO").value().typeId(), QMetaType::LongLong);
    }
    q.setRecNo(6);
    EXPECT_EQ(q.fieldByName("FOTO").value().typeId(), QMetaType::QByteArray);
    EXPECT_TRUE(q.fieldByName("FOTO").asBytes().isEmpty());
    EXPECT_EQ(q.fieldByName("MISTO").value(), QVariant(QStringLiteral("texto 6")));
}

TEST_F(StoredRowsTest, ChangesOverStoredRowsCancelledThenCommitted) {
    const ResultSet rs = reference();
    q.open();
    // A row of a later block changed (a text to NULL, a number to text
    // read as a number), a row deleted, a row inserted.
    q.setRecNo(4500);
    q.edit();
    q.fieldByName("NOME").clear();
    q.fieldByName("VALOR").setAsString("7,5");
    q.post();
    EXPECT_TRUE(q.fieldByName("NOME").isNull());
    EXPECT_EQ(q.fieldByName("NOME").oldValue(), QVariant(QStringLiteral("Conceição 4500")));
    EXPECT_EQ(q.fieldByName("VALOR").value(), QVariant(7.5));
    q.setRecNo(kBigRow);
    q.edit();
    q.fieldByName("NOME").setAsString("curto");
    q.post();
    q.setRecNo(3);
    q.deleteRecord();
    q.append();
    q.fieldByName("ID").setAsInteger(kRows + 1);
    q.fieldByName("NOME").setAsString("novo");
    q.post();
    EXPECT_EQ(q.recordCount(), kRows);
    q.cancelUpdates();
    expectRowsAsRead(rs);

    // The same changes kept: the rows read show them, the old values are
    // the new ones, and the database has them.
    q.setRecNo(4500);
    q.edit();
    q.fieldByName("NOME").clear();
    q.fieldByName("VALOR").setAsString("7,5");
    q.post();
    q.setRecNo(kBigRow);
    q.edit();
    q.fieldByName("NOME").setAsString("curto");
    q.post();
    q.applyUpdates();
    q.commitUpdates();
    q.setRecNo(4500);
    EXPECT_TRUE(q.fieldByName("NOME").isNull());
    EXPECT_TRUE(q.fieldByName("NOME").oldValue().isNull());
    EXPECT_EQ(q.fieldByName("VALOR").oldValue(), QVariant(7.5));
    q.setRecNo(kBigRow);
    EXPECT_EQ(q.fieldByName("NOME").oldValue(), QVariant(QStringLiteral("curto")));
    // Rows around them untouched.
    EXPECT_EQ(q.cellValue(4498, 2), QVariant(QStringLiteral("Conceição 4499")));
    EXPECT_EQ(q.cellValue(4501, 2), QVariant(QStringLiteral("Conceição 4502")));
    q.close();
    q.open();
    q.setRecNo(4500);
    EXPECT_TRUE(q.fieldByName("NOME").isNull());
    EXPECT_EQ(q.fieldByName("VALOR").asFloat(), 7.5);
    q.setRecNo(kBigRow);
    EXPECT_EQ(q.fieldByName("NOME").asString(), "curto");
}

TEST_F(StoredRowsTest, RowsReadAfterAnotherStatementDrainedThemAreTheSame) {
    const ResultSet rs = reference();
    q.open();
    ASSERT_FALSE(q.allRowsRead());
    // The connection reads the rest ahead into the cursor; the query takes
    // them from there.
    tdb->exec("DELETE FROM ZELTA_VEN.T_STORE WHERE ID > 10");
    expectRowsAsRead(rs);
}

TEST_F(StoredRowsTest, TheEngineCursorHandsOutQtValuesAndFillsStoresAlike) {
    // The contract a driver implements (rows as Qt values) and the compact
    // reading, mixed on one cursor across the rows read ahead at open.
    const ResultSet rs = reference();
    const int columns = static_cast<int>(rs.columns.size());
    std::unique_ptr<Cursor> cursor =
        tdb->database().connection().openCursor(select, {}, Query::kFirstRows);
    std::vector<QVariant> cells;
    ASSERT_EQ(cursor->fetch(100, cells), 100);
    CellStore store(columns);
    ASSERT_EQ(cursor->fetchInto(200, store), 200); // the rest read ahead, then the engine's
    ASSERT_EQ(cursor->fetch(300, cells), 300);
    while (!cursor->atEnd())
        cursor->fetchInto(1000, store);
    ASSERT_EQ(static_cast<int>(cells.size()), 400 * columns);
    ASSERT_EQ(store.rows(), kRows - 400);
    for (int r = 0; r < kRows; ++r) {
        const bool inCells = r < 100 || (r >= 300 && r < 600);
        const int storeRow = r < 300 ? r - 100 : r - 400;
        const int cellRow = r < 100 ? r : r - 200;
        for (int c = 0; c < columns; ++c) {
            const QVariant want = rs.cells[static_cast<size_t>(r * columns + c)];
            const QVariant got = inCells ? cells[static_cast<size_t>(cellRow * columns + c)]
                                         : store.value(storeRow, c);
            ASSERT_EQ(got.typeId(), want.typeId()) << r << "," << c;
            ASSERT_EQ(got, want) << r << "," << c;
        }
    }
}

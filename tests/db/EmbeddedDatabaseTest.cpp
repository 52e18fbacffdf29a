// The embedded database as files: how it is created, what an incomplete one
// does at connect, and what one statement text may hold.
#include "platform/core/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "server/ServerObjects.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <latch>
#include <sys/stat.h>
#include <thread>

using namespace zelta;
using namespace zelta::db;

namespace {

// Returns only the permission bits of path (owner, group, other), so tests can compare with 0700
// or 0600 directly, or -1 when stat fails, for example because the path is missing.
int modeOf(const QString& path) {
    struct stat st {};
    // QFile::encodeName gives the local 8-bit file name encoding that the POSIX stat call expects.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 0777);
}

// Tries a SQLite connection to directory and returns the DatabaseError message, or an empty string
// when connecting succeeds; the connection is dropped at once and other exception types propagate.
QString messageOfConnecting(const QString& directory) {
    try {
        openSqliteConnection({directory, QStringLiteral("TESTE"), {}, false});
    } catch (const DatabaseError& e) {
        return e.message();
    }
    return QString();
}

// The database is created one level below a fresh temporary directory, so the directory listing
// can prove that nothing else was left beside it.
TEST(EmbeddedDatabase, CreationIsPrivateToItsOwnerAndLeavesNothingElse) {
    ZELTA_EMBEDDED_ONLY();
    QTemporaryDir parent;
    const QString dir = parent.path() + "/banco";
    createEmbeddedDatabase(dir, true);
    // 0700: only the owner may list, write or enter the directory.
    EXPECT_EQ(modeOf(dir), 0700);
    QStringList files;
    for (const auto& f : server::kSchemaFiles)
        files << f.file;
    files << server::kSequenceFile;
    // Every schema file plus the sequence file must be 0600, read and write for the owner only;
    // the file name is printed on failure.
    for (const QString& file : files)
        EXPECT_EQ(modeOf(dir + "/" + file), 0600) << file.toStdString();
    // Only the database itself appears beside it.
    EXPECT_EQ(QDir(parent.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"banco"});
    // It opens, complete.
    auto conn = openSqliteConnection({dir, QStringLiteral("TESTE"), {}, false});
    // A nonzero row count in this table shows that creating with true produced a complete,
    // populated database and not just empty files.
    EXPECT_GT(conn->execute("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC", {}, true)
                  .cells.at(0)
                  .toInt(),
              0);
}

// Three damaged states are tried, each in its own temporary directory: one schema file removed,
// another emptied to zero bytes, and that same file removed.
TEST(EmbeddedDatabase, AnIncompleteDatabaseIsRefusedNamingTheFileAndNotRepaired) {
    ZELTA_EMBEDDED_ONLY();
    struct Case {
        const char* file;
        bool truncate; // emptied instead of removed
    } cases[] = {{"zelta_fis.db", false}, {"zelta_ven.db", true}, {"zelta_ven.db", false}};
    for (const Case& c : cases) {
        QTemporaryDir parent;
        const QString dir = parent.path() + "/banco";
        // Built with false; the test only needs every file to exist before one is damaged.
        createEmbeddedDatabase(dir, false);
        const QString path = dir + "/" + c.file;
        if (c.truncate)
            QFile(path).resize(0);
        else
            QFile::remove(path);
        // Connecting must fail with a message holding the full path of the damaged file, not only
        // its name.
        const QString message = messageOfConnecting(dir);
        EXPECT_TRUE(message.contains(path)) << message.toStdString();
        // A later creation over the damaged directory must throw as well instead of rebuilding the
        // file.
        EXPECT_THROW(createEmbeddedDatabase(dir, true), DatabaseError) << c.file;
        // Nothing was made up in its place.
        EXPECT_EQ(QFileInfo::exists(path), c.truncate) << c.file;
        // The emptied file stays at zero bytes, so neither the connect nor the create wrote into
        // it.
        if (c.truncate) {
            EXPECT_EQ(QFileInfo(path).size(), 0);
        }
    }
}

// The directory lies two levels below a fresh one; connecting must fail, and even the first
// missing level must not appear.
TEST(EmbeddedDatabase, AMissingDirectoryIsNotCreatedByConnecting) {
    ZELTA_EMBEDDED_ONLY();
    QTemporaryDir parent;
    const QString dir = parent.path() + "/nao/existe";
    EXPECT_FALSE(messageOfConnecting(dir).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(parent.path() + "/nao"));
}

TEST(EmbeddedDatabase, TwoCreationsAtTheSameMomentBothSucceed) {
    ZELTA_EMBEDDED_ONLY();
    // Twenty rounds, because overlapping creations may collide in only some of them.
    for (int round = 0; round < 20; ++round) {
        QTemporaryDir parent;
        const QString dir = parent.path() + "/banco";
        QString errors[2];
        // Each thread waits on the latch until both have arrived, so the two
        // createEmbeddedDatabase calls start as close together as possible.
        std::latch ready(2);
        std::thread first([&] {
            ready.arrive_and_wait();
            try {
                createEmbeddedDatabase(dir, true);
            } catch (const Exception& e) {
                // Messages are stored rather than rethrown, because an exception leaving a
                // std::thread function ends the process with std::terminate.
                errors[0] = e.message();
            }
        });
        std::thread second([&] {
            ready.arrive_and_wait();
            try {
                createEmbeddedDatabase(dir, true);
            } catch (const Exception& e) {
                errors[1] = e.message();
            }
        });
        first.join();
        second.join();
        EXPECT_TRUE(errors[0].isEmpty()) << errors[0].toStdString();
        EXPECT_TRUE(errors[1].isEmpty()) << errors[1].toStdString();
        // Both calls must succeed, and the resulting directory must also open without error.
        EXPECT_TRUE(messageOfConnecting(dir).isEmpty());
    }
}

// A ZELTA_SESSION row inserted through tdb is invisible to the second connection, and that
// connection's delete leaves it in place, matching the rewrite to temp and pg_temp tables in the
// dialect tests.
TEST(EmbeddedDatabase, SessionRowsBelongToTheConnectionThatWroteThem) {
    test::TestDatabase tdb(false);
    auto other = openConnection({tdb.directory(), QStringLiteral("TESTE"), {}, false});
    tdb.exec("INSERT INTO ZELTA.ZELTA_SESSION (NAME, C_VALUE, N_VALUE) VALUES (:n, :c, 1)",
             {{"n", ParamType::String, "*BDE*LANGUAGE"}, {"c", ParamType::String, "3"}});
    EXPECT_EQ(tdb.scalar("SELECT COUNT(*) FROM ZELTA.ZELTA_SESSION").toInt(), 1);
    EXPECT_EQ(other->execute("SELECT COUNT(*) FROM ZELTA.ZELTA_SESSION", {}, true).cells.at(0),
              QVariant(0));
    // The Oracle DELETE without FROM is rewritten to act on this connection's own session rows, so
    // tdb still counts 1.
    other->execute("delete zelta.zelta_session where name like '*BDE*%'", {}, false);
    EXPECT_EQ(tdb.scalar("SELECT COUNT(*) FROM ZELTA.ZELTA_SESSION").toInt(), 1);
}

// A connection keeps the statements it prepared for the next run of the
// same text; each run must still start afresh.
TEST(EmbeddedDatabase, AStatementRunAgainStartsAfreshWhateverTheRunBeforeLeft) {
    ZELTA_EMBEDDED_ONLY();
    test::TestDatabase tdb(false);
    tdb.exec("CREATE TABLE ZELTA_VEN.T_REUSO (ID NUMBER)");
    tdb.exec("INSERT INTO ZELTA_VEN.T_REUSO (ID) SELECT 1 FROM DUAL UNION ALL SELECT 2 FROM DUAL "
             "UNION ALL SELECT 3 FROM DUAL");
    auto conn = openConnection({tdb.directory(), QStringLiteral("TESTE"), {}, false});
    auto other = openConnection({tdb.directory(), QStringLiteral("TESTE"), {}, false});
    const QString all = "SELECT ID FROM ZELTA_VEN.T_REUSO ORDER BY ID";
    // Drains a cursor in batches of up to 100 until fetch returns 0, appending every cell to one
    // vector; with one column, that is one value per row.
    auto readAll = [&](Cursor& c) {
        std::vector<QVariant> cells;
        while (c.fetch(100, cells) > 0) {
        }
        return cells;
    };
    {
        // Left after its first row, then closed.
        auto partly = conn->openCursor(all, {}, 1);
        std::vector<QVariant> first;
        // Only one of three rows is read before the cursor leaves scope, so the kept statement is
        // closed mid-result.
        ASSERT_EQ(partly->fetch(1, first), 1);
    }
    {
        // The same text twice at once: two statements, each from the start.
        auto one = conn->openCursor(all, {}, 1);
        // Opened while the first cursor with the same text is still live, so both must read 1, 2,
        // 3 from the start.
        auto two = conn->openCursor(all, {}, 1);
        EXPECT_EQ(readAll(*one), (std::vector<QVariant>{1, 2, 3}));
        EXPECT_EQ(readAll(*two), (std::vector<QVariant>{1, 2, 3}));
    }
    // A kept statement holds no snapshot: another session's write is seen.
    const QString count = "SELECT COUNT(*) FROM ZELTA_VEN.T_REUSO";
    EXPECT_EQ(conn->execute(count, {}, true).cells.at(0), QVariant(3));
    other->execute("INSERT INTO ZELTA_VEN.T_REUSO (ID) VALUES (4)", {}, false);
    // The count goes from 3 to 4 after the other connection's insert, so conn's reused statement
    // did not read from an old snapshot.
    EXPECT_EQ(conn->execute(count, {}, true).cells.at(0), QVariant(4));
    // Nor the values bound the time before.
    const QString byId = "SELECT COUNT(*) FROM ZELTA_VEN.T_REUSO WHERE ID = :ID OR :ID IS NULL";
    // With :ID = 2 one row matches. With :ID null the OR lets all four rows match, so a value left
    // bound from the previous run would give 1 again.
    EXPECT_EQ(conn->execute(byId, {{"ID", ParamType::Integer, 2}}, true).cells.at(0), QVariant(1));
    EXPECT_EQ(conn->execute(byId, {{"ID", ParamType::Integer, QVariant()}}, true).cells.at(0),
              QVariant(4));
    // A failed run leaves nothing behind for the next one.
    const QString insert = "INSERT INTO ZELTA_VEN.T_REUSO (ID) VALUES (:ID)";
    // The unique index makes the insert of 4 collide with the row inserted through the other
    // connection.
    conn->execute("CREATE UNIQUE INDEX ZELTA_VEN.T_REUSO_UK ON T_REUSO (ID)", {}, false);
    EXPECT_THROW(conn->execute(insert, {{"ID", ParamType::Integer, 4}}, false), DatabaseError);
    // 5 is new, so this run of the text whose previous run failed must succeed.
    EXPECT_NO_THROW(conn->execute(insert, {{"ID", ParamType::Integer, 5}}, false));
    // The table changed under a kept statement: the next run sees its new shape.
    const QString star = "SELECT * FROM ZELTA_VEN.T_REUSO WHERE ID = 5";
    EXPECT_EQ(conn->execute(star, {}, true).columns.size(), 1u);
    // The column is added through the other connection; conn's next run of star must report both
    // columns.
    other->execute("ALTER TABLE ZELTA_VEN.T_REUSO ADD NOME VARCHAR2(10)", {}, false);
    EXPECT_EQ(conn->execute(star, {}, true).columns.size(), 2u);
}

// Each refused text, including one whose second statement follows a NUL character, must throw and
// leave T_NOTA empty, which shows the INSERT before the separator never ran.
TEST(EmbeddedDatabase, ATextWithMoreThanOneStatementIsRefusedAndRunsNothing) {
    test::TestDatabase tdb(false);
    tdb.exec("CREATE TABLE ZELTA_VEN.T_NOTA (ID NUMBER)");
    const QString refused[] = {
        "INSERT INTO ZELTA_VEN.T_NOTA (ID) VALUES (1); DELETE FROM ZELTA_VEN.T_NOTA",
        "INSERT INTO ZELTA_VEN.T_NOTA (ID) VALUES (1); SELECT 1 X FROM DUAL",
        "INSERT INTO ZELTA_VEN.T_NOTA (ID) VALUES (1)" + QString(QChar(0)) +
            "DELETE FROM ZELTA_VEN.T_NOTA",
        "INSERT INTO ZELTA_VEN.T_NOTA (ID) VALUES (1); garbage",
    };
    for (const QString& sql : refused) {
        EXPECT_THROW(tdb.exec(sql), DatabaseError) << sql.toStdString();
        EXPECT_EQ(tdb.scalar("SELECT COUNT(*) FROM ZELTA_VEN.T_NOTA").toInt(), 0)
            << sql.toStdString();
    }
    // One statement with blanks, a comment or a closing semicolon after it is fine,
    // and so is an anonymous block, which runs as one unit.
    const QString accepted[] = {
        "INSERT INTO ZELTA_VEN.T_NOTA (ID) VALUES (1);",
        "INSERT INTO ZELTA_VEN.T_NOTA (ID) VALUES (2) -- segunda\n",
        "INSERT INTO ZELTA_VEN.T_NOTA (ID) VALUES (3) /* terceira */ ;  \n",
        "BEGIN ZELTA.PKG_ZELTA.SET_EMPRESA(1); DELETE ZELTA_VEN.T_NOTA WHERE ID = 3; END;",
    };
    // The inserts of 1, 2 and 3 succeed, then the block deletes ID 3, leaving the two rows counted
    // below.
    for (const QString& sql : accepted)
        EXPECT_NO_THROW(tdb.exec(sql)) << sql.toStdString();
    EXPECT_EQ(tdb.scalar("SELECT COUNT(*) FROM ZELTA_VEN.T_NOTA").toInt(), 2);
}

} // namespace

#pragma once

// Helpers shared by the report tests: a table of items to list, PDF output
// through the printer device, and poppler's tools to read it back.

#include "platform/db/Query.h"
#include "tests/support/TestDatabase.h"

#include <QDate>
#include <QDir>
#include <QProcess>
#include <QString>
#include <memory>

namespace zelta::test {

// Creates T_ITEM (ID integer, NOME text, VALOR number, DATA date, OBS text)
// with `rows` rows: NOME "Item 0001"..., VALOR id * 1.5, DATA a day of 2024
// (row 1 on 02/01/2024, one day more per row, for a year), OBS `longEvery`-th
// rows long enough to wrap over several lines.
inline void createItems(TestDatabase& tdb, int rows, int longEvery = 0) {
    tdb.exec(
        QStringLiteral("CREATE TABLE T_ITEM (ID INTEGER, NOME VARCHAR2(60), VALOR NUMBER(12,2), "
                       "DATA DATE, OBS VARCHAR2(2000))"));
    tdb.database().startTransaction();
    for (int i = 1; i <= rows; ++i) {
        QString obs = QStringLiteral("obs %1").arg(i);
        if (longEvery > 0 && i % longEvery == 0)
            obs = QStringLiteral("Observação longa do item %1: ").arg(i) +
                  QStringLiteral("palavra ").repeated(40) + QStringLiteral("fim%1").arg(i);
        tdb.exec(
            QStringLiteral("INSERT INTO T_ITEM VALUES (:ID, :NOME, :VALOR, :DATA, :OBS)"),
            {{QStringLiteral("ID"), db::ParamType::Integer, i},
             {QStringLiteral("NOME"), db::ParamType::String,
              QStringLiteral("Item %1").arg(i, 4, 10, QLatin1Char('0'))},
             {QStringLiteral("VALOR"), db::ParamType::Float, i * 1.5},
             {QStringLiteral("DATA"), db::ParamType::String,
              QDate(2024, 1, 1).addDays(i % 366).toString(QStringLiteral("yyyy-MM-dd 00:00:00"))},
             {QStringLiteral("OBS"), db::ParamType::String, obs}});
    }
    tdb.database().commit();
}

inline std::unique_ptr<db::Query> openItems(const QString& name = QStringLiteral("Q_Itens")) {
    auto q = std::make_unique<db::Query>();
    q->setObjectName(name);
    q->setDatabaseName(QStringLiteral("Data_Base"));
    q->sql().add(QStringLiteral("SELECT ID, NOME, VALOR, DATA, OBS FROM T_ITEM ORDER BY ID"));
    q->open();
    return q;
}

// Sets the print-to-file setting for the life of the object.
class PrintToFile {
public:
    explicit PrintToFile(const QString& path) { qputenv("ZELTA_PRINT_TO_FILE", path.toUtf8()); }
    ~PrintToFile() { qunsetenv("ZELTA_PRINT_TO_FILE"); }
    PrintToFile(const PrintToFile&) = delete;
    PrintToFile& operator=(const PrintToFile&) = delete;
};

inline QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString pdfText(const QString& pdf) {
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

// Where the pictures of a run are kept for a person to look at: the folder
// named by ZELTA_TEST_ARTIFACTS, else the given temporary folder.
inline QString artifactDir(const QString& fallback) {
    const QString dir = qEnvironmentVariable("ZELTA_TEST_ARTIFACTS");
    if (dir.isEmpty()) return fallback;
    QDir().mkpath(dir);
    return dir;
}

} // namespace zelta::test

// The module's statements that name one layout or one field by its key find
// it by the key's index, with the values bound as the module binds them (an
// identifier as a floating-point number): the server's plan reads no layout
// table whole. A table read whole costs little on the demo database and
// everything on a large one.
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "tests/support/TestDatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>

using namespace zelta;
using namespace zelta::db;

namespace {

struct Keyed {
    const char* name;
    const char* sql;
};

class KeyedStatements : public ::testing::TestWithParam<Keyed> {};

TEST_P(KeyedStatements, FindTheirRowsByTheKeysIndex) {
    const Keyed& k = GetParam();
    test::TestDatabase tdb(true);
    Connection& c = tdb.database().connection();
    BoundValues values;
    for (const QString& name : parameterNames(QString::fromUtf8(k.sql))) {
        if (name.startsWith(QLatin1String("ID")) || name.startsWith(QLatin1String("OLD_ID")))
            values.push_back({name, db::ParamType::Float, 2.0});
        else if (name == QLatin1String("ORDEM"))
            values.push_back({name, db::ParamType::Integer, 1});
        else
            values.push_back({name, db::ParamType::String, QStringLiteral("X")});
    }
    if (test::usingPostgres()) {
        // Whatever the tables' sizes: reading a table whole, or a whole
        // index, is then the only way left, never a choice.
        runPgScript(c, "SET enable_seqscan = off");
        const ResultSet rs =
            c.execute(QStringLiteral("EXPLAIN (FORMAT JSON) ") + k.sql, values, true);
        runPgScript(c, "RESET enable_seqscan");
        const QJsonDocument plan = QJsonDocument::fromJson(rs.cells.front().toString().toUtf8());
        SCOPED_TRACE(plan.toJson().toStdString());
        int scans = 0;
        // Each read of a layout table goes through an index by a condition
        // on the key (a whole index read in order has none).
        std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
            const QString table = node.value(QLatin1String("Relation Name")).toString();
            if (table.startsWith(QLatin1String("layout_"))) {
                ++scans;
                const QString type = node.value(QLatin1String("Node Type")).toString();
                EXPECT_NE(type, "Seq Scan") << table.toStdString();
                if (type.startsWith(QLatin1String("Index"))) {
                    EXPECT_TRUE(node.value(QLatin1String("Index Cond"))
                                    .toString()
                                    .contains(QLatin1String("id_layout_")))
                        << table.toStdString();
                }
            }
            for (const QJsonValue& child : node.value(QLatin1String("Plans")).toArray())
                walk(child.toObject());
        };
        walk(plan.array().first().toObject().value(QLatin1String("Plan")).toObject());
        EXPECT_GT(scans, 0);
        return;
    }
    const ResultSet rs = c.execute(QStringLiteral("EXPLAIN QUERY PLAN ") + k.sql, values, true);
    QStringList plan;
    const auto columns = static_cast<int>(rs.columns.size());
    for (int r = 0; r < rs.rowCount; ++r)
        plan << rs.cells[static_cast<std::size_t>(r * columns + columns - 1)].toString();
    const QString text = plan.join(QLatin1Char('\n'));
    SCOPED_TRACE(text.toStdString());
    ASSERT_FALSE(plan.isEmpty());
    // The embedded server's words: SCAN reads a table (or a whole index),
    // SEARCH finds rows by an index.
    for (const char* table : {"LAYOUT_ARQUIVO_EXP_REC", "LAYOUT_EXP_REC_CAMPOS", "RC", "LA"})
        EXPECT_FALSE(text.contains(QRegularExpression(
            QStringLiteral("SCAN (ZELTA_VEN\\.)?%1( |$)").arg(QLatin1String(table)))));
}

INSTANTIATE_TEST_SUITE_P(
    Module, KeyedStatements,
    ::testing::Values(
        Keyed{"EditorLocksTheLayoutRow",
              "SELECT ID_LAYOUT_ARQUIVO_EXP_REC FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE "
              "ID_LAYOUT_ARQUIVO_EXP_REC = :ID_LAYOUT FOR UPDATE"},
        Keyed{"EditorReadsTheLayoutsFields",
              "SELECT RC.ID_LAYOUT_EXP_REC_CAMPOS, RC.CAMPO, RC.FORMATO, RC.ORDEM, EC.DESCRICAO, "
              "EC.PERMITE_EDICAO FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS RC, "
              "ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP EC, ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC LA "
              "WHERE EC.CAMPO = RC.CAMPO AND LA.ID_LAYOUT_ARQUIVO_EXP_REC = "
              "RC.ID_LAYOUT_ARQUIVO_EXP_REC AND RC.ID_LAYOUT_ARQUIVO_EXP_REC = :ID_LAYOUT "
              "ORDER BY RC.ORDEM"},
        Keyed{"EditorReadsTheNextPosition",
              "SELECT NVL(MAX(RC.ORDEM)+1,0) ORDEM FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS RC, "
              "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC LA WHERE LA.ID_LAYOUT_ARQUIVO_EXP_REC = "
              "RC.ID_LAYOUT_ARQUIVO_EXP_REC AND RC.ID_LAYOUT_ARQUIVO_EXP_REC = :ID_LAYOUT"},
        Keyed{"EditorCountsTheFields",
              "SELECT COUNT(*) QTDE FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS RC, "
              "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC LA WHERE LA.ID_LAYOUT_ARQUIVO_EXP_REC = "
              "RC.ID_LAYOUT_ARQUIVO_EXP_REC AND RC.ID_LAYOUT_ARQUIVO_EXP_REC = :ID_LAYOUT"},
        Keyed{"EditorMovesAField",
              "UPDATE ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS SET FORMATO = :FORMATO, ORDEM = :ORDEM "
              "WHERE ID_LAYOUT_EXP_REC_CAMPOS = :OLD_ID_LAYOUT_EXP_REC_CAMPOS"},
        Keyed{"EditorRemovesAField",
              "DELETE ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS WHERE ID_LAYOUT_EXP_REC_CAMPOS = :ID_LAYOUT"},
        Keyed{"EditorRemovesEveryField",
              "DELETE ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS WHERE ID_LAYOUT_ARQUIVO_EXP_REC = "
              " :ID_LAYOUT"},
        Keyed{"ListSavesALayout",
              "UPDATE ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC SET DESCRICAO = :DESCRICAO WHERE "
              "ID_LAYOUT_ARQUIVO_EXP_REC = :OLD_ID_LAYOUT_ARQUIVO_EXP_REC"},
        Keyed{"ListDeletesALayout",
              "DELETE ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE ID_LAYOUT_ARQUIVO_EXP_REC = "
              ":OLD_ID_LAYOUT_ARQUIVO_EXP_REC"},
        Keyed{"LayoutReport",
              "SELECT LA.DESCRICAO, EC.DESCRICAO, RC.FORMATO FROM "
              "ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS RC, ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP EC, "
              "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC LA WHERE EC.CAMPO = RC.CAMPO AND "
              "LA.ID_LAYOUT_ARQUIVO_EXP_REC = RC.ID_LAYOUT_ARQUIVO_EXP_REC AND "
              "RC.ID_LAYOUT_ARQUIVO_EXP_REC = :ID_LAYOUT ORDER BY RC.ORDEM"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// One editor round on a PostgreSQL server — open a layout in the editor, add
// a field, move it, rename the layout, save, to the list shown again — on a
// database of 100,000 layouts (500,000 fields) against the same round on the
// demo database, on the same server. Every statement of the round names its
// layout or field by key: on the large database it costs what it costs on the
// small one when the keys are found by their indexes. The list reads the rest
// of its rows while the user looks at it, between rounds, as it does on
// screen.
//
// ZELTA_BENCH_PG names the server (a libpq connection string with the right
// to create databases); the two databases are made on it once and kept.
#include "layouts/U_LayoutArquivoExpedicaoRecepcao.h"
#include "layouts/U_LayoutArquivoExpedicaoRecepcaoDetalhe.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "server/postgresql/PgServer.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <memory>

namespace {

using namespace zelta;

// The server's connection string with another database.
QString onDatabase(const QString& conninfo, const QString& database) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &error);
    if (!options) {
        if (error) PQfreemem(error);
        return QString();
    }
    QString out;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val || qstrcmp(o->keyword, "dbname") == 0) continue;
        out += QStringLiteral("%1='%2' ")
                   .arg(QString::fromUtf8(o->keyword), QString::fromUtf8(o->val));
    }
    PQconninfoFree(options);
    return out + QStringLiteral("dbname='%1'").arg(database);
}

// A database of the server objects and the demo data, with `layouts` more
// layouts of five fields each; made once.
QString roundDatabase(const QString& name, int layouts) {
    const QString server = qEnvironmentVariable("ZELTA_BENCH_PG");
    if (server.isEmpty()) return QString();
    const QString target = onDatabase(server, name);
    auto admin = db::openPgConnection({server, {}, {}, true});
    const db::ResultSet exists =
        admin->execute(QStringLiteral("SELECT COUNT(*) FROM pg_database WHERE datname = :n"),
                       {{QStringLiteral("n"), db::ParamType::String, name}}, true);
    if (exists.cells.front().toLongLong() == 0) {
        db::runPgScript(*admin, ("CREATE DATABASE " + name).toUtf8());
        auto conn = db::openPgConnection({target, {}, {}, true});
        conn->begin();
        for (const auto& script : server::pg::creationScripts())
            db::runPgScript(*conn, script.sql);
        db::runPgScript(*conn, "SELECT zelta.zelta_seed_demo()");
        if (layouts > 0)
            db::runPgScript(
                *conn,
                QStringLiteral(
                    "INSERT INTO zelta_ven.layout_arquivo_exp_rec (id_layout_arquivo_exp_rec, "
                    "descricao, expedicao, recepcao, formato, ativo, uso_interno) SELECT "
                    "1000 + i, 'Layout de expedição número ' || i, 1, i % 2, 'P', 1, 0 FROM "
                    "generate_series(1, %1) i; INSERT INTO zelta_ven.layout_exp_rec_campos "
                    "(id_layout_exp_rec_campos, id_layout_arquivo_exp_rec, campo, formato, "
                    "ordem) SELECT 10000 + i * 5 + f, 1000 + i, c.campo, c.formato_padrao, f + "
                    "1 FROM generate_series(1, %1) i, generate_series(0, 4) f, LATERAL (SELECT "
                    "campo, formato_padrao FROM zelta_ven.exp_expedicao_campos ORDER BY campo "
                    "OFFSET f LIMIT 1) c; SELECT setval('zelta_ven.sq_layout_arquivo_exp_rec', "
                    "1000 + %1); SELECT setval('zelta_ven.sq_layout_exp_rec_campos', 10000 + "
                    "(%1 + 1) * 5)")
                    .arg(layouts)
                    .toUtf8());
        conn->commit();
        db::runPgScript(*conn, "ANALYZE");
    }
    return target;
}

// The round, on the first layout of the list (a demo layout on both
// databases): the editor opens by "Altera", takes the first catalogue field
// (">"), moves it up, the description changes, "Grava" saves and closes.
void editorRound(benchmark::State& state, const QString& server) {
    if (server.isEmpty()) {
        state.SkipWithError("no PostgreSQL server: set ZELTA_BENCH_PG to a connection string");
        return;
    }
    ui::ScriptedDialogs dialogs;
    ui::Dialogs::setService(&dialogs);
    ui::Application application;
    db::Database database;
    database.setDatabaseName(QStringLiteral("Data_Base"));
    database.setParams({QStringLiteral("SERVER NAME=") + server});
    database.open();
    auto* list = ui::Form::create<TF_LayoutArquivoExpedicaoRecepcao>(nullptr);
    list->show();
    QApplication::processEvents();
    TF_LayoutArquivoExpedicaoRecepcaoDetalhe* editor = F_LayoutArquivoExpedicaoRecepcaoDetalhe;
    list->MainTable->first();
    const double id =
        list->MainTable->fieldByName(QStringLiteral("ID_LAYOUT_ARQUIVO_EXP_REC")).asFloat();
    const QString description =
        list->MainTable->fieldByName(QStringLiteral("DESCRICAO")).asString();
    auto conn = db::openPgConnection({server, {}, {}, false});
    const db::BoundValues key{{QStringLiteral("ID"), db::ParamType::Float, id}};
    const db::ResultSet before =
        conn->execute(QStringLiteral("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS "
                                     "WHERE ID_LAYOUT_ARQUIVO_EXP_REC = :ID"),
                      key, true);
    const qlonglong fields = before.cells.front().toLongLong();
    bool done = false;
    list->MainTable->fetchAll();
    for (auto _ : state) {
        done = false;
        QTimer::singleShot(0, editor, [&] {
            QItemSelectionModel* catalogue =
                editor->cxGrid_CampoDBTableView->site()->selectionModel();
            catalogue->clearSelection();
            catalogue->select(editor->cxGrid_CampoDBTableView->site()->model()->index(0, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
            editor->BTN_MoverDireitaClick(editor->BTN_MoverDireita);
            editor->Q_CamposSelecionados->last();
            editor->BTN_AcimaClick(editor->BTN_Acima);
            editor->MainTable->fieldByName(QStringLiteral("DESCRICAO"))
                .setAsString(description + QStringLiteral(" (revisto)"));
            editor->B_GravaClick(editor->B_Grava);
            done = !editor->isVisible();
        });
        list->B_AlteraClick(list->B_Altera);
        state.PauseTiming();
        if (!done) state.SkipWithError("the round did not save and close");
        // Back to where the round started.
        conn->execute(QStringLiteral("DELETE ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS WHERE "
                                     "ID_LAYOUT_ARQUIVO_EXP_REC = :ID AND ORDEM > :N"),
                      {key.front(), {QStringLiteral("N"), db::ParamType::Float, double(fields)}},
                      false);
        conn->execute(QStringLiteral("UPDATE ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS SET ORDEM = "
                                     "ORDEM + 1 WHERE ID_LAYOUT_ARQUIVO_EXP_REC = :ID AND "
                                     "ORDEM = :N"),
                      {key.front(), {QStringLiteral("N"), db::ParamType::Float, double(fields)}},
                      false);
        conn->execute(QStringLiteral("UPDATE ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS SET ORDEM = :N "
                                     "WHERE ID_LAYOUT_ARQUIVO_EXP_REC = :ID AND ORDEM = :M"),
                      {key.front(),
                       {QStringLiteral("N"), db::ParamType::Float, double(fields)},
                       {QStringLiteral("M"), db::ParamType::Float, double(fields + 1)}},
                      false);
        conn->execute(QStringLiteral("UPDATE ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC SET DESCRICAO = :D "
                                     "WHERE ID_LAYOUT_ARQUIVO_EXP_REC = :ID"),
                      {key.front(), {QStringLiteral("D"), db::ParamType::String, description}},
                      false);
        list->MainTable->refresh();
        list->MainTable->first();
        // The list reads its rows while the user looks at it, before the
        // next round begins.
        list->MainTable->fetchAll();
        state.ResumeTiming();
    }
    ui::Form::destroyForm(list);
    ui::Dialogs::setService(nullptr);
    if (!dialogs.boxes.empty()) state.SkipWithError("a message was shown during the round");
}

void BM_EditorRoundDemo_Pg(benchmark::State& state) {
    static const QString server = roundDatabase(QStringLiteral("zelta_bench_round_demo"), 0);
    editorRound(state, server);
}
BENCHMARK(BM_EditorRoundDemo_Pg)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_EditorRound100k_Pg(benchmark::State& state) {
    static const QString server = roundDatabase(QStringLiteral("zelta_bench_round_100k"), 100000);
    editorRound(state, server);
}
BENCHMARK(BM_EditorRound100k_Pg)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

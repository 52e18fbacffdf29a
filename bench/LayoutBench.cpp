// The layout screens: ">>" over a 500-field catalogue against the same
// statements through the raw sqlite3 API, and the layout list over 10,000
// layouts against a plain Qt table of the same rows, both to the first paint.

#include "BenchSupport.h"

#include "layouts/U_LayoutArquivoExpedicaoRecepcao.h"
#include "layouts/U_LayoutArquivoExpedicaoRecepcaoDetalhe.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/RadioGroup.h"

#include <QApplication>
#include <QFile>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace zelta;

// Number of fields the catalogue is filled with. Both ">>" benchmarks check that exactly this many
// fields end up selected in the layout.
constexpr int kCatalogue = 500;
// Number of layout rows in the list database. The list form and the Qt baseline must each show
// exactly this many. That holds because every generated row is active, and the baseline only reads
// active rows.
constexpr int kLayouts = 10000;

// A database with a 500-field catalogue and one empty layout (id 1), or
// with 10,000 layouts; each made once per run.
QString makeDirectory(QTemporaryDir& dir, const QStringList& statements) {
    // The built server library is named through this variable before the database is created and
    // opened. ZELTA_BIN_DIR is pasted into the path at compile time.
    qputenv("ZELTA_SERVER_EXTENSION", ZELTA_BIN_DIR "/libzelta_server.so");
    db::createEmbeddedDatabase(dir.path(), false);
    auto conn = db::openSqliteConnection({dir.path(), QStringLiteral("BENCH"), {}, false});
    // Statements run in the given order on one connection, so a later insert can rely on what an
    // earlier one wrote.
    for (const QString& s : statements)
        conn->execute(s, {}, false);
    return dir.path();
}

const QString& catalogueDirectory() {
    // Both statics are set up on the first call only. dir is declared before path, so the
    // temporary directory exists when makeDirectory writes into it, and it is removed when the
    // statics are destroyed at exit.
    static QTemporaryDir dir;
    // Layout 1 serves the ">>" benchmark and layout 2 the raw baseline, so neither one's inserts
    // touch the other's layout. Both layouts start with no fields.
    static const QString path = makeDirectory(
        dir, {QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                             "WHERE i < %1) INSERT INTO ZELTA_VEN.EXP_EXPEDICAO_CAMPOS (CAMPO, "
                             "DESCRICAO, FORMATO_PADRAO, PERMITE_EDICAO) SELECT 'CAMPO_' || i, "
                             "'Campo número ' || i, 'XXXXXXXXXX', 'S' FROM n")
                  .arg(kCatalogue),
              QStringLiteral("INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC "
                             "(ID_LAYOUT_ARQUIVO_EXP_REC, DESCRICAO, EXPEDICAO, RECEPCAO, FORMATO, "
                             "ATIVO, USO_INTERNO) VALUES (1, 'Catálogo inteiro', 1, 0, 'P', 1, 0)"),
              QStringLiteral("INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC "
                             "(ID_LAYOUT_ARQUIVO_EXP_REC, DESCRICAO, EXPEDICAO, RECEPCAO, FORMATO, "
                             "ATIVO, USO_INTERNO) VALUES (2, 'Linha crua', 1, 0, 'P', 1, 0)")});
    return path;
}

const QString& layoutsDirectory() {
    static QTemporaryDir dir;
    // The rows cycle through the formats by i % 4: i = 1 gives 'F', 2 gives 'J', 3 gives 'I', 4
    // gives 'P'. RECEPCAO alternates 1 and 0, and ATIVO is 1 on every row.
    static const QString path = makeDirectory(
        dir, {QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                             "WHERE i < %1) INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC "
                             "(ID_LAYOUT_ARQUIVO_EXP_REC, DESCRICAO, EXPEDICAO, RECEPCAO, FORMATO, "
                             "ATIVO, USO_INTERNO) SELECT i, 'Layout de expedição número ' || i, "
                             "1, i % 2, substr('PFJI', i % 4 + 1, 1), 1, 0 FROM n")
                  .arg(kLayouts)});
    return path;
}

// The same catalogue on the PostgreSQL server named by ZELTA_BENCH_PG (a
// database where "zelta-host --init --no-demo" has run); empty when none.
const QString& pgCatalogue() {
    // The lambda runs once per process, so the server is seeded at most once however often this is
    // called.
    static const QString server = [] {
        const QString conninfo = qEnvironmentVariable("ZELTA_BENCH_PG");
        // An empty string doubles as the "no server" value that BM_AddWholeCatalogue500_Pg tests
        // for.
        if (conninfo.isEmpty()) return QString();
        db::ConnectParams cp;
        cp.server = conninfo;
        auto conn = db::openPgConnection(cp);
        // Clears the fields of layouts 1 and 2 and replaces the whole catalogue with kCatalogue
        // rows. Layout 1 is added only if it is not there yet, so running against the same
        // database again leaves exactly one layout 1.
        db::runPgScript(
            *conn,
            QStringLiteral(
                "DELETE FROM zelta_ven.layout_exp_rec_campos WHERE id_layout_arquivo_exp_rec IN "
                "(1, 2); DELETE FROM zelta_ven.exp_expedicao_campos; INSERT INTO "
                "zelta_ven.exp_expedicao_campos (campo, descricao, formato_padrao, "
                "permite_edicao) SELECT 'CAMPO_' || i, 'Campo número ' || i, 'XXXXXXXXXX', 'S' "
                "FROM generate_series(1, %1) i; INSERT INTO zelta_ven.layout_arquivo_exp_rec "
                "(id_layout_arquivo_exp_rec, descricao, expedicao, recepcao, formato, ativo, "
                "uso_interno) VALUES (1, 'Catálogo inteiro', 1, 0, 'P', 1, 0) ON CONFLICT DO "
                "NOTHING")
                .arg(kCatalogue)
                .toUtf8());
        // The connection string itself is returned so it can be passed on as the directory.
        // isPostgresServer then tells the two kinds apart in openDataBase and emptyLayout.
        return conninfo;
    }();
    return server;
}

std::unique_ptr<db::Database> openDataBase(const QString& directory) {
    bench::releaseBenchDatabase();
    auto database = std::make_unique<db::Database>();
    database->setDatabaseName(QStringLiteral("Data_Base"));
    // A PostgreSQL server gets only its connection string. The embedded database also gets the
    // user name BENCH, the same name emptyLayout connects with.
    if (db::isPostgresServer(directory))
        database->setParams({QStringLiteral("SERVER NAME=") + directory});
    else
        database->setParams(
            {QStringLiteral("SERVER NAME=") + directory, QStringLiteral("USER NAME=BENCH")});
    database->open();
    return database;
}

// Opens a connection of its own for the delete. The user name is left empty for PostgreSQL, as in
// openDataBase.
void emptyLayout(const QString& directory, int id) {
    auto conn =
        db::openConnection({directory,
                            db::isPostgresServer(directory) ? QString() : QStringLiteral("BENCH"),
                            {},
                            false});
    conn->execute(
        QStringLiteral(
            "DELETE FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS WHERE ID_LAYOUT_ARQUIVO_EXP_REC = %1")
            .arg(id),
        {}, false);
}

void addWholeCatalogue(benchmark::State& state, const QString& dir) {
    auto database = openDataBase(dir);
    auto* list = ui::Form::create<TF_LayoutArquivoExpedicaoRecepcao>(nullptr);
    list->show();
    // Events are processed so the list is shown before the editor is set up and before the clock
    // starts.
    QApplication::processEvents();
    // The editor is not created here. It is read from F_LayoutArquivoExpedicaoRecepcaoDetalhe and
    // given the list's MainTable, so it works on the row the list's cursor stands on.
    TF_LayoutArquivoExpedicaoRecepcaoDetalhe* editor = F_LayoutArquivoExpedicaoRecepcaoDetalhe;
    list->MainTable->first(); // layout 1
    editor->MainTable = list->MainTable;
    editor->show(); // both grids on screen, as the user sees them
    QApplication::processEvents();
    for (auto _ : state) {
        // Emptying layout 1 and refreshing the editor's grids are kept out of the timing. Each
        // pass therefore times only the ">>" click, always on a layout with no fields.
        state.PauseTiming();
        emptyLayout(dir, 1);
        editor->AtualizaCampos();
        state.ResumeTiming();
        editor->BTN_TodosDireitaClick(editor->BTN_TodosDireita);
        // Every catalogue field must have moved across. Any count other than kCatalogue marks the
        // run with an error.
        if (editor->Q_CamposSelecionados->recordCount() != kCatalogue)
            state.SkipWithError("fields missing");
    }
    // The editor is only hidden, not destroyed, since this code did not create it. The list is
    // destroyed before the database is released.
    editor->hide();
    ui::Form::destroyForm(list);
    database.reset();
}

void BM_AddWholeCatalogue500(benchmark::State& state) {
    addWholeCatalogue(state, catalogueDirectory());
}
BENCHMARK(BM_AddWholeCatalogue500)->Unit(benchmark::kMillisecond);

// The same on a PostgreSQL server, beside the embedded figure.
void BM_AddWholeCatalogue500_Pg(benchmark::State& state) {
    // When ZELTA_BENCH_PG is unset, this benchmark reports an error and returns at once, and the
    // other benchmarks still run.
    if (pgCatalogue().isEmpty()) {
        state.SkipWithError("no PostgreSQL server: set ZELTA_BENCH_PG to a connection string");
        return;
    }
    addWholeCatalogue(state, pgCatalogue());
}
BENCHMARK(BM_AddWholeCatalogue500_Pg)->Unit(benchmark::kMillisecond);

// The same three statements per field with the raw API: the next position,
// the sequence (the server's own function, as the module's connection
// reaches it) and the insert, each committed on its own with the same
// journal and synchronous settings.
void BM_Raw1500Statements(benchmark::State& state) {
    // Uses the catalogue database's files but works on layout 2, so its rows never mix with layout
    // 1's.
    const QString dir = catalogueDirectory();
    sqlite3* db = nullptr;
    // The main database is in memory. Each schema is attached from its own file under its
    // upper-case name, e.g. ZELTA_VEN from zelta_ven.db, so the same qualified table names work as
    // on the module's connection.
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
    for (const char* schema : {"ZELTA", "ZELTA_VEN", "ZELTA_FIS"}) {
        const QByteArray attach =
            QStringLiteral("ATTACH DATABASE '%1/%2.db' AS %3; "
                           "PRAGMA %3.journal_mode=WAL; "
                           "PRAGMA %3.synchronous=FULL;")
                .arg(dir, QString::fromLatin1(schema).toLower(), QString::fromLatin1(schema))
                .toUtf8();
        sqlite3_exec(db, attach.constData(), nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
    // The server extension supplies zelta_logon and zelta_nextval, used below. Loading it has to
    // be enabled through sqlite3_db_config first.
    if (sqlite3_load_extension(db, QFile::encodeName(db::serverExtensionPath()).constData(),
                               nullptr, nullptr) != SQLITE_OK)
        state.SkipWithError("no server extension");
    sqlite3_exec(db, "SELECT zelta_logon('BENCH')", nullptr, nullptr, nullptr);
    std::vector<std::pair<std::string, std::string>> campos;
    {
        sqlite3_stmt* s = nullptr;
        // The available fields are read once, before any timing, ordered by description.
        sqlite3_prepare_v2(
            db,
            "SELECT CAMPO, FORMATO_PADRAO FROM ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP "
            "ORDER BY DESCRICAO",
            -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            campos.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                                reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
        sqlite3_finalize(s);
    }
    sqlite3_stmt* ordem = nullptr;
    sqlite3_stmt* seq = nullptr;
    sqlite3_stmt* ins = nullptr;
    // COALESCE gives 0 when layout 2 has no fields yet, and the loop turns that 0 into 1. So the
    // first field gets ORDEM 1, and the next one gets MAX(1) + 1 = 2.
    sqlite3_prepare_v2(
        db,
        "SELECT COALESCE(MAX(RC.ORDEM)+1,0) FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS RC, "
        "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC LA WHERE LA.ID_LAYOUT_ARQUIVO_EXP_REC = "
        "RC.ID_LAYOUT_ARQUIVO_EXP_REC AND RC.ID_LAYOUT_ARQUIVO_EXP_REC = ?1",
        -1, &ordem, nullptr);
    sqlite3_prepare_v2(db, "SELECT zelta_nextval('ZELTA_VEN.SQ_LAYOUT_EXP_REC_CAMPOS')", -1, &seq,
                       nullptr);
    // The placeholders are numbered out of text order: ?5 is FORMATO and ?4 is ORDEM, matching the
    // bind calls below.
    sqlite3_prepare_v2(
        db,
        "INSERT INTO ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS (ID_LAYOUT_EXP_REC_CAMPOS, "
        "ID_LAYOUT_ARQUIVO_EXP_REC, CAMPO, FORMATO, ORDEM) VALUES (?1, ?2, ?3, ?5, ?4)",
        -1, &ins, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        emptyLayout(dir, 2);
        state.ResumeTiming();
        // Each field runs the three statements with no explicit transaction, so each insert
        // commits on its own.
        for (const auto& [campo, mascara] : campos) {
            sqlite3_bind_double(ordem, 1, 2);
            sqlite3_step(ordem);
            int pos = sqlite3_column_int(ordem, 0);
            sqlite3_reset(ordem);
            if (pos == 0) pos = 1;
            sqlite3_step(seq);
            const double id = sqlite3_column_double(seq, 0);
            sqlite3_reset(seq);
            sqlite3_bind_double(ins, 1, id);
            sqlite3_bind_double(ins, 2, 2);
            // SQLITE_STATIC is enough because the strings live in campos for the whole loop.
            sqlite3_bind_text(ins, 3, campo.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int(ins, 4, pos);
            sqlite3_bind_text(ins, 5, mascara.c_str(), -1, SQLITE_STATIC);
            if (sqlite3_step(ins) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
            sqlite3_reset(ins);
        }
    }
    sqlite3_finalize(ordem);
    sqlite3_finalize(seq);
    sqlite3_finalize(ins);
    sqlite3_close(db);
}
BENCHMARK(BM_Raw1500Statements)->Unit(benchmark::kMillisecond);

void BM_LayoutListOpen10k(benchmark::State& state) {
    auto database = openDataBase(layoutsDirectory());
    // Each pass times creating the list form, showing it and grabbing it, which paints it. The row
    // check and the teardown are outside the clock.
    for (auto _ : state) {
        auto* list = ui::Form::create<TF_LayoutArquivoExpedicaoRecepcao>(nullptr);
        list->show();
        const QPixmap screen = list->grab();
        benchmark::DoNotOptimize(screen);
        state.PauseTiming();
        if (list->MainTable->recordCount() != kLayouts) state.SkipWithError("rows missing");
        ui::Form::destroyForm(list);
        state.ResumeTiming();
    }
    database.reset();
}
BENCHMARK(BM_LayoutListOpen10k)->Unit(benchmark::kMillisecond);

// The list's rows and display texts read by the raw API into a plain Qt
// table, shown and painted; the teardown is not measured, as above.
void BM_QtBaselineTable_Layouts10k(benchmark::State& state) {
    // Opens the layouts database directly. The statement below turns the stored codes into the
    // list's display texts in SQL.
    sqlite3* db = bench::openRaw(layoutsDirectory());
    for (auto _ : state) {
        auto* window = new QWidget;
        // The view fills the window below an 89-pixel strip at the top.
        window->resize(851, 552);
        auto* model = new QStandardItemModel(0, 5, window);
        model->setHorizontalHeaderLabels({"ID", "Descrição", "Tipo", "Formato", "Uso Interno"});
        sqlite3_stmt* stmt = nullptr;
        // Prepared inside the loop, so each pass pays for preparing as well as for reading.
        sqlite3_prepare_v2(
            db,
            "SELECT ID_LAYOUT_ARQUIVO_EXP_REC, DESCRICAO, CASE WHEN EXPEDICAO = 1 AND RECEPCAO = 1 "
            "THEN 'Expedição/Recepção' WHEN EXPEDICAO = 1 THEN 'Expedição' WHEN RECEPCAO = 1 THEN "
            "'Recepção' END, CASE FORMATO WHEN 'P' THEN 'Texto delimitado por ponto e vírgula' "
            "WHEN 'F' THEN 'Texto Fixo' WHEN 'J' THEN 'JSON' WHEN 'I' THEN 'Texto delimitado por "
            "Pipe (|)' END, CASE USO_INTERNO WHEN 1 THEN 'Sim' WHEN 0 THEN 'Não' END FROM "
            "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE ATIVO = 1 ORDER BY ID_LAYOUT_ARQUIVO_EXP_REC",
            -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QList<QStandardItem*> row;
            for (int c = 0; c < 5; ++c)
                row << new QStandardItem(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                      sqlite3_column_bytes(stmt, c)));
            model->appendRow(row);
        }
        sqlite3_finalize(stmt);
        auto* view = new QTableView(window);
        view->setModel(model);
        view->setGeometry(0, 89, 851, 463);
        window->show();
        const QPixmap screen = window->grab();
        benchmark::DoNotOptimize(screen);
        state.PauseTiming();
        if (model->rowCount() != kLayouts) state.SkipWithError("rows missing");
        // The model and view are children of window, so deleting it frees them too.
        delete window;
        state.ResumeTiming();
    }
    sqlite3_close(db);
}
BENCHMARK(BM_QtBaselineTable_Layouts10k)->Unit(benchmark::kMillisecond);

} // namespace

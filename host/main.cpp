// zelta-host: the ERP host stand-in. Opens the database, writes the session
// rows the module reads, loads the module, synchronises it and opens the
// layout screen, then unloads it.
#include "platform/core/Exception.h"
#include "platform/core/Settings.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/DbHandle.h"
#include "platform/db/Query.h"
#include "platform/db/RoleProof.h"
#include "server/postgresql/PgServer.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <memory>

namespace {

using SyncFn = void (*)(void*, void*, void*);
using OpenFn = void (*)(void*, std::uintptr_t, void*);
using ExitFn = void (*)();
using PdfFn = void (*)(std::uintptr_t, std::intptr_t, const char*);

const char* kUsage =
    "usage: zelta-host [--database DIR|CONNINFO] [--language 1|2|3] [--company N]\n"
    "                  [--deny insert,update,delete] [--modeless] [--init] [--no-demo]\n"
    "                  [--demo-ctb-online] [--help]\n"
    "       zelta-host [--database DIR] [--language N] [--company N]\n"
    "                  (--print-layout ID | --print-listing [--inactive]) --pdf FILE\n"
    "\n"
    "  --database DIR   embedded database directory (default ./zelta-demo, which is\n"
    "                   created and filled with demo data when missing; any other\n"
    "                   directory is created only by --init)\n"
    "  --database CONNINFO  a PostgreSQL server: postgresql://host/db or\n"
    "                   'host=... dbname=...' (password from PGPASSWORD, ~/.pgpass\n"
    "                   or the DB_PASSWORD setting); --init creates the schemas there\n"
    "  --no-demo        with --init: no demo data\n"
    "  --language N     user-interface language: 1 Portuguese, 2 Spanish, 3 English\n"
    "  --company N      the session's current company (default 1)\n"
    "  --deny LIST      permissions the user lacks: insert, update, delete\n"
    "  --modeless       open the screen non-modally and run until it closes\n"
    "  --init           only create and fill the database, then exit\n"
    "  --demo-ctb-online  the first change to a layout is refused by the server's\n"
    "                   online accounting, which lists its inconsistencies\n"
    "  --print-layout ID  write the layout report of layout ID to the --pdf file,\n"
    "                   without a screen, and exit\n"
    "  --print-listing  write the listing of the active layouts (of the inactive\n"
    "                   ones with --inactive) to the --pdf file, and exit\n"
    "  --pdf FILE       the PDF file a --print option writes (replaced if there)\n";

struct Options {
    QString database = QStringLiteral("./zelta-demo");
    bool databaseGiven = false;
    int language = 1;
    double company = 1;
    bool denyInsert = false, denyUpdate = false, denyDelete = false;
    bool modeless = false, init = false, help = false;
    bool demoCtbOnline = false;
    bool noDemo = false;
    qint64 printLayout = 0; // 0: not asked
    bool printListing = false, inactive = false;
    QString pdf;
    bool printing() const { return printLayout > 0 || printListing; }
};

// A run that ends on an error after the module was loaded lets the module go
// first: left to the process's exit handlers, its windows would be destroyed
// after Qt's per-thread data is gone.
void unloadModule(void* module) {
    if (!module) return;
    if (auto libExit = reinterpret_cast<ExitFn>(dlsym(module, "LibExit"))) {
        try {
            libExit();
        } catch (...) {
        }
    }
}

[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "zelta-host: %s\n", message.simplified().toLocal8Bit().constData());
    std::exit(1);
}

Options parse(const QStringList& args) {
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        auto value = [&]() -> QString {
            if (i + 1 >= args.size()) fail(QStringLiteral("%1 needs a value").arg(a));
            return args.at(++i);
        };
        if (a == QLatin1String("--database")) {
            o.database = value();
            o.databaseGiven = true;
        } else if (a == QLatin1String("--language")) {
            bool ok = false;
            o.language = value().toInt(&ok);
            if (!ok || o.language < 1 || o.language > 3)
                fail(QStringLiteral("--language takes 1, 2 or 3"));
        } else if (a == QLatin1String("--company")) {
            bool ok = false;
            o.company = value().toDouble(&ok);
            if (!ok) fail(QStringLiteral("--company takes a number"));
        } else if (a == QLatin1String("--deny")) {
            for (const QString& p : value().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const QString w = p.trimmed().toLower();
                if (w == QLatin1String("insert"))
                    o.denyInsert = true;
                else if (w == QLatin1String("update"))
                    o.denyUpdate = true;
                else if (w == QLatin1String("delete"))
                    o.denyDelete = true;
                else
                    fail(QStringLiteral("--deny takes insert, update, delete; not %1").arg(p));
            }
        } else if (a == QLatin1String("--modeless"))
            o.modeless = true;
        else if (a == QLatin1String("--init"))
            o.init = true;
        else if (a == QLatin1String("--no-demo"))
            o.noDemo = true;
        else if (a == QLatin1String("--demo-ctb-online"))
            o.demoCtbOnline = true;
        else if (a == QLatin1String("--print-layout")) {
            bool ok = false;
            o.printLayout = value().toLongLong(&ok);
            if (!ok || o.printLayout <= 0)
                fail(QStringLiteral("--print-layout takes a layout ID (a whole number above 0)"));
        } else if (a == QLatin1String("--print-listing"))
            o.printListing = true;
        else if (a == QLatin1String("--inactive"))
            o.inactive = true;
        else if (a == QLatin1String("--pdf")) {
            o.pdf = value();
            if (o.pdf.isEmpty()) fail(QStringLiteral("--pdf takes a file name"));
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            o.help = true;
        else
            fail(QStringLiteral("unknown option %1 (see --help)").arg(a));
    }
    if (o.printLayout > 0 && o.printListing)
        fail(QStringLiteral("--print-layout and --print-listing: one at a time"));
    if (o.printing() && o.pdf.isEmpty())
        fail(QStringLiteral("--print-layout and --print-listing need --pdf FILE"));
    if (!o.printing() && !o.pdf.isEmpty())
        fail(QStringLiteral("--pdf goes with --print-layout or --print-listing"));
    if (o.inactive && !o.printListing) fail(QStringLiteral("--inactive goes with --print-listing"));
    if (o.printing() && (o.init || o.modeless))
        fail(QStringLiteral("--print-layout and --print-listing go without --init and --modeless"));
    return o;
}

void exec(zelta::db::Database& db, const QString& sql,
          const std::vector<std::pair<QString, QVariant>>& params = {}) {
    zelta::db::Query q;
    q.setDatabaseName(db.databaseName());
    q.sql().add(sql);
    for (const auto& [name, value] : params)
        q.paramByName(name).setValue(value);
    q.execSQL();
}

// Qt ends the process from inside, with a long note, when it finds no
// display. While the application object starts, its notes are dropped and
// that end becomes one line of ours.
void startingQt(QtMsgType type, const QMessageLogContext&, const QString&) {
    if (type != QtFatalMsg) return;
    std::fputs("zelta-host: no display to show the screen on (set DISPLAY, or use --init to "
               "only create the database)\n",
               stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

// Creates (or brings up to date) the server objects on a PostgreSQL
// database, in one transaction: all of them or none.
void initPostgres(const QString& conninfo, bool seed) {
    zelta::db::ConnectParams cp;
    cp.server = conninfo;
    cp.password = zelta::Settings::value(QString::fromLatin1(zelta::setting::DatabasePassword));
    cp.create = true;
    auto conn = zelta::db::openPgConnection(cp);
    conn->begin();
    try {
        for (const auto& script : zelta::server::pg::creationScripts())
            zelta::db::runPgScript(*conn, script.sql);
        if (seed)
            conn->execute(QStringLiteral("SELECT ZELTA.ZELTA_SEED_DEMO() FROM DUAL"), {}, false);
        // The role's password is a setting of the installation; the server
        // keeps only what verifies a proof of it, and the password itself
        // never travels.
        const QString rolePassword =
            zelta::Settings::value(QString::fromLatin1(zelta::setting::RolePassword));
        if (!rolePassword.isEmpty())
            zelta::db::setRolePassword(*conn, QStringLiteral("ZELTA_USER"), rolePassword);
        conn->commit();
    } catch (...) {
        if (conn->inTransaction()) conn->rollback();
        throw;
    }
}

} // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const Options o = parse(args);
    if (o.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Creating the database needs no display; the screen does. A report
    // written to a file needs none either: unless told otherwise, it is laid
    // out on Qt's offscreen platform, so scripts and scheduled jobs run it
    // with no display at all.
    if (o.printing() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> appHolder;
    if (o.init)
        appHolder = std::make_unique<QCoreApplication>(argc, argv);
    else {
        const QtMessageHandler previous = qInstallMessageHandler(startingQt);
        appHolder = std::make_unique<QApplication>(argc, argv);
        qInstallMessageHandler(previous);
    }
    QCoreApplication& app = *appHolder;
    const bool postgres = zelta::db::isPostgresServer(o.database);
    const QString dir = postgres ? o.database : QFileInfo(o.database).absoluteFilePath();
    const QString binDir = QCoreApplication::applicationDirPath();
    if (qEnvironmentVariableIsEmpty("ZELTA_SERVER_EXTENSION"))
        qputenv("ZELTA_SERVER_EXTENSION",
                (binDir + QStringLiteral("/libzelta_server.so")).toLocal8Bit());

    void* module = nullptr;
    try {
        // Only --init and the demo database create one: a mistyped path
        // must not quietly become a new, empty-handed database. Nor does a
        // print: a report of a database made for it would report nothing real.
        if (!postgres && o.printing() && !zelta::db::embeddedDatabaseExists(dir))
            fail(QStringLiteral("no database in %1 to print from").arg(dir));
        if (postgres) {
            if (o.init) {
                initPostgres(dir, !o.noDemo);
                std::printf("zelta-host: database ready on the PostgreSQL server\n");
                return 0;
            }
        } else if (o.init || (!o.databaseGiven && !zelta::db::embeddedDatabaseExists(dir)))
            zelta::db::createEmbeddedDatabase(dir, !o.noDemo);
        else if (!zelta::db::embeddedDatabaseExists(dir))
            fail(QStringLiteral("no database in %1; to create one there, run: zelta-host "
                                "--database %2 --init")
                     .arg(dir, o.database));
        if (o.init) {
            std::printf("zelta-host: database ready in %s\n", dir.toLocal8Bit().constData());
            return 0;
        }

        // The host's own connection, in the engine's default session.
        zelta::db::Database hostDb;
        hostDb.setDatabaseName(QStringLiteral("ZELTA_HOST"));
        // On PostgreSQL the login is the connection string's (or libpq's
        // default); the password comes from libpq's sources or the settings.
        if (postgres)
            hostDb.setParams({QStringLiteral("SERVER NAME=") + dir,
                              QStringLiteral("PASSWORD=") +
                                  zelta::Settings::value(
                                      QString::fromLatin1(zelta::setting::DatabasePassword))});
        else
            hostDb.setParams({QStringLiteral("SERVER NAME=") + dir,
                              QStringLiteral("USER NAME=") +
                                  qEnvironmentVariable("USER", QStringLiteral("ZELTA"))});
        hostDb.open();
        // On a shared server the ERP's rights come with its role, enabled on
        // this session (the one the module works on) by the role's password,
        // checked by challenge and proof.
        if (postgres) {
            const QString rolePassword =
                zelta::Settings::value(QString::fromLatin1(zelta::setting::RolePassword));
            if (!rolePassword.isEmpty())
                zelta::db::enableRole(hostDb.connection(), QStringLiteral("ZELTA_USER"),
                                      rolePassword);
        }
        exec(hostDb, QStringLiteral("BEGIN ZELTA.PKG_ZELTA.SET_EMPRESA(:e); END;"),
             {{QStringLiteral("e"), o.company}});
        exec(hostDb, QStringLiteral("BEGIN ZELTA.PKG_ZELTA.SET_PERMISSOES(:i, :u, :d); END;"),
             {{QStringLiteral("i"), o.denyInsert ? 1 : 0},
              {QStringLiteral("u"), o.denyUpdate ? 1 : 0},
              {QStringLiteral("d"), o.denyDelete ? 1 : 0}});
        // Arms the server's demonstration on this session, the one the module
        // adopts: its first change to a layout is refused by the online accounting.
        if (o.demoCtbOnline)
            hostDb.execute(
                postgres ? QStringLiteral("SELECT ZELTA.ZELTA_SERVER_DEMO_CTB_ONLINE(1) FROM DUAL")
                         : QStringLiteral("SELECT zelta_server_demo_ctb_online(1)"));
        // The session rows the module turns into its connection parameters.
        const std::pair<QString, QString> rows[] = {
            {QStringLiteral("LANGUAGE"), QString::number(o.language)},
            {QStringLiteral("DEFAULT COMPANY"), QString::number(o.company)},
            // Never a password in the rows the module reads.
            {QStringLiteral("SERVER NAME"),
             postgres ? zelta::db::pgConnInfoWithoutPassword(dir) : dir}};
        int order = 1;
        for (const auto& [name, value] : rows)
            exec(
                hostDb,
                QStringLiteral(
                    "INSERT INTO ZELTA.ZELTA_SESSION (NAME, C_VALUE, N_VALUE) VALUES (:n, :c, :o)"),
                {{QStringLiteral("n"), QStringLiteral("*BDE*") + name},
                 {QStringLiteral("c"), value},
                 {QStringLiteral("o"), order++}});

        const QString libPath = binDir + QStringLiteral("/libzelta_layout.so");
        module = dlopen(QFile::encodeName(libPath).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module)
            fail(QStringLiteral("cannot load %1: %2")
                     .arg(libPath, QString::fromLocal8Bit(dlerror())));
        auto sync = reinterpret_cast<SyncFn>(dlsym(module, "DBSync"));
        auto open = reinterpret_cast<OpenFn>(dlsym(module, "Ex_F_LayoutArquivoExpedicaoRecepcao"));
        auto libExit = reinterpret_cast<ExitFn>(dlsym(module, "LibExit"));
        if (!sync || !open || !libExit)
            throw zelta::Exception(QStringLiteral("the module lacks one of its exports"));

        sync(nullptr, hostDb.handle(), nullptr);
        if (o.printing()) {
            auto pdf =
                reinterpret_cast<PdfFn>(dlsym(module, "Ex_PDF_LayoutArquivoExpedicaoRecepcao"));
            // Errors from here on go through the catch below, which lets the
            // module go before the run ends.
            if (!pdf)
                throw zelta::Exception(QStringLiteral("the module cannot print without a screen"));
            const QString file = QFileInfo(o.pdf).absoluteFilePath();
            const QFileInfo folder(QFileInfo(file).absolutePath());
            if (!folder.isDir())
                throw zelta::Exception(
                    QStringLiteral("cannot write %1: no folder %2").arg(file, folder.filePath()));
            if (QFileInfo(file).isDir())
                throw zelta::Exception(QStringLiteral("cannot write %1: it is a folder").arg(file));
            const std::uintptr_t report = o.printLayout > 0 ? 0 : (o.inactive ? 2 : 1);
            pdf(report, static_cast<std::intptr_t>(o.printLayout), file.toUtf8().constData());
            std::printf("zelta-host: report written to %s\n", file.toLocal8Bit().constData());
        } else if (o.modeless) {
            open(nullptr, 0, nullptr);
            // Runs until the screen is closed (closing hides it).
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, &app, [] {
                bool visible = false;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->objectName() == QLatin1String("F_LayoutArquivoExpedicaoRecepcao") &&
                        w->isVisible())
                        visible = true;
                if (!visible) QCoreApplication::quit();
            });
            watch.start(200);
            // Smoke tests close the screen after a while, as a user would.
            bool okMs = false;
            const int autoClose = qEnvironmentVariableIntValue("ZELTA_HOST_AUTOCLOSE_MS", &okMs);
            if (okMs)
                QTimer::singleShot(autoClose, &app, [] {
                    for (QWidget* w : QApplication::topLevelWidgets())
                        if (w->objectName() == QLatin1String("F_LayoutArquivoExpedicaoRecepcao") &&
                            w->isVisible()) {
                            std::printf("zelta-host: screen shown: %s\n",
                                        w->windowTitle().toUtf8().constData());
                            w->close();
                        }
                });
            app.exec();
            std::printf("zelta-host: screen closed\n");
        } else {
            open(nullptr, 1, nullptr);
        }
        libExit();
        hostDb.close();
        dlclose(module);
        return 0;
    } catch (const zelta::Exception& e) {
        unloadModule(module);
        fail(e.message());
    } catch (const std::exception& e) {
        unloadModule(module);
        fail(QString::fromLocal8Bit(e.what()));
    }
}

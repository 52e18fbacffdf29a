// A lost database connection reaches the user in the user's language, said
// by the module itself: the server's translation cannot be asked for then.
#include "data/U_Datamodule_Library.h"
#include "errors/U_Erro.h"
#include "library/Module.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/i18n/LangDispatcher.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/ModalDriver.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::db;

namespace {

// Each test gets a fresh embedded database in a temporary directory and a started module whose
// message boxes go to the scripted dialogs. It also gets a host connection named HOST on that
// database, which the test hands to the module through DBSync.
class LostConnectionMessage : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("ZELTA_SERVER_EXTENSION", ZELTA_BIN_DIR "/libzelta_server.so");
        createEmbeddedDatabase(dir.path(), false);
        // The scripted service is installed before the module starts, so every box the module
        // raises is recorded in dialogs.boxes instead of being shown.
        ui::Dialogs::setService(&dialogs);
        moduleStartup();
        host.setDatabaseName("HOST");
        host.setParams({"SERVER NAME=" + dir.path(), "USER NAME=HOST"});
        host.open();
    }
    void TearDown() override {
        // The module is shut down and unloaded first, and the dialog service is cleared last, so
        // nothing later reaches the member dialogs object once it is destroyed.
        LibExit();
        moduleUnload();
        ui::Dialogs::setService(nullptr);
    }

    QTemporaryDir dir;
    ui::ScriptedDialogs dialogs;
    Database host;
};

TEST_F(LostConnectionMessage, IsShownInTheUsersLanguageWithoutAskingTheServer) {
    // There are three languages, each with two kinds of connection. When the module adopted the
    // host's connection, the text asks to close the screen. When the module logged in itself, it
    // says the next action reconnects.
    const struct {
        int language;
        bool hostsConnection;
        const char* text;
    } cases[] = {
        {1, true,
         "Conexão com o banco de dados perdida. A operação não foi concluída e o que ainda não "
         "estava gravado foi desfeito. Feche esta tela; o sistema precisa conectar de novo ao "
         "banco de dados."},
        {2, true,
         "Conexión con la base de datos perdida. La operación no se completó y lo que aún no "
         "estaba grabado se deshizo. Cierre esta pantalla; el sistema necesita volver a "
         "conectarse con la base de datos."},
        {3, true,
         "Connection to the database lost. The operation was not completed and whatever was not "
         "yet saved was undone. Close this screen; the system has to connect to the database "
         "again."},
        {1, false,
         "Conexão com o banco de dados perdida. A operação não foi concluída e o que ainda não "
         "estava gravado foi desfeito. Tente de novo: a próxima ação conecta outra vez ao banco "
         "de dados."},
        {2, false,
         "Conexión con la base de datos perdida. La operación no se completó y lo que aún no "
         "estaba grabado se deshizo. Inténtelo de nuevo: la próxima acción vuelve a conectar con "
         "la base de datos."},
        {3, false,
         "Connection to the database lost. The operation was not completed and whatever was not "
         "yet saved was undone. Try again: the next action connects to the database again."},
    };
    // The lost-connection marker comes first and a server detail line follows it. The shown text
    // must equal the case's text exactly, so the detail line never reaches the user, while
    // sMensagemTecnica keeps all of raw.
    const QString raw = QString::fromLatin1(kConnectionLost) +
                        QStringLiteral("\nserver closed the connection unexpectedly");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.language) + (c.hostsConnection ? " host" : " own"));
        // DBSync consumes the session rows it reads, so each case writes its own language row
        // before syncing.
        host.execute("INSERT INTO ZELTA.ZELTA_SESSION (NAME, C_VALUE, N_VALUE) VALUES "
                     "('*BDE*LANGUAGE', :c, 1)",
                     {{"c", ParamType::String, QString::number(c.language)}});
        DBSync(host.handle());
        Database& base = *DataModule_Library->Database1;
        if (!c.hostsConnection) {
            // The module's own login, on a server that cannot be reached: a
            // question to the server would fail in the error's own report.
            base.close();
            base.setParams({"SERVER NAME=" + dir.path() + "/nenhum"});
        }
        QString shown;
        // This captures the error form's memo and closes the form with OK, so the modal form does
        // not block Application::run.
        test::whenModal(
            [&](QWidget* w) {
                shown = F_Erro->Memo1->toPlainText();
                static_cast<ui::Form*>(w)->setModalResult(ui::mrOk);
            },
            "F_Erro");
        ui::Application::run(nullptr, [&] { throw DatabaseError(raw); });
        EXPECT_EQ(shown.toStdString(), c.text);
        EXPECT_EQ(F_Erro->sMensagemTecnica, raw); // for "Copiar informações técnicas"
        // The message comes only through F_Erro, with no extra box, even when the server cannot be
        // reached.
        EXPECT_TRUE(dialogs.boxes.empty());
        dialogs.boxes.clear();
        // The adopted connection stays open. The module's own connection stays closed, since its
        // parameters point at a path with no database.
        EXPECT_EQ(base.connected(), c.hostsConnection);
    }
}

} // namespace

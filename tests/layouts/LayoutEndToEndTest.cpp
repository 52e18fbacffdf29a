// The layout screens as the ERP runs them: a database made by zelta-host, the
// module loaded from its shared library and driven through its exports and
// its widgets, and the rows it leaves in the database.

#include "platform/db/Connection.h"
#include "platform/db/DataSource.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Form.h"
#include "platform/ui/GridTableView.h"
#include "platform/ui/SpeedButton.h"
#include "tests/support/ModalDriver.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace zelta;

namespace {

using SyncFn = void (*)(void*, void*, void*);
using OpenFn = void (*)(void*, std::uintptr_t, void*);
using ExitFn = void (*)();

// Looks up a child widget by object name and type. If it is absent, it records a non-fatal failure
// naming the widget and still returns null, so callers must check the result before using it.
template <class T> T* parte(QWidget* form, const char* name) {
    T* w = form->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Scans column 0 of the grid's model from the top and returns the first row whose display text
// matches. With no match it records a failure and returns 0, so the test goes on acting on the
// first row instead of using an invalid index.
int linhaCom(ui::GridTableView* v, const QString& texto) {
    QAbstractItemModel* m = v->site()->model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->data(m->index(r, 0), Qt::DisplayRole).toString() == texto) return r;
    ADD_FAILURE() << "no row " << texto.toStdString();
    return 0;
}

// Clears the selection, then selects each listed row as a whole row through its column-0 index. An
// empty list leaves nothing selected.
void seleciona(ui::GridTableView* v, std::initializer_list<int> rows) {
    QItemSelectionModel* s = v->site()->selectionModel();
    s->clearSelection();
    for (int r : rows)
        s->select(v->site()->model()->index(r, 0),
                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Typing any text, accents included, one key at a time.
void digita(QWidget* w, const QString& texto) {
    // Each character goes out as a press and a release with key code 0 and the character as the
    // event text. The widget therefore receives the text itself, accents included, and sendEvent
    // delivers it before returning.
    for (const QChar c : texto) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Pictures of the screens for a person to look at, when asked for.
void foto(QWidget* w, const QString& nome) {
    // Snapshots are taken only when ZELTA_SNAPSHOT_DIR is set. Pending events are processed first
    // so resizes and repaints are done before the widget is grabbed.
    const QString dir = qEnvironmentVariable("ZELTA_SNAPSHOT_DIR");
    if (dir.isEmpty()) return;
    QApplication::processEvents();
    w->grab().save(QDir(dir).filePath(nome + QStringLiteral(".png")));
}

// The parameter is the language number written to the session as LANGUAGE. The test treats 3 as
// English when it checks captions.
class LayoutEndToEnd : public ::testing::TestWithParam<int> {
protected:
    // Order matters here: the database is created first, then the connection is made and the
    // session is filled, and only then is the module loaded. The module's setup call needs the
    // open host handle.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // This is set before the process starts so that zelta-host inherits it in its environment.
        // The init run gets 30 seconds, and a non-zero exit fails setup with the process's
        // standard error attached.
        qputenv("ZELTA_SERVER_EXTENSION", ZELTA_BIN_DIR "/libzelta_server.so");
        QProcess init;
        init.start(ZELTA_BIN_DIR "/zelta-host", {"--database", dir.path(), "--init"});
        ASSERT_TRUE(init.waitForFinished(30000));
        ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();

        ui::Dialogs::setService(&dialogs);
        host.setDatabaseName("ZELTA_HOST");
        host.setParams({"SERVER NAME=" + dir.path(), "USER NAME=OPERADOR"});
        host.open();
        host.execute("BEGIN ZELTA.PKG_ZELTA.SET_EMPRESA(1); END;", {});
        // The zeros go into the flags that the fixture's setPermissions calls noInsert, noUpdate
        // and noDelete.
        host.execute("BEGIN ZELTA.PKG_ZELTA.SET_PERMISSOES(0, 0, 0); END;", {});
        // Numbers the three session rows 1, 2 and 3 in N_VALUE. Each NAME gets the "*BDE*" prefix,
        // for example "*BDE*LANGUAGE" with C_VALUE "1" or "3".
        int ordem = 1;
        for (const auto& [nome, valor] :
             {std::pair<QString, QString>{"LANGUAGE", QString::number(GetParam())},
              {"DEFAULT COMPANY", "1"},
              {"SERVER NAME", dir.path()}})
            host.execute(
                "INSERT INTO ZELTA.ZELTA_SESSION (NAME, C_VALUE, N_VALUE) VALUES (:n, :c, :o)",
                {{"n", db::ParamType::String, "*BDE*" + nome},
                 {"c", db::ParamType::String, valor},
                 {"o", db::ParamType::Integer, ordem++}});

        // RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here with
        // dlerror's text. RTLD_LOCAL keeps the module's symbols out of the global namespace.
        module = dlopen(ZELTA_BIN_DIR "/libzelta_layout.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        sync = reinterpret_cast<SyncFn>(dlsym(module, "DBSync"));
        open = reinterpret_cast<OpenFn>(dlsym(module, "Ex_F_LayoutArquivoExpedicaoRecepcao"));
        libExit = reinterpret_cast<ExitFn>(dlsym(module, "LibExit"));
        // All three exports are required, so a missing one stops setup before DBSync is called.
        ASSERT_TRUE(sync && open && libExit);
        // Hands the module the host's open database handle as the second argument. The later open
        // call relies on this synchronisation having happened.
        sync(nullptr, host.handle(), nullptr);
    }
    // LibExit runs while the module is still mapped, then the module is unloaded. Both steps are
    // skipped if setup failed before dlopen. The host connection is closed only after the module
    // is gone.
    void TearDown() override {
        if (module) {
            libExit();
            dlclose(module);
        }
        host.close();
        ui::Dialogs::setService(nullptr);
    }
    // Flattens every cell of the result into strings in the order of rs.cells. Callers pass
    // one-column queries, so each entry is one row.
    QStringList coluna(const QString& sql) {
        db::ResultSet rs = host.connection().execute(sql, {}, true);
        QStringList out;
        for (const QVariant& v : rs.cells)
            out << v.toString();
        return out;
    }

    QTemporaryDir dir;
    ui::ScriptedDialogs dialogs;
    db::Database host;
    void* module = nullptr;
    SyncFn sync = nullptr;
    OpenFn open = nullptr;
    ExitFn libExit = nullptr;
};

TEST_P(LayoutEndToEnd, CreateFillReorderMaskRemoveAndSave) {
    const bool ingles = GetParam() == 3;
    // The list window is not returned; it is found afterwards by its object name among the visible
    // windows.
    open(nullptr, 0, nullptr); // modeless, as the host's --modeless
    QWidget* lista = test::visibleWindow("F_LayoutArquivoExpedicaoRecepcao");
    ASSERT_NE(lista, nullptr);
    auto* novo = parte<ui::SpeedButton>(lista, "B_Novo");
    ASSERT_NE(novo, nullptr);
    EXPECT_EQ(novo->caption(), ingles ? "&New" : "&Novo");
    // The same caption is expected in both languages.
    EXPECT_EQ(parte<ui::SpeedButton>(lista, "B_Pesquisa_Principal")->caption(), "&Copiar");
    lista->resize(851, 552);
    foto(lista, QStringLiteral("lista_%1").arg(GetParam()));

    // Read before the editor runs so that later expectations can be built from the same catalogue
    // size.
    const int catalogo =
        coluna("SELECT COUNT(*) FROM ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP").at(0).toInt();
    const int antes = coluna("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC").at(0).toInt();
    bool rodou = false;
    // The handler runs once the named editor form becomes modal, which is triggered by the click
    // on B_Novo below. rodou proves that it ran.
    test::whenModal(
        [&](QWidget* editor) {
            rodou = true;
            EXPECT_EQ(parte<ui::SpeedButton>(editor, "B_Sair")->caption(),
                      ingles ? "E&xit" : "&Sair");
            auto* descricao = parte<ui::DBEdit>(editor, "DBEDT_DESCRICAO");
            auto* disponiveis = parte<ui::GridTableView>(editor, "cxGrid_CampoDBTableView");
            auto* selecionados = parte<ui::GridTableView>(editor, "cxGridDBTableViewSelecionado");
            auto* mover = parte<ui::SpeedButton>(editor, "BTN_MoverDireita");
            auto* todos = parte<ui::SpeedButton>(editor, "BTN_TodosDireita");
            auto* remover = parte<ui::SpeedButton>(editor, "BTN_MoverEsquerda");
            auto* abaixo = parte<ui::SpeedButton>(editor, "BTN_Abaixo");
            // parte has already recorded which widget is missing, so the scripted steps are
            // skipped.
            if (!descricao || !disponiveis || !selecionados || !mover || !todos || !remover ||
                !abaixo)
                return;
            descricao->setFocus();
            digita(descricao, "Integração ponta a ponta");
            QTest::mouseClick(parte<QCheckBox>(editor, "DBCHK_Expedicao"), Qt::LeftButton);
            // One field, then two selected, then the whole catalogue.
            seleciona(disponiveis, {linhaCom(disponiveis, "CFOP")});
            QTest::mouseClick(mover, Qt::LeftButton);
            seleciona(disponiveis, {linhaCom(disponiveis, "UF do Destinatário"),
                                    linhaCom(disponiveis, "Zeros (preenchimento)")});
            QTest::mouseClick(mover, Qt::LeftButton);
            QTest::mouseClick(todos, Qt::LeftButton);
            // "All" adds every catalogue field again, even those already chosen. For example, with
            // a catalogue of 10 rows there are 3 + 10 = 13 selected rows.
            EXPECT_EQ(selecionados->site()->model()->rowCount(), 3 + catalogo);
            foto(editor, QStringLiteral("editor_%1").arg(GetParam()));
            // CFOP one place down: its mask is hidden in a semicolon file,
            // and stays stored.
            selecionados->site()->setCurrentIndex(selecionados->site()->model()->index(0, 0));
            QTest::mouseClick(abaixo, Qt::LeftButton);
            // The zeros filler's mask: refused with an X, taken without.
            QAbstractItemView* site = selecionados->site();
            // The first mask must be refused with one message box (checked after saving), and the
            // second must be stored for Zeros.
            for (const char* mascara : {"00X00", "00000"}) {
                const QModelIndex celula = site->model()->index(2, 1);
                const QPoint at = site->visualRect(celula).center();
                QTest::mouseClick(site->viewport(), Qt::LeftButton, {}, at);
                // The click selects the cell and the double-click opens its editor. The visible
                // editor is then found by its object name.
                QTest::mouseDClick(site->viewport(), Qt::LeftButton, {}, at);
                QLineEdit* ed = nullptr;
                for (auto* e :
                     site->findChildren<QLineEdit*>("cxGridDBTableViewSelecionadoColumn2Editor"))
                    if (e->isVisible()) ed = e;
                if (!ed) {
                    ADD_FAILURE() << "no cell editor";
                    break;
                }
                ed->selectAll();
                QTest::keyClicks(ed, mascara);
                QTest::keyClick(ed, Qt::Key_Return);
                // Waiting past the double-click interval keeps the next iteration's click from
                // being merged with this one into another double-click.
                QTest::qWait(QApplication::doubleClickInterval() + 20);
            }
            // The first field goes; the rest close up.
            seleciona(selecionados, {0});
            QTest::mouseClick(remover, Qt::LeftButton);
            editor->showMaximized();
            foto(editor, QStringLiteral("editor_max_%1").arg(GetParam()));
            QTest::mouseClick(parte<ui::SpeedButton>(editor, "B_Grava"), Qt::LeftButton);
            // If saving did not close the editor, No answers the expected prompt and the form is
            // closed. This lets the modal loop return instead of hanging the test.
            if (editor->isVisible()) {
                ADD_FAILURE() << "the editor stayed open";
                dialogs.answer(ui::mrNo);
                static_cast<ui::Form*>(editor)->closeForm();
            }
        },
        "F_LayoutArquivoExpedicaoRecepcaoDetalhe");
    QTest::mouseClick(novo, Qt::LeftButton);
    ASSERT_TRUE(rodou);

    ASSERT_EQ(coluna("SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC").at(0).toInt(),
              antes + 1);
    // The new layout is taken to be the one with the highest identifier.
    const QString id = coluna("SELECT MAX(ID_LAYOUT_ARQUIVO_EXP_REC) FROM "
                              "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC")
                           .at(0);
    // The expected row: EXPEDICAO is 1 from the clicked checkbox, then RECEPCAO 0, FORMATO P,
    // ATIVO 1 and USO_INTERNO 0, which gives "10P10".
    EXPECT_EQ(coluna("SELECT DESCRICAO || '|' || EXPEDICAO || RECEPCAO || FORMATO || ATIVO || "
                     "USO_INTERNO FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE "
                     "ID_LAYOUT_ARQUIVO_EXP_REC = " +
                     id),
              QStringList{"Integração ponta a ponta|10P10"});
    QStringList esperado{"CFOP:1:0000", "ZEROS:2:00000"};
    // Catalogue fields follow the two kept rows, starting at order 3. linha.mid keeps ":MASK", so
    // for example "NOME:XXXX" becomes "NOME:3:XXXX".
    int ordem = 2;
    for (const QString& linha :
         coluna("SELECT CAMPO || ':' || FORMATO_PADRAO FROM ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP "
                "ORDER BY DESCRICAO")) {
        const int dois = linha.indexOf(':');
        esperado << linha.left(dois) + ":" + QString::number(++ordem) + linha.mid(dois);
    }
    EXPECT_EQ(coluna("SELECT CAMPO || ':' || ORDEM || ':' || FORMATO FROM "
                     "ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS WHERE ID_LAYOUT_ARQUIVO_EXP_REC = " +
                     id + " ORDER BY ORDEM"),
              esperado);
    EXPECT_EQ(dialogs.boxes.size(), 1u); // the refused mask
    if (!dialogs.boxes.empty()) {
        EXPECT_EQ(dialogs.boxes[0].text, "Campo \"Zeros\" somente podem ser preenchidos com 0.");
    }

    // The layout report of the new layout, previewed and printed to a file.
    if (!qEnvironmentVariable("ZELTA_SNAPSHOT_DIR").isEmpty()) {
        // No form name is given, so the handler takes whatever modal window the print button
        // opens.
        test::whenModal([&](QWidget* preview) {
            preview->resize(1000, 800);
            foto(preview, QStringLiteral("relatorio_preview_%1").arg(GetParam()));
            static_cast<ui::Form*>(preview)->closeForm();
        });
        QTest::mouseClick(parte<ui::SpeedButton>(lista, "B_Print"), Qt::LeftButton);
    }
    lista->close();
}

// Runs every test once with language 1 and once with language 3.
INSTANTIATE_TEST_SUITE_P(Languages, LayoutEndToEnd, ::testing::Values(1, 3));

} // namespace

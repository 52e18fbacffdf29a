// Two users on one layout: the editor's changes of the fields take turns with
// another session's under the layout's lock, work on what the other stored,
// wait for it only so long, and say so in the user's words.
#include "tests/layouts/LayoutFixture.h"

#include "platform/db/Connection.h"
#include "platform/i18n/LangDispatcher.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace zelta;
using namespace zelta::test;

namespace {

// A statement of the other user's, run with the layout's identifier as :L.
struct Comando {
    QString sql;
};

// Another user's session on the same database: it locks the layout's row as
// the editor does, runs its statements, and commits when released or after
// `seguraMs`, while this session's user acts.
class OutraSessao {
public:
    OutraSessao(const QString& server, int idLayout, std::vector<Comando> comandos, int seguraMs) {
        std::future<void> segurando = m_segurando.get_future();
        m_thread = std::thread([=, this] {
            bool avisou = false;
            try {
                auto c = db::openConnection({server, QStringLiteral("TESTE"), {}, false});
                const db::BoundValues l{{QStringLiteral("L"), db::ParamType::Float, idLayout}};
                c->begin();
                c->execute("SELECT ID_LAYOUT_ARQUIVO_EXP_REC FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC "
                           "WHERE ID_LAYOUT_ARQUIVO_EXP_REC = :L FOR UPDATE",
                           l, true);
                for (const Comando& k : comandos)
                    c->execute(k.sql, l, false);
                avisou = true;
                m_segurando.set_value();
                m_liberada.wait_for(std::chrono::milliseconds(seguraMs));
                c->commit();
            } catch (...) {
                if (!avisou) m_segurando.set_exception(std::current_exception());
            }
        });
        segurando.get(); // rethrows what stopped the other session
    }
    ~OutraSessao() {
        libera();
        m_thread.join();
    }
    void libera() {
        if (!m_liberou.exchange(true)) m_libera.set_value();
    }

private:
    std::promise<void> m_segurando;
    std::promise<void> m_libera;
    std::future<void> m_liberada = m_libera.get_future();
    std::atomic<bool> m_liberou{false};
    std::thread m_thread;
};

class LayoutConcurrency : public LayoutFixture {
protected:
    ui::GridTableView* camposGrid() { return editor->cxGridDBTableViewSelecionado; }
    void altera(int id, std::function<void()> action) {
        vaiPara(id);
        noEditor(list->B_Altera, std::move(action));
    }
    // Clicks a row of the layout's fields, as a user picks the one to move.
    void clicaLinha(int row) {
        QAbstractItemView* site = camposGrid()->site();
        QTest::mouseClick(site->viewport(), Qt::LeftButton, {},
                          site->visualRect(site->model()->index(row, 0)).center());
    }
    // Five fields in positions 1 to 5.
    int cinco(const QString& formato = "P") {
        const int id = layout("Cinco", formato);
        campo(id, "NOME", "n", 1);
        campo(id, "CNPJ", "c", 2);
        campo(id, "DATA", "d", 3);
        campo(id, "ZEROS", "0", 4);
        campo(id, "BRANCOS", "X", 5);
        return id;
    }
    static QString posicao(const char* campo, int ordem) {
        return QStringLiteral("UPDATE ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS SET ORDEM = %1 WHERE CAMPO = "
                              "'%2' AND ID_LAYOUT_ARQUIVO_EXP_REC = :L")
            .arg(ordem)
            .arg(QLatin1String(campo));
    }
    static QString remove(const char* campo) {
        return QStringLiteral("DELETE FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS WHERE CAMPO = '%1' AND "
                              "ID_LAYOUT_ARQUIVO_EXP_REC = :L")
            .arg(QLatin1String(campo));
    }
};

// The other user's change is committed while this user's move waits for it;
// the move then applies to what the other left: every position once, the
// moved field one place further in the stored order.
TEST_F(LayoutConcurrency, TwoUsersChangingOneLayoutLeaveEveryPositionOnce) {
    enum Acao { Acima, Abaixo, Remove };
    struct Caso {
        const char* nome;
        std::vector<Comando> outro;
        Acao acao;
        std::vector<int> linhas; // as this user's list shows them
        std::vector<QString> depois;
        const char* corrente; // the field current afterwards (moves)
    } casos[] = {
        {"both move",
         {{posicao("DATA", 2)}, {posicao("CNPJ", 3)}},
         Acima,
         {3},
         {"NOME:1:n", "DATA:2:d", "ZEROS:3:0", "CNPJ:4:c", "BRANCOS:5:X"},
         "ZEROS"},
        {"the other removed one and renumbered",
         {{remove("NOME")},
          {posicao("CNPJ", 1)},
          {posicao("DATA", 2)},
          {posicao("ZEROS", 3)},
          {posicao("BRANCOS", 4)}},
         Acima,
         {4},
         {"CNPJ:1:c", "DATA:2:d", "BRANCOS:3:X", "ZEROS:4:0"},
         "BRANCOS"},
        {"the other added one at the end",
         {{"INSERT INTO ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS (ID_LAYOUT_EXP_REC_CAMPOS, "
           "ID_LAYOUT_ARQUIVO_EXP_REC, CAMPO, FORMATO, ORDEM) VALUES (9000, :L, 'NOME', 'm', 6)"}},
         Abaixo,
         {4},
         {"NOME:1:n", "CNPJ:2:c", "DATA:3:d", "ZEROS:4:0", "NOME:5:m", "BRANCOS:6:X"},
         "BRANCOS"},
        {"a removal while the other moves",
         {{posicao("ZEROS", 3)}, {posicao("DATA", 4)}},
         Remove,
         {1},
         {"NOME:1:n", "ZEROS:2:0", "DATA:3:d", "BRANCOS:4:X"},
         nullptr},
        {"a removal of a field the other removed",
         {{remove("DATA")}, {posicao("ZEROS", 3)}, {posicao("BRANCOS", 4)}},
         Remove,
         {1, 2},
         {"NOME:1:n", "ZEROS:2:0", "BRANCOS:3:X"},
         nullptr},
    };
    abreLista();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        dialogs.boxes.clear();
        const int id = cinco("F");
        QTest::mouseClick(list->RDG_Controle->button(0), Qt::LeftButton);
        altera(id, [&] {
            ASSERT_EQ(editor->Q_CamposSelecionados->recordCount(), 5);
            if (c.acao == Remove) {
                std::vector<int> linhas = c.linhas;
                QItemSelectionModel* s = camposGrid()->site()->selectionModel();
                s->clearSelection();
                for (int r : linhas)
                    s->select(camposGrid()->site()->model()->index(r, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
            } else {
                clicaLinha(c.linhas.front());
            }
            OutraSessao outro(tdb->directory(), id, c.outro, 400);
            switch (c.acao) {
            case Acima:
                QTest::mouseClick(editor->BTN_Acima, Qt::LeftButton);
                break;
            case Abaixo:
                QTest::mouseClick(editor->BTN_Abaixo, Qt::LeftButton);
                break;
            case Remove:
                QTest::mouseClick(editor->BTN_MoverEsquerda, Qt::LeftButton);
                break;
            }
            EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front().text.toStdString();
            // The list shows what is stored, the moved field still current.
            std::vector<QString> mostrados;
            db::Query& q = *editor->Q_CamposSelecionados;
            const int atual = q.recNo();
            for (q.first(); !q.eof(); q.next())
                mostrados.push_back(q.fieldByName("CAMPO").asString() + ":" +
                                    q.fieldByName("ORDEM").asString() + ":" +
                                    q.fieldByName("FORMATO").asString());
            q.setRecNo(atual);
            EXPECT_EQ(mostrados, c.depois);
            if (c.corrente) {
                EXPECT_EQ(q.fieldByName("CAMPO").asString(), c.corrente);
            }
        });
        EXPECT_EQ(campos(id), c.depois);
    }
}

// The field this user moves, or types a mask for, was removed by the other
// user: the user is told in the screen's language, the list shows what is
// stored, and nothing else changes.
TEST_F(LayoutConcurrency, AFieldAnotherUserRemovedIsToldInTheUsersLanguage) {
    struct Caso {
        int lingua;
        bool mascara;
        const char* mensagem;
    } casos[] = {
        {1, false,
         "O registro foi alterado ou excluído por outro usuário. A tela mostra agora o que está "
         "gravado."},
        {2, false,
         "El registro fue modificado o borrado por otro usuario. La pantalla muestra ahora lo que "
         "está grabado."},
        {3, true,
         "The record was changed or deleted by another user. The screen now shows what is "
         "stored."},
    };
    abreLista();
    i18n::LangDispatcher idiomas;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.lingua);
        dialogs.boxes.clear();
        const int id = cinco("F");
        QTest::mouseClick(list->RDG_Controle->button(0), Qt::LeftButton);
        altera(id, [&] {
            editor->siLang_F_DetailGrid5->setDispatcher(&idiomas);
            idiomas.setActiveLanguage(c.lingua);
            {
                OutraSessao outro(tdb->directory(), id, {{remove("DATA")}}, 300);
                if (c.mascara) {
                    ASSERT_TRUE(digitaFormato(2, "DD"));
                } else {
                    clicaLinha(2);
                    QTest::mouseClick(editor->BTN_Abaixo, Qt::LeftButton);
                }
            }
            QApplication::processEvents();
            ASSERT_EQ(dialogs.boxes.size(), 1u);
            EXPECT_EQ(dialogs.boxes[0].text, QString::fromUtf8(c.mensagem));
            EXPECT_EQ(dialogs.boxes[0].kind, ui::MessageKind::Information);
            EXPECT_EQ(
                coluna(camposGrid(), 0),
                (std::vector<QString>{"Nome do cliente", "CNPJ do cliente", "Zeros", "Brancos"}));
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
            editor->siLang_F_DetailGrid5->setDispatcher(nullptr);
        });
        EXPECT_EQ(campos(id),
                  (std::vector<QString>{"NOME:1:n", "CNPJ:2:c", "ZEROS:4:0", "BRANCOS:5:X"}));
    }
}

// A mask typed on a list the other user reordered since it was read keeps
// the other's order: only the mask is this user's change.
TEST_F(LayoutConcurrency, AMaskTypedOnAnOlderListKeepsTheOrderAnotherUserStored) {
    const int id = cinco("F");
    abreLista();
    altera(id, [&] {
        {
            OutraSessao outro(tdb->directory(), id, {{posicao("NOME", 2)}, {posicao("CNPJ", 1)}},
                              0);
        }
        ASSERT_TRUE(digitaFormato(0, "XXXX"));
        EXPECT_TRUE(dialogs.boxes.empty());
    });
    EXPECT_EQ(campos(id), (std::vector<QString>{"CNPJ:1:c", "NOME:2:XXXX", "DATA:3:d", "ZEROS:4:0",
                                                "BRANCOS:5:X"}));
}

// The data-aware edits take no more than their columns do; a description or
// mask of the column's length is stored whole.
TEST_F(LayoutConcurrency, EditsTakeNoMoreThanTheirColumns) {
    const int id = cinco("F");
    abreLista();
    altera(id, [&] {
        EXPECT_EQ(editor->DBEDT_DESCRICAO->maxLength(), 100);
        editor->DBEDT_DESCRICAO->setFocus();
        editor->DBEDT_DESCRICAO->selectAll();
        QTest::keyClicks(editor->DBEDT_DESCRICAO, QString(120, QLatin1Char('d')));
        EXPECT_EQ(editor->DBEDT_DESCRICAO->text().size(), 100);
        ASSERT_TRUE(digitaFormato(0, QString(120, QLatin1Char('X'))));
        EXPECT_TRUE(textos(ui::MessageKind::Error).empty());
        QTest::mouseClick(editor->B_Grava, Qt::LeftButton);
        EXPECT_TRUE(textos(ui::MessageKind::Error).empty());
    });
    EXPECT_EQ(scalarText("SELECT DESCRICAO FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"),
              QString(100, QLatin1Char('d')));
    EXPECT_EQ(campos(id).front(), "NOME:1:" + QString(100, QLatin1Char('X')));
}

// While the other session holds the layout's row, every change of the
// editor waits at most the configured time with the hourglass up, then says
// the row is busy in the user's words; nothing of it is stored and the
// screen goes on working.
class LayoutLockWait : public LayoutConcurrency {
protected:
    void SetUp() override {
        qputenv("ZELTA_LOCK_TIMEOUT", "1");
        LayoutConcurrency::SetUp();
    }
    void TearDown() override {
        LayoutConcurrency::TearDown();
        qunsetenv("ZELTA_LOCK_TIMEOUT");
    }
};

TEST_F(LayoutLockWait, AWaitForAnotherUsersLayoutEndsInTimeWithTheBusyMessage) {
    struct Caso {
        const char* nome;
        std::function<void()> acao;
    } casos[] = {
        {">",
         [this] {
             seleciona(editor->cxGrid_CampoDBTableView, {0, 1});
             QTest::mouseClick(editor->BTN_MoverDireita, Qt::LeftButton);
         }},
        {"<",
         [this] {
             seleciona(camposGrid(), {0});
             QTest::mouseClick(editor->BTN_MoverEsquerda, Qt::LeftButton);
         }},
        {"<<", [this] { QTest::mouseClick(editor->BTN_TodosEsquerda, Qt::LeftButton); }},
        {"down",
         [this] {
             clicaLinha(0);
             QTest::mouseClick(editor->BTN_Abaixo, Qt::LeftButton);
         }},
        {"mask", [this] { digitaFormato(0, "XXXX"); }},
        {"save",
         [this] {
             QTest::keyClicks(editor->DBEDT_DESCRICAO, " alterado");
             QTest::mouseClick(editor->B_Grava, Qt::LeftButton);
         }},
    };
    const int id = cinco("F");
    const std::vector<QString> antes = campos(id);
    abreLista();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        dialogs.boxes.clear();
        altera(id, [&] {
            OutraSessao outro(tdb->directory(), id, {}, 8000);
            // The screen's thread is in the wait: whether the hourglass is up
            // is watched from beside it, as the longest stretch it stayed up.
            std::atomic<bool> acabou{false};
            qint64 ampulheta = 0;
            std::thread olha([&] {
                QElapsedTimer desde;
                bool erguida = false;
                while (!acabou) {
                    const bool agora = ui::CursorGuard::active() > 0;
                    if (agora && !erguida) desde.start();
                    if (agora) ampulheta = std::max(ampulheta, desde.elapsed());
                    erguida = agora;
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            });
            QElapsedTimer relogio;
            relogio.start();
            qint64 esperou = 0;
            const QString erro = erroTraduzido([&] {
                c.acao();
                esperou = relogio.elapsed();
            });
            acabou = true;
            olha.join();
            outro.libera();
            EXPECT_GE(ampulheta, 800) << "the hourglass was not up while the user waited";
            EXPECT_GE(esperou, 900);
            EXPECT_LT(esperou, 6000) << "the wait was not bounded";
            EXPECT_EQ(erro, "Registro em uso por outro usuário: outra sessão o está alterando e "
                            "não o liberou a tempo. Aguarde e tente novamente.");
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
            EXPECT_TRUE(editor->isVisible());
            EXPECT_EQ(editor->Q_CamposSelecionados->recordCount(), 5);
        });
        EXPECT_EQ(campos(id), antes);
        EXPECT_EQ(scalarText("SELECT DESCRICAO FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"), "Cinco");
    }
    // Once the other user is done, the same screen works as before.
    dialogs.boxes.clear();
    altera(id, [&] {
        clicaLinha(0);
        QTest::mouseClick(editor->BTN_Abaixo, Qt::LeftButton);
        EXPECT_TRUE(dialogs.boxes.empty());
    });
    EXPECT_EQ(campos(id).front(), "CNPJ:1:c");
}

} // namespace

// A wait with a long bound: the screen goes on painting, a box says what is
// waited for, and the user gives up with its button or with Esc; nothing is
// stored, the user reads that the operation was cancelled, and the screen
// goes on working.
class LayoutLockWaitGivenUp : public LayoutConcurrency {
protected:
    void SetUp() override {
        qputenv("ZELTA_LOCK_TIMEOUT", "30");
        LayoutConcurrency::SetUp();
    }
    void TearDown() override {
        LayoutConcurrency::TearDown();
        qunsetenv("ZELTA_LOCK_TIMEOUT");
    }
};

TEST_F(LayoutLockWaitGivenUp, TheUserGivesUpAWaitWhileTheScreenPaints) {
    struct Pinturas : QObject {
        int vezes = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++vezes;
            return false;
        }
    };
    struct Caso {
        const char* nome;
        std::function<void()> acao;
        bool comEsc;
    } casos[] = {
        {">",
         [this] {
             seleciona(editor->cxGrid_CampoDBTableView, {0, 1});
             QTest::mouseClick(editor->BTN_MoverDireita, Qt::LeftButton);
         },
         false},
        {"save",
         [this] {
             QTest::keyClicks(editor->DBEDT_DESCRICAO, " alterado");
             QTest::mouseClick(editor->B_Grava, Qt::LeftButton);
         },
         true},
    };
    const int id = cinco("F");
    const std::vector<QString> antes = campos(id);
    abreLista();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        dialogs.boxes.clear();
        altera(id, [&] {
            OutraSessao outro(tdb->directory(), id, {}, 8000);
            Pinturas pinturas;
            editor->installEventFilter(&pinturas);
            bool caixa = false;
            int pintou = 0;
            whenModal(
                [&](QWidget* w) {
                    caixa = w->isVisible() && w->findChild<QLabel*>() &&
                            w->findChild<QLabel*>()->text().startsWith(
                                QString::fromUtf8("Registro em uso por outro usuário"));
                    // The editor still paints while its thread waits.
                    pinturas.vezes = 0;
                    editor->update();
                    QElapsedTimer t;
                    t.start();
                    while (pinturas.vezes == 0 && t.elapsed() < 2000)
                        QApplication::processEvents(QEventLoop::AllEvents, 20);
                    pintou = pinturas.vezes;
                    if (c.comEsc) {
                        QTest::keyClick(w, Qt::Key_Escape);
                    } else {
                        auto* desistir = w->findChild<QPushButton*>();
                        ASSERT_NE(desistir, nullptr);
                        EXPECT_EQ(desistir->text(), "&Desistir");
                        QTest::mouseClick(desistir, Qt::LeftButton);
                    }
                },
                "F_AguardaLiberacao", 8000);
            QElapsedTimer relogio;
            relogio.start();
            const QString erro = erroTraduzido(c.acao);
            const qint64 esperou = relogio.elapsed();
            editor->removeEventFilter(&pinturas);
            outro.libera();
            EXPECT_TRUE(caixa) << "no box said what was waited for";
            EXPECT_GT(pintou, 0) << "the editor did not paint during the wait";
            EXPECT_LT(esperou, 15000) << "giving up did not end the wait";
            EXPECT_EQ(erro, QString::fromUtf8("Operação cancelada pelo usuário: o comando "
                                              "interrompido não gravou nada."));
            EXPECT_EQ(visibleWindow("F_AguardaLiberacao"), nullptr);
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
            EXPECT_TRUE(editor->isVisible());
            EXPECT_EQ(editor->Q_CamposSelecionados->recordCount(), 5);
        });
        EXPECT_EQ(campos(id), antes);
        EXPECT_EQ(scalarText("SELECT DESCRICAO FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"), "Cinco");
    }
}

// The multi-selection lookup driven as a user would: keys, clicks on the check
// boxes, the marking buttons and the grid, over a small table of active and
// inactive rows in the embedded database.
#include "data/U_Datamodule_Library.h"
#include "framework/C_PesquisaGlobal5Report.h"
#include "platform/db/Query.h"
#include "platform/i18n/LangDispatcher.h"
#include "platform/ui/DataSetModel.h"
#include "platform/ui/GridTableView.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/SpeedButton.h"
#include "tests/framework/FormTestFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

namespace zelta::test {
namespace {

// SEL first, the active column last: the shape the dialog expects.
const QString kMulti =
    QStringLiteral("SELECT '0' SEL, ID, NOME, ATIVO FROM ZELTA_VEN.T_SIT ORDER BY ID");
const QString kSimples = QStringLiteral("SELECT ID, NOME, ATIVO FROM ZELTA_VEN.T_SIT ORDER BY ID");
// A result as one line, for readable failures: "nothing" or the texts by "|".
std::string lista(const std::optional<QStringList>& r) {
    return r ? r->join('|').toStdString() : std::string("nothing");
}

const QString kAviso = QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !");

class PesquisaReportFixture : public FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        tdb->exec("CREATE TABLE ZELTA_VEN.T_SIT (ID NUMBER PRIMARY KEY, NOME VARCHAR2(40), "
                  "ATIVO NUMBER(1), OBS VARCHAR2(20))");
        const struct {
            int id;
            const char* nome;
            int ativo;
        } linhas[] = {{1, "Expedição Padrão", 1}, {2, "Recepção Padrão", 1}, {3, "O'Brien", 0},
                      {4, "Antigo Padrão", 0},    {5, "Central", 1},         {6, "50%", 1}};
        for (const auto& l : linhas)
            tdb->exec("INSERT INTO ZELTA_VEN.T_SIT (ID, NOME, ATIVO, OBS) VALUES (:i, :n, :a, :o)",
                      {{"i", db::ParamType::Float, l.id},
                       {"n", db::ParamType::String, QString::fromUtf8(l.nome)},
                       {"a", db::ParamType::Float, l.ativo},
                       {"o", db::ParamType::String, QStringLiteral("obs %1").arg(l.id)}});
        dlg = ui::Form::create<TF_PesquisaGlobal5Report>(nullptr);
    }
    void TearDown() override {
        ui::Form::destroyForm(dlg);
        FormFixture::TearDown();
    }

    ui::GridTableView* view() const { return dlg->cxGrid1DBTableView1; }
    QWidget* celulas() const { return view()->site()->viewport(); }
    QPoint centro(int row, int column) const {
        return view()->site()->visualRect(view()->model()->index(row, column)).center();
    }
    void key(QWidget* w, Qt::Key k) {
        activate(dlg);
        w->setFocus();
        QTest::keyClick(w, k);
    }
    void clica(QCheckBox* c) {
        activate(dlg);
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(6, c->height() / 2));
    }
    int linhas() const { return dlg->Query->active() ? dlg->Query->recordCount() : -1; }
    QStringList nomes() const {
        QStringList n;
        for (int r = 0; r < view()->model()->rowCount(); ++r)
            n << view()->model()->index(r, 3).data().toString();
        return n;
    }

    // Fills the record, opens the dialog and runs `inside` while it is up;
    // whatever is still open afterwards is cancelled.
    std::optional<QStringList> abre(const QString& sql, bool multipla,
                                    std::function<void()> inside) {
        dlg->parametrosPesquisa.Sql = sql;
        dlg->parametrosPesquisa.utilizaMultiplasSelecao = multipla;
        whenModal(
            [&](QWidget*) {
                activate(dlg);
                inside();
                if (dlg->isVisible()) QTest::keyClick(view()->site(), Qt::Key_Escape);
            },
            "F_PesquisaGlobal5Report");
        return dlg->Open();
    }
    void expectReset() {
        const TParametrosPesquisa& p = dlg->parametrosPesquisa;
        EXPECT_TRUE(p.Sql.isEmpty());
        EXPECT_FALSE(p.utilizaMultiplasSelecao);
        EXPECT_TRUE(p.nomeCampoAtivo.isEmpty());
        EXPECT_EQ(p.ResultField.toInt(), 1);
        EXPECT_EQ(p.DefaultField.toInt(), 2);
        EXPECT_EQ(p.DefaultOperator.toInt(), 3);
        EXPECT_EQ(p.Style, pgWordSearch);
        EXPECT_FALSE(p.EscondeCheckAtivoInativo);
    }

    TF_PesquisaGlobal5Report* dlg = nullptr;
};

// Cancel (Esc, the button, the window's close) gives nothing and leaves the
// record as it was created, whatever the caller had put in it.
TEST_F(PesquisaReportFixture, CancelGivesNothingAndResetsTheRecord) {
    expectReset();
    const std::function<void()> modos[] = {
        [&] { key(view()->site(), Qt::Key_Escape); },
        [&] { QTest::mouseClick(dlg->B_Cancela, Qt::LeftButton); },
        [&] { dlg->close(); },
    };
    for (const auto& cancela : modos) {
        dlg->parametrosPesquisa.nomeCampoAtivo = "ATIVO";
        dlg->parametrosPesquisa.EscondeCheckAtivoInativo = true;
        dlg->parametrosPesquisa.ResultField = 2;
        dlg->parametrosPesquisa.DefaultField = 1;
        dlg->parametrosPesquisa.DefaultOperator = 4;
        bool fechou = false;
        const auto r = abre(kMulti, true, [&] {
            dlg->b_SelecionarTodos->click();
            cancela();
            fechou = !dlg->isVisible();
        });
        EXPECT_TRUE(fechou);
        EXPECT_FALSE(r.has_value());
        expectReset();
        EXPECT_FALSE(dlg->Query->active());
    }
    for (const auto& b : dialogs.boxes)
        ADD_FAILURE() << b.text.toStdString();
}

// A caller's statement the database refuses: no dialog, no list, no box; the
// record is reset for the next caller.
TEST_F(PesquisaReportFixture, FailingStatementEndsOpenQuietly) {
    dlg->parametrosPesquisa.Sql = "SELECT ID, NOME FROM ZELTA_VEN.NAO_EXISTE";
    dlg->parametrosPesquisa.utilizaMultiplasSelecao = true;
    const auto r = dlg->Open();
    EXPECT_FALSE(r.has_value());
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(dialogs.boxes.empty());
    expectReset();
}

// The dialog opens on the active rows. With both boxes cleared the search is
// refused with the message and the grid keeps its rows; each box alone
// filters, both together show every row. Inactive rows are drawn in red.
TEST_F(PesquisaReportFixture, ActiveAndInactiveBoxesFilterAndBothOffIsRefused) {
    int abertas = 0, recusadas = 0, inativas = 0, todas = 0;
    bool ativosMarcado = false, inativosMarcado = true, painel = false;
    QStringList sqlAntes, sqlDepois;
    const auto r = abre(kSimples, false, [&] {
        painel = dlg->pnlAtivo->isVisible() && dlg->chkAtivos->isVisible();
        ativosMarcado = dlg->chkAtivos->isChecked();
        inativosMarcado = dlg->chkInativos->isChecked();
        abertas = linhas();
        sqlAntes = dlg->Query->sql().lines();
        clica(dlg->chkAtivos); // both off now
        recusadas = linhas();
        sqlDepois = dlg->Query->sql().lines();
        clica(dlg->chkInativos);
        inativas = linhas();
        clica(dlg->chkAtivos);
        todas = linhas();
    });
    EXPECT_TRUE(painel);
    EXPECT_TRUE(ativosMarcado);
    EXPECT_FALSE(inativosMarcado);
    EXPECT_EQ(abertas, 4);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, kAviso);
    EXPECT_EQ(dialogs.boxes[0].kind, ui::MessageKind::Information);
    EXPECT_EQ(recusadas, 4);
    EXPECT_EQ(sqlDepois, sqlAntes);
    EXPECT_TRUE(sqlAntes.contains("AND \"ATIVO\" = 1")) << sqlAntes.join('\n').toStdString();
    EXPECT_EQ(inativas, 2);
    EXPECT_EQ(todas, 6);
    EXPECT_FALSE(r.has_value());

    // Boxes hidden by the caller, an active column of another name: the
    // panel stays and the rows are the active ones.
    bool caixas = true, painelOculto = false;
    int ocultas = 0;
    dlg->parametrosPesquisa.EscondeCheckAtivoInativo = true;
    dlg->parametrosPesquisa.nomeCampoAtivo = "EM_USO";
    abre("SELECT ID, NOME, ATIVO EM_USO FROM ZELTA_VEN.T_SIT", false, [&] {
        caixas = dlg->chkAtivos->isVisible() || dlg->chkInativos->isVisible();
        painelOculto = dlg->pnlAtivo->isHidden();
        ocultas = linhas();
    });
    EXPECT_FALSE(caixas);
    EXPECT_FALSE(painelOculto);
    EXPECT_EQ(ocultas, 4);
}

// Multi-selection: OK with nothing marked is an empty list, not nothing.
TEST_F(PesquisaReportFixture, OkWithNoRowMarkedIsAnEmptyList) {
    const auto r = abre(kMulti, true, [&] { QTest::mouseClick(dlg->B_OK, Qt::LeftButton); });
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->isEmpty());
    expectReset();
}

// A search the database refuses shows its error; the dialog stays up with
// its record, and a corrected search and the marks work as before.
TEST_F(PesquisaReportFixture, FailedSearchShowsTheErrorAndTheDialogStaysUsable) {
    // The embedded server's limit on a LIKE pattern is what makes this search
    // fail; a PostgreSQL server takes the same pattern.
    if (test::usingPostgres()) GTEST_SKIP() << "needs the embedded server's LIKE pattern limit";
    bool aberto = false, ampulheta = true;
    int depois = 0;
    const auto r = abre(kMulti, true, [&] {
        dlg->Word_Search->setText(QString(20000, QChar(0x20AC)));
        key(dlg->Word_Search, Qt::Key_Return);
        aberto = dlg->isVisible();
        ampulheta = QGuiApplication::overrideCursor() != nullptr;
        dlg->Word_Search->setText("padrão");
        key(dlg->Word_Search, Qt::Key_F3);
        depois = linhas();
        dlg->b_SelecionarTodos->click();
        QTest::mouseClick(dlg->B_OK, Qt::LeftButton);
    });
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_TRUE(errors()[0].contains("LIKE")) << errors()[0].toStdString();
    EXPECT_TRUE(aberto);
    EXPECT_FALSE(ampulheta);
    EXPECT_EQ(depois, 2);
    EXPECT_EQ(lista(r), "1|2");
}

// The columns: fields bound in order from the check box column, SEL and the
// active column out of the search list, the check box column without a title,
// the columns past the statement's hidden; one row chosen gives all its fields.
TEST_F(PesquisaReportFixture, ColumnsAndSearchListFollowTheStatement) {
    struct Caso {
        QString sql;
        bool multipla;
        QStringList campos;  // ComboBox1
        QStringList titulos; // visible columns, in order
        bool larguraAutomatica;
    } casos[] = {
        {kMulti, true, {"ID", "NOME"}, {"", "ID", "NOME"}, true},
        {kSimples, false, {"ID", "NOME"}, {"ID", "NOME"}, true},
        // The caller's lines and "--" comments, one on the last line, as written.
        {"SELECT '0' SEL, -- the mark\r\n       ID, NOME, ATIVO\n  FROM ZELTA_VEN.T_SIT -- all",
         true,
         {"ID", "NOME"},
         {"", "ID", "NOME"},
         true},
        {"SELECT '0' SEL, ID, NOME, OBS, ID * 2 DOBRO, ATIVO FROM ZELTA_VEN.T_SIT",
         true,
         {"ID", "NOME", "OBS", "DOBRO"},
         {"", "ID", "NOME", "OBS", "DOBRO"},
         false},
    };
    for (const Caso& c : casos) {
        QStringList campos, titulos;
        QString campo, operador;
        bool auto_ = false, barra = false;
        abre(c.sql, c.multipla, [&] {
            for (int i = 0; i < dlg->ComboBox1->count(); ++i)
                campos << dlg->ComboBox1->itemText(i);
            campo = dlg->ComboBox1->currentText();
            operador = dlg->ComboBox2->currentText();
            for (int i = 0; i < view()->columnCount(); ++i)
                if (view()->columns(i)->visible() && !view()->site()->isColumnHidden(i))
                    titulos << view()->columns(i)->caption();
            auto_ = view()->columnAutoWidth();
            barra = dlg->pnlMultiplasSelecao->isVisible();
        });
        const std::string sql = c.sql.toStdString();
        EXPECT_EQ(campos, c.campos) << sql;
        EXPECT_EQ(campo, "NOME") << sql;
        EXPECT_EQ(operador, "Contendo") << sql;
        EXPECT_EQ(titulos, c.titulos) << sql;
        EXPECT_EQ(auto_, c.larguraAutomatica) << sql;
        EXPECT_EQ(barra, c.multipla) << sql;
    }
}

// Marks by click on the check box, by Space, by the three buttons (in the
// grid's order, the current row kept) and by the double-click that chooses;
// the result is the ResultField text of every marked row, in query order.
TEST_F(PesquisaReportFixture, MarksAndTheResultOfMultiSelection) {
    QStringList depoisClique, depoisInverte;
    int atualAntes = 0, atualDepois = 0;
    dlg->parametrosPesquisa.ResultField = 2; // NOME
    auto marcadas = [&] {
        QStringList m;
        for (int r = 0; r < dlg->Query->recordCount(); ++r)
            if (dlg->marcada(r)) m << dlg->Query->cellText(r, 1);
        return m;
    };
    const auto r = abre(kMulti, true, [&] {
        ASSERT_EQ(linhas(), 4); // active: 1, 2, 5, 6
        QTest::mouseClick(celulas(), Qt::LeftButton, {}, centro(1, 0));
        key(view()->site(), Qt::Key_Down);
        key(view()->site(), Qt::Key_Space);
        depoisClique = marcadas();
        // The grid sorted by NOME: 50%, Central, Expedição Padrão, Recepção Padrão.
        view()->columns(2)->setSortOrder(ui::SortOrder::Ascending);
        dlg->Query->setRecNo(2);
        atualAntes = dlg->Query->recNo();
        dlg->b_InverterSelecao->click();
        atualDepois = dlg->Query->recNo();
        depoisInverte = marcadas();
        dlg->b_SelecionarTodos->click();
        dlg->b_DesmarcarTodos->click();
        QTest::mouseClick(celulas(), Qt::LeftButton, {}, centro(0, 2)); // 50%
        // A double-click: Qt's test one is the second press only.
        QTest::mouseClick(celulas(), Qt::LeftButton, {}, centro(3, 2)); // Recepção Padrão
        QTest::mouseDClick(celulas(), Qt::LeftButton, {}, centro(3, 2));
    });
    EXPECT_EQ(depoisClique.join('|'), "2|5");
    EXPECT_EQ(depoisInverte.join('|'), "1|6");
    EXPECT_EQ(atualDepois, atualAntes);
    EXPECT_EQ(lista(r), "Recepção Padrão");
    EXPECT_EQ(tdb->scalar("SELECT COUNT(*) FROM ZELTA_VEN.T_SIT").toInt(), 6);
}

// Rows as drawn: the current one white on dark blue, inactive ones in red,
// the others in black.
TEST_F(PesquisaReportFixture, RowColours) {
    struct Linha {
        bool fundoAzul = false, vermelho = false, preto = false;
    };
    std::vector<Linha> desenho;
    abre(kSimples, false, [&] {
        clica(dlg->chkInativos); // every row: ids 1 to 6, 3 and 4 inactive
        key(view()->site(), Qt::Key_Home);
        const QImage img = celulas()->grab().toImage();
        for (int r = 0; r < view()->model()->rowCount(); ++r) {
            const QRect rect = view()->site()->visualRect(view()->model()->index(r, 2));
            Linha l;
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                for (int x = rect.left(); x <= rect.right(); ++x) {
                    const QColor c = img.pixelColor(x * img.width() / celulas()->width(),
                                                    y * img.height() / celulas()->height());
                    l.fundoAzul |= c == TF_PesquisaGlobal5Report::kCorSelecionada;
                    l.vermelho |= c.red() > 150 && c.green() < 90 && c.blue() < 90;
                    l.preto |= c.red() < 60 && c.green() < 60 && c.blue() < 60;
                }
            desenho.push_back(l);
        }
    });
    ASSERT_EQ(desenho.size(), 6u);
    EXPECT_TRUE(desenho[0].fundoAzul);
    for (int r = 1; r < 6; ++r) {
        const bool inativa = r == 2 || r == 3;
        EXPECT_FALSE(desenho[r].fundoAzul) << r;
        EXPECT_EQ(desenho[r].vermelho, inativa) << r;
        EXPECT_EQ(desenho[r].preto, !inativa) << r;
    }
}

// One row chosen: Enter in the grid gives every field of the current row; in
// multi-selection a search that finds one row chooses it with all its fields.
TEST_F(PesquisaReportFixture, SingleRowResults) {
    const auto simples = abre(kSimples, false, [&] {
        key(view()->site(), Qt::Key_Down);
        key(view()->site(), Qt::Key_Return);
    });
    EXPECT_EQ(lista(simples), "2|Recepção Padrão|1");
    expectReset();

    // One active row: the search made on showing chooses it at once.
    dlg->parametrosPesquisa.Sql = "SELECT ID, NOME, ATIVO FROM ZELTA_VEN.T_SIT WHERE ID IN (1, 3)";
    EXPECT_EQ(lista(dlg->Open()), "1|Expedição Padrão|1");
    EXPECT_FALSE(dlg->isVisible());

    const auto uma = abre(kMulti, true, [&] {
        dlg->Word_Search->setText("expedição");
        key(dlg->Word_Search, Qt::Key_Return);
    });
    EXPECT_EQ(lista(uma), "0|1|Expedição Padrão|1");
}

// The search box keeps the last text typed, shown selected at the next use,
// where it narrows the rows as the dialog opens but never chooses the one
// row it may leave: only a search the user runs does.
TEST_F(PesquisaReportFixture, TheSearchTextIsKeptAndNeverChoosesARowAsTheDialogOpens) {
    const auto primeira = abre(kSimples, false, [&] {
        dlg->Word_Search->setText("central");
        key(dlg->Word_Search, Qt::Key_Return);
    });
    EXPECT_EQ(lista(primeira), "5|Central|1");

    bool aberta = false, selecionado = false;
    QString texto;
    int achadas = -1;
    const auto segunda = abre(kMulti, true, [&] {
        aberta = dlg->isVisible();
        texto = dlg->Word_Search->text();
        selecionado = dlg->Word_Search->hasFocus() && dlg->Word_Search->selectedText() == texto;
        achadas = linhas();
        key(dlg->Word_Search, Qt::Key_Return); // the user's own search chooses it
    });
    EXPECT_TRUE(aberta);
    EXPECT_EQ(texto, "central");
    EXPECT_TRUE(selecionado);
    EXPECT_EQ(achadas, 1);
    EXPECT_EQ(lista(segunda), "0|5|Central|1");

    // Typed over, as the selection invites.
    int padrao = -1;
    const auto terceira = abre(kSimples, false, [&] {
        QTest::keyClicks(dlg->Word_Search, "padr");
        key(dlg->Word_Search, Qt::Key_F3);
        padrao = linhas();
        QTest::mouseClick(dlg->B_OK, Qt::LeftButton);
    });
    EXPECT_EQ(padrao, 2);
    EXPECT_EQ(lista(terceira), "1|Expedição Padrão|1");
    EXPECT_TRUE(dialogs.boxes.empty());
}

// The search text is bound and the column a quoted identifier: quotes,
// wildcards and keywords match literally where the operator says so.
TEST_F(PesquisaReportFixture, SearchTextIsBound) {
    const struct {
        const char* texto;
        int operador; // 1-based
        int linhas;   // -1: one row, chosen
    } casos[] = {{"' OR 1=1 --", 3, 0}, {"50%", 4, -1}, {"%", 4, 0}, {"padrão", 3, 3}};
    for (const auto& c : casos) {
        int achadas = -1;
        bool todas = false;
        abre(kSimples, false, [&] {
            // The box keeps the last text: the user empties it first.
            dlg->Word_Search->selectAll();
            QTest::keyClick(dlg->Word_Search, Qt::Key_Backspace);
            clica(dlg->chkInativos);
            todas = linhas() == 6;
            dlg->ComboBox2->setCurrentIndex(c.operador - 1);
            dlg->Word_Search->setText(QString::fromUtf8(c.texto));
            key(dlg->Word_Search, Qt::Key_F3);
            if (dlg->isVisible()) achadas = linhas();
        });
        EXPECT_TRUE(todas) << c.texto;
        EXPECT_EQ(achadas, c.linhas) << c.texto;
    }
    EXPECT_TRUE(errors().empty());
}

// In English the captions, hints and the refusal change; the operators keep
// their Portuguese names (the search reads them by position).
TEST_F(PesquisaReportFixture, TranslatesTheDialog) {
    i18n::LangDispatcher dispatcher;
    dlg->siLang_F_PesquisaGlobal5Report->setDispatcher(&dispatcher);
    dispatcher.setActiveLanguage(3);
    QString ativos, dica, operador;
    abre(kSimples, false, [&] {
        ativos = dlg->chkAtivos->text();
        dica = dlg->b_SelecionarTodos->toolTip();
        operador = dlg->ComboBox2->currentText();
        clica(dlg->chkAtivos);
    });
    EXPECT_EQ(dlg->windowTitle(), "Search ");
    EXPECT_EQ(dlg->B_Localiza->caption(), "&Find");
    EXPECT_EQ(ativos, "Active");
    EXPECT_EQ(dica, "Select all");
    EXPECT_EQ(operador, "Contendo");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "Choose one of the states, \"Active\" or \"Inactive\"!");
    dispatcher.setActiveLanguage(1);
    EXPECT_EQ(dlg->chkAtivos->text(), "Ativos");
}

} // namespace
} // namespace zelta::test

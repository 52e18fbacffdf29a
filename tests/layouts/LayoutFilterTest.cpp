#include "tests/layouts/LayoutFixture.h"

#include "framework/C_FiltroGlobal2.h"
#include "layouts/LayoutDataModel.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QToolButton>
#include <algorithm>
#include <string>

using namespace zelta;
using namespace zelta::test;

namespace {

using LayoutFilter = LayoutFixture;

// The layout list's "Filtro" as the user works it: Ctrl+F, a row CONTENDO a
// word in "Descrição", OK; a title click; then the filter cleared.
TEST_F(LayoutFilter, FilterByDescriptionThenSortThenClear) {
    const int pedidos = layout("Pedidos do cliente");
    const int notas = layout("Notas fiscais");
    const int pedidos2 = layout("Retorno de pedidos");
    abreLista();
    ASSERT_EQ(list->MainTable->recordCount(), 3);
    ui::GridTableView* view = list->cxGrid1DBTableView1;

    bool ran = false;
    whenModal(
        [&](QWidget* w) {
            ran = true;
            auto* dlg = static_cast<TF_FiltroGlobal2*>(w);
            dlg->activateWindow();
            QApplication::setActiveWindow(dlg);
            QTest::mouseClick(dlg->DBNavigator1->insertButton(), Qt::LeftButton);
            dlg->DBComboBox1->setFocus();
            QTest::keyClicks(dlg->DBComboBox1, "DESCRICAO");
            dlg->DBComboBox2->setFocus();
            QTest::keyClick(dlg->DBComboBox2, Qt::Key_Home); // CONTENDO
            QTest::mouseClick(dlg->DBEdit1, Qt::LeftButton);
            // LIKE tells capitals apart, as the ERP's server does.
            QTest::keyClicks(dlg->DBEdit1, "edidos");
            QTest::mouseClick(dlg->B_OK, Qt::LeftButton);
        },
        QStringLiteral("F_FiltroGlobal2"));
    view->site()->setFocus();
    QTest::keyClick(view->site(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(ran);
    EXPECT_TRUE(textos(ui::MessageKind::Error).empty());
    ASSERT_EQ(list->MainTable->recordCount(), 2);
    std::vector<int> ids;
    for (list->MainTable->first(); !list->MainTable->eof(); list->MainTable->next())
        ids.push_back(int(list->MainTable->fieldByName("ID_LAYOUT_ARQUIVO_EXP_REC").asInteger()));
    EXPECT_EQ(ids, (std::vector<int>{pedidos, pedidos2}));
    EXPECT_EQ(list->Q_Criterio_Filtro2->recordCount(), 1);

    // A title click keeps the filtered rows.
    QHeaderView* h = view->site()->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(1) + 5, h->height() / 2));
    EXPECT_EQ(list->MainTable->recordCount(), 2);

    // The criterion comes back; deleting it and OK shows every layout again.
    int seen = -1;
    whenModal(
        [&](QWidget* w) {
            auto* dlg = static_cast<TF_FiltroGlobal2*>(w);
            dlg->activateWindow();
            QApplication::setActiveWindow(dlg);
            seen = dlg->Q_Criterio->recordCount();
            QTest::mouseClick(dlg->DBNavigator1->deleteButton(), Qt::LeftButton);
            QTest::mouseClick(dlg->B_OK, Qt::LeftButton);
        },
        QStringLiteral("F_FiltroGlobal2"));
    list->Filtro1->trigger();
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(textos(ui::MessageKind::Error).empty());
    EXPECT_EQ(list->MainTable->recordCount(), 3);
    EXPECT_EQ(list->Q_Criterio_Filtro2->recordCount(), 0);
    (void)notas;
}

// A criterion row as the user types it into the dialog.
struct Criterio {
    QString campo, operador, valor;
};

class LayoutListFilter : public LayoutFixture {
protected:
    // "Filtro" on the list; in the dialog the earlier rows are deleted with
    // "−", each row added with "+", its field and operator picked by keys and
    // its value typed; then OK.
    void filtra(const std::vector<Criterio>& criterios) {
        bool ran = false;
        whenModal(
            [&](QWidget* w) {
                ran = true;
                auto* dlg = static_cast<TF_FiltroGlobal2*>(w);
                dlg->activateWindow();
                QApplication::setActiveWindow(dlg);
                for (int i = dlg->Q_Criterio->recordCount(); i > 0; --i)
                    QTest::mouseClick(dlg->DBNavigator1->deleteButton(), Qt::LeftButton);
                for (const Criterio& c : criterios) {
                    QTest::mouseClick(dlg->DBNavigator1->insertButton(), Qt::LeftButton);
                    escolhe(dlg->DBComboBox1, c.campo);
                    escolhe(dlg->DBComboBox2, c.operador);
                    QTest::mouseClick(dlg->DBEdit1, Qt::LeftButton);
                    // Key by key, accented letters too.
                    for (const QChar ch : c.valor)
                        QTest::sendKeyEvent(QTest::Click, dlg->DBEdit1, Qt::Key_unknown,
                                            QString(ch), Qt::NoModifier);
                    EXPECT_EQ(dlg->DBEdit1->text(), c.valor);
                }
                QTest::mouseClick(dlg->B_OK, Qt::LeftButton);
            },
            QStringLiteral("F_FiltroGlobal2"));
        QTest::mouseClick(list->B_Filtro, Qt::LeftButton);
        ASSERT_TRUE(ran);
    }
    // Picks an item by typing its name, as after a pause (the type-ahead of
    // the combo starts anew).
    static void escolhe(QComboBox* combo, const QString& item) {
        combo->view()->keyboardSearch(QString());
        combo->setFocus();
        QTest::keyClicks(combo, item);
        EXPECT_EQ(combo->currentText(), item);
    }
    void radio(int item) { QTest::mouseClick(list->RDG_Controle->button(item), Qt::LeftButton); }
    // The identifiers the list shows, in the grid's order.
    std::vector<int> ids() {
        std::vector<int> out;
        for (const QString& t : coluna(list->cxGrid1DBTableView1, 0))
            out.push_back(t.toInt());
        return out;
    }
    // What the list shows (in identifier order) and offers, as one line for
    // readable failures.
    std::string estado() {
        std::vector<int> mostrados = ids();
        std::sort(mostrados.begin(), mostrados.end());
        std::string s;
        for (int id : mostrados)
            s += std::to_string(id) + " ";
        s += list->MainTable->active() ? "open" : "closed";
        s += list->B_Altera->isEnabled() ? " altera" : "";
        s += list->B_Exclui->isEnabled() ? " exclui" : "";
        s += list->B_Print->isEnabled() ? " imprime" : "";
        return s;
    }
    static std::string esperado(const std::vector<int>& ids) {
        std::string s;
        for (int id : ids)
            s += std::to_string(id) + " ";
        return s + (ids.empty() ? "open" : "open altera exclui imprime");
    }
};

// The list's own choice of active or inactive layouts holds under every
// filter, the texts computed by the list filter like any column on both
// servers, and every refresh after a filter (the radio, closing the editor,
// a title click) keeps both the choice and the filter.
TEST_F(LayoutListFilter, TheActiveChoiceHoldsUnderEveryFilterAndEveryRefresh) {
    using V = std::vector<int>;
    const int pedidos = layout("Expedição pedidos", "P", 1, 0, 1, 0);
    const int antiga = layout("Expedição antiga", "F", 0, 0, 1, 0);
    const int notas = layout("Recepção notas", "J", 1, 1, 0, 1);
    const int ambos = layout("Expedição e recepção", "I", 1, 0, 1, 1);
    const int velha = layout("Recepção velha", "J", 0, 0, 0, 1);
    abreLista();
    ASSERT_EQ(estado(), esperado({pedidos, notas, ambos}));

    struct Caso {
        std::vector<Criterio> criterios;
        V ativos, inativos;
    };
    const Caso casos[] = {
        {{{"DESCRICAO", "INICIADO", "Exp"}}, {pedidos, ambos}, {antiga}},
        {{{"DESC_TIPO", "IGUAL", "Expedição"}}, {pedidos}, {antiga}},
        {{{"DESC_TIPO", "CONTENDO", "Recepção"}}, {notas, ambos}, {velha}},
        {{{"DESC_FORMATO", "IGUAL", layout::textoFormato("J")}}, {notas}, {velha}},
        {{{"DESC_USO_INTERNO", "IGUAL", "Sim"}}, {notas}, {}},
        {{{"DESC_USO_INTERNO", "DIFERENTE", "Sim"}, {"DESCRICAO", "FINALIZADO", "a"}},
         {},
         {antiga, velha}},
        // OK with no rows takes the filter away, never the choice.
        {{}, {pedidos, notas, ambos}, {antiga, velha}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.criterios.empty() ? std::string("no rows")
                                         : c.criterios.front().campo.toStdString());
        radio(0);
        filtra(c.criterios);
        EXPECT_EQ(estado(), esperado(c.ativos));
        radio(1);
        EXPECT_EQ(estado(), esperado(c.inativos));
        // Filtered while "Inativos" is chosen, then back to "Ativos".
        filtra(c.criterios);
        EXPECT_EQ(estado(), esperado(c.inativos));
        radio(0);
        EXPECT_EQ(estado(), esperado(c.ativos));
    }

    // After a filter: the editor opened and closed, a title click, the radio.
    filtra({{"DESCRICAO", "CONTENDO", "ção"}});
    EXPECT_EQ(estado(), esperado({pedidos, notas, ambos}));
    vaiPara(notas);
    noEditor(list->B_Altera, [&] { QTest::mouseClick(editor->B_Sair, Qt::LeftButton); });
    EXPECT_EQ(estado(), esperado({pedidos, notas, ambos}));
    QHeaderView* h = list->cxGrid1DBTableView1->site()->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(1) + 5, h->height() / 2));
    EXPECT_EQ(estado(), esperado({pedidos, notas, ambos}));
    radio(1);
    EXPECT_EQ(estado(), esperado({antiga, velha}));
    for (const QString& e : textos(ui::MessageKind::Error))
        ADD_FAILURE() << e.toStdString();
    for (const QString& e : textos(ui::MessageKind::Information))
        ADD_FAILURE() << e.toStdString();
}

// A list that cannot be read again (its table gone from under it) shows the
// server's error and offers nothing to change, delete or print.
TEST_F(LayoutListFilter, AListThatCannotBeReadAgainOffersNothingToChange) {
    const int um = layout("Um");
    abreLista();
    ASSERT_EQ(estado(), esperado({um}));
    tdb->execFor("ALTER TABLE ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC RENAME TO LAYOUT_SUMIDO",
                 "ALTER TABLE zelta_ven.layout_arquivo_exp_rec RENAME TO layout_sumido");
    radio(1);
    EXPECT_EQ(textos(ui::MessageKind::Error).size(), 1u);
    EXPECT_EQ(estado(), "closed");
    EXPECT_FALSE(list->Altera1->isEnabled());
    EXPECT_FALSE(list->Exclui1->isEnabled());
    EXPECT_FALSE(list->Imprime1->isEnabled());
}

} // namespace

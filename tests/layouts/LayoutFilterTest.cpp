#include "tests/layouts/LayoutFixture.h"

#include "framework/C_FiltroGlobal2.h"

#include <QHeaderView>
#include <QToolButton>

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

} // namespace

// The layout list when the server goes away under it: the read that finds it
// gone says so (never an empty list passed off as the answer), and on the
// module's own login the next click lists the layouts again.
#include "tests/layouts/LayoutFixture.h"

#include "platform/db/Connection.h"

using namespace zelta;
using namespace zelta::test;

namespace {

class LostConnection : public LayoutFixture {};

TEST_F(LostConnection, InativosAfterTheServerWentSaysSoAndTheNextClickListsThem) {
    if (!usingPostgres()) GTEST_SKIP() << "about a server's sessions";
    layout("Ativo");
    const int inativo = layout("Inativo", "P", 0);
    abreLista();
    ASSERT_EQ(list->MainTable->recordCount(), 1);
    const qlonglong pid = tdb->scalar("SELECT pg_backend_pid() FROM DUAL").toLongLong();
    auto other = db::openConnection({tdb->directory(), QStringLiteral("TESTE"), {}, false});
    other->execute("SELECT pg_terminate_backend(:p, 10000) FROM DUAL",
                   {{"p", db::ParamType::Integer, pid}}, false);

    QTest::mouseClick(list->RDG_Controle->button(1), Qt::LeftButton);
    const auto errors = textos(ui::MessageKind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors.front().contains(QLatin1String(db::kConnectionLost)))
        << errors.front().toStdString();
    dialogs.boxes.clear();

    QTest::mouseClick(list->RDG_Controle->button(1), Qt::LeftButton);
    EXPECT_TRUE(dialogs.boxes.empty());
    ASSERT_EQ(list->MainTable->recordCount(), 1);
    EXPECT_EQ(list->MainTable->fieldByName("ID_LAYOUT_ARQUIVO_EXP_REC").asInteger(), inativo);
    EXPECT_EQ(coluna(list->cxGrid1DBTableView1, 1), std::vector<QString>{"Inativo"});
}

} // namespace

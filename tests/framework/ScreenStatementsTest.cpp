// The statements the screens run, taken from the screens themselves, against
// the embedded server: what the user sees must be what the ERP's database
// would answer (display texts, NULLs in sorts, text functions).
#include "accounting/U_ProcessarContabilizacaoInconsistencia.h"
#include "framework/C_FiltroGlobal2.h"
#include "layouts/LayoutDataModel.h"
#include "layouts/U_LayoutArquivoExpedicaoRecepcao.h"
#include "platform/db/UpdateSql.h"
#include "platform/ui/GridTableView.h"
#include "tests/framework/FormTestFixture.h"

#include <QHeaderView>

using namespace zelta;
using namespace zelta::test;

namespace {

class ScreenStatements : public FormFixture {
protected:
    // Whatever form a test stored in form is destroyed before the base fixture tears down.
    void TearDown() override {
        if (form) ui::Form::destroyForm(form);
        FormFixture::TearDown();
    }
    // The column's values in row order, NULL shown as "(null)".
    static std::vector<std::string> column(db::Query& q, const QString& name) {
        // Walks from the first row to eof, so the query is left past its last row.
        std::vector<std::string> values;
        for (q.first(); !q.eof(); q.next()) {
            const db::Field& f = q.fieldByName(name);
            values.push_back(f.isNull() ? "(null)" : f.asString().toStdString());
        }
        return values;
    }
    ui::Form* form = nullptr;
};

TEST_F(ScreenStatements, LayoutListTextsAndTitleSortAsTheErpShowsThem) {
    struct Layout {
        int id;
        const char* descricao;
        int expedicao, recepcao;
        const char* formato;
        int ativo;
    };
    // T is a code the list does not map, like a NULL format: both show empty.
    const Layout layouts[] = {{1, "Beta", 1, 0, "P", 1},
                              {2, "alfa", 0, 1, "T", 1},
                              {3, "Gama", 1, 1, nullptr, 1},
                              {4, "Delta", 1, 0, "J", 1},
                              {5, "Inativo", 1, 0, "F", 0}};
    // Five layouts, all with USO_INTERNO 0; the inactive one, id 5, must not be listed, which
    // leaves 4 rows.
    for (const Layout& l : layouts)
        tdb->exec("INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, "
                  "DESCRICAO, EXPEDICAO, RECEPCAO, FORMATO, ATIVO, USO_INTERNO) VALUES (:id, "
                  ":d, :e, :r, :f, :a, 0)",
                  {{"id", db::ParamType::Float, l.id},
                   {"d", db::ParamType::String, QString::fromUtf8(l.descricao)},
                   {"e", db::ParamType::Float, l.expedicao},
                   {"r", db::ParamType::Float, l.recepcao},
                   {"f", db::ParamType::String, l.formato ? QVariant(l.formato) : QVariant()},
                   {"a", db::ParamType::Float, l.ativo}});
    auto* list = ui::Form::create<TF_LayoutArquivoExpedicaoRecepcao>(nullptr);
    form = list;
    // Shown and activated so the screen opens MainTable, which must then be active.
    list->show();
    activate(list);
    db::Query& q = *list->MainTable;
    ASSERT_TRUE(q.active());

    // The display texts the server computes are the module's own.
    ASSERT_EQ(q.recordCount(), 4);
    for (q.first(); !q.eof(); q.next()) {
        const int id = static_cast<int>(q.fieldByName("ID_LAYOUT_ARQUIVO_EXP_REC").asInteger());
        // Ids 1 to 5 map to layouts[id - 1].
        const Layout& l = layouts[id - 1];
        SCOPED_TRACE(l.descricao);
        EXPECT_EQ(q.fieldByName("DESC_TIPO").asString(),
                  layout::textoTipo(l.expedicao, l.recepcao));
        // A NULL format is compared with the text for an empty code.
        EXPECT_EQ(q.fieldByName("DESC_FORMATO").asString(),
                  layout::textoFormato(QString::fromLatin1(l.formato ? l.formato : "")));
        // Every inserted row has USO_INTERNO 0.
        EXPECT_EQ(q.fieldByName("DESC_USO_INTERNO").asString(), QStringLiteral("Não"));
    }

    // Title clicks on "Formato" (the browse form's own sort; the list wires it
    // as every descendant does): empty formats go last ascending, first descending.
    list->cxGrid1DBTableView1->OnColumnHeaderClick =
        [list](ui::GridTableView* v, ui::GridColumn* c) { list->CliqueTituloCxGrid(v, c); };
    QHeaderView* h = list->cxGrid1DBTableView1->site()->horizontalHeader();
    // Clicks 5 pixels into header section 3, the Formato column, 5 pixels from the top.
    auto clickFormato = [&] {
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(3) + 5, 5));
    };
    QApplication::processEvents();
    // The expected display texts; the one for P comes from the module itself.
    const std::string json = "JSON";
    const std::string ponto = layout::textoFormato(QStringLiteral("P")).toStdString();
    const std::string null = "(null)";
    // The first click sorts ascending: JSON, then the text for P, then the two empty ones (T and
    // NULL). The sort direction is the statement's last line.
    clickFormato();
    EXPECT_TRUE(q.sql().lines().last().endsWith(QLatin1String("ASC")))
        << q.sql().text().toStdString();
    EXPECT_EQ(column(q, "DESC_FORMATO"), (std::vector<std::string>{json, ponto, null, null}));
    // For a look at the list as the user sees it.
    if (const QString dir = qEnvironmentVariable("ZELTA_TEST_ARTIFACTS"); !dir.isEmpty())
        list->grab().save(dir + QStringLiteral("/layout-list-sorted-by-format.png"));
    // A second click on the same title turns the order to descending and reverses the rows.
    clickFormato();
    EXPECT_TRUE(q.sql().lines().last().endsWith(QLatin1String("DESC")));
    EXPECT_EQ(column(q, "DESC_FORMATO"), (std::vector<std::string>{null, null, ponto, json}));

    // No error was recorded while the screen ran.
    EXPECT_TRUE(errors().empty());
}

TEST_F(ScreenStatements, InconsistencyListSortsNullKindsLastAndCutsTheTextByCharacters) {
    const QDateTime day(QDate(2026, 1, 31), QTime(10, 0));
    // 300 characters take 600 bytes in UTF-8; the statement must keep 250 characters.
    const QString longText = QString(300, QChar(0x00E7)); // "ççç...", two bytes each
    int n = 0;
    // Keys 1 to 3 hold NF, NULL and AV; sorted, the NULL kind comes after AV and NF.
    for (const QVariant& especie :
         {QVariant(QStringLiteral("NF")), QVariant(), QVariant(QStringLiteral("AV"))})
        tdb->exec("INSERT INTO ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO (CODIGO_EMPRESA, DATA, "
                  "CHAVE, ESPECIE, DESCRICAO_ERRO) VALUES (1, :d, :c, :e, :t)",
                  {{"d", db::ParamType::DateTime, day},
                   {"c", db::ParamType::String, QString::number(++n)},
                   {"e", db::ParamType::String, especie},
                   {"t", db::ParamType::String, longText}});
    // Built with new rather than ui::Form::create; TearDown still destroys it through form.
    auto* screen = new TF_ProcessarContabilizacaoInconsistencia(nullptr);
    form = screen;
    db::Query& q = *screen->Q_Inconsistencia;
    q.open();
    EXPECT_EQ(column(q, "ESPECIE"), (std::vector<std::string>{"AV", "NF", "(null)"}));
    // Equal to the first 250 characters; a cut at 250 bytes would keep only 125 of them.
    EXPECT_EQ(q.fieldByName("DESCRICAO").asString(), longText.left(250));
    EXPECT_EQ(q.fieldByName("DATA").asDateTime(), day);
}

TEST_F(ScreenStatements, CriteriaTableOpensEmptyWithItsFiveColumns) {
    db::Query q;
    db::UpdateSql upd;
    // setupCriteriaTable prepares the query and its UpdateSql; once opened, the query must have no
    // rows and exactly these five fields in this order.
    setupCriteriaTable(q, upd);
    q.open();
    EXPECT_TRUE(q.isEmpty());
    QStringList names;
    for (int i = 0; i < q.fieldCount(); ++i)
        names << q.fields(i).fieldName();
    EXPECT_EQ(names, (QStringList{"CONECTOR", "CAMPO", "OPERADOR", "VALOR1", "VALOR2"}));
}

} // namespace

/*
 * Builds a printable listing from a grid. The constructor restyles the inherited title and footer
 * bands and adds a grey column-header band and a white detail band. Each CriaRelatorio overload
 * binds the report to the grid's query and then passes each column to AdicionaColuna.
 * AdicionaColuna places a bold caption and a field text under it, left to right, with a fixed gap
 * between columns, and turns the page to landscape the first time a column overflows. Preview
 * shows the finished report in a TF_Preview window and then destroys that window.
 */
#include "framework/U_Listagem5.h"

#include "framework/U_Preview.h"
#include "platform/db/DataSource.h"
#include "platform/ui/Application.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/GridTableView.h"

namespace zelta {

using namespace report;

TF_Listagem5* F_Listagem5 = nullptr;

namespace {

// How far the footer items move when the page turns to landscape, so they
// follow the wider band.
constexpr double kLandscapeShift = 328;
// Space between one column's right edge and the next column's left edge, in band units.
constexpr double kColumnGap = 10;

// Grid stands for the plain DBGrid and View for both table views; the choice only matters for how
// texts and dates are aligned.
enum class Variant { Grid, View };

// Chooses by the query field's type. Integers and floats go right; strings and date-times go right
// only for View. A field the query does not have, or any other type, goes left.
Alignment alignmentFor(db::Query* dataSet, const QString& fieldName, Variant variant) {
    db::Field* f = dataSet->findField(fieldName);
    const db::FieldType type = f ? f->dataType() : db::FieldType::Unknown;
    switch (type) {
    case db::FieldType::Integer:
    case db::FieldType::Float:
        return Alignment::Right;
    case db::FieldType::String:
    case db::FieldType::DateTime:
        return variant == Variant::View ? Alignment::Right : Alignment::Left;
    default:
        return Alignment::Left;
    }
}

// Right edge of the furthest enabled item in the band, or -1 when no item in it is enabled, which
// AdicionaColuna reads as "this is the first column".
double rightmost(const Band& band) {
    double r = -1;
    for (const Printable* p : band.printables())
        if (p->enabled()) r = std::max(r, p->right());
    return r;
}

} // namespace

TF_Listagem5::TF_Listagem5(QObject* owner) : TF_Relatorio_Default5(owner) {
    setObjectName(QStringLiteral("F_Listagem5"));

    QRBand2->setHeight(66);
    QRLabel1->setTop(40);
    QRLabel1->setFont(QFont(QStringLiteral("Arial"), 14, QFont::Bold));
    QRImage1->setHeight(61);
    QRShape2->setEnabled(false);

    QRBand4->setFrameTop(true);
    ShapeRodape->setEnabled(false);
    const QFont footerFont(QStringLiteral("Arial"), 10);
    for (TextPrintable* p : std::initializer_list<TextPrintable*>{QRLabel4, QRLabel5, QRSysData1,
                                                                  QRLabel6, QRSysData2}) {
        p->setTop(4);
        p->setFont(footerFont);
    }
    QRLabel5->setLeft(393);
    QRSysData1->setLeft(451);

    // Both bands are built here, so AdicionaColuna can assume they exist.
    ColumnHeaderBand1 =
        new Band(this, BandType::ColumnHeader, QStringLiteral("ColumnHeaderBand1"), 20);
    ColumnHeaderBand1->setColor(QColor(192, 192, 192));
    DetailBand1 = new Band(this, BandType::Detail, QStringLiteral("DetailBand1"), 17);
    DetailBand1->setColor(Qt::white);
}

// Positions come only from the header band, and the detail text copies the label's left and width
// so the two stay lined up. For example, a first column 80 wide sits at 1..81, and the next starts
// at 91.
void TF_Listagem5::AdicionaColuna(const QString& caption, const QString& fieldName, int width,
                                  Alignment alignment) {
    const double headerRight = rightmost(*ColumnHeaderBand1);
    auto* label =
        new Label(ColumnHeaderBand1, QStringLiteral("QRLabel_%1").arg(fieldName), caption);
    label->setAutoSize(false);
    label->setBounds(headerRight < 0 ? 1 : headerRight + kColumnGap, 3, width, 15);
    label->setFont(QFont(QStringLiteral("Arial"), 8, QFont::Bold));
    label->setAlignment(alignment);
    label->setTransparent(true);

    auto* text = new DBText(DetailBand1, QStringLiteral("QRDBText_%1").arg(fieldName), fieldName);
    text->setAutoSize(false);
    // dataSet() must already be set, which is why every CriaRelatorio calls setDataSet before
    // adding columns.
    text->setDataSet(dataSet());
    text->setBounds(label->left(), 1, label->width(), 15);
    text->setFont(QFont(QStringLiteral("Arial"), 8));
    text->setAlignment(alignment);

    // Checking for Portrait means the orientation changes, and the footer items shift, at most
    // once per report.
    if (text->right() > DetailBand1->width() && orientation() == Orientation::Portrait) {
        setOrientation(Orientation::Landscape);
        for (Printable* p :
             std::initializer_list<Printable*>{QRLabel5, QRSysData1, QRLabel6, QRSysData2})
            p->setLeft(p->left() + kLandscapeShift);
    }
    // A column that is still too wide after the page has turned is dropped. Because the next
    // column is placed after the last remaining label, a later, narrower column can still fit in
    // the space it leaves.
    if (text->right() > DetailBand1->width()) {
        delete label;
        delete text;
    }
}

void TF_Listagem5::CriaRelatorio(ui::DBGrid* Grid) {
    // A null grid, or a grid without a query, clears the report's data set and adds no columns.
    db::Query* q = Grid ? Grid->dataSet() : nullptr;
    setDataSet(q);
    if (!q) return;
    for (int i = 0; i < Grid->columnCount(); ++i) {
        const ui::DBGridColumn& c = Grid->column(i);
        AdicionaColuna(c.titleCaption(), c.fieldName(), c.width(),
                       alignmentFor(q, c.fieldName(), Variant::Grid));
    }
}

void TF_Listagem5::CriaRelatorio(ui::GridTableView* cxGridTV) {
    db::Query* q = cxGridTV ? cxGridTV->dataController().dataSet() : nullptr;
    setDataSet(q);
    if (!q) return;
    for (int i = 0; i < cxGridTV->columnCount(); ++i) {
        const ui::GridColumn* c = cxGridTV->columns(i);
        AdicionaColuna(c->caption(), c->fieldName(), c->width(),
                       alignmentFor(q, c->fieldName(), Variant::View));
    }
}

void TF_Listagem5::CriaRelatorio(ui::GridBandedTableView* cxGridBDTV) {
    db::Query* q = cxGridBDTV ? cxGridBDTV->dataController().dataSet() : nullptr;
    setDataSet(q);
    if (!q) return;
    for (int i = 0; i < cxGridBDTV->columnCount(); ++i) {
        const ui::GridColumn* c = cxGridBDTV->columns(i);
        // Skipping leaves no gap, because each column's position comes from the items already in
        // the band.
        if (!c->visible()) continue;
        AdicionaColuna(c->caption(), c->fieldName(), c->width(),
                       alignmentFor(q, c->fieldName(), Variant::View));
    }
}

void TF_Listagem5::Preview() {
    ui::Application* app = ui::Application::current();
    auto* preview = ui::Form::create<TF_Preview>(app ? app->window() : nullptr);
    // The guard destroys the preview form when this scope ends, including when Execute throws.
    struct Release {
        TF_Preview* form;
        ~Release() { ui::Form::destroyForm(form); }
    } release{preview};
    preview->Execute(this);
}

} // namespace zelta

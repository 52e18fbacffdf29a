/*
 * Shows the rows of zelta_fis.inconsistencia_contabilizacao in a read-only grid and builds a
 * printable report over the same query. The constructor creates the toolbar buttons, the query,
 * its data source and the grid columns, then calls buildReport and opens the query. The grid and
 * the report both read Q_Inconsistencia, so they show the same rows in the same order (data, then
 * especie). FormCreate fills two strings, the company and the period, and RelatorioBeforePrint
 * copies them into the header labels on every run. The print button switches the report to the
 * printer; the preview button switches it back to the screen and hands it to a preview form.
 */
#include "accounting/U_ProcessarContabilizacaoInconsistencia.h"

#include "data/U_Zelta.h"
#include "framework/U_Preview.h"
#include "platform/core/Formats.h"
#include "platform/ui/GridTableView.h"
#include "platform/ui/ToolBar.h"

#include <QHeaderView>
#include <QVBoxLayout>

namespace zelta {

using namespace report;

namespace {

// Builds an Arial font at a fractional point size; bold and italic are off by default, so arial(8)
// gives a plain 8-point font.
QFont arial(double points, bool bold = false, bool italic = false) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// The label is created with a width of 0. The two labels filled at print time turn autosize off
// and set their own width afterwards. Heights are in report units, which buildReport sets to
// millimetres.
Label* label(Band* band, const QString& name, const QString& caption, double left, double top,
             const QFont& font) {
    auto* l = new Label(band, name, caption);
    l->setFont(font);
    l->setBounds(left, top, 0, 4.233);
    return l;
}

// A rule across the page at `top` of its band.
Shape* rule(Band* band, const QString& name, double top) {
    auto* s = new Shape(band, name, Shape::Kind::HorizontalLine);
    s->setBounds(0, top, 202.142, 0);
    return s;
}

// Names the component "ppDBText" plus the field, so CODIGO_EMPRESA becomes ppDBTextCODIGO_EMPRESA.
// Autosize is off so each field keeps its column width. Top 0 and height 3.704 match the detail
// band's height, so each record takes one line.
DBText* field(Band* band, db::Query* data, const QString& name, double left, double width,
              Alignment alignment = Alignment::Left) {
    auto* t = new DBText(band, QStringLiteral("ppDBText") + name, name);
    t->setDataSet(data);
    t->setFont(arial(8));
    t->setAlignment(alignment);
    t->setAutoSize(false);
    t->setBounds(left, 0, width, 3.704);
    return t;
}

} // namespace

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* owner)
    : TF_Single_Form5(owner) {
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setCaption(QStringLiteral("Inconsistências Contábeis"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setClientSize(885, 560);

    ToolButton1 = ToolBar1->addDivider(QStringLiteral("ToolButton1"), 8);
    B_Imprime = new ui::SpeedButton(ToolBar1, QStringLiteral("B_Imprime"));
    B_Imprime->setCaption(QStringLiteral("&Imprime"));
    B_Imprime->setHint(QStringLiteral("Imprimir o relatório"));
    B_Imprime->setShowHint(true);
    B_Imprime->setGlyph(QStringLiteral("imprime"));
    ToolBar1->addControl(B_Imprime);
    B_Visualiza = new ui::SpeedButton(ToolBar1, QStringLiteral("B_Visualiza"));
    B_Visualiza->setCaption(QStringLiteral("&Visualiza"));
    B_Visualiza->setHint(QStringLiteral("Visualizar o relatório"));
    B_Visualiza->setShowHint(true);
    B_Visualiza->setGlyph(QStringLiteral("localiza"));
    ToolBar1->addControl(B_Visualiza);

    Q_Inconsistencia = new db::Query(this);
    Q_Inconsistencia->setObjectName(QStringLiteral("Q_Inconsistencia"));
    Q_Inconsistencia->setDatabaseName(QStringLiteral("Data_Base"));
    // The statement is added one line at a time. substr clips descricao_erro to 250 characters as
    // DESCRICAO for the grid, while the report's memo reads the full DESCRICAO_ERRO. The grid and
    // the report share the order by data, especie.
    for (const char* line : {"select i.*,", "       substr(i.descricao_erro, 1, 250) descricao",
                             "  from zelta_fis.inconsistencia_contabilizacao i", "order by i.data,",
                             "         i.especie", " "})
        Q_Inconsistencia->sql().add(QString::fromUtf8(line));
    DS_Inconsistencia = new db::DataSource(this);
    DS_Inconsistencia->setObjectName(QStringLiteral("DS_Inconsistencia"));
    DS_Inconsistencia->setDataSet(Q_Inconsistencia);

    cxGrid1 = new QWidget(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    auto* gridLayout = new QVBoxLayout(cxGrid1);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    cxGrid1DBTableView1 = new ui::GridTableView(cxGrid1);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setEditing(false);
    gridLayout->addWidget(cxGrid1DBTableView1);
    // Each entry holds the address of its member, so the loop can store the column it creates
    // there. The field names must match the query's upper-case column names. Captions go through
    // UTF-8 because some carry accents, such as "Espécie".
    const struct {
        ui::GridColumn** column;
        const char* field;
        const char* caption;
        int width;
    } columns[] = {{&cxGrid1DBTableView1CODIGO_EMPRESA, "CODIGO_EMPRESA", "Empresa", 76},
                   {&cxGrid1DBTableView1DATA, "DATA", "Data", 74},
                   {&cxGrid1DBTableView1CHAVE, "CHAVE", "Chave", 69},
                   {&cxGrid1DBTableView1ESPECIE, "ESPECIE", "Espécie", 126},
                   {&cxGrid1DBTableView1DOCUMENTO, "DOCUMENTO", "Documento", 146},
                   {&cxGrid1DBTableView1DESCRICAO, "DESCRICAO", "Descrição", 392}};
    for (const auto& c : columns) {
        ui::GridColumn* column = cxGrid1DBTableView1->createColumn(
            QStringLiteral("cxGrid1DBTableView1") + QString::fromLatin1(c.field));
        column->setFieldName(QString::fromLatin1(c.field));
        column->setCaption(QString::fromUtf8(c.caption));
        column->setWidth(c.width);
        column->setHeaderAlignment(Qt::AlignCenter);
        *c.column = column;
    }
    // A number lines up on the right, as the grid does for numeric fields.
    cxGrid1DBTableView1CODIGO_EMPRESA->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The description takes whatever width the other columns leave.
    cxGrid1DBTableView1->site()->horizontalHeader()->setStretchLastSection(true);
    cxGrid1DBTableView1->setFooterVisible(true);
    // The footer counts the rows in the CODIGO_EMPRESA column and fills %1 with that count, so 12
    // rows show as "Total:12".
    cxGrid1DBTableView1->addFooterSummary(cxGrid1DBTableView1CODIGO_EMPRESA, ui::SummaryKind::Count,
                                          QStringLiteral("Total:%1"));
    // The grid gets its rows through DS_Inconsistencia, which wraps Q_Inconsistencia.
    cxGrid1DBTableView1->dataController().setDataSource(DS_Inconsistencia);
    clientLayout()->addWidget(cxGrid1);

    // This must come after the query is created, because the report's pipeline, fields and memo
    // all keep the Q_Inconsistencia pointer.
    buildReport();

    // The handlers are lambdas that capture this. They are attached to controls that the form
    // itself creates.
    B_Imprime->OnClick = [this](QObject* s) { B_ImprimeClick(s); };
    B_Visualiza->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
    OnCreate = [this](QObject* s) { FormCreate(s); };
    OnShow = [this](QObject* s) { FormShow(s); };

    // Opens with the form, before its create event, as a designed active query.
    Q_Inconsistencia->open();
}

// Lays the report out in millimetres with three bands: a page header, a detail band with one line
// per record and a page footer. The column titles in the header share their left edges with the
// detail fields; for example, Data is at 13.229, Documento at 86.519 and Descrição at 107.95.
void TF_ProcessarContabilizacaoInconsistencia::buildReport() {
    Relatorio = new Report(this);
    Relatorio->setObjectName(QStringLiteral("Relatorio"));
    Relatorio->setTitle(QStringLiteral("Relação Inconsistências Contabilização"));
    Relatorio->setUnits(Units::Millimetres);
    PageSetup& page = Relatorio->page();
    page.paperWidthMm = 210.079;
    page.paperHeightMm = 296.863;
    page.topMm = 6.35;
    page.leftMm = 6.35;
    page.rightMm = 6.35;
    page.bottomMm = 19.05;
    // Screen is the starting device; each toolbar handler sets the device it needs before running
    // the report.
    Relatorio->setDeviceType(DeviceType::Screen);
    Relatorio->setAllowPrintToFile(true);
    // The pipeline Q_Relatorio: the rows of DS_Inconsistencia, in its order.
    Relatorio->setDataSet(Q_Inconsistencia);
    Relatorio->pipeline().setName(QStringLiteral("Q_Relatorio"));

    // The band is 38.1 tall, and the last rule, at 37.306, closes it just above its bottom edge.
    ppHeaderBand1 =
        new Band(Relatorio, BandType::PageHeader, QStringLiteral("ppHeaderBand1"), 38.1);
    ppImgLogo = new Image(ppHeaderBand1, QStringLiteral("ppImgLogo"));
    ppImgLogo->setBounds(1.323, 1.323, 40.481, 15.61);
    ppImgLogo->setStretch(true);
    ppImgLogo->setKeepAspect(true);
    ppImgLogo->setCenter(true);
    ppLabelTitulo = new Label(ppHeaderBand1, QStringLiteral("ppLabelTitulo"),
                              QStringLiteral("Relação Inconsistências Contabilização"));
    ppLabelTitulo->setFont(arial(14, true));
    // Right-aligned and sized to its text: the right edge stays put and no
    // font substitute can cut the title's first letters.
    ppLabelTitulo->setAlignment(Alignment::Right);
    ppLabelTitulo->setAutoSize(true);
    ppLabelTitulo->setBounds(99.748, 11.377, 97.102, 5.821);
    rule(ppHeaderBand1, QStringLiteral("ppLine1"), 18.256);
    const QFont italic = arial(9, false, true);
    label(ppHeaderBand1, QStringLiteral("ppLabelEmpresa"), QStringLiteral("Empresa:"), 0.794,
          20.638, italic);
    pplbEmpresa =
        label(ppHeaderBand1, QStringLiteral("pplbEmpresa"), QString(), 15.61, 20.638, italic);
    pplbEmpresa->setAutoSize(false);
    pplbEmpresa->setWidth(113.242);
    label(ppHeaderBand1, QStringLiteral("ppLabelPeriodo"), QStringLiteral("Período:"), 2.117, 25.4,
          italic);
    pplbPeriodo =
        label(ppHeaderBand1, QStringLiteral("pplbPeriodo"), QString(), 15.61, 25.4, italic);
    pplbPeriodo->setAutoSize(false);
    pplbPeriodo->setWidth(67.733);
    rule(ppHeaderBand1, QStringLiteral("ppLine2"), 32.808);
    const struct {
        const char* name;
        const char* caption;
        double left;
    } titles[] = {
        {"ppLabelColEmpresa", "Empresa", 0.794},      {"ppLabelColData", "Data", 13.229},
        {"ppLabelColChave", "Chave", 40.217},         {"ppLabelColEspecie", "Espécie", 49.477},
        {"ppLabelColDocumento", "Documento", 86.519}, {"ppLabelColDescricao", "Descrição", 107.95}};
    for (const auto& t : titles)
        label(ppHeaderBand1, QString::fromLatin1(t.name), QString::fromUtf8(t.caption), t.left,
              33.338, arial(8));
    rule(ppHeaderBand1, QStringLiteral("ppLine3"), 37.306);

    // The band's height of 3.704 equals the height of every field in it, so a row without a long
    // description takes exactly one line.
    ppDetailBand1 = new Band(Relatorio, BandType::Detail, QStringLiteral("ppDetailBand1"), 3.704);
    field(ppDetailBand1, Q_Inconsistencia, QStringLiteral("CODIGO_EMPRESA"), 0.529, 11.113,
          Alignment::Right);
    field(ppDetailBand1, Q_Inconsistencia, QStringLiteral("DATA"), 13.229, 16.933);
    field(ppDetailBand1, Q_Inconsistencia, QStringLiteral("CHAVE"), 30.956, 17.463,
          Alignment::Right);
    field(ppDetailBand1, Q_Inconsistencia, QStringLiteral("ESPECIE"), 49.213, 35.983);
    field(ppDetailBand1, Q_Inconsistencia, QStringLiteral("DOCUMENTO"), 86.519, 20.638);
    // The whole text, not the grid's first 250 characters: the band grows
    // with it and goes on over the next page when it must.
    ppMemoDescricaoErro = new Memo(ppDetailBand1, QStringLiteral("ppMemoDescricaoErro"));
    ppMemoDescricaoErro->setDataSet(Q_Inconsistencia);
    ppMemoDescricaoErro->setDataField(QStringLiteral("DESCRICAO_ERRO"));
    ppMemoDescricaoErro->setFont(arial(8));
    ppMemoDescricaoErro->setStretch(true);
    // The memo sits under the Descrição title at 107.95. Stretch lets it grow past the band's
    // starting 3.704.
    ppMemoDescricaoErro->setBounds(107.95, 0, 85.461, 3.704);

    ppFooterBand1 =
        new Band(Relatorio, BandType::PageFooter, QStringLiteral("ppFooterBand1"), 5.027);
    rule(ppFooterBand1, QStringLiteral("ppLine4"), 0);
    const QFont footer = arial(9);
    label(ppFooterBand1, QStringLiteral("ppLabelSistema"),
          QStringLiteral("Zelta - Sistemas Corporativos - RB"), 0, 0.794, footer);
    label(ppFooterBand1, QStringLiteral("ppLabelEmissao"), QStringLiteral("Emissão:"), 138.377,
          0.794, footer);
    ppSystemDataData =
        new SystemData(ppFooterBand1, QStringLiteral("ppSystemDataData"), SystemData::Kind::Date);
    // Only the footer's date is formatted here. The page number beside it is right-aligned in a
    // box 2.381 wide that starts at 194.998.
    ppSystemDataData->setDisplayFormat(QStringLiteral("dd/mm/yyyy"));
    ppSystemDataData->setFont(footer);
    ppSystemDataData->setBounds(153.723, 0.794, 0, 4.233);
    label(ppFooterBand1, QStringLiteral("ppLabelPagina"), QStringLiteral("Pag.:"), 178.859, 0.794,
          footer);
    ppSystemDataPagina = new SystemData(ppFooterBand1, QStringLiteral("ppSystemDataPagina"),
                                        SystemData::Kind::PageNumber);
    ppSystemDataPagina->setFont(footer);
    ppSystemDataPagina->setAlignment(Alignment::Right);
    ppSystemDataPagina->setBounds(194.998, 0.794, 2.381, 4.233);

    // Runs before every print or preview, so the header captions always show the current strings.
    Relatorio->BeforePrint = [this](Report& r) { RelatorioBeforePrint(r); };
}

// The base class runs first. The company name comes from NomeEmpresa with the current company code
// as a number. Both ends of the period are the server's date in the short date format, joined by "
// a ".
void TF_ProcessarContabilizacaoInconsistencia::FormCreate(QObject* Sender) {
    TF_Single_Form5::FormCreate(Sender);
    sEmpresaContabil = NomeEmpresa(EmpresaAtual().toDouble());
    const QString format = formatSettings().shortDateFormat;
    const QString from = formatDateTime(format, DataHoraServidor());
    const QString to = formatDateTime(format, DataHoraServidor());
    sPeriodoContabil = from + QStringLiteral(" a ") + to;
}

void TF_ProcessarContabilizacaoInconsistencia::FormShow(QObject* Sender) {
    // Does nothing beyond the base class's show handling.
    TF_Single_Form5::FormShow(Sender);
}

void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint(Report&) {
    pplbEmpresa->setCaption(sEmpresaContabil);
    pplbPeriodo->setCaption(sPeriodoContabil);
    // The company's logo, read once per screen; a missing or unreadable one
    // leaves the frame empty and the report prints all the same.
    if (ppImgLogo->tag() == 0) {
        // The tag is set before the load, so a missing logo is not looked up again on later runs.
        ppImgLogo->setTag(1);
        if (std::unique_ptr<QImage> logo = LogotipoEmpresa()) ppImgLogo->setPicture(*logo);
    }
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick(QObject*) {
    // The print dialog comes first; cancelling it prints nothing.
    Relatorio->setDeviceType(DeviceType::Printer);
    // The device stays Printer after this call; the preview handler sets it back to Screen.
    Relatorio->print(this);
}

void TF_ProcessarContabilizacaoInconsistencia::B_VisualizaClick(QObject*) {
    // These are set again because an earlier print may have left the device on Printer.
    Relatorio->setDeviceType(DeviceType::Screen);
    Relatorio->setAllowPrintToFile(true);
    auto* preview = ui::Form::create<TF_Preview>(this);
    // The destructor releases the preview form when the function leaves, whether Execute returns
    // or throws.
    struct Release {
        TF_Preview* form;
        ~Release() { form->release(); }
    } release{preview};
    preview->Execute(Relatorio);
}

} // namespace zelta

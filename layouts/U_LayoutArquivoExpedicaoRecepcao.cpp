/*
 * Lists layout headers in a grid filtered to active or inactive ones, and hands new, change and
 * delete to a detail form bound to the same data source. On top of the base form's buttons it adds
 * copying a layout through the copy form, exporting and importing one as a JSON file through
 * LayoutTransfer, and a printed report of one layout's fields. Through an event filter, copy and
 * import follow Novo's enabled state and export follows Altera's. After each action AtualizaLista
 * reopens the list so it shows what the database holds. MainTable's hooks give a new row its
 * identifier and defaults and check it before it is posted.
 */
#include "layouts/U_LayoutArquivoExpedicaoRecepcao.h"

#include "data/U_Zelta.h"
#include "framework/U_Listagem5.h"
#include "framework/U_Preview.h"
#include "layouts/LayoutDataModel.h"
#include "layouts/LayoutTransfer.h"
#include "layouts/U_LayoutArquivoExpedicaoRecepcaoCopiar.h"
#include "layouts/U_LayoutArquivoExpedicaoRecepcaoDetalhe.h"
#include "platform/core/Exception.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/report/Printables.h"
#include "platform/report/PrinterDevice.h"
#include "platform/report/Report.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridTableView.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/SpeedButton.h"
#include "platform/ui/ToolBar.h"

#include <QEvent>
#include <QSaveFile>
#include <QVBoxLayout>

namespace zelta {

// The form's global instance pointer; the destructor clears it only when it points at this form.
TF_LayoutArquivoExpedicaoRecepcao* F_LayoutArquivoExpedicaoRecepcao = nullptr;

namespace {
const QString kParametro = QStringLiteral("PARAMETRO");
}

// DESC_FORMATO is a DECODE over the codes T, P, F, J and E, each mapped to its
// textoFormatoRelatorio text; any other code, or none, gives NULL. The alias TIPO_RECPCAO is read
// under that same spelling in RelLayoutEtiqExpedRecpBeforePrint, so the two must change together.
// :ID_LAYOUT is set by B_PrintClick and ImprimeLayoutPdf.
QStringList sqlRelatorioLayout() {
    using namespace layout;
    QString formato = QStringLiteral("DECODE(LA.FORMATO");
    for (const char* c : {"T", "P", "F", "J", "E"}) {
        const QString codigo = QString::fromLatin1(c);
        formato += QStringLiteral(", '%1', '%2'").arg(codigo, textoFormatoRelatorio(codigo));
    }
    formato += QStringLiteral(", NULL)");
    return {QStringLiteral("SELECT LA.DESCRICAO DESCRICAO_LAYOUT,"),
            QStringLiteral("       LA.EXPEDICAO TIPO_EXPEDICAO,"),
            QStringLiteral("       LA.RECEPCAO TIPO_RECPCAO,"),
            QStringLiteral("       ") + formato + QStringLiteral(" DESC_FORMATO,"),
            QStringLiteral("       EC.DESCRICAO DESCRICAO_CAMPO,"),
            QStringLiteral("       RC.FORMATO FORMATACAO_CAMPO,"),
            QStringLiteral("       TRIM(USER) USUARIO"),
            QStringLiteral("  FROM ") + kTabelaCampos + QStringLiteral(" RC, ") + kViewCatalogo +
                QStringLiteral(" EC, ") + kTabelaLayout + QStringLiteral(" LA"),
            QStringLiteral(" WHERE EC.CAMPO = RC.CAMPO"),
            QStringLiteral("   AND LA.ID_LAYOUT_ARQUIVO_EXP_REC = RC.ID_LAYOUT_ARQUIVO_EXP_REC"),
            QStringLiteral("   AND RC.ID_LAYOUT_ARQUIVO_EXP_REC = :ID_LAYOUT"),
            QStringLiteral(" ORDER BY RC.ORDEM")};
}

TF_LayoutArquivoExpedicaoRecepcao::TF_LayoutArquivoExpedicaoRecepcao(QWidget* owner)
    : TF_EntryGrid5(owner) {
    using namespace layout;
    setObjectName(QStringLiteral("F_LayoutArquivoExpedicaoRecepcao"));
    setCaption(QStringLiteral("Layout Arquivo Expedição/Recepção"));
    setClientSize(851, 552);

    // The base form's search button is reused as the copy button.
    B_Localiza->setVisible(false);
    B_Pesquisa_Principal->setVisible(true);
    B_Pesquisa_Principal->setCaption(QStringLiteral("&Copiar"));
    B_Pesquisa_Principal->setHint(
        QStringLiteral("Botão para Copiar Layout Arquivo Origem/Destino"));
    B_Pesquisa_Principal->setShowHint(true);
    // The copy is offered to exactly those who may create layouts: it
    // follows "Novo" whenever the button rules run.
    B_Novo->installEventFilter(this);

    // Export and import sit with the record actions of the menu. Export
    // reads the current layout, like "Altera"; import creates one, like
    // "Novo": each follows its button whenever the button rules run.
    Exportar1 = new ui::MenuItem(PopupMenu1, QStringLiteral("Exportar1"),
                                 QStringLiteral("E&xportar Layout..."));
    Importar1 = new ui::MenuItem(PopupMenu1, QStringLiteral("Importar1"),
                                 QStringLiteral("I&mportar Layout..."));
    // Both items go just before the separator named N2, keeping the last match; if there is none,
    // insertAction with a null action appends them at the end.
    QAction* antes = nullptr;
    for (QAction* a : PopupMenu1->actions())
        if (a->objectName() == QLatin1String("N2")) antes = a;
    PopupMenu1->insertAction(antes, Exportar1);
    PopupMenu1->insertAction(antes, Importar1);
    // Captions in Portuguese, Spanish and English, in that order, applied to the new items along
    // with the rest.
    siLang_F_EntryGrid5->addCaption(QStringLiteral("Exportar1"),
                                    {QStringLiteral("E&xportar Layout..."),
                                     QStringLiteral("E&xportar Diseño..."),
                                     QStringLiteral("E&xport Layout...")});
    siLang_F_EntryGrid5->addCaption(QStringLiteral("Importar1"),
                                    {QStringLiteral("I&mportar Layout..."),
                                     QStringLiteral("I&mportar Diseño..."),
                                     QStringLiteral("I&mport Layout...")});
    siLang_F_EntryGrid5->apply();
    // The event filter only sees later changes, so the starting state is copied once here;
    // isEnabledTo(nullptr) is false when the button or any ancestor was explicitly disabled.
    Exportar1->setEnabled(B_Altera->isEnabledTo(nullptr));
    Importar1->setEnabled(B_Novo->isEnabledTo(nullptr));
    // From here on, each change to Altera's enabled state reaches eventFilter.
    B_Altera->installEventFilter(this);

    // The list's query. :PARAMETRO filters on ATIVO and is set only in AtualizaLista, which is why
    // the table is always opened through it.
    MainTable->sql().add(QStringLiteral(
        "SELECT ID_LAYOUT_ARQUIVO_EXP_REC, DESCRICAO, EXPEDICAO, RECEPCAO, FORMATO,"));
    MainTable->sql().add(QStringLiteral("       ") + sqlTextoTipo(col::Expedicao, col::Recepcao) +
                         QStringLiteral(" DESC_TIPO,"));
    MainTable->sql().add(QStringLiteral("       ") + sqlTextoFormato(col::Formato) +
                         QStringLiteral(" DESC_FORMATO,"));
    MainTable->sql().add(QStringLiteral("       ATIVO, USO_INTERNO,"));
    MainTable->sql().add(QStringLiteral("       ") + sqlTextoSimNao(col::UsoInterno) +
                         QStringLiteral(" DESC_USO_INTERNO"));
    MainTable->sql().add(QStringLiteral("  FROM ") + kTabelaLayout);
    MainTable->sql().add(QStringLiteral("/* Clausula WHERE */"));
    MainTable->sql().add(QStringLiteral(" WHERE ATIVO = :PARAMETRO"));
    MainTable->sql().add(QStringLiteral("/* Clausula ORDER BY */"));
    MainTable->sql().add(QStringLiteral(" ORDER BY ID_LAYOUT_ARQUIVO_EXP_REC"));

    // USO_INTERNO is the server's business: always 0 for a layout made
    // here, never changed afterwards.
    UPD_MainTable->insertSql() << QStringLiteral("INSERT INTO ") + kTabelaLayout
                               << QStringLiteral(
                                      "  (ID_LAYOUT_ARQUIVO_EXP_REC, DESCRICAO, "
                                      "EXPEDICAO, RECEPCAO, FORMATO, ATIVO, USO_INTERNO)")
                               << QStringLiteral("VALUES (:ID_LAYOUT_ARQUIVO_EXP_REC, :DESCRICAO, "
                                                 ":EXPEDICAO, :RECEPCAO, :FORMATO, :ATIVO, 0)");
    // Updates and deletes find the row by the identifier's old value, bound through the OLD_
    // prefix.
    UPD_MainTable->modifySql()
        << QStringLiteral("UPDATE ") + kTabelaLayout
        << QStringLiteral("   SET DESCRICAO = :DESCRICAO, EXPEDICAO = :EXPEDICAO, "
                          "RECEPCAO = :RECEPCAO, FORMATO = :FORMATO, ATIVO = :ATIVO")
        << QStringLiteral(" WHERE ID_LAYOUT_ARQUIVO_EXP_REC = :OLD_ID_LAYOUT_ARQUIVO_EXP_REC");
    UPD_MainTable->deleteSql()
        << QStringLiteral("DELETE FROM ") + kTabelaLayout
        << QStringLiteral(" WHERE ID_LAYOUT_ARQUIVO_EXP_REC = :OLD_ID_LAYOUT_ARQUIVO_EXP_REC");

    // A strip above the grid holding the Ativos/Inativos choice: item 0 shows active layouts, item
    // 1 inactive ones.
    PNL_Controle = new ui::Panel(this, QStringLiteral("PNL_Controle"));
    PNL_Controle->setFixedHeight(48);
    RDG_Controle = new ui::RadioGroup(PNL_Controle, QStringLiteral("RDG_Controle"));
    RDG_Controle->setItems({QStringLiteral("Ativos"), QStringLiteral("Inativos")});
    RDG_Controle->setColumns(2);
    RDG_Controle->setItemIndex(0);
    RDG_Controle->setFixedWidth(220);
    PNL_Controle->stack()->addWidget(RDG_Controle);
    clientLayout()->addWidget(PNL_Controle);

    cxGrid1DBTableView1 = new ui::GridTableView(this);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    // The grid is read-only; every change goes through the detail form.
    cxGrid1DBTableView1->setEditing(false);
    struct Column {
        const char* name;
        QString field;
        const char* caption;
        int width;
    };
    const Column columns[] = {
        {"cxGrid1DBTableView1ID", col::IdLayout, "ID", 43},
        {"cxGrid1DBTableView1DESCRICAO", col::Descricao, "Descrição", 406},
        {"cxGrid1DBTableView1DESC_TIPO", col::DescTipo, "Tipo", 121},
        {"cxGrid1DBTableView1DESC_FORMATO", col::DescFormato, "Formato", 182},
        {"cxGrid1DBTableView1DESC_USO_INTERNO", col::DescUsoInterno, "Uso Interno", 77}};
    for (const Column& c : columns) {
        ui::GridColumn* column = cxGrid1DBTableView1->createColumn(QString::fromLatin1(c.name));
        column->setCaption(QString::fromUtf8(c.caption));
        column->setFieldName(c.field);
        column->setWidth(c.width);
        // The first four columns get centred headers; Uso Interno keeps the default alignment.
        if (column->index() < 4) column->setHeaderAlignment(Qt::AlignCenter);
    }
    // ID is right-aligned, as a number.
    cxGrid1DBTableView1->columns(0)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cxGrid1DBTableView1->dataController().setDataSource(DS_MainTable);
    clientLayout()->addWidget(cxGrid1DBTableView1, 1);
    // No grid is handed to the base form: "Imprime" prints this screen's
    // own report, not a listing of the grid.

    criaRelatorio();

    // Handlers are wired after the report exists, because printing and its BeforePrint hook use
    // the report's members.
    RDG_Controle->OnClick = [this](QObject* s) { RDG_ControleClick(s); };
    B_Novo->OnClick = [this](QObject* s) { B_NovoClick(s); };
    B_Altera->OnClick = [this](QObject* s) { B_AlteraClick(s); };
    B_Exclui->OnClick = [this](QObject* s) { B_ExcluiClick(s); };
    B_Print->OnClick = [this](QObject* s) { B_PrintClick(s); };
    B_Pesquisa_Principal->OnClick = [this](QObject* s) { B_Pesquisa_PrincipalClick(s); };
    Exportar1->OnClick = [this](QObject* s) { Exportar1Click(s); };
    Importar1->OnClick = [this](QObject* s) { Importar1Click(s); };
    cxGrid1DBTableView1->OnCellDblClick = [this](ui::GridTableView* v, ui::GridColumn*, int) {
        cxGrid1DBTableView1DblClick(v);
    };
    // Hooks on MainTable: give a new row its identifier and defaults, check it before posting, and
    // run the detail form's field action before a delete.
    MainTable->afterInsert = [this](db::Query& q) { MainTableAfterInsert(q); };
    MainTable->beforePost = [this](db::Query& q) { MainTableBeforePost(q); };
    MainTable->beforeDelete = [this](db::Query& q) { MainTableBeforeDelete(q); };
    MainTable->afterCancel = [this](db::Query& q) { MainTableAfterDelete(q); };
    OnCreate = [this](QObject* s) { FormCreate(s); };
    OnDestroy = [this](QObject* s) { FormDestroy(s); };
    OnShow = [this](QObject* s) { FormShow(s); };
}

TF_LayoutArquivoExpedicaoRecepcao::~TF_LayoutArquivoExpedicaoRecepcao() {
    // The table hooks capture this; they are cleared so the table holds no callback into this form
    // once it is gone.
    MainTable->afterInsert = nullptr;
    MainTable->beforePost = nullptr;
    MainTable->beforeDelete = nullptr;
    MainTable->afterCancel = nullptr;
    if (F_LayoutArquivoExpedicaoRecepcao == this) F_LayoutArquivoExpedicaoRecepcao = nullptr;
}

bool TF_LayoutArquivoExpedicaoRecepcao::eventFilter(QObject* watched, QEvent* e) {
    // Copy and import both create a layout, so they take Novo's enabled state on every change;
    // export reads one, so it takes Altera's.
    if (watched == B_Novo && e->type() == QEvent::EnabledChange) {
        B_Pesquisa_Principal->setEnabled(B_Novo->isEnabledTo(nullptr));
        Importar1->setEnabled(B_Novo->isEnabledTo(nullptr));
    }
    if (watched == B_Altera && e->type() == QEvent::EnabledChange)
        Exportar1->setEnabled(B_Altera->isEnabledTo(nullptr));
    // Events are always passed on to the base form, never consumed.
    return TF_EntryGrid5::eventFilter(watched, e);
}

void TF_LayoutArquivoExpedicaoRecepcao::criaRelatorio() {
    using namespace report;
    // The report's query and the report are children of this form; both are built once and reused
    // for every print.
    Q_ReatorioLayoutEtiqExpedRecp = new db::Query(this);
    Q_ReatorioLayoutEtiqExpedRecp->setObjectName(QStringLiteral("Q_ReatorioLayoutEtiqExpedRecp"));
    Q_ReatorioLayoutEtiqExpedRecp->sql().setLines(sqlRelatorioLayout());

    auto* r = new Report(this);
    RelLayoutEtiqExpedRecp = r;
    r->setObjectName(QStringLiteral("RelLayoutEtiqExpedRecp"));
    r->setTitle(QStringLiteral("Layout Arquivo Expedição/Recepção"));
    r->setUnits(Units::Millimetres);
    PageSetup& p = r->page();
    p.paperWidthMm = 210.079;
    p.paperHeightMm = 296.863;
    p.orientation = Orientation::Portrait;
    p.topMm = 6.35;
    p.leftMm = 6.35;
    p.rightMm = 6.35;
    p.bottomMm = 19.05;
    r->setAllowPrintToFile(true);
    r->setDataSet(Q_ReatorioLayoutEtiqExpedRecp);
    r->pipeline().setName(QStringLiteral("Relatorio"));
    // Without rows there is no layout to show: the header's values come from
    // the rows.
    r->printIfEmpty = true;

    const QFont arial8(QStringLiteral("Arial"), 8);
    QFont arial8b = arial8;
    arial8b.setBold(true);
    QFont arial14b(QStringLiteral("Arial"), 14);
    arial14b.setBold(true);
    db::Query* q = Q_ReatorioLayoutEtiqExpedRecp;

    // label, text and line build report items; labels and texts have a fixed height of 3.5 in the
    // report's millimetre units, and text fields are bound to the report query and do not grow.
    auto label = [&](Band* band, const char* name, const QString& caption, double left, double top,
                     const QFont& font) {
        auto* l = new Label(band, QString::fromLatin1(name), caption);
        l->setBounds(left, top, 20, 3.5);
        l->setFont(font);
        return l;
    };
    auto text = [&](Band* band, const char* name, const QString& field, double left, double top,
                    double width) {
        auto* t = new report::DBText(band, QString::fromLatin1(name), field);
        t->setDataSet(q);
        t->setBounds(left, top, width, 3.5);
        t->setAutoSize(false);
        return t;
    };
    auto line = [&](Band* band, const char* name, double top) {
        auto* s = new Shape(band, QString::fromLatin1(name), Shape::Kind::HorizontalLine);
        // Each line spans the whole width of its band.
        s->setBounds(0, top, band->width(), 0);
        s->setFullWidth(true);
        return s;
    };

    auto* header = new Band(r, BandType::PageHeader, QStringLiteral("ppHeaderBand1"), 34.131);
    ppImage1 = new Image(header, QStringLiteral("ppImage1"));
    ppImage1->setBounds(1.323, 1.323, 40.481, 15.61);
    ppImage1->setStretch(true);
    ppImage1->setKeepAspect(true);
    ppImage1->setCenter(true);
    ppDBText_DescricaoLayout = new report::DBText(
        header, QStringLiteral("ppDBText_DescricaoLayout"), QStringLiteral("DESCRICAO_LAYOUT"));
    ppDBText_DescricaoLayout->setDataSet(q);
    ppDBText_DescricaoLayout->setFont(arial14b);
    ppDBText_DescricaoLayout->setAlignment(Alignment::Right);
    ppDBText_DescricaoLayout->setAutoSize(true);
    // The description box is placed by its right edge minus its 100 mm width, so the right-aligned
    // text ends at that edge.
    ppDBText_DescricaoLayout->setBounds(195.859 - 100, 10.848, 100, 5.8);
    line(header, "ppLine1", 17.162);
    line(header, "ppLine2", 28.565);
    line(header, "ppLine3", 33.063);
    label(header, "ppLabel_Tipo", QStringLiteral("Tipo"), 12.17, 18.951, arial8b);
    // The two checkboxes have no data binding; RelLayoutEtiqExpedRecpBeforePrint ticks them from
    // the query's values.
    ppCheckBox_Expedicao = new CheckBox(header, QStringLiteral("ppCheckBox_Expedicao"));
    ppCheckBox_Expedicao->setBounds(20.108, 18.92, 3.704, 3.704);
    label(header, "ppLabel_Expedicao", QStringLiteral("Expedição"), 25.322, 19.081, arial8);
    ppCheckBox_Recepcao = new CheckBox(header, QStringLiteral("ppCheckBox_Recepcao"));
    ppCheckBox_Recepcao->setBounds(42.809, 19.009, 3.704, 3.704);
    label(header, "ppLabel_Recepcao", QStringLiteral("Recepção"), 47.313, 19.081, arial8);
    label(header, "ppLabel_Formato", QStringLiteral("Formato"), 6.687, 23.185, arial8b);
    text(header, "ppDBText_Formato", QStringLiteral("DESC_FORMATO"), 19.932, 23.315, 115.359);
    label(header, "ppLabel_Campo", QStringLiteral("Campo"), 1.282, 29.359, arial8b);
    label(header, "ppLabel_FormatoCampo", QStringLiteral("Formato"), 69.321, 29.359, arial8b);

    auto* detail = new Band(r, BandType::Detail, QStringLiteral("ppDetailBand1"), 3.969);
    text(detail, "ppDBText_Campo", QStringLiteral("DESCRICAO_CAMPO"), 1.25, 0.197, 64.294);
    text(detail, "ppDBText_Formatacao", QStringLiteral("FORMATACAO_CAMPO"), 69.321, 0.166, 114.267);

    auto* footer = new Band(r, BandType::PageFooter, QStringLiteral("ppFooterBand1"), 4.233);
    line(footer, "ppLine4", 0);
    label(footer, "ppLabel_Software", QStringLiteral("QUORVANE - Software"), 0, 0.726, arial8);
    label(footer, "ppLabel_Usuario", QStringLiteral("Usuário:"), 66.675, 0.362, arial8);
    text(footer, "ppDBText_Usuario", QStringLiteral("USUARIO"), 78.052, 0.362, 60);
    auto* data =
        new SystemData(footer, QStringLiteral("ppSystemVariable1"), SystemData::Kind::DateTime);
    data->setDisplayFormat(QStringLiteral("DD/MM/YYYY HH:MM"));
    data->setBounds(158.366, 0.362, 25, 3.5);
    auto* page =
        new SystemData(footer, QStringLiteral("ppSystemVariable2"), SystemData::Kind::PageNumber);
    page->setText(QStringLiteral("Página "));
    page->setBounds(185.25, 0.362, 15, 3.5);

    // Before each print run, the logo and the two checkboxes are refreshed.
    r->BeforePrint = [this](Report& rel) { RelLayoutEtiqExpedRecpBeforePrint(rel); };
}

void TF_LayoutArquivoExpedicaoRecepcao::RelLayoutEtiqExpedRecpBeforePrint(report::Report&) {
    std::unique_ptr<QImage> logo = LogotipoEmpresa();
    // With no company logo the image is cleared, so the reused image item does not keep a picture
    // from an earlier print.
    if (logo)
        ppImage1->setPicture(*logo);
    else
        ppImage1->clearPicture();
    db::Query* q = Q_ReatorioLayoutEtiqExpedRecp;
    // The checkboxes follow the query's current row, which is the first row after open; with no
    // rows or a closed query both stay unticked, and only the value 1 ticks a box.
    const bool comLinhas = q->active() && !q->isEmpty();
    ppCheckBox_Expedicao->setChecked(
        comLinhas && q->fieldByName(QStringLiteral("TIPO_EXPEDICAO")).asInteger() == 1);
    ppCheckBox_Recepcao->setChecked(
        comLinhas && q->fieldByName(QStringLiteral("TIPO_RECPCAO")).asInteger() == 1);
}

void TF_LayoutArquivoExpedicaoRecepcao::AtualizaLista(int index) {
    // The query is closed before its parameter changes and reopened with it. Index 0 (Ativos)
    // selects ATIVO = 1 and index 1 (Inativos) ATIVO = 0; any other index reopens with the
    // parameter left as it was.
    MainTable->close();
    if (index == 0)
        MainTable->paramByName(kParametro).setAsFloat(1);
    else if (index == 1)
        MainTable->paramByName(kParametro).setAsFloat(0);
    MainTable->open();
}

void TF_LayoutArquivoExpedicaoRecepcao::FormCreate(QObject* sender) {
    // The detail form is created after the base step and bound to the same DS_MainTable, so it
    // works on the list's current row.
    TF_EntryGrid5::FormCreate(sender);
    F_LayoutArquivoExpedicaoRecepcaoDetalhe =
        ui::Form::create<TF_LayoutArquivoExpedicaoRecepcaoDetalhe>(this, DS_MainTable);
}

void TF_LayoutArquivoExpedicaoRecepcao::FormDestroy(QObject* sender) {
    TF_EntryGrid5::FormDestroy(sender);
    // Destroyed once and the pointer cleared, so a second call does nothing.
    if (F_LayoutArquivoExpedicaoRecepcaoDetalhe) {
        ui::Form::destroyForm(F_LayoutArquivoExpedicaoRecepcaoDetalhe);
        F_LayoutArquivoExpedicaoRecepcaoDetalhe = nullptr;
    }
}

void TF_LayoutArquivoExpedicaoRecepcao::FormShow(QObject* sender) {
    TF_EntryGrid5::FormShow(sender);
    // The list is first loaded here, using the radio group's current item.
    RDG_ControleClick(nullptr);
}

void TF_LayoutArquivoExpedicaoRecepcao::RDG_ControleClick(QObject*) {
    AtualizaLista(RDG_Controle->itemIndex());
}

void TF_LayoutArquivoExpedicaoRecepcao::B_NovoClick(QObject*) {
    // The detail form works on MainTable; the list is then reloaded, whatever the detail form did.
    F_LayoutArquivoExpedicaoRecepcaoDetalhe->NovoRegistro(*MainTable);
    AtualizaLista(RDG_Controle->itemIndex());
}

void TF_LayoutArquivoExpedicaoRecepcao::B_AlteraClick(QObject* sender) {
    TF_EntryGrid5::B_AlteraClick(sender);
    F_LayoutArquivoExpedicaoRecepcaoDetalhe->AlteraRegistro(*MainTable);
    AtualizaLista(RDG_Controle->itemIndex());
}

void TF_LayoutArquivoExpedicaoRecepcao::B_ExcluiClick(QObject* sender) {
    // The base step runs first, then the detail form deletes the current row, and the list is
    // reloaded afterwards.
    TF_EntryGrid5::B_ExcluiClick(sender);
    F_LayoutArquivoExpedicaoRecepcaoDetalhe->ExcluiRegistro(*MainTable, true, 0);
    AtualizaLista(RDG_Controle->itemIndex());
}

void TF_LayoutArquivoExpedicaoRecepcao::cxGrid1DBTableView1DblClick(QObject* sender) {
    // A double click edits only when the Altera button itself is enabled, so it obeys the same
    // rules as the button.
    if (!B_Altera->isEnabled()) return;
    B_AlteraClick(sender);
}

void TF_LayoutArquivoExpedicaoRecepcao::B_Pesquisa_PrincipalClick(QObject*) {
    // Libera destroys the copy form when this method leaves, including when showModal throws.
    auto* copia = ui::Form::create<TF_LayoutArquivoExpedicaoRecepcaoCopiar>(this);
    struct Libera {
        TF_LayoutArquivoExpedicaoRecepcaoCopiar* copia;
        ~Libera() { ui::Form::destroyForm(copia); }
    } libera{copia};
    // With a current row, the copy form opens on it: its identifier as the origin, and its
    // description both shown and offered for the copy. An empty or closed list leaves the form
    // blank.
    if (MainTable->active() && !MainTable->isEmpty()) {
        copia->edtLayoutOrigem->setText(MainTable->fieldByName(layout::col::IdLayout).asString());
        const QString descricao = MainTable->fieldByName(layout::col::Descricao).asString();
        copia->lblLayoutOrigem->setText(descricao);
        copia->DBEDT_DESCRICAO->setText(descricao);
        // The selector opens on the current layout's format; the choice is
        // only read, never written back into the list's row.
        if (db::Field* f = MainTable->findField(layout::col::Formato))
            copia->DBCBX_TIPO->setCurrentIndex(layout::indiceFormato(f->asString()));
    }
    copia->showModal();
    // Whatever happened in the copy, the list shows what the server holds.
    AtualizaLista(RDG_Controle->itemIndex());
}

void TF_LayoutArquivoExpedicaoRecepcao::B_PrintClick(QObject* sender) {
    // The base step runs first; the report query is then reopened for the current layout.
    TF_EntryGrid5::B_PrintClick(sender);
    db::Query* q = Q_ReatorioLayoutEtiqExpedRecp;
    q->close();
    // With no current row the identifier is 0, so the query returns no rows and the report still
    // prints with empty header values.
    const double id = MainTable->active() && !MainTable->isEmpty()
                          ? MainTable->fieldByName(layout::col::IdLayout).asFloat()
                          : 0;
    // The identifier is truncated to an integer for the parameter.
    q->paramByName(QStringLiteral("ID_LAYOUT")).setAsInteger(static_cast<qint64>(id));
    q->open();
    // Only the B_Print button previews on screen; any other sender sends the report straight to
    // the printer.
    if (sender == B_Print) {
        RelLayoutEtiqExpedRecp->setDeviceType(report::DeviceType::Screen);
        RelLayoutEtiqExpedRecp->setAllowPrintToFile(true);
        auto* preview = new TF_Preview(this);
        // Finally closes the query and destroys the preview when the block ends, including when
        // Execute throws.
        struct Finally {
            db::Query* q;
            TF_Preview* preview;
            ~Finally() {
                q->close();
                ui::Form::destroyForm(preview);
            }
        } finally{q, preview};
        preview->Execute(RelLayoutEtiqExpedRecp);
    } else {
        RelLayoutEtiqExpedRecp->setDeviceType(report::DeviceType::Printer);
        RelLayoutEtiqExpedRecp->print(this);
    }
}

void TF_LayoutArquivoExpedicaoRecepcao::Exportar1Click(QObject*) {
    // Nothing happens without a current row.
    if (!MainTable->active() || MainTable->isEmpty()) return;
    // The layout is read here for the suggested file name and the closing message; ExportaLayout
    // reads it again from the current row itself, so it works from a path alone.
    const layout::LayoutTransferido l =
        layout::leLayout(MainTable->fieldByName(layout::col::IdLayout).asFloat());
    const QString arquivo = ui::Dialogs::service().saveFileName(QStringLiteral("Exportar Layout"),
                                                                layout::nomeArquivoSugerido(l),
                                                                QStringLiteral("Layout (*.json)"));
    // A cancelled dialog returns an empty name, and nothing is exported.
    if (arquivo.isEmpty()) return;
    ExportaLayout(arquivo);
    ui::messageDlg(QStringLiteral("Layout \"%1\" exportado para %2.").arg(l.descricao, arquivo),
                   ui::MessageKind::Information, ui::Buttons::Ok);
}

// Throws Exception with the file's error text when the file cannot be opened, written or
// committed.
void TF_LayoutArquivoExpedicaoRecepcao::ExportaLayout(const QString& arquivo) {
    const layout::LayoutTransferido l =
        layout::leLayout(MainTable->fieldByName(layout::col::IdLayout).asFloat());
    // Written whole or not at all: a failed export never leaves half a file
    // in place of a good one.
    QSaveFile f(arquivo);
    // commit replaces the target only after every byte is written; a failed open or write never
    // reaches commit, and QSaveFile then discards its temporary file.
    if (!f.open(QIODevice::WriteOnly) || f.write(layout::layoutParaJson(l)) < 0 || !f.commit())
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2")
                            .arg(arquivo, f.errorString()));
}

void TF_LayoutArquivoExpedicaoRecepcao::Importar1Click(QObject*) {
    // The right to create layouts is the server's to say, now.
    if (LePermissoes().NO_Insert) {
        Importar1->setEnabled(false);
        return;
    }
    const QString arquivo = ui::Dialogs::service().openFileName(
        QStringLiteral("Importar Layout"),
        QStringLiteral("Layout (*.json);;Todos os arquivos (*)"));
    if (arquivo.isEmpty()) return;
    // Errors from ImportaLayout pass through uncaught; the message appears only after success,
    // with the identifier shown without decimals.
    const double id = ImportaLayout(arquivo);
    ui::messageDlg(QStringLiteral("Layout importado com o ID %1.").arg(id, 0, 'f', 0),
                   ui::MessageKind::Information, ui::Buttons::Ok);
}

double TF_LayoutArquivoExpedicaoRecepcao::ImportaLayout(const QString& arquivo) {
    using namespace layout;
    LayoutTransferido l;
    // Every file problem, from reading the file to the catalogue check, becomes one warning with
    // its message, and Abort then ends the import.
    try {
        l = jsonParaLayout(leArquivoLayout(arquivo));
        verificaCampos(l);
    } catch (const ArquivoLayoutInvalido& e) {
        ui::messageDlg(e.message(), ui::MessageKind::Warning, ui::Buttons::Ok);
        throw Abort();
    }
    // append needs an open list, so it is opened with the current filter if closed.
    if (!MainTable->active()) AtualizaLista(RDG_Controle->itemIndex());
    db::Database& base = MainTable->database();
    // The transaction is opened, committed and rolled back here only when none was already open;
    // inside a caller's transaction, those steps are left to the caller.
    const bool propria = !base.inTransaction();
    if (propria) base.startTransaction();
    double id = 0;
    try {
        // The header goes the way of a new layout typed here: identifier
        // and defaults from the list's new-row step, then the list's checks
        // before it is posted and its insert statement.
        MainTable->append();
        // append has already run MainTableAfterInsert, giving a new identifier and defaults that
        // the file's values now replace; USO_INTERNO stays 0.
        MainTable->fieldByName(col::Descricao).setAsString(l.descricao);
        MainTable->fieldByName(col::Expedicao).setAsFloat(l.expedicao);
        MainTable->fieldByName(col::Recepcao).setAsFloat(l.recepcao);
        if (l.formato.isEmpty())
            MainTable->fieldByName(col::Formato).clear(); // a copy made with no format
        else
            MainTable->fieldByName(col::Formato).setAsString(l.formato);
        MainTable->fieldByName(col::Ativo).setAsFloat(l.ativo);
        // The new identifier is read before post, for the field rows and for the return value.
        id = MainTable->fieldByName(col::IdLayout).asFloat();
        // A description of blanks comes from a copy, which takes any three
        // characters; the list's own check would refuse what the copy made.
        const bool descricaoDaCopia = l.descricao.trimmed().isEmpty() && l.descricao.size() >= 3;
        // Restaura clears m_aceitaDescricaoDaCopia when the block ends, even on an exception, so
        // the exemption covers only this post. Example: a description of three spaces is accepted
        // here, while one of two spaces is still refused by MainTableBeforePost.
        struct Restaura {
            bool& flag;
            ~Restaura() { flag = false; }
        } restaura{m_aceitaDescricaoDaCopia};
        m_aceitaDescricaoDaCopia = descricaoDaCopia;
        // post runs MainTableBeforePost, which refuses a layout with neither expedicao nor
        // recepcao; applyUpdates then sends the insert statement, so the header exists before its
        // fields refer to it.
        MainTable->post();
        MainTable->applyUpdates();
        db::Query campo;
        campo.setDatabaseName(QStringLiteral("Data_Base"));
        // One statement, run again for each field with new parameters.
        campo.sql().setLines({QStringLiteral("INSERT INTO ") + kTabelaCampos,
                              QStringLiteral("  (ID_LAYOUT_EXP_REC_CAMPOS, "
                                             "ID_LAYOUT_ARQUIVO_EXP_REC, CAMPO, FORMATO, ORDEM)"),
                              QStringLiteral("VALUES (:ID_CAMPO, :ID_LAYOUT, :CAMPO, :FORMATO, "
                                             ":ORDEM)")});
        int ordem = 0;
        for (const CampoTransferido& c : l.campos) {
            // Each field takes a new identifier from kSequenciaCampos.
            campo.paramByName(QStringLiteral("ID_CAMPO"))
                .setAsFloat(ProximoSequencial(kSequenciaCampos));
            campo.paramByName(QStringLiteral("ID_LAYOUT")).setAsFloat(id);
            campo.paramByName(QStringLiteral("CAMPO")).setAsString(c.campo);
            if (c.formato.isNull())
                campo.paramByName(QStringLiteral("FORMATO")).clear();
            else
                campo.paramByName(QStringLiteral("FORMATO")).setAsString(c.formato.toString());
            // ORDEM runs 1, 2, 3 and on in file order, because the file carries no positions.
            campo.paramByName(QStringLiteral("ORDEM")).setAsInteger(++ordem);
            campo.execSQL();
        }
        if (propria) base.commit();
    } catch (...) {
        if (propria && base.inTransaction()) base.rollback();
        if (MainTable->state() == db::DataSetState::Insert) MainTable->cancel();
        MainTable->cancelUpdates();
        AtualizaLista(RDG_Controle->itemIndex());
        throw;
    }
    // The cached insert is marked done only after the field rows were written and, when the
    // transaction was opened here, committed.
    MainTable->commitUpdates();
    AtualizaLista(RDG_Controle->itemIndex());
    // The new layout becomes the current row when the list shows it.
    for (MainTable->first(); !MainTable->eof(); MainTable->next())
        if (MainTable->fieldByName(col::IdLayout).asFloat() == id) return id;
    MainTable->first();
    return id;
}

void TF_LayoutArquivoExpedicaoRecepcao::ImprimeLayoutPdf(double idLayout, const QString& arquivo) {
    // Checked first because the report prints even without rows; an unknown identifier would
    // otherwise give an empty PDF instead of an error.
    db::Query existe;
    existe.setDatabaseName(QStringLiteral("Data_Base"));
    existe.sql().setLines({QStringLiteral("SELECT COUNT(*) N FROM ") + layout::kTabelaLayout,
                           QStringLiteral(" WHERE ID_LAYOUT_ARQUIVO_EXP_REC = :ID_LAYOUT")});
    existe.paramByName(QStringLiteral("ID_LAYOUT")).setAsFloat(idLayout);
    existe.open();
    if (existe.fields(0).asInteger() == 0)
        throw Exception(QStringLiteral("Layout %1 não encontrado.").arg(idLayout, 0, 'f', 0));
    db::Query* q = Q_ReatorioLayoutEtiqExpedRecp;
    q->close();
    // Fecha closes the report query when the method leaves, including when rendering or writing
    // throws.
    struct Fecha {
        db::Query* q;
        ~Fecha() { q->close(); }
    } fecha{q};
    q->paramByName(QStringLiteral("ID_LAYOUT")).setAsInteger(static_cast<qint64>(idLayout));
    q->open();
    // Renders the report and writes it to arquivo as a PDF, with no preview and no printer.
    report::PrinterDevice::writePdf(*RelLayoutEtiqExpedRecp, RelLayoutEtiqExpedRecp->render(),
                                    arquivo);
}

void TF_LayoutArquivoExpedicaoRecepcao::ImprimeListagemPdf(int item, const QString& arquivo) {
    // The grid is loaded with the given filter item first, because the listing is built from the
    // grid.
    AtualizaLista(item);
    // The listing the browse form makes of a grid, over this screen's grid.
    TF_Listagem5 listagem;
    listagem.CriaRelatorio(cxGrid1DBTableView1);
    // The listing's title is the language string IDS_0 followed by this form's caption.
    listagem.QRLabel1->setCaption(siLang_F_EntryGrid5->string(QStringLiteral("IDS_0")) + caption());
    report::PrinterDevice::writePdf(listagem, listagem.render(), arquivo);
}

void TF_LayoutArquivoExpedicaoRecepcao::MainTableAfterInsert(db::Query& DataSet) {
    using namespace layout;
    // Runs on every append, whether from Novo or from ImportaLayout: each new row takes the next
    // value of kSequenciaLayout before anything is typed, with neither direction set, format P,
    // active and not internal.
    DataSet.fieldByName(col::IdLayout).setAsFloat(ProximoSequencial(kSequenciaLayout));
    DataSet.fieldByName(col::Expedicao).setAsFloat(0);
    DataSet.fieldByName(col::Recepcao).setAsFloat(0);
    DataSet.fieldByName(col::Formato).setAsString(QStringLiteral("P"));
    DataSet.fieldByName(col::Ativo).setAsFloat(1);
    DataSet.fieldByName(col::UsoInterno).setAsFloat(0);
}

void TF_LayoutArquivoExpedicaoRecepcao::MainTableBeforePost(db::Query& DataSet) {
    using namespace layout;
    // Both directions at 0 are refused: a layout must be for expedition, reception or both.
    if (DataSet.fieldByName(col::Expedicao).asInteger() == 0 &&
        DataSet.fieldByName(col::Recepcao).asInteger() == 0) {
        ui::messageDlg(
            QStringLiteral("Por Favor Informe a Expedição, Recepção ou Ambas Informações"),
            ui::MessageKind::Information, ui::Buttons::Ok);
        throw Abort();
    }
    // A blank description is refused unless ImportaLayout has set m_aceitaDescricaoDaCopia for
    // this post.
    if (DataSet.fieldByName(col::Descricao).asString().trimmed().isEmpty() &&
        !m_aceitaDescricaoDaCopia) {
        ui::messageDlg(QStringLiteral("Por Favor Informe a Descrição"),
                       ui::MessageKind::Information, ui::Buttons::Ok);
        throw Abort();
    }
}

void TF_LayoutArquivoExpedicaoRecepcao::MainTableBeforeDelete(db::Query&) {
    // The detail form's field action runs before the header row is deleted.
    F_LayoutArquivoExpedicaoRecepcaoDetalhe->acaoExcluirCamposSelecionados();
}

} // namespace zelta

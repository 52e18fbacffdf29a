/*
 * Builds the base of the browse screens and the helpers it shares with the filter dialog. The
 * constructor makes the toolbar, the menu, MainTable with its update object and data source, and
 * the form's own criteria table Q_Criterio_Filtro2, then binds every handler. FormShow opens the
 * criteria table, reads the permissions and opens MainTable. The after-open, after-post and
 * after-delete events, and a data source state change that leaves the list closed, all lead to
 * Ativa_Desativa_Botoes. Column-title clicks rewrite the statement through TrocaOrdenacao around
 * the same WHERE and ORDER BY markers the filter uses, and the filter and print actions each make
 * their dialog for one click and free it on every exit.
 */
#include "framework/C_EntryGrid5.h"

#include "data/U_Datamodule_Library.h"
#include "data/U_Zelta.h"
#include "framework/C_FiltroGlobal2.h"
#include "framework/C_Global_Form5.h"
#include "framework/U_Listagem5.h"
#include "platform/core/Exception.h"
#include "platform/db/DataSource.h"
#include "platform/ui/Application.h"
#include "platform/ui/EnterKey.h"

#include <memory>

namespace zelta {

// ---- shared routines of the browse and record forms

Permissoes LePermissoes() {
    // Made for each call; the unique_ptr frees the query when the function returns, even when open
    // throws.
    auto q = std::make_unique<db::Query>();
    q->setDatabaseName(QStringLiteral("Data_Base"));
    // NVL turns a setting the server leaves null into 0, and only the exact value 1 counts as a
    // restriction, so any other number also permits.
    q->sql().add(QStringLiteral("SELECT NVL(zelta.pkg_zelta.get_NO_INSERT,0) NO_INSERT, "
                                "NVL(zelta.pkg_zelta.get_NO_UPDATE,0) NO_UPDATE, "
                                "NVL(zelta.pkg_zelta.get_NO_DELETE,0) NO_DELETE from DUAL"));
    q->open();
    Permissoes p;
    p.NO_Insert = q->fieldByName(QStringLiteral("NO_INSERT")).asInteger() == 1;
    p.NO_Update = q->fieldByName(QStringLiteral("NO_UPDATE")).asInteger() == 1;
    p.NO_Delete = q->fieldByName(QStringLiteral("NO_DELETE")).asInteger() == 1;
    return p;
}

// Example: the name a"b becomes "a""b". A quoted name is matched by the database exactly as
// written, case included.
QString quoteFieldName(const QString& field) {
    QString inner = field;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

void TrocaOrdenacao(db::SqlStrings& sql, bool addWhereMarker, const QString& orderBy) {
    const QString orderMarker = QString::fromLatin1(kOrderByMarker);
    // The search runs from the end, so only the last marker line counts. With no marker nothing is
    // removed and the new sort is simply appended. Example: [SELECT..., WHERE marker, where x,
    // ORDER marker, ORDER BY "A"] with orderBy ORDER BY "B" keeps its first three lines, then gets
    // the marker and ORDER BY "B".
    for (int i = sql.count() - 1; i >= 0; --i) {
        if (!sql[i].contains(orderMarker)) continue;
        while (sql.count() > i)
            sql.removeAt(sql.count() - 1);
        break;
    }
    // The callers decide this from the whole text before the cut, so a statement that already
    // holds a WHERE marker does not get a second one.
    if (addWhereMarker) sql.add(QString::fromLatin1(kWhereMarker));
    sql.add(orderMarker);
    sql.add(orderBy);
}

void CopiaCriterios(db::Query& source, db::Query& target) {
    // Closing and reopening the target drops its rows, so a copy replaces the target's criteria
    // rather than adding to them.
    target.close();
    target.open();
    // The source is left at its end, past its last row.
    source.first();
    while (!source.eof()) {
        target.append();
        // Both queries in the calls here are made by setupCriteriaTable, so the positions line up
        // column for column.
        for (int i = 0; i < source.fieldCount() && i < target.fieldCount(); ++i)
            target.fields(i).setValue(source.fields(i).value());
        source.next();
        target.post();
    }
}

// ---- form

TF_EntryGrid5::TF_EntryGrid5(QWidget* owner) : ui::Form(owner), m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("F_EntryGrid5"));
    setCaption(QStringLiteral("EntryGrid5"));
    setFont(formFont());
    resize(619, 323);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    // The toolbar strip sits in a 41-pixel panel above a client area that takes all the remaining
    // height (stretch 1).
    Template_Panel1 = new ui::Panel(this, QStringLiteral("Template_Panel1"));
    Template_Panel1->setFixedHeight(41);
    const ToolbarStrip strip = buildToolbarStrip(Template_Panel1);
    Panel_ToolBar = strip.panel;
    Panel_TopToolBar = strip.top;
    ToolBar1 = strip.bar;
    Bevel_Panel = strip.bevel;
    Template_Panel1->stack()->addWidget(Panel_ToolBar);
    Template_Panel1->stack()->addStretch();
    m_layout->addWidget(Template_Panel1);
    auto* client = new QWidget(this);
    m_client = new QVBoxLayout(client);
    m_client->setContentsMargins(0, 0, 0, 0);
    m_client->setSpacing(0);
    m_layout->addWidget(client, 1);

    using K = ToolButtonKind;
    Template_Separator1 = ToolBar1->addSeparator(QStringLiteral("Template_Separator1"), 5);
    B_Novo =
        addToolButton(ToolBar1, "B_Novo", K::Novo, QStringLiteral("Cria um novo registro"), false);
    B_Altera = addToolButton(ToolBar1, "B_Altera", K::Altera,
                             QStringLiteral("Altera o registro corrente"));
    B_Exclui = addToolButton(ToolBar1, "B_Exclui", K::Exclui,
                             QStringLiteral("Exclui o registro corrente"));
    Template_Separator2 = ToolBar1->addDivider(QStringLiteral("Template_Separator2"), 8);
    B_Localiza = addToolButton(ToolBar1, "B_Localiza", K::Localiza,
                               QStringLiteral("Localiza um registro"), false);
    B_Pesquisa_Principal = addToolButton(ToolBar1, "B_Pesquisa_Principal", K::Pesquisa,
                                         QStringLiteral("Localiza um registro"), false);
    B_Pesquisa_Principal->setVisible(false);
    B_Filtro = addToolButton(ToolBar1, "B_Filtro", K::Filtro, QStringLiteral("Filtra os dados"));
    B_Print = addToolButton(ToolBar1, "B_Print", K::Imprime,
                            QStringLiteral("Imprime relatório de conferência"));
    Template_Separator3 = ToolBar1->addDivider(QStringLiteral("Template_Separator3"), 8);
    B_Sair = addToolButton(ToolBar1, "B_Sair", K::Sair, QStringLiteral("Fechar a janela"));

    PopupMenu1 = new ui::PopupMenu(this, QStringLiteral("PopupMenu1"));
    Novo1 = PopupMenu1->addItem(QStringLiteral("Novo1"), QStringLiteral("&Novo"),
                                QKeySequence(Qt::Key_Insert));
    // Two sequences, so Alt with either the main Return key or the keypad Enter opens the change.
    Altera1 = PopupMenu1->addItem(QStringLiteral("Altera1"), QStringLiteral("&Altera"),
                                  QList<QKeySequence>{QKeySequence(Qt::ALT | Qt::Key_Return),
                                                      QKeySequence(Qt::ALT | Qt::Key_Enter)});
    Exclui1 = PopupMenu1->addItem(QStringLiteral("Exclui1"), QStringLiteral("&Exclui"),
                                  QKeySequence(Qt::CTRL | Qt::Key_Delete));
    PopupMenu1->addSeparatorItem(QStringLiteral("N1"));
    Filtro1 = PopupMenu1->addItem(QStringLiteral("Filtro1"), QStringLiteral("&Filtro"),
                                  QKeySequence(Qt::CTRL | Qt::Key_F));
    Imprime1 = PopupMenu1->addItem(QStringLiteral("Imprime1"), QStringLiteral("&Imprime"),
                                   QKeySequence(Qt::CTRL | Qt::Key_P));
    PopupMenu1->addSeparatorItem(QStringLiteral("N2"));
    Sair1 = PopupMenu1->addItem(QStringLiteral("Sair1"), QStringLiteral("&Sair"),
                                QKeySequence(Qt::ALT | Qt::Key_F4));
    PopupMenu1->attachTo(this);

    MainTable = new db::Query(this);
    MainTable->setObjectName(QStringLiteral("MainTable"));
    MainTable->setDatabaseName(QStringLiteral("Data_Base"));
    // With cached updates, the edits stay in MainTable until they are applied through
    // UPD_MainTable, whose statements a descendant supplies.
    MainTable->setCachedUpdates(true);
    UPD_MainTable = new db::UpdateSql(this);
    UPD_MainTable->setObjectName(QStringLiteral("UPD_MainTable"));
    MainTable->setUpdateObject(UPD_MainTable);
    DS_MainTable = new db::DataSource(this);
    DS_MainTable->setObjectName(QStringLiteral("DS_MainTable"));
    DS_MainTable->setDataSet(MainTable);

    Q_Criterio_Filtro2 = new db::Query(this);
    Q_Criterio_Filtro2->setObjectName(QStringLiteral("Q_Criterio_Filtro2"));
    Upd_Criterio = new db::UpdateSql(this);
    Upd_Criterio->setObjectName(QStringLiteral("Upd_Criterio"));
    // The form keeps its own copy of the filter criteria, with the same columns as the dialog's
    // table, so the criteria outlive each filter dialog.
    setupCriteriaTable(*Q_Criterio_Filtro2, *Upd_Criterio);

    siLang_F_EntryGrid5 = new i18n::Translator(this, mainLangDispatcher());
    siLang_F_EntryGrid5->setObjectName(QStringLiteral("siLang_F_EntryGrid5"));
    // Each button and the menu item that runs it read the same caption.
    const std::pair<const char*, K> captions[] = {
        {"B_Novo", K::Novo},         {"B_Altera", K::Altera}, {"B_Exclui", K::Exclui},
        {"B_Localiza", K::Localiza}, {"B_Filtro", K::Filtro}, {"B_Print", K::Imprime},
        {"B_Sair", K::Sair},         {"Novo1", K::Novo},      {"Altera1", K::Altera},
        {"Exclui1", K::Exclui},      {"Filtro1", K::Filtro},  {"Imprime1", K::Imprime},
        {"Sair1", K::Sair}};
    for (const auto& [component, kind] : captions)
        translateCaption(siLang_F_EntryGrid5, QString::fromLatin1(component), kind);
    // IDS_0 is the title prefix that B_PrintClick reads for the report.
    siLang_F_EntryGrid5->addString(
        QStringLiteral("IDS_0"),
        {QStringLiteral("Listagem "), QStringLiteral("Listado"), QStringLiteral("Report")});
    siLang_F_EntryGrid5->apply();

    // Bindings of the base; a descendant rebinds the ones it extends.
    B_Altera->OnClick = [this](QObject* s) { B_AlteraClick(s); };
    B_Exclui->OnClick = [this](QObject* s) { B_ExcluiClick(s); };
    B_Localiza->OnClick = [this](QObject* s) { B_LocalizaClick(s); };
    B_Filtro->OnClick = [this](QObject* s) { B_FiltroClick(s); };
    B_Print->OnClick = [this](QObject* s) { B_PrintClick(s); };
    B_Sair->OnClick = [this](QObject* s) { B_SairClick(s); };
    // The menu items click their buttons, so a descendant that rebinds a button's OnClick changes
    // the menu item too.
    Novo1->OnClick = [this](QObject* s) { Novo1Click(s); };
    Altera1->OnClick = [this](QObject* s) { Altera1Click(s); };
    Exclui1->OnClick = [this](QObject* s) { Exclui1Click(s); };
    Filtro1->OnClick = [this](QObject* s) { Filtro1Click(s); };
    Imprime1->OnClick = [this](QObject* s) { Imprime1Click(s); };
    Sair1->OnClick = [this](QObject* s) { Sair1Click(s); };
    MainTable->afterOpen = [this](db::Query& q) { MainTableAfterOpen(q); };
    MainTable->afterPost = [this](db::Query& q) { MainTableAfterPost(q); };
    MainTable->afterDelete = [this](db::Query& q) { MainTableAfterDelete(q); };
    // A list that could not be read again (a sort, a filter or a refresh the
    // server refused) is left closed: nothing on it can then be changed,
    // deleted or printed. Through the data source, so the query's own events
    // stay free for the descendants.
    connect(DS_MainTable, &db::DataSource::stateChanged, this, [this] {
        if (!MainTable->active()) Ativa_Desativa_Botoes();
    });
    OnClose = [this](QObject* s, ui::CloseAction& a) { FormClose(s, a); };
    OnCreate = [this](QObject* s) { FormCreate(s); };
    OnDestroy = [this](QObject* s) { FormDestroy(s); };
    OnKeyPress = [this](QObject* s, QChar& k) { FormKeyPress(s, k); };
    OnShow = [this](QObject* s) { FormShow(s); };
}

TF_EntryGrid5::~TF_EntryGrid5() {
    // The queries may outlive the handlers bound to this form otherwise.
    MainTable->afterOpen = nullptr;
    MainTable->afterPost = nullptr;
    MainTable->afterDelete = nullptr;
    disconnect(DS_MainTable, nullptr, this, nullptr);
}

void TF_EntryGrid5::FormCreate(QObject*) {}

void TF_EntryGrid5::FormShow(QObject*) {
    // Opened here so that B_FiltroClick can copy from it; FormClose closes it again.
    Q_Criterio_Filtro2->open();
    // Pending events are handled before the two server queries that follow.
    ui::Application::processMessages();
    // The permissions are read at every show, so a change on the server takes effect the next time
    // the form is shown.
    const Permissoes p = LePermissoes();
    NO_Insert = p.NO_Insert;
    NO_Update = p.NO_Update;
    NO_Delete = p.NO_Delete;
    MainTable->open();
    // Runs after the flags are set, so the buttons follow the permissions just read.
    Ativa_Desativa_Botoes();
}

void TF_EntryGrid5::FormClose(QObject*, ui::CloseAction&) {
    Q_Criterio_Filtro2->close();
}

void TF_EntryGrid5::FormDestroy(QObject*) {
    MainTable->close();
}

void TF_EntryGrid5::Ativa_Desativa_Botoes() {
    // Example: with NO_Delete set and an open, non-empty list, Altera and Print are enabled but
    // Exclui is not; a closed or empty list disables all three.
    B_Novo->setEnabled(!NO_Insert);
    const bool hasRows = MainTable->active() && !MainTable->isEmpty();
    // A hidden button keeps whatever state it had.
    if (!B_Altera->isHidden()) B_Altera->setEnabled(hasRows);
    if (!B_Exclui->isHidden()) B_Exclui->setEnabled(hasRows && !NO_Delete);
    if (!B_Print->isHidden()) B_Print->setEnabled(hasRows);
    // isEnabledTo(nullptr) is false when the button or any of its parents was disabled. Each menu
    // item therefore follows its button, a hidden button's kept state included.
    Novo1->setEnabled(B_Novo->isEnabledTo(nullptr));
    Altera1->setEnabled(B_Altera->isEnabledTo(nullptr));
    Exclui1->setEnabled(B_Exclui->isEnabledTo(nullptr));
    Imprime1->setEnabled(B_Print->isEnabledTo(nullptr));
}

void TF_EntryGrid5::MainTableAfterOpen(db::Query&) {
    Ativa_Desativa_Botoes();
}
void TF_EntryGrid5::MainTableAfterPost(db::Query&) {
    Ativa_Desativa_Botoes();
}
void TF_EntryGrid5::MainTableAfterDelete(db::Query&) {
    Ativa_Desativa_Botoes();
}

void TF_EntryGrid5::CliqueTitulo(ui::DBGridColumn& Column) {
    ui::CursorGuard cursor;
    // Example: a click on the NOME column rewrites the sort to ORDER BY "NOME" and reopens the
    // query; a grid with no data source or no data set changes nothing.
    const QString field = Column.fieldName();
    db::DataSource* source = Column.grid()->dataSource();
    db::Query* query = source ? source->dataSet() : nullptr;
    if (!query) return;
    // Checked before TrocaOrdenacao cuts the tail, so a WHERE marker anywhere in the text counts.
    const bool hasWhere = query->sql().text().contains(QString::fromLatin1(kWhereMarker));
    TrocaOrdenacao(query->sql(), !hasWhere, QStringLiteral("ORDER BY ") + quoteFieldName(field));
    query->open();
}

void TF_EntryGrid5::CliqueTituloCxGrid(ui::GridTableView* pGrid, ui::GridColumn*) {
    ui::CursorGuard cursor;
    // The view is the form's own component of that name.
    auto* view = pGrid ? findChild<ui::GridTableView*>(pGrid->objectName()) : nullptr;
    if (!view)
        throw Exception(QStringLiteral("Componente %1 não encontrado")
                            .arg(pGrid ? pGrid->objectName() : QString()));
    ui::GridColumn* focused = view->controller().focusedColumn();
    db::DataSource* source = view->dataController().dataSource();
    db::Query* query = source ? source->dataSet() : nullptr;
    if (!focused || !query) return;
    // A column shown ascending is re-sorted DESC; a column shown descending or unsorted gets ASC.
    const QString direction = IIF(focused->sortOrder() == ui::SortOrder::Ascending,
                                  QStringLiteral("DESC"), QStringLiteral("ASC"))
                                  .toString();
    const bool hasWhere = query->sql().text().contains(QString::fromLatin1(kWhereMarker));
    TrocaOrdenacao(query->sql(), !hasWhere,
                   QStringLiteral("ORDER BY ") + quoteFieldName(focused->fieldName()) +
                       QLatin1Char(' ') + direction);
    query->open();
}

void TF_EntryGrid5::B_FiltroClick(QObject*) {
    // The dialog lives only for this click: Release destroys it and clears the pointer on every
    // exit, exceptions included.
    F_FiltroGlobal2 = ui::Form::create<TF_FiltroGlobal2>(this);
    struct Release {
        QPointer<TF_FiltroGlobal2>& dialog;
        ~Release() {
            ui::Form::destroyForm(dialog.data());
            dialog = nullptr;
        }
    } release{F_FiltroGlobal2};
    // The dialog starts with the criteria kept from the last accepted filter.
    CopiaCriterios(*Q_Criterio_Filtro2, *F_FiltroGlobal2->Q_Criterio);
    F_FiltroGlobal2->Filtro(*MainTable);
    // The pointer is tested again because the QPointer empties if the dialog is destroyed while it
    // is modal. The criteria are kept only when the dialog reports OK, so a cancel or a refused
    // criterion leaves the previous set.
    if (F_FiltroGlobal2 && F_FiltroGlobal2->OK)
        CopiaCriterios(*F_FiltroGlobal2->Q_Criterio, *Q_Criterio_Filtro2);
}

void TF_EntryGrid5::B_PrintClick(QObject*) {
    // Nothing is printed when the descendant set no grid. When several are set, Grid comes first,
    // then cxGridTV, then cxGridBandTV.
    if (!Grid && !cxGridTV && !cxGridBandTV) return;
    F_Listagem5 = new TF_Listagem5(ui::Application::current());
    // Deletes the report and clears its pointer on every exit, including an exception in
    // CriaRelatorio or Preview.
    struct Free {
        ~Free() {
            delete F_Listagem5;
            F_Listagem5 = nullptr;
        }
    } freeReport;
    if (Grid)
        F_Listagem5->CriaRelatorio(Grid);
    else if (cxGridTV)
        F_Listagem5->CriaRelatorio(cxGridTV);
    else
        F_Listagem5->CriaRelatorio(cxGridBandTV);
    // The title is the IDS_0 text followed by the form's caption; for example, the Portuguese text
    // and the caption Clientes give "Listagem Clientes".
    F_Listagem5->QRLabel1->setCaption(siLang_F_EntryGrid5->string(QStringLiteral("IDS_0")) +
                                      caption());
    F_Listagem5->Preview();
}

void TF_EntryGrid5::FormKeyPress(QObject*, QChar& Key) {
    ui::enterKeyNavigation(*this, Key, ui::EnterPassNone);
}

void TF_EntryGrid5::B_LocalizaClick(QObject*) {
    setActiveControl(nullptr);
}
void TF_EntryGrid5::B_SairClick(QObject*) {
    closeForm();
}
void TF_EntryGrid5::B_AlteraClick(QObject*) {}
void TF_EntryGrid5::B_ExcluiClick(QObject*) {}

// Each menu item clicks its button, so whatever OnClick the button holds at that moment runs.
void TF_EntryGrid5::Novo1Click(QObject*) {
    B_Novo->click();
}
void TF_EntryGrid5::Altera1Click(QObject*) {
    B_Altera->click();
}
void TF_EntryGrid5::Exclui1Click(QObject*) {
    B_Exclui->click();
}
void TF_EntryGrid5::Filtro1Click(QObject*) {
    B_Filtro->click();
}
void TF_EntryGrid5::Imprime1Click(QObject*) {
    B_Print->click();
}
void TF_EntryGrid5::Sair1Click(QObject*) {
    B_Sair->click();
}

} // namespace zelta

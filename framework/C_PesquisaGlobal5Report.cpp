/*
 * The report lookup dialog: it wraps a caller's statement as a subquery, shows its rows in a grid,
 * and returns either the chosen row or the chosen values of the ticked rows. The caller fills
 * parametrosPesquisa and calls Open, which builds the controls on first use, opens the bare
 * statement to learn its fields, lays them out in the columns and shows the form modally. Showing
 * the form runs a search through B_Localiza. That search rebuilds the statement with the search
 * bar's condition and the active/inactive filter, binds the search value and reopens the query.
 * The ticks live only in the query's cache, in its SEL column. Open and a cancelled close both
 * reset the parameters, so every call must set them anew.
 */
#include "framework/C_PesquisaGlobal5Report.h"

#include "data/U_Datamodule_Library.h"
#include "framework/C_Global_Form5.h"
#include "platform/db/DataSource.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSql.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Application.h"
#include "platform/ui/DataSetModel.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridTableView.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/SpeedButton.h"
#include "platform/ui/ToolBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelta {

namespace {

// trocaCondicao replaces everything from the WHERE marker up to the ORDER BY marker, so both
// markers must stay in instrucao's list, in this order.
const QString kMarcaWhere = QStringLiteral("/* Clausula WHERE */");
const QString kMarcaOrderBy = QStringLiteral("/* Clausula ORDER BY */");
// The field that holds a row's tick; "1" means ticked, and it is always compared as text.
const QString kSel = QStringLiteral("SEL");
constexpr int kColunas = 10; // the check box column and nine text columns
// The check box column's width, set again after ajustaLarguras so that the automatic widths never
// touch it.
constexpr int kLarguraMarca = 41;

// The pictures of the three marking buttons: every box ticked, none, and
// half of them the other way round.
QIcon iconeMarca(int tipo) {
    // Draws two 8x8 boxes on a transparent 16x16 picture, the second moved 5 pixels right and down
    // so that it overlaps the first.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    auto caixa = [&](const QRect& r, bool marcada) {
        p.setPen(QPen(QColor(0x33, 0x33, 0x66), 1));
        p.setBrush(Qt::white);
        p.drawRect(r);
        if (!marcada) return;
        p.setPen(QPen(QColor(0x00, 0x00, 0x80), 1.6));
        p.drawLine(QPointF(r.left() + 1.5, r.center().y()),
                   QPointF(r.center().x(), r.bottom() - 1.5));
        p.drawLine(QPointF(r.center().x(), r.bottom() - 1.5),
                   QPointF(r.right() - 1, r.top() + 1.5));
    };
    // tipo 0 ticks both boxes, tipo 1 ticks neither, and tipo 2 ticks only the first, which gives
    // the "half the other way round" picture.
    caixa(QRect(1, 1, 8, 8), tipo != 1);
    caixa(QRect(6, 6, 8, 8), tipo == 0);
    return QIcon(pm);
}

// Draws the rows in their colours and the SEL column as check boxes.
class DesenhoLinhas : public QStyledItemDelegate {
public:
    // The form is the delegate's parent, so the delegate lives as long as the form does.
    explicit DesenhoLinhas(TF_PesquisaGlobal5Report* form)
        : QStyledItemDelegate(form), m_form(form) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const auto* model = qobject_cast<const ui::DataSetModel*>(index.model());
        // The view's row is mapped to the dataset record, so colours and ticks follow the record
        // and not the row's place on screen; a model of another kind falls back to the row itself.
        const int record = model ? model->recordOf(index.row()) : index.row();
        const bool selecionada = opt.state & QStyle::State_Selected;
        const QColor texto = m_form->corDoTexto(record, selecionada);
        // Selected rows get a fixed highlight colour; their text colour still comes from
        // corDoTexto, which returns white for them.
        opt.palette.setBrush(QPalette::Highlight, TF_PesquisaGlobal5Report::kCorSelecionada);
        opt.palette.setColor(QPalette::HighlightedText, texto);
        opt.palette.setColor(QPalette::Text, texto);
        const bool marca = index.column() == 0;
        // Column 0 shows no raw SEL text: only the check box drawn below appears in it.
        if (marca) opt.text.clear();
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
        if (!marca) return;
        QStyleOptionButton caixa;
        const int lado = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w);
        // Centres a square as wide as the style's indicator in the cell; for example, a cell
        // centred at (20, 10) with lado 13 gives a box at (14, 4), 13 by 13.
        caixa.rect =
            QRect(opt.rect.center().x() - lado / 2, opt.rect.center().y() - lado / 2, lado, lado);
        caixa.state = QStyle::State_Enabled |
                      (m_form->marcada(record) ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &caixa, painter, w);
    }

private:
    TF_PesquisaGlobal5Report* m_form;
};

} // namespace

const QColor TF_PesquisaGlobal5Report::kCorSelecionada = QColor(10, 36, 106);

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget* owner) : ui::Form(owner) {
    setObjectName(QStringLiteral("F_PesquisaGlobal5Report"));
    setCaption(QStringLiteral("Pesquisa "));
    setFont(formFont());
    setClientSize(526, 380);
    // Creation only resets the search parameters to their defaults.
    OnCreate = [this](QObject* s) { FormCreate(s); };
    // The texts are there from the start (a caller may drive the language);
    // they reach the controls when these are made.
    siLang_F_PesquisaGlobal5Report = new i18n::Translator(this, mainLangDispatcher());
    siLang_F_PesquisaGlobal5Report->setObjectName(QStringLiteral("siLang_F_PesquisaGlobal5Report"));
    auto* t = siLang_F_PesquisaGlobal5Report;
    t->addCaption(
        QStringLiteral("F_PesquisaGlobal5Report"),
        {QStringLiteral("Pesquisa "), QStringLiteral("Búsqueda "), QStringLiteral("Search ")});
    // Adds the texts of the shared tool bar, search bar and menus to the same translator.
    traduzComponentes(t);
    t->addCaption(QStringLiteral("chkAtivos"),
                  {QStringLiteral("Ativos"), QStringLiteral("Activos"), QStringLiteral("Active")});
    t->addCaption(
        QStringLiteral("chkInativos"),
        {QStringLiteral("Inativos"), QStringLiteral("Inactivos"), QStringLiteral("Inactive")});
    t->addHint(QStringLiteral("b_SelecionarTodos"),
               {QStringLiteral("Selecionar Todos"), QStringLiteral("Seleccionar Todos"),
                QStringLiteral("Select all")});
    t->addHint(QStringLiteral("b_DesmarcarTodos"),
               {QStringLiteral("Desmarcar Todos"), QStringLiteral("Desmarcar Todos"),
                QStringLiteral("Clear all")});
    t->addHint(QStringLiteral("b_InverterSelecao"),
               {QStringLiteral("Inverter Seleção"), QStringLiteral("Invertir Selección"),
                QStringLiteral("Invert selection")});
    t->addString(QStringLiteral("IDS_SITUACAO"),
                 {QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"),
                  QStringLiteral("Informe una de las situaciones, \"Activo\" o \"Inactivo\" !"),
                  QStringLiteral("Choose one of the states, \"Active\" or \"Inactive\"!")});
    // Applies the texts to whatever exists so far; criaControles applies them again once the
    // controls exist.
    t->apply();
    // Made at load and seldom opened: the controls wait for the first Open.
    buildLater([this] { criaControles(); });
}

// The order matters: the bars go first so they sit at the top of the layout, the grid's cell area
// must exist before criaMenus, and the texts are applied only after every named control is made.
void TF_PesquisaGlobal5Report::criaControles() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    criaBarras(this, layout);

    pnlMultiplasSelecao = new ui::Panel(this, QStringLiteral("pnlMultiplasSelecao"));
    auto* marcas = new QHBoxLayout();
    marcas->setContentsMargins(4, 2, 4, 2);
    marcas->setSpacing(2);
    pnlMultiplasSelecao->stack()->addLayout(marcas);
    auto botaoMarca = [&](const char* nome, int tipo, const QString& dica) {
        auto* b = new QToolButton(pnlMultiplasSelecao);
        b->setObjectName(QString::fromLatin1(nome));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIcon(iconeMarca(tipo));
        b->setToolTip(dica);
        marcas->addWidget(b);
        return b;
    };
    // The second argument picks the iconeMarca picture: 0 all ticked, 1 none, 2 inverted.
    b_SelecionarTodos = botaoMarca("b_SelecionarTodos", 0, QStringLiteral("Selecionar Todos"));
    b_DesmarcarTodos = botaoMarca("b_DesmarcarTodos", 1, QStringLiteral("Desmarcar Todos"));
    b_InverterSelecao = botaoMarca("b_InverterSelecao", 2, QStringLiteral("Inverter Seleção"));
    marcas->addStretch();
    layout->addWidget(pnlMultiplasSelecao);

    // The query is made here, so nothing may touch Query before ensureBuilt has run.
    Query = new db::Query(this);
    Query->setObjectName(QStringLiteral("Query"));
    Query->setDatabaseName(QStringLiteral("Data_Base"));
    // The marks are edits of the cache only: the update object is empty, and
    // nothing is ever applied.
    UPD_Query = new db::UpdateSql(this);
    UPD_Query->setObjectName(QStringLiteral("UPD_Query"));
    // Cached updates let poeMarca edit and post the SEL value without writing anything back.
    Query->setCachedUpdates(true);
    Query->setUpdateObject(UPD_Query);
    DataSource1 = new db::DataSource(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->setDataSet(Query);

    cxGrid1 = new QWidget(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    auto* gridLayout = new QVBoxLayout(cxGrid1);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    cxGrid1DBTableView1 = new ui::GridTableView(cxGrid1);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    // Cells are never edited in place: the marks change by click, Space and
    // the marking buttons.
    cxGrid1DBTableView1->setEditing(false);
    // Column 0 is the tick column, and it is bound to a field only in multiple choice.
    grdColunSelecionado = cxGrid1DBTableView1->createColumn(QStringLiteral("grdColunSelecionado"));
    grdColunSelecionado->setWidth(kLarguraMarca);
    // The nine text columns take the names Column2 to Column10, which are their column numbers
    // counted from 1.
    for (int i = 0; i < 9; ++i) {
        colunasTexto[static_cast<size_t>(i)] = cxGrid1DBTableView1->createColumn(
            QStringLiteral("cxGrid1DBTableView1Column%1").arg(i + 2));
        colunasTexto[static_cast<size_t>(i)]->setEditing(false);
    }
    // Hidden and bound to the active field in Open; corDoTexto reads it only to pick a row's
    // colour.
    grdAtivo = cxGrid1DBTableView1->createColumn(QStringLiteral("grdAtivo"));
    grdAtivo->setVisible(false);
    QFont titulo = cxGrid1DBTableView1->site()->horizontalHeader()->font();
    titulo.setBold(true);
    cxGrid1DBTableView1->site()->horizontalHeader()->setFont(titulo);
    cxGrid1DBTableView1->site()->setItemDelegate(new DesenhoLinhas(this));
    cxGrid1DBTableView1->dataController().setDataSource(DataSource1);
    // Lets eventFilter catch Space on the grid's cell area.
    cxGrid1DBTableView1->site()->installEventFilter(this);
    gridLayout->addWidget(cxGrid1DBTableView1);
    layout->addWidget(cxGrid1, 1);

    pnlAtivo = new ui::Panel(this, QStringLiteral("pnlAtivo"));
    auto* situacoes = new QHBoxLayout();
    situacoes->setContentsMargins(8, 3, 8, 3);
    situacoes->setSpacing(16);
    pnlAtivo->stack()->addLayout(situacoes);
    chkAtivos = new QCheckBox(QStringLiteral("Ativos"), pnlAtivo);
    chkAtivos->setObjectName(QStringLiteral("chkAtivos"));
    chkInativos = new QCheckBox(QStringLiteral("Inativos"), pnlAtivo);
    chkInativos->setObjectName(QStringLiteral("chkInativos"));
    situacoes->addWidget(chkAtivos);
    situacoes->addWidget(chkInativos);
    situacoes->addStretch();
    layout->addWidget(pnlAtivo);

    // Enter in the grid area chooses, and the grid area pops up the form's menu.
    criaMenus(this, cxGrid1DBTableView1->site());

    // Applied again now that every control named in the translator exists.
    siLang_F_PesquisaGlobal5Report->apply();

    B_OK->OnClick = [this](QObject* s) { B_OKClick(s); };
    B_Cancela->OnClick = [this](QObject* s) { B_CancelaClick(s); };
    B_Localiza->OnClick = [this](QObject* s) { B_LocalizaClick(s); };
    OK1->OnClick = [this](QObject* s) { OK1Click(s); };
    Cancela1->OnClick = [this](QObject* s) { Cancela1Click(s); };
    Pesquisar1->OnClick = [this](QObject* s) { Pesquisar1Click(s); };
    Localizar1->OnClick = [this](QObject* s) { Localizar1Click(s); };
    connect(Word_Search, &QLineEdit::textChanged, this, [this] {
        ui::Application::run(Word_Search, [this] { Word_SearchChange(Word_Search); });
    });
    connect(chkAtivos, &QCheckBox::clicked, this,
            [this] { ui::Application::run(chkAtivos, [this] { chkAtivosClick(chkAtivos); }); });
    connect(chkInativos, &QCheckBox::clicked, this, [this] {
        ui::Application::run(chkInativos, [this] { chkInativosClick(chkInativos); });
    });
    // Pairs each marking button with its handler so that the three connections share one loop.
    const std::pair<QToolButton*, void (TF_PesquisaGlobal5Report::*)(QObject*)> botoes[] = {
        {b_SelecionarTodos, &TF_PesquisaGlobal5Report::b_SelecionarTodosClick},
        {b_DesmarcarTodos, &TF_PesquisaGlobal5Report::b_DesmarcarTodosClick},
        {b_InverterSelecao, &TF_PesquisaGlobal5Report::b_InverterSelecaoClick}};
    for (const auto& [b, handler] : botoes)
        connect(b, &QToolButton::clicked, this, [this, b = b, handler = handler] {
            ui::Application::run(b, [&] { (this->*handler)(b); });
        });
    // A double-click on any cell chooses the current row.
    cxGrid1DBTableView1->OnCellDblClick = [this](ui::GridTableView* v, ui::GridColumn*, int) {
        cxGrid1DBTableView1DblClick(v);
    };
    // Only clicks in the tick column toggle a mark; clicks on other columns just move the cursor.
    cxGrid1DBTableView1->OnCellClick = [this](ui::GridTableView*, ui::GridColumn* c, int record) {
        if (c == grdColunSelecionado) grdColunSelecionadoClick(record);
    };
    OnShow = [this](QObject* s) { FormShow(s); };
    OnClose = [this](QObject* s, ui::CloseAction& a) { FormCloseQuery(s, a); };
    // The search box has the focus when the form first shows.
    setActiveControl(Word_Search);
}

void TF_PesquisaGlobal5Report::FormCreate(QObject*) {
    resetaParametros();
}

// Runs after every Open and after a cancelled close: ResultField 1, DefaultField 2 (the second
// searchable column), single choice, and no active field.
void TF_PesquisaGlobal5Report::resetaParametros() {
    TParametrosPesquisa& p = parametrosPesquisa;
    p.utilizaMultiplasSelecao = false;
    p.nomeCampoAtivo.clear();
    p.ResultField = 1;
    p.DefaultField = 2;
    p.DefaultOperator = 3; // "Contendo"
    p.Style = pgWordSearch;
    p.Sql.clear();
    p.EscondeCheckAtivoInativo = false;
}

// With no search, the markers are just comments, so the wrapped statement returns every row of the
// caller's statement.
QStringList TF_PesquisaGlobal5Report::instrucao() const {
    // The caller's statement stays one entry, whatever lines and comments
    // it holds: its line breaks are kept, so a "--" comment ends where the
    // caller ended it.
    return {QStringLiteral("SELECT T.*  FROM ("), parametrosPesquisa.Sql, QStringLiteral(") T "),
            kMarcaWhere, kMarcaOrderBy};
}

// Returns nothing on cancel or failure, and otherwise a list that may be empty when OK is pressed
// over an empty grid.
std::optional<QStringList> TF_PesquisaGlobal5Report::Open() {
    ensureBuilt();
    // A caller learns of a failure here only by getting nothing back.
    try {
        TParametrosPesquisa& p = parametrosPesquisa;
        m_multipla = p.utilizaMultiplasSelecao;
        pnlMultiplasSelecao->setVisible(m_multipla);
        grdColunSelecionado->setVisible(m_multipla);
        // Any mention of ATIVO anywhere in the statement, even inside a longer name, makes ATIVO
        // the active field, unless the caller has named one.
        if (p.nomeCampoAtivo.isEmpty() && p.Sql.toUpper().contains(QLatin1String("ATIVO")))
            p.nomeCampoAtivo = QStringLiteral("ATIVO");
        const bool ativo = !p.nomeCampoAtivo.isEmpty();
        pnlAtivo->setVisible(ativo);
        grdAtivo->setFieldName(ativo ? p.nomeCampoAtivo : QString());
        chkAtivos->setVisible(ativo && !p.EscondeCheckAtivoInativo);
        chkInativos->setVisible(ativo && !p.EscondeCheckAtivoInativo);
        // The first open is unfiltered, only to learn the fields for the columns and the search
        // list.
        Query->close();
        Query->sql().setLines(instrucao());
        Query->open();

        ComboBox1->clear();
        for (int i = 0; i < Query->fieldCount(); ++i)
            ComboBox1->addItem(Query->fields(i).fieldName());
        // Fields go to the columns in their order: from the check box column
        // on (the statement's first column is then SEL), or from the first
        // text column on.
        const int primeira = m_multipla ? 0 : 1;
        // For example, in single choice with fields ID, NOME and ATIVO (primeira = 1), columns 1
        // to 3 get ID, NOME and ATIVO, column 0 gets no field, and columns 4 to 9 stay empty.
        for (int c = 0; c < kColunas; ++c) {
            ui::GridColumn* coluna = c == 0 ? grdColunSelecionado : colunasTexto[c - 1];
            const int campo = c - primeira;
            const QString nome = c >= primeira && campo < Query->fieldCount()
                                     ? Query->fields(campo).fieldName()
                                     : QString();
            coluna->setFieldName(nome);
            coluna->setCaption(nome);
            // Text columns are shown again here because an earlier Open may have hidden them; the
            // tick column's visibility was set above.
            if (c > 0) coluna->setVisible(true);
        }
        if (ativo) {
            const int i = ComboBox1->findText(p.nomeCampoAtivo, Qt::MatchFixedString);
            if (i >= 0) ComboBox1->removeItem(i);
        }
        // The active column is the statement's last: with its name gone from
        // the list, the columns past the others are hidden, it among them.
        const int n = ComboBox1->count();
        // In the example above, ATIVO leaves n = 2, so columns 3 to 9 are hidden. In multiple
        // choice with SEL, ID, NOME and ATIVO, n = 3 (SEL is still listed), so columns 3 to 9 are
        // hidden, ATIVO among them.
        for (int c = m_multipla ? n : n + 1; c < kColunas; ++c)
            if (c > 0) colunasTexto[c - 1]->setVisible(false);
        if (m_multipla) grdColunSelecionado->setCaption(QString());
        // n still counts SEL in multiple choice, so up to three listed fields fit the grid by
        // themselves, and more get measured widths.
        cxGrid1DBTableView1->setColumnAutoWidth(n <= 3);
        if (n > 3) ajustaLarguras();
        if (m_multipla) {
            // SEL leaves the search list only after the width decision, so no one can search on
            // the tick column.
            const int i = ComboBox1->findText(kSel, Qt::MatchFixedString);
            if (i >= 0) ComboBox1->removeItem(i);
        }
        // Both defaults count from 1 over the lists as they now stand, so DefaultField 2 picks the
        // second searchable field.
        ComboBox1->setCurrentIndex(p.DefaultField.toInt() - 1);
        ComboBox2->setCurrentIndex(p.DefaultOperator.toInt() - 1);
        // Tag 1 tells FormShow to put the focus in the search box.
        setProperty("tag", 1);

        std::optional<QStringList> lista;
        if (showModal() == ui::mrOk) lista = resultado();
        // The query is closed on both outcomes, which throws away every tick kept in the cache.
        Query->close();
        resetaParametros();
        return lista;
    } catch (const std::exception&) {
        Query->close();
        resetaParametros();
        return std::nullopt;
    }
}

void TF_PesquisaGlobal5Report::ajustaLarguras() {
    // Each shown column as wide as its title or its widest text read so far.
    const QFontMetrics titulo(cxGrid1DBTableView1->site()->horizontalHeader()->font());
    const QFontMetrics celula(cxGrid1DBTableView1->site()->font());
    // Measures at most the first 500 rows read, so a large result is not scanned.
    const int linhas = std::min(Query->rowsRead(), 500);
    for (int c = 1; c < kColunas; ++c) {
        ui::GridColumn* coluna = colunasTexto[c - 1];
        db::Field* f = Query->findField(coluna->fieldName());
        if (!coluna->visible() || !f) continue;
        // 16 pixels of padding for the title and 12 for a cell, capped at 400; for example, a
        // 50-pixel title and a widest cell of 120 give max(66, 132) = 132.
        int largura = titulo.horizontalAdvance(coluna->caption()) + 16;
        for (int r = 0; r < linhas; ++r)
            largura =
                std::max(largura, celula.horizontalAdvance(Query->cellText(r, f->index())) + 12);
        coluna->setWidth(std::min(largura, 400));
    }
    grdColunSelecionado->setWidth(kLarguraMarca);
}

QStringList TF_PesquisaGlobal5Report::resultado() const {
    QStringList lista;
    // Checked first, because a closed or empty query has no current row to read.
    if (!temLinhas()) return lista; // OK over an empty grid chooses nothing
    auto linhaInteira = [&] {
        for (int i = 0; i < Query->fieldCount(); ++i)
            lista << Query->fields(i).asString();
    };
    // Single choice returns every field of the current row, as text.
    if (!m_multipla) {
        linhaInteira();
        return lista;
    }
    // With one row, that row is returned whole, ticked or not.
    if (Query->recordCount() == 1) {
        Query->first();
        linhaInteira();
        return lista;
    }
    // ResultField is used as a field position counted from 0, so the default 1 names the field
    // right after SEL. An out-of-range value or a missing SEL gives an empty list, and the ticked
    // rows are read in record order.
    const int campo = parametrosPesquisa.ResultField.toInt();
    db::Field* sel = Query->findField(kSel);
    if (!sel || campo < 0 || campo >= Query->fieldCount()) return lista;
    for (int r = 0; r < Query->recordCount(); ++r)
        if (Query->cellText(r, sel->index()) == QLatin1String("1"))
            lista << Query->cellText(r, campo);
    return lista;
}

bool TF_PesquisaGlobal5Report::temLinhas() const {
    return Query->active() && !Query->isEmpty();
}

// False when the query is closed, has no SEL field, or the record has not been read yet.
bool TF_PesquisaGlobal5Report::marcada(int record) const {
    db::Field* sel = Query->active() ? Query->findField(kSel) : nullptr;
    return sel && record >= 0 && record < Query->rowsRead() &&
           Query->cellText(record, sel->index()) == QLatin1String("1");
}

// Selected text is white, rows are black when there is no active filter, and otherwise a row is
// black only when its active field reads "1" and red in every other case, unread records included.
QColor TF_PesquisaGlobal5Report::corDoTexto(int record, bool selecionada) const {
    if (selecionada) return Qt::white;
    if (pnlAtivo->isHidden()) return Qt::black;
    db::Field* f = grdAtivo->field();
    const QString valor = f && record >= 0 && record < Query->rowsRead()
                              ? Query->cellText(record, f->index())
                              : QString();
    return valor == QLatin1String("1") ? Qt::black : Qt::red;
}

// Each showing starts with only Ativos ticked and runs one search, during which m_buscaAoMostrar
// is true.
void TF_PesquisaGlobal5Report::FormShow(QObject*) {
    if (property("tag").toInt() == 1) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        cxGrid1DBTableView1->setFocus();
    }
    chkInativos->setChecked(false);
    chkAtivos->setChecked(true);
    m_buscaAoMostrar = true;
    struct Fim {
        bool& b;
        // The destructor clears the flag even when the search throws.
        ~Fim() { b = false; }
    } fim{m_buscaAoMostrar};
    B_Localiza->click();
}

void TF_PesquisaGlobal5Report::FormCloseQuery(QObject*, ui::CloseAction&) {
    // On OK, Open still has to read the result, so only a cancel or other close resets the
    // parameters here.
    if (modalResult() != ui::mrOk) resetaParametros();
}

void TF_PesquisaGlobal5Report::Word_SearchChange(QObject*) {
    // The Locate button is enabled only while the search box holds text.
    B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

void TF_PesquisaGlobal5Report::B_LocalizaClick(QObject*) {
    const bool ativo = !pnlAtivo->isHidden();
    // With the active panel shown, at least one state must be ticked, or no search runs.
    if (ativo && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
        ui::messageDlg(siLang_F_PesquisaGlobal5Report->string(QStringLiteral("IDS_SITUACAO")),
                       ui::MessageKind::Information, ui::Buttons::Ok);
        return;
    }
    ui::CursorGuard ampulheta;
    QStringList linhas = instrucao();
    QString valor;
    QStringList condicao{condicaoPesquisa(valor)};
    // The filter is added only when exactly one box is ticked; for example, Ativos alone adds the
    // line AND, the quoted active field, = 1. Both boxes ticked add no filter.
    if (ativo && chkAtivos->isChecked() != chkInativos->isChecked())
        condicao << QStringLiteral("AND ") +
                        TF_PesquisaGlobal5::identificador(parametrosPesquisa.nomeCampoAtivo) +
                        (chkAtivos->isChecked() ? QStringLiteral(" = 1") : QStringLiteral(" = 0"));
    // The result is not checked, because instrucao always holds the WHERE marker.
    trocaCondicao(linhas, condicao);
    Query->close();
    Query->sql().setLines(linhas);
    // The search text is bound to the named parameter and is never put into the statement's text.
    Query->paramByName(TF_PesquisaGlobal5::kParametro).setAsString(valor);
    Query->open();

    const int linhasAchadas = Query->recordCount();
    // The search box keeps the last text typed; as the dialog shows, that
    // text only narrows the rows: the one row it may leave was chosen by no
    // one yet. (A caller's statement with one active row is chosen at once.)
    const bool textoGuardado = m_buscaAoMostrar && !Word_Search->text().trimmed().isEmpty();
    // No rows leaves the empty grid as it is, and more than one row puts the cursor on the first.
    if (linhasAchadas == 1 && !textoGuardado)
        B_OK->click();
    else if (linhasAchadas > 1)
        Query->first();
}

void TF_PesquisaGlobal5Report::chkAtivosClick(QObject*) {
    B_Localiza->click();
}
void TF_PesquisaGlobal5Report::chkInativosClick(QObject*) {
    B_Localiza->click();
}

// Writes the tick of the current record into the cache; the caller must position the query first.
void TF_PesquisaGlobal5Report::poeMarca(const QString& valor) {
    Query->edit();
    Query->fieldByName(kSel).setAsString(valor);
    Query->post();
}

void TF_PesquisaGlobal5Report::grdColunSelecionadoClick(int record) {
    // A click that arrives while the dialog is closing (the second half of
    // the double-click that chose) changes nothing.
    if (!m_multipla || !temLinhas() || modalResult() != ui::mrNone) return;
    if (record < 0 || record >= Query->rowsRead()) return;
    // RecNo counts from 1, and records count from 0.
    Query->setRecNo(record + 1);
    poeMarca(marcada(record) ? QStringLiteral("0") : QStringLiteral("1"));
}

bool TF_PesquisaGlobal5Report::eventFilter(QObject* watched, QEvent* e) {
    // Space with no modifier, in multiple choice only, toggles the current row, and the event is
    // consumed so the grid does not handle it.
    if (watched == cxGrid1DBTableView1->site() && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space &&
        static_cast<QKeyEvent*>(e)->modifiers() == Qt::NoModifier && m_multipla) {
        ui::Application::run(this, [this] { grdColunSelecionadoClick(Query->recNo() - 1); });
        return true;
    }
    return ui::Form::eventFilter(watched, e);
}

void TF_PesquisaGlobal5Report::cxGrid1DBTableView1DblClick(QObject*) {
    // In multiple choice the double-clicked row is ticked before OK, so resultado includes it
    // among the marked rows.
    if (!temLinhas()) return;
    if (m_multipla) poeMarca(QStringLiteral("1"));
    B_OK->click();
}

// Reads every row first so that a mark reaches rows not yet fetched, then puts the cursor back
// where it was.
void TF_PesquisaGlobal5Report::marcaLinhas(Marca marca) {
    if (!m_multipla || !temLinhas()) return;
    ui::DataSetModel* model = cxGrid1DBTableView1->model();
    const int atual = Query->recNo();
    Query->fetchAll();
    model->readAll();
    const int linhas = Query->recordCount();
    for (int row = 0; row < linhas; ++row) {
        const int record = model->recordOf(row);
        Query->setRecNo(record + 1);
        const bool agora = marcada(record);
        // Todas ticks every row, Nenhuma clears every row, and Inverte flips each row: a row at
        // "1" becomes "0", and the reverse.
        const bool nova = marca == Marca::Todas ? true : marca == Marca::Nenhuma ? false : !agora;
        poeMarca(nova ? QStringLiteral("1") : QStringLiteral("0"));
    }
    Query->setRecNo(atual);
}

void TF_PesquisaGlobal5Report::b_SelecionarTodosClick(QObject*) {
    marcaLinhas(Marca::Todas);
}
void TF_PesquisaGlobal5Report::b_DesmarcarTodosClick(QObject*) {
    marcaLinhas(Marca::Nenhuma);
}
void TF_PesquisaGlobal5Report::b_InverterSelecaoClick(QObject*) {
    marcaLinhas(Marca::Inverte);
}

void TF_PesquisaGlobal5Report::B_OKClick(QObject*) {
    // Setting the modal result ends showModal in Open, which then reads resultado.
    setModalResult(ui::mrOk);
}
void TF_PesquisaGlobal5Report::B_CancelaClick(QObject*) {
    setModalResult(ui::mrCancel);
}
// The menu items go through the buttons, so a key and a click always take the same path.
void TF_PesquisaGlobal5Report::OK1Click(QObject*) {
    B_OK->click();
}
void TF_PesquisaGlobal5Report::Cancela1Click(QObject*) {
    B_Cancela->click();
}
void TF_PesquisaGlobal5Report::Pesquisar1Click(QObject*) {
    B_Localiza->click();
}
void TF_PesquisaGlobal5Report::Localizar1Click(QObject*) {
    B_Localiza->click();
    // The focus goes to the grid only while the form is still visible after the search.
    if (isVisible()) cxGrid1DBTableView1->setFocus();
}

} // namespace zelta

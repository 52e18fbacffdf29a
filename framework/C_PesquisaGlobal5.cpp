/*
 * Implements the fifth lookup dialog and the control set it is built from. TComponentesPesquisa5
 * creates the toolbar, search bar and menus, registers their captions for translation, builds the
 * WHERE line from the search controls and swaps it into a statement's lines. TF_PesquisaGlobal5
 * owns the query and grid. Open wraps the caller's SQL with marker comments, shows the dialog and
 * returns the chosen field. B_LocalizaClick and DBGrid1TitleClick rewrite the lines after the
 * markers and reopen the query with the search value bound to VALOR_PESQUISA. Widgets are created
 * lazily, so Open calls ensureBuilt before touching any of them.
 */
#include "framework/C_PesquisaGlobal5.h"

#include "data/U_Datamodule_Library.h"
#include "framework/C_Global_Form5.h"
#include "platform/db/DataSource.h"
#include "platform/db/Query.h"
#include "platform/i18n/LangDispatcher.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Application.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/SpeedButton.h"
#include "platform/ui/ToolBar.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zelta {

namespace {
const QString kMarcaWhere = QStringLiteral("/* Clausula WHERE */");
const QString kMarcaOrderBy = QStringLiteral("/* Clausula ORDER BY */");

// Returns the index of the last line that contains marca, or -1 when none does. Searching from the
// end means marker text inside the caller's SQL, which comes earlier, is never the one taken.
int ultimaLinha(const db::SqlStrings& sql, const QString& marca) {
    for (int i = sql.count() - 1; i >= 0; --i)
        if (sql[i].contains(marca)) return i;
    return -1;
}
} // namespace

// Name of the single parameter that searches bind; Predicado writes it as :VALOR_PESQUISA.
const QString TF_PesquisaGlobal5::kParametro = QStringLiteral("VALOR_PESQUISA");

// Combo order for this dialog: the first three build LIKE patterns, the rest are comparisons.
// ComboBox2 is filled from this list and condicaoPesquisa maps its index back here, so the two
// must stay in step.
const QStringList& TF_PesquisaGlobal5::operadores() {
    static const QStringList ops{
        QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
        QStringLiteral("="),        QStringLiteral("<"),          QStringLiteral("<="),
        QStringLiteral(">"),        QStringLiteral(">="),         QStringLiteral("<>")};
    return ops;
}

// Builds the top strip and the search bar into the form's column. criaMenus needs Word_Search, so
// this must run first.
void TComponentesPesquisa5::criaBarras(ui::Form* form, QVBoxLayout* layout) {
    const ToolbarStrip strip = buildToolbarStrip(form, 26);
    Panel_ToolBar = strip.panel;
    Panel_TopToolBar = strip.top;
    ToolBar2 = strip.bar;
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    Bevel_Panel = strip.bevel;
    layout->addWidget(Panel_ToolBar);

    // Each button is created on ToolBar2 and appended at once, so call order is left-to-right
    // order.
    auto botao = [this](const char* name, const QString& caption) {
        auto* b = new ui::SpeedButton(ToolBar2, QString::fromLatin1(name));
        b->setCaption(caption);
        ToolBar2->addControl(b);
        return b;
    };
    B_OK = botao("B_OK", QStringLiteral("&OK"));
    B_OK->setGlyph(QStringLiteral("ok"));
    B_Cancela = botao("B_Cancela", QStringLiteral("&Cancela"));
    B_Cancela->setGlyph(QStringLiteral("cancela"));
    // A divider and a one-pixel separator set the search button apart from OK and Cancela.
    ToolButton2 = ToolBar2->addDivider(QStringLiteral("ToolButton2"), 8);
    ToolBar2->addSeparator(QStringLiteral("Panel2"), 1);
    B_Localiza = botao("B_Localiza", QStringLiteral("&Localizar"));
    B_Localiza->setGlyph(QStringLiteral("localiza"));
    B_Localiza->setHint(QStringLiteral("Localiza um registro"));
    B_Localiza->setShowHint(true);
    // Starts disabled; Word_SearchChange enables it once the box holds text.
    B_Localiza->setEnabled(false);
    B_Tabela = botao("B_Tabela", QStringLiteral("&Tabela"));
    B_Tabela->setVisible(false);

    // Fixed at 54 pixels: one row of search controls, with the three case radios stacked at the
    // right end.
    Panel1 = new ui::Panel(form, QStringLiteral("Panel1"));
    Panel1->setFixedHeight(54);
    auto* barra = new QHBoxLayout();
    barra->setContentsMargins(6, 4, 6, 4);
    Panel1->stack()->addLayout(barra);
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(120);
    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems(TF_PesquisaGlobal5::operadores());
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    auto* caixa = new QVBoxLayout();
    caixa->setSpacing(0);
    RadioMaiuscula = new QRadioButton(QStringLiteral("&Maiúsculas"), Panel1);
    // Object names are the keys that traduzComponentes uses, so each translated control needs one.
    RadioMaiuscula->setObjectName(QStringLiteral("RadioMaiuscula"));
    RadioMaiuscula->setChecked(true);
    RadioMinuscula = new QRadioButton(QStringLiteral("Mi&núsculas"), Panel1);
    RadioMinuscula->setObjectName(QStringLiteral("RadioMinuscula"));
    RadioIdentico = new QRadioButton(QStringLiteral("&Idêntico"), Panel1);
    RadioIdentico->setObjectName(QStringLiteral("RadioIdentico"));
    caixa->addWidget(RadioMaiuscula);
    caixa->addWidget(RadioMinuscula);
    caixa->addWidget(RadioIdentico);
    barra->addWidget(ComboBox1);
    barra->addWidget(ComboBox2);
    barra->addWidget(Word_Search, 1);
    barra->addLayout(caixa);
    layout->addWidget(Panel1);
}

void TComponentesPesquisa5::criaMenus(ui::Form* form, QAbstractScrollArea* grade) {
    PopupMenu1 = new ui::PopupMenu(form, QStringLiteral("PopupMenu1"));
    Pesquisar1 = PopupMenu1->addItem(QStringLiteral("Pesquisar1"), QStringLiteral("&Localizar"),
                                     QKeySequence(Qt::Key_F3));
    PopupMenu1->addSeparatorItem(QStringLiteral("N1"));
    OK1 = PopupMenu1->addItem(QStringLiteral("OK1"), QStringLiteral("OK"),
                              QKeySequence(Qt::Key_Return));
    Cancela1 = PopupMenu1->addItem(QStringLiteral("Cancela1"), QStringLiteral("Cancela"),
                                   QKeySequence(Qt::Key_Escape));
    PopupMenu1->attachTo(form);
    // Enter chooses the row only from the grid: in the search box the same
    // key searches, and two live shortcuts on one key would both be void.
    OK1->setShortcutContext(Qt::WidgetShortcut);
    grade->addAction(OK1);
    // The grid's context menu is opened by hand. customContextMenuRequested gives the point in the
    // grid viewport's coordinates, which are mapped to screen coordinates.
    grade->setContextMenuPolicy(Qt::CustomContextMenu);
    ui::PopupMenu* menu = PopupMenu1;
    QObject::connect(
        grade, &QWidget::customContextMenuRequested, menu,
        [menu, grade](const QPoint& pos) { menu->popup(grade->viewport()->mapToGlobal(pos)); });
    PopupMenu2 = new ui::PopupMenu(form, QStringLiteral("PopupMenu2"));
    Localizar1 = PopupMenu2->addItem(QStringLiteral("Localizar1"), QStringLiteral("Localizar"),
                                     QKeySequence(Qt::Key_Return));
    // PopupMenu2 lives on the search box, and its widget shortcut makes Enter there run Localizar1
    // instead of OK1.
    PopupMenu2->attachToWidget(Word_Search);
    Localizar1->setShortcutContext(Qt::WidgetShortcut);
}

// Registers captions, and B_Localiza's hint, in the order Portuguese, Spanish, English, keyed by
// object name.
void TComponentesPesquisa5::traduzComponentes(i18n::Translator* t) {
    t->addCaption(QStringLiteral("B_OK"),
                  {QStringLiteral("&OK"), QStringLiteral("&OK"), QStringLiteral("&OK")});
    t->addCaption(
        QStringLiteral("B_Cancela"),
        {QStringLiteral("&Cancela"), QStringLiteral("&Cancela"), QStringLiteral("&Cancel")});
    t->addCaption(
        QStringLiteral("B_Localiza"),
        {QStringLiteral("&Localizar"), QStringLiteral("&Localizar"), QStringLiteral("&Find")});
    t->addHint(QStringLiteral("B_Localiza"),
               {QStringLiteral("Localiza um registro"), QStringLiteral("Localiza un registro"),
                QStringLiteral("Finds a record")});
    t->addCaption(QStringLiteral("RadioMaiuscula"),
                  {QStringLiteral("&Maiúsculas"), QStringLiteral("&Mayúsculas"),
                   QStringLiteral("&Upper case")});
    t->addCaption(QStringLiteral("RadioMinuscula"),
                  {QStringLiteral("Mi&núsculas"), QStringLiteral("Mi&núsculas"),
                   QStringLiteral("&Lower case")});
    t->addCaption(
        QStringLiteral("RadioIdentico"),
        {QStringLiteral("&Idêntico"), QStringLiteral("&Idéntico"), QStringLiteral("&Exact")});
    t->addCaption(
        QStringLiteral("Pesquisar1"),
        {QStringLiteral("&Localizar"), QStringLiteral("&Localizar"), QStringLiteral("&Find")});
    t->addCaption(QStringLiteral("Cancela1"),
                  {QStringLiteral("Cancela"), QStringLiteral("Cancela"), QStringLiteral("Cancel")});
    t->addCaption(
        QStringLiteral("Localizar1"),
        {QStringLiteral("Localizar"), QStringLiteral("Localizar"), QStringLiteral("Find")});
}

// Returns the WHERE line for the current search and puts the value to bind in valor. The column is
// quoted, the case mode wraps it in UPPER or LOWER and changes the typed text to match, and the
// operator decides both the predicate and the wildcards. Column NOME with Maiúsculas, Iniciado and
// " ana" gives WHERE UPPER("NOME") LIKE :VALOR_PESQUISA with valor "ANA%".
QString TComponentesPesquisa5::condicaoPesquisa(QString& valor) const {
    const QString coluna = TF_PesquisaGlobal5::identificador(ComboBox1->currentText());
    QString expressao, texto = Word_Search->text();
    if (RadioMaiuscula->isChecked()) {
        expressao = QStringLiteral("UPPER(") + coluna + QLatin1Char(')');
        texto = texto.toUpper();
    } else if (RadioMinuscula->isChecked()) {
        expressao = QStringLiteral("LOWER(") + coluna + QLatin1Char(')');
        texto = texto.toLower();
    } else {
        expressao = coluna;
    }
    const QStringList& ops = TF_PesquisaGlobal5::operadores();
    const int i = ComboBox2->currentIndex();
    // An index outside the list, such as -1 when nothing is chosen, gives an empty operator.
    // Predicado turns it into "=", and valorPredicado leaves the value unwrapped.
    const QString operador = i >= 0 && i < ops.size() ? ops[i] : QString();
    valor = TF_PesquisaGlobal5::valorPredicado(operador, texto);
    return QStringLiteral("WHERE ") + expressao + QLatin1Char(' ') +
           TF_PesquisaGlobal5::Predicado(operador, texto);
}

// Replaces the WHERE lines of a statement built by Open with condicao, keeping the WHERE marker in
// front. Returns false, changing nothing, when the marker is missing.
bool TComponentesPesquisa5::trocaCondicao(QStringList& linhas, const QStringList& condicao) {
    int where = -1, orderBy = -1;
    for (int i = linhas.size() - 1; i >= 0; --i) {
        if (where < 0 && linhas[i].contains(kMarcaWhere)) where = i;
        if (orderBy < 0 && linhas[i].contains(kMarcaOrderBy)) orderBy = i;
    }
    if (where < 0) return false;
    // Erases from the WHERE marker up to, but not including, the ORDER BY marker. This drops the
    // old marker and any old condition lines while keeping the sort.
    if (orderBy > where) linhas.erase(linhas.begin() + where, linhas.begin() + orderBy);
    // Reinserts the marker where it was and the condition lines right after it, so a later call
    // finds the same shape.
    linhas.insert(where, kMarcaWhere);
    for (int i = 0; i < condicao.size(); ++i)
        linhas.insert(where + 1 + i, condicao[i]);
    return true;
}

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* owner) : ui::Form(owner) {
    setObjectName(QStringLiteral("F_PesquisaGlobal5"));
    setCaption(QStringLiteral("Pesquisa "));
    setFont(formFont());
    setClientSize(540, 438);
    // Made at load and seldom opened: the controls wait for the first Open.
    buildLater([this] { criaControles(); });
}

// Order matters here. The bars come first because they take the top of the column, then the grid,
// then the menus, which need both Word_Search and the grid. The translator comes after every named
// control exists.
void TF_PesquisaGlobal5::criaControles() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    criaBarras(this, layout);

    Query = new db::Query(this);
    Query->setObjectName(QStringLiteral("Query"));
    Query->setDatabaseName(QStringLiteral("Data_Base"));
    DataSource1 = new db::DataSource(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->setDataSet(Query);
    DBGrid1 = new ui::DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setReadOnly(true);
    QFont titulo = DBGrid1->horizontalHeader()->font();
    titulo.setBold(true);
    DBGrid1->horizontalHeader()->setFont(titulo);
    DBGrid1->setDataSource(DataSource1);
    layout->addWidget(DBGrid1, 1);
    criaMenus(this, DBGrid1);

    // The translator is tied to mainLangDispatcher. apply runs only after every entry is
    // registered.
    siLang_F_PesquisaGlobal5 = new i18n::Translator(this, mainLangDispatcher());
    siLang_F_PesquisaGlobal5->setObjectName(QStringLiteral("siLang_F_PesquisaGlobal5"));
    siLang_F_PesquisaGlobal5->addCaption(
        QStringLiteral("F_PesquisaGlobal5"),
        {QStringLiteral("Pesquisa "), QStringLiteral("Búsqueda "), QStringLiteral("Search ")});
    traduzComponentes(siLang_F_PesquisaGlobal5);
    siLang_F_PesquisaGlobal5->apply();

    B_OK->OnClick = [this](QObject* s) { B_OKClick(s); };
    B_Cancela->OnClick = [this](QObject* s) { B_CancelaClick(s); };
    B_Localiza->OnClick = [this](QObject* s) { B_LocalizaClick(s); };
    DBGrid1->OnDblClick = [this](QObject* s) { DBGrid1DblClick(s); };
    DBGrid1->OnTitleClick = [this](ui::DBGridColumn& c) { DBGrid1TitleClick(c); };
    OK1->OnClick = [this](QObject* s) { OK1Click(s); };
    Cancela1->OnClick = [this](QObject* s) { Cancela1Click(s); };
    Pesquisar1->OnClick = [this](QObject* s) { Pesquisar1Click(s); };
    Localizar1->OnClick = [this](QObject* s) { Localizar1Click(s); };
    // Every edit of the box updates B_Localiza's enabled state through Word_SearchChange.
    connect(Word_Search, &QLineEdit::textChanged, this, [this] {
        ui::Application::run(Word_Search, [this] { Word_SearchChange(Word_Search); });
    });
    // Runs after every open, so each search or sort keeps ROWID hidden.
    Query->afterOpen = [this](db::Query& q) { QueryAfterOpen(q); };
    OnShow = [this](QObject* s) { FormShow(s); };
    // Makes the search box the first focus; FormShow then chooses focus by style.
    setActiveControl(Word_Search);
}

// Quotes a column name as an SQL identifier and doubles any inner double quote: ab"c becomes
// "ab""c", so the name cannot end the identifier early.
QString TF_PesquisaGlobal5::identificador(const QString& nome) {
    QString n = nome;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// The predicate never contains the searched text. It always refers to the parameter, and the value
// from valorPredicado is bound separately.
QString TF_PesquisaGlobal5::Predicado(const QString& operador, const QString& /*valor*/) {
    const QString p = QLatin1Char(':') + kParametro;
    if (operador == QLatin1String("Contendo") || operador == QLatin1String("Iniciado") ||
        operador == QLatin1String("Finalizado"))
        return QStringLiteral("LIKE ") + p;
    // Anything else must be one of the comparison operators of the list: the
    // operator text goes into the statement, so nothing else is let through.
    static const QStringList comparacoes{QStringLiteral("="),  QStringLiteral("<"),
                                         QStringLiteral("<="), QStringLiteral(">"),
                                         QStringLiteral(">="), QStringLiteral("<>")};
    // Any other operator, including the empty one, falls back to "=". For ">=" the result is ">=
    // :VALOR_PESQUISA".
    const QString op = comparacoes.contains(operador) ? operador : QStringLiteral("=");
    return op + QLatin1Char(' ') + p;
}

// The value to bind: trimmed, then wrapped in % for the three LIKE operators. "ab " gives "%ab%"
// for Contendo, "ab%" for Iniciado, "%ab" for Finalizado and "ab" otherwise.
QString TF_PesquisaGlobal5::valorPredicado(const QString& operador, const QString& valor) {
    const QString v = valor.trimmed();
    if (operador == QLatin1String("Contendo")) return QLatin1Char('%') + v + QLatin1Char('%');
    if (operador == QLatin1String("Iniciado")) return v + QLatin1Char('%');
    if (operador == QLatin1String("Finalizado")) return QLatin1Char('%') + v;
    return v;
}

// Returns field ResultField_ (1-based) of the row that is current when OK is pressed. Cancel, an
// empty or closed query, or an out-of-range number give an invalid QVariant. DefaultField and
// DefaultOperator are 1-based combo positions, and a non-empty OrderField sets the first sort.
QVariant TF_PesquisaGlobal5::Open(const QString& SQL, int ResultField_, int DefaultField,
                                  int DefaultOperator, pgStyle Style, const QString& OrderField) {
    ensureBuilt();
    Query->close();
    db::SqlStrings& sql = Query->sql();
    QStringList linhas{QStringLiteral("SELECT * FROM ("), SQL, QStringLiteral(")"), kMarcaWhere,
                       kMarcaOrderBy};
    // The ORDER BY line goes after its marker, where DBGrid1TitleClick later replaces it.
    if (!OrderField.isEmpty())
        linhas << QStringLiteral("ORDER BY ") + identificador(OrderField.trimmed());
    // The caller's statement is one entry of the list, whatever lines and
    // comments it holds: its line breaks stay, so a "--" comment ends where
    // the caller ended it.
    sql.setLines(linhas);
    // Opened before the search bar is set up, because the column combo is filled from the opened
    // query's fields.
    Query->open();

    if (Style == pgWordSearch) {
        B_Localiza->setVisible(true);
        Panel1->setVisible(true);
        Pesquisar1->setEnabled(true);
        ComboBox1->clear();
        // ROWID is matched case-insensitively, and its position is kept so it can be dropped from
        // the combo after the default is chosen.
        int rowid = -1;
        for (int i = 0; i < Query->fieldCount(); ++i) {
            const QString nome = Query->fields(i).fieldName();
            ComboBox1->addItem(nome);
            if (nome.toUpper() == QLatin1String("ROWID")) rowid = i;
        }
        // DefaultField counts the columns with ROWID still listed, because the removal comes
        // afterwards. A value of 0 gives index -1, so no column is current.
        ComboBox1->setCurrentIndex(DefaultField - 1);
        if (rowid >= 0) ComboBox1->removeItem(rowid);
        ComboBox2->setCurrentIndex(DefaultOperator - 1);
        // The tag property carries the style to FormShow: 1 with the search bar, 0 without.
        setProperty("tag", 1);
    } else {
        B_Localiza->setVisible(false);
        Panel1->setVisible(false);
        Pesquisar1->setEnabled(false);
        setProperty("tag", 0);
    }

    QVariant resultado;
    // Fecha's destructor closes Query on every exit, including when showModal throws.
    struct Fecha {
        db::Query* q;
        ~Fecha() { q->close(); }
    } fecha{Query};
    if (showModal() == ui::mrOk && Query->active() && !Query->isEmpty() && ResultField_ >= 1 &&
        ResultField_ <= Query->fieldCount())
        resultado = Query->fields(ResultField_ - 1).value();
    return resultado;
}

// Hides any grid column named ROWID, in any case, so the row id can be a result field without
// being shown.
void TF_PesquisaGlobal5::QueryAfterOpen(db::Query&) {
    for (int i = 0; i < DBGrid1->columnCount(); ++i) {
        ui::DBGridColumn& c = DBGrid1->column(i);
        if (c.fieldName().toUpper() == QLatin1String("ROWID")) c.setVisible(false);
    }
}

void TF_PesquisaGlobal5::FormShow(QObject*) {
    if (property("tag").toInt() == 1) {
        Word_Search->setFocus();
        // Open does not clear the box, so selecting all lets typing replace the text left from the
        // previous lookup.
        Word_Search->selectAll();
    } else {
        DBGrid1->setFocus();
    }
}

void TF_PesquisaGlobal5::Word_SearchChange(QObject*) {
    // Any non-empty text, even spaces alone, enables the search button.
    B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

// Searches with the current controls. The WHERE line is swapped into a copy of the statement,
// which is rerun with the bound value. When exactly one row matches, OK is clicked at once to
// choose it; with several rows the cursor goes to the first, and with none the grid is empty.
void TF_PesquisaGlobal5::B_LocalizaClick(QObject*) {
    ui::CursorGuard ampulheta;
    QStringList linhas = Query->sql().lines();
    QString valor;
    if (!trocaCondicao(linhas, {condicaoPesquisa(valor)})) return; // not opened through Open
    Query->close();
    Query->sql().setLines(linhas);
    // Bound after setLines, once the new text declares :VALOR_PESQUISA.
    Query->paramByName(kParametro).setAsString(valor);
    Query->open();

    const int linhasAchadas = Query->recordCount();
    if (linhasAchadas == 1)
        B_OK->click();
    else if (linhasAchadas > 1)
        Query->first();
}

// Re-sorts by the clicked column, always ascending, by replacing everything from the last ORDER BY
// marker on. The WHERE lines and the bound value are kept.
void TF_PesquisaGlobal5::DBGrid1TitleClick(ui::DBGridColumn& Column) {
    ui::CursorGuard ampulheta;
    const QString campo = Column.fieldName();
    QStringList linhas = Query->sql().lines();
    const int orderBy = ultimaLinha(Query->sql(), kMarcaOrderBy);
    if (orderBy < 0) return;
    // The search value survives the rewrite of the statement.
    QVariant valor;
    // temValor records whether the statement holds the parameter; before any search there is
    // nothing to restore.
    bool temValor = false;
    if (db::Param* p = Query->params().findParam(kParametro)) {
        valor = p->value();
        temValor = true;
    }
    // Erasing from the marker to the end drops the marker itself and any earlier ORDER BY; the
    // next line adds the marker back.
    linhas.erase(linhas.begin() + orderBy, linhas.end());
    linhas << kMarcaOrderBy << QStringLiteral("ORDER BY ") + identificador(campo);
    Query->close();
    Query->sql().setLines(linhas);
    if (temValor)
        if (db::Param* p = Query->params().findParam(kParametro)) p->setAsString(valor.toString());
    Query->open();
}

// Setting the modal result ends showModal in Open with that value.
void TF_PesquisaGlobal5::B_OKClick(QObject*) {
    setModalResult(ui::mrOk);
}
void TF_PesquisaGlobal5::B_CancelaClick(QObject*) {
    setModalResult(ui::mrCancel);
}
// The grid and menu handlers go through the buttons' clicks, so choosing or cancelling always ends
// in B_OKClick or B_CancelaClick.
void TF_PesquisaGlobal5::DBGrid1DblClick(QObject*) {
    B_OK->click();
}
void TF_PesquisaGlobal5::OK1Click(QObject*) {
    B_OK->click();
}
void TF_PesquisaGlobal5::Cancela1Click(QObject*) {
    B_Cancela->click();
}
void TF_PesquisaGlobal5::Pesquisar1Click(QObject*) {
    B_Localiza->click();
}
void TF_PesquisaGlobal5::Localizar1Click(QObject*) {
    B_Localiza->click();
    // B_Localiza may already have chosen a single row and closed the dialog, so the grid gets
    // focus only while the form is still visible.
    if (isVisible()) DBGrid1->setFocus();
}

} // namespace zelta

/*
 * Runs a modal lookup over any SELECT the caller passes to Open, wrapped as a subquery and
 * followed by two marker comment lines. B_PesquisaClick turns the lines after the WHERE marker
 * into a WHERE on the chosen column, operator and case mode, binding the typed value to a
 * parameter. A title click replaces everything from the ORDER BY marker on. Both find the markers
 * by scanning the lines from the end and do nothing when a marker is missing. The widgets are made
 * on the first Open, which returns the chosen field of the current row.
 */
#include "framework/C_PesquisaGlobal2.h"

#include "framework/C_Global_Form5.h"
#include "platform/db/DataSource.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/SpeedButton.h"
#include "platform/ui/ToolBar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zelta {

namespace {
// The markers are SQL comments, so they add nothing to the statement but show where the WHERE and
// ORDER BY lines go.
const QString kMarcaWhere = QStringLiteral("/* Clausula WHERE */");
const QString kMarcaOrderBy = QStringLiteral("/* Clausula ORDER BY */");
} // namespace

// The search operators in combo order. ComboBox2's index picks an entry here; the first three
// become LIKE patterns and the rest comparisons, as TF_PesquisaGlobal5::Predicado handles them.
const QStringList& TF_PesquisaGlobal2::operadores() {
    static const QStringList ops{
        QStringLiteral("Contendo"), QStringLiteral("Iniciado"), QStringLiteral("Finalizado"),
        QStringLiteral("="),        QStringLiteral("<"),        QStringLiteral("<="),
        QStringLiteral(">"),        QStringLiteral(">="),       QStringLiteral("<>")};
    return ops;
}

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* owner) : ui::Form(owner) {
    setObjectName(QStringLiteral("F_PesquisaGlobal2"));
    setCaption(QStringLiteral("Pesquisa "));
    setFont(formFont());
    setClientSize(705, 440);
    // Made at load and seldom opened: the controls wait for the first Open.
    buildLater([this] { criaControles(); });
}

void TF_PesquisaGlobal2::criaControles() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const ToolbarStrip strip = buildToolbarStrip(this, 26);
    Panel_ToolBar = strip.panel;
    ToolBar2 = strip.bar;
    layout->addWidget(Panel_ToolBar);
    B_OK = new ui::SpeedButton(ToolBar2, QStringLiteral("B_OK"));
    B_OK->setCaption(QStringLiteral("&OK"));
    B_OK->setGlyph(QStringLiteral("ok"));
    ToolBar2->addControl(B_OK);
    B_Cancela = new ui::SpeedButton(ToolBar2, QStringLiteral("B_Cancela"));
    B_Cancela->setCaption(QStringLiteral("&Cancela"));
    B_Cancela->setGlyph(QStringLiteral("cancela"));
    ToolBar2->addControl(B_Cancela);

    Panel1 = new ui::Panel(this, QStringLiteral("Panel1"));
    // The fixed height keeps the panel to one row of controls, with the case radios stacked in a
    // box at its end.
    Panel1->setFixedHeight(54);
    auto* barra = new QHBoxLayout();
    barra->setContentsMargins(6, 4, 6, 4);
    Panel1->stack()->addLayout(barra);
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(120);
    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    // ComboBox2 is filled from operadores, so its indices line up with that list in
    // B_PesquisaClick.
    ComboBox2->addItems(operadores());
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    B_Pesquisa = new ui::SpeedButton(Panel1, QStringLiteral("B_Pesquisa"));
    B_Pesquisa->setCaption(QStringLiteral("&Pesquisar"));
    B_Pesquisa->setGlyph(QStringLiteral("localiza"));
    auto* caixa = new QVBoxLayout();
    caixa->setSpacing(0);
    RadioMaiuscula = new QRadioButton(QStringLiteral("&Maiúsculas"), Panel1);
    RadioMaiuscula->setChecked(true);
    RadioMinuscula = new QRadioButton(QStringLiteral("Mi&núsculas"), Panel1);
    RadioIdentico = new QRadioButton(QStringLiteral("&Idêntico"), Panel1);
    caixa->addWidget(RadioMaiuscula);
    caixa->addWidget(RadioMinuscula);
    caixa->addWidget(RadioIdentico);
    barra->addWidget(ComboBox1);
    barra->addWidget(ComboBox2);
    barra->addWidget(Word_Search, 1);
    barra->addWidget(B_Pesquisa);
    barra->addLayout(caixa);
    layout->addWidget(Panel1);

    // Query is made here rather than in the constructor, so Open must call ensureBuilt before
    // touching Query.
    Query = new db::Query(this);
    Query->setDatabaseName(QStringLiteral("Data_Base"));
    DataSource1 = new db::DataSource(this);
    DataSource1->setDataSet(Query);
    DBGrid1 = new ui::DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setReadOnly(true);
    QFont titulo = DBGrid1->horizontalHeader()->font();
    titulo.setBold(true);
    DBGrid1->horizontalHeader()->setFont(titulo);
    DBGrid1->setDataSource(DataSource1);
    layout->addWidget(DBGrid1, 1);

    PopupMenu1 = new ui::PopupMenu(this, QStringLiteral("PopupMenu1"));
    Pesquisar1 = PopupMenu1->addItem(QStringLiteral("Pesquisar1"), QStringLiteral("&Pesquisar"),
                                     QKeySequence(Qt::Key_F3));
    PopupMenu1->addSeparatorItem(QStringLiteral("N1"));
    OK1 = PopupMenu1->addItem(QStringLiteral("OK1"), QStringLiteral("OK"),
                              QKeySequence(Qt::Key_Return));
    Cancela1 = PopupMenu1->addItem(QStringLiteral("Cancela1"), QStringLiteral("Cancela"),
                                   QKeySequence(Qt::Key_Escape));
    PopupMenu1->attachTo(this);
    // Enter chooses only from the grid; in the search bar it searches.
    OK1->setShortcutContext(Qt::WidgetShortcut);
    // OK1's Enter acts only while the grid has focus; Enter in the search panel belongs to
    // Localizar1.
    DBGrid1->addAction(OK1);
    PopupMenu2 = new ui::PopupMenu(this, QStringLiteral("PopupMenu2"));
    Localizar1 = PopupMenu2->addItem(QStringLiteral("Localizar1"), QStringLiteral("&Localizar"),
                                     QKeySequence(Qt::Key_Return));
    PopupMenu2->attachToWidget(Panel1);

    B_OK->OnClick = [this](QObject* s) { B_OKClick(s); };
    B_Cancela->OnClick = [this](QObject* s) { B_CancelaClick(s); };
    B_Pesquisa->OnClick = [this](QObject* s) { B_PesquisaClick(s); };
    DBGrid1->OnDblClick = [this](QObject*) { B_OK->click(); };
    DBGrid1->OnTitleClick = [this](ui::DBGridColumn& c) { DBGrid1TitleClick(c); };
    OK1->OnClick = [this](QObject*) { B_OK->click(); };
    Cancela1->OnClick = [this](QObject*) { B_Cancela->click(); };
    Pesquisar1->OnClick = [this](QObject*) { B_Pesquisa->click(); };
    Localizar1->OnClick = [this](QObject*) {
        B_Pesquisa->click();
        DBGrid1->setFocus();
    };
    OnShow = [this](QObject* s) { FormShow(s); };
}

// Builds the statement around SQL, opens it, and fills the column combo when searching. Returns
// field ResultField (1-based) of the chosen row, or an invalid QVariant.
QVariant TF_PesquisaGlobal2::Open(const QString& SQL, int ResultField_, int DefaultField,
                                  int DefaultOperator, pgStyle Style) {
    // Creates the widgets on the first call; later calls find them ready.
    ensureBuilt();
    Query->close();
    // The caller's statement stays one entry, its own line breaks kept.
    Query->sql().setLines(
        {QStringLiteral("SELECT * FROM ("), SQL, QStringLiteral(")"), kMarcaWhere, kMarcaOrderBy});
    // The query is opened before the combo is filled, because the column names come from the
    // opened query's fields.
    Query->open();
    // Only pgWordSearch shows the search bar and enables the F3 item. Any other style gives a
    // plain list.
    const bool barra = Style == pgWordSearch;
    Panel1->setVisible(barra);
    Pesquisar1->setEnabled(barra);
    if (barra) {
        ComboBox1->clear();
        for (int i = 0; i < Query->fieldCount(); ++i)
            ComboBox1->addItem(Query->fields(i).fieldName());
        // DefaultField and DefaultOperator are 1-based. A value of 0 gives index -1, which leaves
        // the combo with no current item.
        ComboBox1->setCurrentIndex(DefaultField - 1);
        ComboBox2->setCurrentIndex(DefaultOperator - 1);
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

// isVisibleTo(this) reflects the Panel1 visibility that Open just set, even before the window
// itself appears.
void TF_PesquisaGlobal2::FormShow(QObject*) {
    if (Word_Search->isVisibleTo(this) && Word_Search->isEnabled())
        Word_Search->setFocus();
    else
        DBGrid1->setFocus();
}

void TF_PesquisaGlobal2::B_PesquisaClick(QObject*) {
    ui::CursorGuard ampulheta;
    // Works on a copy of the lines and writes them back only after the new WHERE is in place.
    QStringList linhas = Query->sql().lines();
    int where = -1, orderBy = -1;
    // For each marker, the last line that holds it counts.
    for (int i = linhas.size() - 1; i >= 0; --i) {
        if (where < 0 && linhas[i].contains(kMarcaWhere)) where = i;
        if (orderBy < 0 && linhas[i].contains(kMarcaOrderBy)) orderBy = i;
    }
    // Without the WHERE marker the statement was not built by Open, so nothing happens.
    if (where < 0) return;
    // Removes the lines from the WHERE marker up to the ORDER BY marker. On the first search that
    // is only the marker at 3. Afterwards it is the marker and the old WHERE line at 3 and 4.
    if (orderBy > where) linhas.erase(linhas.begin() + where, linhas.begin() + orderBy);
    const QString coluna = TF_PesquisaGlobal5::identificador(ComboBox1->currentText());
    QString expressao, texto = Word_Search->text();
    // Maiúsculas and Minúsculas wrap the column in UPPER or LOWER and change the typed text to the
    // same case, so the match ignores case. Idêntico compares both unchanged.
    if (RadioMaiuscula->isChecked()) {
        expressao = QStringLiteral("UPPER(") + coluna + QLatin1Char(')');
        texto = texto.toUpper();
    } else if (RadioMinuscula->isChecked()) {
        expressao = QStringLiteral("LOWER(") + coluna + QLatin1Char(')');
        texto = texto.toLower();
    } else {
        expressao = coluna;
    }
    const int i = ComboBox2->currentIndex();
    // An index out of range gives an empty operator, which Predicado turns into "=".
    const QString operador = i >= 0 && i < operadores().size() ? operadores()[i] : QString();
    // The marker goes back in its old place with the WHERE line right after it, so the next search
    // finds and replaces them the same way. For column NOME with Maiúsculas and Contendo, the line
    // reads WHERE UPPER("NOME") LIKE :VALOR_PESQUISA.
    linhas.insert(where, kMarcaWhere);
    linhas.insert(where + 1, QStringLiteral("WHERE ") + expressao + QLatin1Char(' ') +
                                 TF_PesquisaGlobal5::Predicado(operador, texto));
    Query->close();
    Query->sql().setLines(linhas);
    // Bound after setLines, once the new text declares the parameter. For Contendo and " silva"
    // the value is "%SILVA%".
    Query->paramByName(TF_PesquisaGlobal5::kParametro)
        .setAsString(TF_PesquisaGlobal5::valorPredicado(operador, texto));
    Query->open();
    // With several rows the cursor moves to the first. A single row is not chosen automatically.
    if (Query->recordCount() > 1) Query->first();
}

// Sorts by the clicked column, always ascending. Everything from the last ORDER BY marker to the
// end is replaced by the marker and one ORDER BY line, and the WHERE lines stay untouched.
void TF_PesquisaGlobal2::DBGrid1TitleClick(ui::DBGridColumn& Column) {
    ui::CursorGuard ampulheta;
    QStringList linhas = Query->sql().lines();
    int orderBy = -1;
    for (int i = linhas.size() - 1; i >= 0 && orderBy < 0; --i)
        if (linhas[i].contains(kMarcaOrderBy)) orderBy = i;
    if (orderBy < 0) return;
    // The search value is saved before setLines and rebound afterwards, so sorting keeps the
    // current filter.
    QVariant valor;
    if (db::Param* p = Query->params().findParam(TF_PesquisaGlobal5::kParametro))
        valor = p->value();
    linhas.erase(linhas.begin() + orderBy, linhas.end());
    linhas << kMarcaOrderBy
           << QStringLiteral("ORDER BY ") + TF_PesquisaGlobal5::identificador(Column.fieldName());
    Query->close();
    Query->sql().setLines(linhas);
    // Rebinding happens only when a value was found. Before any search, the statement has no such
    // parameter.
    if (valor.isValid())
        if (db::Param* p = Query->params().findParam(TF_PesquisaGlobal5::kParametro))
            p->setAsString(valor.toString());
    Query->open();
}

// Setting the modal result ends showModal in Open with that value.
void TF_PesquisaGlobal2::B_OKClick(QObject*) {
    setModalResult(ui::mrOk);
}
void TF_PesquisaGlobal2::B_CancelaClick(QObject*) {
    setModalResult(ui::mrCancel);
}

} // namespace zelta

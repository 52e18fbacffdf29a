/*
 * Runs a modal lookup over a statement that the caller writes into Query beforehand, with a
 * WordSearch parameter for the searched text. The widgets are built on first show. FormShow then
 * clears the search box, binds the parameter and reopens the query, and B_PesquisaClick repeats
 * the bind and reopen after the user types. A title click rebuilds the statement text with a new
 * ORDER BY. Open runs the dialog and, on OK with a row present, copies the current row's fields
 * into m_resultados for GetResults, returning field ResultField.
 */
#include "framework/C_PesquisaGlobal.h"

#include "framework/C_Global_Form5.h"
#include "platform/db/DataSource.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/SpeedButton.h"
#include "platform/ui/ToolBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zelta {

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* owner) : ui::Form(owner) {
    setObjectName(QStringLiteral("F_PesquisaGlobal"));
    setCaption(QStringLiteral("Pesquisa "));
    setFont(formFont());
    setClientSize(426, 336);
    // The caller writes its statement into Query before Open.
    Query = new db::Query(this);
    Query->setDatabaseName(QStringLiteral("Data_Base"));
    // DataSource1 links Query to the grid that criaControles creates later.
    DataSource1 = new db::DataSource(this);
    DataSource1->setDataSet(Query);
    // Made at load and seldom opened: the controls wait for the first show.
    buildLater([this] { criaControles(); });
}

// Runs once, deferred by buildLater, so none of the widget members may be used before the form is
// first shown.
void TF_PesquisaGlobal::criaControles() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // 26 is the toolbar height passed instead of the default 30. The column holds the strip first,
    // then the search panel, then the grid.
    const ToolbarStrip strip = buildToolbarStrip(this, 26);
    layout->addWidget(strip.panel);
    B_OK = new ui::SpeedButton(strip.bar, QStringLiteral("B_OK"));
    B_OK->setCaption(QStringLiteral("&OK"));
    B_OK->setGlyph(QStringLiteral("ok"));
    strip.bar->addControl(B_OK);
    B_Cancela = new ui::SpeedButton(strip.bar, QStringLiteral("B_Cancela"));
    B_Cancela->setCaption(QStringLiteral("&Cancela"));
    B_Cancela->setGlyph(QStringLiteral("cancela"));
    strip.bar->addControl(B_Cancela);

    // Two lines: the search box with its button, then the search modes, so
    // the box keeps a useful width in the dialog's 426 pixels.
    Panel1 = new ui::Panel(this, QStringLiteral("Panel1"));
    // barra holds the search box and its button, and modos holds the mode radios. Both are stacked
    // inside Panel1.
    auto* barra = new QHBoxLayout();
    barra->setContentsMargins(6, 4, 6, 2);
    Panel1->stack()->addLayout(barra);
    auto* modos = new QHBoxLayout();
    modos->setContentsMargins(6, 0, 6, 4);
    Panel1->stack()->addLayout(modos);
    // The initial "%" is cleared by FormShow before the first search reads the box.
    Word_Search = new QLineEdit(QStringLiteral("%"), Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    Label1 = new QLabel(QStringLiteral("Modo de Pesquisa:"), Panel1);
    RadioButton1 = new QRadioButton(QStringLiteral("Conteúdo"), Panel1);
    RadioButton1->setToolTip(
        QStringLiteral("Considera o conteúdo do campo para executar a pesquisa"));
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("Iniciado por"), Panel1);
    RadioButton2->setToolTip(
        QStringLiteral("Considera o início do campo para executar a pesquisa"));
    RadioButton3 = new QRadioButton(QStringLiteral("Finalizado por"), Panel1);
    RadioButton3->setToolTip(QStringLiteral("Considera o final do campo para executar a pesquisa"));
    B_Pesquisa = new ui::SpeedButton(Panel1, QStringLiteral("B_Pesquisa"));
    B_Pesquisa->setCaption(QStringLiteral("&Pesquisar"));
    B_Pesquisa->setGlyph(QStringLiteral("localiza"));
    // Stretch 1 gives the search box all the width the button leaves.
    barra->addWidget(Word_Search, 1);
    barra->addWidget(B_Pesquisa);
    modos->addWidget(Label1);
    modos->addWidget(RadioButton1);
    modos->addWidget(RadioButton2);
    modos->addWidget(RadioButton3);
    modos->addStretch(1);
    layout->addWidget(Panel1);

    // Read-only grid over Query. Stretch 1 on the column layout gives it all the height below the
    // strip and the search panel.
    DBGrid1 = new ui::DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setReadOnly(true);
    DBGrid1->setDataSource(DataSource1);
    layout->addWidget(DBGrid1, 1);

    PopupMenu1 = new ui::PopupMenu(this, QStringLiteral("PopupMenu1"));
    Pesquisar1 = PopupMenu1->addItem(QStringLiteral("Pesquisar1"), QStringLiteral("&Pesquisar"),
                                     QKeySequence(Qt::Key_F3));
    OK1 = PopupMenu1->addItem(QStringLiteral("OK1"), QStringLiteral("OK"),
                              QKeySequence(Qt::Key_Return));
    Cancela1 = PopupMenu1->addItem(QStringLiteral("Cancela1"), QStringLiteral("Cancela"),
                                   QKeySequence(Qt::Key_Escape));
    PopupMenu1->attachTo(this);
    // Enter chooses only from the grid; in the search bar it searches.
    OK1->setShortcutContext(Qt::WidgetShortcut);
    DBGrid1->addAction(OK1);
    // PopupMenu2 belongs to the search panel. Its Enter item searches and then moves focus to the
    // grid, so a second Enter picks the row through OK1.
    PopupMenu2 = new ui::PopupMenu(this, QStringLiteral("PopupMenu2"));
    Pesquisar2 = PopupMenu2->addItem(QStringLiteral("Pesquisar2"), QStringLiteral("&Localizar"),
                                     QKeySequence(Qt::Key_Return));
    PopupMenu2->attachToWidget(Panel1);

    // Double click, Enter and the OK menu item all call B_OK->click(), so setting the modal result
    // stays in B_OKClick.
    B_OK->OnClick = [this](QObject* s) { B_OKClick(s); };
    B_Cancela->OnClick = [this](QObject* s) { B_CancelaClick(s); };
    B_Pesquisa->OnClick = [this](QObject* s) { B_PesquisaClick(s); };
    DBGrid1->OnDblClick = [this](QObject*) { B_OK->click(); };
    DBGrid1->OnTitleClick = [this](ui::DBGridColumn& c) { DBGrid1TitleClick(c); };
    OK1->OnClick = [this](QObject*) { B_OK->click(); };
    Cancela1->OnClick = [this](QObject*) { B_Cancela->click(); };
    Pesquisar1->OnClick = [this](QObject*) { B_Pesquisa->click(); };
    Pesquisar2->OnClick = [this](QObject*) {
        B_Pesquisa->click();
        DBGrid1->setFocus();
    };
    // FormShow runs on every show, so each Open starts with an empty box and a freshly executed
    // query.
    OnShow = [this](QObject* s) { FormShow(s); };
}

// Builds the value bound to WordSearch from the box and the chosen mode: the text is upper-cased
// and trimmed, then wrapped in % wildcards. For " abc " the result is "ABC%" with Iniciado por,
// "%ABC" with Finalizado por and "%ABC%" with Conteúdo; an empty box gives "%%".
void TF_PesquisaGlobal::defineParametro() {
    const QString t = Word_Search->text().toUpper().trimmed();
    QString v;
    if (RadioButton2->isChecked())
        v = t + QLatin1Char('%');
    else if (RadioButton3->isChecked())
        v = QLatin1Char('%') + t;
    else
        v = QLatin1Char('%') + t + QLatin1Char('%');
    // A statement without a WordSearch parameter is left alone, so a caller may skip the search
    // entirely.
    if (db::Param* p = Query->params().findParam(QStringLiteral("WordSearch"))) p->setAsString(v);
}

// Shows the dialog modally and returns field ResultField (1-based) of the row that is current when
// OK is pressed. Cancel, an empty or closed query, or an out-of-range ResultField give an invalid
// QVariant.
QVariant TF_PesquisaGlobal::Open() {
    // Cleared first so GetResults cannot answer with a previous call's row.
    m_resultados.clear();
    QVariant resultado;
    // Fecha's destructor closes Query on every exit from Open, including when showModal throws.
    struct Fecha {
        db::Query* q;
        ~Fecha() { q->close(); }
    } fecha{Query};
    if (showModal() == ui::mrOk && Query->active() && !Query->isEmpty()) {
        // All fields of the chosen row are kept, not only ResultField, so the caller can read the
        // others through GetResults.
        for (int i = 0; i < Query->fieldCount(); ++i)
            m_resultados << Query->fields(i).value();
        if (ResultField >= 1 && ResultField <= Query->fieldCount())
            resultado = m_resultados.at(ResultField - 1);
    }
    return resultado;
}

// Uses the same 1-based numbering as ResultField. Index 0, or an index past the stored count,
// gives an invalid QVariant.
QVariant TF_PesquisaGlobal::GetResults(int index) const {
    return index >= 1 && index <= m_resultados.size() ? m_resultados.at(index - 1) : QVariant();
}

// Order matters here: the box is cleared before defineParametro reads it, and the query is
// reopened only after the parameter is bound. Without WordSearch the panel is hidden, the
// Pesquisar menu item is disabled, and the query runs with the parameters the caller set.
void TF_PesquisaGlobal::FormShow(QObject*) {
    Pesquisar1->setEnabled(WordSearch);
    Word_Search->clear();
    Panel1->setVisible(WordSearch);
    if (WordSearch) {
        Word_Search->setFocus();
        defineParametro();
    } else {
        DBGrid1->setFocus();
    }
    // Closing and then opening makes the statement run again with the value just bound.
    Query->close();
    Query->open();
}

// Rebinds the parameter from the current box and mode, then re-runs the statement.
void TF_PesquisaGlobal::B_PesquisaClick(QObject*) {
    defineParametro();
    Query->close();
    Query->open();
}

// Sorts by the clicked column by rebuilding the statement text. It finds the first "where" and
// "order by" case-insensitively, keeps the text before them and the WHERE condition, and appends a
// new ORDER BY for the column.
void TF_PesquisaGlobal::DBGrid1TitleClick(ui::DBGridColumn& Column) {
    ui::CursorGuard ampulheta;
    const QString texto = Query->sql().text();
    // Parameter values are captured by name before the text changes, then written back by aplica
    // after setText.
    std::vector<std::pair<QString, QVariant>> parametros;
    for (int i = 0; i < Query->params().count(); ++i)
        parametros.emplace_back(Query->params().at(i).name(), Query->params().at(i).value());

    const QString minusculo = texto.toLower();
    const qsizetype where = minusculo.indexOf(QLatin1String("where"));
    const qsizetype orderBy = minusculo.indexOf(QLatin1String("order by"));
    // The text less its final line break.
    qsizetype fim = texto.size();
    if (texto.endsWith(QLatin1Char('\n'))) --fim;
    // corte marks where the base part ends: at the earlier of the two keywords, or at the end of
    // the text.
    qsizetype corte = fim;
    if (where >= 0) corte = where;
    if (orderBy >= 0 && orderBy < corte) corte = orderBy;
    const QString base = texto.left(corte);
    QString condicao, ordemAntiga;
    if (where >= 0) {
        // Adding 6 skips "where" and the character after it. The condition runs to ORDER BY when
        // that follows WHERE, otherwise to the end. For "select * from t where a = 1", WHERE is at
        // 16, so the base is "select * from t " and the condition is "a = 1".
        const qsizetype de = where + 6;
        const qsizetype ate = orderBy > where ? orderBy : fim;
        condicao = de < ate ? texto.mid(de, ate - de) : QString();
    }
    // Adding 9 skips "order by" and one more character, leaving the old sort column and its
    // direction.
    if (orderBy >= 0 && orderBy + 9 <= fim) ordemAntiga = texto.mid(orderBy + 9, fim - orderBy - 9);

    // identificador quotes the column name, so a name containing spaces or quotes still forms one
    // identifier.
    const QString campo = TF_PesquisaGlobal5::identificador(Column.fieldName());
    QString novo = base;
    if (where >= 0) novo += QStringLiteral(" where ") + condicao.trimmed();
    // The direction becomes DESC only when the text already sorts this column ascending with the
    // ASC marker comment. In every other case it is ASC.
    const QString direcao = texto.contains(QStringLiteral(" order by ") + campo +
                                           QStringLiteral(" ASC /* ORDER ASC */"))
                                ? QStringLiteral(" DESC /* ORDER DESC */")
                                : QStringLiteral(" ASC /* ORDER ASC */");
    if (ordemAntiga != campo) novo += QStringLiteral(" order by ") + campo + direcao;

    // aplica closes the query before changing the text, and restores the saved parameters after
    // the text is replaced and before reopening.
    auto aplica = [&](const QString& sql) {
        Query->close();
        Query->sql().setText(sql);
        for (const auto& [nome, valor] : parametros)
            if (db::Param* p = Query->params().findParam(nome)) p->setValue(valor);
        Query->open();
    };
    // If the rebuilt statement fails to open, the user sees a message, and the original text and
    // parameters are put back and reopened.
    try {
        aplica(novo);
    } catch (...) {
        ui::messageDlg(QStringLiteral("Erro no filtro!"), ui::MessageKind::Error, ui::Buttons::Ok);
        aplica(texto);
    }
}

// Setting the modal result ends showModal in Open with that value.
void TF_PesquisaGlobal::B_OKClick(QObject*) {
    setModalResult(ui::mrOk);
}
void TF_PesquisaGlobal::B_CancelaClick(QObject*) {
    setModalResult(ui::mrCancel);
}

} // namespace zelta

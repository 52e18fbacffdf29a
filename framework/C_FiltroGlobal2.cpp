/*
 * Builds the filter dialog and the two widgets it shows its criteria in. The criteria live in a
 * query whose statement returns no rows and whose edits stay in its cache (setupCriteriaTable).
 * CriteriaCtrlGrid shows the criteria as a fixed number of row panels, with the data-bound editors
 * on the current row's panel and labels on the others, and CriteriaNavigator adds and removes
 * rows. Filtro loads the main query's field names, saves its own parameters and shows the dialog.
 * On OK it calls Compoe, which rebuilds the statement's WHERE section with one parameter per
 * value, tests it with a condition that matches no row, then applies it and reopens the main
 * query.
 */
#include "framework/C_FiltroGlobal2.h"

#include "framework/C_EntryGrid5.h"
#include "framework/C_Global_Form5.h"
#include "platform/core/Formats.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <exception>
#include <optional>
#include <stdexcept>

namespace zelta {

// The padded literals set the column widths: CONECTOR 2 characters, CAMPO 30, OPERADOR 15, VALOR1
// and VALOR2 40 each. Because of where 1 = 0 the table opens empty and holds only the rows added
// to its cache.
void setupCriteriaTable(db::Query& query, db::UpdateSql& update) {
    query.setDatabaseName(QStringLiteral("Data_base"));
    query.sql().clear();
    query.sql().add(QStringLiteral("select '  ' CONECTOR,"));
    query.sql().add(QStringLiteral("       '%1' CAMPO,").arg(QString(30, QLatin1Char(' '))));
    query.sql().add(QStringLiteral("       '%1' OPERADOR,").arg(QString(15, QLatin1Char(' '))));
    query.sql().add(QStringLiteral("       '%1' VALOR1,").arg(QString(40, QLatin1Char(' '))));
    query.sql().add(QStringLiteral("       '%1' VALOR2").arg(QString(40, QLatin1Char(' '))));
    query.sql().add(QStringLiteral("from dual"));
    query.sql().add(QStringLiteral("where 1 = 0"));
    // The update statements are only SQL comments; they give the cached query an update object, so
    // that edits, inserts and deletes can be made.
    update.modifySql() = QStringList{QStringLiteral("/* inserido para permitir alterar */")};
    update.insertSql() = QStringList{QStringLiteral("/* inserido para permitir inserir */")};
    update.deleteSql() = QStringList{QStringLiteral("/* inserido para permitir excluir */")};
    query.setCachedUpdates(true);
    query.setUpdateObject(&update);
}

// ---- navigator

CriteriaNavigator::CriteriaNavigator(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_insert = new QToolButton(this);
    m_insert->setObjectName(QStringLiteral("nbInsert"));
    m_insert->setText(QStringLiteral("+"));
    m_insert->setToolTip(QStringLiteral("Inserir"));
    m_insert->setFixedSize(25, 25);
    m_delete = new QToolButton(this);
    m_delete->setObjectName(QStringLiteral("nbDelete"));
    m_delete->setText(QStringLiteral("−"));
    m_delete->setToolTip(QStringLiteral("Excluir"));
    m_delete->setFixedSize(25, 25);
    layout->addWidget(m_insert);
    layout->addWidget(m_delete);
    // An insert is made only on an open table; the new row gets its defaults in
    // Q_CriterioAfterInsert.
    connect(m_insert, &QToolButton::clicked, this, [this] {
        db::Query* q = m_source ? m_source->dataSet() : nullptr;
        if (q && q->active()) ui::Application::run(this, [q] { q->insert(); });
    });
    connect(m_delete, &QToolButton::clicked, this, [this] {
        db::Query* q = m_source ? m_source->dataSet() : nullptr;
        if (!q || !q->active()) return;
        ui::Application::run(this, [q] {
            // A row still being inserted is cancelled rather than deleted, and an empty table has
            // nothing to delete.
            if (q->state() == db::DataSetState::Insert)
                q->cancel();
            else if (!q->isEmpty())
                q->deleteRecord();
        });
    });
    update();
}

void CriteriaNavigator::setDataSource(db::DataSource* source) {
    m_source = source;
    // Each of the three signals refreshes the buttons; a second call to this method adds a second
    // set of connections.
    for (auto signal : {&db::DataSource::dataSetChanged, &db::DataSource::stateChanged,
                        &db::DataSource::dataSetScrolled})
        connect(source, signal, this, [this] { update(); });
    update();
}

void CriteriaNavigator::update() {
    db::Query* q = m_source ? m_source->dataSet() : nullptr;
    const bool open = q && q->active();
    m_insert->setEnabled(open);
    // q is read only when open is true, by short-circuit. Delete is enabled when there are rows or
    // an insert is pending, which matches the cases the delete click acts on.
    m_delete->setEnabled(open && (!q->isEmpty() || q->state() == db::DataSetState::Insert));
}

// ---- control grid

CriteriaCtrlGrid::CriteriaCtrlGrid(QWidget* parent, const QString& name, int rowCount,
                                   QSize panelSize)
    : QFrame(parent), m_rowCount(rowCount) {
    setObjectName(name);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Each row is a fixed-size panel watched by eventFilter for clicks. m_cells holds one list of
    // labels per panel, filled by addColumn.
    for (int i = 0; i < rowCount; ++i) {
        auto* p = new QFrame(this);
        p->setObjectName(QStringLiteral("Panel%1").arg(i));
        p->setFixedSize(panelSize);
        p->setFrameShape(QFrame::NoFrame);
        p->installEventFilter(this);
        column->addWidget(p);
        m_panels.push_back(p);
        m_cells.emplace_back();
    }
    column->addStretch();
    outer->addLayout(column);
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setRange(0, 0);
    // Narrow enough that the panels and the bar fit the dialog's width.
    m_scroll->setFixedWidth(12);
    outer->addWidget(m_scroll);
    outer->addStretch();
    // The bar's value is the 0-based index of the top visible row, while recNo is 1-based.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int v) {
        // refresh sets the bar's value itself; this flag keeps that change from coming back here.
        if (m_refreshing) return;
        db::Query* q = m_source ? m_source->dataSet() : nullptr;
        if (!q || !q->active()) return;
        // Scrolling moves the current row into view, as the ERP's grid does.
        const int cur = q->recNo() - 1;
        m_top = v;
        // A scroll that would hide the current row moves that row into view; otherwise a redraw is
        // enough. Example with 8 panels: current index 1, scroll to 3 sets recNo to 4, the top
        // row; current index 12, scroll to 3 sets recNo to 11, the last visible row.
        if (cur < v)
            q->setRecNo(v + 1);
        else if (cur >= v + m_rowCount)
            q->setRecNo(v + m_rowCount);
        else
            refresh();
    });
}

void CriteriaCtrlGrid::setDataSource(db::DataSource* source) {
    m_source = source;
    // Any of the four signals redraws the grid.
    connect(source, &db::DataSource::dataSetChanged, this, [this] { refresh(); });
    connect(source, &db::DataSource::dataSetScrolled, this, [this] { refresh(); });
    connect(source, &db::DataSource::stateChanged, this, [this] { refresh(); });
    connect(source, &db::DataSource::recordChanged, this, [this] { refresh(); });
    refresh();
}

void CriteriaCtrlGrid::addColumn(const QString& field, QWidget* control, int left, int width) {
    m_columns.push_back({field, control, left, width});
    for (int i = 0; i < m_rowCount; ++i) {
        // One label per panel for this column. The labels let mouse presses pass through, so the
        // panel's event filter sees them.
        auto* cell = new QLabel(m_panels[i]);
        cell->setGeometry(left, 4, width, 21);
        cell->setFrameShape(QFrame::Panel);
        cell->setFrameShadow(QFrame::Sunken);
        cell->setAutoFillBackground(true);
        cell->setBackgroundRole(QPalette::Base);
        cell->setIndent(3);
        cell->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_cells[i].push_back(cell);
    }
    // The column's single editor starts hidden on the first panel; refresh moves it onto the
    // current row's panel.
    control->setParent(m_panels[0]);
    control->setGeometry(left, 4, width, 21);
    control->hide();
    refresh();
}

QString CriteriaCtrlGrid::shownText(int position, int column) const {
    // at() throws std::out_of_range for a position or column past the grid.
    return m_cells.at(position).at(column)->text();
}

bool CriteriaCtrlGrid::eventFilter(QObject* watched, QEvent* e) {
    // A press on a panel makes its row current (row + 1, since recNo is 1-based). A press on an
    // empty panel or on the current row changes nothing, but every press on a panel is consumed.
    // Presses on the editors reach the editors, since only the panels are watched.
    if (e->type() == QEvent::MouseButtonPress) {
        for (int i = 0; i < m_rowCount; ++i) {
            if (m_panels[i] != watched) continue;
            db::Query* q = m_source ? m_source->dataSet() : nullptr;
            const int row = m_top + i;
            if (q && q->active() && row < q->recordCount() && row != q->recNo() - 1)
                ui::Application::run(this, [q, row] { q->setRecNo(row + 1); });
            return true;
        }
    }
    return QFrame::eventFilter(watched, e);
}

void CriteriaCtrlGrid::refresh() {
    // setValue and the editors' moves can emit signals that lead back here; the flag makes those
    // nested calls return.
    if (m_refreshing) return;
    m_refreshing = true;
    db::Query* q = m_source ? m_source->dataSet() : nullptr;
    const bool open = q && q->active();
    const int count = open ? q->recordCount() : 0;
    // cur is the 0-based index of the current row, or -1 when nothing is open or the table is
    // empty.
    const int cur = open && count > 0 ? q->recNo() - 1 : -1;
    // Keeps the current row in view, then clamps the top. Example: 20 rows, 8 panels, top 0,
    // current 10 gives top 3, with the current row on the last panel (index 7); the top is clamped
    // to 0..12, which is also the bar's range.
    if (cur >= 0 && cur < m_top) m_top = cur;
    if (cur >= m_top + m_rowCount) m_top = cur - m_rowCount + 1;
    m_top = std::max(0, std::min(m_top, std::max(0, count - m_rowCount)));
    m_scroll->setRange(0, std::max(0, count - m_rowCount));
    m_scroll->setPageStep(m_rowCount);
    m_scroll->setValue(m_top);
    // The index of the panel holding the current row, or -1.
    const int active = cur >= 0 ? cur - m_top : -1;
    for (int i = 0; i < m_rowCount; ++i) {
        const int row = m_top + i;
        const bool hasRow = row < count;
        m_panels[i]->setAutoFillBackground(true);
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            QLabel* cell = m_cells[i][c];
            QString text;
            if (hasRow) {
                if (db::Field* f = q->findField(m_columns[c].field))
                    text = q->cellText(row, f->index()).trimmed();
            }
            cell->setText(text);
            // The current row's panel shows the editors instead of labels, and panels past the
            // last row stay blank.
            cell->setVisible(hasRow && i != active);
        }
    }
    // The editors move only when the current row lands on another panel; with no current row they
    // are hidden.
    if (active != m_activePanel) {
        m_activePanel = active;
        for (const Column& c : m_columns) {
            if (active < 0) {
                c.control->hide();
                continue;
            }
            // Changing a widget's parent takes its focus away, so an editor that had the focus
            // gets it back.
            const bool focused = c.control->hasFocus();
            c.control->setParent(m_panels[active]);
            c.control->setGeometry(c.left, 4, c.width, 21);
            c.control->show();
            if (focused) c.control->setFocus();
        }
    }
    m_refreshing = false;
}

// ---- dialog

namespace {

// In alphabetical order, as the operator combo shows them.
const QStringList kOperadores = {
    QStringLiteral("CONTENDO"), QStringLiteral("DENTRO"),      QStringLiteral("DIFERENTE"),
    QStringLiteral("ENTRE"),    QStringLiteral("FINALIZADO"),  QStringLiteral("IGUAL"),
    QStringLiteral("INICIADO"), QStringLiteral("MAIOR"),       QStringLiteral("MAIOR IGUAL"),
    QStringLiteral("MENOR"),    QStringLiteral("MENOR IGUAL"), QStringLiteral("NULO")};

QString sqlOperator(const QString& operador) {
    static const QHash<QString, QString> table = {
        {QStringLiteral("IGUAL"), QStringLiteral("=")},
        {QStringLiteral("DIFERENTE"), QStringLiteral("<>")},
        {QStringLiteral("MAIOR"), QStringLiteral(">")},
        {QStringLiteral("MAIOR IGUAL"), QStringLiteral(">=")},
        {QStringLiteral("MENOR"), QStringLiteral("<")},
        {QStringLiteral("MENOR IGUAL"), QStringLiteral("<=")},
        {QStringLiteral("CONTENDO"), QStringLiteral("LIKE")},
        {QStringLiteral("INICIADO"), QStringLiteral("LIKE")},
        {QStringLiteral("FINALIZADO"), QStringLiteral("LIKE")},
        {QStringLiteral("ENTRE"), QStringLiteral("BETWEEN")},
        {QStringLiteral("DENTRO"), QStringLiteral("IN")},
        {QStringLiteral("NULO"), QStringLiteral("IS NULL")}};
    // An unknown name gives an empty string, which Compoe treats as an invalid criterion. The
    // three LIKE operators differ only in where Compoe adds the % signs.
    return table.value(operador);
}

// Reads a date typed as day/month/year with the module's date separator.
std::optional<QDateTime> readDate(const QString& text) {
    // Example: "5/3/24" gives 5 March 2024 and "5/3/75" gives 5 March 1975. A two-digit year below
    // 50 falls in the 2000s and any other two-digit year in the 1900s; a year of three or four
    // digits is taken as typed.
    const QStringList parts = text.trimmed().split(QLatin1Char('/'));
    if (parts.size() != 3) return std::nullopt;
    int n[3];
    for (int i = 0; i < 3; ++i) {
        const QString& p = parts[i];
        // The day and the month take one or two digits and the year up to four. The ASCII check
        // refuses digits of other scripts, which isDigit accepts.
        if (p.isEmpty() || p.size() > (i == 2 ? 4 : 2)) return std::nullopt;
        for (QChar ch : p)
            if (!ch.isDigit() || ch.unicode() > 127) return std::nullopt;
        n[i] = p.toInt();
    }
    int year = n[2];
    if (parts[2].size() <= 2) year += year < 50 ? 2000 : 1900;
    const QDate d(year, n[1], n[0]);
    // QDate refuses impossible dates such as 31/02/2024.
    if (!d.isValid()) return std::nullopt;
    return QDateTime(d, QTime(0, 0));
}

// Reads a number typed with a comma or a point before its decimals, never
// with thousands separators (a "1,234" is one and some decimals, not 1234).
bool readNumber(const QString& text, double& out) {
    // Examples: "1,5" and "1.5" give 1.5, ",5" gives 0.5 and "12." gives 12; "1.234,5" and "1e3"
    // are refused.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
    const QString t = text.trimmed();
    if (!number.match(t).hasMatch()) return false;
    bool ok = false;
    out = QString(t).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok;
}

// One value bound to the statement, with how it was typed.
struct Bound {
    QString name;
    db::ParamType type;
    QVariant value;
};

// Copies a saved parameter through the setter of its declared type, so the target gets the same
// type; a null source leaves the target cleared.
void assign(db::Param& to, const db::Param& from) {
    if (from.isNull()) {
        to.clear();
        return;
    }
    switch (from.dataType()) {
    case db::ParamType::String:
        to.setAsString(from.value().toString());
        break;
    case db::ParamType::Integer:
        to.setAsInteger(from.value().toLongLong());
        break;
    case db::ParamType::Float:
        to.setAsFloat(from.value().toDouble());
        break;
    case db::ParamType::DateTime:
        to.setAsDateTime(from.value().toDateTime());
        break;
    case db::ParamType::Blob:
        to.setAsBlob(from.value().toByteArray());
        break;
    default:
        to.setValue(from.value());
        break;
    }
}

bool isFilterParam(const QString& name) {
    // The comparison ignores case, so the prefix in any case marks a filter parameter.
    return name.startsWith(QString::fromLatin1(kFilterParamPrefix), Qt::CaseInsensitive);
}

// The query's own parameters get the saved values by position; the filter's
// get the criteria values by name.
void giveParams(db::Query& q, const std::vector<db::Param>& saved,
                const std::vector<Bound>& bound) {
    // Example: the parameters :ID, then a filter parameter, then :DT get saved[0], the Bound value
    // of the same name, and saved[1]. A filter parameter with no matching Bound keeps its value,
    // and ordinary parameters beyond the saved ones are left alone.
    std::size_t next = 0;
    for (int i = 0; i < q.params().count(); ++i) {
        db::Param& p = q.params().at(i);
        if (isFilterParam(p.name())) {
            for (const Bound& b : bound)
                if (b.name.compare(p.name(), Qt::CaseInsensitive) == 0) {
                    // Compoe binds numbers as Float, dates as DateTime and everything else as
                    // text, so these three cases cover every Bound.
                    switch (b.type) {
                    case db::ParamType::DateTime:
                        p.setAsDateTime(b.value.toDateTime());
                        break;
                    case db::ParamType::Float:
                        p.setAsFloat(b.value.toDouble());
                        break;
                    default:
                        p.setAsString(b.value.toString());
                        break;
                    }
                }
        } else if (next < saved.size()) {
            assign(p, saved[next++]);
        }
    }
}

} // namespace

TF_FiltroGlobal2::TF_FiltroGlobal2(QWidget* owner) : ui::Form(owner) {
    setObjectName(QStringLiteral("F_FiltroGlobal2"));
    setCaption(QStringLiteral("Filtro"));
    setFont(formFont());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // Fixed size: the five editor columns span 2 to 583 pixels, which is the panel width, and the
    // 12-pixel bar brings a row to 595 pixels within the 602-pixel window.
    setFixedSize(602, 309);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const ToolbarStrip strip = buildToolbarStrip(this);
    Panel_ToolBar = strip.panel;
    Panel_TopToolBar = strip.top;
    ToolBar1 = strip.bar;
    Bevel_Panel = strip.bevel;
    ToolBar1->setButtonHeight(25);
    ToolBar1->setButtonWidth(67);
    B_OK = new ui::SpeedButton(ToolBar1, QStringLiteral("B_OK"));
    B_OK->setCaption(QStringLiteral("&OK"));
    B_OK->setGlyph(QStringLiteral("ok"));
    B_OK->setFixedSize(76, 25);
    B_Cancela = new ui::SpeedButton(ToolBar1, QStringLiteral("B_Cancela"));
    B_Cancela->setCaption(QStringLiteral("&Cancela"));
    B_Cancela->setGlyph(QStringLiteral("cancela"));
    B_Cancela->setFixedSize(76, 25);
    ToolBar1->addControl(B_OK);
    ToolBar1->addControl(B_Cancela);
    layout->addWidget(Panel_ToolBar);

    Panel1 = new ui::Panel(this, QStringLiteral("Panel1"));
    Panel1->setLoweredBevel(true);
    Panel1->stack()->setContentsMargins(0, 0, 0, 0);
    Panel1->stack()->setSpacing(0);
    layout->addWidget(Panel1, 1);
    Panel2 = new ui::Panel(Panel1, QStringLiteral("Panel2"));
    Panel2->setFixedHeight(35);
    Panel1->stack()->addWidget(Panel2);
    Label5 = new QLabel(QStringLiteral("Critério de Seleção"), Panel2);
    Label5->setObjectName(QStringLiteral("Label5"));
    QFont bold = formFont();
    bold.setBold(true);
    bold.setPointSize(10);
    Label5->setFont(bold);
    Label5->setGeometry(8, 1, 300, 16);
    Label1 = new QLabel(QStringLiteral("Campo"), Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(54, 19, 100, 14);
    Label2 = new QLabel(QStringLiteral("Operador"), Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(248, 19, 100, 14);
    Label3 = new QLabel(QStringLiteral("Valor"), Panel2);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(355, 19, 100, 14);
    DBNavigator1 = new CriteriaNavigator(Panel2, QStringLiteral("DBNavigator1"));
    DBNavigator1->setGeometry(540, 5, 50, 25);

    Q_Criterio = new db::Query(this);
    Q_Criterio->setObjectName(QStringLiteral("Q_Criterio"));
    Upd_Criterio = new db::UpdateSql(this);
    Upd_Criterio->setObjectName(QStringLiteral("Upd_Criterio"));
    setupCriteriaTable(*Q_Criterio, *Upd_Criterio);
    DS_Criterio = new db::DataSource(this);
    DS_Criterio->setObjectName(QStringLiteral("DS_Criterio"));
    DS_Criterio->setDataSet(Q_Criterio);
    QryTeste = new db::Query(this);
    QryTeste->setObjectName(QStringLiteral("QryTeste"));
    QryTeste->setDatabaseName(QStringLiteral("Data_Base"));

    // Eight criteria rows are visible at once; any more are reached by scrolling.
    DBCtrlGrid1 = new CriteriaCtrlGrid(Panel1, QStringLiteral("DBCtrlGrid1"), 8, QSize(583, 29));
    Panel1->stack()->addWidget(DBCtrlGrid1, 1);
    auto bind = [this](auto* control, const char* field) {
        control->setDataSource(DS_Criterio);
        control->setDataField(QString::fromLatin1(field));
    };
    DBComboBox3 = new ui::DBComboBox(DBCtrlGrid1, QStringLiteral("DBComboBox3"));
    DBComboBox3->setComboStyle(ui::DBComboBox::DropDownList);
    DBComboBox3->setItems({QStringLiteral("E"), QStringLiteral("OU")});
    bind(DBComboBox3, "CONECTOR");
    DBComboBox1 = new ui::DBComboBox(DBCtrlGrid1, QStringLiteral("DBComboBox1"));
    DBComboBox1->setComboStyle(ui::DBComboBox::DropDownList);
    bind(DBComboBox1, "CAMPO");
    DBComboBox2 = new ui::DBComboBox(DBCtrlGrid1, QStringLiteral("DBComboBox2"));
    DBComboBox2->setComboStyle(ui::DBComboBox::DropDownList);
    DBComboBox2->setItems(kOperadores); // already in sorted order
    bind(DBComboBox2, "OPERADOR");
    DBEdit1 = new ui::DBEdit(DBCtrlGrid1, QStringLiteral("DBEdit1"));
    bind(DBEdit1, "VALOR1");
    DBEdit2 = new ui::DBEdit(DBCtrlGrid1, QStringLiteral("DBEdit2"));
    bind(DBEdit2, "VALOR2");
    // VALOR2 starts marked as not editable, since only ENTRE uses it.
    DBEdit2->setCursor(Qt::ForbiddenCursor);
    // Left edge and width of each editor inside a row panel: 2+48, 52+192, 246+105, 353+114 and
    // 469+114, which leaves 2 pixels between columns.
    DBCtrlGrid1->addColumn(QStringLiteral("CONECTOR"), DBComboBox3, 2, 48);
    DBCtrlGrid1->addColumn(QStringLiteral("CAMPO"), DBComboBox1, 52, 192);
    DBCtrlGrid1->addColumn(QStringLiteral("OPERADOR"), DBComboBox2, 246, 105);
    DBCtrlGrid1->addColumn(QStringLiteral("VALOR1"), DBEdit1, 353, 114);
    DBCtrlGrid1->addColumn(QStringLiteral("VALOR2"), DBEdit2, 469, 114);
    // Bound after the columns exist, so the first refresh places the editors.
    DBCtrlGrid1->setDataSource(DS_Criterio);
    DBNavigator1->setDataSource(DS_Criterio);
    setTabOrder(DBComboBox3, DBComboBox1);
    setTabOrder(DBComboBox1, DBComboBox2);
    setTabOrder(DBComboBox2, DBEdit1);
    setTabOrder(DBEdit1, DBEdit2);

    B_OK->OnClick = [this](QObject* s) { B_OK1Click(s); };
    B_Cancela->OnClick = [this](QObject* s) { B_Cancela1Click(s); };
    Q_Criterio->afterInsert = [this](db::Query& q) { Q_CriterioAfterInsert(q); };
    // VALOR2's editability is checked again on click, on double click and on entry, because the
    // operator may have changed since the last check.
    DBEdit1->OnClick = [this](QObject* s) { DBEdit1Click(s); };
    DBEdit2->OnClick = [this](QObject* s) { DBEdit2Click(s); };
    DBEdit2->OnDblClick = [this](QObject* s) { DBEdit2Click(s); };
    DBEdit2->OnEnter = [this](QObject* s) { DBEdit2Click(s); };
    DBComboBox2->OnChange = [this](QObject* s) { DBComboBox2Change(s); };
}

void TF_FiltroGlobal2::keyPressEvent(QKeyEvent* e) {
    // Esc leaves the dialog as Cancela does.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->accept();
        ui::Application::run(this, [this] { B_Cancela1Click(B_Cancela); });
        return;
    }
    ui::Form::keyPressEvent(e);
}

void TF_FiltroGlobal2::Q_CriterioAfterInsert(db::Query& DataSet) {
    // New rows default to E and IGUAL. CAMPO takes the first field of the main query when the
    // field combo has no choice or the field is blank.
    DataSet.fieldByName(QStringLiteral("CONECTOR")).setAsString(QStringLiteral("E"));
    DataSet.fieldByName(QStringLiteral("OPERADOR")).setAsString(QStringLiteral("IGUAL"));
    if (DBComboBox1->currentIndex() < 0 ||
        DataSet.fieldByName(QStringLiteral("CAMPO")).asString().trimmed().isEmpty())
        DataSet.fieldByName(QStringLiteral("CAMPO")).setAsString(CampoDefault);
}

namespace {
QString operadorAtual(db::Query& q) {
    // With no row to read (the table is closed, or it is empty and not inserting), the operator is
    // empty.
    if (!q.active() || (q.isEmpty() && q.state() != db::DataSetState::Insert)) return {};
    return q.fieldByName(QStringLiteral("OPERADOR")).asString().trimmed();
}
void setEditable(ui::DBEdit* edit, bool on) {
    edit->setReadOnly(!on);
    edit->setCursor(on ? Qt::IBeamCursor : Qt::ForbiddenCursor);
}
} // namespace

void TF_FiltroGlobal2::DBEdit1Click(QObject*) {
    // Only NULO takes no value, and only ENTRE takes the second one.
    setEditable(DBEdit1, operadorAtual(*Q_Criterio) != QStringLiteral("NULO"));
}

void TF_FiltroGlobal2::DBEdit2Click(QObject*) {
    setEditable(DBEdit2, operadorAtual(*Q_Criterio) == QStringLiteral("ENTRE"));
}

void TF_FiltroGlobal2::DBComboBox2Change(QObject*) {
    // The new choice is read from the combo.
    const QString op = DBComboBox2->text();
    // With no row there is nothing to change.
    if (operadorAtual(*Q_Criterio).isEmpty() && Q_Criterio->isEmpty()) return;
    if (Q_Criterio->state() == db::DataSetState::Browse) Q_Criterio->edit();
    // Clears the values the new operator does not use: NULO clears both, and every operator except
    // ENTRE clears VALOR2.
    if (op == QStringLiteral("NULO")) {
        DBEdit1->clear();
        Q_Criterio->fieldByName(QStringLiteral("VALOR1")).setAsString(QString());
    }
    if (op != QStringLiteral("ENTRE")) {
        DBEdit2->clear();
        Q_Criterio->fieldByName(QStringLiteral("VALOR2")).setAsString(QString());
    }
}

void TF_FiltroGlobal2::Filtro(db::Query& MTable) {
    QStringList campos;
    // The field list follows the main query's field order, and its first field becomes the default
    // for new rows.
    for (int i = 0; i < MTable.fieldCount(); ++i)
        campos << MTable.fields(i).fieldName();
    DBComboBox1->setItems(campos);
    CampoDefault = campos.isEmpty() ? QString() : campos.first();
    ParametersValues.clear();
    // The query's own parameters are saved by position, for giveParams to restore after the
    // statement is rewritten. Filter parameters from an earlier filter are left out, since Compoe
    // binds fresh ones.
    for (int i = 0; i < MTable.params().count(); ++i)
        if (!isFilterParam(MTable.params().at(i).name()))
            ParametersValues.push_back(MTable.params().at(i));
    // Opened only when needed, so an open table keeps the criteria the caller copied in.
    if (!Q_Criterio->active()) Q_Criterio->open();
    Q_Criterio->first();
    // OK becomes true only at the end of a successful Compoe.
    OK = false;
    const int result = showModal();
    if (result == ui::mrOk) {
        // Empties the saved parameters even if Compoe throws.
        struct Clear {
            std::vector<db::Param>& v;
            ~Clear() { v.clear(); }
        } clear{ParametersValues};
        Compoe(MTable);
    }
    ParametersValues.clear();
}

void TF_FiltroGlobal2::Compoe(db::Query& MTable) {
    const QString whereMarker = QString::fromLatin1(kWhereMarker);
    const QString orderMarker = QString::fromLatin1(kOrderByMarker);
    QStringList work = MTable.sql().lines();
    QStringList tail;
    int whereAt = -1, orderAt = -1;
    // Finds the last line of each marker. Example: [SELECT * FROM T, WHERE marker, WHERE "A" = :x,
    // ORDER marker, ORDER BY "B"] leaves work = [SELECT * FROM T] and tail = the last two lines,
    // so the new criteria replace the old ones and the sort is kept.
    for (int i = work.size() - 1; i >= 0; --i) {
        if (whereAt < 0 && work[i].contains(whereMarker)) whereAt = i;
        if (orderAt < 0 && work[i].contains(orderMarker)) orderAt = i;
    }
    if (orderAt >= 0) {
        tail = work.mid(orderAt);
        work = work.mid(0, orderAt);
    }
    // The size check ignores a WHERE marker found inside the tail. With no marker, the whole
    // statement is kept and the criteria go after it.
    if (whereAt >= 0 && whereAt < work.size()) work = work.mid(0, whereAt);

    std::vector<Bound> bound;
    bool valid = true; // a value the database would reject fails the test
    int n = 0;
    // Parameter names are numbered from 1 in each call. A date that cannot be read throws and
    // stops the build; a number that cannot be read only marks the criteria invalid, so the test
    // step refuses them.
    auto addValue = [&](const QString& text, db::FieldType kind, bool typed) -> QString {
        const QString name = QString::fromLatin1(kFilterParamPrefix) + QString::number(++n);
        Bound b{name, db::ParamType::String, text};
        if (typed && kind == db::FieldType::DateTime) {
            const auto date = readDate(text);
            if (!date) throw std::invalid_argument("data");
            b.type = db::ParamType::DateTime;
            b.value = *date;
        } else if (kind == db::FieldType::Integer || kind == db::FieldType::Float) {
            // The ERP's server refuses a text that is no number for a
            // numeric column; so does the test here, on every backend.
            double v = 0;
            if (readNumber(text, v)) {
                b.type = db::ParamType::Float;
                b.value = v;
            } else {
                valid = false;
            }
        }
        bound.push_back(b);
        return QLatin1Char(':') + name;
    };

    // Posts a row still in edit, so that its values are read and counted.
    Q_Criterio->checkBrowseMode();
    const int rows = Q_Criterio->recordCount();
    try {
        Q_Criterio->first();
        bool first = true;
        while (!Q_Criterio->eof()) {
            // The marker is written again before WHERE so that a later sort or filter finds it.
            if (first) {
                work << whereMarker << QStringLiteral("WHERE ");
            }
            const QString conector =
                Q_Criterio->fieldByName(QStringLiteral("CONECTOR")).asString().trimmed();
            const QString campo =
                Q_Criterio->fieldByName(QStringLiteral("CAMPO")).asString().trimmed();
            const QString operador =
                Q_Criterio->fieldByName(QStringLiteral("OPERADOR")).asString().trimmed();
            const QString valor1 =
                Q_Criterio->fieldByName(QStringLiteral("VALOR1")).asString().trimmed();
            const QString valor2 =
                Q_Criterio->fieldByName(QStringLiteral("VALOR2")).asString().trimmed();
            QString line;
            // The first row's connector is ignored. On later rows E gives AND, OU gives OR, and
            // any other value leaves the line with no joiner.
            if (!first) {
                if (conector == QStringLiteral("E"))
                    line = QStringLiteral("AND");
                else if (conector == QStringLiteral("OU"))
                    line = QStringLiteral("OR");
            }
            const QString op = sqlOperator(operador);
            if (op.isEmpty()) valid = false;
            db::Field* f = MTable.findField(campo);
            const db::FieldType kind = f ? f->dataType() : db::FieldType::Unknown;
            // Example: a second row OU, NOME, CONTENDO, SILVA gives the line OR  "NOME" LIKE
            // followed by the next parameter, which is bound to %SILVA%.
            line += QStringLiteral("  ") + quoteFieldName(campo) + QLatin1Char(' ') + op +
                    QLatin1Char(' ');
            // NULO adds nothing after IS NULL and binds no value.
            if (operador == QStringLiteral("NULO")) {
            } else if (operador == QStringLiteral("DENTRO")) {
                QStringList items;
                // Example: "1, 2,3" gives IN with three parameters; an empty element, as in
                // "1,,3", marks the criteria invalid.
                for (const QString& element : valor1.split(QLatin1Char(','))) {
                    const QString e = element.trimmed();
                    if (e.isEmpty()) valid = false;
                    // Each element is a value of the column: a date is read
                    // (and refused) as the other operators' dates are.
                    items << addValue(e, kind, !e.isEmpty());
                }
                line += QLatin1Char('(') + items.join(QStringLiteral(", ")) + QLatin1Char(')');
            } else if (operador == QStringLiteral("ENTRE")) {
                // Both bounds are required; ENTRE gives BETWEEN low AND high.
                if (valor1.isEmpty() || valor2.isEmpty()) valid = false;
                const QString low = addValue(valor1, kind, true);
                const QString high = addValue(valor2, kind, true);
                line += low + QStringLiteral(" AND ") + high;
            } else if (op == QStringLiteral("LIKE")) {
                QString pattern = valor1;
                // CONTENDO wraps the text in % signs, INICIADO only appends one and FINALIZADO
                // only prepends one.
                if (operador != QStringLiteral("INICIADO")) pattern.prepend(QLatin1Char('%'));
                if (operador != QStringLiteral("FINALIZADO")) pattern.append(QLatin1Char('%'));
                // A number compared as text is what LIKE does with it.
                line += addValue(
                    pattern, kind == db::FieldType::DateTime ? kind : db::FieldType::String, true);
            } else {
                line += addValue(valor1, kind, true);
            }
            work << line;
            first = false;
            Q_Criterio->next();
        }
    } catch (const std::invalid_argument&) {
        // A date that cannot be read stops the build here and shows the expected format; the main
        // query is left as it was and OK stays false.
        ui::messageDlg(QStringLiteral("Data Inválida!\n\rFormato válido : DD/MM/AAAA"),
                       ui::MessageKind::Error, ui::Buttons::Ok);
        return;
    }

    bool passed = false;
    if (valid) {
        QStringList test = work;
        // The test runs the new statement with a condition that matches no row, so the server
        // checks its text and parameters without returning data. With no criteria there is no
        // WHERE yet, so one is added.
        test << (rows > 0 ? QStringLiteral("AND 1 = 0") : QStringLiteral("WHERE 1 = 0"));
        try {
            QryTeste->close();
            QryTeste->sql().setLines(test);
            // The test gets the same parameters the main query will get.
            giveParams(*QryTeste, ParametersValues, bound);
            QryTeste->open();
            passed = QryTeste->active();
        } catch (const std::exception&) {
            passed = false;
        }
        // Closed in its own try, so an error while closing does not change the test's result.
        try {
            QryTeste->close();
        } catch (const std::exception&) {
        }
    }
    // A refused test leaves the main query's statement unchanged.
    if (!passed) {
        ui::messageDlg(QStringLiteral("Erro no Critério de Seleção!"), ui::MessageKind::Error,
                       ui::Buttons::Ok);
        return;
    }
    // With no criteria rows this drops any earlier filter and keeps only the base statement and
    // its sort.
    MTable.sql().setLines(work + tail);
    giveParams(MTable, ParametersValues, bound);
    MTable.open();
    OK = true;
}

void TF_FiltroGlobal2::B_OK1Click(QObject*) {
    // The row being edited (with what its edits hold) is posted before the
    // dialog closes; a post refused keeps the dialog open.
    if (Q_Criterio->active()) Q_Criterio->checkBrowseMode();
    setModalResult(ui::mrOk);
}

void TF_FiltroGlobal2::B_Cancela1Click(QObject*) {
    // Filtro then skips Compoe, and OK stays false.
    setModalResult(ui::mrCancel);
}

} // namespace zelta

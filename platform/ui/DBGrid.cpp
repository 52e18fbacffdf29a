/*
 * Shows a query in a table view through DataSetModel. The grid keeps its own list of DBGridColumn
 * objects, and rebuild() pushes their field names, titles, alignment, editability, width and
 * visibility into the model and the view. Columns are either added explicitly or generated from
 * the query's fields whenever an open data set brings a different field list. The current cell and
 * the query's record number follow each other both ways: followDataSet moves the cell when the
 * query moves, and currentChanged moves the query when the user moves the cell. m_syncing keeps
 * each direction from echoing back into the other.
 */
#include "platform/ui/DBGrid.h"

#include "platform/db/DataSource.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/DataSetModel.h"
#include "platform/ui/TextCellDelegate.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

namespace zelta::ui {

// ---- column

int DBGridColumn::index() const {
    // Columns are found by address in a linear search; -1 means the column is no longer in the
    // grid.
    for (int i = 0; i < m_grid->columnCount(); ++i)
        if (&m_grid->column(i) == this) return i;
    return -1;
}

void DBGridColumn::setFieldName(const QString& name) {
    m_fieldName = name;
    // Each setter rebuilds the whole grid, so changing several properties rebuilds once per call.
    m_grid->columnChanged();
}
void DBGridColumn::setTitleCaption(const QString& caption) {
    m_title = caption;
    m_grid->columnChanged();
}
void DBGridColumn::setWidth(int width) {
    m_width = width;
    m_grid->columnChanged();
}
void DBGridColumn::setVisible(bool on) {
    m_visible = on;
    m_grid->columnChanged();
}
void DBGridColumn::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    m_grid->columnChanged();
}
void DBGridColumn::setReadOnly(bool on) {
    m_readOnly = on;
    m_grid->columnChanged();
}

db::Field* DBGridColumn::field() const {
    db::Query* q = m_grid->dataSet();
    // Null while the query is closed or when findField finds no such name.
    return q && q->active() ? q->findField(m_fieldName) : nullptr;
}

// ---- grid

DBGrid::DBGrid(QWidget* parent) : QTableView(parent), m_model(new DataSetModel(this)) {
    setItemDelegate(new TextCellDelegate(this));
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed lets typing in a cell start editing it.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setFixedWidth(12);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    setWordWrap(false);
    connect(m_model, &DataSetModel::currentRowChanged, this, &DBGrid::followDataSet);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DBGrid::dataSetChanged);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // A click on a header section beyond the column list, or with no handler set, is ignored.
        if (section < 0 || section >= columnCount() || !OnTitleClick) return;
        Application::run(this, [&] { OnTitleClick(column(section)); });
    });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (!OnCellClick || index.column() >= columnCount()) return;
        Application::run(this, [&] { OnCellClick(column(index.column())); });
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this] {
        if (OnDblClick) Application::run(this, [this] { OnDblClick(this); });
    });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) {
                // rebuild() sets m_syncing while it sizes the columns, so only widths the user
                // drags are stored back in the column.
                if (!m_syncing && section < columnCount())
                    m_columns[static_cast<size_t>(section)]->m_width = size;
            });
}

DBGrid::~DBGrid() = default;

db::DataSource* DBGrid::dataSource() const {
    return m_model->dataSource();
}

void DBGrid::setDataSource(db::DataSource* source) {
    m_model->setDataSource(source);
    dataSetChanged();
}

db::Query* DBGrid::dataSet() const {
    return m_model->dataSet();
}

DBGridColumn& DBGrid::addColumn(const QString& fieldName, const QString& caption, int width) {
    // The first explicit column discards the generated default columns and stops the last column
    // from stretching.
    if (m_defaultColumns) {
        m_columns.clear();
        m_defaultColumns = false;
        horizontalHeader()->setStretchLastSection(false);
    }
    auto c = std::unique_ptr<DBGridColumn>(new DBGridColumn(this));
    c->m_fieldName = fieldName;
    c->m_title = caption.isEmpty() ? fieldName : caption;
    c->m_width = width;
    m_columns.push_back(std::move(c));
    rebuild();
    // Columns are held by unique_ptr, so this reference stays valid when later additions grow the
    // vector.
    return *m_columns.back();
}

void DBGrid::clearColumns() {
    m_columns.clear();
    // With the list left empty, the next dataSetChanged on an open query generates default columns
    // again.
    m_defaultColumns = false;
    horizontalHeader()->setStretchLastSection(false);
    rebuild();
}

void DBGrid::columnChanged() {
    rebuild();
}

void DBGrid::dataSetChanged() {
    // Default columns follow the query's fields at every open.
    db::Query* q = dataSet();
    if ((m_columns.empty() || m_defaultColumns) && q && q->active()) {
        // Default columns are kept only when they name the query's fields in the same order. For
        // example, columns A,B,C over fields A,B,C keep the widths the user set, while fields A,C
        // regenerate them.
        bool same = m_defaultColumns && static_cast<int>(m_columns.size()) == q->fieldCount();
        for (int i = 0; same && i < q->fieldCount(); ++i)
            same = m_columns[static_cast<size_t>(i)]->m_fieldName == q->fields(i).fieldName();
        if (!same) {
            m_columns.clear();
            // Each column as wide as its title or the widest of the rows
            // read so far (a lookup shows its texts whole, not cut at a
            // fixed width while the rest of the grid stays empty); the last
            // one takes what width is left.
            const QFontMetrics titulo(horizontalHeader()->font());
            const QFontMetrics celula(font());
            // At most 500 of the rows already read are measured.
            const int linhas = std::min(q->rowsRead(), 500);
            for (int i = 0; i < q->fieldCount(); ++i) {
                auto c = std::unique_ptr<DBGridColumn>(new DBGridColumn(this));
                c->m_fieldName = c->m_title = q->fields(i).fieldName();
                int largura = titulo.horizontalAdvance(c->m_title) + 16;
                for (int r = 0; r < linhas; ++r)
                    largura = std::max(largura, celula.horizontalAdvance(q->cellText(r, i)) + 12);
                // A title of 30 px gives 46, a cell of 600 px gives 612, and the result is clamped
                // to 400; the narrowest a column gets is 24.
                c->m_width = std::clamp(largura, 24, 400);
                m_columns.push_back(std::move(c));
            }
            m_defaultColumns = true;
            horizontalHeader()->setStretchLastSection(true);
            rebuild();
            return;
        }
    }
    // recNo is 1-based and model rows are 0-based; a closed or empty query passes -1, which clears
    // the current cell.
    followDataSet(q && q->active() && !q->isEmpty() ? q->recNo() - 1 : -1);
}

void DBGrid::rebuild() {
    m_syncing = true;
    QStringList names, captions;
    std::vector<Qt::Alignment> headerAlign;
    for (const auto& c : m_columns) {
        names << c->m_fieldName;
        captions << c->m_title;
        headerAlign.push_back(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (names != m_model->fieldNames()) m_model->setFieldNames(names);
    // Titles, alignment and editability are sent again on every rebuild.
    m_model->setHeaders(captions, headerAlign);
    m_model->setReadOnly(m_readOnly);
    for (int i = 0; i < columnCount(); ++i) {
        const DBGridColumn& c = column(i);
        m_model->setAlignment(i, c.m_alignment);
        m_model->setEditable(i, !c.m_readOnly);
        setColumnWidth(i, c.m_width);
        setColumnHidden(i, !c.m_visible);
    }
    m_syncing = false;
    db::Query* q = dataSet();
    // m_syncing is cleared first, so this call really moves the cell onto the query's record.
    followDataSet(q && q->active() && !q->isEmpty() ? q->recNo() - 1 : -1);
}

int DBGrid::selectedIndex() const {
    const QModelIndex i = currentIndex();
    // With no current cell, the column remembered in m_selected is reported.
    return i.isValid() ? i.column() : m_selected;
}

void DBGrid::setSelectedIndex(int column) {
    // An out-of-range column is ignored. Without a current row the column is only remembered for
    // the next followDataSet.
    if (column < 0 || column >= columnCount()) return;
    m_selected = column;
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    if (row >= 0) setCurrentIndex(m_model->index(row, column));
}

void DBGrid::setReadOnly(bool on) {
    m_readOnly = on;
    m_model->setReadOnly(on);
    if (on && state() == QAbstractItemView::EditingState) closePersistentEditor(currentIndex());
}

void DBGrid::followDataSet(int row) {
    if (m_syncing) return;
    m_syncing = true;
    // A row outside the model, such as one not yet read, also clears the current cell.
    if (row < 0 || row >= m_model->rowCount()) {
        // Keep the selected column even without rows.
        if (currentIndex().isValid()) selectionModel()->clearCurrentIndex();
    } else {
        // With m_selected 5 and three columns the cell goes to column 2; with no columns, to
        // column 0.
        const int col = std::clamp(m_selected, 0, std::max(0, columnCount() - 1));
        const QModelIndex target = m_model->index(row, col);
        if (currentIndex() != target) setCurrentIndex(target);
    }
    m_syncing = false;
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // The column is remembered even for moves made by followDataSet.
    if (current.isValid()) m_selected = current.column();
    if (m_syncing || !current.isValid()) return;
    db::Query* q = dataSet();
    // A cell already on the query's record does not move the query.
    if (!q || !q->active() || current.row() == q->recNo() - 1) return;
    m_syncing = true;
    // A failure in setRecNo is reported by Application::run.
    Application::run(this, [&] { q->setRecNo(current.row() + 1); });
    m_syncing = false;
}

void DBGrid::keyPressEvent(QKeyEvent* e) {
    // Enter stays with the grid (the form's navigation has already moved the
    // selected column when it previews keys); it never closes anything.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        e->modifiers() == Qt::NoModifier && state() != QAbstractItemView::EditingState) {
        e->accept();
        return;
    }
    // Rows not yet read are read before the grid moves over them.
    if (e->key() == Qt::Key_End && (e->modifiers() & Qt::ControlModifier))
        m_model->readAll();
    else if (e->key() == Qt::Key_Down || e->key() == Qt::Key_PageDown)
        m_model->readThrough(currentIndex().row() + 1 + (e->key() == Qt::Key_PageDown ? 100 : 0));
    QTableView::keyPressEvent(e);
}

void DBGrid::focusInEvent(QFocusEvent* e) {
    QTableView::focusInEvent(e);
    // Focus changes reach the handlers through Application::run, as the other controls' do.
    if (OnEnter) Application::run(this, [this] { OnEnter(this); });
}

void DBGrid::focusOutEvent(QFocusEvent* e) {
    QTableView::focusOutEvent(e);
    if (OnExit) Application::run(this, [this] { OnExit(this); });
}

} // namespace zelta::ui

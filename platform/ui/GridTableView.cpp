/*
 * A data-bound table made of a QTableView cell area (GridSite), a DataSetModel, and a footer row
 * of summary labels, with GridColumn objects describing the columns. Column setters and most view
 * setters funnel into rebuild(), which pushes names, captions, alignments, flags, widths and the
 * sort column into the model and header, then puts the current cell back on the query's record.
 * The current cell and the query's record follow each other both ways; m_syncing stops each
 * direction from echoing the other. The controllers reach straight into the view's model and cell
 * area.
 */
#include "platform/ui/GridTableView.h"

#include <QPainter>

#include "platform/core/Formats.h"
#include "platform/db/DataSource.h"
#include "platform/db/Query.h"
#include "platform/i18n/LangDispatcher.h"
#include "platform/ui/Application.h"
#include "platform/ui/DataSetModel.h"
#include "platform/ui/TextCellDelegate.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zelta::ui {

// ---- column

GridColumn::GridColumn(GridTableView* view) : QObject(view), m_view(view) {}

// Found by identity in the view's list, so it follows insertions and removals; -1 when this column
// is not listed.
int GridColumn::index() const {
    for (int i = 0; i < m_view->columnCount(); ++i)
        if (m_view->columns(i) == this) return i;
    return -1;
}

// Every setter stores its value and has the view rebuild everything; while the view's m_updating
// count is raised, rebuild only marks itself pending until endUpdate.
void GridColumn::setCaption(const QString& caption) {
    m_caption = caption;
    m_view->columnChanged();
}
void GridColumn::setFieldName(const QString& name) {
    m_fieldName = name;
    m_view->columnChanged();
}
void GridColumn::setWidth(int width) {
    m_width = width;
    m_view->columnChanged();
}
void GridColumn::setVisible(bool on) {
    m_visible = on;
    m_view->columnChanged();
}
void GridColumn::setHeaderAlignment(Qt::Alignment alignment) {
    m_headerAlignment = alignment;
    m_view->columnChanged();
}
void GridColumn::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    m_view->columnChanged();
}
// The other columns are cleared through their fields, not their setters, so only this call's
// columnChanged triggers a rebuild.
void GridColumn::setSortOrder(SortOrder order) {
    if (order != SortOrder::None) {
        // One sorted column at a time, as a header click leaves it.
        for (int i = 0; i < m_view->columnCount(); ++i)
            if (m_view->columns(i) != this) m_view->columns(i)->m_sortOrder = SortOrder::None;
    }
    m_sortOrder = order;
    m_view->columnChanged();
}
void GridColumn::setEditing(bool on) {
    m_editing = on;
    m_view->columnChanged();
}

// Null when the grid has no query, the query is not active, or it has no field of that name;
// footers and other callers must handle the missing field.
db::Field* GridColumn::field() const {
    db::Query* q = m_view->dataController().dataSet();
    return q && q->active() ? q->findField(m_fieldName) : nullptr;
}

// ---- controllers

db::DataSource* GridDataController::dataSource() const {
    return m_view->m_model->dataSource();
}

void GridDataController::setDataSource(db::DataSource* source) {
    m_view->m_model->setDataSource(source);
    m_view->rebuild();
}

db::Query* GridDataController::dataSet() const {
    return m_view->m_model->dataSet();
}

int GridDataController::recordCount() const {
    return m_view->m_model->rowCount();
}

// The view row is mapped back to a record through the model, since the model may show rows in a
// different order than the query; -1 when no cell is current.
int GridDataController::focusedRecordIndex() const {
    const QModelIndex i = m_view->m_site->currentIndex();
    return i.isValid() ? m_view->m_model->recordOf(i.row()) : -1;
}

GridColumn* GridController::focusedColumn() const {
    const QModelIndex i = m_view->m_site->currentIndex();
    if (!i.isValid() || i.column() >= m_view->columnCount()) return nullptr;
    return m_view->columns(i.column());
}

// Keeps the current row, or takes row 0 when there is none; nothing happens on an empty model or
// for a column not in this view.
void GridController::setFocusedColumn(GridColumn* column) {
    if (!column) return;
    const int c = column->index();
    const QModelIndex cur = m_view->m_site->currentIndex();
    const int row = cur.isValid() ? cur.row() : (m_view->m_model->rowCount() > 0 ? 0 : -1);
    if (row < 0 || c < 0) return;
    m_view->m_site->setCurrentIndex(m_view->m_model->index(row, c));
}

int GridController::focusedRecordIndex() const {
    return m_view->dataController().focusedRecordIndex();
}

// ---- cell area

GridSite::GridSite(GridTableView* view) : QTableView(view), m_view(view) {
    setItemDelegate(new TextCellDelegate(this));
}

// Moving the cell moves the query: the model's 0-based record maps to the query's 1-based recNo,
// so record 4 sets recNo 5. m_syncing is held during setRecNo, so any call back into followDataSet
// while the query moves is ignored.
void GridSite::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (m_view->m_syncing || !current.isValid()) return;
    db::Query* q = m_view->dataController().dataSet();
    const int record = m_view->m_model->recordOf(current.row());
    // Nothing happens when the query already sits on that record, so a move within the same row
    // fires no record-changed event.
    if (!q || !q->active() || record == q->recNo() - 1) return;
    m_view->m_syncing = true;
    Application::run(this, [&] { q->setRecNo(record + 1); });
    m_view->m_syncing = false;
    if (m_view->OnFocusedRecordChanged)
        Application::run(m_view, [this] { m_view->OnFocusedRecordChanged(m_view); });
}

// Focus on a grid with rows but no current cell lands on the first row's first shown column;
// m_syncing makes currentChanged return early, so the query is not moved.
void GridSite::focusInEvent(QFocusEvent* e) {
    QTableView::focusInEvent(e);
    if (!currentIndex().isValid() && model()->rowCount() > 0) {
        m_view->m_syncing = true;
        setCurrentIndex(model()->index(0, m_view->firstVisibleColumn()));
        m_view->m_syncing = false;
    }
}

void GridSite::keyPressEvent(QKeyEvent* e) {
    // The cell area keeps Enter: it is the view's key, not the form's.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        e->modifiers() == Qt::NoModifier && state() != QAbstractItemView::EditingState) {
        e->accept();
        return;
    }
    // Rows not yet read are read before the view moves over them.
    if (e->key() == Qt::Key_End && (e->modifiers() & Qt::ControlModifier))
        m_view->m_model->readAll();
    else if (e->key() == Qt::Key_Down || e->key() == Qt::Key_PageDown)
        m_view->m_model->readThrough(currentIndex().row() + 1 +
                                     (e->key() == Qt::Key_PageDown ? 100 : 0));
    // Qt moves the cursor only after the reads. From row 9, Down asks for rows through 10 and
    // PageDown through 110; with no current cell the row is -1, so the reads reach 0 or 100.
    QTableView::keyPressEvent(e);
}

void GridSite::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    // With auto width, every resize shares the viewport's width out again, so the columns keep
    // filling it.
    if (m_view->m_autoWidth) m_view->fitColumns();
}

// ---- view

GridTableView::GridTableView(QWidget* parent)
    : QWidget(parent), m_dataController(this), m_controller(this), m_model(new DataSetModel(this)),
      m_site(new GridSite(this)), m_footer(new QWidget(this)) {
    // The cell area takes all the stretch. The footer, hidden until setFooterVisible, keeps a
    // trailing stretch that new labels are inserted before.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_site, 1);
    layout->addWidget(m_footer);
    auto* footerLayout = new QHBoxLayout(m_footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(0);
    footerLayout->addStretch();
    m_footer->setVisible(false);
    // Focus given to the view goes to the cell area, so GridSite's focus and key handling apply.
    setFocusProxy(m_site);

    m_site->setModel(m_model);
    m_site->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_site->setSelectionMode(QAbstractItemView::SingleSelection);
    m_site->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    m_site->verticalHeader()->setVisible(false);
    m_site->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_site->verticalHeader()->setDefaultSectionSize(m_site->fontMetrics().height() + 6);
    m_site->horizontalHeader()->setSectionsClickable(true);
    m_site->horizontalHeader()->setHighlightSections(false);
    m_site->horizontalHeader()->setSortIndicatorShown(false);
    m_site->setWordWrap(false);
    m_site->setAlternatingRowColors(false);

    // A model reset rebuilds the view unless it happens during a rebuild, which would otherwise
    // start another pass from inside the first.
    connect(m_model, &DataSetModel::currentRowChanged, this, &GridTableView::followDataSet);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_rebuilding) return;
        rebuild();
    });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { updateFooter(); });
    connect(m_site->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &GridTableView::headerClicked);
    // Click handlers get the column and the record index, not the view row; clicks past the
    // defined columns are ignored.
    connect(m_site, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
        if (!OnCellClick || i.column() >= columnCount()) return;
        Application::run(
            this, [&] { OnCellClick(this, columns(i.column()), m_model->recordOf(i.row())); });
    });
    connect(m_site, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        if (!OnCellDblClick || i.column() >= columnCount()) return;
        Application::run(
            this, [&] { OnCellDblClick(this, columns(i.column()), m_model->recordOf(i.row())); });
    });
    // A header dragged by the user writes its new width into the column, bypassing setWidth, so no
    // rebuild follows. Widths set by rebuild or fitColumns are skipped through m_rebuilding, and
    // in auto-width mode widths are never stored.
    connect(m_site->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) {
                if (!m_rebuilding && !m_autoWidth && section < columnCount())
                    m_columns[static_cast<size_t>(section)]->m_width = size;
                if (m_footerVisible) updateFooter();
            });
}

GridTableView::~GridTableView() = default;

GridColumn* GridTableView::createColumn(const QString& name) {
    auto* c = new GridColumn(this);
    c->setObjectName(name);
    m_columns.push_back(c);
    rebuild();
    return c;
}

GridColumn* GridTableView::findColumnByFieldName(const QString& fieldName) const {
    for (GridColumn* c : m_columns)
        if (c->m_fieldName.compare(fieldName, Qt::CaseInsensitive) == 0) return c;
    return nullptr;
}

void GridTableView::clearColumns() {
    for (GridColumn* c : m_columns)
        delete c;
    m_columns.clear();
    m_summaries.clear();
    rebuild();
}

void GridTableView::columnChanged() {
    rebuild();
}

void GridTableView::setEditing(bool on) {
    m_editing = on;
    rebuild();
}

void GridTableView::setMultiSelect(bool on) {
    m_multiSelect = on;
    m_site->setSelectionMode(on ? QAbstractItemView::ExtendedSelection
                                : QAbstractItemView::SingleSelection);
}

void GridTableView::setColumnAutoWidth(bool on) {
    m_autoWidth = on;
    m_site->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    rebuild();
}

void GridTableView::setFooterVisible(bool on) {
    m_footerVisible = on;
    m_footer->setVisible(on);
    updateFooter();
}

void GridTableView::addFooterSummary(GridColumn* column, SummaryKind kind, const QString& format) {
    m_summaries.push_back({column, kind, format});
    updateFooter();
}

// Calls at zero are ignored. Only the outermost call can rebuild, and only if a rebuild was asked
// for meanwhile.
void GridTableView::endUpdate() {
    if (m_updating == 0 || --m_updating > 0 || !m_rebuildPending) return;
    m_rebuildPending = false;
    rebuild();
}

// While updates are held, rebuild only records that it is due. m_rebuilding covers the whole pass,
// so header resizes and model resets it causes are not taken for user actions.
void GridTableView::rebuild() {
    if (m_updating > 0) {
        m_rebuildPending = true;
        return;
    }
    m_rebuilding = true;
    QStringList names, captions;
    std::vector<Qt::Alignment> headerAlign;
    for (GridColumn* c : m_columns) {
        names << c->m_fieldName;
        captions << c->m_caption;
        headerAlign.push_back(c->m_headerAlignment);
    }
    if (names != m_model->fieldNames()) m_model->setFieldNames(names);
    m_model->setHeaders(captions, headerAlign);
    m_model->setReadOnly(!m_editing);
    QHeaderView* header = m_site->horizontalHeader();
    int sorted = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
    for (int i = 0; i < columnCount(); ++i) {
        GridColumn* c = columns(i);
        m_model->setAlignment(i, c->m_alignment);
        m_model->setEditable(i, c->m_editing);
        m_site->setColumnHidden(i, !c->m_visible);
        if (!m_autoWidth) m_site->setColumnWidth(i, c->m_width);
        if (c->m_sortOrder != SortOrder::None) {
            sorted = i;
            order =
                c->m_sortOrder == SortOrder::Ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
        }
    }
    // The view shows its rows in the column's order (the query keeps its
    // own). Qt's header draws its "ascending" indicator as a downward arrow;
    // the grid shows ▲ for ascending, so the indicator is given the other way.
    m_model->setSort(sorted, order == Qt::DescendingOrder);
    header->setSortIndicatorShown(sorted >= 0);
    if (sorted >= 0)
        header->setSortIndicator(sorted, order == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                     : Qt::AscendingOrder);
    if (m_autoWidth) fitColumns();
    m_rebuilding = false;
    db::Query* q = m_dataController.dataSet();
    // Puts the cell on the query's record at its sorted view row (recNo 1 is record 0). For a
    // closed or empty query it passes -1, which leaves the cell alone.
    followDataSet(q && q->active() && !q->isEmpty() ? m_model->rowOf(q->recNo() - 1) : -1);
    updateFooter();
}

void GridTableView::fitColumns() {
    // Shares the visible width among the visible columns in proportion to
    // their own widths.
    const int avail = m_site->viewport()->width();
    int total = 0;
    for (GridColumn* c : m_columns)
        if (c->m_visible) total += std::max(1, c->m_width);
    // A viewport not yet laid out (width 0), or no visible column, leaves the widths as they are.
    if (total <= 0 || avail <= 0) return;
    // Raised so the sectionResized handler does not store these fitted widths as the columns' own;
    // the old value is restored rather than cleared, because rebuild calls this in the middle of
    // its pass.
    const bool was = m_rebuilding;
    m_rebuilding = true;
    int used = 0, lastVisible = -1;
    for (int i = 0; i < columnCount(); ++i)
        if (m_columns[static_cast<size_t>(i)]->m_visible) lastVisible = i;
    for (int i = 0; i < columnCount(); ++i) {
        GridColumn* c = m_columns[static_cast<size_t>(i)];
        if (!c->m_visible) continue;
        // Widths 100 and 50 in a 300-pixel viewport give a total of 150. The first gets
        // 100*300/150 = 200, and the last visible takes the remainder, 100, so integer rounding
        // never leaves a gap.
        int w = i == lastVisible ? avail - used : std::max(1, c->m_width) * avail / total;
        m_site->setColumnWidth(i, std::max(8, w));
        used += w;
    }
    m_rebuilding = was;
}

// Focuses the clicked column and runs the handler while the column's old order is still set, then
// toggles it: None and Descending go to Ascending, and Ascending goes to Descending.
void GridTableView::headerClicked(int section) {
    if (section < 0 || section >= columnCount()) return;
    GridColumn* column = columns(section);
    m_controller.setFocusedColumn(column);
    if (OnColumnHeaderClick) Application::run(this, [&] { OnColumnHeaderClick(this, column); });
    // Then the view flips the column's indicator, as a sorting grid does.
    column->setSortOrder(column->m_sortOrder == SortOrder::Ascending ? SortOrder::Descending
                                                                     : SortOrder::Ascending);
}

// A call made while the cell itself is moving the query is dropped. Rows out of range, including
// -1, leave the cell where it is.
void GridTableView::followDataSet(int row) {
    if (m_syncing) return;
    m_syncing = true;
    if (row >= 0 && row < m_model->rowCount()) {
        const QModelIndex cur = m_site->currentIndex();
        // The cursor stays in a shown column: from a hidden one the arrow
        // keys would not move it.
        const int col = cur.isValid() && !m_site->isColumnHidden(cur.column())
                            ? cur.column()
                            : firstVisibleColumn();
        const QModelIndex target = m_model->index(row, col);
        if (cur != target) {
            // In multi-select mode only the current index moves, so the user's row selection
            // survives the query moving.
            if (m_multiSelect)
                m_site->selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
            else
                m_site->setCurrentIndex(target);
        }
    }
    m_syncing = false;
}

// 0 when no column is shown, including a grid with no columns.
int GridTableView::firstVisibleColumn() const {
    for (int i = 0; i < columnCount(); ++i)
        if (m_columns[static_cast<size_t>(i)]->m_visible) return i;
    return 0;
}

// Returns record indexes rather than view rows, sorted ascending, so the result depends neither on
// the view's sort nor on the order of clicks.
std::vector<int> GridTableView::selectedRecords() const {
    std::vector<int> rows;
    for (const QModelIndex& i : m_site->selectionModel()->selectedRows())
        rows.push_back(m_model->recordOf(i.row()));
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The first summary for the column whose kind is not None decides the text; every kind reads all
// of the query's rows through cellValue, not the view's rows.
QString GridTableView::footerText(GridColumn* column) const {
    for (const Summary& s : m_summaries) {
        if (s.column != column || s.kind == SummaryKind::None) continue;
        db::Query* q = m_dataController.dataSet();
        const int rows = q && q->active() ? q->recordCount() : 0;
        db::Field* f = column->field();
        if (s.kind == SummaryKind::Count) {
            // Counts read with thousands separators, as the ",0" display
            // format of the footers writes them.
            QString digits = QString::number(rows);
            // Inserts a separator every three digits from the right: with a comma separator,
            // 1234567 becomes 1,234,567, and 999 gets none.
            for (int at = digits.size() - 3; at > 0; at -= 3)
                digits.insert(at, formatSettings().thousandSeparator);
            return s.format.arg(digits);
        }
        // Without a field, the format gets an empty argument rather than a zero.
        if (!f) return s.format.arg(QString());
        double sum = 0, mn = 0, mx = 0;
        int n = 0;
        for (int r = 0; r < rows; ++r) {
            const QVariant v = q->cellValue(r, f->index());
            // Nulls and values that don't convert to a number are skipped, so they count neither
            // toward the average's divisor nor the min and max; with no numbers at all, every
            // result is 0.
            if (!v.isValid() || v.isNull()) continue;
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (!ok) continue;
            if (n == 0) mn = mx = d;
            sum += d;
            mn = std::min(mn, d);
            mx = std::max(mx, d);
            ++n;
        }
        double value = 0;
        switch (s.kind) {
        case SummaryKind::Sum:
            value = sum;
            break;
        case SummaryKind::Min:
            value = mn;
            break;
        case SummaryKind::Max:
            value = mx;
            break;
        case SummaryKind::Average:
            value = n ? sum / n : 0;
            break;
        default:
            break;
        }
        // Whole values print without decimals and others with two: 15 gives "15" and 2.5 gives
        // "2.50".
        return s.format.arg(QString::number(value, 'f', std::floor(value) == value ? 0 : 2));
    }
    return QString();
}

// Labels are made on demand, one per column, and never removed; labels past the column count and
// those of hidden columns are hidden. Each label takes its column's current width, so the footer
// lines up under the cells.
void GridTableView::updateFooter() {
    if (!m_footerVisible) return;
    auto* layout = static_cast<QHBoxLayout*>(m_footer->layout());
    while (static_cast<int>(m_footerCells.size()) < columnCount()) {
        auto* l = new QLabel(m_footer);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        layout->insertWidget(layout->count() - 1, l);
        m_footerCells.push_back(l);
    }
    for (size_t i = 0; i < m_footerCells.size(); ++i) {
        QLabel* l = m_footerCells[i];
        const int c = static_cast<int>(i);
        if (c >= columnCount() || !m_columns[i]->m_visible) {
            l->hide();
            continue;
        }
        l->setFixedWidth(m_site->columnWidth(c));
        l->setAlignment(m_columns[i]->m_alignment);
        l->setText(footerText(m_columns[i]));
        l->show();
    }
}

namespace {
GridTexts::Provider& gridTextProvider() {
    static GridTexts::Provider p;
    return p;
}
} // namespace

QString GridTexts::text(const QString& key, const QString& fallback) {
    return gridTextProvider() ? gridTextProvider()(key, fallback) : fallback;
}

// The built-in text follows the interface language, with one default for every value but the two
// handled; a provider can still replace it under its own key.
QString GridTexts::noDataText() {
    QString own;
    switch (i18n::LangDispatcher::uiLanguage()) {
    case 2:
        own = QStringLiteral("<No hay datos para mostrar>");
        break;
    case 3:
        own = QStringLiteral("<No data to display>");
        break;
    default:
        own = QStringLiteral("<Nenhum dado para exibir>");
        break;
    }
    return text(QStringLiteral("scxGridNoDataInfoText"), own);
}

void GridTexts::setProvider(Provider provider) {
    gridTextProvider() = std::move(provider);
}

// The empty-grid text is drawn over the viewport after the normal painting, only when the model
// has no rows; with no model, nothing extra is drawn.
void GridSite::paintEvent(QPaintEvent* e) {
    QTableView::paintEvent(e);
    if (!model() || model()->rowCount() > 0) return;
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    p.drawText(viewport()->rect().adjusted(0, 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
               GridTexts::noDataText());
}

} // namespace zelta::ui

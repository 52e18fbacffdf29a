/*
 * Enter-key navigation for forms. The focused control is matched against a data grid or a table
 * view's cell area by walking up its parents, stopping at its window. The key then moves the
 * grid's column, passes on, or is swallowed while the focus moves on.
 */
#include "platform/ui/EnterKey.h"

#include "platform/ui/DBGrid.h"
#include "platform/ui/Form.h"
#include "platform/ui/GridTableView.h"

#include <QPlainTextEdit>
#include <QTextEdit>

namespace zelta::ui {

namespace {
// A grid's in-place editor counts as the grid.
template <class T> T* enclosing(QWidget* w) {
    for (; w; w = w->parentWidget()) {
        if (auto* t = qobject_cast<T*>(w)) return t;
        if (w->isWindow()) break;
    }
    return nullptr;
}
} // namespace

void enterKeyNavigation(Form& form, QChar& key, int pass) {
    if (key != QChar(13)) return;
    QWidget* active = form.activeControl();
    if (DBGrid* grid = enclosing<DBGrid>(active)) {
        const int n = grid->columnCount();
        if (n > 0)
            grid->setSelectedIndex(grid->selectedIndex() + 1 < n ? grid->selectedIndex() + 1 : 0);
        return;
    }
    if ((pass & EnterPassMemo) &&
        (qobject_cast<QPlainTextEdit*>(active) || qobject_cast<QTextEdit*>(active)))
        return;
    if ((pass & EnterPassGridSite) && enclosing<GridSite>(active)) return;
    key = QChar();
    form.selectNext();
}

} // namespace zelta::ui

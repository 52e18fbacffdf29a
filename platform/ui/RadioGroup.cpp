/*
 * Builds a group box of mutually exclusive radio buttons from a string list and lays them out
 * column by column in a grid. Each button's id in the button group is its item index, so the
 * checked id is the chosen item. Changing the items or the column count rebuilds every button and
 * keeps the old choice if its index still exists. User clicks, and toggles that turn a button on,
 * reach OnClick and OnChange through Application::run; selections made through setItemIndex are
 * kept from OnChange by the m_setting flag.
 */
#include "platform/ui/RadioGroup.h"

#include "platform/ui/Application.h"

#include <QGridLayout>
#include <QRadioButton>

namespace zelta::ui {

RadioGroup::RadioGroup(QWidget* parent, const QString& name)
    : QGroupBox(parent), m_group(new QButtonGroup(this)), m_layout(new QGridLayout(this)) {
    setObjectName(name);
    m_group->setExclusive(true);
    // idClicked fires on every user click, including a click on the button that is already chosen,
    // so OnClick can run without any change of choice.
    connect(m_group, &QButtonGroup::idClicked, this, [this] {
        if (OnClick) Application::run(this, [this] { OnClick(this); });
    });
    connect(m_group, &QButtonGroup::idToggled, this, [this](int, bool on) {
        // Only the button that turns on reports, so one change of choice gives one OnChange rather
        // than one for each of the two buttons.
        if (on && !m_setting && OnChange) Application::run(this, [this] { OnChange(this); });
    });
}

void RadioGroup::setItems(const QStringList& items) {
    m_items = items;
    relayout();
}

void RadioGroup::setColumns(int columns) {
    m_columns = std::max(1, columns);
    relayout();
}

void RadioGroup::relayout() {
    // Read before the buttons are deleted, because the checked id goes with them.
    const int current = itemIndex();
    for (QAbstractButton* b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    // Items fill each column top to bottom: 5 items in 2 columns give rows = 3, so items 0 to 2 go
    // in column 0 and items 3 and 4 in column 1. rows is 0 only when there are no items.
    const int rows = (static_cast<int>(m_items.size()) + m_columns - 1) / m_columns;
    for (int i = 0; i < m_items.size(); ++i) {
        auto* b = new QRadioButton(m_items[i], this);
        m_group->addButton(b, i);
        m_layout->addWidget(b, rows ? i % rows : 0, rows ? i / rows : 0);
    }
    // current is -1 when nothing was checked. An old index past the end of the new list also
    // becomes -1, so nothing is chosen.
    setItemIndex(current < m_items.size() ? current : -1);
}

int RadioGroup::itemIndex() const {
    return m_group->checkedId();
}

void RadioGroup::setItemIndex(int index) {
    m_setting = true;
    if (QAbstractButton* b = m_group->button(index)) {
        b->setChecked(true);
    } else if (QAbstractButton* c = m_group->checkedButton()) {
        // An exclusive group will not let its checked button be unchecked, so exclusivity is
        // turned off briefly to clear the choice when the index matches no button.
        m_group->setExclusive(false);
        c->setChecked(false);
        m_group->setExclusive(true);
    }
    m_setting = false;
}

} // namespace zelta::ui

/*
 * Declares RadioGroup, a titled box that shows a string list as radio buttons in a set number of
 * columns. itemIndex follows the checked button, and OnClick and OnChange report the user's
 * actions.
 */
#pragma once

#include "platform/ui/Form.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

class QGridLayout;

namespace zelta::ui {

// A titled group of radio buttons; itemIndex is the chosen one (-1: none).
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit RadioGroup(QWidget* parent = nullptr, const QString& name = QString());

    QString caption() const { return title(); }
    void setCaption(const QString& caption) { setTitle(caption); }
    void setItems(const QStringList& items);
    const QStringList& items() const { return m_items; }
    int columns() const { return m_columns; }
    void setColumns(int columns);
    int itemIndex() const;
    void setItemIndex(int index);
    QAbstractButton* button(int index) const { return m_group->button(index); }

    // OnClick runs on each user click. OnChange runs only when a user's click turns a button on,
    // and not for changes made through setItemIndex.
    NotifyEvent OnClick, OnChange;

private:
    void relayout();
    QStringList m_items;
    // Never below 1, because setColumns clamps it. relayout divides by it.
    int m_columns = 1;
    QButtonGroup* m_group;
    QGridLayout* m_layout;
    // True only while setItemIndex is changing the check state, so the toggles that causes do not
    // raise OnChange.
    bool m_setting = false;
};

} // namespace zelta::ui

#pragma once

#include "platform/ui/Form.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace zelta::ui {

// A menu item: caption, shortcut and a click slot run through
// Application::run. click() runs the slot directly.
class MenuItem : public QAction {
    Q_OBJECT
public:
    MenuItem(QObject* parent, const QString& name, const QString& caption,
             const QKeySequence& shortcut = QKeySequence());

    NotifyEvent OnClick;
    void click();
};

// A context menu whose items' shortcuts work anywhere in the window it is
// attached to (not only while the menu is open).
class PopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit PopupMenu(QWidget* parent = nullptr, const QString& name = QString());

    MenuItem* addItem(const QString& name, const QString& caption,
                      const QKeySequence& shortcut = QKeySequence());
    MenuItem* addItem(const QString& name, const QString& caption,
                      const QList<QKeySequence>& shortcuts);
    QAction* addSeparatorItem(const QString& name);
    MenuItem* item(const QString& name) const;

    // Makes this the context menu of `window` and its shortcuts live in it.
    void attachTo(QWidget* window);
    // Its shortcuts only while `widget` has the focus (a grid's own menu).
    void attachToWidget(QWidget* widget);
};

} // namespace zelta::ui

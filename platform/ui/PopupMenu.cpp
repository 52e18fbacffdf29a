/*
 * Menu items are actions whose triggered signal runs OnClick through Application::run, while
 * click() calls OnClick directly. PopupMenu creates items as its own children and finds them by
 * object name. Attaching adds every item to a window or widget, so the shortcuts work without the
 * menu being open, and shows the menu at the right-click position.
 */
#include "platform/ui/PopupMenu.h"

#include "platform/ui/Application.h"

namespace zelta::ui {

MenuItem::MenuItem(QObject* parent, const QString& name, const QString& caption,
                   const QKeySequence& shortcut)
    : QAction(caption, parent) {
    setObjectName(name);
    if (!shortcut.isEmpty()) setShortcut(shortcut);
    setShortcutContext(Qt::WindowShortcut);
    connect(this, &QAction::triggered, this, [this] {
        if (OnClick) Application::run(this, [this] { OnClick(this); });
    });
}

void MenuItem::click() {
    if (OnClick) OnClick(this);
}

PopupMenu::PopupMenu(QWidget* parent, const QString& name) : QMenu(parent) {
    setObjectName(name);
}

MenuItem* PopupMenu::addItem(const QString& name, const QString& caption,
                             const QKeySequence& shortcut) {
    auto* item = new MenuItem(this, name, caption, shortcut);
    addAction(item);
    return item;
}

MenuItem* PopupMenu::addItem(const QString& name, const QString& caption,
                             const QList<QKeySequence>& shortcuts) {
    // The list replaces any shortcut; the constructor has already set the window context.
    auto* item = new MenuItem(this, name, caption);
    item->setShortcuts(shortcuts);
    addAction(item);
    return item;
}

QAction* PopupMenu::addSeparatorItem(const QString& name) {
    QAction* a = addSeparator();
    a->setObjectName(name);
    return a;
}

MenuItem* PopupMenu::item(const QString& name) const {
    for (QAction* a : actions())
        if (a->objectName() == name) return qobject_cast<MenuItem*>(a);
    return nullptr;
}

// Only items present at this call are added to the window; later items get no shortcut there.
void PopupMenu::attachTo(QWidget* window) {
    for (QAction* a : actions()) {
        a->setShortcutContext(Qt::WindowShortcut);
        window->addAction(a);
    }
    window->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(window, &QWidget::customContextMenuRequested, this,
            [this, window](const QPoint& pos) { popup(window->mapToGlobal(pos)); });
}

void PopupMenu::attachToWidget(QWidget* widget) {
    for (QAction* a : actions()) {
        // Here shortcuts fire only while the focus is in the widget or its children.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        widget->addAction(a);
    }
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(widget, &QWidget::customContextMenuRequested, this,
            [this, widget](const QPoint& pos) { popup(widget->mapToGlobal(pos)); });
}

} // namespace zelta::ui

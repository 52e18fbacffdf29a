#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace zelta::test {

// Runs an action once a modal window is up (the next one to show, or the one
// with the given object name), from inside its modal loop. Gives up after
// the timeout so a test never hangs.
void whenModal(std::function<void(QWidget*)> action, const QString& objectName = QString(),
               int timeoutMs = 5000);

// The visible top-level window with that object name, or null.
QWidget* visibleWindow(const QString& objectName);

} // namespace zelta::test

#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace zelta::test {

// How long a modal window may stay open after its action started before the
// driver closes it and fails the test (8 s unless set); returns the old value.
int setLeftOpenLimit(int ms);

// Runs an action once a modal window is up (the next one to show, or the one
// with the given object name), from inside its modal loop. Fails the test when
// no such window shows within the timeout, and closes (failing the test, with
// the window's name) a window still open that long after the action began,
// so a test whose assertion failed inside the action never hangs.
void whenModal(std::function<void(QWidget*)> action, const QString& objectName = QString(),
               int timeoutMs = 5000);

// Watches every modal window of the test program (the widget tests' main
// calls it): one left open too long is closed and fails the running test.
void watchEveryModalWindow();

// The visible top-level window with that object name, or null.
QWidget* visibleWindow(const QString& objectName);

} // namespace zelta::test

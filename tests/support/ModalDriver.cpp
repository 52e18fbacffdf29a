#include "tests/support/ModalDriver.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <exception>
#include <gtest/gtest.h>
#include <memory>

namespace zelta::test {

namespace {

int g_leftOpenMs = 8000;

QString describe(const QWidget* w) {
    const QString name = w->objectName().isEmpty() ? QStringLiteral("(no name)") : w->objectName();
    return QStringLiteral("%1 \"%2\" [%3]")
        .arg(name, w->windowTitle(), QString::fromLatin1(w->metaObject()->className()));
}

// Ends a modal loop from outside: what a user pressing the close box would do
// if the window agreed.
void forceClose(QWidget* w) {
    if (auto* d = qobject_cast<QDialog*>(w))
        d->done(QDialog::Rejected);
    else
        w->hide();
}

// Stops watching a window once it is hidden, even if it shows again before
// the next look: a form shown again for the next step has a deadline of its
// own.
class HiddenOnce : public QObject {
public:
    explicit HiddenOnce(QObject* parent) : QObject(parent) {}
    bool hidden = false;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Hide) hidden = true;
        return false;
    }
};

// Closes whatever the action left open once `deadline` has passed, innermost
// window first, failing the test with the names of the windows it closed. A
// test whose assertion failed inside a modal action therefore ends in
// seconds, not at the test runner's time limit.
void watch(QPointer<QWidget> modal, int deadlineMs) {
    auto* timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(50);
    QPointer<HiddenOnce> hidden = new HiddenOnce(timer);
    if (modal) modal->installEventFilter(hidden);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, modal, deadlineMs, hidden] {
        if (!modal || !modal->isVisible() || !hidden || hidden->hidden) {
            if (modal && hidden) modal->removeEventFilter(hidden);
            timer->stop();
            timer->deleteLater();
            return;
        }
        if (clock->elapsed() < deadlineMs) return;
        QWidget* open = QApplication::activeModalWidget();
        if (!open || !open->isVisible()) open = modal.data();
        ADD_FAILURE() << "modal window left open after its test action: "
                      << describe(open).toStdString() << " (closed by the test driver)";
        forceClose(open);
    });
    timer->start();
}

} // namespace

int setLeftOpenLimit(int ms) {
    const int old = g_leftOpenMs;
    g_leftOpenMs = ms;
    return old;
}

void whenModal(std::function<void(QWidget*)> action, const QString& objectName, int timeoutMs) {
    auto timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, action, objectName, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && (objectName.isEmpty() || modal->objectName() == objectName) &&
            modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            // Started before the action, so it also ends a nested window the
            // action opened and never closed.
            watch(modal, g_leftOpenMs);
            // Keys typed by the action reach a window's shortcuts only once
            // it is the active window, which a busy machine may not have
            // made it yet.
            if (QApplication::activeWindow() != modal) {
                QApplication::setActiveWindow(modal);
                QElapsedTimer activation;
                activation.start();
                while (QApplication::activeWindow() != modal && activation.elapsed() < 2000)
                    QApplication::processEvents(QEventLoop::AllEvents, 20);
            }
            try {
                action(modal);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "modal action threw: " << e.what();
            } catch (...) {
                ADD_FAILURE() << "modal action threw";
            }
            return;
        }
        if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal window "
                          << (objectName.isEmpty() ? std::string("at all")
                                                   : objectName.toStdString())
                          << " showed within " << timeoutMs << " ms";
        }
    });
    timer->start();
}

void watchEveryModalWindow() {
    // Any modal window up for longer than the limit is closed and fails the
    // test, also one nobody drives (a real message box after an unexpected
    // error), so a widget test never waits for the test runner's time limit.
    auto* timer = new QTimer(qApp);
    auto since = std::make_shared<QElapsedTimer>();
    auto seen = std::make_shared<QPointer<QWidget>>();
    timer->setInterval(100);
    QObject::connect(timer, &QTimer::timeout, timer, [since, seen] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            *seen = nullptr;
            return;
        }
        if (seen->data() != modal) {
            *seen = modal;
            since->start();
            return;
        }
        if (since->elapsed() < g_leftOpenMs + 2000) return;
        ADD_FAILURE() << "modal window open for over " << (g_leftOpenMs + 2000) / 1000
                      << " s: " << describe(modal).toStdString() << " (closed by the test driver)";
        *seen = nullptr;
        forceClose(modal);
    });
    timer->start();
}

QWidget* visibleWindow(const QString& objectName) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == objectName && w->isVisible()) return w;
    return nullptr;
}

} // namespace zelta::test

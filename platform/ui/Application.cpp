#include "platform/ui/Application.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/Form.h"

#include "platform/db/LockWait.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QThread>
#include <algorithm>
#include <atomic>

namespace zelta::ui {

namespace {
Application*& instance() {
    static Application* a = nullptr;
    return a;
}

// Marks the window of an application, so that a handler's sender leads to it.
constexpr const char* kApplicationProperty = "zeltaApplication";

// The application whose forms (or components) hold the sender: a host and a
// module each have their own, and a screen's errors go to its owner's handler.
Application* ownerOf(QObject* sender) {
    for (QObject* o = sender; o; o = o->parent()) {
        if (auto* app = qobject_cast<Application*>(o)) return app;
        const QVariant mark = o->property(kApplicationProperty);
        if (mark.isValid()) return qobject_cast<Application*>(mark.value<QObject*>());
    }
    return nullptr;
}
// While a statement of the screens' thread waits for the database (another
// user holds the row), the windows go on painting, and after a moment a box
// says what is waited for and lets the user give up. The box is modal, so
// nothing else of the screens can be started meanwhile; whatever still
// tries to reach the database then is refused by the database layer.
class LockWaitBox final : public db::LockWaitWatcher {
public:
    bool waiting(int waitedMs, int boundMs) override {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!app || QThread::currentThread() != app->thread()) return true;
        // A short wait goes unnoticed, as any statement's time does.
        if (waitedMs < kShowAfterMs) return true;
        if (!m_box) {
            m_box = new QProgressDialog(QApplication::activeWindow());
            m_box->setObjectName(QStringLiteral("F_AguardaLiberacao"));
            m_box->setWindowTitle(QStringLiteral("Aguarde"));
            m_box->setLabelText(QStringLiteral("Registro em uso por outro usuário.\nAguardando "
                                               "que seja liberado..."));
            m_box->setCancelButtonText(QStringLiteral("&Desistir"));
            m_box->setWindowModality(Qt::ApplicationModal);
            m_box->setAutoClose(false);
            m_box->setAutoReset(false);
            m_box->setMinimumDuration(0);
            // A bar that fills up to the bound; without one, a moving bar.
            m_box->setRange(0, std::max(boundMs, 0));
            m_box->show();
        }
        if (boundMs > 0) m_box->setValue(std::min(waitedMs, boundMs));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return m_box && !m_box->wasCanceled();
    }
    void ended() override {
        if (!m_box) return;
        m_box->hide();
        m_box->deleteLater();
        m_box = nullptr;
    }

private:
    static constexpr int kShowAfterMs = 400;
    QPointer<QProgressDialog> m_box;
};

LockWaitBox& lockWaitBox() {
    static LockWaitBox box;
    return box;
}
} // namespace

Application::Application(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("Application"));
    if (!instance()) {
        instance() = this;
        db::setLockWaitWatcher(&lockWaitBox());
    }
}

Application::~Application() {
    // Owned forms go first, each with its destroy step.
    if (m_window) {
        const auto forms = m_window->findChildren<Form*>(Qt::FindDirectChildrenOnly);
        for (Form* f : forms)
            Form::destroyForm(f);
    }
    m_window.reset();
    if (instance() == this) {
        lockWaitBox().ended();
        db::setLockWaitWatcher(nullptr);
        instance() = nullptr;
    }
}

void Application::abandon() {
    m_onException = nullptr;
    if (m_window) m_window->setProperty(kApplicationProperty, QVariant());
    (void)m_window.release();
    if (instance() == this) {
        db::setLockWaitWatcher(nullptr);
        instance() = nullptr;
    }
}

Application* Application::current() {
    return instance();
}

QWidget* Application::window() {
    if (!m_window) {
        m_window = std::make_unique<QWidget>();
        m_window->setObjectName(QStringLiteral("ApplicationWindow"));
        m_window->setAttribute(Qt::WA_DontShowOnScreen);
        m_window->setProperty(kApplicationProperty, QVariant::fromValue<QObject*>(this));
    }
    return m_window.get();
}

void Application::showException(const QString& message) {
    Dialogs::service().messageBox(message, messageCaption(MessageKind::Error), MessageKind::Error,
                                  Buttons::Ok);
}

void Application::handle(QObject* sender, const Exception& e) {
    if (!m_onException) {
        showException(e.message());
        return;
    }
    try {
        m_onException(sender, e);
    } catch (const Abort&) {
    } catch (const std::exception& inner) {
        // The handler itself failed (say, the connection is gone): the
        // original error is lost and the new one shown plainly.
        showException(QString::fromUtf8(inner.what()));
    }
}

void Application::run(QObject* sender, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const Abort&) {
    } catch (const Exception& e) {
        Application* app = ownerOf(sender);
        if (!app) app = current();
        if (app)
            app->handle(sender, e);
        else
            showException(e.message());
    } catch (const std::exception& e) {
        showException(QString::fromUtf8(e.what()));
    } catch (...) {
        showException(QStringLiteral("Erro desconhecido"));
    }
}

void Application::processMessages() {
    QCoreApplication::processEvents();
}

namespace {
std::atomic<int> guardsActive{0};
} // namespace

CursorGuard::CursorGuard() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ++guardsActive;
}

CursorGuard::~CursorGuard() {
    --guardsActive;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
}

int CursorGuard::active() {
    return guardsActive.load();
}

} // namespace zelta::ui

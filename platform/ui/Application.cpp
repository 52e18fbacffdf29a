#include "platform/ui/Application.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/Form.h"

#include <QApplication>
#include <QGuiApplication>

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
} // namespace

Application::Application(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("Application"));
    if (!instance()) instance() = this;
}

Application::~Application() {
    // Owned forms go first, each with its destroy step.
    if (m_window) {
        const auto forms = m_window->findChildren<Form*>(Qt::FindDirectChildrenOnly);
        for (Form* f : forms)
            Form::destroyForm(f);
    }
    m_window.reset();
    if (instance() == this) instance() = nullptr;
}

void Application::abandon() {
    m_onException = nullptr;
    if (m_window) m_window->setProperty(kApplicationProperty, QVariant());
    (void)m_window.release();
    if (instance() == this) instance() = nullptr;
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

CursorGuard::CursorGuard() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

CursorGuard::~CursorGuard() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
}

} // namespace zelta::ui

#pragma once

#include "platform/core/Exception.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace zelta::ui {

// The module's own application object: owner of the module-wide forms (as
// children of its hidden window) and the place where every event handler
// runs, so that no exception ever crosses Qt's event loop.
class Application : public QObject {
    Q_OBJECT
public:
    explicit Application(QObject* parent = nullptr);
    ~Application() override;

    // The one instance of the module, or null before it exists / after it went.
    static Application* current();

    // The hidden window that owns the application's forms; created on demand.
    QWidget* window();
    void handleNeeded() { window(); }
    // For when the Qt application is already gone and no widget can be
    // destroyed any more: stops being the application and lets go of its
    // handler, window and forms without destroying them (they go with the
    // process, and so does this object).
    void abandon();
    bool handleAllocated() const { return m_window != nullptr; }

    using ExceptionHandler = std::function<void(QObject* sender, const Exception& error)>;
    void setOnException(ExceptionHandler handler) { m_onException = std::move(handler); }
    bool hasExceptionHandler() const { return static_cast<bool>(m_onException); }

    // Runs an event handler: Abort is dropped, the module's errors go to the
    // installed handler (a standard box when there is none), anything else to
    // a standard box. Works with or without an application object.
    static void run(QObject* sender, const std::function<void()>& handler);
    static void showException(const QString& message);

    static void processMessages();

    int hintPause() const { return m_hintPause; }
    void setHintPause(int ms) { m_hintPause = ms; }
    // How long a hint stays up once shown (milliseconds).
    int hintHidePause() const { return m_hintHidePause; }
    void setHintHidePause(int ms) { m_hintHidePause = ms; }

private:
    void handle(QObject* sender, const Exception& e);

    std::unique_ptr<QWidget> m_window;
    ExceptionHandler m_onException;
    int m_hintPause = 500;
    int m_hintHidePause = 2500;
};

// Shows the hourglass until the end of the scope, also when leaving by an error.
class CursorGuard {
public:
    CursorGuard();
    ~CursorGuard();
    CursorGuard(const CursorGuard&) = delete;
    CursorGuard& operator=(const CursorGuard&) = delete;
    // How many guards hold the hourglass up now; readable from any thread
    // (one that watches a screen whose own thread waits).
    static int active();
};

} // namespace zelta::ui

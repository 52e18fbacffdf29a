#pragma once

#include "platform/ui/Dialogs.h"

#include <QDialog>
#include <QPointer>
#include <functional>

namespace zelta::ui {

enum class CloseAction { None, Hide, Free, Minimize };

using NotifyEvent = std::function<void(QObject* sender)>;
using CloseEvent = std::function<void(QObject* sender, CloseAction& action)>;
using KeyPressEvent = std::function<void(QObject* sender, QChar& key)>;

// A window of the module. Its events are plain slots holding the handler
// bound by the most derived class: a descendant that extends a handler binds
// its own method of the same name, which calls the base one first.
//
// Lifetime: construct with `Form::create<T>(owner, ...)` so the create event
// runs once the whole form is built; destroy with `destroyForm` or
// `release()` so the destroy event runs while the form is still whole.
class Form : public QDialog {
    Q_OBJECT
public:
    explicit Form(QWidget* owner = nullptr);
    ~Form() override;

    template <class T, class... Args> static T* create(QWidget* owner, Args&&... args) {
        T* form = new T(owner, std::forward<Args>(args)...);
        form->afterConstruction();
        return form;
    }
    static void destroyForm(Form* form);

    void afterConstruction();

    // Shows the form modally and returns its modal result.
    int showModal();
    bool inModal() const { return m_inModal; }
    int modalResult() const { return m_modalResult; }
    // A modal form ends its loop once its close step agrees.
    void setModalResult(int result);
    // The ordinary close: a modal form ends its modal loop with mrCancel, a
    // modeless one runs its close step and hides (or is freed).
    void closeForm();
    // Destroys the form once pending events are processed.
    void release();

    // A form that may stay unseen for its whole life (a lookup made at load,
    // an editor its list may never open) makes the controls it defers the
    // first time they are needed: before it is first shown, or when its own
    // code asks for them. Without a deferred part a form is whole at once.
    void ensureBuilt();
    bool built() const { return !m_build; }
    void setVisible(bool visible) override;

    bool keyPreview() const { return m_keyPreview; }
    void setKeyPreview(bool on);
    QString caption() const { return windowTitle(); }
    void setCaption(const QString& text) { setWindowTitle(text); }
    void setClientSize(int width, int height) { resize(width, height); }
    // Moves the focus to the next control in tab order, as Tab does.
    void selectNext(bool forward = true);
    QWidget* activeControl() const;
    void setActiveControl(QWidget* w);

    NotifyEvent OnCreate, OnShow, OnActivate, OnDestroy;
    CloseEvent OnClose;
    KeyPressEvent OnKeyPress;

protected:
    // Leaves the rest of the construction to ensureBuilt.
    void buildLater(std::function<void()> build);

    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void reject() override;

private:
    // Runs the close step; false when it keeps the form open.
    bool runCloseStep(CloseAction& action);
    void fireDestroy();
    void fireActivate();

    std::function<void()> m_build;
    bool m_keyPreview = false;
    bool m_previewing = false; // the application's filter is installed
    bool m_inModal = false;
    int m_modalResult = mrNone;
    bool m_destroyFired = false;
    bool m_activatedSinceShow = false;
    bool m_closing = false;
    // The key event previewed last and the control it was sent to.
    const QEvent* m_previewedKey = nullptr;
    quint64 m_previewedTime = 0;
    QPointer<QWidget> m_previewedAt;
};

} // namespace zelta::ui

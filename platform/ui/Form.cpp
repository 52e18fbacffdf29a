#include "platform/ui/Form.h"

#include "platform/ui/Application.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

namespace zelta::ui {

namespace {

// Esc in an open drop-down list is the list's: it closes the list and
// nothing else. Without this the form's own Esc entry (the one that closes
// the form) takes the key first, as a shortcut of the window under the list.
class DropDownKeys : public QObject {
public:
    explicit DropDownKeys(QObject* parent) : QObject(parent) {}

    // Once per application object (it goes with it).
    static void install() {
        static QPointer<DropDownKeys> installed;
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || (installed && installed->parent() == app)) return;
        installed = new DropDownKeys(app);
        app->installEventFilter(installed);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::ShortcutOverride) return false;
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w) return false;
        // The key reaches the list (a popup window whose parent is the
        // combo box) or, on some platforms, the combo box itself.
        auto* combo = qobject_cast<QComboBox*>(w);
        if (!combo && w->window()->windowType() == Qt::Popup)
            combo = qobject_cast<QComboBox*>(w->window()->parentWidget());
        if (!combo || !combo->view() || !combo->view()->isVisible()) return false;
        e->accept(); // the key goes to the list, which closes on it
        return true;
    }
};

} // namespace

Form::Form(QWidget* owner) : QDialog(owner, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setModal(false);
    DropDownKeys::install();
}

Form::~Form() {
    fireDestroy();
    // Forms owned by this one are destroyed while they are still whole.
    const auto children = findChildren<Form*>(Qt::FindDirectChildrenOnly);
    for (Form* f : children)
        destroyForm(f);
    if (m_previewing) qApp->removeEventFilter(this);
}

void Form::destroyForm(Form* form) {
    if (!form) return;
    form->fireDestroy();
    delete form;
}

void Form::afterConstruction() {
    if (OnCreate) Application::run(this, [this] { OnCreate(this); });
}

void Form::fireDestroy() {
    if (m_destroyFired) return;
    m_destroyFired = true;
    if (OnDestroy) Application::run(this, [this] { OnDestroy(this); });
}

void Form::release() {
    QPointer<Form> self(this);
    hide();
    QTimer::singleShot(0, [self] {
        if (self) destroyForm(self.data());
    });
}

void Form::buildLater(std::function<void()> build) {
    m_build = std::move(build);
}

void Form::ensureBuilt() {
    if (!m_build) return;
    const std::function<void()> build = std::move(m_build);
    m_build = nullptr;
    build();
}

void Form::setVisible(bool visible) {
    if (visible) ensureBuilt();
    QDialog::setVisible(visible);
}

void Form::setKeyPreview(bool on) {
    if (on == m_keyPreview) return;
    m_keyPreview = on;
    // The form previews keys only while it is up: every event of the
    // application passes through the filter, so a hidden form leaves it.
    const bool previewing = on && isVisible();
    if (previewing == m_previewing) return;
    m_previewing = previewing;
    if (previewing)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

int Form::showModal() {
    if (isVisible())
        throw Exception(QStringLiteral("Não é possível exibir modalmente uma janela visível"));
    m_inModal = true;
    m_modalResult = mrNone;
    setModal(true);
    // Not QDialog::exec(): the show step may process pending events, and a
    // close that arrives then would end the form before exec's loop exists,
    // leaving the loop waiting for a form that is already gone. The loop
    // here runs only while the form is still up, and ends however it goes.
    struct HideWatch : QObject {
        QEventLoop* loop;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Hide) loop->quit();
            return false;
        }
    };
    QPointer<Form> self(this);
    QEventLoop loop;
    HideWatch watch;
    watch.loop = &loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    show();
    if (self) installEventFilter(&watch);
    if (self && isVisible() && m_inModal) loop.exec(QEventLoop::DialogExec);
    if (!self) return mrCancel;
    removeEventFilter(&watch);
    setModal(false);
    m_inModal = false;
    return m_modalResult;
}

bool Form::runCloseStep(CloseAction& action) {
    if (!OnClose) return action != CloseAction::None;
    OnClose(this, action); // errors propagate to the handler that asked to close
    return action != CloseAction::None;
}

void Form::setModalResult(int result) {
    m_modalResult = result;
    if (!m_inModal || result == mrNone || m_closing) return;
    CloseAction action = CloseAction::Hide;
    m_closing = true;
    try {
        const bool close = runCloseStep(action);
        m_closing = false;
        if (!close) {
            m_modalResult = mrNone;
            return;
        }
    } catch (...) {
        m_closing = false;
        m_modalResult = mrNone;
        throw;
    }
    QDialog::done(result);
    if (action == CloseAction::Free) release();
}

void Form::closeForm() {
    if (m_inModal) {
        setModalResult(mrCancel);
        return;
    }
    CloseAction action = CloseAction::Hide;
    if (!runCloseStep(action)) return;
    switch (action) {
    case CloseAction::Hide:
        hide();
        break;
    case CloseAction::Free:
        release();
        break;
    case CloseAction::Minimize:
        showMinimized();
        break;
    case CloseAction::None:
        break;
    }
}

void Form::reject() {
    // Only the window's close box and the form's own shortcuts close it.
    Application::run(this, [this] { closeForm(); });
}

void Form::closeEvent(QCloseEvent* e) {
    e->ignore();
    if (!isVisible()) return;
    Application::run(this, [this] { closeForm(); });
}

void Form::keyPressEvent(QKeyEvent* e) {
    // Without key preview the form sees the keys its controls left alone.
    if (!m_keyPreview && OnKeyPress &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QChar key;
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            key = QChar(13);
        else if (!e->text().isEmpty())
            key = e->text().at(0);
        if (!key.isNull()) {
            Application::run(this, [&] { OnKeyPress(this, key); });
            if (key.isNull()) {
                e->accept();
                return;
            }
        }
    }
    // Esc and Enter do nothing by themselves in a form (no default buttons).
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void Form::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (m_keyPreview && !m_previewing) {
        m_previewing = true;
        m_previewedKey = nullptr;
        m_previewedAt = nullptr;
        qApp->installEventFilter(this);
    }
    if (e->spontaneous()) return;
    if (const QScreen* screen = this->screen()) {
        // Centred by its client area, which is known before the first
        // showing as well as after it: placed by its frame, the window
        // would open where a frame not yet known puts it the first time
        // and somewhere else once the window manager has drawn one.
        // Maximised or full screen it stays as the window manager has it.
        if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
            const QRect avail = screen->availableGeometry();
            QRect client(QPoint(0, 0), size());
            client.moveCenter(avail.center());
            setGeometry(client);
        }
    }
    m_activatedSinceShow = false;
    if (OnShow) Application::run(this, [this] { OnShow(this); });
    // Some platforms never report activation (offscreen); make sure the
    // activate step runs once per show.
    QPointer<Form> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible() && !self->m_activatedSinceShow) self->fireActivate();
    });
}

void Form::hideEvent(QHideEvent* e) {
    QDialog::hideEvent(e);
    if (m_previewing && !isVisible()) {
        m_previewing = false;
        qApp->removeEventFilter(this);
    }
}

void Form::fireActivate() {
    m_activatedSinceShow = true;
    if (OnActivate) Application::run(this, [this] { OnActivate(this); });
}

bool Form::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate && isVisible()) {
        const bool r = QDialog::event(e);
        fireActivate();
        return r;
    }
    return QDialog::event(e);
}

bool Form::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyRelease) m_previewedKey = nullptr; // the next press is new
    if (m_keyPreview && e->type() == QEvent::KeyPress && OnKeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        auto* ke = static_cast<QKeyEvent*>(e);
        // A key the first control leaves alone travels up to its parents, and
        // the application's filters see it again at each step (an open cell
        // editor, the grid's viewport, the grid, ...): the form previews it
        // once, at the control it was sent to.
        const bool travelling = w && ke == m_previewedKey && ke->timestamp() == m_previewedTime &&
                                m_previewedAt && m_previewedAt != w &&
                                w->isAncestorOf(m_previewedAt);
        if (w && !travelling) {
            m_previewedKey = ke;
            m_previewedTime = ke->timestamp();
            m_previewedAt = w;
        }
        if (w && !travelling && w->window() == this && isVisible()) {
            QChar key;
            if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)
                key = QChar(13);
            else if (ke->key() == Qt::Key_Escape)
                key = QChar(27);
            else if (!ke->text().isEmpty())
                key = ke->text().at(0);
            if (!key.isNull() && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                Application::run(this, [&] { OnKeyPress(this, key); });
                if (key.isNull()) return true; // handled: the control never sees it
            }
        }
    }
    return QDialog::eventFilter(watched, e);
}

void Form::selectNext(bool forward) {
    focusNextPrevChild(forward);
}

QWidget* Form::activeControl() const {
    QWidget* f = QApplication::focusWidget();
    return f && f->window() == this ? f : nullptr;
}

void Form::setActiveControl(QWidget* w) {
    if (w)
        w->setFocus(Qt::OtherFocusReason);
    else if (QWidget* f = activeControl())
        f->clearFocus();
}

} // namespace zelta::ui

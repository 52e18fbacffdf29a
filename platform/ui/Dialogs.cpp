/*
 * Routes message boxes, file prompts and clipboard access through a replaceable DialogService.
 * Dialogs::service returns the one set with setService, or a shared StandardDialogs when none is
 * set. StandardDialogs builds Qt boxes whose captions and button texts follow the user interface
 * language, parented to the window the user is working in. ScriptedDialogs instead records each
 * request and answers from queues, so runs need no user. messageDlg and showMessage are the plain
 * entry points and go through whichever service is current.
 */
#include "platform/ui/Dialogs.h"

#include "platform/i18n/LangDispatcher.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace zelta::ui {

namespace {
// Function-local statics: the override pointer starts null, and the standard service is built on
// first use.
DialogService*& current() {
    static DialogService* s = nullptr;
    return s;
}
StandardDialogs& standard() {
    static StandardDialogs s;
    return s;
}

// The answer an unscripted box gives: its first button, OK or Yes.
int firstButtonResult(Buttons buttons) {
    switch (buttons) {
    case Buttons::Ok:
    case Buttons::OkCancel:
        return mrOk;
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
        return mrYes;
    }
    return mrOk;
}
} // namespace

DialogService& Dialogs::service() {
    return current() ? *current() : standard();
}
// Only the pointer is kept; passing null returns to the standard dialogs.
void Dialogs::setService(DialogService* service) {
    current() = service;
}

namespace {

// The texts of the standard boxes in the user's language (1 Portuguese,
// 2 Spanish, 3 English).
QString pick(const char* pt, const char* es, const char* en) {
    switch (i18n::LangDispatcher::uiLanguage()) {
    case 2:
        return QString::fromUtf8(es);
    case 3:
        return QString::fromUtf8(en);
    default:
        return QString::fromUtf8(pt);
    }
}

// The window a box belongs to: the one the user is working in when the box
// comes up. A box of its own, with no owner, would count as a main window
// of the program, and closing it could end a host whose other windows all
// belong to another.
QWidget* ownerWindow() {
    // Checked in order: a visible modal dialog, then the active window, then the window holding
    // the focus widget.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        return modal;
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible())
        return active;
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->window()->isVisible())
        return focus->window();
    // No window has the keyboard (a platform that reports no activation):
    // the last visible window shown.
    QWidget* last = nullptr;
    // Popups, tooltips and windows kept off screen are skipped; with no match at all the box gets
    // no owner.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip &&
            !w->testAttribute(Qt::WA_DontShowOnScreen))
            last = w;
    return last;
}

} // namespace

// An empty caption for any kind outside the four.
QString messageCaption(MessageKind kind) {
    switch (kind) {
    case MessageKind::Information:
        return pick("Informação", "Información", "Information");
    case MessageKind::Warning:
        return pick("Aviso", "Advertencia", "Warning");
    case MessageKind::Error:
        return pick("Erro", "Error", "Error");
    case MessageKind::Confirmation:
        return pick("Confirmação", "Confirmación", "Confirm");
    }
    return QString();
}

int StandardDialogs::messageBox(const QString& text, const QString& caption, MessageKind kind,
                                Buttons buttons) {
    // On the heap: the window it belongs to may go while it is up, and
    // takes the box with it.
    QPointer<QMessageBox> box = new QMessageBox(ownerWindow());
    box->setText(text);
    box->setWindowTitle(caption);
    switch (kind) {
    case MessageKind::Information:
        box->setIcon(QMessageBox::Information);
        break;
    case MessageKind::Warning:
        box->setIcon(QMessageBox::Warning);
        break;
    case MessageKind::Error:
        box->setIcon(QMessageBox::Critical);
        break;
    case MessageKind::Confirmation:
        box->setIcon(QMessageBox::Question);
        break;
    }
    struct B {
        QString text;
        int result;
        QMessageBox::ButtonRole role;
    };
    // Each button carries its Qt role, which Qt uses to place it, and the result this function
    // returns when it is clicked.
    const B ok{pick("OK", "Aceptar", "OK"), mrOk, QMessageBox::AcceptRole};
    const B cancel{pick("Cancelar", "Cancelar", "Cancel"), mrCancel, QMessageBox::RejectRole};
    const B yes{pick("&Sim", "&Sí", "&Yes"), mrYes, QMessageBox::YesRole};
    const B no{pick("&Não", "&No", "&No"), mrNo, QMessageBox::NoRole};
    std::vector<B> list;
    switch (buttons) {
    case Buttons::Ok:
        list = {ok};
        break;
    case Buttons::OkCancel:
        list = {ok, cancel};
        break;
    case Buttons::YesNo:
        list = {yes, no};
        break;
    case Buttons::YesNoCancel:
        list = {yes, no, cancel};
        break;
    }
    std::vector<std::pair<QAbstractButton*, int>> map;
    for (const B& b : list)
        map.emplace_back(box->addButton(b.text, b.role), b.result);
    // The first button in the list, OK or Yes, is the default.
    box->setDefaultButton(static_cast<QPushButton*>(map.front().first));
    box->exec();
    // Closed without a button: the cancel answer where there is one.
    int result = buttons == Buttons::YesNoCancel || buttons == Buttons::OkCancel
                     ? mrCancel
                     : map.back().second;
    // A null pointer here means the owner window was destroyed while the box was up and took the
    // box with it, so the fallback answer stands.
    if (!box) return result;
    for (const auto& [button, answer] : map)
        if (box->clickedButton() == button) result = answer;
    // The box is deleted here because it outlived exec; the check above covers the case where its
    // owner already deleted it.
    delete box.data();
    return result;
}

void StandardDialogs::setClipboardText(const QString& text) {
    // When no clipboard is available, setting does nothing and reading returns an empty text.
    if (QGuiApplication::clipboard()) QGuiApplication::clipboard()->setText(text);
}

QString StandardDialogs::clipboardText() {
    return QGuiApplication::clipboard() ? QGuiApplication::clipboard()->text() : QString();
}

QString StandardDialogs::openFileName(const QString& caption, const QString& filter) {
    // Unlike message boxes, file dialogs are parented only to the active window; Qt returns an
    // empty string when the user cancels.
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), caption, QString(), filter);
}

QString StandardDialogs::saveFileName(const QString& caption, const QString& suggested,
                                      const QString& filter) {
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, suggested, filter);
}

QString ScriptedDialogs::openFileName(const QString& caption, const QString& filter) {
    // Each request is logged with a flag for save, then answered from the single queue shared by
    // open and save; an empty queue gives an empty name, as a cancel would.
    fileRequests.push_back({false, caption, QString(), filter});
    if (fileAnswers.empty()) return QString();
    QString a = fileAnswers.front();
    fileAnswers.pop_front();
    return a;
}

QString ScriptedDialogs::saveFileName(const QString& caption, const QString& suggested,
                                      const QString& filter) {
    fileRequests.push_back({true, caption, suggested, filter});
    if (fileAnswers.empty()) return QString();
    QString a = fileAnswers.front();
    fileAnswers.pop_front();
    return a;
}

int ScriptedDialogs::messageBox(const QString& text, const QString& caption, MessageKind kind,
                                Buttons buttons) {
    // The box is logged, and queued answers are returned in order whatever its buttons are; once
    // the queue is empty, the first button's result is returned.
    boxes.push_back({text, caption, kind, buttons});
    if (answers.empty()) return firstButtonResult(buttons);
    const int a = answers.front();
    answers.pop_front();
    return a;
}

// The caption follows the kind; showMessage instead uses an empty caption and a single OK button.
int messageDlg(const QString& text, MessageKind kind, Buttons buttons) {
    return Dialogs::service().messageBox(text, messageCaption(kind), kind, buttons);
}

void showMessage(const QString& text) {
    Dialogs::service().messageBox(text, QString(), MessageKind::Information, Buttons::Ok);
}

} // namespace zelta::ui

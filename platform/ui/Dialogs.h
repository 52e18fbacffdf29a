#pragma once

#include <QString>
#include <deque>
#include <memory>
#include <vector>

namespace zelta::ui {

enum ModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7
};

enum class MessageKind { Information, Warning, Error, Confirmation };
enum class Buttons { Ok, YesNo, YesNoCancel, OkCancel };

// Every message box and every clipboard access goes through one service, so
// tests can put a scripted one in its place.
class DialogService {
public:
    virtual ~DialogService() = default;
    virtual int messageBox(const QString& text, const QString& caption, MessageKind kind,
                           Buttons buttons) = 0;
    virtual void setClipboardText(const QString& text) = 0;
    virtual QString clipboardText() = 0;
    // The file the user picks to read, or to write (starting from
    // `suggested`); empty when the user gives up.
    virtual QString openFileName(const QString& caption, const QString& filter) = 0;
    virtual QString saveFileName(const QString& caption, const QString& suggested,
                                 const QString& filter) = 0;
};

// Qt message boxes, owned by the window the user works in, with buttons in
// the user's language; the system clipboard.
class StandardDialogs final : public DialogService {
public:
    int messageBox(const QString& text, const QString& caption, MessageKind kind,
                   Buttons buttons) override;
    void setClipboardText(const QString& text) override;
    QString clipboardText() override;
    QString openFileName(const QString& caption, const QString& filter) override;
    QString saveFileName(const QString& caption, const QString& suggested,
                         const QString& filter) override;
};

// Records every box and answers from a queue (the first button's result when
// the queue is empty); the clipboard is a plain text. File choices are
// recorded too and answered from their own queue (empty: the user gave up).
class ScriptedDialogs final : public DialogService {
public:
    struct Box {
        QString text;
        QString caption;
        MessageKind kind;
        Buttons buttons;
    };
    int messageBox(const QString& text, const QString& caption, MessageKind kind,
                   Buttons buttons) override;
    void setClipboardText(const QString& text) override { clipboard = text; }
    QString clipboardText() override { return clipboard; }
    QString openFileName(const QString& caption, const QString& filter) override;
    QString saveFileName(const QString& caption, const QString& suggested,
                         const QString& filter) override;

    void answer(int result) { answers.push_back(result); }
    void answerFile(const QString& path) { fileAnswers.push_back(path); }

    struct FileRequest {
        bool save;
        QString caption;
        QString suggested;
        QString filter;
    };

    std::vector<Box> boxes;
    std::deque<int> answers;
    QString clipboard;
    std::vector<FileRequest> fileRequests;
    std::deque<QString> fileAnswers;
};

class Dialogs {
public:
    static DialogService& service();
    // Replaces the service; null restores the standard one.
    static void setService(DialogService* service);
};

// The caption of a box of that kind, in the user's language.
QString messageCaption(MessageKind kind);
// Shortcuts used across the module.
int messageDlg(const QString& text, MessageKind kind, Buttons buttons);
void showMessage(const QString& text);

} // namespace zelta::ui

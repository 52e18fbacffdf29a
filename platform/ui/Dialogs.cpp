#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace zelta::ui {

namespace {
DialogService*& current() {
    static DialogService* s = nullptr;
    return s;
}
StandardDialogs& standard() {
    static StandardDialogs s;
    return s;
}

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
void Dialogs::setService(DialogService* service) {
    current() = service;
}

int StandardDialogs::messageBox(const QString& text, const QString& caption, MessageKind kind,
                                Buttons buttons) {
    QMessageBox box;
    box.setText(text);
    box.setWindowTitle(caption);
    switch (kind) {
    case MessageKind::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MessageKind::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageKind::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MessageKind::Confirmation:
        box.setIcon(QMessageBox::Question);
        break;
    }
    struct B {
        const char* text;
        int result;
        QMessageBox::ButtonRole role;
    };
    std::vector<B> list;
    switch (buttons) {
    case Buttons::Ok:
        list = {{"OK", mrOk, QMessageBox::AcceptRole}};
        break;
    case Buttons::OkCancel:
        list = {{"OK", mrOk, QMessageBox::AcceptRole},
                {"Cancelar", mrCancel, QMessageBox::RejectRole}};
        break;
    case Buttons::YesNo:
        list = {{"&Sim", mrYes, QMessageBox::YesRole}, {"&Não", mrNo, QMessageBox::NoRole}};
        break;
    case Buttons::YesNoCancel:
        list = {{"&Sim", mrYes, QMessageBox::YesRole},
                {"&Não", mrNo, QMessageBox::NoRole},
                {"Cancelar", mrCancel, QMessageBox::RejectRole}};
        break;
    }
    std::vector<std::pair<QAbstractButton*, int>> map;
    for (const B& b : list)
        map.emplace_back(box.addButton(QString::fromUtf8(b.text), b.role), b.result);
    box.setDefaultButton(static_cast<QPushButton*>(map.front().first));
    box.exec();
    for (const auto& [button, result] : map)
        if (box.clickedButton() == button) return result;
    // Closed without a button: the cancel answer where there is one.
    return buttons == Buttons::YesNoCancel || buttons == Buttons::OkCancel ? mrCancel
                                                                           : map.back().second;
}

void StandardDialogs::setClipboardText(const QString& text) {
    if (QGuiApplication::clipboard()) QGuiApplication::clipboard()->setText(text);
}

QString StandardDialogs::clipboardText() {
    return QGuiApplication::clipboard() ? QGuiApplication::clipboard()->text() : QString();
}

QString StandardDialogs::openFileName(const QString& caption, const QString& filter) {
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), caption, QString(), filter);
}

QString StandardDialogs::saveFileName(const QString& caption, const QString& suggested,
                                      const QString& filter) {
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, suggested, filter);
}

QString ScriptedDialogs::openFileName(const QString& caption, const QString& filter) {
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
    boxes.push_back({text, caption, kind, buttons});
    if (answers.empty()) return firstButtonResult(buttons);
    const int a = answers.front();
    answers.pop_front();
    return a;
}

int messageDlg(const QString& text, MessageKind kind, Buttons buttons) {
    QString caption;
    switch (kind) {
    case MessageKind::Information:
        caption = QStringLiteral("Informação");
        break;
    case MessageKind::Warning:
        caption = QStringLiteral("Aviso");
        break;
    case MessageKind::Error:
        caption = QStringLiteral("Erro");
        break;
    case MessageKind::Confirmation:
        caption = QStringLiteral("Confirmação");
        break;
    }
    return Dialogs::service().messageBox(text, caption, kind, buttons);
}

void showMessage(const QString& text) {
    Dialogs::service().messageBox(text, QString(), MessageKind::Information, Buttons::Ok);
}

} // namespace zelta::ui

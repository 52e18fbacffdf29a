#pragma once

#include "platform/core/Exception.h"
#include "platform/ui/Form.h"

#include <QMenu>
#include <QPlainTextEdit>

class QLabel;
class QPushButton;

namespace zelta {

// The error-message window: every error that escapes a screen of the module
// is shown here as the server's translation of it, and the raw text can be
// copied for support.
class TF_Erro : public ui::Form {
    Q_OBJECT
public:
    explicit TF_Erro(QWidget* owner = nullptr);

    // The application-wide error handler.
    void Translate(QObject* Sender, const Exception& E);
    void SpeedButton1Click(QObject* sender);
    void Copiarinformaestcnicas1Click(QObject* sender);

    QString sMensagemTecnica;
    // Made with the window's other controls when the first error is shown.
    QLabel* Image1 = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QLabel* Image2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Copiarinformaestcnicas1 = nullptr;
    QAction* Fechar1 = nullptr;

private:
    void criaControles();
    void showAccountingInconsistencies();
};

extern TF_Erro* F_Erro;

} // namespace zelta

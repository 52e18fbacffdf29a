/*
 * Builds the simple screen on the root form: it lifts the root's fixed size, adds the exit button
 * to the inherited toolbar and a popup menu whose Esc item clicks that button, and binds each
 * handler to its event in the constructor. Enter is handed to the shared field navigation.
 */
#include "framework/C_Form5.h"

#include "platform/ui/Application.h"
#include "platform/ui/EnterKey.h"

namespace zelta {

TF_Single_Form5::TF_Single_Form5(QWidget* owner) : TF_Global_Form5(owner) {
    setObjectName(QStringLiteral("F_Single_Form5"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Sizeable, unlike the root form.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(398, 210);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    setKeyPreview(true);

    B_Sair =
        addToolButton(ToolBar1, "B_Sair", ToolButtonKind::Sair, QStringLiteral("Fechar a tela"));

    PopupMenu3 = new ui::PopupMenu(this, QStringLiteral("PopupMenu3"));
    Sair1 = PopupMenu3->addItem(QStringLiteral("Sair1"), QStringLiteral("&Sair"),
                                QKeySequence(Qt::Key_Escape));
    // Attached to the form itself, so Sair1's Esc shortcut is reached from any control on it, as
    // the header describes.
    PopupMenu3->attachTo(this);

    B_Sair->OnClick = [this](QObject* s) { B_SairClick(s); };
    Sair1->OnClick = [this](QObject* s) { Sair1Click(s); };
    OnCreate = [this](QObject* s) { FormCreate(s); };
    OnDestroy = [this](QObject* s) { FormDestroy(s); };
    OnKeyPress = [this](QObject* s, QChar& k) { FormKeyPress(s, k); };
    OnShow = [this](QObject* s) { FormShow(s); };
}

void TF_Single_Form5::B_SairClick(QObject*) {
    closeForm();
}

void TF_Single_Form5::Sair1Click(QObject*) {
    // Goes through the button, so Esc runs whatever B_Sair's OnClick is bound to, including a
    // descendant's rebound handler.
    B_Sair->click();
}

void TF_Single_Form5::FormCreate(QObject*) {
    // Let pending paint and input reach every window before building on.
    ui::Application::processMessages();
}

void TF_Single_Form5::FormKeyPress(QObject*, QChar& key) {
    ui::enterKeyNavigation(*this, key, ui::EnterPassMemo | ui::EnterPassGridSite);
}

// Empty, but kept so a descendant's same-named handler can call it first, as the header's
// convention asks.
void TF_Single_Form5::FormShow(QObject*) {}

void TF_Single_Form5::FormDestroy(QObject*) {}

} // namespace zelta

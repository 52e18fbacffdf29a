#pragma once

#include "framework/C_Global_Form5.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/SpeedButton.h"

namespace zelta {

// A simple screen: the toolbar strip with the exit button, Esc to close from
// anywhere in the form, and Enter moving to the next field.
//
// Handlers are plain methods bound to the events in the constructor. A
// descendant that extends one declares a method of the same name that calls
// this one first, and binds its own in its constructor.
class TF_Single_Form5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget* owner = nullptr);

    ui::SpeedButton* B_Sair;
    ui::PopupMenu* PopupMenu3;
    ui::MenuItem* Sair1;

    void B_SairClick(QObject* sender);
    void FormCreate(QObject* sender);
    void FormKeyPress(QObject* sender, QChar& key);
    void Sair1Click(QObject* sender);
    void FormShow(QObject* sender);
    void FormDestroy(QObject* sender);
};

} // namespace zelta

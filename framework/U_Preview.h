#pragma once

#include "platform/report/Viewer.h"
#include "platform/ui/Form.h"

class QComboBox;
class QLabel;

namespace zelta::ui {
class MenuItem;
class NumEdit;
class Panel;
class PopupMenu;
class SpeedButton;
class ToolBar;
class ToolSeparator;
} // namespace zelta::ui

namespace zelta {

// The preview window of the module's reports: the viewer with paging, a
// page-number box that also pages and scrolls from the keyboard, zoom,
// printing and a status line.
class TF_Preview : public ui::Form {
    Q_OBJECT
public:
    explicit TF_Preview(QWidget* owner = nullptr);

    ui::ToolBar* ToolBar1;
    ui::SpeedButton* B_Sair;
    ui::SpeedButton* B_Imprime;
    ui::ToolSeparator* ToolButton7;
    ui::Panel* Panel4;
    ui::Panel* Panel2;
    QLabel* Label2;
    ui::SpeedButton* SpeedButton3;
    ui::SpeedButton* SpeedButton4;
    ui::SpeedButton* SpeedButton5;
    ui::SpeedButton* SpeedButton6;
    ui::NumEdit* NumEdit1;
    ui::Panel* Panel3;
    QLabel* Label3;
    QComboBox* AdrockComboBox1;
    report::Viewer* ppViewer1;
    ui::Panel* Panel1;
    QLabel* L_Status;
    ui::PopupMenu* PopupMenu1;
    ui::MenuItem* Imprime1;
    ui::MenuItem* Irparapgina1;
    ui::MenuItem* Zoom1;
    ui::MenuItem* Sair1;

    // The report has been rendered into the viewer since the last show.
    bool Executed = false;

    // Shows the report in the window, modally; returns when it closes.
    void Execute(report::Report* Report);

    void FormShow(QObject* Sender);
    void B_SairClick(QObject* Sender);
    void B_ImprimeClick(QObject* Sender);
    void SpeedButton3Click(QObject* Sender);
    void SpeedButton4Click(QObject* Sender);
    void SpeedButton5Click(QObject* Sender);
    void SpeedButton6Click(QObject* Sender);
    void NumEdit1Enter(QObject* Sender);
    void NumEdit1Exit(QObject* Sender);
    // Returns true when the key was used.
    bool NumEdit1KeyDown(QObject* Sender, int Key, Qt::KeyboardModifiers Shift);
    void AdrockComboBox1Change(QObject* Sender);
    void ppViewer1PageChange(QObject* Sender);
    void ppViewer1StatusChange(QObject* Sender);
    void Imprime1Click(QObject* Sender);
    void Irparapgina1Click(QObject* Sender);
    void Zoom1Click(QObject* Sender);
    void Sair1Click(QObject* Sender);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
};

} // namespace zelta

/*
 * A maximised report preview window. It has a toolbar with exit and print buttons, a paging panel
 * built around a page-number box, a zoom combo, the viewer, a status line, and a popup menu whose
 * items repeat those controls. Execute hands the viewer its report and starting zoom, then shows
 * the form. FormShow syncs the combo without applying it, then focuses the page box and renders
 * once, guarded by Executed. Key presses in the page box are routed through eventFilter to
 * NumEdit1KeyDown for scrolling and paging. The viewer's page and status signals flow back into
 * the box and the status label.
 */
#include "framework/U_Preview.h"

#include "framework/C_Global_Form5.h"

#include <QAbstractItemView>

#include "platform/report/Report.h"
#include "platform/ui/Application.h"
#include "platform/ui/NumEdit.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/SpeedButton.h"
#include "platform/ui/ToolBar.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zelta {

using ui::Application;

namespace {

// Zoom items, in the order of the combo box; 0 is "as the setting says".
struct ZoomItem {
    const char* text;
    report::ZoomSetting setting;
    int percent;
};
// Order matters: FormShow picks index 0 for PageWidth and index 1 for WholePage. The combo matches
// entries by text, so "Tamanho Normal" and "100%" do the same thing. The percent value is read
// only for Percentage entries.
constexpr ZoomItem kZoomItems[] = {
    {"Largura da Página", report::ZoomSetting::PageWidth, 0},
    {"Página Inteira", report::ZoomSetting::WholePage, 0},
    {"Tamanho Normal", report::ZoomSetting::Percentage, 100},
    {"10%", report::ZoomSetting::Percentage, 10},
    {"25%", report::ZoomSetting::Percentage, 25},
    {"50%", report::ZoomSetting::Percentage, 50},
    {"75%", report::ZoomSetting::Percentage, 75},
    {"100%", report::ZoomSetting::Percentage, 100},
    {"150%", report::ZoomSetting::Percentage, 150},
};

// Every paging button is a fixed 25 by 25 square with its hint shown, so the panel keeps a fixed
// width.
ui::SpeedButton* pagingButton(QWidget* parent, const QString& name, const QString& caption,
                              const QString& hint) {
    auto* b = new ui::SpeedButton(parent, name);
    b->setCaption(caption);
    b->setHint(hint);
    b->setShowHint(true);
    b->setFixedSize(25, 25);
    return b;
}

} // namespace

TF_Preview::TF_Preview(QWidget* owner) : Form(owner) {
    setObjectName(QStringLiteral("F_Preview"));
    setCaption(QStringLiteral("Visualização"));
    setClientSize(979, 692);
    setWindowState(Qt::WindowMaximized);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = new ui::ToolBar(this, QStringLiteral("ToolBar1"));
    ToolBar1->setButtonHeight(50);
    ToolBar1->setButtonWidth(87);
    ToolBar1->setFixedHeight(55);
    B_Sair =
        addToolButton(ToolBar1, "B_Sair", ToolButtonKind::Sair, QStringLiteral("Fechar a janela"));
    B_Sair->setFixedSize(65, 50);
    B_Imprime = addToolButton(ToolBar1, "B_Imprime", ToolButtonKind::Imprime,
                              QStringLiteral("Imprimir o relatório"));
    B_Imprime->setFixedSize(65, 50);
    ToolButton7 = ToolBar1->addDivider(QStringLiteral("ToolButton7"));

    Panel4 = new ui::Panel(ToolBar1, QStringLiteral("Panel4"));
    auto* panels = new QHBoxLayout;
    panels->setContentsMargins(2, 0, 2, 0);
    panels->setSpacing(4);
    Panel4->stack()->addLayout(panels);

    Panel2 = new ui::Panel(Panel4, QStringLiteral("Panel2"));
    Panel2->setLoweredBevel(true);
    Panel2->stack()->setContentsMargins(4, 1, 4, 2);
    Label2 = new QLabel(QStringLiteral("Paginação"), Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Panel2->stack()->addWidget(Label2);
    auto* paging = new QHBoxLayout;
    paging->setSpacing(1);
    SpeedButton3 = pagingButton(Panel2, QStringLiteral("SpeedButton3"), QStringLiteral("«"),
                                QStringLiteral("Primeira página"));
    SpeedButton4 = pagingButton(Panel2, QStringLiteral("SpeedButton4"), QStringLiteral("‹"),
                                QStringLiteral("Página anterior"));
    NumEdit1 = new ui::NumEdit(Panel2, QStringLiteral("NumEdit1"));
    NumEdit1->setFixedSize(34, 24);
    NumEdit1->setToolTip(QStringLiteral("Ir para a página ..."));
    NumEdit1->setAlignment(Qt::AlignCenter);
    NumEdit1->setDecimals(0);
    NumEdit1->setThousandSeparator(true);
    QFont bold = NumEdit1->font();
    bold.setBold(true);
    NumEdit1->setFont(bold);
    NumEdit1->setValue(1);
    SpeedButton5 = pagingButton(Panel2, QStringLiteral("SpeedButton5"), QStringLiteral("›"),
                                QStringLiteral("Próxima página"));
    SpeedButton6 = pagingButton(Panel2, QStringLiteral("SpeedButton6"), QStringLiteral("»"),
                                QStringLiteral("Última página"));
    for (QWidget* w : std::initializer_list<QWidget*>{SpeedButton3, SpeedButton4, NumEdit1,
                                                      SpeedButton5, SpeedButton6})
        paging->addWidget(w);
    Panel2->stack()->addLayout(paging);
    panels->addWidget(Panel2);

    Panel3 = new ui::Panel(Panel4, QStringLiteral("Panel3"));
    Panel3->setLoweredBevel(true);
    Panel3->stack()->setContentsMargins(4, 1, 4, 2);
    Label3 = new QLabel(QStringLiteral("Zoom"), Panel3);
    Label3->setObjectName(QStringLiteral("Label3"));
    Panel3->stack()->addWidget(Label3);
    AdrockComboBox1 = new QComboBox(Panel3);
    AdrockComboBox1->setObjectName(QStringLiteral("AdrockComboBox1"));
    AdrockComboBox1->setToolTip(QStringLiteral("Zoom"));
    for (const ZoomItem& item : kZoomItems)
        AdrockComboBox1->addItem(QString::fromUtf8(item.text));
    // 124 wide, or wider when the fonts at hand need it: every choice shows
    // in full in the closed box.
    AdrockComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    AdrockComboBox1->setMinimumWidth(124);
    AdrockComboBox1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Panel3->stack()->addWidget(AdrockComboBox1);
    panels->addWidget(Panel3);
    // The panels keep the size of what they hold at any window size (a
    // maximised window must not pull the paging buttons apart), and their
    // lowered bevels stay whole inside the bar.
    for (ui::Panel* p : {Panel2, Panel3, Panel4})
        p->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Panels are button face, as a panel is by default: on the white bar a
    // lowered bevel's light bottom and right edges would not show.
    Panel4->setColor(palette().color(QPalette::Button));
    ToolBar1->addControl(Panel4);
    layout->addWidget(ToolBar1);
    // The bar's bottom edge line.
    auto* edge = new ui::Bevel(this, QStringLiteral("ToolBar1_Edge"));
    layout->addWidget(edge);
    // The bar height shrinks by the edge's height, so the bar and its edge line together still
    // take the 55 set earlier.
    ToolBar1->setFixedHeight(55 - edge->height());

    ppViewer1 = new report::Viewer(this, QStringLiteral("ppViewer1"));
    ppViewer1->setDeadSpace(30);
    ppViewer1->setZoomSetting(report::ZoomSetting::PageWidth);
    // Stretch factor 1 gives the viewer all the height the bar and status panel leave over.
    layout->addWidget(ppViewer1, 1);

    Panel1 = new ui::Panel(this, QStringLiteral("Panel1"));
    Panel1->setFixedHeight(15);
    L_Status = new QLabel(QStringLiteral("..."), Panel1);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    QFont statusFont = L_Status->font();
    statusFont.setBold(true);
    L_Status->setFont(statusFont);
    L_Status->setStyleSheet(QStringLiteral("color: black"));
    Panel1->stack()->addWidget(L_Status);
    layout->addWidget(Panel1);

    PopupMenu1 = new ui::PopupMenu(this, QStringLiteral("PopupMenu1"));
    Imprime1 = PopupMenu1->addItem(QStringLiteral("Imprime1"), QStringLiteral("Imprime"),
                                   QKeySequence(Qt::CTRL | Qt::Key_P));
    PopupMenu1->addSeparatorItem(QStringLiteral("N1"));
    Irparapgina1 =
        PopupMenu1->addItem(QStringLiteral("Irparapgina1"), QStringLiteral("Ir para página ..."),
                            QKeySequence(Qt::CTRL | Qt::Key_G));
    Zoom1 = PopupMenu1->addItem(QStringLiteral("Zoom1"), QStringLiteral("Zoom"),
                                QKeySequence(Qt::CTRL | Qt::Key_Z));
    PopupMenu1->addSeparatorItem(QStringLiteral("N3"));
    Sair1 = PopupMenu1->addItem(QStringLiteral("Sair1"), QStringLiteral("Sair"),
                                QKeySequence(Qt::Key_Escape));
    PopupMenu1->attachTo(this);

    OnShow = [this](QObject* s) { FormShow(s); };
    B_Sair->OnClick = [this](QObject* s) { B_SairClick(s); };
    B_Imprime->OnClick = [this](QObject* s) { B_ImprimeClick(s); };
    SpeedButton3->OnClick = [this](QObject* s) { SpeedButton3Click(s); };
    SpeedButton4->OnClick = [this](QObject* s) { SpeedButton4Click(s); };
    SpeedButton5->OnClick = [this](QObject* s) { SpeedButton5Click(s); };
    SpeedButton6->OnClick = [this](QObject* s) { SpeedButton6Click(s); };
    NumEdit1->OnEnter = [this](QObject* s) { NumEdit1Enter(s); };
    NumEdit1->OnExit = [this](QObject* s) { NumEdit1Exit(s); };
    // This filter is what lets eventFilter intercept the page box's shortcut overrides and key
    // presses.
    NumEdit1->installEventFilter(this);
    connect(AdrockComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        Application::run(AdrockComboBox1, [this] { AdrockComboBox1Change(AdrockComboBox1); });
    });
    connect(ppViewer1, &report::Viewer::pageChanged, this,
            [this] { Application::run(ppViewer1, [this] { ppViewer1PageChange(ppViewer1); }); });
    connect(ppViewer1, &report::Viewer::statusChanged, this,
            [this] { Application::run(ppViewer1, [this] { ppViewer1StatusChange(ppViewer1); }); });
    Imprime1->OnClick = [this](QObject* s) { Imprime1Click(s); };
    Irparapgina1->OnClick = [this](QObject* s) { Irparapgina1Click(s); };
    Zoom1->OnClick = [this](QObject* s) { Zoom1Click(s); };
    Sair1->OnClick = [this](QObject* s) { Sair1Click(s); };
}

// A null report still gets a zoom, PageWidth, since there is no previewZoom to read.
void TF_Preview::Execute(report::Report* Report) {
    ppViewer1->setReport(Report);
    // Each report says how its preview opens (page width unless it asks for
    // the whole page).
    ppViewer1->setZoomSetting(Report ? Report->previewZoom : report::ZoomSetting::PageWidth);
    showModal();
}

void TF_Preview::FormShow(QObject*) {
    // Executed is reset on each showing, so a form shown again renders its report again.
    Executed = false;
    // The item of the zoom the viewer starts with, selected without applying
    // it: "Largura da Página", or "Página Inteira" for a report that opens
    // zoomed to fit.
    {
        // The blocker keeps AdrockComboBox1Change from firing. That handler would apply the item's
        // zoom over the report's own setting.
        const QSignalBlocker block(AdrockComboBox1);
        AdrockComboBox1->setCurrentIndex(
            ppViewer1->zoomSetting() == report::ZoomSetting::WholePage ? 1 : 0);
    }
    // The page-number box takes the focus at once, so the report is rendered
    // as the window opens rather than on a later click.
    NumEdit1->setFocus(Qt::OtherFocusReason);
    // Called directly as well as through focus, so rendering does not depend on the focus change
    // raising OnEnter.
    NumEdit1Enter(NumEdit1);
}

void TF_Preview::NumEdit1Enter(QObject*) {
    // Rendering happens only on the first entry after a show; later visits to the box only move
    // the focus.
    if (Executed) return;
    ui::CursorGuard busy;
    ppViewer1->render();
    Executed = true;
}

void TF_Preview::NumEdit1Exit(QObject*) {
    // Goes to the page typed in the box, and is reached both on leaving the box and on Enter.
    ppViewer1->gotoPage(QString::number(NumEdit1->asInteger()).toInt());
}

// Returns true when the key has been used, so eventFilter keeps it from the edit; digits and other
// keys return false and reach the edit as typed text.
bool TF_Preview::NumEdit1KeyDown(QObject* Sender, int Key, Qt::KeyboardModifiers Shift) {
    QScrollBar* v = ppViewer1->verticalScrollBar();
    QScrollBar* h = ppViewer1->horizontalScrollBar();
    // True only for Ctrl with neither Shift nor Alt, so Ctrl+Shift+End scrolls to the bottom
    // instead of jumping to the last page.
    const bool ctrlAlone = (Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) ==
                           Qt::ControlModifier;
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        NumEdit1Exit(Sender);
        return true;
    case Qt::Key_PageUp:
        // Scrolls up by ten steps, and the scroll bar clamps the value. For example, with a step
        // of 20 at value 150, the target is -50, which lands on 0. A further PageUp then opens the
        // previous page, showing its bottom.
        if (v->value() != 0) {
            v->setValue(v->value() - 10 * v->singleStep());
        } else {
            ppViewer1->priorPage();
            v->setValue(v->maximum());
        }
        return true;
    case Qt::Key_PageDown:
        // The mirror of PageUp: at the bottom, the next page opens at its top.
        if (v->value() != v->maximum()) {
            v->setValue(v->value() + 10 * v->singleStep());
        } else {
            ppViewer1->nextPage();
            v->setValue(0);
        }
        return true;
    case Qt::Key_End:
        if (ctrlAlone)
            ppViewer1->lastPage();
        else
            v->setValue(v->maximum());
        return true;
    case Qt::Key_Home:
        if (ctrlAlone)
            ppViewer1->firstPage();
        else
            v->setValue(0);
        return true;
    case Qt::Key_Left:
        h->setValue(h->value() - h->singleStep());
        return true;
    case Qt::Key_Right:
        h->setValue(h->value() + h->singleStep());
        return true;
    case Qt::Key_Up:
        v->setValue(v->value() - v->singleStep());
        return true;
    case Qt::Key_Down:
        v->setValue(v->value() + v->singleStep());
        return true;
    default:
        return false;
    }
}

bool TF_Preview::eventFilter(QObject* watched, QEvent* e) {
    // Ignoring the override and returning true lets Qt pass the key to the menu's shortcut.
    // Without this, Escape, Ctrl+P, Ctrl+G and Ctrl+Z would do nothing while the page box has
    // focus.
    if (watched == NumEdit1 && e->type() == QEvent::ShortcutOverride) {
        // The edit would keep Ctrl+Z (undo) and the like for itself; the
        // window's menu shortcuts win in the page box.
        auto* ke = static_cast<QKeyEvent*>(e);
        const QKeySequence pressed(ke->keyCombination());
        for (ui::MenuItem* item : {Imprime1, Irparapgina1, Zoom1, Sair1}) {
            if (item->shortcut() == pressed) {
                e->ignore();
                return true;
            }
        }
    }
    if (watched == NumEdit1 && e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        bool used = false;
        // Keys NumEdit1KeyDown does not use fall through to Form::eventFilter, so the edit still
        // sees them.
        Application::run(NumEdit1,
                         [&] { used = NumEdit1KeyDown(NumEdit1, ke->key(), ke->modifiers()); });
        if (used) return true;
    }
    return Form::eventFilter(watched, e);
}

void TF_Preview::AdrockComboBox1Change(QObject*) {
    const QString text = AdrockComboBox1->currentText();
    // The first item whose text matches wins. If no text matches, the zoom stays as it was, but
    // the focus still moves.
    for (const ZoomItem& item : kZoomItems) {
        if (text != QString::fromUtf8(item.text)) continue;
        if (item.setting == report::ZoomSetting::Percentage)
            ppViewer1->setZoomPercentage(item.percent);
        else
            ppViewer1->setZoomSetting(item.setting);
        break;
    }
    // The focus goes back to the page box so the paging keys work again at once after a zoom
    // change.
    NumEdit1->setFocus(Qt::OtherFocusReason);
}

void TF_Preview::ppViewer1PageChange(QObject*) {
    // Keeps the box in step when the page changes through the buttons, the keys or the viewer
    // itself.
    NumEdit1->setValue(ppViewer1->absolutePageNo());
}

void TF_Preview::ppViewer1StatusChange(QObject*) {
    L_Status->setText(ppViewer1->status());
}

void TF_Preview::SpeedButton3Click(QObject*) {
    ppViewer1->firstPage();
}
void TF_Preview::SpeedButton4Click(QObject*) {
    ppViewer1->priorPage();
}
void TF_Preview::SpeedButton5Click(QObject*) {
    ppViewer1->nextPage();
}
void TF_Preview::SpeedButton6Click(QObject*) {
    ppViewer1->lastPage();
}

void TF_Preview::B_SairClick(QObject*) {
    closeForm();
}

void TF_Preview::B_ImprimeClick(QObject*) {
    ppViewer1->print();
}

void TF_Preview::Imprime1Click(QObject*) {
    // The menu item clicks the button, so the menu and the toolbar share a single print path.
    B_Imprime->click();
}
void TF_Preview::Sair1Click(QObject*) {
    B_Sair->click();
}
void TF_Preview::Irparapgina1Click(QObject*) {
    // After this focus change, typing a number and pressing Enter goes to that page through
    // NumEdit1KeyDown.
    NumEdit1->setFocus(Qt::ShortcutFocusReason);
}
void TF_Preview::Zoom1Click(QObject*) {
    AdrockComboBox1->setFocus(Qt::ShortcutFocusReason);
}

} // namespace zelta

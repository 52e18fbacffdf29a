/*
 * Builds the root form of the module: a fixed-size window with the shared font and white text,
 * whose vertical layout holds the toolbar strip above a client area that takes the rest. A table
 * indexed by ToolButtonKind gives each toolbar button three captions and a glyph name.
 * addToolButton shows the first caption, and translateCaption hands all three to a translator. The
 * strip is a white panel stacking a 5-pixel spacer and the toolbar, with a bevel that an event
 * filter pins to its bottom edge on every resize.
 */
#include "framework/C_Global_Form5.h"

#include <QEvent>

namespace zelta {

QFont formFont() {
    // Made once: every form of the module starts with it, and a copy only
    // shares it.
    static const QFont font = [] {
        QFont f(QStringLiteral("MS Sans Serif"));
        f.setPixelSize(11); // 8 pt at the usual 96 dots per inch
        return f;
    }();
    return font;
}

const ToolButtonText& toolButtonText(ToolButtonKind kind) {
    // Indexed by casting the kind, so the order of entries must follow the ToolButtonKind
    // enumerators; two kinds leave their second and third captions empty.
    static const ToolButtonText texts[] = {
        {{QStringLiteral("&Novo"), QStringLiteral("&Nuevo"), QStringLiteral("&New")}, "novo"},
        {{QStringLiteral("&Altera"), QStringLiteral("&Edita"), QStringLiteral("&Edit")}, "altera"},
        {{QStringLiteral("&Exclui"), QStringLiteral("&Borra"), QStringLiteral("&Delete")},
         "exclui"},
        {{QStringLiteral("&Localiza"), QStringLiteral("En&contra"), QStringLiteral("&Find")},
         "localiza"},
        {{QStringLiteral("&Pesquisa"), QString(), QString()}, "pesquisa"},
        {{QStringLiteral("&Filtro"), QStringLiteral("&Filtro"), QStringLiteral("&Filter")},
         "filtro"},
        {{QStringLiteral("&Imprime"), QStringLiteral("&Imprime"), QStringLiteral("&Print")},
         "imprime"},
        {{QStringLiteral("&Grava"), QString(), QString()}, "grava"},
        {{QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit")}, "sair"},
    };
    // No range check: kind must be one of the nine enumerators listed above.
    return texts[static_cast<int>(kind)];
}

ui::SpeedButton* addToolButton(ui::ToolBar* bar, const char* name, ToolButtonKind kind,
                               const QString& hint, bool showHint) {
    const ToolButtonText& t = toolButtonText(kind);
    auto* b = new ui::SpeedButton(bar, QString::fromLatin1(name));
    // Only the first caption is set here; the other two reach the button through translateCaption.
    b->setCaption(t.caption[0]);
    b->setHint(hint);
    b->setShowHint(showHint);
    b->setGlyph(QString::fromLatin1(t.glyph));
    bar->addControl(b);
    return b;
}

void translateCaption(i18n::Translator* translator, const QString& component, ToolButtonKind kind) {
    translator->addCaption(component, toolButtonText(kind).caption);
}

namespace {
// Keeps a child along the bottom of its parent, over whatever lies there.
class BottomAligner : public QObject {
public:
    // Parented to the strip panel, so the aligner is deleted with it; placing at once gives the
    // bevel its position before any resize arrives.
    BottomAligner(QWidget* parent, QWidget* child) : QObject(parent), m_child(child) {
        parent->installEventFilter(this);
        place(parent);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Resize) place(static_cast<QWidget*>(watched));
        // Returning false lets the resize still reach the parent.
        return false;
    }

private:
    void place(QWidget* parent) {
        m_child->setGeometry(0, parent->height() - m_child->height(), parent->width(),
                             m_child->height());
        // Raised so it stays above the spacer and toolbar stacked in the same panel.
        m_child->raise();
    }
    QWidget* m_child;
};
} // namespace

ToolbarStrip buildToolbarStrip(QWidget* parent, int barHeight) {
    ToolbarStrip s{};
    s.panel = new ui::Panel(parent, QStringLiteral("Panel_ToolBar"));
    s.panel->setColor(Qt::white);
    s.panel->setFixedHeight(37);
    s.top = new ui::Panel(s.panel, QStringLiteral("Panel_TopToolBar"));
    s.top->setColor(Qt::white);
    s.top->setFixedHeight(5);
    s.bar = new ui::ToolBar(s.panel, QStringLiteral("ToolBar1"));
    s.bar->setFixedHeight(barHeight);
    s.bar->setButtonHeight(26);
    s.bar->setButtonWidth(70);
    s.bevel = new ui::Bevel(s.panel, QStringLiteral("Bevel_Panel"));
    s.panel->stack()->addWidget(s.top);
    s.panel->stack()->addWidget(s.bar);
    s.panel->stack()->addStretch();
    // The rule lies over the strip's bottom 3 pixels, over the bar's last
    // row as well (5 + 30 + 3 is one more than the strip's 37), so it keeps
    // its full 3 pixels.
    new BottomAligner(s.panel, s.bevel);
    // The widgets belong to their parents; the struct only hands out the pointers.
    return s;
}

TF_Global_Form5::TF_Global_Form5(QWidget* owner)
    : ui::Form(owner), m_layout(new QVBoxLayout(this)), m_client(nullptr) {
    setObjectName(QStringLiteral("F_Global_Form5"));
    setCaption(QStringLiteral("<Inserir um Título>"));
    setFont(formFont());
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    const ToolbarStrip strip = buildToolbarStrip(this);
    Panel_ToolBar = strip.panel;
    Panel_TopToolBar = strip.top;
    ToolBar1 = strip.bar;
    Bevel_Panel = strip.bevel;
    Panel_Separator_1 = new ui::Panel(ToolBar1, QStringLiteral("Panel_Separator_1"));
    Panel_Separator_1->setColor(Qt::white);
    // Height 26 matches the toolbar's button height set in the strip.
    Panel_Separator_1->setFixedSize(1, 26);
    ToolBar1->addControl(Panel_Separator_1);
    m_layout->addWidget(Panel_ToolBar);
    auto* client = new QWidget(this);
    m_client = new QVBoxLayout(client);
    m_client->setContentsMargins(0, 0, 0, 0);
    // Stretch factor 1 gives the client area all height below the strip's fixed 37 pixels.
    m_layout->addWidget(client, 1);
    // A fixed single-line border: the client area keeps its size.
    setFixedSize(398, 210);
}

} // namespace zelta

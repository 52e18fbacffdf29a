#pragma once

#include "platform/i18n/Translator.h"
#include "platform/ui/Form.h"
#include "platform/ui/SpeedButton.h"
#include "platform/ui/ToolBar.h"

#include <QVBoxLayout>

namespace zelta {

// The root of the simple screens: only the white toolbar strip at the top
// (a spacer, the tool bar and the rule under it). Descendants add their
// buttons to ToolBar1 and their controls to clientLayout().
class TF_Global_Form5 : public ui::Form {
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget* owner = nullptr);

    ui::Panel* Panel_ToolBar;
    ui::Panel* Panel_TopToolBar;
    ui::ToolBar* ToolBar1;
    ui::Panel* Panel_Separator_1;
    ui::Bevel* Bevel_Panel;

    // Where a descendant puts the controls under the toolbar strip.
    QVBoxLayout* clientLayout() const { return m_client; }

private:
    QVBoxLayout* m_layout;
    QVBoxLayout* m_client;
};

// Builds the toolbar strip shared by the module's forms: a white panel
// 37 high holding a 5-pixel spacer, the tool bar and the rule under it.
struct ToolbarStrip {
    ui::Panel* panel;
    ui::Panel* top;
    ui::ToolBar* bar;
    ui::Bevel* bevel;
};
ToolbarStrip buildToolbarStrip(QWidget* parent, int barHeight = 30);

// The module's standard fonts: the window's and the bold navy caption one.
QFont formFont();

// The standard toolbar buttons of the module's forms: each one's caption in
// the three languages and its glyph, kept here once for every form.
enum class ToolButtonKind {
    Novo,
    Altera,
    Exclui,
    Localiza,
    Pesquisa,
    Filtro,
    Imprime,
    Grava,
    Sair
};
struct ToolButtonText {
    i18n::Translator::Texts caption; // Spanish and English empty: Portuguese only
    const char* glyph;
};
const ToolButtonText& toolButtonText(ToolButtonKind kind);

// Adds a standard button to the end of a tool bar: its Portuguese caption and
// its glyph, the form's own hint.
ui::SpeedButton* addToolButton(ui::ToolBar* bar, const char* name, ToolButtonKind kind,
                               const QString& hint, bool showHint = true);
// Lets a form's translator put the caption of a standard button (or of the
// menu item that runs it) in the current language.
void translateCaption(i18n::Translator* translator, const QString& component, ToolButtonKind kind);

} // namespace zelta

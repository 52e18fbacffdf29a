#pragma once

#include "framework/C_EntryGrid5.h"

namespace zelta::ui {
class GridTableView;
class RadioGroup;
class Panel;
} // namespace zelta::ui

namespace zelta {

// The module's main screen: the list of shipping/receiving file layouts,
// active or inactive. It lists, filters and prints; creating and editing
// layouts comes with the layout editor.
class TF_LayoutArquivoExpedicaoRecepcao : public TF_EntryGrid5 {
    Q_OBJECT
public:
    explicit TF_LayoutArquivoExpedicaoRecepcao(QWidget* owner = nullptr);

    // Re-reads the list: item 0 the active layouts, 1 the inactive ones.
    void AtualizaLista(int index);

    void FormShow(QObject* sender);
    void RDG_ControleClick(QObject* sender);

    ui::Panel* PNL_Controle;
    ui::RadioGroup* RDG_Controle;
    ui::GridTableView* cxGrid1DBTableView1;
};

extern TF_LayoutArquivoExpedicaoRecepcao* F_LayoutArquivoExpedicaoRecepcao;

} // namespace zelta

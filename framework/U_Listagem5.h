#pragma once

#include "framework/U_Relatorio_Default5.h"

namespace zelta::ui {
class DBGrid;
class GridTableView;
class GridBandedTableView;
} // namespace zelta::ui

namespace zelta {

// A listing of a grid as shown: one column per grid column (its title in
// the column-header band, its field in the detail band) in the standard
// frame. A grid too wide for portrait turns the page to landscape; columns
// that do not fit even then are left out.
class TF_Listagem5 : public TF_Relatorio_Default5 {
    Q_OBJECT
public:
    explicit TF_Listagem5(QObject* owner = nullptr);

    report::Band* ColumnHeaderBand1;
    report::Band* DetailBand1;

    // Plain grid: every column, left-aligned unless numeric.
    void CriaRelatorio(ui::DBGrid* Grid);
    // Table view: every item, hidden ones too; numbers, texts and dates
    // right-aligned.
    void CriaRelatorio(ui::GridTableView* cxGridTV);
    // Banded view: only the visible items; alignment as the table view.
    void CriaRelatorio(ui::GridBandedTableView* cxGridBDTV);

    // Opens the preview window on the listing (modal).
    void Preview();

private:
    void AdicionaColuna(const QString& caption, const QString& fieldName, int width,
                        report::Alignment alignment);
};

// The listing being previewed by a browse form, while it exists.
extern TF_Listagem5* F_Listagem5;

} // namespace zelta

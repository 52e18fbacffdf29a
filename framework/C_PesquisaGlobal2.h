#pragma once

#include "framework/C_PesquisaGlobal5.h"

namespace zelta {

// The second lookup generation: the fifth's wrapping and search, with
// "Contendo" first among the operators, a search button that is always
// enabled, no initial order, ROWID left as any other column and no automatic
// choice of a single row.
class TF_PesquisaGlobal2 : public ui::Form {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget* owner = nullptr);

    QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                  pgStyle Style);

    void B_OKClick(QObject* sender);
    void B_CancelaClick(QObject* sender);
    void B_PesquisaClick(QObject* sender);
    void DBGrid1TitleClick(ui::DBGridColumn& Column);
    void FormShow(QObject* sender);

    int ResultField = 0;
    bool WordSearch = false;
    QWidget* TableForm = nullptr;

    ui::Panel* Panel_ToolBar;
    ui::ToolBar* ToolBar2;
    ui::SpeedButton* B_OK;
    ui::SpeedButton* B_Cancela;
    ui::Panel* Panel1;
    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QLineEdit* Word_Search;
    ui::SpeedButton* B_Pesquisa;
    QRadioButton* RadioMaiuscula;
    QRadioButton* RadioMinuscula;
    QRadioButton* RadioIdentico;
    ui::DBGrid* DBGrid1;
    db::DataSource* DataSource1;
    db::Query* Query;
    ui::PopupMenu* PopupMenu1;
    ui::MenuItem* Pesquisar1;
    ui::MenuItem* OK1;
    ui::MenuItem* Cancela1;
    ui::PopupMenu* PopupMenu2;
    ui::MenuItem* Localizar1;

    static const QStringList& operadores();

private:
    void criaControles();
};

} // namespace zelta

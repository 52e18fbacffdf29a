#pragma once

#include "framework/C_PesquisaGlobal5.h"

#include <QVariantList>

class QLabel;

namespace zelta {

// The first lookup generation: the caller writes the whole statement into
// Query, comparing the searched column with the parameter WordSearch, and
// sets ResultField and WordSearch before Open. A title click re-sorts by
// rewriting the statement's WHERE/ORDER BY keywords.
class TF_PesquisaGlobal : public ui::Form {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget* owner = nullptr);

    QVariant Open();
    // The stored value of the chosen row's field `index` (1-based).
    QVariant GetResults(int index) const;

    void B_OKClick(QObject* sender);
    void B_CancelaClick(QObject* sender);
    void B_PesquisaClick(QObject* sender);
    void DBGrid1TitleClick(ui::DBGridColumn& Column);
    void FormShow(QObject* sender);

    int ResultField = 1;
    bool WordSearch = false;
    QWidget* TableForm = nullptr;

    ui::SpeedButton* B_OK;
    ui::SpeedButton* B_Cancela;
    ui::Panel* Panel1;
    QLineEdit* Word_Search;
    QLabel* Label1;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QRadioButton* RadioButton3;
    ui::SpeedButton* B_Pesquisa;
    ui::DBGrid* DBGrid1;
    db::DataSource* DataSource1;
    db::Query* Query;
    ui::PopupMenu* PopupMenu1;
    ui::MenuItem* Pesquisar1;
    ui::MenuItem* OK1;
    ui::MenuItem* Cancela1;
    ui::PopupMenu* PopupMenu2;
    ui::MenuItem* Pesquisar2;

private:
    void criaControles();
    void defineParametro();
    QVariantList m_resultados;
};

} // namespace zelta

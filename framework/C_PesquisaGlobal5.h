#pragma once

#include "platform/ui/Form.h"

#include <QVariant>

class QComboBox;
class QLineEdit;
class QRadioButton;

namespace zelta::db {
class DataSource;
class Query;
} // namespace zelta::db

namespace zelta::i18n {
class Translator;
}

namespace zelta::ui {
class Bevel;
class DBGrid;
class DBGridColumn;
class MenuItem;
class Panel;
class PopupMenu;
class SpeedButton;
class ToolBar;
class ToolSeparator;
} // namespace zelta::ui

namespace zelta {

// Whether a lookup offers its search bar.
enum pgStyle { pgSingle = 0, pgWordSearch = 1 };

// The lookup dialog: picks one row out of a caller's statement, with a search
// over one column and a sort by column title. The caller's statement is
// wrapped as a subquery so that only the lines after it are rewritten; the
// search text always travels as a bound parameter.
class TF_PesquisaGlobal5 : public ui::Form {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget* owner = nullptr);

    // Shows the rows of SQL modally; the ResultField-th column (1-based) of
    // the chosen row, or Null when the user cancelled.
    QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                  pgStyle Style, const QString& OrderField = QString());

    // The comparison for one operator, with the parameter that carries the
    // value; valorPredicado gives the value to bind with it.
    static QString Predicado(const QString& operador, const QString& valor);
    static QString valorPredicado(const QString& operador, const QString& valor);
    // The column name as a quoted identifier (embedded quotes doubled).
    static QString identificador(const QString& nome);

    void B_OKClick(QObject* sender);
    void B_CancelaClick(QObject* sender);
    void DBGrid1DblClick(QObject* sender);
    void OK1Click(QObject* sender);
    void Cancela1Click(QObject* sender);
    void Pesquisar1Click(QObject* sender);
    void Localizar1Click(QObject* sender);
    void DBGrid1TitleClick(ui::DBGridColumn& Column);
    void B_LocalizaClick(QObject* sender);
    void Word_SearchChange(QObject* sender);
    void FormShow(QObject* sender);
    void QueryAfterOpen(db::Query& DataSet);

    int ResultField = 0;
    bool WordSearch = false;
    QWidget* TableForm = nullptr;

    ui::Panel* Panel_ToolBar;
    ui::Panel* Panel_TopToolBar;
    ui::ToolBar* ToolBar2;
    ui::Bevel* Bevel_Panel;
    ui::SpeedButton* B_OK;
    ui::SpeedButton* B_Cancela;
    ui::ToolSeparator* ToolButton2;
    ui::SpeedButton* B_Localiza;
    ui::SpeedButton* B_Tabela;
    ui::Panel* Panel1;
    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QLineEdit* Word_Search;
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
    i18n::Translator* siLang_F_PesquisaGlobal5;

    // The name of the parameter that carries the search value.
    static const QString kParametro;
    // The operators of ComboBox2, in their order (Portuguese: the search
    // reads the chosen item by position, whatever the language).
    static const QStringList& operadores();
};

extern TF_PesquisaGlobal5* F_PesquisaGlobal5;

} // namespace zelta

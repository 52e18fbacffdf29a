#pragma once

#include "platform/ui/Form.h"

#include <QVariant>

class QAbstractScrollArea;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QVBoxLayout;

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

// What the two fifth-generation dialogs share, as their own components: the
// tool bar (OK, Cancela, Localizar), the search bar, the context menus with
// their keys, their texts in the three languages, and the way a search
// rewrites the statement. Each dialog builds them on itself.
struct TComponentesPesquisa5 {
    ui::Panel* Panel_ToolBar = nullptr;
    ui::Panel* Panel_TopToolBar = nullptr;
    ui::ToolBar* ToolBar2 = nullptr;
    ui::Bevel* Bevel_Panel = nullptr;
    ui::SpeedButton* B_OK = nullptr;
    ui::SpeedButton* B_Cancela = nullptr;
    ui::ToolSeparator* ToolButton2 = nullptr;
    ui::SpeedButton* B_Localiza = nullptr;
    ui::SpeedButton* B_Tabela = nullptr;
    ui::Panel* Panel1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QLineEdit* Word_Search = nullptr;
    QRadioButton* RadioMaiuscula = nullptr;
    QRadioButton* RadioMinuscula = nullptr;
    QRadioButton* RadioIdentico = nullptr;
    ui::PopupMenu* PopupMenu1 = nullptr;
    ui::MenuItem* Pesquisar1 = nullptr;
    ui::MenuItem* OK1 = nullptr;
    ui::MenuItem* Cancela1 = nullptr;
    ui::PopupMenu* PopupMenu2 = nullptr;
    ui::MenuItem* Localizar1 = nullptr;

protected:
    // The tool bar strip and the search bar, at the top of the form.
    void criaBarras(ui::Form* form, QVBoxLayout* layout);
    // The form's menu (F3, Enter, Esc) and the search box's (Enter). Enter
    // chooses only from the grid's cell area `grade`, which also pops the
    // form's menu up.
    void criaMenus(ui::Form* form, QAbstractScrollArea* grade);
    // The texts of the components above.
    static void traduzComponentes(i18n::Translator* t);
    // The search condition of the bar as it stands: the line "WHERE ..."
    // and the value to bind to the search parameter.
    QString condicaoPesquisa(QString& valor) const;
    // Puts the marker and `condicao` in place of the old condition (the
    // lines from the last WHERE marker up to the ORDER BY marker); false
    // when the statement has no WHERE marker.
    static bool trocaCondicao(QStringList& linhas, const QStringList& condicao);
};

// The lookup dialog: picks one row out of a caller's statement, with a search
// over one column and a sort by column title. The caller's statement is
// wrapped as a subquery so that only the lines after it are rewritten; the
// search text always travels as a bound parameter.
class TF_PesquisaGlobal5 : public ui::Form, public TComponentesPesquisa5 {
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

    ui::DBGrid* DBGrid1;
    db::DataSource* DataSource1;
    db::Query* Query;
    i18n::Translator* siLang_F_PesquisaGlobal5;

    // The name of the parameter that carries the search value.
    static const QString kParametro;
    // The operators of ComboBox2, in their order (Portuguese: the search
    // reads the chosen item by position, whatever the language).
    static const QStringList& operadores();

private:
    void criaControles();
};

extern TF_PesquisaGlobal5* F_PesquisaGlobal5;

} // namespace zelta

#pragma once

#include "framework/C_PesquisaGlobal5.h"

#include <QStringList>
#include <QVariant>
#include <array>
#include <optional>

class QCheckBox;
class QToolButton;

namespace zelta::ui {
class GridColumn;
class GridTableView;
} // namespace zelta::ui

namespace zelta::db {
class UpdateSql;
}

namespace zelta {

// What a caller fills before each use of the multi-selection lookup. Reset
// after every use, so each caller starts from the same values.
struct TParametrosPesquisa {
    QString Sql;                  // the caller's statement
    QVariant ResultField;         // field returned for each marked row, SEL counting as 0
    QVariant DefaultField;        // 1-based position of the search column first offered
    QVariant DefaultOperator;     // 1-based position of the operator first offered
    QString nomeCampoAtivo;       // a 0/1 column that tells active rows from inactive ones
    pgStyle Style = pgWordSearch; // not consulted: the search bar is always there
    bool utilizaMultiplasSelecao = false;
    bool EscondeCheckAtivoInativo = false;
};

// The lookup with several rows to pick: the fifth generation's search bar over
// a grid of fixed columns, a check box column SEL marking the chosen rows, and
// a filter of active/inactive rows. The marks live only in the query's cache.
class TF_PesquisaGlobal5Report : public ui::Form, public TComponentesPesquisa5 {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(QWidget* owner = nullptr);

    TParametrosPesquisa parametrosPesquisa;

    // Shows the rows of parametrosPesquisa.Sql modally. On OK: the texts of
    // the chosen row's fields (one chosen row), or the ResultField text of
    // every marked row (multi-selection); nothing on cancel or on any error.
    std::optional<QStringList> Open();

    void FormCreate(QObject* sender);
    void FormShow(QObject* sender);
    void FormCloseQuery(QObject* sender, ui::CloseAction& action);
    void B_OKClick(QObject* sender);
    void B_CancelaClick(QObject* sender);
    void B_LocalizaClick(QObject* sender);
    void Word_SearchChange(QObject* sender);
    void OK1Click(QObject* sender);
    void Cancela1Click(QObject* sender);
    void Pesquisar1Click(QObject* sender);
    void Localizar1Click(QObject* sender);
    void chkAtivosClick(QObject* sender);
    void chkInativosClick(QObject* sender);
    void cxGrid1DBTableView1DblClick(QObject* sender);
    void grdColunSelecionadoClick(int record);
    void b_SelecionarTodosClick(QObject* sender);
    void b_DesmarcarTodosClick(QObject* sender);
    void b_InverterSelecaoClick(QObject* sender);

    ui::Panel* pnlMultiplasSelecao;
    QToolButton* b_SelecionarTodos;
    QToolButton* b_DesmarcarTodos;
    QToolButton* b_InverterSelecao;
    QWidget* cxGrid1;
    ui::GridTableView* cxGrid1DBTableView1;
    ui::GridColumn* grdColunSelecionado;
    // cxGrid1DBTableView1Column2 ... cxGrid1DBTableView1Column10.
    std::array<ui::GridColumn*, 9> colunasTexto{};
    ui::GridColumn* grdAtivo;
    ui::Panel* pnlAtivo;
    QCheckBox* chkAtivos;
    QCheckBox* chkInativos;
    db::DataSource* DataSource1;
    db::Query* Query;
    db::UpdateSql* UPD_Query;
    i18n::Translator* siLang_F_PesquisaGlobal5Report;

    // The colours a row is drawn in.
    static const QColor kCorSelecionada; // background of the current row
    QColor corDoTexto(int record, bool selecionada) const;
    // Whether the row's SEL reads 1.
    bool marcada(int record) const;

protected:
    // Space in the grid turns the current row's mark over.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void criaControles();
    void resetaParametros();
    QStringList instrucao() const;
    bool temLinhas() const;
    bool multiplaSelecao() const { return m_multipla; }
    enum class Marca { Todas, Nenhuma, Inverte };
    void marcaLinhas(Marca marca);
    void poeMarca(const QString& valor);
    void ajustaLarguras();
    QStringList resultado() const;

    bool m_multipla = false;
    bool m_buscaAoMostrar = false; // the search run as the dialog shows
};

extern TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report;

} // namespace zelta

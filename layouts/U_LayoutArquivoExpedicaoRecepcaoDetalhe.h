#pragma once

#include "framework/C_DetailGrid5.h"
#include "layouts/LayoutPreview.h"

#include <QPointer>

class QGroupBox;
class QLabel;
class QProgressDialog;

namespace zelta::db {
class DataSource;
class UpdateSql;
} // namespace zelta::db

namespace zelta::ui {
class DBCheckBox;
class DBComboBox;
class DBEdit;
class DBText;
class GridTableView;
class Panel;
class SpeedButton;
} // namespace zelta::ui

namespace zelta {

class FormatoDelegate;
class TF_LayoutArquivoExpedicaoRecepcaoPreVisualizacao;
class TF_LayoutArquivoExpedicaoRecepcaoConferencia;

// Edits one layout: its header (bound to the list's current row, saved by
// "Grava" in the record form's transaction) and its ordered fields, which
// are written at once, statement by statement, by every add, remove,
// reorder and mask edit.
class TF_LayoutArquivoExpedicaoRecepcaoDetalhe : public TF_DetailGrid5 {
    Q_OBJECT
public:
    // `layout` is the list's data source, whose current row this form edits.
    TF_LayoutArquivoExpedicaoRecepcaoDetalhe(QWidget* owner, db::DataSource* layout);
    ~TF_LayoutArquivoExpedicaoRecepcaoDetalhe() override;

    // Header.
    ui::Panel* pnl_Header;
    QLabel* LBL_ID;
    QLabel* LBL_Descricao;
    QLabel* LBL_Tipo;
    QLabel* LBL_Formato;
    ui::DBText* DBTXT_ID;
    ui::DBEdit* DBEDT_DESCRICAO;
    ui::DBCheckBox* DBCHK_Expedicao;
    ui::DBCheckBox* DBCHK_Recepcao;
    ui::DBComboBox* DBCBX_TIPO;
    ui::DBCheckBox* DBCHK_Ativo;
    ui::DBCheckBox* DBCHK_UsoInterno;

    // The catalogue.
    QGroupBox* GRB_CamposDisponiveis;
    QWidget* cxGrid_Campo;
    ui::GridTableView* cxGrid_CampoDBTableView;
    db::Query* Q_CamposDisponiveis;
    db::DataSource* DS_CamposDisponiveis;

    ui::Panel* pnl_Operacoes;
    ui::SpeedButton* BTN_MoverDireita;
    ui::SpeedButton* BTN_TodosDireita;
    ui::SpeedButton* BTN_MoverEsquerda;
    ui::SpeedButton* BTN_TodosEsquerda;

    // The layout's fields.
    QGroupBox* GRB_CamposSelecao;
    QWidget* cxGrid_Selecionado;
    ui::GridTableView* cxGridDBTableViewSelecionado;
    db::Query* Q_CamposSelecionados;
    db::DataSource* DS_CamposSelecionados;
    db::UpdateSql* UPD_CamposSelecionados;

    ui::Panel* pnl_Operacoes2;
    ui::SpeedButton* BTN_Acima;
    ui::SpeedButton* BTN_Abaixo;
    ui::SpeedButton* BTN_Informacao;

    // "Pré-visualizar arquivo" in the form's menu, and the window it opens
    // (created on first use, owned by this form).
    ui::MenuItem* PreVisualizar1;
    QPointer<TF_LayoutArquivoExpedicaoRecepcaoPreVisualizacao> F_PreVisualizacao;
    // "Conferir arquivo..." in the form's menu: a received file read with
    // this layout, in a window of its own (owned by this form).
    ui::MenuItem* Conferir1;
    QPointer<TF_LayoutArquivoExpedicaoRecepcaoConferencia> F_Conferencia;
    void Conferir1Click(QObject* sender);
    // Beside the "Formato" cell being typed: why the mask cannot write its
    // field. It only warns; the mask is taken all the same.
    QLabel* LBL_AvisoFormato;

    // Removes every field of the current layout (the list runs it inside its
    // delete transaction).
    void acaoExcluirCamposSelecionados();

    // The record form's entry modes; they note which one is running so the
    // editor knows when it only shows.
    void NovoRegistro(db::Query& MTable);
    void AlteraRegistro(db::Query& MTable);
    void ConsultaRegistro(db::Query& MTable);

    void AtualizaCampos();
    void HabilitaControles();
    bool LayoutSemCampos();
    int ProximaOrdem(double idLayout);
    void InsereCampo(const QString& campo, const QString& formato, double idLayout, int ordem);
    void RenumeraOrdem();
    void MoveCampos(ui::GridTableView* view, QString escopo, QString acao);

    void FormShow(QObject* sender);
    void B_GravaClick(QObject* sender);
    void DBCBX_TIPOChange(QObject* sender);
    void BTN_MoverDireitaClick(QObject* sender);
    void BTN_TodosDireitaClick(QObject* sender);
    void BTN_MoverEsquerdaClick(QObject* sender);
    void BTN_TodosEsquerdaClick(QObject* sender);
    void cxGrid_CampoDBTableViewCellDblClick(ui::GridTableView* sender);
    void BTN_AcimaClick(QObject* sender);
    void BTN_AbaixoClick(QObject* sender);
    void BTN_InformacaoClick(QObject* sender);
    void cxGridDBTableViewSelecionadoCellClick(ui::GridTableView* sender, int record);
    // A new text for the "Formato" cell of a row: false (after telling the
    // user) when the field's kind refuses it.
    bool cxGridDBTableViewSelecionadoColumn2PropertiesNewLookupDisplayText(int record,
                                                                           const QString& text);
    void cxGridDBTableViewSelecionadoColumn2PropertiesEditValueChanged(QObject* sender);
    void Q_CamposSelecionadosAfterPost(db::Query& DataSet);
    void PreVisualizar1Click(QObject* sender);
    void FormActivate(QObject* sender);

    // The current layout with its fields in file order and their stored
    // masks (also those the grid hides), for the preview.
    layout::LayoutAmostra AmostraLayout();
    // Redraws the preview when it is open (held back while a move runs).
    void AtualizaPreVisualizacao();
    // The catalogue's default mask of a field code.
    QString MascaraPadrao(const QString& campo) const;
    // Shows or hides the warning for a mask being typed in a row.
    void AvisaFormato(int record, const QString& text);

    // The mask of that row may be changed (the layout is not for internal
    // use, and the field allows it or the file is fixed-width text).
    bool FormatoEditavel(int record) const;
    // Types a new mask into a row's "Formato" cell as the cell editor does:
    // validated, then written at once.
    bool EditaFormato(int record, const QString& text);
    // The editor only shows (change mode without the update right, or view
    // mode): nothing may be written.
    bool SomenteLeitura() const;

    // How long ">>" and friends may run before a progress window appears.
    int ProgressoAposMs = 400;
    // A progress window was shown by the last add or remove.
    bool ProgressoExibido = false;

    static QString TextoAjudaFormato();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend class FormatoDelegate;
    enum class Modo { Nenhum, Novo, Alteracao, Consulta };
    double idLayout() const;
    bool usoInterno() const;
    void RegraFormato();
    void reordena(int direcao);
    void moveCelula(bool avancar);

    db::DataSource* m_layout;
    FormatoDelegate* m_delegate;
    Modo m_modo = Modo::Nenhum;
    bool m_movendo = false;
    bool m_pronto = false;
    // Preview redraws held back, and whether one was asked for meanwhile.
    int m_adiaPreVisualizacao = 0;
    bool m_preVisualizacaoPendente = false;
    friend class AdiaPreVisualizacao;
    void fechaPreVisualizacao();
    // Runs an entry mode of the record form; leaving it, normally or by an
    // error, ends the mode and closes the preview opened in it.
    void emModo(Modo modo, void (TF_DetailGrid5::*entra)(db::Query&), db::Query& MTable);
};

extern TF_LayoutArquivoExpedicaoRecepcaoDetalhe* F_LayoutArquivoExpedicaoRecepcaoDetalhe;

} // namespace zelta

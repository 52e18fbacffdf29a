#pragma once

#include "framework/C_DetailGrid5.h"
#include "layouts/LayoutPreview.h"

#include <QPointer>
#include <functional>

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

    // Made on the first entry into a mode (or the removal of every field).
    // Header.
    ui::Panel* pnl_Header = nullptr;
    QLabel* LBL_ID = nullptr;
    QLabel* LBL_Descricao = nullptr;
    QLabel* LBL_Tipo = nullptr;
    QLabel* LBL_Formato = nullptr;
    ui::DBText* DBTXT_ID = nullptr;
    ui::DBEdit* DBEDT_DESCRICAO = nullptr;
    ui::DBCheckBox* DBCHK_Expedicao = nullptr;
    ui::DBCheckBox* DBCHK_Recepcao = nullptr;
    ui::DBComboBox* DBCBX_TIPO = nullptr;
    ui::DBCheckBox* DBCHK_Ativo = nullptr;
    ui::DBCheckBox* DBCHK_UsoInterno = nullptr;

    // The catalogue.
    QGroupBox* GRB_CamposDisponiveis = nullptr;
    QWidget* cxGrid_Campo = nullptr;
    ui::GridTableView* cxGrid_CampoDBTableView = nullptr;
    db::Query* Q_CamposDisponiveis = nullptr;
    db::DataSource* DS_CamposDisponiveis = nullptr;

    ui::Panel* pnl_Operacoes = nullptr;
    ui::SpeedButton* BTN_MoverDireita = nullptr;
    ui::SpeedButton* BTN_TodosDireita = nullptr;
    ui::SpeedButton* BTN_MoverEsquerda = nullptr;
    ui::SpeedButton* BTN_TodosEsquerda = nullptr;

    // The layout's fields.
    QGroupBox* GRB_CamposSelecao = nullptr;
    QWidget* cxGrid_Selecionado = nullptr;
    ui::GridTableView* cxGridDBTableViewSelecionado = nullptr;
    db::Query* Q_CamposSelecionados = nullptr;
    db::DataSource* DS_CamposSelecionados = nullptr;
    db::UpdateSql* UPD_CamposSelecionados = nullptr;

    ui::Panel* pnl_Operacoes2 = nullptr;
    ui::SpeedButton* BTN_Acima = nullptr;
    ui::SpeedButton* BTN_Abaixo = nullptr;
    ui::SpeedButton* BTN_Informacao = nullptr;

    // "Pré-visualizar arquivo" in the form's menu, and the window it opens
    // (created on first use, owned by this form).
    ui::MenuItem* PreVisualizar1 = nullptr;
    QPointer<TF_LayoutArquivoExpedicaoRecepcaoPreVisualizacao> F_PreVisualizacao;
    // "Conferir arquivo..." in the form's menu: a received file read with
    // this layout, in a window of its own (owned by this form).
    ui::MenuItem* Conferir1;
    QPointer<TF_LayoutArquivoExpedicaoRecepcaoConferencia> F_Conferencia;
    void Conferir1Click(QObject* sender);
    // Beside the "Formato" cell being typed: why the mask cannot write its
    // field. It only warns; the mask is taken all the same.
    QLabel* LBL_AvisoFormato = nullptr;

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
    // Runs one change of the layout's fields as one transaction that first
    // locks the layout's row (joining a transaction already open), so users
    // changing one layout take turns and each works on what the other
    // stored. The wait for the lock is bounded by the database's setting and
    // shows the hourglass. When the layout, or the field acted on, is gone,
    // the user is told, the grids show what is stored, and the action ends.
    void EmTransacaoDoLayout(const std::function<void()>& trabalho);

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
    // The characters a stored mask takes (its column's declared length; 0
    // when the database sets none), the most a "Formato" cell takes.
    int TamanhoFormato();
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
    void criaControles();
    double idLayout() const;
    bool usoInterno() const;
    void RegraFormato();
    void reordena(int direcao);
    void moveCelula(bool avancar);

    db::DataSource* m_layout;
    FormatoDelegate* m_delegate = nullptr;
    Modo m_modo = Modo::Nenhum;
    bool m_movendo = false;
    // The layout's row is locked by the transaction running now.
    bool m_travado = false;
    // A "Formato" cell's text is being written.
    bool m_editandoCelula = false;
    int m_tamanhoFormato = -1; // read once, when first needed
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

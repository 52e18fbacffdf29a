/*
 * Builds the window that edits one layout row of the expedition and reception file layouts: a
 * header bound to that row, a catalogue grid of available fields, the grid of the fields the
 * layout already holds, and side buttons that add, remove and reorder those fields. Each change to
 * the chosen fields is written to the database at once, inside EmTransacaoDoLayout, which locks
 * the layout row and nests so that inner changes join the outer transaction and its lock. After a
 * change, AtualizaCampos reopens both grids' queries and refreshes the preview window;
 * AdiaPreVisualizacao holds that refresh back until multi-row writes end. The controls are built
 * only on the first entry into a mode (emModo or acaoExcluirCamposSelecionados call ensureBuilt),
 * and m_pronto keeps the event filter passive until then. "Formato" cells are edited through
 * FormatoDelegate, which asks FormatoEditavel, shows a live warning label and writes through
 * EditaFormato, a post, and Q_CamposSelecionadosAfterPost.
 */
#include "layouts/U_LayoutArquivoExpedicaoRecepcaoDetalhe.h"

#include "data/U_Zelta.h"
#include "layouts/LayoutDataModel.h"
#include "layouts/LayoutMask.h"
#include "layouts/U_LayoutArquivoExpedicaoRecepcaoConferencia.h"
#include "layouts/U_LayoutArquivoExpedicaoRecepcaoPreVisualizacao.h"
#include "platform/core/Exception.h"
#include "platform/db/DataSource.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSql.h"
#include "platform/ui/Application.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/DataSetModel.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridTableView.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/SpeedButton.h"
#include "platform/ui/ToolBar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressDialog>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <optional>

namespace zelta {

// The destructor resets this pointer to null only while it still points at the instance being
// destroyed, so another instance assigned here in the meantime is left alone.
TF_LayoutArquivoExpedicaoRecepcaoDetalhe* F_LayoutArquivoExpedicaoRecepcaoDetalhe = nullptr;

using namespace layout;

namespace {

// Parameter name bound by every query here that filters by a layout; the single-field delete in
// MoveCampos reuses the same name to bind a field's identifier instead.
const QString kIdLayoutParam = QStringLiteral("ID_LAYOUT");
// The editor's own message: what the user acted on was changed or removed
// by another session meanwhile.
const QString kIdsAlteradoPorOutro = QStringLiteral("IDS_ALTERADO_POR_OUTRO");

// Inside a transaction on the layout: the field or the layout the user acted
// on is no longer stored.
struct AlteradoPorOutro {};
// 1 when the stored mask is the one shown (the visibility rule), so that a
// write of the row never replaces a hidden mask with the empty text shown.
const QString kExibeFormato = QStringLiteral("EXIBE_FORMATO");
// Pasted twice into Q_CamposSelecionados, over its aliases EC (the catalogue) and LA (the layout
// table): once to choose between the stored FORMATO and '', once to compute EXIBE_FORMATO, so a
// row shows its mask exactly when its EXIBE_FORMATO is 1. A mask shows when the catalogue entry
// allows editing, when the layout's format is 'F', or when the layout is for internal use.
const char* kVisivel = "(EC.PERMITE_EDICAO = 'S' OR LA.FORMATO = 'F' OR LA.USO_INTERNO = 1)";

// Restores painting of a widget at the end of a scope, also on error.
class PinturaSuspensa {
public:
    // Each widget's own updatesEnabled is saved before it is switched off, so a pause nested
    // inside another restores what it found (off) instead of switching painting back on under the
    // outer pause.
    explicit PinturaSuspensa(std::initializer_list<QWidget*> widgets) {
        for (QWidget* w : widgets) {
            m_widgets.push_back(w);
            m_estados.push_back(w->updatesEnabled());
            w->setUpdatesEnabled(false);
        }
    }
    // The QPointer turns null when a widget is deleted during the scope, and that widget is
    // skipped; the others get their saved state back by index.
    ~PinturaSuspensa() {
        for (size_t i = 0; i < m_widgets.size(); ++i)
            if (m_widgets[i]) m_widgets[i]->setUpdatesEnabled(m_estados[i]);
    }

private:
    // Index i here and in m_estados describes the same widget; the constructor pushes both
    // together.
    std::vector<QPointer<QWidget>> m_widgets;
    std::vector<bool> m_estados;
};

// Small arrows and the information sign for the side buttons.
QIcon desenhaIcone(const QString& tipo) {
    // Two 16x16 pixmaps are painted, the first in the enabled colour and the second in grey, and
    // added as the Normal and Disabled modes, so a button greys its glyph by itself when it is
    // disabled.
    QIcon icon;
    for (bool enabled : {true, false}) {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor cor = enabled ? QColor(0x00, 0x00, 0x80) : QColor(0x9a, 0x9a, 0x9a);
        p.setPen(Qt::NoPen);
        p.setBrush(cor);
        // "acima" is a triangle with its tip at (8,2) and base at y 10, "abaixo" the same shape
        // flipped, tip at (8,14) and base at y 6; any other name gives a filled circle with a
        // white bold "i".
        if (tipo == QLatin1String("acima") || tipo == QLatin1String("abaixo")) {
            QPainterPath path;
            if (tipo == QLatin1String("acima")) {
                path.moveTo(8, 2);
                path.lineTo(14, 10);
                path.lineTo(2, 10);
            } else {
                path.moveTo(8, 14);
                path.lineTo(14, 6);
                path.lineTo(2, 6);
            }
            path.closeSubpath();
            p.drawPath(path);
        } else {
            p.drawEllipse(QRectF(1, 1, 14, 14));
            p.setPen(Qt::white);
            QFont f(QStringLiteral("Serif"), 9);
            f.setBold(true);
            p.setFont(f);
            p.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("i"));
        }
        // Painting on the pixmap ends before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pm, enabled ? QIcon::Normal : QIcon::Disabled);
    }
    return icon;
}

} // namespace

// Holds back the preview's redraws while a move or a reorder writes row
// after row, and draws once at the end (also when the move failed part-way:
// what was written is what the preview must show).
class AdiaPreVisualizacao {
public:
    // The counter on the form lets guards nest: a move that reorders inside another deferred scope
    // raises it to 2, and only the guard that brings it back to 0 may redraw.
    explicit AdiaPreVisualizacao(TF_LayoutArquivoExpedicaoRecepcaoDetalhe* form) : m_form(form) {
        ++m_form->m_adiaPreVisualizacao;
    }
    ~AdiaPreVisualizacao() {
        // The redraw happens only when AtualizaPreVisualizacao was asked for it while deferred; a
        // scope that changed nothing visible leaves the preview as it is.
        if (--m_form->m_adiaPreVisualizacao > 0 || !m_form->m_preVisualizacaoPendente) return;
        ui::Application::run(m_form, [this] { m_form->AtualizaPreVisualizacao(); });
    }
    // A copy would decrement the form's counter twice on destruction.
    AdiaPreVisualizacao(const AdiaPreVisualizacao&) = delete;
    AdiaPreVisualizacao& operator=(const AdiaPreVisualizacao&) = delete;

private:
    TF_LayoutArquivoExpedicaoRecepcaoDetalhe* m_form;
};

// The "Formato" cell editor: opens only on rows whose mask may be changed,
// validates the new text before it is taken, and writes the row at once.
class FormatoDelegate : public QStyledItemDelegate {
public:
    // Parented to the form, which therefore owns the delegate; the form's pointer is kept to ask
    // it about rows and to write through it.
    explicit FormatoDelegate(TF_LayoutArquivoExpedicaoRecepcaoDetalhe* form)
        : QStyledItemDelegate(form), m_form(form) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // A null editor keeps the view from opening any editor on a row whose mask may not be
        // changed, whatever the edit trigger was.
        if (!m_form->FormatoEditavel(index.row())) return nullptr;
        auto* editor = new QLineEdit(parent);
        // The form's eventFilter recognises this editor by this exact object name to hand Tab and
        // Enter back to the delegate; renaming it breaks that.
        editor->setObjectName(QStringLiteral("cxGridDBTableViewSelecionadoColumn2Editor"));
        QPalette pal = editor->palette();
        // The editor takes the tooltip colours so the cell being typed in stands out from the
        // grid.
        pal.setColor(QPalette::Base, QToolTip::palette().color(QPalette::ToolTipBase));
        pal.setColor(QPalette::Text, QToolTip::palette().color(QPalette::ToolTipText));
        editor->setPalette(pal);
        editor->setFrame(false);
        // No more than the stored column takes (the grid shows the mask
        // through an expression, which has no length of its own).
        if (const int tamanho = m_form->TamanhoFormato(); tamanho > 0)
            editor->setMaxLength(tamanho);
        (void)option;
        // The warning follows the text as it is typed, and goes with the editor.
        const int row = index.row();
        // The row and the form are copied into the lambda; with the form as the connection's
        // context, the connection also ends if the form is destroyed first.
        TF_LayoutArquivoExpedicaoRecepcaoDetalhe* form = m_form;
        // The row is fixed when the editor opens, so every warning shown while typing belongs to
        // the row the editor was opened on.
        connect(editor, &QLineEdit::textChanged, form, [form, row](const QString& text) {
            ui::Application::run(form, [&] { form->AvisaFormato(row, text); });
        });
        connect(editor, &QObject::destroyed, form->LBL_AvisoFormato, &QWidget::hide);
        return editor;
    }

    void setModelData(QWidget* editor, QAbstractItemModel*,
                      const QModelIndex& index) const override {
        // The model argument is not used: the text goes to the form's query through EditaFormato,
        // which validates it and writes the row.
        auto* edit = qobject_cast<QLineEdit*>(editor);
        // m_gravando makes a commit that arrives while EditaFormato is still running for this
        // delegate return at once, so one edit is written once.
        if (!edit || m_gravando) return;
        m_gravando = true;
        m_form->EditaFormato(index.row(), edit->text());
        m_gravando = false;
    }

    // Installed by the view on its editors; the form's own eventFilter also forwards Tab and Enter
    // from the editor here.
    bool eventFilter(QObject* object, QEvent* event) override {
        // Tab and Enter take the text and go on to the next cell.
        if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            const bool tab = k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab;
            const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
            if (tab || enter) {
                auto* editor = qobject_cast<QWidget*>(object);
                // Backtab, or Tab and Enter with Shift held, moves back; everything else moves
                // forward.
                const bool avancar =
                    !(k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier));
                // The text is committed before the editor is closed, so setModelData still finds
                // the editor's text; only then does moveCelula change the current cell and perhaps
                // open the next editor.
                emit const_cast<FormatoDelegate*>(this)->commitData(editor);
                emit const_cast<FormatoDelegate*>(this)->closeEditor(editor, NoHint);
                m_form->moveCelula(avancar);
                // The key is consumed so the view does not also move the current cell on its own.
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TF_LayoutArquivoExpedicaoRecepcaoDetalhe* m_form;
    // Mutable because setModelData, which sets it, is const.
    mutable bool m_gravando = false;
};

// Only the window's identity, flags and its 906x568 client size are set here; criaControles
// divides that width among the body's parts.
TF_LayoutArquivoExpedicaoRecepcaoDetalhe::TF_LayoutArquivoExpedicaoRecepcaoDetalhe(
    QWidget* owner, db::DataSource* layout)
    : TF_DetailGrid5(owner, ChromeLater{}), m_layout(layout) {
    setObjectName(QStringLiteral("F_LayoutArquivoExpedicaoRecepcaoDetalhe"));
    setCaption(QStringLiteral("Detalhes Layout Arquivo Expedição/Recepção"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setClientSize(906, 568);
    // The list makes its editor with itself and many sessions never open it:
    // the controls and their queries, the toolbar and the menus included,
    // wait for the first entry into a mode.
    buildLater([this] { criaControles(); });
}

// Runs once, through buildLater. Order matters: the menu entries, the header, the body, the
// queries, the grids, then the handlers, and m_pronto last, so that the event filter and the
// handlers never touch a control or query that does not exist yet.
void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::criaControles() {
    criaMoldura();
    db::DataSource* layout = m_layout;

    // The toolbar's keys stay (Insert, Ctrl+S, Esc); the entries leave the
    // form's menu.
    for (QAction* a : {static_cast<QAction*>(Novo1), static_cast<QAction*>(Grava1),
                       static_cast<QAction*>(Sair1)})
        PopupMenu1->removeAction(a);
    // Besides the three entries above, every action named N1 leaves the form's menu as well.
    for (QAction* a : PopupMenu1->actions())
        if (a->objectName() == QLatin1String("N1")) PopupMenu1->removeAction(a);
    // These three entries are hidden, not removed: they stay in the menu but do not show.
    for (ui::MenuItem* m : {Adiciona1, Modifica1, Exclui1})
        m->setVisible(false);
    // Ctrl+Shift+P: free in this window (Insert, Ctrl+S, Esc, Enter,
    // Ctrl+Delete are taken) and a P in all three languages.
    PreVisualizar1 = PopupMenu1->addItem(QStringLiteral("PreVisualizar1"),
                                         QStringLiteral("&Pré-visualizar arquivo"),
                                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    siLang_F_DetailGrid5->addCaption(QStringLiteral("PreVisualizar1"),
                                     {QStringLiteral("&Pré-visualizar arquivo"),
                                      QStringLiteral("&Previsualizar archivo"),
                                      QStringLiteral("&Preview file")});
    siLang_F_DetailGrid5->addString(
        kIdsAlteradoPorOutro,
        {QStringLiteral("O registro foi alterado ou excluído por outro usuário. A tela mostra "
                        "agora o que está gravado."),
         QStringLiteral("El registro fue modificado o borrado por otro usuario. La pantalla "
                        "muestra ahora lo que está grabado."),
         QStringLiteral("The record was changed or deleted by another user. The screen now shows "
                        "what is stored.")});
    // The new caption and message join the language table before the table is applied, so the
    // entry shows in the current language at once.
    siLang_F_DetailGrid5->apply();
    // Its key works anywhere in the window, like the other entries' keys.
    addAction(PreVisualizar1);
    // Captions in the three languages come from textoConferir with 1, 2 and 3, the same order as
    // PreVisualizar1's list above.
    Conferir1 = PopupMenu1->addItem(QStringLiteral("Conferir1"), textoConferir(1), teclaConferir());
    siLang_F_DetailGrid5->addCaption(QStringLiteral("Conferir1"),
                                     {textoConferir(1), textoConferir(2), textoConferir(3)});
    siLang_F_DetailGrid5->apply();
    // Added to the window like PreVisualizar1, so Conferir1's key works anywhere in the window.
    addAction(Conferir1);

    // ---- header
    pnl_Header = new ui::Panel(this, QStringLiteral("pnl_Header"));
    // The header keeps 184 pixels of height; whatever the window grows by goes to the body below
    // it.
    pnl_Header->setFixedHeight(184);
    auto* grid = new QGridLayout();
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    pnl_Header->stack()->addLayout(grid);
    pnl_Header->stack()->addStretch(1);
    // Labels are children of the header panel; only the object name and text vary.
    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, pnl_Header);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    LBL_ID = label("LBL_ID", QStringLiteral("ID"));
    LBL_Descricao = label("LBL_Descricao", QStringLiteral("Descrição"));
    LBL_Tipo = label("LBL_Tipo", QStringLiteral("Tipo"));
    LBL_Formato = label("LBL_Formato", QStringLiteral("Formato"));

    DBTXT_ID = new ui::DBText(pnl_Header, QStringLiteral("DBTXT_ID"));
    DBTXT_ID->setDataSource(layout);
    DBTXT_ID->setDataField(col::IdLayout);
    {
        QFont f = DBTXT_ID->font();
        f.setBold(true);
        DBTXT_ID->setFont(f);
        QPalette pal = DBTXT_ID->palette();
        pal.setColor(QPalette::WindowText, Qt::blue);
        DBTXT_ID->setPalette(pal);
    }
    DBEDT_DESCRICAO = new ui::DBEdit(pnl_Header, QStringLiteral("DBEDT_DESCRICAO"));
    DBEDT_DESCRICAO->setDataSource(layout);
    DBEDT_DESCRICAO->setDataField(col::Descricao);
    DBEDT_DESCRICAO->setFixedWidth(619);
    // Each checkbox is bound to one column of the layout row and stores the text "1" or "0";
    // usoInterno and HabilitaControles read the same column as 1.
    auto check = [this, layout](const char* name, const QString& caption, const QString& field) {
        auto* c = new ui::DBCheckBox(pnl_Header, QString::fromLatin1(name));
        c->setText(caption);
        c->setDataSource(layout);
        c->setDataField(field);
        c->setValueChecked(QStringLiteral("1"));
        c->setValueUnchecked(QStringLiteral("0"));
        return c;
    };
    DBCHK_Expedicao = check("DBCHK_Expedicao", QStringLiteral("Expedição"), col::Expedicao);
    DBCHK_Recepcao = check("DBCHK_Recepcao", QStringLiteral("Recepção"), col::Recepcao);
    DBCBX_TIPO = new ui::DBComboBox(pnl_Header, QStringLiteral("DBCBX_TIPO"));
    DBCBX_TIPO->setComboStyle(ui::DBComboBox::DropDownList);
    // The four captions come from kFormatoTextos; the chosen caption is bound to DescFormato,
    // while DBCBX_TIPOChange writes the matching code into the format column.
    DBCBX_TIPO->setItems(
        {kFormatoTextos[0], kFormatoTextos[1], kFormatoTextos[2], kFormatoTextos[3]});
    DBCBX_TIPO->setDataSource(layout);
    DBCBX_TIPO->setDataField(col::DescFormato);
    DBCBX_TIPO->setFixedWidth(300);
    // The filter is the form's eventFilter, which keeps typed characters from changing the choice.
    DBCBX_TIPO->installEventFilter(this);
    DBCHK_Ativo = check("DBCHK_Ativo", QStringLiteral("Ativo"), col::Ativo);
    DBCHK_UsoInterno = check("DBCHK_UsoInterno", QStringLiteral("Uso Interno"), col::UsoInterno);
    // The internal-use flag is shown only; it is never changed here, and HabilitaControles reads
    // it to lock the rest of the header.
    DBCHK_UsoInterno->setEnabled(false);

    auto* tipos = new QHBoxLayout();
    tipos->setSpacing(24);
    tipos->addWidget(DBCHK_Expedicao);
    tipos->addWidget(DBCHK_Recepcao);
    tipos->addStretch(1);
    auto* flags = new QHBoxLayout();
    flags->setSpacing(24);
    flags->addWidget(DBCHK_Ativo);
    flags->addWidget(DBCHK_UsoInterno);
    flags->addStretch(1);
    grid->addWidget(LBL_ID, 0, 0);
    grid->addWidget(DBTXT_ID, 0, 1);
    grid->addWidget(LBL_Descricao, 1, 0);
    grid->addWidget(DBEDT_DESCRICAO, 1, 1, Qt::AlignLeft);
    grid->addWidget(LBL_Tipo, 2, 0);
    grid->addLayout(tipos, 2, 1);
    grid->addWidget(LBL_Formato, 3, 0);
    grid->addWidget(DBCBX_TIPO, 3, 1, Qt::AlignLeft);
    grid->addLayout(flags, 4, 1);
    grid->setColumnStretch(1, 1);
    clientLayout()->addWidget(pnl_Header);

    // ---- catalogue, move buttons, fields, order buttons
    // The four parts side by side, edge to edge: at the window's own width
    // the group boxes are 393 and 448 wide and the two button columns share
    // the rest; a wider window widens the group boxes in that proportion.
    auto* corpo = new QHBoxLayout();
    // No margins or spacing, so the four parts meet edge to edge and their widths add up to the
    // window's client width.
    corpo->setContentsMargins(0, 0, 0, 0);
    corpo->setSpacing(0);
    clientLayout()->addLayout(corpo, 1);

    GRB_CamposDisponiveis = new QGroupBox(QStringLiteral("Campos Disponíveis"), this);
    GRB_CamposDisponiveis->setObjectName(QStringLiteral("GRB_CamposDisponiveis"));
    GRB_CamposDisponiveis->setMinimumWidth(160);
    // The grids fill their group boxes to the frame: the chosen fields'
    // two columns (174 and 250) fit beside a vertical scroll bar.
    auto* esquerda = new QVBoxLayout(GRB_CamposDisponiveis);
    esquerda->setContentsMargins(0, 2, 0, 0);
    cxGrid_Campo = new QWidget(GRB_CamposDisponiveis);
    cxGrid_Campo->setObjectName(QStringLiteral("cxGrid_Campo"));
    auto* gradeCampo = new QVBoxLayout(cxGrid_Campo);
    gradeCampo->setContentsMargins(0, 0, 0, 0);
    cxGrid_CampoDBTableView = new ui::GridTableView(cxGrid_Campo);
    cxGrid_CampoDBTableView->setObjectName(QStringLiteral("cxGrid_CampoDBTableView"));
    gradeCampo->addWidget(cxGrid_CampoDBTableView);
    esquerda->addWidget(cxGrid_Campo);
    // The stretch 393, against 448 for the other group box, is what keeps the two grids in that
    // proportion when the window widens.
    corpo->addWidget(GRB_CamposDisponiveis, 393);

    // Every side button is 30x28 with an icon size of 0, so the arrow buttons show their text
    // caption; the three in the right column get a 16x16 glyph later. The form filters each
    // button's events to show its hint.
    auto botao = [this](QWidget* parent, const char* name, const QString& caption,
                        const QString& hint) {
        auto* b = new ui::SpeedButton(parent, QString::fromLatin1(name));
        b->setCaption(caption);
        b->setHint(hint);
        b->setShowHint(true);
        b->setFixedSize(30, 28);
        b->setIconSize(QSize(0, 0));
        b->installEventFilter(this);
        return b;
    };
    pnl_Operacoes = new ui::Panel(this, QStringLiteral("pnl_Operacoes"));
    // 33 pixels wide, the same width subtracted for this column when pnl_Operacoes2's width is
    // derived.
    pnl_Operacoes->setFixedWidth(33);
    pnl_Operacoes->stack()->addStretch(1);
    BTN_MoverDireita =
        botao(pnl_Operacoes, "BTN_MoverDireita", QStringLiteral(">"),
              QStringLiteral("Transfere para o Grid da direita somente as linhas selecionadas"));
    BTN_TodosDireita = botao(pnl_Operacoes, "BTN_TodosDireita", QStringLiteral(">>"),
                             QStringLiteral("Transfere todas as linhas da esquerda para direita"));
    BTN_MoverEsquerda =
        botao(pnl_Operacoes, "BTN_MoverEsquerda", QStringLiteral("<"),
              QStringLiteral("Transfere para o Grid da esquerda somente as linhas selecionadas"));
    BTN_TodosEsquerda = botao(pnl_Operacoes, "BTN_TodosEsquerda", QStringLiteral("<<"),
                              QStringLiteral("Transfere todas as linhas da direita para esquerda"));
    for (ui::SpeedButton* b :
         {BTN_MoverDireita, BTN_TodosDireita, BTN_MoverEsquerda, BTN_TodosEsquerda}) {
        b->setFlat(true);
        pnl_Operacoes->stack()->addWidget(b, 0, Qt::AlignHCenter);
        pnl_Operacoes->stack()->addSpacing(6);
    }
    pnl_Operacoes->stack()->addStretch(1);
    corpo->addWidget(pnl_Operacoes);

    GRB_CamposSelecao = new QGroupBox(QStringLiteral("Campos Selecionados"), this);
    GRB_CamposSelecao->setObjectName(QStringLiteral("GRB_CamposSelecao"));
    GRB_CamposSelecao->setMinimumWidth(180);
    auto* direita = new QVBoxLayout(GRB_CamposSelecao);
    direita->setContentsMargins(0, 2, 0, 0);
    cxGrid_Selecionado = new QWidget(GRB_CamposSelecao);
    cxGrid_Selecionado->setObjectName(QStringLiteral("cxGrid_Selecionado"));
    auto* gradeSel = new QVBoxLayout(cxGrid_Selecionado);
    gradeSel->setContentsMargins(0, 0, 0, 0);
    cxGridDBTableViewSelecionado = new ui::GridTableView(cxGrid_Selecionado);
    cxGridDBTableViewSelecionado->setObjectName(QStringLiteral("cxGridDBTableViewSelecionado"));
    gradeSel->addWidget(cxGridDBTableViewSelecionado);
    direita->addWidget(cxGrid_Selecionado);
    // Stretch 448 against 393 for the catalogue's group box; both are also the group boxes' widths
    // at the window's own size.
    corpo->addWidget(GRB_CamposSelecao, 448);
    // The mask help is this grid's hint.
    cxGrid_Selecionado->setToolTip(TextoAjudaFormato());
    // The hint is set on the viewport too, because the cells receive the mouse there; the filter
    // below shows it for as long as the application's hint pause says.
    cxGridDBTableViewSelecionado->site()->viewport()->setToolTip(TextoAjudaFormato());
    cxGridDBTableViewSelecionado->site()->viewport()->installEventFilter(this);

    pnl_Operacoes2 = new ui::Panel(this, QStringLiteral("pnl_Operacoes2"));
    // 906 - 393 - 448 - 33 = 32 pixels: the window width left over by the two group boxes and the
    // first button column.
    pnl_Operacoes2->setFixedWidth(906 - 393 - 448 - 33);
    pnl_Operacoes2->stack()->addStretch(1);
    BTN_Acima = botao(pnl_Operacoes2, "BTN_Acima", QString(), QStringLiteral("Mover Acima"));
    BTN_Abaixo = botao(pnl_Operacoes2, "BTN_Abaixo", QString(), QStringLiteral("Mover Abaixo"));
    BTN_Informacao = botao(pnl_Operacoes2, "BTN_Informacao", QString(),
                           QStringLiteral("Informações Preenchimento coluna \"Formato\""));
    BTN_Acima->setGlyph(desenhaIcone(QStringLiteral("acima")));
    BTN_Abaixo->setGlyph(desenhaIcone(QStringLiteral("abaixo")));
    BTN_Informacao->setGlyph(desenhaIcone(QStringLiteral("info")));
    for (ui::SpeedButton* b : {BTN_Acima, BTN_Abaixo, BTN_Informacao}) {
        b->setIconSize(QSize(16, 16));
        b->setFlat(false);
    }
    pnl_Operacoes2->stack()->addWidget(BTN_Acima, 0, Qt::AlignHCenter);
    pnl_Operacoes2->stack()->addSpacing(6);
    pnl_Operacoes2->stack()->addWidget(BTN_Abaixo, 0, Qt::AlignHCenter);
    pnl_Operacoes2->stack()->addStretch(1);
    pnl_Operacoes2->stack()->addWidget(BTN_Informacao, 0, Qt::AlignHCenter);
    pnl_Operacoes2->stack()->addSpacing(6);
    corpo->addWidget(pnl_Operacoes2);

    // ---- data
    Q_CamposDisponiveis = new db::Query(this);
    Q_CamposDisponiveis->setObjectName(QStringLiteral("Q_CamposDisponiveis"));
    // The catalogue ordered by description, which is the order its grid rows and their record
    // numbers follow in MoveCampos.
    Q_CamposDisponiveis->sql().add(QStringLiteral("SELECT DESCRICAO, CAMPO, FORMATO_PADRAO"));
    Q_CamposDisponiveis->sql().add(QStringLiteral("  FROM ") + kViewCatalogo);
    Q_CamposDisponiveis->sql().add(QStringLiteral(" ORDER BY DESCRICAO"));
    DS_CamposDisponiveis = new db::DataSource(this);
    DS_CamposDisponiveis->setObjectName(QStringLiteral("DS_CamposDisponiveis"));
    DS_CamposDisponiveis->setDataSet(Q_CamposDisponiveis);

    Q_CamposSelecionados = new db::Query(this);
    Q_CamposSelecionados->setObjectName(QStringLiteral("Q_CamposSelecionados"));
    const QString visivel = QString::fromLatin1(kVisivel);
    // Rows are joined to the catalogue and to the layout table, so a field absent from the
    // catalogue, or of a layout row no longer stored, never shows.
    Q_CamposSelecionados->sql().setLines(
        {QStringLiteral("SELECT RC.ID_LAYOUT_EXP_REC_CAMPOS, RC.CAMPO,"),
         QStringLiteral("       CASE WHEN ") + visivel +
             QStringLiteral(" THEN RC.FORMATO ELSE '' END FORMATO,"),
         QStringLiteral("       RC.ORDEM, EC.DESCRICAO, EC.PERMITE_EDICAO,"),
         QStringLiteral("       CASE WHEN ") + visivel + QStringLiteral(" THEN 1 ELSE 0 END ") +
             kExibeFormato,
         QStringLiteral("  FROM ") + kTabelaCampos + QStringLiteral(" RC, ") + kViewCatalogo +
             QStringLiteral(" EC, ") + kTabelaLayout + QStringLiteral(" LA"),
         QStringLiteral(" WHERE EC.CAMPO = RC.CAMPO"),
         QStringLiteral("   AND LA.ID_LAYOUT_ARQUIVO_EXP_REC = RC.ID_LAYOUT_ARQUIVO_EXP_REC"),
         QStringLiteral("   AND RC.ID_LAYOUT_ARQUIVO_EXP_REC = :ID_LAYOUT"),
         QStringLiteral(" ORDER BY RC.ORDEM, RC.ID_LAYOUT_EXP_REC_CAMPOS")});
    // Cached updates hold each edit until applyUpdates; Q_CamposSelecionadosAfterPost and
    // RenumeraOrdem apply and commit them.
    Q_CamposSelecionados->setCachedUpdates(true);
    UPD_CamposSelecionados = new db::UpdateSql(this);
    UPD_CamposSelecionados->setObjectName(QStringLiteral("UPD_CamposSelecionados"));
    // A hidden mask is kept as stored: a reorder moves the field, it does
    // not clear the mask the file writers read. The position is written only
    // when this row's was changed: a mask typed on a list another user has
    // reordered since it was read must not put back the old position.
    UPD_CamposSelecionados->modifySql()
        << QStringLiteral("UPDATE ") + kTabelaCampos
        << QStringLiteral("   SET FORMATO = CASE WHEN :EXIBE_FORMATO = 1 THEN :FORMATO ELSE "
                          "FORMATO END,")
        << QStringLiteral("       ORDEM = CASE WHEN :ORDEM = :OLD_ORDEM THEN ORDEM ELSE :ORDEM END")
        << QStringLiteral(" WHERE ID_LAYOUT_EXP_REC_CAMPOS = :OLD_ID_LAYOUT_EXP_REC_CAMPOS");
    // Through this object, applyUpdates writes every changed row with the modify statement above.
    // Example: a mask typed on a row read at position 3 sends ORDEM 3 and OLD_ORDEM 3, so the
    // stored position stays whatever it is now.
    Q_CamposSelecionados->setUpdateObject(UPD_CamposSelecionados);
    DS_CamposSelecionados = new db::DataSource(this);
    DS_CamposSelecionados->setObjectName(QStringLiteral("DS_CamposSelecionados"));
    DS_CamposSelecionados->setDataSet(Q_CamposSelecionados);

    // ---- grids
    {
        // Read-only and multi-select: ">" adds every selected row of this grid.
        ui::GridTableView* v = cxGrid_CampoDBTableView;
        v->setEditing(false);
        v->setMultiSelect(true);
        v->setColumnAutoWidth(true);
        ui::GridColumn* c = v->createColumn(QStringLiteral("cxGrid_CampoDBTableViewDESCRICAO"));
        c->setCaption(QStringLiteral("Campo"));
        c->setFieldName(col::Descricao);
        c = v->createColumn(QStringLiteral("cxGrid_CampoDBTableViewCAMPO"));
        c->setFieldName(col::Campo);
        c->setVisible(false);
        c = v->createColumn(QStringLiteral("cxGrid_CampoDBTableViewFORMATO_PADRAO"));
        c->setFieldName(col::FormatoPadrao);
        c->setVisible(false);
        v->dataController().setDataSource(DS_CamposDisponiveis);
    }
    {
        // Column 1 must stay "Formato": the delegate, the help button, cell clicks, moveCelula and
        // the warning's position all address it by that index.
        ui::GridTableView* v = cxGridDBTableViewSelecionado;
        v->setEditing(true);
        v->setMultiSelect(true);
        ui::GridColumn* c = v->createColumn(QStringLiteral("cxGridDBTableViewSelecionadoColumn1"));
        c->setCaption(QStringLiteral("Campo"));
        c->setFieldName(col::Descricao);
        c->setWidth(174);
        c->setEditing(false);
        c = v->createColumn(QStringLiteral("cxGridDBTableViewSelecionadoColumn2"));
        c->setCaption(QStringLiteral("Formato"));
        c->setFieldName(col::Formato);
        c->setWidth(250);
        c = v->createColumn(QStringLiteral("cxGridDBTableViewSelecionadoID"));
        c->setFieldName(col::IdCampo);
        c->setVisible(false);
        c->setEditing(false);
        c = v->createColumn(QStringLiteral("cxGridDBTableViewSelecionadoORDEM"));
        c->setFieldName(col::Ordem);
        c->setVisible(false);
        c->setEditing(false);
        v->dataController().setDataSource(DS_CamposSelecionados);
        m_delegate = new FormatoDelegate(this);
        // Only the "Formato" column gets the custom editor; column 0 is not editable.
        v->site()->setItemDelegateForColumn(1, m_delegate);
        // Any key starts editing, so the user can type into a mask at once; createEditor still
        // refuses rows whose mask may not be changed.
        v->site()->setEditTriggers(QAbstractItemView::DoubleClicked |
                                   QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed);
        // The view itself is filtered so Tab and Enter move between cells when no editor is open.
        v->site()->installEventFilter(this);
        // A child of the viewport, so its geometry is in the same coordinates as visualRect, which
        // AvisaFormato uses to place it under the cell.
        LBL_AvisoFormato = new QLabel(v->site()->viewport());
        LBL_AvisoFormato->setObjectName(QStringLiteral("LBL_AvisoFormato"));
        LBL_AvisoFormato->setWordWrap(true);
        LBL_AvisoFormato->setAutoFillBackground(true);
        LBL_AvisoFormato->setFrameShape(QFrame::Box);
        LBL_AvisoFormato->setMargin(3);
        QPalette pal = LBL_AvisoFormato->palette();
        pal.setColor(QPalette::Window, QColor(0xff, 0xf1, 0xc6));
        pal.setColor(QPalette::WindowText, QColor(0x8a, 0x1c, 0x1c));
        LBL_AvisoFormato->setPalette(pal);
        LBL_AvisoFormato->hide();
        // Gone with the cell editor, whether the text was taken or not (Esc).
        connect(m_delegate, &QAbstractItemDelegate::closeEditor, LBL_AvisoFormato, &QWidget::hide);
    }

    DesignActiveControl = DBEDT_DESCRICAO;
    setTabOrder(DBEDT_DESCRICAO, DBCHK_Expedicao);
    setTabOrder(DBCHK_Expedicao, DBCHK_Recepcao);
    setTabOrder(DBCHK_Recepcao, DBCBX_TIPO);
    setTabOrder(DBCBX_TIPO, DBCHK_Ativo);

    // The handlers are wired only now, after every control and query exists, since several of them
    // reach into the grids and queries.
    B_Grava->OnClick = [this](QObject* s) { B_GravaClick(s); };
    DBCBX_TIPO->OnChange = [this](QObject* s) { DBCBX_TIPOChange(s); };
    BTN_MoverDireita->OnClick = [this](QObject* s) { BTN_MoverDireitaClick(s); };
    BTN_TodosDireita->OnClick = [this](QObject* s) { BTN_TodosDireitaClick(s); };
    BTN_MoverEsquerda->OnClick = [this](QObject* s) { BTN_MoverEsquerdaClick(s); };
    BTN_TodosEsquerda->OnClick = [this](QObject* s) { BTN_TodosEsquerdaClick(s); };
    BTN_Acima->OnClick = [this](QObject* s) { BTN_AcimaClick(s); };
    BTN_Abaixo->OnClick = [this](QObject* s) { BTN_AbaixoClick(s); };
    BTN_Informacao->OnClick = [this](QObject* s) { BTN_InformacaoClick(s); };
    cxGrid_CampoDBTableView->OnCellDblClick = [this](ui::GridTableView* v, ui::GridColumn*, int) {
        cxGrid_CampoDBTableViewCellDblClick(v);
    };
    cxGridDBTableViewSelecionado->OnCellClick = [this](ui::GridTableView* v, ui::GridColumn*,
                                                       int record) {
        cxGridDBTableViewSelecionadoCellClick(v, record);
    };
    // Each post of a chosen field therefore writes it to the database at once, under the layout's
    // lock.
    Q_CamposSelecionados->afterPost = [this](db::Query& q) { Q_CamposSelecionadosAfterPost(q); };
    PreVisualizar1->OnClick = [this](QObject* s) { PreVisualizar1Click(s); };
    Conferir1->OnClick = [this](QObject* s) { Conferir1Click(s); };
    OnShow = [this](QObject* s) { FormShow(s); };
    OnActivate = [this](QObject* s) { FormActivate(s); };
    // From here on the event filter handles this form's events instead of passing them straight to
    // the base class.
    m_pronto = true;
}

// The query is null when the controls were never built; otherwise its afterPost is cleared so a
// post during teardown cannot call back into a form being destroyed.
TF_LayoutArquivoExpedicaoRecepcaoDetalhe::~TF_LayoutArquivoExpedicaoRecepcaoDetalhe() {
    if (Q_CamposSelecionados) Q_CamposSelecionados->afterPost = nullptr;
    if (F_LayoutArquivoExpedicaoRecepcaoDetalhe == this)
        F_LayoutArquivoExpedicaoRecepcaoDetalhe = nullptr;
}

// Lines joined with CR LF; the empty entries make blank lines between the paragraphs. The same
// text is the grid's hint and the information button's message.
QString TF_LayoutArquivoExpedicaoRecepcaoDetalhe::TextoAjudaFormato() {
    const QStringList linhas{
        QStringLiteral("Os campos Numéricos deverão ser preenchidos com Zero (quando se deseja "
                       "completar com Zeros)"),
        QStringLiteral(
            "ou com Nove (quando se deseja completar com espaços em branco a esquerda)."),
        QStringLiteral("Utilizar vírgula para separador de milhar, e ponto para decimal. (Ex: "
                       "FM999,999.999 ou FM000,000.000)"),
        QString(),
        QStringLiteral("Os campos Alfanuméricos deverão ser preenchidos com 'X' simbolizando o "
                       "tamanho máximo da string."),
        QString(),
        QStringLiteral("Para os campos de data utilizar 'DD' para dia, 'MM' para o mês e 'YYYY' "
                       "para o Ano,"),
        QStringLiteral("podendo ou não fazer uso da barra. (Ex: DDMMYYYY, DD/MM/YYYY)"),
        QString(),
        QStringLiteral("E para os campos de hora, utilizar 'HH24' para formato 24 horas (padrão "
                       "do Sistema)  ou 'HH' "),
        QStringLiteral("para formato 12 horas. Utilizar 'MI' para Minutos e 'SS' para segundos, "
                       "podendo ou não fazer"),
        QStringLiteral("uso de dois pontos. (Ex: HHMISS, HH:MI:SS, HH24MISS, HH24:MI:SS)")};
    return linhas.join(QStringLiteral("\r\n"));
}

// ---- entry modes

void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::emModo(Modo modo,
                                                      void (TF_DetailGrid5::*entra)(db::Query&),
                                                      db::Query& MTable) {
    // Builds the controls on the first entry, and sets the mode before the base class's entry
    // runs, so FormShow and every SomenteLeitura check made during it see the mode.
    ensureBuilt();
    m_modo = modo;
    struct Fim {
        TF_LayoutArquivoExpedicaoRecepcaoDetalhe* f;
        // When the base class's entry returns, normally or by an exception, the mode goes back to
        // Nenhum and the preview, the check window and the mask warning are closed.
        ~Fim() {
            f->m_modo = Modo::Nenhum;
            f->fechaPreVisualizacao();
        }
    } fim{this};
    (this->*entra)(MTable);
}

void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::NovoRegistro(db::Query& MTable) {
    emModo(Modo::Novo, &TF_DetailGrid5::NovoRegistro, MTable);
}

void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::AlteraRegistro(db::Query& MTable) {
    emModo(Modo::Alteracao, &TF_DetailGrid5::AlteraRegistro, MTable);
}

void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::ConsultaRegistro(db::Query& MTable) {
    emModo(Modo::Consulta, &TF_DetailGrid5::ConsultaRegistro, MTable);
}

// Consulta is always read-only, Alteracao only when NO_Update is set; Novo and Nenhum allow
// changes, which is why acaoExcluirCamposSelecionados switches to Nenhum.
bool TF_LayoutArquivoExpedicaoRecepcaoDetalhe::SomenteLeitura() const {
    return m_modo == Modo::Consulta || (m_modo == Modo::Alteracao && NO_Update);
}

// ---- the layout row

double TF_LayoutArquivoExpedicaoRecepcaoDetalhe::idLayout() const {
    // 0 when there is no open, non-empty layout row; queries bound to 0 then simply find no
    // fields.
    if (!MainTable || !MainTable->active() || MainTable->isEmpty()) return 0;
    return MainTable->fieldByName(col::IdLayout).asFloat();
}

// False when there is no layout row; true only when the stored value reads as the integer 1.
bool TF_LayoutArquivoExpedicaoRecepcaoDetalhe::usoInterno() const {
    if (!MainTable || !MainTable->active() || MainTable->isEmpty()) return false;
    return MainTable->fieldByName(col::UsoInterno).asInteger() == 1;
}

// ---- routines

void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::AtualizaCampos() {
    {
        // Both grids stop painting while the two queries close and reopen, and draw once when the
        // scope ends, before the two steps below, which do not need the pause.
        PinturaSuspensa pausa{cxGrid_CampoDBTableView, cxGridDBTableViewSelecionado};
        Q_CamposDisponiveis->close();
        Q_CamposDisponiveis->open();
        Q_CamposSelecionados->close();
        Q_CamposSelecionados->paramByName(kIdLayoutParam).setAsFloat(idLayout());
        Q_CamposSelecionados->open();
    }
    // Runs after the reopen because its rule depends on how many fields the layout holds now.
    RegraFormato();
    AtualizaPreVisualizacao();
}

// The format may be chosen only while the layout is editable, not for internal use, and has no
// fields stored; each call runs a count query.
void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::RegraFormato() {
    DBCBX_TIPO->setEnabled(!SomenteLeitura() && !usoInterno() && LayoutSemCampos());
}

// The state is read from the checkbox, not from the row; disabling the two button panels also
// disables every button in them.
void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::HabilitaControles() {
    const bool habilita = !DBCHK_UsoInterno->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{DBEDT_DESCRICAO, DBCHK_Expedicao, DBCHK_Recepcao,
                                         DBCBX_TIPO, DBCHK_Ativo, pnl_Operacoes, pnl_Operacoes2})
        w->setEnabled(habilita);
    // In view mode the record form has switched saving off; it stays off.
    if (m_modo != Modo::Consulta) B_Grava->setEnabled(habilita);
}

// Counts the fields joined to their stored layout row. Example: with idLayout() 0 (no row),
// nothing matches, the count is 0 and the answer is true.
bool TF_LayoutArquivoExpedicaoRecepcaoDetalhe::LayoutSemCampos() {
    db::Query q;
    q.sql().add(QStringLiteral("SELECT COUNT(*) QTDE"));
    q.sql().add(QStringLiteral("  FROM ") + kTabelaCampos + QStringLiteral(" RC, ") +
                kTabelaLayout + QStringLiteral(" LA"));
    q.sql().add(
        QStringLiteral(" WHERE LA.ID_LAYOUT_ARQUIVO_EXP_REC = RC.ID_LAYOUT_ARQUIVO_EXP_REC"));
    q.sql().add(QStringLiteral("   AND RC.ID_LAYOUT_ARQUIVO_EXP_REC = :ID_LAYOUT"));
    q.paramByName(kIdLayoutParam).setAsFloat(idLayout());
    q.open();
    return q.fields(0).asInteger() == 0;
}

// MAX over no rows is NULL, and NULL + 1 is NULL, so NVL yields 0 for a layout without fields;
// otherwise the next position after the highest, e.g. 6 for stored positions 1, 2 and 5.
int TF_LayoutArquivoExpedicaoRecepcaoDetalhe::ProximaOrdem(double id) {
    db::Query q;
    q.sql().add(QStringLiteral("SELECT NVL(MAX(RC.ORDEM)+1,0) ORDEM"));
    q.sql().add(QStringLiteral("  FROM ") + kTabelaCampos + QStringLiteral(" RC, ") +
                kTabelaLayout + QStringLiteral(" LA"));
    q.sql().add(
        QStringLiteral(" WHERE LA.ID_LAYOUT_ARQUIVO_EXP_REC = RC.ID_LAYOUT_ARQUIVO_EXP_REC"));
    q.sql().add(QStringLiteral("   AND RC.ID_LAYOUT_ARQUIVO_EXP_REC = :ID_LAYOUT"));
    q.paramByName(kIdLayoutParam).setAsFloat(id);
    q.open();
    return static_cast<int>(q.fields(0).asInteger());
}

// Executes at once with a new identifier from ProximoSequencial; it opens no transaction of its
// own, so its caller's transaction and lock cover it.
void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::InsereCampo(const QString& campo,
                                                           const QString& formato, double id,
                                                           int ordem) {
    db::Query q;
    q.sql().add(QStringLiteral("INSERT INTO ") + kTabelaCampos);
    q.sql().add(QStringLiteral("  (id_layout_exp_rec_campos, id_layout_arquivo_exp_rec, campo, "
                               "formato, ordem)"));
    q.sql().add(QStringLiteral("VALUES (:ID_CAMPOS, :ID_LAYOUT, :CAMPO, :FORMATO, :ORDEM)"));
    q.paramByName(QStringLiteral("ID_CAMPOS")).setAsFloat(ProximoSequencial(kSequenciaCampos));
    q.paramByName(kIdLayoutParam).setAsFloat(id);
    q.paramByName(QStringLiteral("CAMPO")).setAsString(campo);
    q.paramByName(QStringLiteral("FORMATO")).setAsString(formato);
    q.paramByName(QStringLiteral("ORDEM")).setAsInteger(ordem);
    q.execSQL();
}

// Walks the rows in the query's order (position, then identifier) and numbers them 1..n; each post
// fires Q_CamposSelecionadosAfterPost, which writes that row. Example: positions 2, 4 and 7 left
// after a removal become 1, 2 and 3.
void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::RenumeraOrdem() {
    db::Query& q = *Q_CamposSelecionados;
    q.first();
    int ordem = 0;
    while (!q.eof()) {
        q.edit();
        q.fieldByName(col::Ordem).setAsInteger(++ordem);
        q.post();
        q.next();
    }
    q.applyUpdates();
    q.commitUpdates();
}

// escopo "U" means the selected rows and "T" all rows; acao "A" adds catalogue fields and "D"
// removes chosen ones. Both are upper-cased first, so lower case works too. m_movendo keeps a
// second move from starting while one runs.
void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::MoveCampos(ui::GridTableView* view, QString escopo,
                                                          QString acao) {
    if (SomenteLeitura() || m_movendo || !MainTable) return;
    AdiaPreVisualizacao adia(this);
    m_movendo = true;
    struct Fim {
        bool& b;
        ~Fim() { b = false; }
    } fim{m_movendo};

    // A new layout is stored first, through the list's checks; a refusal
    // stops here with the list's message.
    if (MainTable->state() == db::DataSetState::Insert || MainTable->updatesPending()) {
        // The lock taken later selects the layout row from the table, so an unsaved layout would
        // be found missing; storing it first lets the lock find it.
        MainTable->post();
        MainTable->applyUpdates();
        MainTable->commitUpdates();
    }

    ui::CursorGuard ampulheta;
    // Records, for this move only, whether the progress dialog appeared.
    ProgressoExibido = false;
    std::unique_ptr<QProgressDialog> progresso;
    QElapsedTimer relogio;
    relogio.start();
    qint64 ultimaPintura = 0;
    // Long adds and removes show how far they got and keep the window
    // painted; the user's input waits until they end.
    auto passo = [&](int feitos, int total) {
        // The dialog appears only when the move has lasted ProgressoAposMs and has more than one
        // step.
        const qint64 agora = relogio.elapsed();
        if (!progresso && agora >= ProgressoAposMs && total > 1) {
            progresso = std::make_unique<QProgressDialog>(
                QStringLiteral("Gravando os campos do layout..."), QString(), 0, total, this);
            progresso->setObjectName(QStringLiteral("PRG_Campos"));
            progresso->setWindowTitle(caption());
            progresso->setCancelButton(nullptr);
            progresso->setMinimumDuration(0);
            progresso->setWindowModality(Qt::NonModal);
            progresso->setAutoClose(false);
            progresso->setAutoReset(false);
            progresso->show();
            ProgressoExibido = true;
            // -1000 makes the first update below happen at once, since it is at least 50 ms behind
            // any elapsed time.
            ultimaPintura = -1000;
        }
        // Afterwards the bar and the window are repainted at most once every 50 ms: with steps at
        // 0, 30, 60 and 90 ms after the dialog appeared, only 0 and 60 repaint.
        if (progresso && agora - ultimaPintura >= 50) {
            progresso->setValue(feitos);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            ultimaPintura = agora;
        }
    };

    const double id = idLayout();
    escopo = escopo.toUpper();
    acao = acao.toUpper();
    // Another session may add fields to this layout at the same moment: both
    // would read the same stored maximum and store two fields at one
    // position. Each field is stored under the layout's lock, so the two take
    // turns.
    auto adiciona = [&](const QString& campo, const QString& formato) {
        // Each field gets its own transaction and lock, so fields added before an error stay
        // stored.
        EmTransacaoDoLayout([&] {
            int ordem = ProximaOrdem(id);
            // 0 means the layout had no fields, so numbering starts at 1.
            if (ordem == 0) ordem = 1;
            InsereCampo(campo, formato, id, ordem);
        });
    };
    db::Query* catalogo = Q_CamposDisponiveis;
    // -1 when the catalogue is closed; both add branches then do nothing.
    const int colCampo = catalogo->active() ? catalogo->fieldByName(col::Campo).index() : -1;
    const int colPadrao =
        catalogo->active() ? catalogo->fieldByName(col::FormatoPadrao).index() : -1;
    try {
        if (acao == QLatin1String("A") && escopo == QLatin1String("U") && colCampo >= 0) {
            // The selected record numbers are catalogue row numbers, read straight from the
            // catalogue's cells.
            const std::vector<int> linhas = view->selectedRecords();
            const int total = static_cast<int>(linhas.size());
            for (int i = 0; i < total; ++i) {
                const int r = linhas[static_cast<size_t>(i)];
                adiciona(catalogo->cellText(r, colCampo), catalogo->cellText(r, colPadrao));
                passo(i + 1, total);
            }
        } else if (acao == QLatin1String("A") && escopo == QLatin1String("T") && colCampo >= 0) {
            // Every catalogue row is added, one transaction each, in the catalogue's order.
            const int total = catalogo->recordCount();
            for (int r = 0; r < total; ++r) {
                adiciona(catalogo->cellText(r, colCampo), catalogo->cellText(r, colPadrao));
                passo(r + 1, total);
            }
        } else if (acao == QLatin1String("D") && escopo == QLatin1String("U")) {
            db::Query* campos = Q_CamposSelecionados;
            // The identifiers are taken before the transaction, because reopening the query inside
            // it changes which record number holds which field.
            std::vector<double> ids;
            if (campos->active()) {
                const int colId = campos->fieldByName(col::IdCampo).index();
                for (int r : view->selectedRecords())
                    ids.push_back(campos->cellValue(r, colId).toDouble());
            }
            // The removal and the renumbering are one change under the
            // layout's lock: the positions renumbered are the stored ones,
            // whatever another user did since this list was read, and no
            // one ever sees the gaps in between.
            EmTransacaoDoLayout([&] {
                const int total = static_cast<int>(ids.size());
                for (int i = 0; i < total; ++i) {
                    // A field another user removed already is simply gone.
                    db::Query del;
                    del.sql().add(QStringLiteral("DELETE FROM ") + kTabelaCampos);
                    del.sql().add(QStringLiteral(" WHERE ID_LAYOUT_EXP_REC_CAMPOS = :ID_LAYOUT"));
                    del.paramByName(kIdLayoutParam).setAsFloat(ids[static_cast<size_t>(i)]);
                    del.execSQL();
                    passo(i + 1, total);
                }
                // Reopened inside the lock, so RenumeraOrdem numbers the rows stored now and not
                // the list read earlier.
                campos->close();
                campos->paramByName(kIdLayoutParam).setAsFloat(id);
                campos->open();
                RenumeraOrdem();
            });
        } else if (acao == QLatin1String("D") && escopo == QLatin1String("T")) {
            // Removes every field of the layout in one statement; no renumbering is needed because
            // nothing is left.
            EmTransacaoDoLayout([&] {
                db::Query del;
                del.sql().add(QStringLiteral("DELETE FROM ") + kTabelaCampos);
                del.sql().add(QStringLiteral(" WHERE ID_LAYOUT_ARQUIVO_EXP_REC = :ID_LAYOUT"));
                del.paramByName(kIdLayoutParam).setAsFloat(id);
                del.execSQL();
            });
        }
    } catch (...) {
        // What was committed before the error (the fields added so far) is
        // what the grids show when the error is told.
        try {
            // A failure of this refresh is dropped, so the error that stopped the move is the one
            // that propagates.
            AtualizaCampos();
        } catch (...) {
        }
        throw;
    }

    const bool eCatalogo = view && view->objectName() == QLatin1String("cxGrid_CampoDBTableView");
    // Only a move from the catalogue keeps the catalogue's current row across the reopen; its
    // record number is restored when the catalogue still has more than one row.
    int linhaCatalogo = 0;
    if (eCatalogo && catalogo->active() && catalogo->recordCount() >= 1)
        linhaCatalogo = catalogo->recNo();
    // Runs inside the AdiaPreVisualizacao scope, so its preview refresh waits until the move's
    // scope ends.
    AtualizaCampos();
    if (eCatalogo && catalogo->recordCount() > 1 && linhaCatalogo > 0)
        catalogo->setRecNo(linhaCatalogo);
}

void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::EmTransacaoDoLayout(
    const std::function<void()>& trabalho) {
    // The hourglass shows for as long as another user's lock is waited for
    // (a long add has it up already for all its fields).
    std::optional<ui::CursorGuard> ampulheta;
    // Only the outermost call with no hourglass up takes one.
    if (ui::CursorGuard::active() == 0) ampulheta.emplace();
    db::Query trava;
    trava.sql().add(QStringLiteral("SELECT ID_LAYOUT_ARQUIVO_EXP_REC FROM ") + kTabelaLayout);
    trava.sql().add(QStringLiteral(" WHERE ID_LAYOUT_ARQUIVO_EXP_REC = :ID_LAYOUT FOR UPDATE"));
    trava.paramByName(kIdLayoutParam).setAsFloat(idLayout());
    db::Database& base = trava.database();
    // When a transaction is already open (the list's own, or an outer call's), the work joins it
    // and neither commit nor rollback happen here.
    const bool propria = !base.inTransaction();
    // m_travado is true only inside a call that holds the lock; Restaura puts back the value found
    // on entry, so the flag drops when the call that took the lock returns or throws.
    const bool travadoAntes = m_travado;
    struct Restaura {
        bool& travado;
        bool antes;
        ~Restaura() { travado = antes; }
    } restaura{m_travado, travadoAntes};
    // Example: MoveCampos "D","U" starts the transaction and locks; the posts of RenumeraOrdem
    // call here again, find a transaction open and m_travado true, and neither lock nor commit.
    if (propria) base.startTransaction();
    try {
        // FOR UPDATE holds the layout row until the transaction ends, so another session's change
        // waits; no row means the layout was deleted.
        if (!m_travado) {
            trava.open();
            const bool existe = !trava.isEmpty();
            trava.close();
            if (!existe) throw AlteradoPorOutro{};
            m_travado = true;
        }
        trabalho();
        if (propria) base.commit();
    } catch (const AlteradoPorOutro&) {
        if (propria && base.inTransaction()) base.rollback();
        // A nested call passes the failure up; only the call that took the lock tells the user.
        if (travadoAntes) throw;
        // Told once, by the outermost change; the user then sees what is
        // stored and decides again.
        ui::messageDlg(siLang_F_DetailGrid5->string(kIdsAlteradoPorOutro),
                       ui::MessageKind::Information, ui::Buttons::Ok);
        // m_editandoCelula is set by EditaFormato while a mask is being written.
        if (m_editandoCelula) {
            // The cell being written is still in the grid's hands.
            QTimer::singleShot(
                0, this, [this] { ui::Application::run(this, [this] { AtualizaCampos(); }); });
        } else {
            AtualizaCampos();
        }
        // The user was told and the screen refreshed; Abort stops the caller's remaining steps.
        throw Abort();
    } catch (...) {
        // Any other error also rolls back the transaction this call started and goes on to the
        // caller.
        if (propria && base.inTransaction()) base.rollback();
        throw;
    }
}

void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::acaoExcluirCamposSelecionados() {
    // The list's delete runs this inside its transaction, whatever mode the
    // editor was last shown in.
    ensureBuilt();
    // Mode Nenhum makes SomenteLeitura false, so the removal is never refused by the mode; the
    // guard restores the previous mode afterwards.
    const Modo modo = m_modo;
    m_modo = Modo::Nenhum;
    struct Fim {
        Modo& m;
        Modo antes;
        ~Fim() { m = antes; }
    } fim{m_modo, modo};
    MoveCampos(cxGridDBTableViewSelecionado, QStringLiteral("T"), QStringLiteral("D"));
}

// ---- handlers

void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::FormShow(QObject* sender) {
    // The base class's show runs first; the grids are then read for the row it shows.
    TF_DetailGrid5::FormShow(sender);
    AtualizaCampos();
    HabilitaControles();
    // 300000 ms, five minutes, as the hint pause, which eventFilter passes to the tooltips so the
    // long mask help stays up.
    if (ui::Application* app = ui::Application::current()) app->setHintHidePause(300000);
    // Again after HabilitaControles, which enables the format selector whenever the layout is not
    // internal; this narrows it to layouts without fields.
    RegraFormato();
}

void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::B_GravaClick(QObject* sender) {
    // A browsing row is put into editing first, so the base class's save always runs with the row
    // in Edit or Insert.
    if (MainTable->state() != db::DataSetState::Edit &&
        MainTable->state() != db::DataSetState::Insert)
        MainTable->edit();
    // The save may wait for another user's lock on the layout.
    ui::CursorGuard ampulheta;
    TF_DetailGrid5::B_GravaClick(sender);
}

void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::DBCBX_TIPOChange(QObject*) {
    if (SomenteLeitura()) return;
    // An empty code leaves the stored format as it is.
    const QString codigo = codigoFormato(DBCBX_TIPO->currentIndex());
    if (!codigo.isEmpty()) {
        // A row in Insert stays there: a new layout keeps the choice in the row and does not write
        // it here.
        if (MainTable->state() == db::DataSetState::Browse) MainTable->edit();
        MainTable->fieldByName(col::Formato).setAsString(codigo);
    }
    // Only an existing row in editing is written now, under the layout's lock, because the mask
    // visibility rule reads the stored format.
    if (MainTable->state() == db::DataSetState::Edit) {
        MainTable->post();
        try {
            EmTransacaoDoLayout([&] { MainTable->applyUpdates(); });
        } catch (...) {
            // The row stays in editing with the choice, for the save to
            // write or the user to undo.
            if (MainTable->state() == db::DataSetState::Browse) MainTable->edit();
            throw;
        }
        // Cached changes are cleared only after the transaction ended, and the row goes back into
        // editing so the header keeps working.
        MainTable->commitUpdates();
        MainTable->edit();
    }
    // kVisivel depends on the stored format, so the chosen fields' masks may show or hide now.
    AtualizaCampos();
}

// ">" adds the catalogue's selected rows, ">>" all catalogue rows, "<" removes the selected chosen
// rows, "<<" all of them.
void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::BTN_MoverDireitaClick(QObject*) {
    MoveCampos(cxGrid_CampoDBTableView, QStringLiteral("U"), QStringLiteral("A"));
}
void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::BTN_TodosDireitaClick(QObject*) {
    MoveCampos(cxGrid_CampoDBTableView, QStringLiteral("T"), QStringLiteral("A"));
}
void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::BTN_MoverEsquerdaClick(QObject*) {
    MoveCampos(cxGridDBTableViewSelecionado, QStringLiteral("U"), QStringLiteral("D"));
}
void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::BTN_TodosEsquerdaClick(QObject*) {
    MoveCampos(cxGridDBTableViewSelecionado, QStringLiteral("T"), QStringLiteral("D"));
}

void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::cxGrid_CampoDBTableViewCellDblClick(
    ui::GridTableView*) {
    // A disabled button covers the internal-use lock as well, because a disabled panel disables
    // the buttons in it.
    if (!BTN_MoverDireita->isEnabled() || SomenteLeitura()) return;
    BTN_MoverDireitaClick(BTN_MoverDireita);
}

// -1 exchanges the current row with the one above; BTN_AbaixoClick passes +1 for the one below.
void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::BTN_AcimaClick(QObject*) {
    reordena(-1);
}
void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::BTN_AbaixoClick(QObject*) {
    reordena(+1);
}

void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::reordena(int direcao) {
    db::Query& q = *Q_CamposSelecionados;
    if (SomenteLeitura() || !q.active() || q.isEmpty()) return;
    AdiaPreVisualizacao adia(this);
    PinturaSuspensa pausa{cxGridDBTableViewSelecionado};
    // The identifier of the current grid row; the exchange is computed from the stored list, not
    // the grid's.
    const double id = q.fieldByName(col::IdCampo).asFloat();
    // The row changes places with its neighbour in the order stored now,
    // read under the layout's lock: the list on screen may be older than
    // another user's move, and two moves computed from one old list would
    // leave two fields at one position. Only positions are written; the
    // masks stay as stored. At either end there is no neighbour and nothing
    // changes.
    EmTransacaoDoLayout([&] {
        // The same join to the catalogue and the same order as the grid, so neighbours here are
        // the neighbours the user sees.
        db::Query lidos;
        lidos.sql().add(QStringLiteral("SELECT RC.ID_LAYOUT_EXP_REC_CAMPOS, RC.ORDEM"));
        lidos.sql().add(QStringLiteral("  FROM ") + kTabelaCampos + QStringLiteral(" RC, ") +
                        kViewCatalogo + QStringLiteral(" EC"));
        lidos.sql().add(QStringLiteral(" WHERE EC.CAMPO = RC.CAMPO"));
        lidos.sql().add(QStringLiteral("   AND RC.ID_LAYOUT_ARQUIVO_EXP_REC = :ID_LAYOUT"));
        lidos.sql().add(QStringLiteral(" ORDER BY RC.ORDEM, RC.ID_LAYOUT_EXP_REC_CAMPOS"));
        lidos.paramByName(kIdLayoutParam).setAsFloat(idLayout());
        lidos.open();
        std::vector<std::pair<double, qint64>> campos; // identifier, position
        // A null position is read as -1, which never matches a position of 1..n and so is always
        // rewritten.
        for (; !lidos.eof(); lidos.next())
            campos.emplace_back(lidos.fields(0).asFloat(),
                                lidos.fields(1).isNull() ? -1 : lidos.fields(1).asInteger());
        lidos.close();
        const auto at = std::find_if(campos.begin(), campos.end(),
                                     [id](const auto& c) { return c.first == id; });
        // The current field was removed by another session.
        if (at == campos.end()) throw AlteradoPorOutro{};
        const auto i = at - campos.begin();
        const auto vizinho = i + direcao;
        // Returning commits the transaction with nothing written.
        if (vizinho < 0 || vizinho >= static_cast<qsizetype>(campos.size())) return;
        std::swap(campos[static_cast<size_t>(i)], campos[static_cast<size_t>(vizinho)]);
        // With positions 1..n the two rows exchange theirs; positions left
        // apart or doubled by older versions come back to 1..n.
        for (size_t k = 0; k < campos.size(); ++k) {
            // Example: stored A1, B2, C3 and C moved up gives A, C, B: A keeps 1, C gets 2 and B
            // gets 3. With A1, B4, C4 and A moved down: B gets 1, A 2 and C 3.
            if (campos[k].second == static_cast<qint64>(k + 1)) continue;
            db::Query grava;
            grava.sql().add(QStringLiteral("UPDATE ") + kTabelaCampos);
            grava.sql().add(QStringLiteral("   SET ORDEM = :ORDEM"));
            grava.sql().add(QStringLiteral(" WHERE ID_LAYOUT_EXP_REC_CAMPOS = :ID_CAMPO"));
            grava.paramByName(QStringLiteral("ORDEM")).setAsInteger(static_cast<int>(k + 1));
            grava.paramByName(QStringLiteral("ID_CAMPO")).setAsFloat(campos[k].first);
            grava.execSQL();
        }
    });
    // After the reopen the cursor goes back to the moved field, or to the first row when it is
    // gone, so repeated clicks keep moving the same field.
    q.close();
    q.open();
    for (q.first(); !q.eof(); q.next())
        if (q.fieldByName(col::IdCampo).asFloat() == id) break;
    if (q.eof()) q.first();
    // Inside the AdiaPreVisualizacao scope, so the actual refresh happens when the scope ends.
    AtualizaPreVisualizacao();
}

// The help opens only while the "Formato" column is visible.
void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::BTN_InformacaoClick(QObject*) {
    ui::GridColumn* formato = cxGridDBTableViewSelecionado->columns(1);
    if (!formato->visible()) return;
    ui::messageDlg(TextoAjudaFormato(), ui::MessageKind::Information, ui::Buttons::Ok);
}

int TF_LayoutArquivoExpedicaoRecepcaoDetalhe::TamanhoFormato() {
    // A negative value means not read yet; the column's length is read once per form.
    if (m_tamanhoFormato < 0) {
        db::Query q;
        q.sql().add(QStringLiteral("SELECT FORMATO FROM ") + kTabelaCampos);
        // A condition that is never true returns no rows but still describes the column, so the
        // field's size is the stored column's length.
        q.sql().add(QStringLiteral(" WHERE 1 = 0"));
        q.open();
        m_tamanhoFormato = q.fields(0).size();
    }
    return m_tamanhoFormato;
}

bool TF_LayoutArquivoExpedicaoRecepcaoDetalhe::FormatoEditavel(int record) const {
    if (SomenteLeitura() || usoInterno()) return false;
    const db::Query& q = *Q_CamposSelecionados;
    // Rows outside the query, or a closed query, are never editable.
    if (!q.active() || record < 0 || record >= q.recordCount()) return false;
    const QString permite = q.cellText(record, q.fieldByName(col::PermiteEdicao).index()).trimmed();
    const QString formato = MainTable && MainTable->active()
                                ? MainTable->fieldByName(col::Formato).asString()
                                : QString();
    // The same rule as kVisivel except internal use: an internal layout shows its masks but they
    // are checked as not editable above.
    return permite == kPermiteEdicaoSim || formato == QLatin1String("F");
}

void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::cxGridDBTableViewSelecionadoCellClick(
    ui::GridTableView* sender, int record) {
    ui::GridColumn* formato = sender->columns(1);
    const bool editavel = FormatoEditavel(record);
    // Editing is switched per clicked row, so the column allows editing only on rows whose mask
    // may be changed.
    if (formato->editing() != editavel) formato->setEditing(editavel);
}

bool TF_LayoutArquivoExpedicaoRecepcaoDetalhe::
    cxGridDBTableViewSelecionadoColumn2PropertiesNewLookupDisplayText(int record,
                                                                      const QString& text) {
    const db::Query& q = *Q_CamposSelecionados;
    const QString campo = q.cellText(record, q.fieldByName(col::Campo).index()).trimmed();
    // Only the characters '0' and uppercase 'X' are checked. Example: "XX0" on kCampoBrancos and
    // "00X" on kCampoZeros are refused with a message and nothing is written.
    if (campo == kCampoBrancos && text.contains(QLatin1Char('0'))) {
        ui::messageDlg(QStringLiteral("Campo \"Brancos\" somente podem ser preenchidos com X."),
                       ui::MessageKind::Information, ui::Buttons::Ok);
        return false;
    }
    if (campo == kCampoZeros && text.contains(QLatin1Char('X'))) {
        ui::messageDlg(QStringLiteral("Campo \"Zeros\" somente podem ser preenchidos com 0."),
                       ui::MessageKind::Information, ui::Buttons::Ok);
        return false;
    }
    return true;
}

bool TF_LayoutArquivoExpedicaoRecepcaoDetalhe::EditaFormato(int record, const QString& text) {
    db::Query& q = *Q_CamposSelecionados;
    if (!FormatoEditavel(record)) return false;
    // Text equal to what the cell already shows counts as accepted and writes nothing.
    if (q.cellText(record, q.fieldByName(col::Formato).index()) == text) return true;
    bool aceito = false;
    // While this is set, a conflict found while writing refreshes the grids later, not under the
    // cell being written.
    m_editandoCelula = true;
    struct Fim {
        bool& b;
        ~Fim() { b = false; }
    } fim{m_editandoCelula};
    ui::Application::run(this, [&] {
        if (!cxGridDBTableViewSelecionadoColumn2PropertiesNewLookupDisplayText(record, text))
            return;
        // recNo counts from 1 while grid records count from 0: record 0 is recNo 1.
        q.setRecNo(record + 1);
        q.edit();
        q.fieldByName(col::Formato).setAsString(text);
        try {
            // Posting the row is what fires Q_CamposSelecionadosAfterPost, which writes it under
            // the lock.
            cxGridDBTableViewSelecionadoColumn2PropertiesEditValueChanged(
                cxGridDBTableViewSelecionado);
        } catch (...) {
            // The stored mask stays as it was; so does the grid.
            if (q.state() == db::DataSetState::Edit) q.cancel();
            q.cancelUpdates();
            throw;
        }
        aceito = true;
    });
    // False when validation refused the text or the write did not complete.
    return aceito;
}

void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::
    cxGridDBTableViewSelecionadoColumn2PropertiesEditValueChanged(QObject*) {
    // Only posts: the write itself happens in the afterPost handler.
    Q_CamposSelecionados->post();
}

void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::Q_CamposSelecionadosAfterPost(db::Query& DataSet) {
    // A mask typed on its own: the field must still be there (a renumbering
    // writes rows it read under the lock already).
    const bool sozinho = !m_travado;
    // Inside a renumbering the flag is already set, so the existence check is skipped and the rows
    // are written in the transaction already open.
    EmTransacaoDoLayout([&] {
        if (sozinho) {
            db::Query existe;
            existe.sql().add(QStringLiteral("SELECT COUNT(*) QTDE FROM ") + kTabelaCampos);
            existe.sql().add(QStringLiteral(" WHERE ID_LAYOUT_EXP_REC_CAMPOS = :ID_CAMPO"));
            existe.paramByName(QStringLiteral("ID_CAMPO"))
                .setAsFloat(DataSet.fieldByName(col::IdCampo).asFloat());
            existe.open();
            if (existe.fields(0).asInteger() == 0) throw AlteradoPorOutro{};
        }
        DataSet.applyUpdates();
    });
    // The cache is cleared only once the transaction has ended without error.
    DataSet.commitUpdates();
    AtualizaPreVisualizacao();
}

// ---- the preview and the mask warning

void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::FormActivate(QObject* sender) {
    // Runs the base class's activation first, then re-enables these two entries after it.
    TF_DetailGrid5::FormActivate(sender);
    // The preview and the check only read: they stay on offer when the
    // editor only shows.
    PreVisualizar1->setEnabled(true);
    Conferir1->setEnabled(true);
}

void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::Conferir1Click(QObject*) {
    // The dialog title is the entry's caption in the current language without '&' and "...".
    const QString arquivo =
        ui::Dialogs::service().openFileName(textoConferir(siLang_F_DetailGrid5->language())
                                                .remove(QLatin1Char('&'))
                                                .remove(QStringLiteral("...")),
                                            QStringLiteral("*.txt *.csv *.json *.rem *.ret;;*"));
    if (arquivo.isEmpty()) return;
    // Only one check window exists at a time: the previous one is destroyed before the new one is
    // made.
    if (F_Conferencia) ui::Form::destroyForm(F_Conferencia);
    // The check window receives the sample built now, while the preview receives a function that
    // returns AmostraLayout().
    auto* janela = ui::Form::create<TF_LayoutArquivoExpedicaoRecepcaoConferencia>(
        this, AmostraLayout(), arquivo);
    // A window whose check returns false is destroyed and never kept.
    if (!janela->Confere()) {
        ui::Form::destroyForm(janela);
        return;
    }
    F_Conferencia = janela;
    janela->show();
    janela->raise();
    janela->activateWindow();
}

void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::PreVisualizar1Click(QObject*) {
    // The preview is made once and reused; fechaPreVisualizacao only hides it.
    const bool nova = !F_PreVisualizacao;
    if (nova)
        F_PreVisualizacao = ui::Form::create<TF_LayoutArquivoExpedicaoRecepcaoPreVisualizacao>(
            this, [this] { return AmostraLayout(); });
    // Refreshed before it is shown, so it never appears with stale content.
    F_PreVisualizacao->Atualiza();
    if (!F_PreVisualizacao->isVisible()) {
        F_PreVisualizacao->show();
        // Beside the editor where the screen has room, so both stay in sight.
        if (const QScreen* tela = screen()) {
            // Placed 8 pixels right of the editor, then pulled back inside the screen's free area.
            // Example: free right edge 1919, editor's right edge 1200, preview 800 wide: 1208 +
            // 800 is past 1919, so x becomes 1119.
            const QRect livre = tela->availableGeometry();
            const QRect janela = F_PreVisualizacao->frameGeometry();
            QPoint at(frameGeometry().right() + 8, frameGeometry().top());
            if (at.x() + janela.width() > livre.right())
                at.setX(std::max(livre.left(), livre.right() - janela.width()));
            if (at.y() + janela.height() > livre.bottom())
                at.setY(std::max(livre.top(), livre.bottom() - janela.height()));
            F_PreVisualizacao->move(at);
        }
    }
    F_PreVisualizacao->raise();
    F_PreVisualizacao->activateWindow();
}

void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::fechaPreVisualizacao() {
    // Called when a mode ends: the preview is hidden and kept, the check window destroyed, the
    // warning hidden.
    if (F_PreVisualizacao) F_PreVisualizacao->hide();
    if (F_Conferencia) ui::Form::destroyForm(F_Conferencia);
    if (LBL_AvisoFormato) LBL_AvisoFormato->hide();
}

void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::AtualizaPreVisualizacao() {
    // A hidden or absent preview is not refreshed and nothing is marked pending.
    if (!F_PreVisualizacao || !F_PreVisualizacao->isVisible()) return;
    // While a move is deferring, the refresh is only marked, and the outermost AdiaPreVisualizacao
    // does it at the end.
    if (m_adiaPreVisualizacao > 0) {
        m_preVisualizacaoPendente = true;
        return;
    }
    m_preVisualizacaoPendente = false;
    F_PreVisualizacao->Atualiza();
}

layout::LayoutAmostra TF_LayoutArquivoExpedicaoRecepcaoDetalhe::AmostraLayout() {
    layout::LayoutAmostra amostra;
    // Description and format come from the row as it is now, saved or not; without a row they stay
    // empty.
    if (MainTable && MainTable->active() && !MainTable->isEmpty()) {
        amostra.descricao = MainTable->fieldByName(col::Descricao).asString();
        amostra.formato = MainTable->fieldByName(col::Formato).asString().trimmed();
    }
    // The stored masks, also those the grid shows empty: they are the ones
    // the file is written with.
    db::Query q;
    // The field list is read from the database, not from the grid, and in the grid's order.
    q.sql().add(QStringLiteral("SELECT RC.CAMPO, RC.FORMATO, EC.DESCRICAO, EC.FORMATO_PADRAO"));
    q.sql().add(QStringLiteral("  FROM ") + kTabelaCampos + QStringLiteral(" RC, ") +
                kViewCatalogo + QStringLiteral(" EC"));
    q.sql().add(QStringLiteral(" WHERE EC.CAMPO = RC.CAMPO"));
    q.sql().add(QStringLiteral("   AND RC.ID_LAYOUT_ARQUIVO_EXP_REC = :ID_LAYOUT"));
    q.sql().add(QStringLiteral(" ORDER BY RC.ORDEM, RC.ID_LAYOUT_EXP_REC_CAMPOS"));
    q.paramByName(kIdLayoutParam).setAsFloat(idLayout());
    q.open();
    // Each entry takes field, description, stored mask and default mask in that order, so columns
    // 1 and 2 are read out of the select's order.
    for (; !q.eof(); q.next())
        amostra.campos.push_back({q.fields(0).asString().trimmed(), q.fields(2).asString(),
                                  q.fields(1).asString(), q.fields(3).asString()});
    return amostra;
}

QString TF_LayoutArquivoExpedicaoRecepcaoDetalhe::MascaraPadrao(const QString& campo) const {
    const db::Query& c = *Q_CamposDisponiveis;
    // Empty when the catalogue is closed or has no row for the field.
    if (!c.active()) return QString();
    const int colCampo = c.fieldByName(col::Campo).index();
    const int colPadrao = c.fieldByName(col::FormatoPadrao).index();
    // A linear search comparing trimmed field names; the first match wins.
    for (int r = 0; r < c.recordCount(); ++r)
        if (c.cellText(r, colCampo).trimmed() == campo) return c.cellText(r, colPadrao);
    return QString();
}

void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::AvisaFormato(int record, const QString& text) {
    const db::Query& q = *Q_CamposSelecionados;
    layout::AvisoMascara aviso;
    // A row outside the query leaves the warning empty, which hides the label.
    if (q.active() && record >= 0 && record < q.recordCount()) {
        const QString campo = q.cellText(record, q.fieldByName(col::Campo).index()).trimmed();
        // The layout counts as fixed when its format, trimmed, is "F".
        const bool fixo =
            MainTable && MainTable->active() && !MainTable->isEmpty() &&
            MainTable->fieldByName(col::Formato).asString().trimmed() == QLatin1String("F");
        aviso = layout::avisoMascara(campo, text, MascaraPadrao(campo), fixo,
                                     siLang_F_DetailGrid5->language());
    }
    // An empty warning hides the label.
    if (aviso.vazio()) {
        LBL_AvisoFormato->hide();
        return;
    }
    // A note (a sign position, a mask the preview cannot show) is told
    // apart from what the server would refuse.
    const bool nota = aviso.nivel == layout::AvisoMascara::Nivel::Nota;
    LBL_AvisoFormato->setText((nota ? QStringLiteral("ℹ ") : QStringLiteral("⚠ ")) + aviso.texto);
    // Under the cell (above it near the bottom of the grid), as wide as it.
    QAbstractItemView* site = cxGridDBTableViewSelecionado->site();
    const QRect celula = site->visualRect(site->model()->index(record, 1));
    // At least 220 pixels wide, as wide as the cell when the cell is wider.
    const int largura = std::max(celula.width(), 220);
    const int altura = LBL_AvisoFormato->heightForWidth(largura);
    // Kept inside the viewport horizontally. Example: viewport 400 wide, cell at left 250 and 200
    // wide: width 220, x = min(250, 180) = 180.
    QPoint at(std::max(0, std::min(celula.left(), site->viewport()->width() - largura)),
              celula.bottom() + 1);
    // Moved above the cell only when it does not fit below and there is room above.
    if (at.y() + altura > site->viewport()->height() && celula.top() - altura - 1 >= 0)
        at.setY(celula.top() - altura - 1);
    LBL_AvisoFormato->setGeometry(QRect(at, QSize(largura, altura)));
    LBL_AvisoFormato->show();
    LBL_AvisoFormato->raise();
}

void TF_LayoutArquivoExpedicaoRecepcaoDetalhe::moveCelula(bool avancar) {
    ui::GridTableView* v = cxGridDBTableViewSelecionado;
    QAbstractItemModel* model = v->site()->model();
    // An empty grid has no cell to move to.
    const int linhas = model->rowCount();
    if (linhas == 0) return;
    std::vector<int> colunas;
    // Only visible columns count, so movement steps between "Campo" and "Formato" and skips the
    // hidden identifier and position.
    for (int c = 0; c < v->columnCount(); ++c)
        if (v->columns(c)->visible()) colunas.push_back(c);
    if (colunas.empty()) return;
    QModelIndex atual = v->site()->currentIndex();
    // With no current cell, the row is 0 and the column position -1: forward gives the first
    // column of row 0.
    int linha = atual.isValid() ? atual.row() : 0;
    auto pos = std::find(colunas.begin(), colunas.end(), atual.isValid() ? atual.column() : -1);
    int i = pos == colunas.end() ? -1 : static_cast<int>(pos - colunas.begin());
    const int n = static_cast<int>(colunas.size());
    // Moving past the last column goes to the first column of the next row, and the last row wraps
    // to the first. Example: 3 rows, at row 2 in "Formato" going forward gives row 0, "Campo";
    // going back from no current cell gives row 2, the last column.
    if (avancar) {
        if (++i >= n) {
            i = 0;
            linha = (linha + 1) % linhas;
        }
    } else {
        if (--i < 0) {
            i = n - 1;
            linha = (linha - 1 + linhas) % linhas;
        }
    }
    const QModelIndex destino = model->index(linha, colunas[static_cast<size_t>(i)]);
    v->site()->selectionModel()->setCurrentIndex(destino, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
    // Landing on an editable mask opens its editor at once, with the column's editing switched on
    // first.
    if (destino.column() == 1 && FormatoEditavel(linha)) {
        v->columns(1)->setEditing(true);
        v->site()->edit(destino);
    }
}

bool TF_LayoutArquivoExpedicaoRecepcaoDetalhe::eventFilter(QObject* watched, QEvent* e) {
    // The form sees the application's events (key preview) while it is
    // still being built.
    if (!m_pronto) return TF_DetailGrid5::eventFilter(watched, e);
    // Typing in the format selector changes nothing; the list is the only
    // way to choose.
    if (watched == DBCBX_TIPO && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Printable characters are swallowed; arrows and other keys without text still reach the
        // selector.
        if (!k->text().isEmpty() && k->text().at(0).isPrint()) return true;
    }
    // Tab and Enter in a "Formato" cell take the text and go to the next
    // cell; the form's own Enter handling (next control) must not see them.
    if (e->type() == QEvent::KeyPress &&
        watched->objectName() == QLatin1String("cxGridDBTableViewSelecionadoColumn2Editor")) {
        // Tab and Enter from the cell editor are handed to the delegate, which commits the text
        // and moves the cell.
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return ||
            key == Qt::Key_Enter)
            return m_delegate->eventFilter(watched, e);
    }
    // With no editor open, Tab and Enter on the grid move the current cell the same way.
    if (watched == cxGridDBTableViewSelecionado->site() && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const int key = k->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return ||
            key == Qt::Key_Enter) {
            moveCelula(!(key == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier)));
            return true;
        }
    }
    // Hints stay up as long as the application says (the mask help is long).
    if (e->type() == QEvent::ToolTip) {
        // Only widgets with a hint are handled; the others fall through to the base class.
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && !w->toolTip().isEmpty()) {
            // -1 when there is no application object, which QToolTip reads as its default display
            // time.
            const int tempo =
                ui::Application::current() ? ui::Application::current()->hintHidePause() : -1;
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), w->toolTip(), w, QRect(),
                               tempo);
            return true;
        }
    }
    return TF_DetailGrid5::eventFilter(watched, e);
}

} // namespace zelta

/*
 * A form that copies an existing layout into a new one under a new description and file format.
 * The constructor builds a fixed-size grid of three rows, registers the captions in three
 * languages and wires the handlers. The origin is typed or picked with the lookup button; leaving
 * the edit checks it through buscaOrigem and shows its description or resets it. B_GravaClick
 * checks the three inputs again, hands them to a server procedure in one anonymous block, reports
 * success and closes the form.
 */
#include "layouts/U_LayoutArquivoExpedicaoRecepcaoCopiar.h"

#include "data/U_Datamodule_Library.h"
#include "data/U_Zelta.h"
#include "framework/C_Global_Form5.h"
#include "framework/C_PesquisaGlobal5.h"
#include "layouts/LayoutDataModel.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/NumEdit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace zelta {

using namespace layout;

TF_LayoutArquivoExpedicaoRecepcaoCopiar::TF_LayoutArquivoExpedicaoRecepcaoCopiar(QWidget* owner)
    : TF_DetailGrid5(owner) {
    setObjectName(QStringLiteral("F_LayoutArquivoExpedicaoRecepcaoCopiar"));
    setCaption(QStringLiteral("Layout Arquivo Expedição/Recepção Copiar"));
    // The whole window inside its frame, toolbar included.
    setFixedSize(565, 157);

    // The form only copies, so the inherited new-record button is hidden and the save button is
    // relabelled as the copy action.
    B_Novo->setVisible(false);
    B_Grava->setCaption(QStringLiteral("&Copiar"));
    B_Grava->setHint(QStringLiteral("Copiar Layout Arquivo Expedição/Recepção Origem/Destino"));

    // Captions on the left, in a column as wide as the description edit
    // leaves; a caption longer than that (in any language) takes two lines.
    constexpr int margem = 8, espaco = 6;
    constexpr int larguraEdicao = 424;
    // Worked: 565 - 2*8 - 6 - 424 = 119 pixels for the caption column, so the description edit and
    // its caption exactly fill the window's width inside the margins.
    constexpr int larguraRotulos = 565 - 2 * margem - espaco - larguraEdicao;
    auto* grade = new QGridLayout();
    grade->setContentsMargins(margem, margem, margem, margem);
    grade->setHorizontalSpacing(espaco);
    grade->setVerticalSpacing(6);
    grade->setColumnMinimumWidth(0, larguraRotulos);
    clientLayout()->addLayout(grade);
    clientLayout()->addStretch(1);
    // Every caption label gets the same fixed width and word wrap, and takes the object name that
    // the translator's addCaption calls below use as its key.
    auto rotulo = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setWordWrap(true);
        l->setFixedWidth(larguraRotulos);
        return l;
    };

    auto* lblOrigem = rotulo("Label1", QStringLiteral("Layout Origem"));
    edtLayoutOrigem = new ui::NumEdit(this, QStringLiteral("edtLayoutOrigem"));
    edtLayoutOrigem->setDecimals(0);
    edtLayoutOrigem->setThousandSeparator(false);
    edtLayoutOrigem->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edtLayoutOrigem->setFixedWidth(70);
    b_Agente = new ui::SpeedButton(this, QStringLiteral("b_Agente"));
    b_Agente->setGlyph(QStringLiteral("localiza"));
    b_Agente->setFixedWidth(23);
    lblLayoutOrigem = new QLabel(this);
    lblLayoutOrigem->setObjectName(QStringLiteral("lblLayoutOrigem"));
    QFont negrito = lblLayoutOrigem->font();
    negrito.setBold(true);
    lblLayoutOrigem->setFont(negrito);
    lblLayoutOrigem->setStyleSheet(QStringLiteral("color: navy"));
    // Fixed size: a long description is cut at the label's edge, never
    // pushes the row past the window.
    lblLayoutOrigem->setFixedWidth(319);
    lblLayoutOrigem->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* linhaOrigem = new QHBoxLayout();
    linhaOrigem->setSpacing(6);
    linhaOrigem->addWidget(edtLayoutOrigem);
    linhaOrigem->addWidget(b_Agente);
    linhaOrigem->addWidget(lblLayoutOrigem);
    linhaOrigem->addStretch(1);

    auto* lblDescricao = rotulo("Label2", QStringLiteral("Descrição Layout Destino"));
    DBEDT_DESCRICAO = new QLineEdit(this);
    DBEDT_DESCRICAO->setObjectName(QStringLiteral("DBEDT_DESCRICAO"));
    DBEDT_DESCRICAO->setFixedWidth(larguraEdicao);
    auto* lblFormato = rotulo("Label3", QStringLiteral("Formato"));
    DBCBX_TIPO = new QComboBox(this);
    DBCBX_TIPO->setObjectName(QStringLiteral("DBCBX_TIPO"));
    for (const QString& t : kFormatoTextos)
        DBCBX_TIPO->addItem(t);
    // The format combo starts with no item selected, so unless the user picks one, currentIndex()
    // is -1 when it reaches codigoFormato in B_GravaClick.
    DBCBX_TIPO->setCurrentIndex(-1);

    grade->addWidget(lblOrigem, 0, 0);
    grade->addLayout(linhaOrigem, 0, 1);
    grade->addWidget(lblDescricao, 1, 0);
    grade->addWidget(DBEDT_DESCRICAO, 1, 1, Qt::AlignLeft);
    grade->addWidget(lblFormato, 2, 0);
    grade->addWidget(DBCBX_TIPO, 2, 1, Qt::AlignLeft);

    // Each caption list is given in the order Portuguese, Spanish, English, and is matched by
    // object name. A renamed widget or label would no longer be translated. apply() runs only
    // after every caption is registered.
    siLang_F_LayoutArquivoExpedicaoRecepcaoCopiar =
        new i18n::Translator(this, mainLangDispatcher());
    auto* t = siLang_F_LayoutArquivoExpedicaoRecepcaoCopiar;
    t->addCaption(objectName(), {QStringLiteral("Layout Arquivo Expedição/Recepção Copiar"),
                                 QStringLiteral("Layout Archivo Expedición/Recepción Copiar"),
                                 QStringLiteral("Shipping/Receiving File Layout Copy")});
    t->addCaption(QStringLiteral("B_Grava"),
                  {QStringLiteral("&Copiar"), QStringLiteral("&Copiar"), QStringLiteral("&Copy")});
    t->addCaption(QStringLiteral("Label1"),
                  {QStringLiteral("Layout Origem"), QStringLiteral("Layout Origen"),
                   QStringLiteral("Source Layout")});
    t->addCaption(QStringLiteral("Label2"), {QStringLiteral("Descrição Layout Destino"),
                                             QStringLiteral("Descripción Layout Destino"),
                                             QStringLiteral("Target Layout Description")});
    t->addCaption(QStringLiteral("Label3"),
                  {QStringLiteral("Formato"), QStringLiteral("Formato"), QStringLiteral("Format")});
    t->apply();

    B_Grava->OnClick = [this](QObject* s) { B_GravaClick(s); };
    b_Agente->OnClick = [this](QObject* s) { b_AgenteClick(s); };
    edtLayoutOrigem->OnExit = [this](QObject* s) { edtLayoutOrigemExit(s); };
    DesignActiveControl = edtLayoutOrigem;
}

// Each column gets a quoted alias, so the lookup grid shows readable headers. The type, format and
// yes/no columns are turned into text on the server by the sqlTexto helpers.
QString TF_LayoutArquivoExpedicaoRecepcaoCopiar::sqlPesquisaLayouts() {
    return QStringLiteral("SELECT L.") + col::IdLayout + QStringLiteral(" \"ID\", L.") +
           col::Descricao + QStringLiteral(" \"Descrição\", ") +
           sqlTextoTipo(QStringLiteral("L.") + col::Expedicao,
                        QStringLiteral("L.") + col::Recepcao) +
           QStringLiteral(" \"Tipo\", ") + sqlTextoFormato(QStringLiteral("L.") + col::Formato) +
           QStringLiteral(" \"Formato\", ") + sqlTextoSimNao(QStringLiteral("L.") + col::Ativo) +
           QStringLiteral(" \"Ativo\", ") + sqlTextoSimNao(QStringLiteral("L.") + col::UsoInterno) +
           QStringLiteral(" \"Uso Interno\" FROM ") + kTabelaLayout + QStringLiteral(" L");
}

QVariant TF_LayoutArquivoExpedicaoRecepcaoCopiar::buscaOrigem() const {
    // Layout identifiers are whole numbers kept in 64 bits: a number typed
    // beyond that names no layout, and is not put to a server that would
    // refuse to compare it with the key instead of finding nothing.
    bool cabe = false;
    // The integer read here serves only as a range check; its value is discarded and the edit's
    // text is what BuscaCampo compares with the key.
    edtLayoutOrigem->asInteger(&cabe);
    if (!cabe) return QVariant();
    return BuscaCampo(kTabelaLayout, col::Descricao, col::IdLayout, QString(),
                      edtLayoutOrigem->text());
}

void TF_LayoutArquivoExpedicaoRecepcaoCopiar::origemNaoExiste() {
    ui::messageDlg(QStringLiteral("Layout Origem ") + edtLayoutOrigem->text() +
                       QStringLiteral(" não existe!"),
                   ui::MessageKind::Information, ui::Buttons::Ok);
    // Resetting to 0 makes the origin count as not informed, both for the next exit, which then
    // skips the lookup, and for the copy button's required-field check.
    edtLayoutOrigem->setValue(0);
    lblLayoutOrigem->clear();
}

void TF_LayoutArquivoExpedicaoRecepcaoCopiar::b_AgenteClick(QObject*) {
    edtLayoutOrigem->setFocus();
    // Without the global lookup form, the button only moves focus to the origin edit.
    if (!F_PesquisaGlobal5) return;
    const QVariant id = F_PesquisaGlobal5->Open(sqlPesquisaLayouts(), 1, 2, 1, pgWordSearch);
    // A lookup closed without a choice returns an invalid or null value, and the edit is left as
    // it was.
    if (!id.isValid() || id.isNull()) return;
    // The identifier as the server holds it: a whole number is never
    // rounded through a floating-point value on its way into the edit.
    bool inteiro = false;
    const qint64 n = id.toLongLong(&inteiro);
    // A value that is not a double, or a double holding a whole number, goes in as an integer: 3.0
    // gives n = 3 and 3.0 == 3.0. A double such as 2.5 cannot equal any integer n, so it goes in
    // through setValue unchanged.
    if (inteiro && (id.typeId() != QMetaType::Double || static_cast<double>(n) == id.toDouble()))
        edtLayoutOrigem->setAsInteger(n);
    else
        edtLayoutOrigem->setValue(id.toDouble());
    // The exit handler is called directly, so the description label fills in at once, without
    // waiting for focus to leave the edit.
    edtLayoutOrigemExit(edtLayoutOrigem);
}

void TF_LayoutArquivoExpedicaoRecepcaoCopiar::edtLayoutOrigemExit(QObject*) {
    // Zero stands for an empty origin: no lookup runs and the label keeps its text.
    if (edtLayoutOrigem->value() == 0) return;
    const QVariant descricao = buscaOrigem();
    if (descricao.isNull() || !descricao.isValid()) {
        origemNaoExiste();
        return;
    }
    lblLayoutOrigem->setText(descricao.toString());
}

void TF_LayoutArquivoExpedicaoRecepcaoCopiar::B_GravaClick(QObject*) {
    // Zero counts as not informed, the same value origemNaoExiste writes back.
    if (edtLayoutOrigem->value() == 0) {
        ui::messageDlg(QStringLiteral("Campo Layout Origem, obrigatório informar"),
                       ui::MessageKind::Information, ui::Buttons::Ok);
        edtLayoutOrigem->setFocus();
        return;
    }
    // size() counts UTF-16 units and includes spaces, so three blanks pass this check.
    if (DBEDT_DESCRICAO->text().size() < 3) {
        ui::messageDlg(QStringLiteral("Campo Descrição Layout Destino, obrigatório ter no mínimo o "
                                      "tamanho de 3 caracteres."),
                       ui::MessageKind::Information, ui::Buttons::Ok);
        DBEDT_DESCRICAO->setFocus();
        return;
    }
    // The origin is looked up again when the copy is requested, so a number edited after the last
    // exit check is still verified before the server is called.
    const QVariant descricao = buscaOrigem();
    if (descricao.isNull() || !descricao.isValid()) {
        origemNaoExiste();
        return;
    }
    const QString formato = codigoFormato(DBCBX_TIPO->currentIndex());

    // The procedure runs in an anonymous BEGIN…END block on the connection named Data_Base, with
    // its three arguments bound by name.
    db::Query q;
    q.setDatabaseName(QStringLiteral("Data_Base"));
    q.sql().add(QStringLiteral("BEGIN"));
    q.sql().add(QStringLiteral("  zelta_ven.pkg_layout_arquivo_exp_rec.copiarlayoutarquivo("
                               ":p_id_layout_arquivo_exp_rec, :p_descricao_layout_destino, "
                               ":p_formato);"));
    q.sql().add(QStringLiteral("END;"));
    // The origin the check above found, as typed: a whole number, never cut
    // down to 32 bits nor rounded through a floating-point value into
    // another layout's identifier.
    q.paramByName(QStringLiteral("p_id_layout_arquivo_exp_rec"))
        .setAsInteger(edtLayoutOrigem->asInteger());
    q.paramByName(QStringLiteral("p_descricao_layout_destino"))
        .setAsString(DBEDT_DESCRICAO->text());
    q.paramByName(QStringLiteral("p_formato")).setAsString(formato);
    q.execSQL();

    ui::messageDlg(
        QStringLiteral("Procedimento de cópia do Layout Arquivo Expedição/Recepção Nº ") +
            edtLayoutOrigem->text() + QStringLiteral(", Concluído com sucesso!"),
        ui::MessageKind::Information, ui::Buttons::Ok);
    // The form closes only after the success message has been shown.
    B_SairClick(this);
}

} // namespace zelta

/*
 * Shows sample records of a layout, built by layout::textoPreVisualizacao from what `fonte`
 * returns, in the language of the form's translator. Atualiza reads the layout again and replaces
 * the text only when it differs, keeping the scroll position. "Salvar exemplo..." asks for a file
 * named after the layout's description and writes layout::arquivoExemplo with the chosen count of
 * records. A language change redraws the window only while it is visible. Every reader returns at
 * once when `fonte` is empty.
 */
#include "layouts/U_LayoutArquivoExpedicaoRecepcaoPreVisualizacao.h"

#include "data/U_Datamodule_Library.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Application.h"

#include "platform/core/Exception.h"
#include "platform/ui/Dialogs.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zelta {

TF_LayoutArquivoExpedicaoRecepcaoPreVisualizacao::TF_LayoutArquivoExpedicaoRecepcaoPreVisualizacao(
    QWidget* owner, std::function<layout::LayoutAmostra()> fonte)
    : ui::Form(owner), m_fonte(std::move(fonte)) {
    setObjectName(QStringLiteral("F_LayoutArquivoExpedicaoRecepcaoPreVisualizacao"));
    setCaption(QStringLiteral("Pré-visualização do arquivo"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowModality(Qt::NonModal);
    setClientSize(900, 520);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* barra = new QHBoxLayout();
    barra->addStretch(1);
    LBL_Registros = new QLabel(QStringLiteral("Registros:"), this);
    LBL_Registros->setObjectName(QStringLiteral("LBL_Registros"));
    barra->addWidget(LBL_Registros);
    SPN_Registros = new QSpinBox(this);
    SPN_Registros->setObjectName(QStringLiteral("SPN_Registros"));
    // Only the saved sample uses this count; the preview text does not depend on it. The range is
    // 1 to 100000, with 2 at start.
    SPN_Registros->setRange(1, 100000);
    SPN_Registros->setValue(2);
    LBL_Registros->setBuddy(SPN_Registros);
    barra->addWidget(SPN_Registros);
    BTN_SalvarExemplo = new QPushButton(QStringLiteral("Salvar exemplo..."), this);
    BTN_SalvarExemplo->setObjectName(QStringLiteral("BTN_SalvarExemplo"));
    BTN_SalvarExemplo->setFocusPolicy(Qt::NoFocus);
    barra->addWidget(BTN_SalvarExemplo);
    layout->addLayout(barra);
    connect(BTN_SalvarExemplo, &QPushButton::clicked, this,
            [this] { ui::Application::run(this, [this] { BTN_SalvarExemploClick(this); }); });
    MEM_Amostra = new QPlainTextEdit(this);
    MEM_Amostra->setObjectName(QStringLiteral("MEM_Amostra"));
    MEM_Amostra->setReadOnly(true);
    MEM_Amostra->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Columns of a fixed-width file only line up under the ruler in a
    // fixed-pitch font.
    QFont fixa = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font is checked, since a platform may report one that is not fixed-pitch;
    // only then are the named families tried in order.
    if (!QFontInfo(fixa).fixedPitch()) {
        // A platform with no fixed font of its own (no desktop theme).
        fixa.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono"),
                          QStringLiteral("Liberation Mono"), QStringLiteral("Courier New"),
                          QStringLiteral("monospace")});
        fixa.setStyleHint(QFont::TypeWriter);
        fixa.setFixedPitch(true);
    }
    MEM_Amostra->setFont(fixa);
    layout->addWidget(MEM_Amostra);

    siLang_F_LayoutArquivoExpedicaoRecepcaoPreVisualizacao =
        new i18n::Translator(this, mainLangDispatcher());
    siLang_F_LayoutArquivoExpedicaoRecepcaoPreVisualizacao->setObjectName(
        QStringLiteral("siLang_F_LayoutArquivoExpedicaoRecepcaoPreVisualizacao"));
    siLang_F_LayoutArquivoExpedicaoRecepcaoPreVisualizacao->addCaption(
        objectName(),
        {QStringLiteral("Pré-visualização do arquivo"),
         QStringLiteral("Previsualización del archivo"), QStringLiteral("File preview")});
    siLang_F_LayoutArquivoExpedicaoRecepcaoPreVisualizacao->addCaption(
        QStringLiteral("LBL_Registros"),
        {QStringLiteral("Registros:"), QStringLiteral("Registros:"), QStringLiteral("Records:")});
    siLang_F_LayoutArquivoExpedicaoRecepcaoPreVisualizacao->addCaption(
        QStringLiteral("BTN_SalvarExemplo"),
        {QStringLiteral("Salvar exemplo..."), QStringLiteral("Guardar ejemplo..."),
         QStringLiteral("Save sample...")});
    // Sets the captions for the language active now; the captions above only take effect through
    // this call.
    siLang_F_LayoutArquivoExpedicaoRecepcaoPreVisualizacao->apply();
    if (i18n::LangDispatcher* d = mainLangDispatcher())
        connect(d, &i18n::LangDispatcher::languageChanged, this, [this] {
            // A hidden window is skipped, so its text stays in the old language until Atualiza
            // runs again.
            if (isVisible()) ui::Application::run(this, [this] { Atualiza(); });
        });

    // Esc closes it, as it closes the editor.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, [this] { closeForm(); });
}

void TF_LayoutArquivoExpedicaoRecepcaoPreVisualizacao::Atualiza() {
    if (!m_fonte) return;
    const QString novo = layout::textoPreVisualizacao(
        m_fonte(), siLang_F_LayoutArquivoExpedicaoRecepcaoPreVisualizacao->language());
    // An unchanged text is not set again, so an edit in the editor that leaves the sample as it
    // was keeps the view and its selection as they are.
    if (novo == m_texto) return;
    m_texto = novo;
    // setPlainText sends both scroll bars back to the start, so their positions are read first and
    // restored afterwards. On a shorter text the scroll bar clamps the old value to its new
    // maximum.
    const int v = MEM_Amostra->verticalScrollBar()->value();
    const int h = MEM_Amostra->horizontalScrollBar()->value();
    MEM_Amostra->setPlainText(novo);
    MEM_Amostra->verticalScrollBar()->setValue(v);
    MEM_Amostra->horizontalScrollBar()->setValue(h);
}

QString TF_LayoutArquivoExpedicaoRecepcaoPreVisualizacao::texto() const {
    return m_texto;
}

} // namespace zelta

namespace zelta {

void TF_LayoutArquivoExpedicaoRecepcaoPreVisualizacao::BTN_SalvarExemploClick(QObject*) {
    if (!m_fonte) return;
    const layout::LayoutAmostra l = m_fonte();
    const int idioma = siLang_F_LayoutArquivoExpedicaoRecepcaoPreVisualizacao->language();
    // Languages are numbered as the captions are ordered: 2 Spanish, 3 English, any other
    // Portuguese.
    const QString titulo = idioma == 2   ? QStringLiteral("Guardar ejemplo")
                           : idioma == 3 ? QStringLiteral("Save sample")
                                         : QStringLiteral("Salvar exemplo");
    // Each character that is not a letter, a digit or '-' becomes '_'. For example, "Envio 01/A"
    // gives "Envio_01_A".
    QString nome = l.descricao;
    for (QChar& c : nome)
        if (!c.isLetterOrNumber() && c != u'-') c = u'_';
    // Only a format of "J", after trimming, gets the .json name and filter; every other format is
    // saved as text.
    const bool json = l.formato.trimmed() == QLatin1String("J");
    const QString arquivo = ui::Dialogs::service().saveFileName(
        titulo, nome + (json ? QStringLiteral(".json") : QStringLiteral(".txt")),
        json ? QStringLiteral("JSON (*.json)") : QStringLiteral("Texto (*.txt)"));
    // An empty name means the dialog was cancelled, and nothing is written.
    if (arquivo.isEmpty()) return;
    // SalvaExemplo calls `fonte` again, so the file holds the layout as it stands when it is
    // written.
    SalvaExemplo(arquivo, SPN_Registros->value());
}

void TF_LayoutArquivoExpedicaoRecepcaoPreVisualizacao::SalvaExemplo(const QString& arquivo,
                                                                    int registros) {
    if (!m_fonte) return;
    // Shows the hourglass until the function returns, including when it returns by throwing.
    ui::CursorGuard ampulheta;
    // Written whole or not at all.
    QSaveFile f(arquivo);
    // QSaveFile writes to a temporary file and replaces the target only on commit. If the open,
    // the write or the commit fails, the old file stays as it was, and the exception carries the
    // path and the reason.
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(layout::arquivoExemplo(m_fonte(), registros)) < 0 || !f.commit())
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2")
                            .arg(arquivo, f.errorString()));
}

} // namespace zelta

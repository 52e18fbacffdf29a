#include "layouts/U_LayoutArquivoExpedicaoRecepcaoPreVisualizacao.h"

#include "data/U_Datamodule_Library.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Application.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShortcut>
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
    MEM_Amostra = new QPlainTextEdit(this);
    MEM_Amostra->setObjectName(QStringLiteral("MEM_Amostra"));
    MEM_Amostra->setReadOnly(true);
    MEM_Amostra->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Columns of a fixed-width file only line up under the ruler in a
    // fixed-pitch font.
    QFont fixa = QFontDatabase::systemFont(QFontDatabase::FixedFont);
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
    siLang_F_LayoutArquivoExpedicaoRecepcaoPreVisualizacao->apply();
    if (i18n::LangDispatcher* d = mainLangDispatcher())
        connect(d, &i18n::LangDispatcher::languageChanged, this, [this] {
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
    if (novo == m_texto) return;
    m_texto = novo;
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

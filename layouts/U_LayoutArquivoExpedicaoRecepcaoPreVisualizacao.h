#pragma once

#include "layouts/LayoutPreview.h"
#include "platform/ui/Form.h"

#include <functional>

class QPlainTextEdit;

namespace zelta::i18n {
class Translator;
}

namespace zelta {

// A window beside the layout editor showing two sample records of the layout
// as its file would carry them. It only reads; the editor tells it when the
// fields change, and it reads them again.
class TF_LayoutArquivoExpedicaoRecepcaoPreVisualizacao : public ui::Form {
    Q_OBJECT
public:
    // `fonte` gives the layout as it stands now.
    TF_LayoutArquivoExpedicaoRecepcaoPreVisualizacao(QWidget* owner,
                                                     std::function<layout::LayoutAmostra()> fonte);

    QPlainTextEdit* MEM_Amostra;
    i18n::Translator* siLang_F_LayoutArquivoExpedicaoRecepcaoPreVisualizacao;

    // Reads the layout again and shows it; keeps the scroll position.
    void Atualiza();
    QString texto() const;

private:
    std::function<layout::LayoutAmostra()> m_fonte;
    QString m_texto;
};

} // namespace zelta

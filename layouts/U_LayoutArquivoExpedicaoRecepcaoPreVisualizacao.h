#pragma once

#include "layouts/LayoutPreview.h"
#include "platform/ui/Form.h"

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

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
    // "Salvar exemplo...": that many sample records written to a file as
    // the layout's file is written.
    QLabel* LBL_Registros;
    QSpinBox* SPN_Registros;
    QPushButton* BTN_SalvarExemplo;
    i18n::Translator* siLang_F_LayoutArquivoExpedicaoRecepcaoPreVisualizacao;

    // Reads the layout again and shows it; keeps the scroll position.
    void Atualiza();
    QString texto() const;
    void BTN_SalvarExemploClick(QObject* sender);
    void SalvaExemplo(const QString& arquivo, int registros);

private:
    std::function<layout::LayoutAmostra()> m_fonte;
    QString m_texto;
};

} // namespace zelta

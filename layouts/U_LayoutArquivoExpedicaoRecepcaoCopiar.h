#pragma once

#include "framework/C_DetailGrid5.h"
#include "platform/ui/NumEdit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace zelta {

// Creates a new layout as a copy of an existing one, under a new description
// and file format. The copy itself runs on the server; this form gathers and
// checks its three arguments and reports the outcome.
class TF_LayoutArquivoExpedicaoRecepcaoCopiar : public TF_DetailGrid5 {
    Q_OBJECT
public:
    explicit TF_LayoutArquivoExpedicaoRecepcaoCopiar(QWidget* owner = nullptr);

    void b_AgenteClick(QObject* sender);
    void edtLayoutOrigemExit(QObject* sender);
    void B_GravaClick(QObject* sender);

    ui::NumEdit* edtLayoutOrigem;
    ui::SpeedButton* b_Agente;
    QLabel* lblLayoutOrigem;
    QLineEdit* DBEDT_DESCRICAO;
    QComboBox* DBCBX_TIPO;
    i18n::Translator* siLang_F_LayoutArquivoExpedicaoRecepcaoCopiar;

    // The lookup's statement over every layout (its columns ID, Descrição,
    // Tipo, Formato, Ativo, Uso Interno).
    static QString sqlPesquisaLayouts();

private:
    // The origin's description, or Null when there is no such layout.
    QVariant buscaOrigem() const;
    void origemNaoExiste();
};

} // namespace zelta

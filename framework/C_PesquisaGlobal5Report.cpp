#include "framework/C_PesquisaGlobal5Report.h"

namespace zelta {

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget* owner) : ui::Form(owner) {
    setObjectName(QStringLiteral("F_PesquisaGlobal5Report"));
    setCaption(QStringLiteral("Pesquisa"));
}

} // namespace zelta

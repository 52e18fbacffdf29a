#include "framework/C_PesquisaGlobal.h"

namespace zelta {

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* owner) : ui::Form(owner) {
    setObjectName(QStringLiteral("F_PesquisaGlobal"));
    setCaption(QStringLiteral("Pesquisa"));
}

} // namespace zelta

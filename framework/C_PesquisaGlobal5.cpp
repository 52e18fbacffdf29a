#include "framework/C_PesquisaGlobal5.h"

namespace zelta {

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* owner) : ui::Form(owner) {
    setObjectName(QStringLiteral("F_PesquisaGlobal5"));
    setCaption(QStringLiteral("Pesquisa"));
}

} // namespace zelta

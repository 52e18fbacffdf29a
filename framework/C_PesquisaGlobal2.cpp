#include "framework/C_PesquisaGlobal2.h"

namespace zelta {

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* owner) : ui::Form(owner) {
    setObjectName(QStringLiteral("F_PesquisaGlobal2"));
    setCaption(QStringLiteral("Pesquisa"));
}

} // namespace zelta

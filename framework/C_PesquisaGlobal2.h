#pragma once

#include "platform/ui/Form.h"

namespace zelta {

// Shared lookup dialog, created at load as a module-wide object.
class TF_PesquisaGlobal2 : public ui::Form {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget* owner = nullptr);
};

} // namespace zelta

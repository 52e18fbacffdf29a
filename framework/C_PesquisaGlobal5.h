#pragma once

#include "platform/ui/Form.h"

namespace zelta {

// Shared lookup dialog, created at load as a module-wide object.
class TF_PesquisaGlobal5 : public ui::Form {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget* owner = nullptr);
};

} // namespace zelta

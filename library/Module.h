#pragma once

#include <cstdint>

namespace zelta::db {
struct DbHandle;
}
namespace zelta::ui {
class Application;
}

namespace zelta {

// The module's application object: owner of the module-wide forms and of
// every non-modal screen, alive from load to unload.
ui::Application* moduleApplication();

// Load: grid toolkit initialisation, the module-wide objects in their order,
// the short date format. Needs the host's QApplication; without one it waits
// for the first export call.
void moduleStartup();
// Unload: the application object goes, with any screen still open.
void moduleUnload();

void DBSync(db::DbHandle* handle);
void Ex_F_LayoutArquivoExpedicaoRecepcao(bool modal);
void LibExit();

bool moduleFinished();

} // namespace zelta

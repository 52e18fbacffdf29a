#pragma once

#include <QString>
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
// Writes a report as PDF without showing anything: the layout report of one
// layout, or the listing of the active or inactive layouts.
enum class RelatorioPdf { Layout = 0, ListagemAtivos = 1, ListagemInativos = 2 };
void Ex_PDF_LayoutArquivoExpedicaoRecepcao(RelatorioPdf relatorio, qint64 idLayout,
                                           const QString& arquivo);

bool moduleFinished();

} // namespace zelta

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

// Checks a received file with a layout, without a screen: one line per
// problem on standard output, then the summary. `codificacao` 0 UTF-8, 1
// ISO-8859-1. Returns 0 when there is no problem, 1 when there is any, 2
// when the file or the layout cannot be read (said on standard error).
int Ex_CHK_LayoutArquivoExpedicaoRecepcao(int codificacao, double idLayout, const QString& arquivo);

bool moduleFinished();

} // namespace zelta

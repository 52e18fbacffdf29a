#pragma once

#include <QIcon>
#include <QString>

namespace zelta::ui {

// The toolbar glyphs of the module, drawn by the program so they stay crisp
// at any scale and need no image plug-in. Each has a normal and a disabled
// (greyed) state. Names: "sair", "novo", "altera", "exclui", "localiza",
// "pesquisa", "filtro", "imprime", "grava", "ok", "cancela"; an unknown name
// gives an empty icon.
QIcon glyph(const QString& name);

} // namespace zelta::ui

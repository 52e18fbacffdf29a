#pragma once

#include "layouts/LayoutMask.h"

#include <QByteArray>
#include <QString>
#include <vector>

// Two sample records of a layout written as its file would be: fixed-width
// text with a ruler and each field's positions, delimited text or JSON. The
// sample values come from each field's kind (its catalogue mask), so the
// same layout always gives the same text.
namespace zelta::layout {

struct CampoAmostra {
    QString campo;         // catalogue code
    QString descricao;     // catalogue description
    QString mascara;       // the field's mask in this layout
    QString mascaraPadrao; // the catalogue's default mask: gives the field's kind
};

struct LayoutAmostra {
    QString descricao;
    QString formato; // P, F, J, I (and T, E, which this module never writes)
    std::vector<CampoAmostra> campos;
};

// The sample value of a field in record 1 or 2.
Valor valorAmostra(const CampoAmostra& campo, int registro);

// `registros` sample records written as the layout's file is (UTF-8, lines
// ending in CR LF): what "Salvar exemplo..." saves.
QByteArray arquivoExemplo(const LayoutAmostra& layout, int registros);

// The whole text the preview window shows, in the user's language (1
// Portuguese, 2 Spanish, 3 English).
QString textoPreVisualizacao(const LayoutAmostra& layout, int idioma = 1);

} // namespace zelta::layout

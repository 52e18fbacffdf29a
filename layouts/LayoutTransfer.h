#pragma once

#include "platform/core/Exception.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <vector>

// A layout written to a JSON file and read back, to carry it from one
// database to another. The file names its own format and version, so a
// later version of the format is refused instead of half understood:
//
//   {
//     "arquivo": "zelta-layout-arquivo-expedicao-recepcao",
//     "versao": 1,
//     "layout": {
//       "descricao": "...", "expedicao": 1, "recepcao": 0,
//       "formato": "P", "ativo": 1,
//       "campos": [ { "campo": "NUMERO_NOTA", "formato": "000000000" }, ... ]
//     }
//   }
//
// The fields stand in file order; their positions are not written. Every key
// is always written, in this order, UTF-8, so two exports of one layout are
// the same bytes. Identifiers are not carried: an import takes new ones.
namespace zelta::layout {

inline const QString kArquivoLayout = QStringLiteral("zelta-layout-arquivo-expedicao-recepcao");
inline constexpr int kVersaoArquivoLayout = 1;
// Far above any real layout, far below what could hurt the parser.
inline constexpr qint64 kTamanhoMaximoArquivoLayout = 1024 * 1024;
inline constexpr int kAninhamentoMaximoArquivoLayout = 8;

struct CampoTransferido {
    QString campo;
    QVariant formato; // null when the layout holds no mask for the field
};

struct LayoutTransferido {
    QString descricao;
    int expedicao = 0;
    int recepcao = 0;
    QString formato;
    int ativo = 1;
    std::vector<CampoTransferido> campos;
};

// A file that cannot be imported; the message says what is wrong with it.
class ArquivoLayoutInvalido : public Exception {
public:
    using Exception::Exception;
};

// Reads a stored layout and its fields (in position order, masks as
// stored). Throws when no layout has that identifier.
LayoutTransferido leLayout(double idLayout);
QByteArray layoutParaJson(const LayoutTransferido& layout);

// Reads at most the size limit from the file; a larger file, a missing one
// or one that cannot be read is refused.
QByteArray leArquivoLayout(const QString& path);
// Checks the file's shape and types (format name, version, keys, values);
// throws ArquivoLayoutInvalido naming the first thing that is wrong.
LayoutTransferido jsonParaLayout(const QByteArray& json);
// Checks the fields against this database's catalogue and the masks against
// the filler rules the editor applies; throws ArquivoLayoutInvalido.
void verificaCampos(const LayoutTransferido& layout);

// A file name made of the layout's description, for the save dialog.
QString nomeArquivoSugerido(const LayoutTransferido& layout);

} // namespace zelta::layout

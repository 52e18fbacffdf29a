#pragma once

#include <QString>
#include <QVariant>

// The layout tables, the field catalogue, their sequences, the meaning of
// every code and the texts shown for them.
namespace zelta::layout {

inline const QString kTabelaLayout = QStringLiteral("ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC");
inline const QString kTabelaCampos = QStringLiteral("ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS");
inline const QString kViewCatalogo = QStringLiteral("ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP");
inline const QString kSequenciaLayout = QStringLiteral("ZELTA_VEN.SQ_LAYOUT_ARQUIVO_EXP_REC");
inline const QString kSequenciaCampos = QStringLiteral("ZELTA_VEN.SQ_LAYOUT_EXP_REC_CAMPOS");

namespace col {
inline const QString IdLayout = QStringLiteral("ID_LAYOUT_ARQUIVO_EXP_REC");
inline const QString Descricao = QStringLiteral("DESCRICAO");
inline const QString Expedicao = QStringLiteral("EXPEDICAO");
inline const QString Recepcao = QStringLiteral("RECEPCAO");
inline const QString Formato = QStringLiteral("FORMATO");
inline const QString Ativo = QStringLiteral("ATIVO");
inline const QString UsoInterno = QStringLiteral("USO_INTERNO");
inline const QString IdCampo = QStringLiteral("ID_LAYOUT_EXP_REC_CAMPOS");
inline const QString Campo = QStringLiteral("CAMPO");
inline const QString Ordem = QStringLiteral("ORDEM");
inline const QString FormatoPadrao = QStringLiteral("FORMATO_PADRAO");
inline const QString PermiteEdicao = QStringLiteral("PERMITE_EDICAO");
inline const QString DescTipo = QStringLiteral("DESC_TIPO");
inline const QString DescFormato = QStringLiteral("DESC_FORMATO");
inline const QString DescUsoInterno = QStringLiteral("DESC_USO_INTERNO");
} // namespace col

// Declared lengths of the text columns (VARCHAR2(n), in characters), as
// the schemas declare them: what a screen or a file may put there.
inline constexpr int kTamanhoDescricao = 100; // LAYOUT_ARQUIVO_EXP_REC.DESCRICAO
inline constexpr int kTamanhoCampo = 50;      // LAYOUT_EXP_REC_CAMPOS.CAMPO
inline constexpr int kTamanhoMascara = 100;   // LAYOUT_EXP_REC_CAMPOS.FORMATO

// Catalogue codes with a meaning of their own: fillers of blanks and zeros.
inline const QString kCampoBrancos = QStringLiteral("BRANCOS");
inline const QString kCampoZeros = QStringLiteral("ZEROS");
inline const QString kPermiteEdicaoSim = QStringLiteral("S");

// File formats the editors offer, in selector order (index 0 to 3).
inline constexpr const char kFormatos[4] = {'P', 'F', 'J', 'I'};
inline const QString kFormatoTextos[4] = {QStringLiteral("Texto delimitado por ponto e vírgula"),
                                          QStringLiteral("Texto Fixo"), QStringLiteral("JSON"),
                                          QStringLiteral("Texto delimitado por Pipe (|)")};

// P, F, J and I; any other code shows as empty.
QString textoFormato(const QString& codigo);
// The layout report's own mapping: T, P, F, J and E; I and others are empty.
QString textoFormatoRelatorio(const QString& codigo);
// Selector index of a code (-1 when it is not one of the four).
int indiceFormato(const QString& codigo);
// Code of a selector index; empty when nothing is selected.
QString codigoFormato(int indice);
// "Expedição", "Recepção", "Expedição/Recepção" or empty.
QString textoTipo(int expedicao, int recepcao);
// 1 "Sim", 0 "Não", anything else empty.
QString textoSimNao(const QVariant& flag);

// The same mappings written as SQL expressions over a table alias, for the
// statements that compute the display columns on the server.
QString sqlTextoFormato(const QString& coluna);
QString sqlTextoTipo(const QString& expedicao, const QString& recepcao);
QString sqlTextoSimNao(const QString& coluna);

} // namespace zelta::layout

/*
 * Turns a layout's format code, its dispatch and reception flags and yes/no flags into display
 * text, once in C++ for values in hand and once as SQL expressions over columns. Both paths read
 * the same four-entry tables kFormatos and kFormatoTextos, so a code and its text share one index.
 */
#include "layouts/LayoutDataModel.h"

namespace zelta::layout {

QString textoFormato(const QString& codigo) {
    const int i = indiceFormato(codigo);
    return i < 0 ? QString() : kFormatoTextos[i];
}

// "T" and "E" get texts of their own; P, F and J reuse the first three table texts; any other code
// gives an empty string.
QString textoFormatoRelatorio(const QString& codigo) {
    if (codigo == QLatin1String("T")) return QStringLiteral("Texto delimitado por vírgula");
    if (codigo == QLatin1String("P")) return kFormatoTextos[0];
    if (codigo == QLatin1String("F")) return kFormatoTextos[1];
    if (codigo == QLatin1String("J")) return kFormatoTextos[2];
    if (codigo == QLatin1String("E")) return QStringLiteral("Excel");
    return QString();
}

// Only a one-character code can match, so "PF", an empty string or a character not among the four
// gives -1.
int indiceFormato(const QString& codigo) {
    for (int i = 0; i < 4; ++i)
        if (codigo.size() == 1 && codigo.at(0) == QLatin1Char(kFormatos[i])) return i;
    return -1;
}

QString codigoFormato(int indice) {
    if (indice < 0 || indice > 3) return QString();
    return QString(QLatin1Char(kFormatos[indice]));
}

// Only the three 0/1 pairs with at least one 1 have a text; both 0, or any other value, gives an
// empty string.
QString textoTipo(int expedicao, int recepcao) {
    if (expedicao == 1 && recepcao == 1) return QStringLiteral("Expedição/Recepção");
    if (expedicao == 1 && recepcao == 0) return QStringLiteral("Expedição");
    if (expedicao == 0 && recepcao == 1) return QStringLiteral("Recepção");
    return QString();
}

QString textoSimNao(const QVariant& flag) {
    if (!flag.isValid() || flag.isNull()) return QString();
    bool ok = false;
    const double v = flag.toDouble(&ok);
    if (!ok) return QString();
    if (v == 1) return QStringLiteral("Sim");
    if (v == 0) return QStringLiteral("Não");
    return QString();
}

QString sqlTextoFormato(const QString& coluna) {
    // Builds DECODE(column, code, text, … , NULL), so an unknown code yields NULL, as textoFormato
    // yields an empty string.
    QString s = QStringLiteral("DECODE(") + coluna;
    for (int i = 0; i < 4; ++i)
        s += QStringLiteral(", '%1', '%2'").arg(QLatin1Char(kFormatos[i])).arg(kFormatoTextos[i]);
    return s + QStringLiteral(", NULL)");
}

// The CASE has no ELSE, so any other pair of values gives NULL, as textoTipo gives an empty
// string.
QString sqlTextoTipo(const QString& expedicao, const QString& recepcao) {
    return QStringLiteral("CASE WHEN %1 = 1 AND %2 = 1 THEN 'Expedição/Recepção' "
                          "WHEN %1 = 1 AND %2 = 0 THEN 'Expedição' "
                          "WHEN %1 = 0 AND %2 = 1 THEN 'Recepção' END")
        .arg(expedicao, recepcao);
}

QString sqlTextoSimNao(const QString& coluna) {
    return QStringLiteral("DECODE(%1, 1, 'Sim', 0, 'Não', NULL)").arg(coluna);
}

} // namespace zelta::layout

#pragma once

#include <QString>
#include <sqlite3.h>

namespace zelta::bench {

// A database directory made once per run, with the demo data and a table of
// 100,000 rows of five columns (ZELTA_VEN.BENCH_ROWS); every tenth NOME is NULL.
const QString& benchDirectory();

// A table of the same five columns and the given number of rows, made the
// first time it is asked for (ZELTA_VEN.BENCH_ROWS_<rows>); returns its name
// without the schema.
QString sizedBenchTable(int rows);

// A raw sqlite3 connection to the same files, as any program would open them.
sqlite3* openRaw(const QString& directory);

// Lets go of the database the reading benchmarks use.
void releaseBenchDatabase();

} // namespace zelta::bench

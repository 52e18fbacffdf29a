#pragma once

#include <QString>
#include <sqlite3.h>

namespace zelta::bench {

// A database directory made once per run, with the demo data and a table of
// 100,000 rows of five columns (ZELTA_VEN.BENCH_ROWS); every tenth NOME is NULL.
const QString& benchDirectory();

// A raw sqlite3 connection to the same files, as any program would open them.
sqlite3* openRaw(const QString& directory);

// Lets go of the database the reading benchmarks use.
void releaseBenchDatabase();

} // namespace zelta::bench

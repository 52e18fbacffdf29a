#pragma once

#include "platform/db/Types.h"

#include <QString>
#include <functional>

namespace zelta::db {

// Oracle refuses a text longer than its column with ORA-12899, naming the
// column and both lengths: 'ORA-12899: value too large for column
// "S"."T"."C" (actual: n, maximum: m)'. A server that names only the length
// ("value too long for type character varying(100)") gets the column from
// the statement it refused: the one the statement writes a value that long
// into (INSERT ... VALUES, UPDATE ... SET). Where several values are longer
// than that length, `declared` tells the length of a column
// ("SCHEMA.TABLE.COLUMN", upper case; 0 when unknown): the column declared
// with the length refused is the one; without it, the shortest of them.
// Without such a column the text still says ORA-12899 and what is known of
// the lengths.
QString valueTooLarge(const QString& serverMessage, const QString& oracleSql,
                      const BoundValues& values,
                      const std::function<int(const QString&)>& declared = {});

} // namespace zelta::db

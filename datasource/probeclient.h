#pragma once

#include "datasource/readers/readerresult.h"

#include <QString>

namespace lumacard::probe {

// Each reading runs lumacard-probe once, so that a damaged file can at worst end that
// process. Paths go on its command line, a password only on its standard input. A
// probe that cannot start, crashes, exits with an error, outlives the time limit or
// answers anything malformed gives a result with opened == false.

// The probe program; by default lumacard-probe beside the running executable.
void setProbeProgram(const QString& program);
QString probeProgram();

// Time limit of one reading in milliseconds (default 15000).
void setProbeTimeout(int milliseconds);
int probeTimeout();

readers::TablesResult mdbTables(const QString& path, const QString& password);
readers::FieldsResult mdbFields(const QString& path, const QString& table, const QString& password);
readers::TablesResult xlsTables(const QString& path);
readers::HeaderRowResult xlsHeaderRow(const QString& path, int sheetNumber);
readers::FieldsResult textFields(const QString& folder, const QString& fileName);
readers::FieldsResult dbfFields(const QString& folder, const QString& fileName);

} // namespace lumacard::probe

#pragma once

#include "datasource/readers/readerresult.h"

namespace lumacard::readers {

// The field names of a dBASE / FoxPro table in header order. fileName may be
// given with or without ".dbf" and is matched case-insensitively within
// folder. A missing file, a truncated header or an unknown version byte gives
// opened == false.
FieldsResult dbfFields(const QString& folder, const QString& fileName);

} // namespace lumacard::readers

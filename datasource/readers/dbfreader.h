#pragma once

#include "datasource/readerresults.h"

namespace lumacard::readers {

// The field names of a dBASE / FoxPro table in header order. fileName may be
// given with or without ".dbf" and is matched case-insensitively within
// folder. A missing file, a truncated header or an unknown version byte gives
// opened == false.
FieldsResult dbfFields(const QString& folder, const QString& fileName);

// The same from the first bytes of a file of fileSize bytes (the first
// 65535 bytes hold every header).
FieldsResult dbfFieldsFromHeader(QByteArrayView header, qint64 fileSize);

} // namespace lumacard::readers

#pragma once

#include "datasource/sourcereader.h"
#include "mapping/photonamecheck.h"

#include <optional>

// The reading behind the check of photo names: which table it reads, and its rows once.
namespace lumacard::mapping {

// What the window knows of the table to check.
struct CheckTarget
{
    Source source;
    // The table whose fields the page shows; nullopt when none was chosen in this run.
    std::optional<TableRef> table;
    QStringList fieldList; // of that table; empty: read them
    QStringList tableList; // listed in this run; empty: list them when there is no table
};

struct CheckOutcome
{
    PhotoNameFindings findings;
    // Why the rows could not be read to their end (findingsText's readFailure); "" when
    // they were.
    QString readFailure;
    std::optional<TableRef> table; // the table read, once it was found
};

// Reads the rows of the target's table once, checks them, and gives the findings. Without
// a chosen table, the first table in the source's order whose fields hold every field of
// the check is read. Fields that the table does not hold, a reading that fails or one
// that is cancelled give a readFailure. Never changes the database.
CheckOutcome checkPhotoNames(const SourceReader& reader, const CheckTarget& target,
                             const PhotoNameFields& fields, const ReadingControl& control = {});

} // namespace lumacard::mapping

#pragma once

#include "datasource/sourcereader.h"
#include "mapping/photonamecheck.h"

#include <optional>

// The reading behind the check on OK: which table it compares the chosen fields with, and
// its rows, read once.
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

// A field box as the check names it: the role of the box, "照片名第一部分", and the field it
// names ("" when it is not set).
struct ChosenField
{
    QString roleText;
    QString name;
};

// The field choices that OK is about to write.
struct CheckInput
{
    QList<ChosenField> fields;  // every field box, in box order
    PhotoNameFields photoNames; // the same choices by the roles the row check looks at
};

struct CheckOutcome
{
    QString file;                  // the database file
    std::optional<TableRef> table; // the table compared and read, once it was found
    // No table of the source holds every chosen field; table is the one that holds the most.
    bool bestMatch = false;
    QList<ChosenField> missingFields; // chosen fields that the table does not have, in box order
    bool missingFile = false;         // there is no database file of that name
    bool emptyFile = false;           // the database file has no bytes at all
    bool rowsChecked = false;         // every row of the table was read and checked
    PhotoNameFindings findings;
    // Why the rows could not be read to their end (probe error, time limit, damaged file),
    // "" when they were or when nothing was to be read.
    QString readFailure;

    bool any() const;
};

// The file of the source holds no bytes; said when it is chosen and on OK.
bool isEmptyFile(const QString& path);
inline constexpr QStringView kEmptyFileText = u"这个文件是空的。";

// Compares the chosen fields with the target's table and reads its rows once, checking them
// with the fields that the table has (the photo name and folder checks need all three of their
// fields). Without a chosen table, the first table in the source's order that has every
// chosen field is taken; when none has them all, the first of those that have the most. A
// reading that fails or is cancelled gives a readFailure. Never changes the database.
CheckOutcome checkDatabase(const SourceReader& reader, const CheckTarget& target,
                           const CheckInput& input, const ReadingControl& control = {});

} // namespace lumacard::mapping

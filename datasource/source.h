#pragma once

#include "settings/paths.h"

#include <QString>

namespace lumacard {

// The kinds of source; each is described in datasource/sourcekinds.cpp.
enum class SourceKind {
    Access,          // an .mdb or .accdb file; its user tables
    Workbook,        // an Excel 97-2003 workbook; its worksheets
    TextFolder,      // a .csv or .txt file: one table in its folder
    DBaseFolder,     // a .dbf file: one table in its folder
    OpenXmlWorkbook, // an Excel 2007 or later workbook (.xlsx); its worksheets
};

// A kind whose source is a folder, each table a file in it.
bool isFolderKind(SourceKind kind);

// A database as the readings take it.
struct Source
{
    SourceKind kind = SourceKind::Workbook;
    // Access, Workbook, OpenXmlWorkbook: the file. TextFolder, DBaseFolder: the folder, with
    // a separator at its end.
    QString path;
    QString password;  // Access only; kept in memory only
    QString tableFile; // TextFolder, DBaseFolder: the table's file name, e.g. "people.csv"
};

// The file a reading of the source opens: the file itself, or the table's file in its folder.
inline QString sourceFile(const Source& source)
{
    return isFolderKind(source.kind) ? source.path + source.tableFile : source.path;
}

// A table of a source as its listing gave it.
struct TableRef
{
    int number = 0; // from 1, in the order of the listing
    QString name;
};

// How the program treats a database file; decided by its extension alone.
struct FileKind
{
    SourceKind source = SourceKind::Workbook;
    // A .txt file has its tabs turned into commas even when that is not asked for.
    bool alwaysCorrected = false;
    // The capture program's drivers read such a file (not an .xlsx or an .accdb).
    bool captureProgramReads = true;
};

// The kind whose extensions (datasource/sourcekinds.cpp) hold the path's, in any letter
// case; for any other extension, or none, a workbook.
FileKind fileKindOf(const QString& path);

// The source for a chosen file (no password yet).
Source sourceForFile(const QString& path, PathStyle style);

} // namespace lumacard

#pragma once

#include "datasource/readers/mdbformat.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include <mdbtools.h>

// An Access database opened through libmdb, shared by the table, field and row readers.
namespace lumacard::readers {

struct MdbCloser
{
    void operator()(MdbHandle* handle) const { mdb_close(handle); }
};

struct TableDefinitionFree
{
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using TableDefinition = std::unique_ptr<MdbTableDef, TableDefinitionFree>;

struct UserTable
{
    QString name;
    MdbCatalogEntry* entry = nullptr;
};

struct Database
{
    std::unique_ptr<MdbHandle, MdbCloser> handle;
    mdb::JetHeader header;
    qint64 pageCount = 0;
    // The catalog's tables, read without their properties (libmdb's catalog reading parses
    // them, and its parser loops or takes all memory on a damaged property block).
    std::vector<std::unique_ptr<MdbCatalogEntry>> catalog;
    QList<UserTable> tables; // in catalog order
};

// Opens `path` as the Jet 4.0 provider opens a Jet 3 or Jet 4 file, and an unencrypted
// ACE (Access 2007 and later) file the same way: whole pages only, and the database
// password if it has one. Reads the user tables.
// Text reaches libmdb's callers as UTF-8, Jet 3 text one character per byte
// (Latin-1), to be decoded with mdb::decodeJetName.
std::optional<Database> openDatabase(const QString& path, const QString& password, QString* error);

// Jet would accept the name in `SELECT * FROM [name]`: the exact name, else
// one that differs only in letter case.
const UserTable* findTable(const QList<UserTable>& tables, const QString& name);

// Column names in the order of the column descriptors, which is the design
// order. libmdb sorts columns by column number, the order of the data in a
// row, which differs once columns have been inserted or deleted.
std::optional<QStringList> designOrderColumns(const Database& db, quint32 firstPage,
                                              QString* error);

// A user table of an opened database, with its column names in design order.
struct OpenedTable
{
    Database db;
    MdbCatalogEntry* entry = nullptr; // owned by db
    QStringList columns;
};

// Opens the database and finds the table in it as the field reading does.
std::optional<OpenedTable> openTable(const QString& path, const QString& table,
                                     const QString& password, QString* error);

// The table's page map is whole: libmdb takes a table with a cut map for an empty one.
bool pageMapWhole(const MdbTableDef& table);

// The map is whole and every page it names lies in the file: libmdb would otherwise stop
// at such a page as at the end of the table, or end the process.
bool pageMapInFile(const Database& db, const MdbTableDef& table);

// A name libmdb hands out (catalog entry, column), decoded as the file stores it.
QString libmdbName(const Database& db, const char* name, qsizetype capacity);

} // namespace lumacard::readers

/*
 * Links each kind of source to the reader functions that serve it, through one constant table
 * indexed by the kind. The tables and fields entries call a reader and return its result already
 * encoded as an answer frame. The rows entries instead hand each row to the caller's sink and
 * return a plain RowsResult, which the caller encodes as the end of the answer. Callers get an
 * entry from readersOf() and call through its pointers.
 */
#include "datasource/probe/kindreaders.h"

#include "datasource/probeprotocol.h"
#include "datasource/readers/dbfreader.h"
#include "datasource/readers/mdbreader.h"
#include "datasource/readers/rowreader.h"
#include "datasource/readers/textreader.h"
#include "datasource/readers/xlsreader.h"
#include "datasource/readers/xlsxreader.h"
#include "datasource/sourcekinds.h"

namespace lumacard::probe {

namespace {

using namespace probeprotocol;
using Columns = QList<int>;

// In the order of SourceKind.
constexpr KindReaders kReaders[] = {
    {SourceKind::Access,
     [](const Source& s) { return encodeTables(readers::mdbTables(s.path, s.password)); },
     [](const Source& s, const TableRef& t) {
         return encodeFields(readers::mdbFields(s.path, t.name, s.password));
     },
     [](const Source& s, const TableRef& t, const Columns& columns, const RowSink& sink) {
         return readers::mdbRows(s.path, t.name, s.password, columns, sink);
     }},
    {SourceKind::Workbook, [](const Source& s) { return encodeTables(readers::xlsTables(s.path)); },
     [](const Source& s, const TableRef& t) {
         // Worksheets are found by number, where Access tables are found by name.
         return encodeHeaderRow(readers::xlsHeaderRow(s.path, t.number));
     },
     [](const Source& s, const TableRef& t, const Columns& columns, const RowSink& sink) {
         return readers::xlsRows(s.path, t.number, columns, sink);
     }},
    {SourceKind::TextFolder, nullptr,
     [](const Source& s, const TableRef&) {
         // In the folder kinds the file comes from the source's tableFile, so the TableRef is left
         // unused.
         return encodeFields(readers::textFields(s.path, s.tableFile));
     },
     [](const Source& s, const TableRef&, const Columns& columns, const RowSink& sink) {
         return readers::textRows(s.path, s.tableFile, columns, sink);
     }},
    {SourceKind::DBaseFolder, nullptr,
     [](const Source& s, const TableRef&) {
         return encodeFields(readers::dbfFields(s.path, s.tableFile));
     },
     [](const Source& s, const TableRef&, const Columns& columns, const RowSink& sink) {
         return readers::dbfRows(s.path, s.tableFile, columns, sink);
     }},
    {SourceKind::OpenXmlWorkbook,
     [](const Source& s) { return encodeTables(readers::xlsxTables(s.path)); },
     [](const Source& s, const TableRef& t) {
         return encodeHeaderRow(readers::xlsxHeaderRow(s.path, t.number));
     },
     [](const Source& s, const TableRef& t, const Columns& columns, const RowSink& sink) {
         return readers::xlsxRows(s.path, t.number, columns, sink);
     }},
};

// readersOf() goes by position alone and does not compare the entry's kind, so an entry out of
// place would give one kind the readers of another.
static_assert(inKindOrder(kReaders));

} // namespace

const KindReaders& readersOf(SourceKind kind)
{
    // The entry's tables pointer is null for the two folder kinds and must not be called for them.
    return kReaders[std::size_t(kind)];
}

} // namespace lumacard::probe

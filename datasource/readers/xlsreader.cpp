#include "datasource/readers/xlsreader.h"

#include "datasource/readers/biffcelltext.h"
#include "datasource/readers/biffcompound.h"
#include "datasource/readers/biffworkbook.h"
#include "datasource/readers/narrowfilename.h"
#include "datasource/readers/xlsnames.h"

#include <QFile>
#include <QFileInfo>

#include <freexl.h>

using namespace Qt::StringLiterals;

namespace lumacard::readers {

namespace {

const QString kSheetTableType = u"SYSTEM TABLE"_s;
constexpr int kMaxSheetName = 31;

struct FreeXlHandle
{
    const void* handle = nullptr;
    FreeXlHandle() = default;
    FreeXlHandle(const FreeXlHandle&) = delete;
    FreeXlHandle& operator=(const FreeXlHandle&) = delete;
    ~FreeXlHandle()
    {
        if (handle)
            freexl_close(handle);
    }
};

struct LoadedBook
{
    bool opened = false;
    QString error;
    biff::Workbook book;
    QList<biff::BoundSheet> worksheets;
    // Excel 2.1 to 4.0 files hold one sheet and no compound file around it;
    // FreeXL reads them.
    bool legacy = false;
    QString legacySheetName;
};

bool startsWith(const QByteArray& file, std::initializer_list<unsigned char> bytes)
{
    if (file.size() < qsizetype(bytes.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char b : bytes) {
        if (quint8(file[i++]) != b)
            return false;
    }
    return true;
}

bool looksLikeLegacyBiff(const QByteArray& file)
{
    // BOF records of BIFF2, BIFF3 and BIFF4.
    return startsWith(file, {0x09, 0x00}) || startsWith(file, {0x09, 0x02}) ||
           startsWith(file, {0x09, 0x04});
}

QString freeXlError(int code)
{
    return u"the file cannot be read as an Excel 2.1-4.0 workbook (FreeXL error %1)"_s.arg(code);
}

void openLegacy(const QString& path, LoadedBook& loaded)
{
    FreeXlHandle xl;
    const int rc = freexl_open(narrowFileName(path).constData(), &xl.handle);
    // FreeXL can report success and still hand back no workbook.
    if (rc != FREEXL_OK || !xl.handle) {
        loaded.error = freeXlError(rc);
        return;
    }
    unsigned int password = 0;
    unsigned int sheets = 0;
    if (freexl_get_info(xl.handle, FREEXL_BIFF_PASSWORD, &password) != FREEXL_OK ||
        password != FREEXL_BIFF_PLAIN) {
        loaded.error = u"the workbook is password protected"_s;
        return;
    }
    if (freexl_get_info(xl.handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets < 1) {
        loaded.error = u"the workbook has no sheet"_s;
        return;
    }
    loaded.legacy = true;
    // Excel names the one sheet of such a file after the file.
    loaded.legacySheetName = QFileInfo(path).completeBaseName().left(kMaxSheetName);
    loaded.opened = true;
}

LoadedBook loadBook(const QString& path)
{
    LoadedBook loaded;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        loaded.error = u"the file cannot be opened"_s;
        return loaded;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    biff::CompoundStream stream = biff::readCompoundStream(bytes, {u"Workbook"_s, u"Book"_s});
    if (stream.status == biff::CompoundStatus::NotCompound) {
        if (startsWith(bytes, {'P', 'K', 0x03, 0x04}))
            loaded.error =
                u"an Office Open XML workbook (.xlsx) is not an Excel 97-2003 workbook"_s;
        else if (looksLikeLegacyBiff(bytes))
            openLegacy(path, loaded);
        else
            loaded.error = u"not an Excel workbook"_s;
        return loaded;
    }
    if (stream.status != biff::CompoundStatus::Ok) {
        loaded.error = stream.error;
        return loaded;
    }
    biff::WorkbookParse parse = biff::parseWorkbook(std::move(stream.data), stream.name);
    if (!parse.ok) {
        loaded.error = parse.error;
        return loaded;
    }
    if (parse.book.encrypted) {
        loaded.error = u"the workbook is password protected"_s;
        return loaded;
    }
    loaded.book = std::move(parse.book);
    for (const biff::BoundSheet& sheet : std::as_const(loaded.book.sheets)) {
        if (sheet.type == quint8(biff::SheetType::Worksheet))
            loaded.worksheets.append(sheet);
    }
    loaded.opened = true;
    return loaded;
}

QString legacyCellText(const FreeXL_CellValue& value)
{
    switch (value.type) {
    case FREEXL_CELL_INT:
        return biff::numberText(value.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return biff::numberText(value.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        return QString::fromUtf8(value.value.text_value);
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME: {
        // "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or "HH:MM:SS", in the short forms Excel shows.
        const QString text = QString::fromUtf8(value.value.text_value);
        const QStringList parts = text.split(u' ');
        QStringList shown;
        for (const QString& part : parts) {
            const QStringList numbers = part.split(part.contains(u'-') ? u'-' : u':');
            if (numbers.size() != 3)
                return text;
            if (part.contains(u'-')) {
                shown.append(u"%1/%2/%3"_s.arg(numbers[0].toInt())
                                 .arg(numbers[1].toInt())
                                 .arg(numbers[2].toInt()));
            } else if (!(parts.size() > 1 && part == u"00:00:00"_s)) {
                shown.append(u"%1:%2:%3"_s.arg(numbers[0].toInt()).arg(numbers[1], numbers[2]));
            }
        }
        return shown.join(u' ');
    }
    default:
        return {};
    }
}

HeaderRowResult legacyHeaderRow(const QString& path)
{
    HeaderRowResult result;
    FreeXlHandle xl;
    const int rc = freexl_open(narrowFileName(path).constData(), &xl.handle);
    if (rc != FREEXL_OK || !xl.handle) {
        result.error = freeXlError(rc);
        return result;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(xl.handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(xl.handle, &rows, &columns) != FREEXL_OK) {
        result.error = u"the sheet cannot be read"_s;
        return result;
    }
    result.opened = true;
    if (rows == 0)
        return result;
    // The dimensions are counts, not last indexes.
    for (unsigned short column = 0; column < columns; ++column) {
        FreeXL_CellValue value;
        if (freexl_get_cell_value(xl.handle, 0, column, &value) != FREEXL_OK)
            value.type = FREEXL_CELL_NULL;
        result.cells.append(legacyCellText(value));
    }
    return result;
}

} // namespace

TablesResult xlsTables(const QString& path)
{
    TablesResult result;
    const LoadedBook loaded = loadBook(path);
    result.error = loaded.error;
    if (!loaded.opened)
        return result;
    result.opened = true;
    if (loaded.legacy) {
        result.rows.append(SchemaRow{kSheetTableType, xlsTableName(loaded.legacySheetName)});
        return result;
    }
    for (const biff::BoundSheet& sheet : loaded.worksheets)
        result.rows.append(SchemaRow{kSheetTableType, xlsTableName(sheet.name)});
    return result;
}

HeaderRowResult xlsHeaderRow(const QString& path, int sheetNumber)
{
    HeaderRowResult result;
    const LoadedBook loaded = loadBook(path);
    result.error = loaded.error;
    if (!loaded.opened)
        return result;
    if (loaded.legacy) {
        if (sheetNumber != 1) {
            result.opened = true;
            return result;
        }
        return legacyHeaderRow(path);
    }
    if (sheetNumber < 1 || sheetNumber > loaded.worksheets.size()) {
        result.opened = true;
        return result;
    }
    const biff::FirstRow row =
        biff::readFirstRow(loaded.book, loaded.worksheets.at(sheetNumber - 1));
    result.opened = row.ok;
    result.error = row.error;
    result.cells = row.cells;
    return result;
}

} // namespace lumacard::readers

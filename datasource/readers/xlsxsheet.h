#pragma once

#include "datasource/readers/xlsxworkbook.h"
#include "datasource/readers/xlsxxml.h"

#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The rows of one worksheet part, streamed: a row is read, handed on and let go.
namespace lumacard::readers::xlsx {

struct SheetRow
{
    int row = 0; // from 0
    // By column (from 0), the cells asked for that hold a value: each as the .xls reader
    // shows the same value, cut to kMaxValueLength.
    QMap<int, QString> values;
};

// What a sheet's cells need to be shown: the workbook's date system, styles and strings.
struct CellContext
{
    bool date1904 = false;
    const CellStyles& styles;
    const SharedStrings& strings;
};

class SheetRows
{
public:
    // Reads the sheet from entry, its part's inflated bytes. wanted(column) says whose
    // values to make texts of; a row with a value only in other columns still comes,
    // without values.
    SheetRows(QIODevice& entry, const SheetEntry& sheet, const CellContext& context,
              std::function<bool(int column)> wanted);

    // The next row that holds a value, in ascending order; nullopt at the end of the sheet
    // and on error (then error() says why).
    std::optional<SheetRow> next();

    // One past the last column the dimension element names (0 when it names none); known
    // once the first row has come or the sheet has ended.
    int declaredColumns() const { return m_declaredColumns; }
    QString error() const { return m_error; }

private:
    bool readCell(SheetRow& row, int& lastColumn, bool& holdsValue);
    std::optional<QString> cellText(QStringView type, int style, const QString& value,
                                    const QString& inlineText);
    std::optional<SheetRow> fail(const QString& reason);

    const SheetEntry& m_sheet;
    CellContext m_context;
    std::function<bool(int)> m_wanted;
    std::unique_ptr<XmlPart> m_xml;
    QString m_error;
    int m_lastRow = -1;
    int m_declaredColumns = 0;
    bool m_ended = false;
};

} // namespace lumacard::readers::xlsx

#include "datasource/sourcekinds.h"

namespace lumacard {

namespace {

using probeprotocol::Answer;

constexpr FileExtension kAccessFiles[] = {{u"mdb"}};
constexpr FileExtension kWorkbookFiles[] = {{u"xls"}};
constexpr FileExtension kTextFiles[] = {{u"csv"}, {u"txt", true}};
constexpr FileExtension kDBaseFiles[] = {{u"dbf"}};

// In the order of SourceKind.
constexpr KindDescription kKinds[] = {
    {.kind = SourceKind::Access,
     .extensions = kAccessFiles,
     .store = TableStore::Named,
     .password = true,
     .missingFile = u"找不到数据库文件。",
     .tablesCommand = "mdb-tables",
     .fieldsCommand = "mdb-fields",
     .rowsCommand = "mdb-rows"},
    {.kind = SourceKind::Workbook,
     .extensions = kWorkbookFiles,
     .store = TableStore::Numbered,
     .missingFile = u"找不到工作簿文件。",
     .tablesCommand = "xls-tables",
     .fieldsCommand = "xls-header-row",
     .rowsCommand = "xls-rows",
     .fieldsAnswer = Answer::HeaderRow},
    {.kind = SourceKind::TextFolder,
     .extensions = kTextFiles,
     .store = TableStore::FileInFolder,
     .fieldsCommand = "text-fields",
     .rowsCommand = "text-rows"},
    {.kind = SourceKind::DBaseFolder,
     .extensions = kDBaseFiles,
     .store = TableStore::FileInFolder,
     .fieldsCommand = "dbf-fields",
     .rowsCommand = "dbf-rows"},
};

static_assert(inKindOrder(kKinds));

constexpr Reading kReadings[] = {Reading::Tables, Reading::Fields, Reading::Rows};

// The operands before the rows', as probeRequest writes them.
qsizetype tableOperandCount(const KindDescription& kind, Reading reading)
{
    if (kind.store == TableStore::FileInFolder)
        return 2;
    return reading == Reading::Tables ? 1 : 2;
}

std::optional<int> sheetNumber(const QString& text)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok || number < 1 || text != QString::number(number))
        return std::nullopt;
    return number;
}

std::optional<ProbeReading> readingOf(const KindDescription& kind, Reading reading,
                                      const QStringList& operands)
{
    const qsizetype count = tableOperandCount(kind, reading);
    if (operands.size() < count)
        return std::nullopt;
    ProbeReading probeReading{&kind, reading, {kind.kind, operands[0], {}, {}}, {}, {}};
    const QStringList rest = operands.sliced(count);
    if (reading == Reading::Rows) {
        const std::optional<probeprotocol::RowsOperands> rows =
            probeprotocol::decodeRowsOperands(rest);
        if (!rows)
            return std::nullopt;
        probeReading.rows = *rows;
    } else if (!rest.isEmpty()) {
        return std::nullopt;
    }
    if (kind.store == TableStore::FileInFolder) {
        probeReading.source.tableFile = operands[1];
        probeReading.table = {1, operands[1]};
    } else if (reading != Reading::Tables && kind.store == TableStore::Named) {
        probeReading.table.name = operands[1];
    } else if (reading != Reading::Tables) {
        const std::optional<int> sheet = sheetNumber(operands[1]);
        if (!sheet)
            return std::nullopt;
        probeReading.table.number = *sheet;
    }
    return probeReading;
}

} // namespace

const char* KindDescription::command(Reading reading) const
{
    switch (reading) {
    case Reading::Tables:
        return tablesCommand;
    case Reading::Fields:
        return fieldsCommand;
    case Reading::Rows:
        break;
    }
    return rowsCommand;
}

std::span<const KindDescription> kinds()
{
    return kKinds;
}

const KindDescription& describe(SourceKind kind)
{
    return kKinds[std::size_t(kind)];
}

probeprotocol::Request probeRequest(Reading reading, const Source& source, const TableRef& table,
                                    const probeprotocol::RowsOperands& rows)
{
    const KindDescription& kind = describe(source.kind);
    probeprotocol::Request request{QString::fromLatin1(kind.command(reading)),
                                   {source.path},
                                   kind.password ? source.password : QString()};
    if (kind.store == TableStore::FileInFolder)
        request.operands.append(source.tableFile);
    else if (reading != Reading::Tables && kind.store == TableStore::Named)
        request.operands.append(table.name);
    else if (reading != Reading::Tables)
        request.operands.append(QString::number(table.number));
    if (reading == Reading::Rows)
        request.operands += probeprotocol::encodeRowsOperands(rows);
    return request;
}

std::optional<ProbeReading> probeReadingOf(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return std::nullopt;
    for (const KindDescription& kind : kKinds) {
        for (const Reading reading : kReadings) {
            const char* command = kind.command(reading);
            if (command && arguments.front() == QLatin1StringView(command))
                return readingOf(kind, reading, arguments.sliced(1));
        }
    }
    return std::nullopt;
}

probeprotocol::Answer answerOf(const KindDescription& kind, Reading reading)
{
    return reading == Reading::Tables ? Answer::Tables : kind.fieldsAnswer;
}

} // namespace lumacard

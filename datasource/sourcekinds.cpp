/*
 * Describes the kinds of source in one table and translates between a reading and the probe's
 * command line. probeRequest() writes a command and its operands, and probeReadingOf() parses such
 * arguments back, so the two must agree on the order: source path, table if any, then the operands
 * of the rows. A compound reading wraps the command of its base reading and adds a row limit. The
 * remaining functions tell what answer a reading brings and how many of its cells count as fields.
 */
#include "datasource/sourcekinds.h"

#include "datasource/sourcereader.h"
#include "settings/blanks.h"

namespace lumacard {

namespace {

using probeprotocol::Answer;

// Jet 4.0 reads neither Access 2007's own files nor Excel 2007's.
constexpr FileExtension kAccessFiles[] = {{u"mdb"},
                                          {.name = u"accdb", .captureProgramReads = false}};
constexpr FileExtension kWorkbookFiles[] = {{u"xls"}};
constexpr FileExtension kTextFiles[] = {{u"csv"}, {u"txt", true}};
constexpr FileExtension kDBaseFiles[] = {{u"dbf"}};
constexpr FileExtension kOpenXmlWorkbookFiles[] = {{.name = u"xlsx", .captureProgramReads = false}};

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
    {.kind = SourceKind::OpenXmlWorkbook,
     .extensions = kOpenXmlWorkbookFiles,
     .store = TableStore::Numbered,
     .missingFile = u"找不到工作簿文件。",
     .tablesCommand = "xlsx-tables",
     .fieldsCommand = "xlsx-header-row",
     .rowsCommand = "xlsx-rows",
     .fieldsAnswer = Answer::HeaderRow},
};

// describe() uses the enum's value as an index into kKinds, so a row out of place would give
// another kind's description.
static_assert(inKindOrder(kKinds));

// The readings with a command of their own in each kind's row. Compound ones are left out, as
// KindDescription::command() gives nullptr for them.
constexpr Reading kReadings[] = {Reading::Tables, Reading::Fields, Reading::Rows};

// The readings of several parts, and the reading whose command and operands they take.
struct Compound
{
    Reading reading;
    Reading base;
    QLatin1StringView command;
};
constexpr Compound kCompounds[] = {
    {Reading::Preview, Reading::Fields, QLatin1StringView("preview")},
    {Reading::Overview, Reading::Tables, QLatin1StringView("overview")}};

const Compound* compoundOf(Reading reading)
{
    for (const Compound& compound : kCompounds) {
        if (compound.reading == reading)
            return &compound;
    }
    return nullptr;
}

// The operand after the source's path that names the table, if any.
enum class TableOperand { None, File, Name, Number };

// The folder test comes first because the file is part of such a source, whatever the reading. For
// the other kinds a listing needs no table, and the rest name it by name or by number.
TableOperand tableOperand(const KindDescription& kind, Reading reading)
{
    if (kind.store == TableStore::FileInFolder)
        return TableOperand::File;
    if (reading == Reading::Tables)
        return TableOperand::None;
    return kind.store == TableStore::Named ? TableOperand::Name : TableOperand::Number;
}

std::optional<int> sheetNumber(const QString& text)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    // Only the form that probeRequest() writes is accepted: "02" and "+2" both parse as 2 but do
    // not come back as the same text. Numbers count from 1, so 0 is refused.
    if (!ok || number < 1 || text != QString::number(number))
        return std::nullopt;
    return number;
}

std::optional<qint64> rowLimit(const QString& text)
{
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    // As in sheetNumber(), only the plain form of a number from 1 up passes, here in 64 bits.
    if (!ok || number < 1 || text != QString::number(number))
        return std::nullopt;
    return number;
}

std::optional<ProbeReading> readingOf(const KindDescription& kind, Reading reading,
                                      const QStringList& operands)
{
    const TableOperand named = tableOperand(kind, reading);
    // The source's path always comes first, so a reading has one leading operand without a table
    // and two with one.
    const qsizetype count = named == TableOperand::None ? 1 : 2;
    if (operands.size() < count)
        return std::nullopt;
    // The password stays empty: probeRequest() carries it outside the operands, so it cannot be
    // recovered from them.
    ProbeReading probeReading{&kind, reading, {kind.kind, operands[0], {}, {}}, {}, {}};
    switch (named) {
    case TableOperand::None:
        break;
    case TableOperand::File:
        probeReading.source.tableFile = operands[1];
        // The file goes into both the source and the table reference; as the only table of its
        // source it gets number 1.
        probeReading.table = {1, operands[1]};
        break;
    case TableOperand::Name:
        probeReading.table.name = operands[1];
        break;
    case TableOperand::Number:
        if (const std::optional<int> sheet = sheetNumber(operands[1]))
            probeReading.table.number = *sheet;
        else
            return std::nullopt;
        break;
    }
    const QStringList rest = operands.sliced(count);
    // Operands left over make the whole command invalid, except for a rows reading, where they
    // must decode as its row operands.
    if (reading != Reading::Rows)
        return rest.isEmpty() ? std::optional(probeReading) : std::nullopt;
    const std::optional<probeprotocol::RowsOperands> rows = probeprotocol::decodeRowsOperands(rest);
    if (!rows)
        return std::nullopt;
    probeReading.rows = *rows;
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
        return rowsCommand;
    case Reading::Preview:
    case Reading::Overview:
        break;
    }
    // Compound readings have no command in the kind's row; probeRequest() handles them before it
    // asks for one.
    return nullptr;
}

std::span<const KindDescription> kinds()
{
    return kKinds;
}

const KindDescription& describe(SourceKind kind)
{
    return kKinds[std::size_t(kind)];
}

// Gives the extensions with their dot, such as ".mdb" and ".csv"; "accdb" and "xlsx" are marked as
// not read and are left out.
QStringList captureProgramExtensions()
{
    QStringList extensions;
    for (const KindDescription& kind : kKinds) {
        for (const FileExtension& extension : kind.extensions) {
            if (extension.captureProgramReads)
                extensions.append(u'.' + extension.name.toString());
        }
    }
    return extensions;
}

probeprotocol::Request probeRequest(Reading reading, const Source& source, const TableRef& table,
                                    const probeprotocol::RowsOperands& rows)
{
    const KindDescription& kind = describe(source.kind);
    // Previewing sheet 2 of a.xls with a limit of 20 gives the command "preview" with the operands
    // "xls-header-row", "a.xls", "2", "20". The base is never compound itself, so the call goes
    // one level deep.
    if (const Compound* compound = compoundOf(reading)) {
        probeprotocol::Request request = probeRequest(compound->base, source, table);
        // The base's command must move into the operands before it is overwritten below.
        request.operands.prepend(request.command);
        request.operands.append(QString::number(rows.limit));
        request.command = compound->command;
        return request;
    }
    // The password is passed on only for a kind that takes one, even if the source holds some text
    // there.
    probeprotocol::Request request{QString::fromLatin1(kind.command(reading)),
                                   {source.path},
                                   kind.password ? source.password : QString()};
    switch (tableOperand(kind, reading)) {
    case TableOperand::None:
        break;
    case TableOperand::File:
        request.operands.append(source.tableFile);
        break;
    case TableOperand::Name:
        request.operands.append(table.name);
        break;
    case TableOperand::Number:
        request.operands.append(QString::number(table.number));
        break;
    }
    if (reading == Reading::Rows)
        request.operands += probeprotocol::encodeRowsOperands(rows);
    return request;
}

std::optional<ProbeReading> probeReadingOf(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return std::nullopt;
    for (const Compound& compound : kCompounds) {
        if (arguments.front() != compound.command)
            continue;
        std::optional<qint64> limit;
        // A compound command has at least its own name, the base's command and the limit.
        if (arguments.size() >= 3)
            limit = rowLimit(arguments.back());
        // Drops the first and the last argument and parses what is between as a command of its
        // own. From "preview", "xls-header-row", "a.xls", "2", "20" the middle three remain.
        std::optional<ProbeReading> reading =
            limit ? probeReadingOf(arguments.sliced(1, arguments.size() - 2)) : std::nullopt;
        // The inner command must be the base of this compound: "preview" around "xls-tables" is
        // refused, and so is one compound inside another.
        if (!reading || reading->reading != compound.base ||
            (compound.reading == Reading::Overview && !reading->kind->tablesCommand))
            return std::nullopt;
        reading->reading = compound.reading;
        // limit has a value here, because without one `reading` would be empty and already
        // refused.
        reading->rows.limit = *limit;
        return reading;
    }
    // The command's name alone settles both the kind and the reading. Once it matches, operands
    // that do not fit give no reading, and no further kind is tried.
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

QStringList fieldNamesOf(const KindDescription& kind, const QStringList& answered)
{
    // Other kinds answer with the field names themselves, which are passed on unchanged.
    if (kind.fieldsAnswer != Answer::HeaderRow)
        return answered;
    QStringList fields;
    for (const QString& cell : answered) {
        // A header row ends at its first blank cell, even if more cells follow: "Name", "City",
        // "", "Note" gives two fields. It also ends at kMaxHeaderFields.
        if (fields.size() == kMaxHeaderFields || blanks::isAllBlank(cell, blanks::kHeaderCell))
            break;
        fields.append(cell);
    }
    return fields;
}

qsizetype previewColumns(const KindDescription& kind, const QStringList& answered)
{
    // The columns follow the trimmed field names, not the cells answered, and go no further than
    // kMaxRowFields.
    return std::min(fieldNamesOf(kind, answered).size(), kMaxRowFields);
}

probeprotocol::AnswerShape answerShape(const KindDescription& kind, Reading reading,
                                       qsizetype columns)
{
    probeprotocol::AnswerShape shape;
    shape.tables = reading == Reading::Tables || reading == Reading::Overview;
    if (reading == Reading::Fields || reading == Reading::Preview || reading == Reading::Overview)
        shape.fields = kind.fieldsAnswer;
    shape.rows =
        reading == Reading::Rows || reading == Reading::Preview || reading == Reading::Overview;
    shape.columns = columns;
    // When names and rows come in one answer, the number of columns is known only once the names
    // have arrived, so it is worked out from them at that point. The function holds `kind` by
    // reference: the description must outlive the shape, as the rows of kKinds do.
    if (shape.fields && shape.rows)
        shape.columnsOf = [&kind](const QStringList& names) { return previewColumns(kind, names); };
    return shape;
}

} // namespace lumacard

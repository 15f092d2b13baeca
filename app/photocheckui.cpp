// The check on OK: the numbers, whether the capture program reads the database file, the
// chosen fields and the rows of the chosen table, read once; what would go wrong on the photo day
// is shown before saving.

#include "app/photocheckui.h"

#include "app/backgroundwork.h"
#include "app/databaseui.h"
#include "app/dialogs.h"
#include "app/fieldboxes.h"
#include "mapping/capturefile.h"
#include "mapping/findingstext.h"

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {

constexpr auto kCheckTitle = u"拍照前检查";
const QStringList& checkButtons()
{
    static const QStringList buttons{u"仍然保存(&S)"_s, u"返回修改"_s};
    return buttons;
}
constexpr int kSaveAnyway = 0;
constexpr int kGoBack = 1;

WorkLabel checkLabel(const Source& source)
{
    return {u"正在检查数据表"_s, sourceFile(source), ProgressUnit::Rows};
}

// The table whose fields the page shows; without one (the stored database, not read in this
// run), the check finds the table of the named database that holds the chosen fields.
mapping::CheckTarget checkTarget(const DatabaseChoice* choice, const QString& path, PathStyle style)
{
    mapping::CheckTarget target;
    if (!choice) {
        target.source = sourceForFile(path, style);
        return target;
    }
    target.source = choice->source;
    target.tableList = choice->tableList;
    if (choice->shown) {
        target.table = choice->shown->table;
        target.fieldList = choice->fieldList();
    }
    return target;
}

} // namespace

mapping::PhotoNameFields photoNameFields(const SettingsValues& values)
{
    mapping::PhotoNameFields fields;
    for (const FieldBox& box : kFieldBoxes) {
        const QString& chosen = value(values, box.key);
        switch (box.role) {
        case FieldRole::Search:
            fields.searchFields.append(chosen);
            break;
        case FieldRole::PhotoNamePart1:
            fields.namePart1 = chosen;
            break;
        case FieldRole::PhotoNamePart2:
            fields.namePart2 = chosen;
            break;
        case FieldRole::Folder:
            fields.folder = chosen;
            break;
        case FieldRole::Display:
        case FieldRole::Mark:
            break;
        }
    }
    return fields;
}

mapping::CheckInput checkInput(const SettingsValues& values)
{
    mapping::CheckInput input{{}, photoNameFields(values)};
    for (const FieldBox& box : kFieldBoxes)
        input.fields.append({box.roleText.toString(), value(values, box.key)});
    return input;
}

PhotoCheckUi::PhotoCheckUi(Dialogs& dialogs, BackgroundWork& work, const SourceReader& reader,
                           const DatabaseUi& database, ProgramFolder folder)
    : m_dialogs(dialogs), m_work(work), m_reader(reader), m_database(database),
      m_folder(std::move(folder))
{
}

bool PhotoCheckUi::accepts(const SettingsValues& values)
{
    mapping::CheckFindings findings;
    findings.numbers = mapping::checkNumbers(values);
    if (const QString& database = value(values, SettingKey::DbName); !database.isEmpty()) {
        const QString path = m_folder.databasePath(database);
        findings.unreadableFile = mapping::captureFileFinding(path);
        const mapping::CheckTarget target =
            checkTarget(m_database.choiceInBox(), path, m_folder.style);
        const mapping::CheckInput input = checkInput(values);
        auto checked = m_work.run(checkLabel(target.source), [&](const ReadingControl& control) {
            findings.misreadEncoding = mapping::captureEncodingFinding(path);
            return mapping::checkDatabase(m_reader, target, input, control);
        });
        // Cancelled, or refused while another reading runs: nothing was checked, nothing is
        // saved.
        if (!checked.done())
            return false;
        findings.database = std::move(*checked.value);
    }
    if (!mapping::findingsDialogWanted(findings))
        return true;
    const int pressed =
        m_dialogs.ask(mapping::findingsText(findings), QString::fromUtf16(kCheckTitle),
                      checkButtons(), kGoBack, kGoBack);
    return pressed == kSaveAnyway;
}

} // namespace lumacard

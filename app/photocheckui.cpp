// The check of photo names on OK: the rows of the chosen table are read once, and what
// would go wrong with the photo files is shown before saving.

#include "app/photocheckui.h"

#include "app/backgroundwork.h"
#include "app/databaseui.h"
#include "app/dialogs.h"
#include "app/fieldboxes.h"
#include "mapping/capturefile.h"
#include "mapping/photonamereading.h"

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {

constexpr auto kCheckTitle = u"照片名检查";
const QStringList& checkButtons()
{
    static const QStringList buttons{u"仍然保存(&S)"_s, u"返回修改"_s};
    return buttons;
}
constexpr int kSaveAnyway = 0;
constexpr int kGoBack = 1;

WorkLabel checkLabel(const Source& source)
{
    return {u"正在检查照片名"_s, sourceFile(source), ProgressUnit::Rows};
}

// The table whose fields the page shows; without one (the stored database, not read in this
// run), the first table of the named database that holds the chosen fields.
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

PhotoCheckUi::PhotoCheckUi(Dialogs& dialogs, BackgroundWork& work, const SourceReader& reader,
                           const DatabaseUi& database, ProgramFolder folder)
    : m_dialogs(dialogs), m_work(work), m_reader(reader), m_database(database),
      m_folder(std::move(folder))
{
}

bool PhotoCheckUi::accepts(const SettingsValues& values)
{
    const QString& database = value(values, SettingKey::DbName);
    if (database.isEmpty())
        return true;
    const QString path = m_folder.databasePath(database);
    QStringList findings;
    if (QString unreadable = mapping::captureFileFinding(path); !unreadable.isEmpty())
        findings.append(std::move(unreadable));

    const mapping::PhotoNameFields fields = photoNameFields(values);
    if (mapping::photoNameCheckWanted(fields)) {
        const mapping::CheckTarget target =
            checkTarget(m_database.choiceInBox(), path, m_folder.style);
        const auto checked =
            m_work.run(checkLabel(target.source), [&](const ReadingControl& control) {
                return mapping::checkPhotoNames(m_reader, target, fields, control);
            });
        // Cancelled, or refused while another reading runs: nothing was checked, nothing is
        // saved.
        if (!checked.done())
            return false;
        const mapping::CheckOutcome& outcome = *checked.value;
        if (mapping::findingsDialogWanted(outcome.findings, outcome.readFailure))
            findings.append(mapping::findingsText(outcome.findings, outcome.readFailure));
    }
    if (findings.isEmpty())
        return true;
    const int pressed = m_dialogs.ask(findings.join(u"\n\n"_s), QString::fromUtf16(kCheckTitle),
                                      checkButtons(), kGoBack, kGoBack);
    return pressed == kSaveAnyway;
}

} // namespace lumacard

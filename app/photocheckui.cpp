// The check of photo names on OK: the rows of the chosen table are read once, and what
// would go wrong with the photo files is shown before saving.

#include "app/controller.h"

#include "app/dialogs.h"
#include "mapping/photonamereading.h"
#include "settings/text.h"

#include <QComboBox>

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

} // namespace

bool Controller::photoNamesAccepted()
{
    // 组合框1 to 组合框3 search, 组合框4 and 组合框5 name the photo, 组合框6 its folder.
    mapping::PhotoNameFields fields{
        fieldBox(4)->currentText(), fieldBox(5)->currentText(), fieldBox(6)->currentText(), {}};
    for (int i = 1; i <= 3; ++i)
        fields.searchFields.append(fieldBox(i)->currentText());
    const QString name = control<FileNameEdit>(names::kDatabaseBox)->fileName();
    if (!mapping::photoNameCheckWanted(fields) || trimBlanks(name).isEmpty())
        return true;

    // The table whose fields the page shows; without one (the stored database, not read in
    // this run), the first table of the named database that holds the chosen fields.
    mapping::CheckTarget target;
    if (m_sourceChosenFor == name && !m_source.source.path.isEmpty()) {
        target.source = m_source.source;
        target.tableList = m_source.tableList;
        const int k = m_source.shownTable;
        if (k >= 1 && k <= m_source.tableList.size()) {
            target.table = TableRef{k, m_source.tableList.at(k - 1)};
            target.fieldList = m_source.fieldList;
        }
    } else {
        target.source = sourceForFile(databasePath(name), m_style);
    }

    const auto reader = m_window.sourceReader();
    const auto outcome = m_work.run(checkLabel(target.source), [&](const ReadingControl& control) {
        return mapping::checkPhotoNames(*reader, target, fields, control);
    });
    if (!outcome)
        return false;
    if (!mapping::findingsDialogWanted(outcome->findings, outcome->readFailure))
        return true;
    const int pressed =
        m_dialogs.ask(mapping::findingsText(outcome->findings, outcome->readFailure),
                      QString::fromUtf16(kCheckTitle), checkButtons(), kGoBack, kGoBack);
    return pressed == kSaveAnyway;
}

} // namespace lumacard

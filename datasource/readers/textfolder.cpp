#include "datasource/readers/textfolder.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace lumacard::readers {

bool isPlainFileName(const QString& fileName)
{
    return !fileName.isEmpty() && fileName != u"."_s && fileName != u".."_s &&
           !fileName.contains(u'/') && !fileName.contains(u'\\') && !fileName.contains(QChar(0));
}

QString findInFolder(const QString& folder, const QString& fileName)
{
    if (!isPlainFileName(fileName))
        return {};
    const QDir dir(folder);
    const QFileInfo exact(dir, fileName);
    if (exact.isFile())
        return exact.absoluteFilePath();
    const QStringList entries =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.absoluteFilePath(entry);
    }
    return {};
}

} // namespace lumacard::readers

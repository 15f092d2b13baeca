#include "datasource/readers/textfolder.h"

#include <QDir>
#include <QDirIterator>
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
#ifdef Q_OS_WIN
    // The file system already ignores letter case.
    return {};
#else
    // Of the names that differ only in letter case, the first in name order. The folder is
    // walked once, unsorted: it may also hold thousands of photos.
    QString found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QString name = it.nextFileInfo().fileName();
        if (name.compare(fileName, Qt::CaseInsensitive) == 0 && (found.isEmpty() || name < found))
            found = name;
    }
    return found.isEmpty() ? QString() : dir.absoluteFilePath(found);
#endif
}

} // namespace lumacard::readers

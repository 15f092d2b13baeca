/*
 * Maps a file's extension to the kind of database it is and builds the matching Source, without
 * opening the file.
 */
#include "datasource/source.h"

using namespace Qt::StringLiterals;

namespace lumacard {

FileKind fileKindOf(const QString& path)
{
    const QString extension = kindOf(path);
    if (extension == u"mdb")
        return {SourceKind::Access, false};
    if (extension == u"csv")
        return {SourceKind::TextFolder, false};
    if (extension == u"txt")
        return {SourceKind::TextFolder, true};
    if (extension == u"dbf")
        return {SourceKind::DBaseFolder, false};
    return {SourceKind::Workbook, false};
}

Source sourceForFile(const QString& path, PathStyle style)
{
    Source source;
    source.kind = fileKindOf(path).source;
    if (isFolderKind(source.kind)) {
        source.path = folderOf(path, style);
        source.tableFile = fileNameOf(path, style);
    } else {
        source.path = path;
    }
    return source;
}

} // namespace lumacard

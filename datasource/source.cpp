/*
 * Works out from a file's extension which kind of source it is, and builds the Source that the
 * readings take.
 */
#include "datasource/source.h"

#include "datasource/sourcekinds.h"

namespace lumacard {

bool isFolderKind(SourceKind kind)
{
    return describe(kind).store == TableStore::FileInFolder;
}

FileKind fileKindOf(const QString& path)
{
    const QString extension = kindOf(path);
    for (const KindDescription& kind : kinds()) {
        for (const FileExtension& known : kind.extensions) {
            // An exact comparison: kindOf() has to give the extension as the table writes it, in
            // lower case and without a dot.
            if (extension == known.name)
                return {kind.kind, known.alwaysCorrected, known.captureProgramReads};
        }
    }
    return {SourceKind::Workbook, false, true};
}

Source sourceForFile(const QString& path, PathStyle style)
{
    Source source;
    source.kind = fileKindOf(path).source;
    // A path ending in people.csv becomes its folder plus the table file "people.csv";
    // sourceFile() joins the two again.
    if (isFolderKind(source.kind)) {
        source.path = folderOf(path, style);
        source.tableFile = fileNameOf(path, style);
    } else {
        source.path = path;
    }
    return source;
}

} // namespace lumacard

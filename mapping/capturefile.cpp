#include "mapping/capturefile.h"

#include "datasource/source.h"
#include "datasource/sourcekinds.h"

using namespace Qt::StringLiterals;

namespace lumacard::mapping {

bool captureProgramReads(const QString& path)
{
    return fileKindOf(path).captureProgramReads;
}

QString captureCannotReadText(const QString& path)
{
    return u"拍照程序不能读取 .%1 文件：它的驱动程序只能读取 %2 文件（Excel 工作簿只到 97-2003 "
           u"格式）。"_s.arg(kindOf(path), captureProgramExtensions().join(u"、"_s));
}

QString captureFileFinding(const QString& path)
{
    if (path.isEmpty() || captureProgramReads(path))
        return {};
    return captureCannotReadText(path) +
           u"\n请在“搜索与显示设置”页中把选中的表另存为 .csv 文件，拍照程序就能读取它了。"_s;
}

} // namespace lumacard::mapping

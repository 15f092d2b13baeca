#include "app/mainwindow.h"

#include "app/datacomponent.h"
#include "app/formfonts.h"
#include "app/formtable.h"
#include "datasource/probesourcereader.h"

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {
// The form is laid out for an outer size of 669 x 554 on Windows. Window frames differ
// between systems, so the client area is fixed instead: the tab control (left 8, top 0,
// 656 x 512) with a margin of 8 pixels at its right and its bottom.
constexpr QSize kClientSize{672, 520};
constexpr QPoint kPosition{50, 50};
constexpr int kDefaultFontPixels = 12;
} // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(u"lumacard.ini设置程序"_s);
    setFont(formFont(kDefaultFontPixels));
    buildForm(*this);
    // The data components belong to the window as its dialogs do.
    const auto reader = std::make_shared<const ProbeSourceReader>();
    for (const QString& name : {u"数据库连接1"_s, u"记录集1"_s, u"Excel程序1"_s, u"Excel工作簿1"_s})
        (new DataComponent(reader, this))->setObjectName(name);
    setFixedSize(kClientSize);
    move(kPosition);
}

void MainWindow::setDialogs(Dialogs* dialogs)
{
    control<FileNameEdit>(u"文件名编辑框_数据库位置"_s)->setDialogs(dialogs);
}

std::shared_ptr<const SourceReader> MainWindow::sourceReader() const
{
    return control<DataComponent>(u"数据库连接1"_s)->reader();
}

void MainWindow::setSourceReader(std::shared_ptr<const SourceReader> reader)
{
    for (DataComponent* component : findChildren<DataComponent*>(Qt::FindDirectChildrenOnly))
        component->setReader(reader);
}

} // namespace lumacard

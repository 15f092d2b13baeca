#include "app/mainwindow.h"

#include "app/formfonts.h"
#include "app/formtable.h"
#include "datasource/excel.h"
#include "datasource/odbc.h"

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
    (new DatabaseConnection(this))->setObjectName(u"数据库连接1"_s);
    (new Recordset(this))->setObjectName(u"记录集1"_s);
    (new ExcelApplication(this))->setObjectName(u"Excel程序1"_s);
    (new ExcelWorkbook(this))->setObjectName(u"Excel工作簿1"_s);
    setFixedSize(kClientSize);
    move(kPosition);
}

void MainWindow::setDialogs(Dialogs* dialogs)
{
    control<FileNameEdit>(u"文件名编辑框_数据库位置"_s)->setDialogs(dialogs);
}

} // namespace lumacard

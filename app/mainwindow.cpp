#include "app/mainwindow.h"

#include "app/formfonts.h"
#include "app/formtable.h"

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {
constexpr int kDefaultFontPixels = 12;
} // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(u"lumacard.ini设置程序"_s);
    setFont(formFont(kDefaultFontPixels));
    buildForm(*this, [this] { buildSearchPage(); });
    setFixedSize(kClientSize);
    move(kPosition);
}

void MainWindow::setDialogs(Dialogs* dialogs)
{
    control<FileNameEdit>(names::kDatabaseBox)->setDialogs(dialogs);
}

void MainWindow::buildSearchPage()
{
    if (m_searchPageBuilt)
        return;
    m_searchPageBuilt = true;
    lumacard::buildSearchPage(*this);
    emit searchPageBuilt();
}

void MainWindow::whenSearchPageBuilt(QObject* context, const std::function<void()>& bind)
{
    if (m_searchPageBuilt)
        bind();
    else
        connect(this, &MainWindow::searchPageBuilt, context, bind, Qt::SingleShotConnection);
}

bool MainWindow::completeForm() const
{
    if (m_searchPageBuilt)
        return false;
    // Building the page is no change that a reader of the window could tell: its controls
    // are there as if they had been from the start.
    const_cast<MainWindow*>(this)->buildSearchPage();
    return true;
}

} // namespace lumacard

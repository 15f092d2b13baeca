#pragma once

#include "app/controlnames.h"
#include "app/dialogcomponents.h"
#include "app/editbox.h"
#include "app/filenameedit.h"
#include "app/markmarker.h"
#include "app/resultpanel.h"

#include <QWidget>

#include <functional>

namespace lumacard {

class Dialogs;

// The program's one window: a tab control with the basic settings page and the search and
// display page, every control at a fixed place and addressed by its object name.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    // The form is laid out for an outer size of 669 x 554 on Windows. Window frames differ
    // between systems, so the client area is fixed instead: the tab control (left 8, top 0,
    // 656 x 512) with a margin of 8 pixels at its right and its bottom.
    static constexpr QSize kClientSize{672, 520};
    // Where the window's frame goes on the screen.
    static constexpr QPoint kPosition{50, 50};

    explicit MainWindow(QWidget* parent = nullptr);

    // The control of that name (app/controlnames.h); a name that is not in the window, or a
    // control of another type, stops the program. Looking up a control of the search page
    // builds that page if it is not built yet.
    template <class T> T* control(QStringView objectName) const
    {
        T* found = findChild<T*>(objectName.toString());
        if (!found && completeForm())
            found = findChild<T*>(objectName.toString());
        if (!found)
            qFatal("MainWindow: no %s named %s", T::staticMetaObject.className(),
                   qUtf8Printable(objectName.toString()));
        return found;
    }

    // The dialogs that the browse button of the database box opens.
    void setDialogs(Dialogs* dialogs);

    // The first paint shows the basic settings page only, so the search page's controls are
    // built when that page is first shown, or when one of them is looked up, or here.
    void buildSearchPage();
    bool isSearchPageBuilt() const { return m_searchPageBuilt; }
    // Calls bind once the search page's controls exist: now, or when the page is built (for
    // as long as context lives).
    void whenSearchPageBuilt(QObject* context, const std::function<void()>& bind);

signals:
    // The search page's controls exist now (emitted once).
    void searchPageBuilt();

private:
    // Builds the search page if it is not built; whether it did.
    bool completeForm() const;

    bool m_searchPageBuilt = false;
};

} // namespace lumacard

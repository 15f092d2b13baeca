#pragma once

#include "app/controlnames.h"
#include "app/dialogcomponents.h"
#include "app/editbox.h"
#include "app/filenameedit.h"
#include "app/markmarker.h"
#include "app/resultpanel.h"

#include <QWidget>

#include <memory>

namespace lumacard {

class Dialogs;
class SourceReader;

// The program's one window: a tab control with the basic settings page and the search and
// display page, every control at a fixed place and addressed by its object name.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);

    // The control of that name (app/controlnames.h); a name that is not in the window, or a
    // control of another type, stops the program.
    template <class T> T* control(QStringView objectName) const
    {
        T* found = findChild<T*>(objectName.toString());
        if (!found)
            qFatal("MainWindow: no %s named %s", T::staticMetaObject.className(),
                   qUtf8Printable(objectName.toString()));
        return found;
    }

    // The dialogs that the browse button of the database box opens.
    void setDialogs(Dialogs* dialogs);

    // What the data components read databases with; the probe reader unless replaced.
    std::shared_ptr<const SourceReader> sourceReader() const;
    void setSourceReader(std::shared_ptr<const SourceReader> reader);
};

} // namespace lumacard

#pragma once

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

    template <class T> T* control(const QString& objectName) const
    {
        T* found = findChild<T*>(objectName);
        Q_ASSERT_X(found, "MainWindow::control", qPrintable(objectName));
        return found;
    }

    // The dialogs that the browse button of the database box opens.
    void setDialogs(Dialogs* dialogs);

    // What the data components read databases with; the probe reader unless replaced.
    std::shared_ptr<const SourceReader> sourceReader() const;
    void setSourceReader(std::shared_ptr<const SourceReader> reader);
};

} // namespace lumacard

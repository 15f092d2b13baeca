#include "app/controller.h"
#include "app/mainwindow.h"
#include "app/qtdialogs.h"
#include "settings/paths.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);

    // The window speaks Chinese whatever the system's language is; Qt's own texts (the
    // buttons of its dialogs, the menus of the edit boxes) follow when their translation
    // is installed, beside the program (as a Windows deployment puts it) or with Qt.
    QTranslator qtTexts;
    for (const QString& folder : {QCoreApplication::applicationDirPath() + u"/translations"_s,
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
        if (qtTexts.load(u"qtbase_zh_CN"_s, folder)) {
            app.installTranslator(&qtTexts);
            break;
        }
    }

    lumacard::MainWindow window;
    lumacard::QtDialogs dialogs(&window);
    lumacard::Controller controller(window, dialogs, lumacard::programDirectory());
    controller.start();
    window.show();
    return app.exec();
}

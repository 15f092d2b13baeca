#include "app/formtable.h"
#include "app/handlers.h"
#include "app/mainwindow.h"
#include "app/pictures.h"
#include "app/qtdialogs.h"
#include "app/windowscale.h"
#include "datasource/probesourcereader.h"
#include "settings/paths.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#ifdef LUMACARD_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>

#include <thread>
#endif

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
#ifdef LUMACARD_HAVE_FONTCONFIG
    // Fontconfig reads its configuration when the window asks for its first font, which
    // costs milliseconds of the start-up; read beside Qt's own start, it is ready by then.
    std::thread fontConfiguration([] { FcInit(); });
#endif
    lumacard::ScaledApplication scaled(argc, argv, lumacard::MainWindow::kClientSize,
                                       lumacard::MainWindow::kPosition);
    QApplication& app = scaled.application();
    lumacard::preparePictures(lumacard::basicPagePictures());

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

#ifdef LUMACARD_HAVE_FONTCONFIG
    fontConfiguration.join();
#endif
    const lumacard::ProbeSourceReader reader{};
    lumacard::MainWindow window;
    window.move(scaled.windowPosition());
    lumacard::QtDialogs dialogs(&window);
    lumacard::Handlers handlers(window, dialogs, reader, {lumacard::programDirectory()});
    handlers.start();
    window.show();
    return app.exec();
}

#include "app/elevatedsaver.h"
#include "app/formtable.h"
#include "app/handlers.h"
#include "app/mainwindow.h"
#include "app/pictures.h"
#include "app/qtdialogs.h"
#include "app/windowscale.h"
#include "datasource/probesourcereader.h"
#include "settings/elevatedwriter.h"
#include "settings/paths.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

#ifdef LUMACARD_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>

#include <thread>
#endif

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    if (lumacard::isSettingsWriterRun(argc, argv))
        return lumacard::runSettingsWriter(argc, argv);

#ifdef LUMACARD_HAVE_FONTCONFIG
    // Fontconfig reads its configuration when the window asks for its first font, which
    // costs milliseconds of the start-up; read beside Qt's own start, it is ready by then.
    std::thread fontConfiguration([] { FcInit(); });
#endif
    lumacard::ScaledApplication scaled(argc, argv, lumacard::MainWindow::kClientSize,
                                       lumacard::MainWindow::kPosition);
    QApplication& app = scaled.application();
#ifndef Q_OS_WIN
    // Windows gives the window the program file's icon, drawn from the same picture.
    QApplication::setWindowIcon(QIcon(u":/icon/lumacard-settings.ico"_s));
#endif
    lumacard::preparePictures(lumacard::basicPagePictures());

    // The window speaks Chinese whatever the system's language is; Qt's own texts (the
    // buttons of its dialogs, the menus of the edit boxes) follow when their translation
    // is installed with Qt (on Windows in the program's runtime folder, by its qt.conf).
    QTranslator qtTexts;
    if (qtTexts.load(u"qtbase_zh_CN"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTexts);

#ifdef LUMACARD_HAVE_FONTCONFIG
    fontConfiguration.join();
#endif
    const lumacard::ProbeSourceReader reader{};
    lumacard::MainWindow window;
    window.move(scaled.windowPosition());
    lumacard::QtDialogs dialogs(&window);
    const auto elevated = lumacard::systemElevatedSaver(window);
    lumacard::Handlers handlers(window, dialogs, reader,
                                lumacard::programFolderAt(lumacard::programDirectory()),
                                elevated.get());
    handlers.start();
    window.show();
    return app.exec();
}

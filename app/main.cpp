#include "app/controller.h"
#include "app/mainwindow.h"
#include "app/qtdialogs.h"
#include "settings/paths.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    lumacard::MainWindow window;
    lumacard::QtDialogs dialogs(&window);
    lumacard::Controller controller(window, dialogs, lumacard::programDirectory());
    controller.start();
    window.show();
    return app.exec();
}

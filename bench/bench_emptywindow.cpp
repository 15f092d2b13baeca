// The floor of the start-up case: a Qt Widgets program showing one empty window of the
// main window's size and place.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(672, 520);
    window.move(50, 50);
    window.show();
    return app.exec();
}

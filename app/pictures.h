#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>

namespace lumacard {

// Starts decoding these pictures compiled into the program (by file name) on a worker
// thread, so that formPicture() finds them ready instead of decoding each one on the
// window's thread while the window is built (not in the MinGW build: see pictures.cpp).
// Call once the application object exists.
void preparePictures(const QStringList& fileNames);

// One of the pictures compiled into the program, by file name ("portrait.jpg").
QPixmap formPicture(const QString& fileName);

} // namespace lumacard

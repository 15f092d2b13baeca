#pragma once

#include <QPixmap>
#include <QString>

namespace lumacard {

// One of the pictures compiled into the program, by file name ("portrait.jpg").
QPixmap formPicture(const QString& fileName);

} // namespace lumacard

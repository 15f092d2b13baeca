#pragma once

#include "settings/elevatedsave.h"

#include <QByteArrayView>

#include <memory>

class QWidget;

namespace lumacard {

// Writes the settings file of the program folder through an elevated run of the program
// (settings/elevatedsave.h); tests answer it in its place.
class ElevatedSaver
{
public:
    virtual ~ElevatedSaver() = default;
    // content: the whole new file. Returns once the writer has ended or the user declined.
    virtual ElevatedSaveResult save(QByteArrayView content) = 0;
};

// The system's elevated run of this program, with its prompt over window; null where the
// system has none.
std::unique_ptr<ElevatedSaver> systemElevatedSaver(const QWidget& window);

} // namespace lumacard

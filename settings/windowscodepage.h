#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN

#include <QByteArrayView>
#include <QString>

namespace lumacard {

// Decodes bytes of a Windows code page with the system's own tables. Each
// invalid byte or byte pair becomes one U+FFFD (the system would put '?', and
// may take the byte after a lead byte with it); nothing is dropped.
QString decodeWindowsCodePage(QByteArrayView bytes, unsigned codePage);

} // namespace lumacard

#endif

#include "app/pictures.h"

#include <QHash>
#include <QImage>

#include <future>

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {

const QString kFolder = u":/pictures/"_s;

using Pictures = QHash<QString, QImage>;

std::shared_future<Pictures>& prepared()
{
    static std::shared_future<Pictures> pictures;
    return pictures;
}

} // namespace

void preparePictures([[maybe_unused]] const QStringList& fileNames)
{
#ifdef __MINGW32__
    // MinGW's runtime may free a thread's thread_local objects before their destructors run
    // when the thread ends, and decoding leaves one in Qt (the stack its regular expressions
    // run on): the end of this worker crashed the program at start-up, more often than not.
    // Here the pictures are decoded when the window asks for them.
#else
    if (prepared().valid())
        return;
    prepared() = std::async(std::launch::async, [fileNames] {
                     Pictures pictures;
                     for (const QString& name : fileNames)
                         pictures.insert(name, QImage(kFolder + name));
                     return pictures;
                 }).share();
#endif
}

QPixmap formPicture(const QString& fileName)
{
    if (prepared().valid()) {
        const QImage image = prepared().get().value(fileName);
        if (!image.isNull())
            return QPixmap::fromImage(image);
    }
    return QPixmap(kFolder + fileName);
}

} // namespace lumacard

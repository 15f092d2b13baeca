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

void preparePictures(const QStringList& fileNames)
{
    if (prepared().valid())
        return;
    prepared() = std::async(std::launch::async, [fileNames] {
                     Pictures pictures;
                     for (const QString& name : fileNames)
                         pictures.insert(name, QImage(kFolder + name));
                     return pictures;
                 }).share();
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

// Draws the program's Windows icon, a portrait on an ID-photo blue card inside the red
// frame of the camera picture, and writes it as one .ico file holding every size:
//   lumacard-make-icon [file]      (default: lumacard-settings.ico)
// Run it with QT_QPA_PLATFORM=offscreen where no display is available.

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QImage drawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);

    // The card: ID-photo blue, lighter at the top.
    QLinearGradient blue(0, 0, 0, 64);
    blue.setColorAt(0, QColor(96, 160, 230));
    blue.setColorAt(1, QColor(40, 104, 196));
    p.setPen(QPen(QColor(24, 64, 128), size <= 24 ? 2.5 : 1.5));
    p.setBrush(blue);
    p.drawRoundedRect(QRectF(4, 2, 56, 60), 7, 7);

    // Shoulders in a dark jacket, a white collar, the head.
    QPainterPath body;
    body.moveTo(10, 61);
    body.cubicTo(10, 46, 20, 41, 32, 41);
    body.cubicTo(44, 41, 54, 46, 54, 61);
    body.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 40, 70));
    p.drawPath(body);
    QPainterPath collar;
    collar.moveTo(26, 41.5);
    collar.lineTo(32, 50);
    collar.lineTo(38, 41.5);
    collar.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(collar);
    p.setBrush(QColor(240, 204, 172));
    p.drawEllipse(QRectF(22, 14, 20, 24));
    QPainterPath hair;
    hair.moveTo(21.5, 27);
    hair.cubicTo(20, 12, 44, 12, 42.5, 27);
    hair.cubicTo(40, 19, 26, 18, 21.5, 27);
    p.setBrush(QColor(40, 30, 26));
    p.drawPath(hair);

    // The capture frame around the head, dashed as in the camera picture.
    if (size >= 32) {
        QPen frame(QColor(220, 30, 30), 2.2);
        frame.setDashPattern({2.0, 1.2});
        p.setPen(frame);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(15, 8, 34, 38));
    } else {
        p.setPen(QPen(QColor(220, 30, 30), 3));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(14, 8, 36, 38));
    }
    return image;
}

// An .ico file whose images are PNG streams, as Windows Vista and later read them.
QByteArray icoFile(const QList<QImage>& images)
{
    QList<QByteArray> pngs;
    for (const QImage& image : images) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
        pngs.append(png);
    }
    QByteArray ico;
    const auto put16 = [&ico](quint16 v) {
        const quint16 le = qToLittleEndian(v);
        ico.append(reinterpret_cast<const char*>(&le), 2);
    };
    const auto put32 = [&ico](quint32 v) {
        const quint32 le = qToLittleEndian(v);
        ico.append(reinterpret_cast<const char*>(&le), 4);
    };
    put16(0);
    put16(1); // icon
    put16(quint16(images.size()));
    quint32 offset = 6 + 16 * quint32(images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const int side = images[i].width();
        ico.append(char(side >= 256 ? 0 : side)); // 0 stands for 256
        ico.append(char(side >= 256 ? 0 : side));
        ico.append(char(0)); // no palette
        ico.append(char(0));
        put16(1);  // planes
        put16(32); // bits per pixel
        put32(quint32(pngs[i].size()));
        put32(offset);
        offset += quint32(pngs[i].size());
    }
    for (const QByteArray& png : pngs)
        ico.append(png);
    return ico;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"lumacard-settings.ico"_s;
    QList<QImage> images;
    for (int size : {16, 20, 24, 32, 40, 48, 64, 256})
        images.append(drawIcon(size));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(icoFile(images)) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("%s\n", qPrintable(path));
    return 0;
}

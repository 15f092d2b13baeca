/*
 * Keeps one pixmap and repaints it at the widget's size whenever it is replaced.
 */
#include "app/resultpanel.h"

#include <QPainter>

namespace lumacard {

ResultPanel::ResultPanel(QWidget* parent) : QWidget(parent)
{
    // Qt then skips erasing the background, so paintEvent() must cover every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ResultPanel::setPicture(const QPixmap& picture)
{
    m_picture = picture;
    update();
}

void ResultPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!m_picture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), m_picture);
    }
}

} // namespace lumacard

/*
 * Lets the label be dragged within its parent with the left button. A press records where the
 * pointer and the label were, every move places the label from those two points, and the release
 * places it a last time before reporting the drop.
 */
#include "app/markmarker.h"

#include <QMouseEvent>

namespace lumacard {

MarkMarker::MarkMarker(QWidget* parent) : QLabel(parent)
{
    setScaledContents(true);
    setCursor(Qt::PointingHandCursor);
}

void MarkMarker::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_pressedGlobal = event->globalPosition().toPoint();
    m_startPosition = pos();
    raise();
    event->accept();
}

void MarkMarker::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    follow(event->globalPosition());
    event->accept();
}

void MarkMarker::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button in mid-drag goes to QLabel and leaves the drag running.
    if (!m_dragging || event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    follow(event->globalPosition());
    m_dragging = false;
    event->accept();
    emit dropped();
}

// Global positions, because the widget itself moves under the pointer.
void MarkMarker::follow(const QPointF& globalPosition)
{
    // Pressed at (300, 200) with the label at (40, 60), a pointer at (310, 195) puts it at (50,
    // 55).
    move(m_startPosition + (globalPosition.toPoint() - m_pressedGlobal));
}

} // namespace lumacard

#pragma once

#include <QLabel>
#include <QPoint>

namespace lumacard {

// The mark marker on the result preview: it follows the mouse while the left button is
// held, without bounds (its parent clips it), and reports the drop.
class MarkMarker : public QLabel
{
    Q_OBJECT

public:
    explicit MarkMarker(QWidget* parent = nullptr);

signals:
    void dropped();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void follow(const QPointF& globalPosition);

    bool m_dragging = false;
    QPoint m_pressedGlobal;
    QPoint m_startPosition;
};

} // namespace lumacard

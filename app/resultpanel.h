#pragma once

#include <QPixmap>
#include <QWidget>

namespace lumacard {

// The scaled preview of the photo: a sample portrait stretched over the panel's current
// size on white. Its children (the mark marker) are clipped at its edges.
class ResultPanel : public QWidget
{
    Q_OBJECT

public:
    explicit ResultPanel(QWidget* parent = nullptr);

    void setPicture(const QPixmap& picture);
    QPixmap picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
};

} // namespace lumacard

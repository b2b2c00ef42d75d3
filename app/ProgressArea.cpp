#include "app/ProgressArea.h"

#include <QPainter>
#include <QPalette>
#include <QResizeEvent>

namespace tarnwick {

ProgressArea::ProgressArea(QWidget *parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setFocusPolicy(Qt::StrongFocus);
}

void ProgressArea::setScale(float left, float top, float right, float bottom) {
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
}

QPointF ProgressArea::toPixels(float x, float y) const {
    const double w = image_.width();
    const double h = image_.height();
    return {(static_cast<double>(x) - left_) / (static_cast<double>(right_) - left_) * w,
            (static_cast<double>(y) - top_) / (static_cast<double>(bottom_) - top_) * h};
}

void ProgressArea::fillRect(float x1, float y1, float x2, float y2, const QColor &colour) {
    if (image_.isNull())
        return;
    const QRectF r = QRectF(toPixels(x1, y1), toPixels(x2, y2)).normalized();
    QPainter painter(&image_);
    painter.fillRect(r, colour);
    update(contentsRect());
}

void ProgressArea::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    QImage grown(contentsRect().size(), QImage::Format_RGB32);
    grown.fill(palette().color(QPalette::Button));
    if (!image_.isNull()) {
        QPainter painter(&grown);
        painter.drawImage(0, 0, image_);
    }
    image_ = grown;
}

void ProgressArea::paintEvent(QPaintEvent *event) {
    {
        QPainter painter(this);
        painter.drawImage(contentsRect().topLeft(), image_);
    }
    QFrame::paintEvent(event);
}

} // namespace tarnwick

#pragma once

#include <QColor>
#include <QFrame>
#include <QImage>

class QLabel;

namespace tarnwick {

// A bordered drawing area with a user coordinate scale. What is drawn stays
// in a backing image, so the area shows every bar drawn since it was last
// cleared, also after it has been covered and exposed again.
class ProgressArea : public QFrame {
    Q_OBJECT
  public:
    explicit ProgressArea(QWidget *parent = nullptr);

    // The scale by the coordinates of the top-left and bottom-right corners.
    void setScale(float left, float top, float right, float bottom);
    // Fills the rectangle between two corners given in the scale.
    void fillRect(float x1, float y1, float x2, float y2, const QColor &colour);

    // What the area shows inside its border.
    const QImage &image() const { return image_; }

    // The label that shows the percentage beside the bar; a screen reader
    // reads its current caption as the bar's description and value.
    void setPercentageLabel(const QLabel *label) { percentage_ = label; }
    QString percentageText() const;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    QPointF toPixels(float x, float y) const;

    QImage image_;
    const QLabel *percentage_ = nullptr;
    float left_ = 0;
    float top_ = 0;
    float right_ = 1;
    float bottom_ = 1;
};

} // namespace tarnwick

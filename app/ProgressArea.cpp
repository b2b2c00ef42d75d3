/*
 * Paints progress into an off-screen image and copies that image to the widget on each paint, so
 * earlier drawing survives repaints. Callers choose a coordinate range with setScale and then fill
 * rectangles in it; the image is replaced whenever the widget is resized. Beside this, an
 * accessibility class presents the widget to screen readers as a progress bar and gets its number
 * from the text of an attached label.
 */
#include "app/ProgressArea.h"

#include "common/Conversions.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>

#include <string>

namespace tarnwick {
namespace {

// The bar as a screen reader sees it: a progress bar from 0 to 100 whose
// value and description are the percentage the label beside it shows now.
class AccessibleProgressArea : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit AccessibleProgressArea(ProgressArea *area)
        : QAccessibleWidget(area, QAccessible::ProgressBar) {}

    void *interface_cast(QAccessible::InterfaceType type) override {
        // The result is an untyped pointer, so the cast to the second base class has to happen
        // here for the address to be right.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description || t == QAccessible::Value) {
            // A text set explicitly on the widget wins; the percentage only fills in when there is
            // none.
            const QString own = QAccessibleWidget::text(t);
            return own.isEmpty() ? area()->percentageText() : own;
        }
        return QAccessibleWidget::text(t);
    }

    // Turns the label text into a number: "45%" loses its sign and gives 45. An empty or
    // non-numeric text gives 0.
    QVariant currentValue() const override {
        QString percentage = area()->percentageText();
        percentage.remove(QLatin1Char('%'));
        const std::string number = percentage.toStdString();
        return isNumeric(number) ? toNumber(number) : 0.0;
    }
    void setCurrentValue(const QVariant &) override {} // the run sets it, not the user
    QVariant maximumValue() const override { return 100.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.0; }

  private:
    const ProgressArea *area() const { return static_cast<const ProgressArea *>(object()); }
};

// Qt offers objects of other classes to this factory as well; null tells it to look for another
// one.
QAccessibleInterface *progressAreaAccessible(const QString &className, QObject *object) {
    if (className == QLatin1String(ProgressArea::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new AccessibleProgressArea(static_cast<ProgressArea *>(object));
    return nullptr;
}

} // namespace

ProgressArea::ProgressArea(QWidget *parent) : QFrame(parent) {
    // A function-local static runs its initialiser once, so the factory is registered with the
    // first area and not again for later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(progressAreaAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setFocusPolicy(Qt::StrongFocus);
}

QString ProgressArea::percentageText() const {
    return percentage_ ? percentage_->text() : QString();
}

// Affects later drawing only. Left must differ from right and top from bottom, since toPixels
// divides by both differences.
void ProgressArea::setScale(float left, float top, float right, float bottom) {
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
}

// Maps linearly from the scale to image pixels: with left 0, right 100 and an image 200 wide, x =
// 25 lands at 50. Top may exceed bottom, which makes y grow upwards.
QPointF ProgressArea::toPixels(float x, float y) const {
    const double w = image_.width();
    const double h = image_.height();
    return {(static_cast<double>(x) - left_) / (static_cast<double>(right_) - left_) * w,
            (static_cast<double>(y) - top_) / (static_cast<double>(bottom_) - top_) * h};
}

void ProgressArea::fillRect(float x1, float y1, float x2, float y2, const QColor &colour) {
    // No image exists before the first resize event, and drawing asked for until then is dropped.
    if (image_.isNull())
        return;
    // Corners given in reverse, or a scale that runs backwards, would make a negative width or
    // height; normalized swaps the edges.
    const QRectF r = QRectF(toPixels(x1, y1), toPixels(x2, y2)).normalized();
    QPainter painter(&image_);
    painter.fillRect(r, colour);
    update(contentsRect());
}

void ProgressArea::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    // A new image has undefined pixels, so it is filled before the old picture is copied in. The
    // copy is unscaled from the top-left corner, so a smaller area cuts it off.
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
        // The inner block ends this painter before QFrame paints its border, as a widget can have
        // only one active painter at a time.
        QPainter painter(this);
        painter.drawImage(contentsRect().topLeft(), image_);
    }
    QFrame::paintEvent(event);
}

} // namespace tarnwick

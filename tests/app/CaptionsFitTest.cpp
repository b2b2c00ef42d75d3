// Every caption fits its fixed box in the font it is drawn in, wrapping only
// where the box holds two lines; run at 96 dpi and at device pixel ratio 2.

#include "FormFixture.h"
#include "app/FormLayout.h"

#include <QFontMetrics>
#include <QPainter>
#include <QtTest>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

constexpr int wrapFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

// The box a label's caption needs when it wraps inside the label's width.
QRect neededBox(const QLabel *label) {
    const QRect inside = label->contentsRect();
    return QFontMetrics(label->font())
        .boundingRect(QRect(inside.topLeft(), QSize(inside.width(), 10000)), wrapFlags,
                      label->text());
}

// The rectangle, in the label's coordinates, that the caption's glyphs cover
// when it is drawn as the label draws it but without the label's clipping.
QRect inkBox(const QLabel *label, qreal pixelRatio) {
    const QRect inside = label->contentsRect();
    const QSize room(inside.width() + 200, inside.height() * 3);
    QImage image((QSizeF(room) * pixelRatio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(label->font());
        painter.setPen(Qt::black);
        painter.drawText(QRect(QPoint(0, 0), QSize(inside.width(), room.height())), wrapFlags,
                         label->text());
    }
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160)
                ink |= QRect(x, y, 1, 1);
    // Back to device-independent pixels, rounding outwards.
    const QRectF scaled(ink.x() / pixelRatio, ink.y() / pixelRatio, ink.width() / pixelRatio,
                        ink.height() / pixelRatio);
    return scaled.toAlignedRect().translated(inside.topLeft());
}

int lineCount(const QLabel *label) {
    return (neededBox(label).height() + QFontMetrics(label->font()).height() / 2) /
           QFontMetrics(label->font()).height();
}

} // namespace

class CaptionsFitTest : public QObject {
    Q_OBJECT
    FormFixture fx;

  private slots:
    void initTestCase() { QVERIFY(fx.open()); }

    void labelFits_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("lines");
        for (const ControlSpec &entry : mainFormControls())
            if (entry.kind == ControlKind::label) {
                const bool twoLines = std::string_view(entry.name) == "Label13" ||
                                      std::string_view(entry.name) == "lblmost";
                QTest::newRow(entry.name) << QString(entry.name) << (twoLines ? 2 : 1);
            }
    }
    void labelFits() {
        QFETCH(QString, label);
        QFETCH(int, lines);
        const auto *control = fx.control<QLabel>(qPrintable(label));
        QVERIFY(control);
        // No word is wider than the box, and no glyph reaches past its edges.
        QVERIFY(neededBox(control).width() <= control->contentsRect().width());
        const QRect ink = inkBox(control, control->devicePixelRatioF());
        QVERIFY2(control->contentsRect().contains(ink),
                 qPrintable(QString("glyphs cover %1,%2 %3x%4 of a %5x%6 box")
                                .arg(ink.x())
                                .arg(ink.y())
                                .arg(ink.width())
                                .arg(ink.height())
                                .arg(control->contentsRect().width())
                                .arg(control->contentsRect().height())));
        QCOMPARE(lineCount(control), lines);
    }

    // The wrapped captions lie in the part of their box left of the result
    // field that covers the box's right end.
    void wrappedCaptionsClearTheirField_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("field");
        QTest::newRow("Label13") << QString("Label13") << QString("txtmostprob");
        QTest::newRow("lblmost") << QString("lblmost") << QString("txtm2prob");
    }
    void wrappedCaptionsClearTheirField() {
        QFETCH(QString, label);
        QFETCH(QString, field);
        const auto *control = fx.control<QLabel>(qPrintable(label));
        const QRect needed = neededBox(control).translated(control->pos());
        QVERIFY2(needed.right() < fx.control(qPrintable(field))->x(),
                 qPrintable(QString("caption ends at %1").arg(needed.right())));
    }

    void buttonCaptionsFit_data() {
        QTest::addColumn<QString>("button");
        for (const char *name : {"Calculate", "AbortCalculation", "cmdPrint", "Quit"})
            QTest::newRow(name) << QString(name);
    }
    void buttonCaptionsFit() {
        QFETCH(QString, button);
        const auto *control = fx.control<QPushButton>(qPrintable(button));
        QVERIFY(control->sizeHint().width() <= control->width());
        QVERIFY(control->sizeHint().height() <= control->height() + 2);
    }

    // Start-up texts show whole in their fields.
    void startUpTextsFit() {
        for (QLineEdit *field : fx.form->centralWidget()->findChildren<QLineEdit *>()) {
            const int textWidth = QFontMetrics(field->font()).horizontalAdvance(field->text());
            QVERIFY2(textWidth < field->width() - 4, qPrintable(field->objectName()));
        }
    }

    // The layout keeps its size in device-independent pixels whatever the
    // pixel ratio; only the drawing gets finer.
    void layoutIndependentOfPixelRatio() {
        const QWidget *client = fx.form->centralWidget();
        QCOMPARE(client->size(),
                 QSize(twipsToPixels(clientWidthTwips), twipsToPixels(clientHeightTwips)));
        for (const ControlSpec &entry : mainFormControls())
            QCOMPARE(fx.control(entry.name)->geometry(), twipsRect(entry));
        QCOMPARE(fx.form->devicePixelRatio(), qEnvironmentVariableIntValue("QT_SCALE_FACTOR"));
        const QImage &bar = fx.control<ProgressArea>("Picture1")->image();
        QCOMPARE(bar.size(), fx.control<ProgressArea>("Picture1")->contentsRect().size());
    }
};

QTEST_MAIN(CaptionsFitTest)
#include "CaptionsFitTest.moc"

#pragma once

#include <qcustomplot.h>

#include <QFont>
#include <QPointer>
#include <QString>

#include <algorithm>

namespace tarnwick {

struct ViewOptions;

// One way of writing a number in ticks, notes and read-outs: plain from
// 0.0001 to below 100000, else m×10ⁿ; a typographic minus (U+2212).
QString figureNumber(double value, int digits = 6);

// Text roles of a figure: tick labels, legends and notes; axis labels; the title.
enum class TextRole { tick, label, title };

// The font of a role: 9, 10 and 11 pt on screen, or the size chosen for
// print (the title 1.2 times it). No shaping, so exported text has no
// ligatures ("fi" stays two letters a reader can search for).
QFont figureFont(const ViewOptions &options, TextRole role);

// Breaks the lines of the figure's title (the text element named "title")
// at spaces to fit its width, from the whole text kept with it.
void fitTitle(QCustomPlot &plot);

// The look of the i-th of several series compared: a colour of Okabe and
// Ito's palette (told apart with the common colour blindnesses), a marker
// and a dash pattern, so that no series rests on its colour alone.
struct SeriesStyle {
    QColor colour;
    QCPScatterStyle::ScatterShape marker;
    Qt::PenStyle dash;
};
SeriesStyle seriesStyle(int i);

// About as many ticks as an axis of this length in pixels holds labels of
// this font without their touching; many before the axis is laid out.
int ticksThatFit(const QCPAxis &axis);

// A ticker of QCustomPlot that writes its labels as figureNumber does and,
// once it knows its axis, puts no more ticks on it than fit.
template <class Base> class FigureTicker : public Base {
  public:
    using Base::Base;
    // The count set so far stays the most there are.
    void setAxis(QCPAxis *axis) {
        axis_ = axis;
        most_ = this->tickCount();
    }

  protected:
    QString getTickLabel(double tick, const QLocale &, QChar, int) override {
        return figureNumber(tick);
    }
    double getTickStep(const QCPRange &range) override {
        fitTickCount();
        return Base::getTickStep(range);
    }
    void fitTickCount() {
        if (axis_)
            this->setTickCount(std::min(most_, ticksThatFit(*axis_)));
    }

  private:
    QPointer<QCPAxis> axis_;
    int most_ = 5;
};

} // namespace tarnwick

#pragma once

#include "app/results/ChartExport.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QSpinBox;

namespace tarnwick {

// Asks how a figure is exported: as on screen or at a journal's column
// width (mm or in), its height, the text's size and family, whether the
// title and caption are drawn in, and the resolution of an image.
class FigureSettingsDialog : public QDialog {
    Q_OBJECT
  public:
    FigureSettingsDialog(ExportFormat format, const FigureSettings &suggested,
                         QWidget *parent = nullptr);
    FigureSettings settings() const;

  private:
    void sizeChosen(int index);
    void unitChosen();
    double toMm(double shown) const;

    QComboBox *size_;
    QDoubleSpinBox *width_;
    QDoubleSpinBox *height_;
    QComboBox *unit_;
    QDoubleSpinBox *fontSize_;
    QComboBox *family_;
    QCheckBox *titles_;
    QSpinBox *dpi_;
    bool inches_ = false;
    bool wasPrint_ = false;
};

} // namespace tarnwick

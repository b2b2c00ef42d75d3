/*
 * Builds the form that asks for the settings of one export and reads them back. The constructor
 * fills the fields in millimetres, selects the size entry that fits the suggestion and connects
 * the size and unit boxes last, so filling in does not set off their handlers. After that
 * sizeChosen decides which fields can be edited, and unitChosen switches the lengths between
 * millimetres and inches. The flag inches_ holds the unit in use, and settings() goes by it so
 * that its caller gets millimetres in either case.
 */
#include "app/results/FigureSettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>

#include <iterator>

namespace tarnwick {
namespace {

constexpr double mmPerInch = 25.4;
// Index of the last entry of the size box: "as on screen" is 0 and the column widths follow from
// 1, so with three widths this is 4.
const int otherWidth = static_cast<int>(std::size(columnWidths)) + 1;

QDoubleSpinBox *lengthBox(QWidget *parent, const char *name) {
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    // The C locale keeps a decimal point whatever the language of the desktop.
    box->setLocale(QLocale::c());
    box->setDecimals(1);
    box->setRange(0, 500);
    return box;
}

} // namespace

FigureSettingsDialog::FigureSettingsDialog(ExportFormat format, const FigureSettings &suggested,
                                           QWidget *parent)
    : QDialog(parent) {
    setObjectName("figureSettings");
    setWindowTitle("Figure for export");
    size_ = new QComboBox(this);
    size_->setObjectName("figureSize");
    size_->addItem("as on screen");
    // Each column width travels as its entry's data, in mm; sizeChosen and the search for the
    // suggested width read it from there. The first and last entries carry none.
    for (const ColumnWidth &c : columnWidths)
        size_->addItem(QString(c.name) + ", " + QString::number(c.mm) + " mm", c.mm);
    size_->addItem("another width");
    width_ = lengthBox(this, "figureWidth");
    width_->setMinimum(10);
    height_ = lengthBox(this, "figureHeight");
    // Qt shows this text when the box is at its minimum. The height therefore keeps a minimum of
    // 0, while the width's is raised to 10.
    height_->setSpecialValueText("the screen's aspect");
    unit_ = new QComboBox(this);
    unit_->setObjectName("lengthUnit");
    unit_->setAccessibleName("Unit of width and height");
    unit_->addItems({"mm", "in"});
    fontSize_ = new QDoubleSpinBox(this);
    fontSize_->setObjectName("fontSize");
    fontSize_->setLocale(QLocale::c());
    fontSize_->setRange(5, 24);
    fontSize_->setSingleStep(0.5);
    fontSize_->setDecimals(1);
    fontSize_->setSuffix(" pt");
    family_ = new QComboBox(this);
    family_->setObjectName("fontFamily");
    family_->addItem("the window's font", QString());
    for (const QString &f : QFontDatabase::families())
        family_->addItem(f, f);
    titles_ = new QCheckBox("&Title and run caption in the figure", this);
    titles_->setObjectName("titles");
    dpi_ = new QSpinBox(this);
    dpi_->setObjectName("dpi");
    dpi_->setRange(72, 2400);
    dpi_->setSingleStep(50);
    dpi_->setSuffix(" dpi");

    auto *widthRow = new QHBoxLayout;
    widthRow->addWidget(width_, 1);
    widthRow->addWidget(unit_);
    auto *form = new QFormLayout;
    auto addRow = [&](const char *caption, QWidget *field, QLayout *row = nullptr) {
        auto *label = new QLabel(QString::fromUtf8(caption), this);
        // The buddy lets the caption's & shortcut move the focus to the field, also where the form
        // row is a layout. The accessible name drops the marks: "&Font size:" is read as "Font
        // size".
        label->setBuddy(field);
        field->setAccessibleName(label->text().remove('&').remove(':'));
        if (row != nullptr)
            form->addRow(label, row);
        else
            form->addRow(label, field);
    };
    addRow("&Size:", size_);
    addRow("&Width:", width_, widthRow);
    addRow("&Height:", height_);
    addRow("&Font size:", fontSize_);
    addRow("Font fa&mily:", family_);
    form->addRow(titles_);
    addRow("&Resolution:", dpi_);
    const bool raster = format == ExportFormat::png || format == ExportFormat::tiff;
    // Resolution matters to the pixel formats alone. Even when greyed out the box keeps its value,
    // and settings() still returns it.
    dpi_->setEnabled(raster);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    width_->setValue(suggested.onScreenSize() ? columnWidths[0].mm : suggested.widthMm);
    height_->setValue(suggested.heightMm);
    fontSize_->setValue(suggested.fontPt > 0 ? suggested.fontPt : 8);
    // findData gives -1 for a family that is not installed here; the maximum turns that into entry
    // 0, the window's font.
    family_->setCurrentIndex(std::max(0, family_->findData(suggested.fontFamily)));
    titles_->setChecked(suggested.titles);
    dpi_->setValue(suggested.dpi);
    // The comparison is exact: a suggested width that equals no column's selects "another width".
    int preset = suggested.onScreenSize() ? 0 : otherWidth;
    for (int i = 1; i < otherWidth; ++i)
        if (size_->itemData(i).toDouble() == suggested.widthMm)
            preset = i;
    size_->setCurrentIndex(preset);
    // Set before the first sizeChosen call, which would otherwise see a change from screen to
    // print and overwrite the suggested tick for the titles.
    wasPrint_ = preset > 0;
    sizeChosen(preset);
    connect(size_, &QComboBox::currentIndexChanged, this, &FigureSettingsDialog::sizeChosen);
    connect(unit_, &QComboBox::currentIndexChanged, this, &FigureSettingsDialog::unitChosen);
}

void FigureSettingsDialog::sizeChosen(int index) {
    const bool print = index > 0;
    for (QWidget *w : {static_cast<QWidget *>(width_), static_cast<QWidget *>(height_),
                       static_cast<QWidget *>(unit_), static_cast<QWidget *>(fontSize_)})
        w->setEnabled(print);
    // Overrides the loop above: for a column's width the box shows the number but cannot be
    // edited.
    width_->setEnabled(index == otherWidth);
    if (index > 0 && index < otherWidth) {
        const double mm = size_->itemData(index).toDouble();
        width_->setValue(inches_ ? mm / mmPerInch : mm);
    }
    // A printed figure has its caption beside it, not in it; on screen the title tells the view.
    if (print != wasPrint_)
        titles_->setChecked(!print);
    // With the last state kept, a move from one column width to another leaves the user's own tick
    // alone; crossing between screen and print resets it.
    wasPrint_ = print;
}

void FigureSettingsDialog::unitChosen() {
    const bool inches = unit_->currentIndex() == 1;
    if (inches == inches_)
        return;
    const double factor = inches ? 1 / mmPerInch : mmPerInch;
    inches_ = inches;
    for (QDoubleSpinBox *box : {width_, height_}) {
        const double value = box->value() * factor;
        box->setDecimals(inches ? 2 : 1);
        box->setMaximum(inches ? 500 / mmPerInch : 500);
        box->setValue(value);
    }
    width_->setMinimum(inches ? 10 / mmPerInch : 10);
}

// A shown 3.5 becomes 88.9 mm in inches and stays 3.5 in millimetres.
double FigureSettingsDialog::toMm(double shown) const {
    return inches_ ? shown * mmPerInch : shown;
}

FigureSettings FigureSettingsDialog::settings() const {
    FigureSettings s;
    // For "as on screen" the width, height and font size keep the defaults of FigureSettings,
    // whatever the disabled boxes show.
    if (size_->currentIndex() > 0) {
        s.widthMm = toMm(width_->value());
        s.heightMm = toMm(height_->value());
        s.fontPt = fontSize_->value();
    }
    s.fontFamily = family_->currentData().toString();
    s.titles = titles_->isChecked();
    s.dpi = dpi_->value();
    return s;
}

} // namespace tarnwick

#include "app/FieldTips.h"

#include "app/FormControls.h"
#include "app/FormLayout.h"
#include "model/RunLimits.h"

#include <QLineEdit>
#include <QString>
#include <QStringList>

#include <string>

namespace tarnwick {
namespace {

// A tooltip as rich text in a table as wide as the window's client area less
// a margin each side, so Qt wraps it at word boundaries within the window
// instead of showing one line twice its width. The words stay as they are;
// each line of the plain text is a paragraph.
QString wrappedTip(const std::string &text) {
    const int width = twipsToPixels(clientWidthTwips) - 2 * twipsToPixels(180);
    QString html = QStringLiteral("<table width=\"%1\"><tr><td>").arg(width);
    const QStringList lines = QString::fromStdString(text).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i)
        html += (i ? QStringLiteral("<br>") : QString()) + lines[i].toHtmlEscaped();
    return html + QStringLiteral("</td></tr></table>");
}

} // namespace

void setFieldTips(FormControls &form) {
    const struct {
        QLineEdit *field;
        InputField input;
        const char *meaning;
    } tips[] = {
        {form.corralradius, InputField::corralradius,
         "The radius of the circular corral, in nm. The nucleation point is placed at every "
         "whole nm from the centre for which the offset plus 1 does not exceed it."},
        {form.diffcoef, InputField::diffcoef,
         "The diffusion coefficient of the molecules on the surface, in nm^2/s."},
        {form.conc, InputField::conc,
         "The surface concentration of the molecules, in molecules/nm^2."},
        {form.refillflux, InputField::refillflux,
         "The flux that refills the surface with molecules, in molecules/nm^2*s."},
        {form.tinc, InputField::tinc, "The time increment of one step of the model, in s."},
        {form.tmax, InputField::tmax,
         "The maximum time allowed, in s: the model runs until it, in steps of the time "
         "increment."},
        {form.xtaldensity, InputField::xtaldensity,
         "The density of the molecules in the aggregate (the crystal), in molecules/nm^2."},
        {form.savetheta, InputField::savetheta,
         "Keeps 1 of every N directions (one per degree) in the radius profiles file."},
        {form.savetime, InputField::savetime, "Keeps 1 of every N time points in both data files."},
    };
    for (const auto &tip : tips) {
        std::string text = tip.meaning;
        for (const std::string &limit : fieldLimits(tip.input))
            text += "\n" + limit;
        tip.field->setToolTip(wrappedTip(text));
    }
}

} // namespace tarnwick

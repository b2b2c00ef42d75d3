#include "app/FieldTips.h"

#include "app/FormControls.h"
#include "app/FormLayout.h"
#include "model/InputFields.h"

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
    } tips[] = {
        {form.corralradius, InputField::corralradius},
        {form.diffcoef, InputField::diffcoef},
        {form.conc, InputField::conc},
        {form.refillflux, InputField::refillflux},
        {form.tinc, InputField::tinc},
        {form.tmax, InputField::tmax},
        {form.xtaldensity, InputField::xtaldensity},
        {form.savetheta, InputField::savetheta},
        {form.savetime, InputField::savetime},
    };
    for (const auto &tip : tips)
        tip.field->setToolTip(wrappedTip(fieldTooltip(tip.input)));
}

} // namespace tarnwick

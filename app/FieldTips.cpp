#include "app/FieldTips.h"

#include "app/FormControls.h"
#include "model/InputFields.h"

#include <QLineEdit>
#include <QString>

#include <string>

namespace tarnwick {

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
        tip.field->setToolTip(QString::fromStdString(fieldTooltip(tip.input)));
}

} // namespace tarnwick

#pragma once

namespace tarnwick {

struct FormControls;

// Gives each of the nine input fields a tooltip: what the value means, its
// unit, and the limits a run keeps it to, in the words of the refusals.
void setFieldTips(FormControls &form);

} // namespace tarnwick

#pragma once

#include "model/RunParameters.h"

namespace tarnwick {

// The texts every start shows in the nine input fields: corral radius 10 nm,
// diffusion 1e7 nm^2/s, concentration 0.01 molecules/nm^2, refill flux
// 0.00125 molecules/(nm^2*s), steps of 30 s up to 300 s, crystal density 3
// molecules/nm^2, every direction and every time point saved.
FieldTexts startUpFields();

} // namespace tarnwick

#pragma once

#include "output/PrintedReport.h"

namespace tarnwick::testing {

// The window's texts at start-up, before any calculation.
inline ReportFields startUpFields() {
    return {"10", "10000000", "0.00125", "30", "300", "3", "", "", "", ""};
}

// The result texts as a completed run leaves them in the window.
inline ReportFields afterDefaultRun() {
    ReportFields fields = startUpFields();
    fields.txtmostprob = "  1";
    fields.txtmarea = "7.00E+00";
    fields.txtm2prob = "  2";
    fields.txtm2area = "8.80E+01";
    return fields;
}

inline constexpr CalendarDate august18th1999{1999, 8, 18};

} // namespace tarnwick::testing

#pragma once

#include "output/ResultSummary.h"

#include <array>
#include <string>

namespace tarnwick {

// The four results of a run, for every place that names them: the columns
// of a study's summary and tarnwick-run's JSON, the attributes of a run's
// NetCDF file and Python Dataset, the variables of a study's NetCDF file and
// Dataset, the result fields and the results window. Beside inputFields, the
// one table of them.
struct ResultFieldFacts {
    // The one name: the column of summary.tsv, the key of --json, the
    // attribute of a run's Dataset and NetCDF file, a study's variable.
    const char *columnName;
    const char *textName; // the result field's text: its control and summary column
    const char *longName; // CF long_name
    const char *units;    // UDUNITS
    const char *caption;  // as the results window labels it
    bool whole;           // an offset, a whole number of nm
};

inline constexpr std::array<ResultFieldFacts, 4> resultFields{{
    {"xoffset_largest_area", "txtmostprob", "offset of the largest final area", "nm",
     "offset of the largest final area (nm)", true},
    {"largest_area_nm2", "txtmarea", "largest final area", "nm2", "largest final area (nm²)",
     false},
    {"xoffset_most_probable", "txtm2prob",
     "most probable annulus for nucleation: offset of the largest weighted area", "nm",
     "most probable annulus (nm)", true},
    {"weighted_area_nm3", "txtm2area", "largest weighted area", "nm3",
     "largest weighted area (nm³)", false},
}};

// The four numbers and texts in the order of resultFields.
std::array<double, 4> resultNumbers(const ResultSummary &summary);
std::array<std::string, 4> resultTextsInOrder(const ResultTexts &texts);

} // namespace tarnwick

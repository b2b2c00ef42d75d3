#pragma once

#include "model/GrowthTables.h"

#include <string>
#include <vector>

namespace tarnwick {

struct ResultSummary {
    int bestOffset = 0;          // offset of the largest final area, nm
    double bestArea = 0;         // finalArea[bestOffset], nm^2
    int bestWeightedOffset = 0;  // offset of the most probable annulus, nm
    double bestWeightedArea = 0; // weightedArea[bestWeightedOffset], nm^3
};

// Fills weightedArea from finalArea and finds both maxima; needs one offset at least.
ResultSummary summariseResults(const IndexedTable &finalArea, IndexedTable &weightedArea);

// The four texts of the result fields, in the order the window sets them.
struct ResultTexts {
    std::string txtmostprob;
    std::string txtmarea;
    std::string txtm2prob;
    std::string txtm2area;
};

ResultTexts resultTexts(const ResultSummary &summary);

// The results of final areas by offset (nm^2, from offset 0), as the window
// gives them: the maxima, the four texts and the weighted areas (nm^3).
struct FinalAreaSummary {
    std::vector<double> weightedArea;
    ResultSummary summary;
    ResultTexts texts;
};
// Needs one offset at least.
FinalAreaSummary summariseFinalAreas(const std::vector<double> &finalArea);

} // namespace tarnwick

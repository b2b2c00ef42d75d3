/*
 * Reduces final areas by offset to two maxima, the plain area and the area weighted by annulus
 * circumference, each with its offset. The weighted table is filled between the two searches,
 * since the second reads it. The vector form copies its input into tables and runs the same
 * reduction, then formats the texts from that result.
 */
#include "output/ResultSummary.h"

#include "common/Conversions.h"
#include "output/ResultFields.h"

namespace tarnwick {
namespace {

// pi as the weighting has always written it, shorter than the model's.
constexpr double weightingPi = 3.14159;

// The first of equal maxima wins: only a strictly greater value replaces it.
void findLargest(const IndexedTable &values, int count, int &bestOffset, double &bestValue) {
    bestOffset = 0;
    // Index 0 is read unconditionally, hence the need for one offset; values 5, 9, 9 give offset
    // 1.
    bestValue = values[0];
    for (int x = 1; x < count; ++x) {
        if (values[x] > bestValue) {
            bestValue = values[x];
            bestOffset = x;
        }
    }
}

} // namespace

ResultSummary summariseResults(const IndexedTable &finalArea, IndexedTable &weightedArea) {
    const int offsetCount = finalArea.size();
    ResultSummary summary;
    findLargest(finalArea, offsetCount, summary.bestOffset, summary.bestArea);

    // The final area times the circumference 2 pi x of the annulus at offset x.
    for (int x = 0; x < offsetCount; ++x)
        weightedArea[x] = ((finalArea[x] * 2) * weightingPi) * x;
    // The factor x makes a finite area weigh zero at offset 0, so that offset wins only if no
    // later weight is positive; an area of 100 at x = 2 weighs 1256.636.
    findLargest(weightedArea, offsetCount, summary.bestWeightedOffset, summary.bestWeightedArea);
    return summary;
}

ResultTexts resultTexts(const ResultSummary &summary) {
    return {
        alignRight(formatNumber(static_cast<double>(summary.bestOffset), NumberPattern::Whole), 3),
        alignRight(formatNumber(summary.bestArea, NumberPattern::Exponent), 8),
        alignRight(
            formatNumber(static_cast<double>(summary.bestWeightedOffset), NumberPattern::Whole), 3),
        alignRight(formatNumber(summary.bestWeightedArea, NumberPattern::Exponent), 8),
    };
}

FinalAreaSummary summariseFinalAreas(const std::vector<double> &finalArea) {
    const int offsets = static_cast<int>(finalArea.size());
    IndexedTable areas(0, offsets);
    IndexedTable weighted(0, offsets);
    for (int x = 0; x < offsets; ++x)
        areas[x] = finalArea[static_cast<std::size_t>(x)];
    FinalAreaSummary s;
    s.summary = summariseResults(areas, weighted);
    s.texts = resultTexts(s.summary);
    // Must follow summariseResults, which fills weighted.
    for (int x = 0; x < offsets; ++x)
        s.weightedArea.push_back(weighted[x]);
    return s;
}

// Position alone ties each value to its resultFields entry, so a reordering there must be repeated
// here and in resultTextsInOrder.
std::array<double, 4> resultNumbers(const ResultSummary &summary) {
    return {static_cast<double>(summary.bestOffset), summary.bestArea,
            static_cast<double>(summary.bestWeightedOffset), summary.bestWeightedArea};
}

std::array<std::string, 4> resultTextsInOrder(const ResultTexts &texts) {
    return {texts.txtmostprob, texts.txtmarea, texts.txtm2prob, texts.txtm2area};
}

} // namespace tarnwick

/*
 * Builds the tab-separated rows of a study's summary and takes them apart again. A row is put
 * together from left to right: index, run name, parameter texts, result numbers, result texts,
 * reason, status and time. summaryHeader names the columns in that same order, so the two must
 * change together. The readers find their place by tabs alone, rowField from the front, rowStatus
 * and withStatus from the end, so status and time must stay the last two fields.
 */
#include "cli/SummaryRow.h"

#include "model/InputFields.h"
#include "output/ResultFields.h"

#include <algorithm>
#include <charconv>

namespace tarnwick::cli {
namespace {

// A text as one field of a tab-separated row.
std::string field(const std::string &text) {
    // A tab left in the text would shift the later columns and a line end would split the row, so
    // each becomes one space.
    std::string out = text;
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return out;
}

std::string secondsText(double seconds) {
    char buffer[32];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 3);
    return std::string(buffer, end.ptr);
}

// The four result numbers of a row, each after a tab; empty fields when the
// run has none.
std::string resultNumbers(const SingleRunOutcome &outcome) {
    // A run that did not complete still adds its four tabs, which keeps the later columns in
    // place. The default summary only gives the loop its length; its numbers are not printed.
    const bool completed = outcome.status == RunStatus::completed;
    std::string part;
    for (const double number :
         tarnwick::resultNumbers(outcome.record.summary.value_or(ResultSummary{})))
        part += "\t" + (completed ? fullNumber(number) : std::string());
    return part;
}

} // namespace

std::string summaryHeader() {
    std::string header = "index\trun";
    for (const InputFieldFacts &f : inputFields)
        header += std::string("\t") + f.name;
    for (const ResultFieldFacts &r : resultFields)
        header += std::string("\t") + r.columnName;
    for (const ResultFieldFacts &r : resultFields)
        header += std::string("\t") + r.textName;
    return header + "\treason\tstatus\ttime";
}

std::string fullNumber(double value) {
    // The longest shortest-form double, such as -2.2250738585072014e-308, has 24 characters, so 32
    // are enough.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end.ptr);
}

const char *statusName(RunStatus status) {
    switch (status) {
    case RunStatus::completed:
        return "completed";
    case RunStatus::aborted:
        return "aborted";
    case RunStatus::refused:
        return "refused";
    case RunStatus::failed:
        return "failed";
    }
    // Reached only by a value outside the enumeration. Without a default case the compiler can
    // warn when a new status is not handled.
    return "failed";
}

std::string parametersPart(std::size_t index, const std::string &run,
                           const FieldTexts &normalised) {
    std::string row = std::to_string(index) + "\t" + field(run) + "\t";
    for (const InputFieldFacts &f : inputFields)
        row += field(normalised.*f.text) + "\t";
    return row;
}

std::string summaryRow(std::size_t index, const std::string &run, const SingleRunOutcome &outcome,
                       const std::string &reason, double seconds) {
    std::string row = parametersPart(index, run, outcome.normalised);
    // parametersPart ends with a tab and the result numbers begin with one; keeping both would add
    // an empty column.
    row.pop_back();
    row += resultNumbers(outcome);
    for (const std::string &text : resultTextsInOrder(outcome.record.texts.value_or(ResultTexts{})))
        row += "\t" + text;
    return row + "\t" + field(reason) + "\t" + statusName(outcome.status) + "\t" +
           secondsText(seconds);
}

std::string rowField(const std::string &row, std::size_t number) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < number && start != std::string::npos; ++i) {
        start = row.find('\t', start);
        if (start != std::string::npos)
            ++start;
    }
    if (start == std::string::npos)
        return {};
    // For the last field find gives npos, and the huge length that results is cut by substr at the
    // row's end.
    return row.substr(start, row.find('\t', start) - start);
}

std::string rowStatus(const std::string &row) {
    const std::size_t last = row.rfind('\t');
    // At 0 there is nothing before the tab, and last - 1 would wrap round and search the whole
    // row.
    if (last == std::string::npos || last == 0)
        return {};
    // With a single tab, before is npos and before + 1 wraps to 0, so the field is read from the
    // start of the row.
    const std::size_t before = row.rfind('\t', last - 1);
    return row.substr(before + 1, last - before - 1);
}

std::string withStatus(const std::string &row, const std::string &status,
                       const std::string &reason) {
    // Three searches from the end find the tabs before time, status and reason. With fields 5, r5,
    // bad, failed, 1.500, the new status "aborted" and reason "lost" give 5, r5, lost, aborted,
    // 1.500. A text without a tab comes back unchanged.
    const std::size_t time = row.rfind('\t');
    const std::size_t statusAt = time == std::string::npos ? time : row.rfind('\t', time - 1);
    const std::size_t reasonAt =
        statusAt == std::string::npos || statusAt == 0 ? statusAt : row.rfind('\t', statusAt - 1);
    if (reasonAt == std::string::npos)
        return row;
    return row.substr(0, reasonAt + 1) + field(reason) + "\t" + status + row.substr(time);
}

} // namespace tarnwick::cli

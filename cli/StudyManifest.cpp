/*
 * Builds the JSON record that identifies a study, compares two such records, and reads and writes
 * the files that hold them. A comparison gives its answer as a phrase for the user, with an empty
 * string for no difference. The record read from disk may lack keys or hold odd types, so it is
 * looked up with defaults, while the one made here is indexed directly.
 */
#include "cli/StudyManifest.h"

#include "cli/Complaint.h"
#include "cli/SummaryRow.h"
#include "model/InputFields.h"

#include <algorithm>
#include <fstream>
#include <set>

namespace tarnwick::cli {
namespace fs = std::filesystem;

namespace {

std::string joined(const Json &values) {
    std::string text;
    if (!values.is_array())
        return values.is_string() ? values.get<std::string>() : values.dump();
    for (const Json &value : values)
        text += (text.empty() ? "" : ",") +
                (value.is_string() ? value.get<std::string>() : value.dump());
    return text;
}

// Anything but an array gives an empty list, so a record without a grid compares equal to a study
// that sweeps nothing.
Json axisNames(const Json &axes) {
    Json list = Json::array();
    if (axes.is_array())
        for (const Json &axis : axes)
            list.push_back(axis.is_object() ? axis.value("parameter", "") : "");
    return list;
}

// Names are compared in order, so the same parameters swept in another order are a difference: the
// order decides which run an index means.
std::string gridDifference(const Json &axesThere, const Json &axesHere) {
    if (axisNames(axesThere) != axisNames(axesHere))
        return "it sweeps " +
               (axesThere.empty() ? std::string("nothing") : joined(axisNames(axesThere))) +
               ", this study " +
               (axesHere.empty() ? std::string("nothing") : joined(axisNames(axesHere)));
    // Equal names mean equally many axes, so indexing axesThere with a position of axesHere stays
    // in range.
    for (std::size_t a = 0; a < axesHere.size(); ++a)
        if (axesThere[a].value("values", Json()) != axesHere[a]["values"])
            return "it sweeps " + axesHere[a]["parameter"].get<std::string>() + " over " +
                   joined(axesThere[a].value("values", Json())) + ", this study over " +
                   joined(axesHere[a]["values"]);
    return {};
}

// Bytes that are no UTF-8 (a parameter file's) are shown replaced, not thrown at.
std::string dumped(const Json &json, int indent = -1) {
    return json.dump(indent, ' ', false, Json::error_handler_t::replace);
}

} // namespace

Json studyIdentity(const StudyGrid &grid, const FieldTexts &base, int shardIndex, int shardCount) {
    Json axes = Json::array();
    std::set<std::string> swept;
    for (const GridAxis &axis : grid.axes()) {
        axes.push_back({{"parameter", axis.field->name}, {"values", axis.values}});
        swept.insert(axis.field->name);
    }
    Json parameters = Json::object();
    const FieldTexts normalised = normalisedFields(base);
    // A swept parameter's base text is left out, since each run replaces it and it must not make
    // two studies differ. Fixed texts are recorded normalised, swept values as they were written.
    for (const InputFieldFacts &f : inputFields)
        if (swept.count(f.name) == 0)
            parameters[f.name] = normalised.*f.text;
    return {{"grid", axes},
            {"grid_points", grid.size()},
            {"parameters", parameters},
            {"shard", std::to_string(shardIndex) + "/" + std::to_string(shardCount)}};
}

// Reports the first difference found, in the order grid, fixed parameters, shard. Shards of one
// study differ in their shard text, so a merge passes sameShard as false.
std::string identityDifference(const Json &there, const Json &here, bool sameShard) {
    const Json none;
    // The key is tested first because operator[] on a const object must not be given a missing
    // key; none stands in without a copy.
    const Json &axesThere = there.contains("grid") ? there["grid"] : none;
    if (std::string difference = gridDifference(axesThere, here["grid"]); !difference.empty())
        return difference;
    const Json &parametersThere = there.contains("parameters") ? there["parameters"] : none;
    for (const auto &[name, value] : here["parameters"].items())
        if (!parametersThere.is_object() || parametersThere.value(name, Json()) != value)
            return "it has " + name + " " + joined(parametersThere.value(name, Json())) +
                   ", this study " + joined(value);
    if (sameShard && there.value("shard", "") != here["shard"])
        return "it is shard " + there.value("shard", "?") + ", this one " +
               here["shard"].get<std::string>();
    return {};
}

bool onlyAddsValues(const Json &there, const Json &here) {
    const Json none;
    const Json &axesThere = there.contains("grid") ? there["grid"] : none;
    const Json &axesHere = here["grid"];
    if (axisNames(axesThere) != axisNames(axesHere))
        return false;
    for (std::size_t a = 0; a < axesHere.size(); ++a) {
        const Json valuesThere = axesThere[a].value("values", Json::array());
        const Json &valuesHere = axesHere[a]["values"];
        // Values 1,2 there and 1,2,3 here pass; 1,3 here fails because 2 is gone. The position of
        // a value does not matter, so an added one may move the indices of old runs.
        for (const Json &value : valuesThere)
            if (std::find(valuesHere.begin(), valuesHere.end(), value) == valuesHere.end())
                return false;
    }
    // With the grid replaced by this study's own, the comparison below can only find a difference
    // in the fixed parameters.
    Json same = there;
    same["grid"] = axesHere;
    return identityDifference(same, here, false).empty();
}

std::string versionDifference(const Json &there, const std::string &version) {
    const std::string recorded = there.value("version", "");
    if (recorded == version)
        return {};
    return "it was written by " + std::string(programName) + " " +
           (recorded.empty() ? std::string("of an unknown version") : recorded) + ", this is " +
           version;
}

std::optional<Json> readManifest(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    // With exceptions turned off, a broken file yields a discarded value instead of a throw. The
    // empty object returned for it lets callers look up keys as in a manifest that lacks them.
    Json manifest = Json::parse(in, nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object())
        return Json::object();
    return manifest;
}

std::optional<StudyGrid> recordedGrid(const Json &manifest) {
    if (!manifest.contains("grid") || !manifest["grid"].is_array())
        return std::nullopt;
    std::vector<GridAxis> axes;
    for (const Json &axis : manifest["grid"]) {
        if (!axis.is_object() || !axis.contains("values") || !axis["values"].is_array())
            return std::nullopt;
        GridAxis entry{findInputField(axis.value("parameter", "")), {}};
        for (const Json &value : axis["values"])
            if (value.is_string())
                entry.values.push_back(value.get<std::string>());
        // An axis without values would give a grid of size 0 and a division by zero when an index
        // is split into positions.
        if (entry.field == nullptr || entry.values.empty())
            return std::nullopt;
        axes.push_back(std::move(entry));
    }
    return StudyGrid(std::move(axes));
}

std::string manifestText(const Json &head, const std::vector<ManifestRun> &runs) {
    std::string text = dumped(head, 2);
    // The head's closing brace and the white space before it are cut off so that the runs can
    // follow as one more key. The head must hold at least one key, or the comma added below would
    // come first in the object.
    text.erase(text.find_last_of('}'));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    text += ",\n  \"runs\": [";
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const ManifestRun &run = runs[i];
        text += (i == 0 ? "\n    " : ",\n    ");
        // Texts pass through Json so that quotes and control characters in them are escaped.
        text += "{\"index\": " + std::to_string(run.index) + ", \"run\": " + dumped(Json(run.run));
        if (run.sizeBytes >= 0)
            text += ", \"size_bytes\": " + fullNumber(run.sizeBytes);
        if (!run.status.empty())
            text += ", \"status\": " + dumped(Json(run.status));
        if (!run.reason.empty())
            text += ", \"reason\": " + dumped(Json(run.reason));
        text += "}";
    }
    return text + (runs.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

} // namespace tarnwick::cli

#pragma once

#include "cli/SingleRun.h"

#include <cstddef>
#include <string>

namespace tarnwick::cli {

// summary.tsv's first line: plain names, the numbers in full beside the
// window's four texts, then why a run did not complete, its status and time.
std::string summaryHeader();

// A run's row; reason says why it was refused or failed.
std::string summaryRow(std::size_t index, const std::string &run, const SingleRunOutcome &outcome,
                       const std::string &reason, double seconds);

// A row's index, run and nine parameter texts, each ended by a tab: what a
// kept run must start with to be the same run.
std::string parametersPart(std::size_t index, const std::string &run, const FieldTexts &normalised);

// The shortest text that reads back as the same double.
std::string fullNumber(double value);

const char *statusName(RunStatus status);

// Field number (from 0) of a row; the run's name is field 1.
std::string rowField(const std::string &row, std::size_t number);
// The status of a row: the field before the time.
std::string rowStatus(const std::string &row);
// The row with another status and reason, its time kept.
std::string withStatus(const std::string &row, const std::string &status,
                       const std::string &reason);

} // namespace tarnwick::cli

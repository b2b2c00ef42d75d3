#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::cli {

// A finished run's data file as its result.tsv records it: the name in the
// run's folder, the size and a checksum (64-bit FNV-1a, in hex), so that a
// file deleted, cut short or swapped since is seen before it is trusted.
struct FileRecord {
    std::string name;
    std::uintmax_t size = 0;
    std::string checksum;
};

// The record of the file at path (named as name); or why it cannot be read.
std::optional<FileRecord> recordFile(const std::filesystem::path &path, const std::string &name,
                                     std::string &reason);

// "file\tNAME\tSIZE\tCHECKSUM", one line each.
std::string recordLines(const std::vector<FileRecord> &records);

// A finished run as result.tsv tells it: its summary row and its files.
struct FinishedRun {
    std::string row;
    std::vector<FileRecord> files;
};

// result.tsv in runDir, if there and readable.
std::optional<FinishedRun> readFinishedRun(const std::filesystem::path &runDir);

// Why the files in runDir are not those its result.tsv records ("profile.dat
// is missing", "area.dat has 100 bytes, recorded 2000"); empty when they are.
std::string filesDifference(const std::filesystem::path &runDir, const FinishedRun &run);

} // namespace tarnwick::cli

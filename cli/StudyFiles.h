#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tarnwick::cli {

inline constexpr const char *resultFile = "result.tsv";    // a finished run's row and its files
inline constexpr const char *partSuffix = ".part";         // a file not yet complete
inline constexpr const char *planFile = "study-plan.json"; // the study a folder holds

// Grids of more runs than this keep their run folders two levels deep,
// a thousand to a folder: "part-0012/r10_tinc30".
inline constexpr std::size_t largestFlatGrid = 10000;

// Where run index, named run, has its folder in the study's folder.
std::string runFolder(std::size_t index, const std::string &run, bool twoLevel);

// The files of a study or of shard K of N: "summary.tsv", "summary-K-of-N.tsv".
std::string summaryName(int shardIndex, int shardCount);
// "summary.nc", "summary-K-of-N.nc".
std::string netcdfSummaryName(int shardIndex, int shardCount);
// "study.json", "study-K-of-N.json".
std::string manifestName(int shardIndex, int shardCount);
// "summary-K-of-N.tsv" gives K and N; "summary.tsv" 0 and 1.
bool shardOfSummary(const std::string &name, int &k, int &n);

// Writes the whole text under a temporary name of this process, created
// anew (never through a link put there), then renames it, so that a file of
// this name is always complete. When the disk has no room for the new file,
// a manifest may be overwritten in place (inPlaceAtLast), so that it tells
// the truth even on a full disk.
bool writeWhole(const std::filesystem::path &path, const std::string &text, std::string &reason,
                bool inPlaceAtLast = false);

// A hold on a lock file of a study's folder, released when the process ends
// however it ends. Shared holds go side by side (the shards of one study);
// an exclusive one stands alone. waitSeconds: how long to wait for a hold
// that others keep only a moment.
class FolderLock {
  public:
    FolderLock(const std::filesystem::path &file, bool exclusive, int waitSeconds = 0);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    bool held() const { return fd_ >= 0; }
    // Whether the hold failed because another process holds the lock.
    bool busy() const { return busy_; }
    const std::string &reason() const { return reason_; }
    // From exclusive to shared, for the others to join.
    void share();

  private:
    int fd_ = -1;
    bool busy_ = false;
    std::string reason_;
};

// The free space where the study's files go: of the folder, or of the
// nearest one above it that exists yet.
std::optional<double> freeBytesIn(std::filesystem::path dir);

std::string hostName();

} // namespace tarnwick::cli

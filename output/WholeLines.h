#pragma once

#include <cstdint>
#include <string_view>

namespace tarnwick {

// The file open as fd, opened anew for reading: a description of this
// program's own. -1 when it cannot be had.
int reopenForReading(int fd);

// Writes lines to fd in full. After a failed write the file is cut back to
// its last whole line; fileBytes, the file's size before and after, tells
// where that is. Returns 0 or the errno.
int writeWholeLines(int fd, std::string_view lines, std::uint64_t &fileBytes);
// The same under a file size limit of sizeLimit bytes: only the whole lines
// that fit are written, and the errno is EFBIG.
int writeWholeLines(int fd, std::string_view lines, std::uint64_t &fileBytes,
                    std::uint64_t sizeLimit);
// The same for the size bytes at offset in source, a memory file: they go
// from its pages to the file's within the kernel (sendfile), never mapped.
int sendWholeLines(int fd, int source, std::uint64_t offset, std::uint64_t size,
                   std::uint64_t &fileBytes, std::uint64_t sizeLimit);

// This process's file size limit (ulimit -f) in bytes.
inline constexpr std::uint64_t noFileSizeLimit = ~std::uint64_t{0};
std::uint64_t fileSizeLimit();

} // namespace tarnwick

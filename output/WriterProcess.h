#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <sys/types.h>

namespace tarnwick {

// The one writer process of this program, started when the first data file
// is opened.
class WriterProcess {
  public:
    // Hands the file and its shared memory to the writer; returns the
    // program's end of the file's socket, or -1 when no writer can take it.
    int openFile(int fd, int memory, std::uint64_t memoryBytes, bool emptyFirst,
                 std::uint64_t prepareBytes);

    // Starts the writer ahead of the first file, when it is not running;
    // a failure shows, and is tried again, at the first file.
    void startEarly();

    // Why the writer is gone, once a file's socket has closed unasked. The
    // writer closes none of its own accord, so it has ended.
    std::string ended();

  private:
    bool running();
    void forget();
    bool start();

    std::mutex mutex_;
    int control_ = -1;
    pid_t pid_ = -1;
    pid_t owner_ = 0; // the process that started the writer
    std::string reason_;
};

// This program's writer process.
WriterProcess &writerProcess();

} // namespace tarnwick

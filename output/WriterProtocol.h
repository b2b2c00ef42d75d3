#pragma once

#include <cstdint>

namespace tarnwick::writer {

// What the program and its writer process (tarnwick-writer) say to each
// other. Both ends are sequenced-packet sockets, so every message arrives
// whole or not at all.
//
// The control socket is the writer's descriptor 3. Each data file comes on
// it as an OpenFile message carrying three descriptors: the file (open for
// writing, locked), the memory its lines are handed over in, and a socket
// of the file's own. On the file's socket the program sends Batch messages
// and the writer answers each with a Reply, in order. A file that holds
// lines of before is emptied by the writer first, and a Reply says so
// before any other: cutting a large file waits for its pages under
// writeback, which the program need not. When the program
// shuts its side, the writer writes what it still holds, unlocks the file
// and says so in a Reply, closes the file, sends a last Reply with the
// outcome of the close and drops the socket. The program shuts its side
// right after its last batch and keeps its own copy of the file until every
// batch is answered (to cut the file back if the writer dies). A file
// emptied by the writer has had its close-time writeback on ext4 already
// (see emptyFile), so either close may be the last.
// The writer leaves once the control socket and every file's socket have
// closed: when the program ends, however it ends, its lines still go out.

inline constexpr int controlDescriptor = 3;

struct OpenFile {
    std::uint64_t memoryBytes;   // size of the memory the batches lie in
    std::uint64_t fileSizeLimit; // the program's, in bytes, when it opened the file
    std::uint64_t emptyFirst;    // nonzero: the file holds lines of before, to be cut away
    // Bytes of the memory to make ready before the first batch, for a run
    // whose batches will fill it: 0 for none.
    std::uint64_t prepareBytes;
};

struct Batch {
    std::uint64_t offset; // where the lines start in the memory
    std::uint64_t size;   // bytes, ending at a line end
};

// What a Reply follows.
enum class Stage : std::uint32_t {
    emptied = 3,  // the file, before any batch (OpenFile::emptyFirst)
    written = 0,  // a batch
    unlocked = 2, // the program's shut: every line written, the lock gone
    closed = 1,   // the file's close: the last reply
};

struct Reply {
    std::int32_t error; // errno of the first failure, 0 for none
    Stage stage;
    std::uint64_t fileBytes; // size of the file: whole lines only
};

} // namespace tarnwick::writer

#pragma once

#include <cstddef>
#include <cstdint>

// Whole lines, and where that guarantee ends.
//
// A data file holds whole lines only, each a line of the run's file in
// order, whatever ends the program:
// - The program killed (SIGKILL, the out-of-memory killer): the writer
//   process, which ignores the terminal's signals, writes every batch it was
//   handed, unlocks the file and leaves. A batch ends at a line end, so the
//   file does.
// - The writer killed: its socket closes, and the program cuts the file back
//   to the last line end of what it had handed over (LineWriter::writerGone),
//   then reports the writer's end. A file closed in the background (a stopped
//   run's) is the writer's alone: killed then, the writer is like both below.
// - Both killed at once (the job's process group): a write the kernel was
//   copying stops at a page boundary, which may be inside a line, and nobody
//   is left to cut it back. Nothing mends such a file on disk: the readers
//   read its complete offsets and say that the rest is left unread, and the
//   next run on the file empties it before its first line.
// - A run of tarnwick-run or the Python module stopped (Ctrl+C, SIGTERM,
//   SIGHUP): the writer drops what it has not written but for the piece
//   under way, at a line end, and the file is cut back to the start of the
//   first offset not whole in it, whose "xoffset" lines end it: the start of
//   the whole run's file. The window, whose progress shows the offsets
//   handed over, drops none.
// - A full disk or a file size limit: the lines that arrived whole stay, the
//   file is cut back to the last of them (writeWholeLines).

namespace tarnwick::writer {

// What the program and its writer process (tarnwick-writer) say to each
// other. Both ends are sequenced-packet sockets, so every message arrives
// whole or not at all.
//
// The control socket is the writer's descriptor 3. Each data file comes on
// it as an OpenFile message carrying three descriptors: the file (open for
// writing, locked), the memory its lines are handed over in, and a socket of
// the file's own. On the file's socket the program sends Batch messages and
// the writer answers each with a Reply, in order. The memory's word just
// past its batches (at memoryBytes) is the file's drop, 0 until a run stops
// and sets it to N: the batches before the Nth are then dropped, those not
// started whole and the one under way at the next line end within
// pieceBytes (but never the file's first piece, which holds its header),
// and answered with the file's size; the program then cuts the file back to
// the start of the first offset not whole in it (Batch::cutTo) and hands
// over that offset's "xoffset" lines. A file that holds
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

// The memory a file's lines are handed over in, a ring reused batch after
// batch. Batches take at most half of it, so that some are built while
// others are written: with a large run's sections of several megabytes,
// the writer finds the next one waiting when it ends one. A file whose
// batches stay small takes a quarter as much: every page of it is faulted
// in once, at microseconds a page, before a long run's file has reused it.
inline constexpr std::size_t memoryBytes = std::size_t{32} << 20;
inline constexpr std::size_t smallBatchesMemoryBytes = std::size_t{8} << 20;
// The largest batch, said at the open, of a file given the smaller memory.
inline constexpr std::uint64_t smallBatchBytes = std::uint64_t{3} << 20;
// The program asks the writer to set the memory's pages aside before the
// first batch (OpenFile::prepareBytes) when its largest batch is at least
// this: a run whose batches fill the memory within a few.
inline constexpr std::uint64_t prepareFromBatchBytes = std::uint64_t{2} << 20;
// The writer maps the memory once a batch is at least this, and writes from
// the mapping; a smaller batch goes from the memory file within the kernel.
inline constexpr std::uint64_t mapFromBatchBytes = std::uint64_t{1} << 20;
// The most batches handed over and not yet answered: the answers wait in
// the socket, which must never fill, or both sides would wait on each other.
inline constexpr std::size_t batchesInFlight = 32;
// The most bytes handed over and not yet written: as much as the memory
// holds. A stopped run's writer drops what it has not started; the
// window's, which drops none, finishes it in the background, milliseconds
// of writing, before the file can be chosen again.
inline constexpr std::uint64_t bytesInFlight = memoryBytes;
// The drop's size, behind the batches' memory.
inline constexpr std::uint64_t dropWordBytes = sizeof(std::uint64_t);
// A stopped run's batches are dropped at a line end within this many bytes
// of where the writer was: about a millisecond of writing into the page
// cache.
inline constexpr std::uint64_t pieceBytes = std::uint64_t{1} << 20;

struct OpenFile {
    std::uint64_t memoryBytes;   // size of the memory the batches lie in, before the drop
    std::uint64_t fileSizeLimit; // the program's, in bytes, when it opened the file
    std::uint64_t emptyFirst;    // nonzero: the file holds lines of before, to be cut away
    // Bytes of the memory to make ready before the first batch, for a run
    // whose batches will fill it: 0 for none.
    std::uint64_t prepareBytes;
};

inline constexpr std::uint64_t noCut = ~std::uint64_t{0};

struct Batch {
    std::uint64_t offset; // where the lines start in the memory
    std::uint64_t size;   // bytes, ending at a line end
    std::uint64_t cutTo;  // the file is cut to this size first; noCut for none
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

#pragma once
// What the child-process service reports of a child: the bytes its reads
// gave, handed over in batches, and the same events cut into pieces, one line
// a piece, as the receiving end sees them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sorv {

// The longest output piece. A longer run of bytes without a line end comes in
// pieces of at most this size, so that output without line ends costs bounded
// memory.
inline constexpr std::size_t piece_limit_bytes = std::size_t{2} << 20;

// Where a piece stands in its line. Both are false for a piece that holds
// whole lines, as nearly every piece does; they are set only around a line
// too long for one piece (see piece_limit_bytes).
struct PieceEdges {
  // The piece starts in the middle of a line: it goes on with the line that
  // the previous piece of its stream began.
  bool continues_line = false;
  // The piece was cut at the size limit: its line goes on in the next piece
  // of its stream.
  bool line_goes_on = false;
};

// One event as the receiving end sees it (ProcessEventReader), a view into
// the batch or the reader that holds it.
struct ProcessEvent {
  enum class Kind { stdout_piece, stderr_piece, error, terminated };
  Kind kind;
  // The piece's bytes, or the error's text.
  std::string_view bytes;
  // For terminated: the exit code; none when a signal ended the process.
  std::optional<std::int32_t> exit_code;
  // For a piece: where it stands in its line.
  PieceEdges edges;
};

// The buffers of batches that their receiver has finished with, kept for the
// next batches of the same reader: a chatty child then costs no allocation
// and no fresh memory pages per read.
class BatchBufferPool {
 public:
  std::string take();
  void give_back(std::string buffer);

 private:
  std::mutex mutex_;
  std::vector<std::string> spare_;
  std::size_t spare_bytes_ = 0;
};

// What the service's reader hands over, in the order it happened: the bytes
// of each read of an output stream as they came, the end of each stream,
// error texts and the end of the process. The reader only reads and the
// receiving end cuts lines, so that a chatty child costs the reading thread
// one copy and one hand-over per read, and its lines are cut where they are
// used, while their bytes are in the cache.
class ProcessEvents {
 public:
  // With a pool, the batch starts with a buffer from it and gives its buffer
  // back when it goes.
  explicit ProcessEvents(std::shared_ptr<BatchBufferPool> pool = {});
  ProcessEvents(ProcessEvents&&) noexcept = default;
  ProcessEvents& operator=(ProcessEvents&&) noexcept = default;
  ProcessEvents(const ProcessEvents&) = delete;
  ProcessEvents& operator=(const ProcessEvents&) = delete;
  ~ProcessEvents();

  // stream: ProcessEvent::Kind::stdout_piece or stderr_piece.
  void add_output(ProcessEvent::Kind stream, std::string_view bytes);
  // Room for count bytes at the end of the batch to read output into;
  // commit_output then keeps the first count of them as output of stream
  // (none: nothing is added).
  std::span<char> output_space(std::size_t count);
  void commit_output(ProcessEvent::Kind stream, std::size_t count);
  void add_stream_end(ProcessEvent::Kind stream);
  void add_error(std::string_view text);
  void add_terminated(std::optional<std::int32_t> exit_code);

  bool empty() const { return records_.empty(); }
  // The memory the batch holds, which bounds how much may wait for a reader.
  std::size_t memory_size() const { return bytes_.capacity() + records_.capacity() * sizeof(Record); }

  enum class What { output, stream_end, error, terminated };
  struct Record {
    What what;
    ProcessEvent::Kind kind;  // the stream, for output and stream_end
    std::size_t end;          // the record's bytes run from the previous record's end to here
    std::optional<std::int32_t> exit_code;
  };
  const std::vector<Record>& records() const { return records_; }
  std::string_view bytes_of(std::size_t index) const;

 private:
  void add(What what, ProcessEvent::Kind kind, std::optional<std::int32_t> exit_code);

  std::shared_ptr<BatchBufferPool> pool_;
  std::string bytes_;
  std::vector<Record> records_;
  // Where the space of output_space starts.
  std::size_t space_at_ = 0;
};

}  // namespace sorv

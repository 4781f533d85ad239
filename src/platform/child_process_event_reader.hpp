#pragma once
// The receiving end of a child's events.
#include <functional>

#include "platform/child_process_events.hpp"
#include "platform/child_process_line_splitter.hpp"

namespace sorv {

// Cuts the output that the service's reads gave into pieces, one line a
// piece (see LineSplitter), and passes the other events on, all in the order
// they happened. One reader follows one child and is given its batches in
// the order the sink received them, on whatever thread consumes them.
class ProcessEventReader {
 public:
  using EventHandler = std::function<void(const ProcessEvent& event)>;

  explicit ProcessEventReader(std::size_t piece_limit = piece_limit_bytes)
      : stdout_(piece_limit), stderr_(piece_limit) {}

  // Hands the events of one batch to on_event; a piece's bytes are valid
  // only during the call.
  void read(const ProcessEvents& batch, const EventHandler& on_event);

 private:
  LineSplitter stdout_;
  LineSplitter stderr_;
};

}  // namespace sorv

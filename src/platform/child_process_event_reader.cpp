/*
 * Turns a batch's records back into events, in record order. Output and stream ends go through the
 * splitter of their stream, which lives across batches, so a line begun in one batch can end in a
 * later one; errors and the exit pass straight through.
 */
#include "platform/child_process_event_reader.hpp"

namespace sorv {

void ProcessEventReader::read(const ProcessEvents& batch, const EventHandler& on_event) {
  using What = ProcessEvents::What;
  const auto& records = batch.records();
  for (std::size_t i = 0; i < records.size(); ++i) {
    const ProcessEvents::Record& record = records[i];
    switch (record.what) {
      case What::output:
      case What::stream_end: {
        const ProcessEvent::Kind kind = record.kind;
        LineSplitter& splitter = kind == ProcessEvent::Kind::stdout_piece ? stdout_ : stderr_;
        const PieceHandler on_piece = [&](std::string_view piece, PieceEdges edges) {
          on_event(ProcessEvent{kind, piece, std::nullopt, edges});
        };
        if (record.what == What::output) {
          splitter.push(batch.bytes_of(i), on_piece);
        } else {
          // Hands over whatever the splitter still holds, since no later bytes can complete it.
          splitter.finish(on_piece);
        }
        break;
      }
      case What::error:
        on_event(ProcessEvent{ProcessEvent::Kind::error, batch.bytes_of(i), std::nullopt, {}});
        break;
      case What::terminated:
        on_event(ProcessEvent{ProcessEvent::Kind::terminated, {}, record.exit_code, {}});
        break;
    }
  }
}

}  // namespace sorv

/*
 * Packs a child's output, error texts and exit into batches: one byte buffer, plus records that
 * store only where their bytes end. A batch built with a pool takes its buffer there, and its
 * destructor gives it back for a later batch. Reads can go straight into the buffer through
 * output_space, followed by commit_output.
 */
#include "platform/child_process_events.hpp"

namespace sorv {

namespace {

// About what may wait for the receiver at a time, so that a reader that has
// caught up finds the buffers it needs.
constexpr std::size_t spare_bytes_kept = std::size_t{4} << 20;
// Smaller buffers are not worth keeping.
constexpr std::size_t smallest_kept_buffer = 4096;

}  // namespace

std::string BatchBufferPool::take() {
  std::lock_guard lock(mutex_);
  if (spare_.empty()) return {};
  std::string buffer = std::move(spare_.back());
  spare_.pop_back();
  spare_bytes_ -= buffer.capacity();
  return buffer;
}

void BatchBufferPool::give_back(std::string buffer) {
  if (buffer.capacity() < smallest_kept_buffer) return;
  // Clearing keeps the capacity, so take later subtracts the same number that is added here.
  buffer.clear();
  std::lock_guard lock(mutex_);
  if (spare_bytes_ + buffer.capacity() > spare_bytes_kept) return;
  spare_bytes_ += buffer.capacity();
  spare_.push_back(std::move(buffer));
}

ProcessEvents::ProcessEvents(std::shared_ptr<BatchBufferPool> pool) : pool_(std::move(pool)) {
  if (pool_) bytes_ = pool_->take();
}

ProcessEvents::~ProcessEvents() {
  if (pool_) pool_->give_back(std::move(bytes_));
}

std::span<char> ProcessEvents::output_space(std::size_t count) {
  space_at_ = bytes_.size();
  // The bytes are read into at once, so they are not filled first.
  bytes_.resize_and_overwrite(space_at_ + count, [](char*, std::size_t size) { return size; });
  return std::span<char>(bytes_.data() + space_at_, count);
}

void ProcessEvents::commit_output(ProcessEvent::Kind stream, std::size_t count) {
  // Cuts off the space the read left unused: with 10 bytes held, 4096 asked for and 5 read, the
  // buffer shrinks from 4106 to 15. Nothing may be appended between the two calls, or it would be
  // lost here.
  bytes_.resize(space_at_ + count);
  if (count > 0) add(What::output, stream, std::nullopt);
}

void ProcessEvents::add(What what, ProcessEvent::Kind kind, std::optional<std::int32_t> exit_code) {
  records_.push_back(Record{what, kind, bytes_.size(), exit_code});
}

void ProcessEvents::add_output(ProcessEvent::Kind stream, std::string_view bytes) {
  bytes_.append(bytes);
  add(What::output, stream, std::nullopt);
}

void ProcessEvents::add_stream_end(ProcessEvent::Kind stream) { add(What::stream_end, stream, std::nullopt); }

void ProcessEvents::add_error(std::string_view text) {
  bytes_.append(text);
  add(What::error, ProcessEvent::Kind::error, std::nullopt);
}

void ProcessEvents::add_terminated(std::optional<std::int32_t> exit_code) {
  add(What::terminated, ProcessEvent::Kind::terminated, exit_code);
}

std::string_view ProcessEvents::bytes_of(std::size_t index) const {
  // With ends 3, 3 and 6, record 1 is empty and record 2 covers bytes 3 to 5.
  const std::size_t start = index == 0 ? 0 : records_[index - 1].end;
  return std::string_view(bytes_).substr(start, records_[index].end - start);
}

}  // namespace sorv

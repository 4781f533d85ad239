/*
 * Counts wake signals from any number of senders to one receiver. The handles share one block
 * whose mutex guards the queue count, the sender count and the receiver flag; a wait ends on a
 * signal, a timeout or the loss of the last sender.
 */
#include "updates/wake_channel.hpp"

namespace sorv {

WakeSender::WakeSender(std::shared_ptr<wake_detail::Shared> shared) : shared_(std::move(shared)) {
  std::lock_guard lock(shared_->mutex);
  ++shared_->senders;
}

WakeSender::WakeSender(const WakeSender& other) : WakeSender(other.shared_) {}

// Takes over the source's place in the count, so senders stays unchanged; the emptied source must
// not send.
WakeSender::WakeSender(WakeSender&& other) noexcept : shared_(std::move(other.shared_)) {}

// The old handle ends up in other, whose destructor lowers its count.
WakeSender& WakeSender::operator=(WakeSender other) noexcept {
  std::swap(shared_, other.shared_);
  return *this;
}

WakeSender::~WakeSender() {
  if (!shared_) return;
  std::lock_guard lock(shared_->mutex);
  --shared_->senders;
  shared_->signalled.notify_all();
}

bool WakeSender::send() {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->receiver_alive) return false;
  ++shared_->queued;
  shared_->signalled.notify_all();
  return true;
}

WakeReceiver::WakeReceiver(std::shared_ptr<wake_detail::Shared> shared) : shared_(std::move(shared)) {}

WakeReceiver::~WakeReceiver() {
  if (!shared_) return;
  std::lock_guard lock(shared_->mutex);
  shared_->receiver_alive = false;
  shared_->queued = 0;
}

bool WakeReceiver::wait_for(std::chrono::nanoseconds timeout) {
  std::unique_lock lock(shared_->mutex);
  shared_->signalled.wait_for(lock, timeout, [&] { return shared_->queued > 0 || shared_->senders == 0; });
  // Signals outlive their senders: one still queued is taken even when senders is 0.
  if (shared_->queued == 0) return false;
  --shared_->queued;
  return true;
}

void WakeReceiver::drain() {
  std::lock_guard lock(shared_->mutex);
  shared_->queued = 0;
}

std::pair<WakeSender, WakeReceiver> make_wake_channel() {
  auto shared = std::make_shared<wake_detail::Shared>();
  return {WakeSender(shared), WakeReceiver(shared)};
}

}  // namespace sorv

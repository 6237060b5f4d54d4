// The host thread's timing loop (see host_thread.h).
#include "host/host_thread.h"

#include <algorithm>
#include <chrono>

#include "pc/failure.h"
#include "host/host_time.h"
#include "host/stop_signals.h"

namespace telward {

void HostThread::run() {
  using Clock = std::chrono::steady_clock;
  const auto tick = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / timer_tick_hz));
  const auto frame = std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(1'000'000'000 / 60));
  const bool drawing = static_cast<bool>(calls_.flush);
  auto next_tick = Clock::now() + tick;
  auto next_flush = Clock::now() + frame;

  std::unique_lock lock(wake_lock_);
  for (;;) {
    const auto until = drawing ? std::min(next_tick, next_flush) : next_tick;
    if (wake_.wait_until(lock, until, [this] { return stopping_; })) return;
    lock.unlock();

    const auto now = Clock::now();
    bool flush = false;
    // A call that fails (a memory request refused) loses that tick or that
    // frame, never the run: nothing here may end the process, and the next
    // tick or frame tries again.
    try {
      if (now >= next_tick) {
        next_tick += tick;
        if (next_tick <= now) next_tick = now + tick;  // late: no burst of catch-up ticks
        if (calls_.on_tick) flush = calls_.on_tick(ticks_since_midnight(host_now()));
      }
      if (drawing && now >= next_flush) {
        // Nothing to send: look again a frame later, not at once.
        next_flush = now + frame;
        flush = flush || calls_.needs_flush();
      }
      if (drawing && flush) {
        next_flush = now + frame;
        calls_.flush();
      }
    } catch (...) {
    }
    lock.lock();
  }
}

HostThread::~HostThread() { stop(); }

void HostThread::start(HostThreadCalls calls) {
  calls_ = std::move(calls);
  const StopSignalsBlocked blocked;  // inherited by the new thread
  try {
    thread_ = std::thread([this] { run(); });
  } catch (...) {
    // The system refused a thread (a process limit, no memory for its
    // stack): the run's failure, named as this step's.
    Failure failure = failure_of(std::current_exception());
    failure.operation = Operation::start_timer;
    throw failure;
  }
}

void HostThread::stop() {
  {
    std::lock_guard guard(wake_lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

}  // namespace telward

// The host thread: keeps the PC timer tick going and asks for flushes of
// the screen by itself, so that screen writes cost the run nothing but the
// screen's lock.
//
// Who owns what: docs/architecture.md (threads).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace telward {

// What the thread calls. Each runs on the host thread, never two at once.
struct HostThreadCalls {
  // At every PC timer tick (timer_tick_hz), with the ticks since midnight;
  // true asks for a flush at once. May be empty.
  std::function<bool(std::uint32_t)> on_tick;
  // Empty: nothing is drawn, only ticks are kept. Otherwise `needs_flush`
  // is asked at most 60 times a second and `flush` called when it says so
  // (or a tick asked for one), at most 60 times a second between flushes
  // that the thread makes by itself.
  std::function<bool()> needs_flush;
  std::function<void()> flush;
};

class HostThread {
 public:
  HostThread() = default;
  ~HostThread();  // stops and joins the thread
  HostThread(const HostThread&) = delete;
  HostThread& operator=(const HostThread&) = delete;

  // Starts the thread with the stop signals blocked on it. A call that
  // throws on the thread loses that tick or frame only. A thread the system
  // refuses raises the run's failure (Operation::start_timer). Call once,
  // from the run's thread.
  void start(HostThreadCalls calls);

  // Wakes the thread, waits until it has ended (a call in progress finishes
  // first) and returns; later calls do nothing. Not from the host thread.
  void stop();

 private:
  void run();

  HostThreadCalls calls_;
  std::mutex wake_lock_;
  std::condition_variable wake_;
  bool stopping_ = false;  // under wake_lock_
  std::thread thread_;
};

}  // namespace telward

// The process's signal handlers and masks (see stop_signals.h).
#include "host/stop_signals.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace telward {
namespace {

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Process globals, because a handler can reach nothing else. All lock-free
// atomics, so that the handler may read them.
std::atomic<int> stop_status_value{2};
std::atomic<StopAction> armed_action{nullptr};
std::atomic<void*> armed_context{nullptr};
std::atomic<bool> resize_requested{false};
std::once_flag handlers_installed;

static_assert(std::atomic<StopAction>::is_always_lock_free && std::atomic<void*>::is_always_lock_free);

extern "C" void on_stop_signal(int) {
  const int status = stop_status_value.load();
  // The context is cleared first when disarming, so that a context seen here
  // always has its action.
  if (void* context = armed_context.load()) armed_action.load()(context, status);
  ::_exit(status);
}

extern "C" void on_resize_signal(int) { resize_requested.store(true); }

void install_handlers() {
  // Kept for the rest of the process, so that the stop message to standard
  // error cannot end it either.
  ignore_broken_pipe();
  ignore_file_size_signal();

  struct sigaction stop {};
  stop.sa_handler = on_stop_signal;
  stop.sa_mask = stop_signal_set();
  stop.sa_flags = SA_RESTART;
  for (const int s : stop_signals) {
    struct sigaction before {};
    ::sigaction(s, nullptr, &before);
    if (before.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &stop, nullptr);
  }

  struct sigaction resize {};
  resize.sa_handler = on_resize_signal;
  sigemptyset(&resize.sa_mask);
  resize.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &resize, nullptr);
}

}  // namespace

void ignore_broken_pipe() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

void ignore_file_size_signal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

sigset_t stop_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : stop_signals) sigaddset(&set, s);
  return set;
}

void set_stop_status(int status) { stop_status_value.store(status); }
int stop_status() { return stop_status_value.load(); }

void arm_stop_signals(StopAction action, void* context) {
  armed_context.store(nullptr);
  armed_action.store(action);
  armed_context.store(context);
  std::call_once(handlers_installed, install_handlers);
}

void disarm_stop_signals(void* context) {
  void* expected = context;
  armed_context.compare_exchange_strong(expected, nullptr);
}

StopSignalsBlocked::StopSignalsBlocked() {
  const sigset_t set = stop_signal_set();
  ::pthread_sigmask(SIG_BLOCK, &set, &before_);
}

StopSignalsBlocked::~StopSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

namespace {

extern "C" void on_deadline_signal(int) {}

std::once_flag deadline_handler_installed;

void install_deadline_handler() {
  struct sigaction deadline {};
  deadline.sa_handler = on_deadline_signal;
  sigemptyset(&deadline.sa_mask);
  deadline.sa_flags = 0;  // no SA_RESTART: the wait is to end
  ::sigaction(SIGALRM, &deadline, nullptr);
}

timespec as_timespec(double seconds) {
  // Past 30 years a deadline is no deadline; the cap keeps time_t whole.
  seconds = std::clamp(seconds, 0.0, 1e9);
  timespec value{};
  value.tv_sec = static_cast<time_t>(seconds);
  value.tv_nsec = static_cast<long>((seconds - static_cast<double>(value.tv_sec)) * 1e9);
  // A zero it_value would disarm the timer instead of firing at once.
  if (value.tv_sec == 0 && value.tv_nsec == 0) value.tv_nsec = 1;
  return value;
}

}  // namespace

WaitDeadline::WaitDeadline(double seconds) {
  std::call_once(deadline_handler_installed, install_deadline_handler);
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = SIGALRM;
  event._sigev_un._tid = ::gettid();
  if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
  itimerspec when{};
  when.it_value = as_timespec(seconds);
  when.it_interval = as_timespec(0.05);
  armed_ = ::timer_settime(timer_, 0, &when, nullptr) == 0;
  if (!armed_) ::timer_delete(timer_);
}

WaitDeadline::~WaitDeadline() {
  if (armed_) ::timer_delete(timer_);
}

bool resize_pending() { return resize_requested.load(); }
bool take_resize_request() { return resize_requested.exchange(false); }
void forget_resize_requests() { resize_requested.store(false); }

}  // namespace telward

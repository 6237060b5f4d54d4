// The PC speaker on a Linux virtual console (see speaker.h).
#include "host/speaker.h"

#include <sys/ioctl.h>
#ifdef __linux__
#include <linux/kd.h>
#endif

#include <algorithm>

#include "host/host_time.h"

namespace telward {

bool speaker_allowed(int fd) {
#ifdef __linux__
  int mode = 0;
  if (::ioctl(fd, KDGETMODE, &mode) != 0) return false;  // not a virtual console
  return ::ioctl(fd, KIOCSOUND, 0) == 0;
#else
  (void)fd;
  return false;
#endif
}

void speaker_tone(int fd, int hertz, double seconds) {
#ifdef __linux__
  if (hertz > 0) {
    // The speaker counts in the PC timer chip's clock.
    const long divisor = std::clamp(pit_clock_hz / hertz, 1L, 65535L);
    ::ioctl(fd, KIOCSOUND, divisor);
    host_sleep(seconds);
    ::ioctl(fd, KIOCSOUND, 0);
    return;
  }
#endif
  (void)fd;
  (void)hertz;
  host_sleep(seconds);
}

void speaker_silence(int fd) {
#ifdef __linux__
  ::ioctl(fd, KIOCSOUND, 0);
#else
  (void)fd;
#endif
}

}  // namespace telward

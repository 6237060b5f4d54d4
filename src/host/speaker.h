// The PC speaker, as a Linux virtual console offers it (KIOCSOUND).
//
// Who owns what: docs/architecture.md (the speaker).
#pragma once

namespace telward {

// True when `fd` is a Linux virtual console that lets this process sound
// its speaker (it is silenced on the way). False anywhere else. Call once,
// before drawing begins.
bool speaker_allowed(int fd);

// Sounds `hertz` on the speaker of `fd` for `seconds` and silences it; does
// nothing but wait the time when hertz is 0 or less. Only for a descriptor
// for which speaker_allowed was true. Blocks the calling thread.
void speaker_tone(int fd, int hertz, double seconds);

// Silences the speaker of `fd`. Async-signal safe; failures are ignored.
void speaker_silence(int fd);

}  // namespace telward

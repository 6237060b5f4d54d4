// The live text: the text of the screen's one live field, published by its
// writer without the screen's lock and read by whoever next looks at the
// screen.
//
// This is the screen's one piece of hand tuning, and its reason: the
// progress line changes once for every line of the banned-number list,
// millions of times a second, while the terminal is drawn at most 60 times a
// second and a hold's frame once a pause. Drawing each text into the cells
// under the lock cost several times the rest of the list loop; publishing it
// costs a few stores, and not publishing it costs one load: every reader
// marks the text asked for when it looks (a batch, a snapshot, a frame, the
// stop handler), and a writer that is told no one will look before its next
// text (asked() false, with no pause or hold between) may skip publishing.
// The screen turns the last published text into cells when a batch or a
// snapshot takes its lock (see screen.h), so no one sees a text the writer
// never published, nor half of one.
//
// A sequence lock: the count is odd while a text is being written, and a
// reader that finds it changed while it copied copies again. The bytes are
// relaxed atomic words, so that the copy a reader throws away is no data
// race. One thread publishes; any thread may read.
//
// Who owns what: docs/architecture.md (the screen's cells).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <thread>

#include <concepts>

namespace telward {

// A line whose first 16 bytes may be read whatever its size, handed out by
// the line reader (LineView): its two words are loaded as they stand.
template <class Line>
concept PaddedLine = requires(const Line& line, std::size_t at) {
  { line.size() } -> std::convertible_to<std::size_t>;
  { line.text() } -> std::convertible_to<std::string_view>;
  { line.word(at) } -> std::convertible_to<std::uint64_t>;
};

class LiveText {
 public:
  static constexpr std::size_t capacity = 64;  // longer texts are drawn by their writer
  using Bytes = std::array<char, capacity>;

  // Makes `text` the live text; false, with nothing changed, when it is
  // longer than the capacity.
  bool publish(std::string_view text) noexcept {
    if (text.size() > capacity) return false;
    publish_fitting(text);
    return true;
  }

  // publish, for a text known to be no longer than the capacity: its whole
  // words, then the bytes left as a word of their own. No byte past the text
  // is read.
  void publish_fitting(std::string_view text) noexcept {
    const std::size_t size = text.size();
    const std::size_t whole = size / 8 * 8;
    const std::uint32_t count = begin_text();
    for (std::size_t i = 0; i < whole; i += 8)
      words_[i / 8].store(load_word(text.data() + i), std::memory_order_relaxed);
    if (whole != size) words_[whole / 8].store(short_word(text.data() + whole, size - whole), std::memory_order_relaxed);
    end_text(count, size);
  }

  // The most bytes publish_padded takes.
  static constexpr std::size_t padded_capacity = 16;

  // publish_fitting, for a line of at most padded_capacity bytes as the
  // line reader hands it out (its 16 bytes may be read): two fixed word
  // copies, loaded before the count is touched so that a caller that has
  // looked at the same bytes loads them once.
  template <PaddedLine Line>
  void publish_padded(const Line& line) noexcept {
    const std::size_t size = line.size();
    const std::uint64_t first = line.word(0);
    const std::uint64_t second = line.word(1);
    const std::uint32_t count = begin_text();
    words_[0].store(first, std::memory_order_relaxed);
    words_[1].store(second, std::memory_order_relaxed);
    end_text(count, size);
  }

  // True when a reader looked since the last text was published: the next
  // text should be published, not skipped.
  bool asked() const noexcept { return asked_.load(std::memory_order_relaxed) != 0; }
  // The mark itself, for a publisher that keeps where it is.
  const std::atomic<std::uint32_t>& asked_mark() const noexcept { return asked_; }

  // The publishing count of the text in place (even: complete).
  std::uint32_t count() const noexcept { return count_.load(std::memory_order_acquire); }

  // Copies the live text into `bytes` and returns its size, when a text was
  // published since the one counted `known` (which it then counts);
  // otherwise returns -1. A reader that may not wait (a signal handler
  // that may have stopped the writer mid-text) passes wait = false and gets
  // -1 for a text being written.
  int read(std::uint32_t& known, Bytes& bytes, bool wait = true) const noexcept {
    asked_.store(1, std::memory_order_relaxed);
    for (int tries = 0;; ++tries) {
      const std::uint32_t before = count_.load(std::memory_order_acquire);
      if (before == known) return -1;
      if ((before & 1) != 0) {
        if (!wait) return -1;
        if (tries > 64) std::this_thread::yield();
        continue;
      }
      // Whole words, the bytes past the text in the last one too.
      const std::uint32_t size = size_.load(std::memory_order_relaxed);
      for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t word = words_[i / 8].load(std::memory_order_relaxed);
        std::memcpy(bytes.data() + i, &word, sizeof word);
      }
      std::atomic_thread_fence(std::memory_order_acquire);
      if (count_.load(std::memory_order_relaxed) == before) {
        known = before;
        return static_cast<int>(size);
      }
      if (!wait) return -1;
    }
  }

 private:
  // The count made odd: a text is being written.
  std::uint32_t begin_text() noexcept {
    asked_.store(0, std::memory_order_relaxed);
    const std::uint32_t count = count_.load(std::memory_order_relaxed);
    count_.store(count + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    return count;
  }
  // The size, then the count made even: the text is whole.
  void end_text(std::uint32_t count, std::size_t size) noexcept {
    size_.store(static_cast<std::uint32_t>(size), std::memory_order_relaxed);
    count_.store(count + 2, std::memory_order_release);
  }

  static std::uint64_t load_word(const char* bytes) noexcept {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
  }
  static std::uint64_t short_word(const char* bytes, std::size_t size) noexcept {
    char word[8] = {};
    std::memcpy(word, bytes, size);
    return load_word(word);
  }

  mutable std::atomic<std::uint32_t> asked_{1};  // set by readers, cleared by the writer
  std::atomic<std::uint32_t> count_{0};
  std::atomic<std::uint32_t> size_{0};
  std::array<std::atomic<std::uint64_t>, capacity / 8> words_{};  // the text's bytes, eight to a word
};

}  // namespace telward

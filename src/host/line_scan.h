// The list loop's hand-tuned code, in one place: where the lines of a block
// of a text file end, and the line view that the reader hands out.
//
// The banned-number list is read line by line, its lines are about a dozen
// bytes long, and a million of them are screened in a few milliseconds. A
// search from each line's start for its end makes every line wait for the
// one before it (start, load, compare, bit count, next start): the loop is
// then bound by that chain's latency, not by its work. So the ends are found
// for 64 bytes at a time instead: one compare of the block's bytes with CR
// and one with LF give two masks of 64 bits, and the lines' ends are the
// bits of a mask walked with a count of trailing zeros, one bit cleared per
// line. A line's start then depends only on the mask, and the lines' loads
// overlap. With the host's vector unit (SSE2, on every x86-64) a mask is four
// 16-byte compares; otherwise eight machine words.
//
// The precondition the loop's loads need ("the 16 bytes from a line's start
// may be read") has its home in LineView: only the line reader makes one,
// from a block whose bytes past the last line are initialised, so a view in
// hand carries the guarantee and its words may be loaded whatever its size.
// Only the host file layer (files.h, for the reader's loop), the live field
// (live_text.h), the screening loop, the list check's count of line endings
// and their tests use this header.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace telward {

class LineReader;

namespace line_scan {

// The bytes of a block walked at a time.
inline constexpr std::size_t chunk_size = 64;
// Bytes that may be read past a line's start, whatever its size.
inline constexpr std::size_t overrun = 16;

// Eight bytes as one word, in the host's order.
inline std::uint64_t load_word(const char* bytes) noexcept {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The 64 bytes at `chunk` as masks: bit i set when byte i is CR, or LF.
struct ChunkBytes {
  std::uint64_t cr;
  std::uint64_t lf;
};

#if defined(__SSE2__)
inline ChunkBytes chunk_bytes(const char* chunk) noexcept {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  std::uint64_t crs = 0, lfs = 0;
  for (int part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + 16 * part));
    crs |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)))} << (16 * part);
    lfs |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)))} << (16 * part);
  }
  return {crs, lfs};
}
#else
// Eight bytes of a word equal to `byte`, as eight bits: a byte is zero after
// the exclusive or exactly when its high bit stays clear below (no borrow
// crosses bytes, so the test is exact), and the high bits are gathered by a
// multiply.
inline std::uint64_t word_bits(std::uint64_t word, char byte) noexcept {
  constexpr std::uint64_t lows = 0x7F7F7F7F7F7F7F7FULL;
  const std::uint64_t x = word ^ (0x0101010101010101ULL * static_cast<unsigned char>(byte));
  const std::uint64_t zero_highs = ~(((x & lows) + lows) | x | lows);
  return ((zero_highs >> 7) * 0x0102040810204080ULL) >> 56;
}
inline ChunkBytes chunk_bytes(const char* chunk) noexcept {
  std::uint64_t crs = 0, lfs = 0;
  for (int part = 0; part < 8; ++part) {
    std::uint64_t word = load_word(chunk + 8 * part);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);  // lowest address lowest
    crs |= word_bits(word, '\r') << (8 * part);
    lfs |= word_bits(word, '\n') << (8 * part);
  }
  return {crs, lfs};
}
#endif

// Where lines end in one chunk. A line ends at a CR, or at an LF that no CR
// comes right before (that LF belongs to the CR's ending and is skipped).
struct ChunkEnds {
  std::uint64_t ends;   // the bytes that end a line
  std::uint64_t skips;  // the CRs an LF follows in the chunk: the next line begins one byte later
  std::uint64_t lead;   // 1 when the chunk begins with the LF of the last chunk's CR
  std::uint64_t carry;  // 1 when the chunk's last byte is a CR, for the next chunk
};

// `after_cr`: 1 when the byte before the chunk is a CR.
inline ChunkEnds chunk_ends(const ChunkBytes& bytes, std::uint64_t after_cr) noexcept {
  return {bytes.cr | (bytes.lf & ~((bytes.cr << 1) | after_cr)), bytes.cr & (bytes.lf >> 1), after_cr & bytes.lf & 1,
          bytes.cr >> 63};
}
inline ChunkEnds chunk_ends(const char* chunk, std::uint64_t after_cr) noexcept {
  return chunk_ends(chunk_bytes(chunk), after_cr);
}

// A text's line endings by kind, as the line reader ends its lines.
struct EndingCounts {
  std::uint64_t cr_lf = 0;
  std::uint64_t cr = 0;  // a CR no LF follows
  std::uint64_t lf = 0;  // an LF no CR comes before
};

// Adds the endings of one chunk (as chunk_ends, `after_cr` the last
// chunk's carry) to `counts`, by chunk_ends' own masks: an ending CR is a
// CR LF when an LF follows it, and a CR at the chunk's end whose LF opens
// the next chunk is counted alone first and made a CR LF by that chunk's
// lead. Returns the carry for the next chunk.
inline std::uint64_t count_endings(const char* chunk, std::uint64_t after_cr, EndingCounts& counts) noexcept {
  const ChunkBytes bytes = chunk_bytes(chunk);
  const ChunkEnds found = chunk_ends(bytes, after_cr);
  const auto count = [](std::uint64_t bits) { return static_cast<std::uint64_t>(std::popcount(bits)); };
  const std::uint64_t pairs = count(found.skips);
  counts.cr_lf += pairs + found.lead;
  counts.cr += count(found.ends & bytes.cr) - pairs;
  counts.cr -= found.lead;
  counts.lf += count(found.ends & ~bytes.cr);
  return found.carry;
}

// True when every byte of [from, end) is a blank (0x20).
inline bool all_blank(const char* from, const char* end) noexcept {
  for (; from != end; ++from)
    if (*from != ' ') return false;
  return true;
}

// True when the `size` (at least 8) bytes at `bytes` equal those at
// `other`, whose first and last eight bytes are `first` and `last`
// (load_word): the first and the last eight, overlapping, then any words
// between them, so a number of up to 16 bytes is two compares.
inline bool same_words(const char* bytes, std::size_t size, std::uint64_t first, std::uint64_t last,
                       const char* other) noexcept {
  if (load_word(bytes) != first || load_word(bytes + size - 8) != last) return false;
  for (std::size_t i = 8; i + 8 < size; i += 8)
    if (load_word(bytes + i) != load_word(other + i)) return false;
  return true;
}

}  // namespace line_scan

// One line of a text file as the line reader hands it out: at most
// `kept_most` of its bytes, the rest skipped unstored, so a line costs the
// same small memory however long it is; whether the bytes skipped were all
// blanks is noted, which the banned-number list's match rule needs (a number
// followed by blanks still matches). Valid until the next read from its
// reader. The 16 bytes from its start may be read (word), even past its end:
// its own bytes, its ending and what follows in the reader's block, or the
// block's initialised padding.
class LineView {
 public:
  // The longest line kept whole: the longest text the run holds.
  static constexpr std::size_t kept_most = 32767;

  LineView() = default;

  std::string_view text() const noexcept { return {data_, size_}; }
  const char* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  // True when the line went on past the bytes kept.
  bool cut() const noexcept { return cut_; }
  // True when every byte past the ones kept was a blank (so also when none
  // was cut).
  bool rest_blank() const noexcept { return rest_blank_; }
  // Bytes 8 * index to 8 * index + 7 from the line's start, index 0 or 1, as
  // a word (line_scan::load_word), whatever the line's size.
  std::uint64_t word(std::size_t index) const noexcept { return line_scan::load_word(data_ + 8 * index); }

 private:
  friend class LineReader;  // the only maker: its block holds the guarantee
  LineView(const char* data, std::size_t size, bool cut = false, bool rest_blank = true) noexcept
      : data_(data), size_(size), cut_(cut), rest_blank_(rest_blank) {}

  const char* data_ = padding;
  std::size_t size_ = 0;
  bool cut_ = false;
  bool rest_blank_ = true;
  // What an empty view made by no reader points at: 16 readable bytes.
  static constexpr char padding[line_scan::overrun] = {};
};

}  // namespace telward

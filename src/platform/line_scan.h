// The list loop's hand-tuned code, in one place: the search for a text
// line's end (CR or LF) and the compare of a list line with the caller's
// number. The banned-number list is read line by line, its lines are about
// a dozen bytes long, and a million of them are screened in a few
// milliseconds: a library search per line (two, for CR and for LF) or a
// library compare costs more than the line's whole work besides. So the
// block is scanned sixteen bytes at a time with the host's vector unit
// (SSE2, on every x86-64), or else eight at a time in a machine word, and a
// number of 8 to 16 bytes is compared as two overlapping words.
//
// Both scans need no length: the caller guarantees an ending byte at or
// before the block's end (the line reader keeps a CR just past the bytes it
// has read), and that the 16 bytes from every position up to that ending may
// be read (its block is that much longer, and initialised). Only the host
// file layer (its header too, for the reader's line loop), the screening
// loop and their tests use this header.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace telward::line_scan {

// Bytes that may be read past the guaranteed ending.
inline constexpr std::size_t overrun = 16;

// The first CR or LF at or after `from`, eight bytes at a time: a byte equal
// to CR or LF becomes a zero byte after the exclusive or, and the lowest zero
// byte of a word is found exactly (a borrow can only mark bytes above it).
inline const char* find_line_end_in_words(const char* from) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  for (;; from += 8) {
    std::uint64_t word;
    std::memcpy(&word, from, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);  // lowest address lowest
    const std::uint64_t cr = word ^ (ones * '\r');
    const std::uint64_t lf = word ^ (ones * '\n');
    const std::uint64_t hits = (((cr - ones) & ~cr) | ((lf - ones) & ~lf)) & highs;
    if (hits != 0) return from + std::countr_zero(hits) / 8;
  }
}

#if defined(__SSE2__)
// The same, sixteen bytes at a time.
inline const char* find_line_end_in_vectors(const char* from) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (;; from += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const auto hits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf))));
    if (hits != 0) return from + static_cast<unsigned>(std::countr_zero(hits));  // unsigned: no widening step
  }
}
#endif

// Eight bytes as one word, in the host's order.
inline std::uint64_t load_word(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// True when the `size` (at least 8) bytes at `bytes` equal those at
// `other`, whose first and last eight bytes are `first` and `last`
// (load_word): the first and the last eight, overlapping, then any words
// between them, so a number of up to 16 bytes is two compares.
inline bool same_words(const char* bytes, std::size_t size, std::uint64_t first, std::uint64_t last,
                       const char* other) {
  if (load_word(bytes) != first || load_word(bytes + size - 8) != last) return false;
  for (std::size_t i = 8; i + 8 < size; i += 8)
    if (load_word(bytes + i) != load_word(other + i)) return false;
  return true;
}

// How far from `from` the first CR or LF lies: the vector scan, counted
// from its start, so that a line's size is the scan's own result; the usual
// line ends within the first sixteen bytes, which are looked at on their own.
inline std::size_t line_end_offset(const char* from) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  const auto hits = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf))));
  if (hits != 0) [[likely]] return static_cast<unsigned>(std::countr_zero(hits));
  return static_cast<std::size_t>(find_line_end_in_vectors(from + 16) - from);
#else
  return static_cast<std::size_t>(find_line_end_in_words(from) - from);
#endif
}

// The same, as the position of that CR or LF.
inline const char* find_line_end(const char* from) { return from + line_end_offset(from); }

}  // namespace telward::line_scan

// Text files read by byte offset in fixed blocks, for the posting: the scan
// of a message text file for its start lines, the scan of the report file
// for its protocol lines, and the copy of the reports into the message text.
// Memory stays that of one block however large the files and their lines
// are: no string per line, no whole-file read.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "pc/failure.h"
#include "host/files.h"

namespace telward {

inline constexpr std::size_t text_block_size = 64 * 1024;
// How many of a line's first bytes the scan keeps: enough for a start line
// and for the longest protocol line, and more to tell a longer line.
inline constexpr std::size_t scanned_head_size = 256;

// A line as the scan gives it once it has ended.
struct ScannedLine {
  std::uint64_t offset = 0;  // its first byte
  std::uint64_t length = 0;  // without its ending
  std::uint64_t next = 0;    // where the line after it begins
  std::string_view head;     // its first min(length, scanned_head_size) bytes
};

// Reads `file` from `from` to its end (its size when the scan starts) in
// blocks of `block_size` bytes and splits it into lines the way the line
// reader does: a line ends at CR (an LF right after it is skipped) or at a
// lone LF, and a last line without an ending is still a line.
// on_piece(bytes) is given the current line's bytes piece by piece (never
// its ending), on_line(ScannedLine) each line once it has ended. Returns the
// offset just past the last byte read. Raises Operation::read_record on a
// failing read, and "Input past end of file" on a read that brings fewer
// bytes than the size promised: a file that shrank is never taken for a
// shorter one.
// scan_text_range reads from `from` up to `end` instead (a size taken
// before).
template <typename OnPiece, typename OnLine>
std::uint64_t scan_text_range(RecordFile& file, std::uint64_t from, std::uint64_t end, OnPiece&& on_piece,
                              OnLine&& on_line, std::size_t block_size = text_block_size) {
  const std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[block_size]);
  std::array<char, scanned_head_size> head;
  ScannedLine line{from, 0, 0, {}};
  std::size_t head_length = 0;
  bool cr_at_block_end = false;  // the line ended at a CR that was a block's last byte
  const auto end_line = [&](std::uint64_t next) {
    line.next = next;
    line.head = std::string_view(head.data(), head_length);
    on_line(static_cast<const ScannedLine&>(line));
    line = ScannedLine{next, 0, 0, {}};
    head_length = 0;
  };
  const std::uint64_t size = end;
  std::uint64_t offset = from;
  while (offset < size) {
    const auto got = static_cast<std::size_t>(std::min<std::uint64_t>(block_size, size - offset));
    file.read_counted_at(offset, std::span(block.get(), got));
    const char* const bytes = reinterpret_cast<const char*>(block.get());
    std::size_t at = 0;
    if (cr_at_block_end) {
      cr_at_block_end = false;
      end_line(offset + (bytes[0] == '\n' ? 1 : 0));
      at = bytes[0] == '\n' ? 1 : 0;
    }
    while (at < got) {
      const char* const stop =
          std::find_if(bytes + at, bytes + got, [](char byte) { return byte == '\r' || byte == '\n'; });
      const auto stop_at = static_cast<std::size_t>(stop - bytes);
      if (stop_at > at) {
        const std::string_view piece(bytes + at, stop_at - at);
        const std::size_t kept = std::min(piece.size(), head.size() - head_length);
        std::copy_n(piece.data(), kept, head.data() + head_length);
        head_length += kept;
        line.length += piece.size();
        on_piece(piece);
      }
      if (stop_at == got) break;
      if (*stop == '\r' && stop_at + 1 == got) {
        cr_at_block_end = true;  // an LF may begin the next block
        at = got;
        break;
      }
      const std::size_t next = stop_at + 1 + (*stop == '\r' && bytes[stop_at + 1] == '\n' ? 1 : 0);
      end_line(offset + next);
      at = next;
    }
    offset += got;
  }
  if (cr_at_block_end || line.offset < offset) end_line(offset);
  return offset;
}

template <typename OnPiece, typename OnLine>
std::uint64_t scan_text_blocks(RecordFile& file, std::uint64_t from, OnPiece&& on_piece, OnLine&& on_line,
                               std::size_t block_size = text_block_size) {
  return scan_text_range(file, from, file.size(), on_piece, on_line, block_size);
}

}  // namespace telward

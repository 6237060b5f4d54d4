// Writes a large deterministic board for the benchmarks: the same arguments
// always give the same bytes.
//
//   make_board_files OUT [--users N] [--lines M] [--banned-lines J]
//                    [--messages K] [--text-bytes B] [--list-only]
//
// OUT/board    gt.cnf, gtuser.bbs, _user.ctl (N records, the caller's last),
//              SCHEDULE.BBS, NODELIST.BBS
// OUT/program  TELWARD.FON (M lines, the caller's number on J of them, spread
//              evenly, the last line always one; J is 1 unless given)
// OUT/logs     empty: the run creates TELWARD.LOG
// OUT/msgs     MESSAGE.CTL (K headers numbered 1 to K), GTMSGS/nnnnn.MES
//
// With --list-only only OUT/program/TELWARD.FON is written, so that several
// list sizes can share one board. With --text-bytes the last message's text
// runs on in lines of 70 bytes until its file holds at least B bytes; K must
// then not be a multiple of ten, so that the next message posted joins that
// file. The caller is JOHN SMITH, stored phone "(02) 555-1234", banned by
// the list line 025551234.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/board_fixture.h"
#include "support/message_records.h"
#include "support/user_records.h"

namespace {

using telward::support::MessageHeader;
using telward::support::UserRecordFields;

constexpr const char* caller_number = "025551234";

// A small fixed-seed generator, so that every board of the same size is the
// same board.
struct Sequence {
  std::uint64_t state;
  std::uint32_t next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state >> 33);
  }
};

std::string digits(Sequence& sequence, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>('0' + sequence.next() % 10);
  return text;
}

bool write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

std::string dos_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Numbers of 9 to 11 digits beginning with 0; one in eight with trailing
// blanks, as an editor may leave them. The caller's number stands on
// `banned` lines, line i being one when (i + 1) * banned / lines steps up
// there, which takes in the last line; no other line is the caller's number.
bool write_list(const std::string& path, long lines, long banned) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  Sequence sequence{7};
  std::string line;
  for (long i = 0; i < lines; ++i) {
    if ((i + 1) * banned / lines > i * banned / lines) {
      line = caller_number;
    } else {
      do {
        line = "0" + digits(sequence, 8 + static_cast<int>(sequence.next() % 3));
      } while (line == caller_number);
      if (sequence.next() % 8 == 0) line += "  ";
    }
    line += "\r\n";
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
  return static_cast<bool>(out);
}

// Callers named USER 000001 and so on, none of whose names begins with the
// caller's; the caller's record comes last, so the whole file is scanned.
bool write_users(const std::string& path, long users) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  Sequence sequence{11};
  char name[32];
  for (long i = 1; i < users; ++i) {
    UserRecordFields user;
    std::snprintf(name, sizeof name, "USER %06ld", i);
    user.name = name;
    user.first_on_date = "1993" + digits(sequence, 4);
    user.first_on_time = "12:00";
    user.address_line1 = std::to_string(1 + sequence.next() % 200) + " Long Road";
    user.address_line2 = "Town " + digits(sequence, 4);
    user.phone = "(0" + digits(sequence, 1) + ") " + digits(sequence, 3) + "-" + digits(sequence, 4);
    user.birthday = "1960" + digits(sequence, 4);
    user.caller_number = static_cast<std::int32_t>(i);
    user.max_calls = 60;
    const std::string record = telward::support::encode_user_record(user);
    out.write(record.data(), static_cast<std::streamsize>(record.size()));
  }
  if (users > 0) {
    const std::string record = telward::support::encode_user_record(telward::support::john_smith());
    out.write(record.data(), static_cast<std::streamsize>(record.size()));
  }
  return static_cast<bool>(out);
}

// K headers numbered 1 to K and their texts, ten messages a file; the last
// message's text runs on until its file holds at least text_bytes bytes.
bool write_messages(const std::string& message_dir, long messages, long text_bytes) {
  std::vector<MessageHeader> headers;
  headers.reserve(static_cast<std::size_t>(messages));
  std::string text;
  for (long number = 1; number <= messages; ++number) {
    MessageHeader header;
    header.number = static_cast<std::int16_t>(number);
    header.sender = "USER " + std::to_string(number % 1000);
    header.recipient = "SUE SYSOP";
    header.subject = "Message " + std::to_string(number);
    headers.push_back(header);
    text += "\x18SOM" + std::to_string((number - 1) % 10) + "\r\n";
    text += "Hello from message " + std::to_string(number) + ".\r\nSee you on the board.\r\n";
    if (number == messages) {
      text.reserve(static_cast<std::size_t>(text_bytes));
      for (long line = 1; static_cast<long>(text.size()) < text_bytes; ++line) {
        std::string more = "And line " + std::to_string(line) + " of a long message, written on and on";
        more.resize(68, '.');
        text += more + "\r\n";
      }
    }
    if (number % 10 == 0 || number == messages) {
      char name[32];
      std::snprintf(name, sizeof name, "%05ld.MES", (number + 9) / 10);
      if (!write_bytes(message_dir + "/GTMSGS/" + name, text)) return false;
      text.clear();
    }
  }
  telward::support::write_message_control(message_dir + "/MESSAGE.CTL", headers);
  return true;
}

long number_argument(const char* text, long low, long high) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < low || value > high) {
    std::cerr << "make_board: bad number " << text << "\n";
    std::exit(2);
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: make_board_files OUT [--users N] [--lines M] [--banned-lines J] [--messages K]"
                 " [--text-bytes B] [--list-only]\n";
    return 2;
  }
  const std::filesystem::path out = std::filesystem::absolute(argv[1]);
  long users = 100000, lines = 1000000, banned = 1, messages = 30000;
  long text_bytes = 0;
  bool list_only = false;
  for (int i = 2; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--list-only") {
      list_only = true;
    } else if (i + 1 < argc && option == "--users") {
      users = number_argument(argv[++i], 1, 4000000);
    } else if (i + 1 < argc && option == "--lines") {
      lines = number_argument(argv[++i], 0, 100000000);
    } else if (i + 1 < argc && option == "--banned-lines") {
      banned = number_argument(argv[++i], 1, 100000000);
    } else if (i + 1 < argc && option == "--messages") {
      // Message numbers are 16-bit; the run must still have one to give.
      messages = number_argument(argv[++i], 0, 32766);
    } else if (i + 1 < argc && option == "--text-bytes") {
      text_bytes = number_argument(argv[++i], 0, 4000000000);
    } else {
      std::cerr << "make_board: unknown option " << option << "\n";
      return 2;
    }
  }

  if (banned > lines && lines > 0) {
    std::cerr << "make_board: --banned-lines is more than --lines\n";
    return 2;
  }
  if (text_bytes > 0 && messages % 10 == 0) {
    // The next message would begin a file of its own and never read this one.
    std::cerr << "make_board: --text-bytes needs a message count that is not a multiple of ten\n";
    return 2;
  }
  const std::string program = out / "program", board = out / "board", logs = out / "logs",
                    msgs = out / "msgs";
  std::filesystem::create_directories(program);
  if (!write_list(program + "/TELWARD.FON", lines, banned)) return 1;
  if (list_only) return 0;

  std::filesystem::create_directories(board);
  std::filesystem::create_directories(logs);
  std::filesystem::remove(logs + "/TELWARD.LOG");
  std::filesystem::remove(program + "/TELWARD.DUP");
  std::filesystem::remove_all(msgs);
  std::filesystem::create_directories(msgs + "/GTMSGS");
  std::string sysop_line = "123/045 Benchmark Board BBS";
  sysop_line.resize(61, ' ');
  sysop_line += "SUE SYSOP";
  sysop_line.resize(80, ' ');
  const bool written =
      write_bytes(board + "/gt.cnf", dos_lines({"LO=" + logs, "SM=" + msgs})) &&
      write_bytes(board + "/gtuser.bbs", "1 JOHN SMITH 2400 ANSI Y 1 60 NSW SYDNEY\r\n") &&
      write_bytes(board + "/SCHEDULE.BBS", dos_lines({"NET=123", "NODE=045", "EVENT=MAIL 02:00 03:00"})) &&
      write_bytes(board + "/NODELIST.BBS", dos_lines({sysop_line})) &&
      write_users(board + "/_user.ctl", users) && write_messages(msgs, messages, text_bytes);
  return written ? 0 : 1;
}

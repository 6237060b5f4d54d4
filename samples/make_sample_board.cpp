// Writes a sample board's binary files from their readable descriptions:
// board/users.txt becomes the user control file board/_user.ctl, and
// msgs/messages.txt the message control file msgs/MESSAGE.CTL and the
// message texts msgs/GTMSGS/nnnnn.MES. The folders are made when missing.
//
//   make_sample_board SAMPLES_DIR BOARD_DIR
//
// users.txt: one block of "field: value" lines per user, blocks separated
// by blank lines, lines beginning with "#" ignored. The fields (each at most
// once a block, any left out is empty or 0): name, first_on_date (YYYYMMDD),
// first_on_time (HH:MM), address_line1, address_line2, phone, birthday
// (YYYYMMDD), caller_number, max_calls (whole numbers). Texts longer than
// their field are cut to it.
//
// messages.txt: per message a header line
//   number|from|to|subject|MM-DD-YY|HH:MM|weekday
// (number 1 to 32767, weekday 1 = Sunday to 7), its text lines, then a line
// holding a single ".". Blank lines and lines beginning with "#" between
// messages are ignored.
//
// A mistake in either file, or a file that cannot be read or written, is
// one line on standard error and status 2. Both files are read before
// anything is written, so a mistake in them writes nothing.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/message_records.h"
#include "support/user_records.h"

namespace {

using telward::support::MessageHeader;
using telward::support::UserRecordFields;

// A mistake in an input file, or a file that cannot be used.
struct BoardError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string where(const std::string& path, int line_number) { return path + " line " + std::to_string(line_number); }

// A whole number from `low` to `high`, or a BoardError naming the place.
long whole_number(const std::string& text, long low, long high, const std::string& place, const std::string& what) {
  std::size_t used = 0;
  long value = 0;
  try {
    value = std::stol(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (text.empty() || used != text.size() || value < low || value > high)
    throw BoardError(place + ": " + what + " \"" + text + "\" is not a whole number from " + std::to_string(low) +
                     " to " + std::to_string(high));
  return value;
}

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BoardError("cannot read " + path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

const std::set<std::string> user_fields = {"name",  "first_on_date", "first_on_time", "address_line1", "address_line2",
                                           "phone", "birthday",      "caller_number", "max_calls"};

std::vector<UserRecordFields> read_users(const std::string& path) {
  std::vector<UserRecordFields> users;
  std::map<std::string, std::string> fields;
  int block_line = 0;
  auto flush = [&] {
    if (fields.empty()) return;
    const std::string place = where(path, block_line);
    UserRecordFields user;
    user.name = fields["name"];
    user.first_on_date = fields["first_on_date"];
    user.first_on_time = fields["first_on_time"];
    user.address_line1 = fields["address_line1"];
    user.address_line2 = fields["address_line2"];
    user.phone = fields["phone"];
    user.birthday = fields["birthday"];
    const long int32_low = -2147483648L, int32_high = 2147483647L;
    if (fields.count("caller_number"))
      user.caller_number = static_cast<std::int32_t>(
          whole_number(fields["caller_number"], int32_low, int32_high, place, "caller_number"));
    if (fields.count("max_calls"))
      user.max_calls =
          static_cast<std::int32_t>(whole_number(fields["max_calls"], int32_low, int32_high, place, "max_calls"));
    users.push_back(user);
    fields.clear();
  };
  int number = 0;
  for (const std::string& line : read_lines(path)) {
    ++number;
    if (!line.empty() && line[0] == '#') continue;
    if (line.empty()) {
      flush();
      continue;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos)
      throw BoardError(where(path, number) + ": \"" + line + "\" is not a line \"field: value\"");
    const std::string field = line.substr(0, colon);
    if (!user_fields.count(field))
      throw BoardError(where(path, number) + ": unknown field \"" + field +
                       "\" (the fields: name, first_on_date, first_on_time, address_line1, address_line2, phone, "
                       "birthday, caller_number, max_calls)");
    if (fields.count(field)) throw BoardError(where(path, number) + ": the field \"" + field + "\" stands twice");
    if (fields.empty()) block_line = number;
    std::string value = line.substr(colon + 1);
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    fields[field] = value;
  }
  flush();
  return users;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

struct MessageBase {
  std::vector<MessageHeader> headers;
  std::map<std::string, std::string> texts;  // text file name -> its bytes
};

MessageBase read_messages(const std::string& path) {
  MessageBase base;
  auto& [headers, texts] = base;
  std::string* text = nullptr;
  int number = 0, open_since = 0;
  for (const std::string& line : read_lines(path)) {
    ++number;
    if (text == nullptr) {
      if (line.empty() || line[0] == '#') continue;
      const auto parts = split(line, '|');
      if (parts.size() != 7)
        throw BoardError(where(path, number) + ": \"" + line +
                         "\" is not a header line number|from|to|subject|MM-DD-YY|HH:MM|weekday");
      MessageHeader header;
      header.number = static_cast<std::int16_t>(whole_number(parts[0], 1, 32767, where(path, number), "number"));
      header.sender = parts[1];
      header.recipient = parts[2];
      header.subject = parts[3];
      header.date_text = parts[4];
      header.time_text = parts[5];
      header.weekday = static_cast<std::uint8_t>(whole_number(parts[6], 1, 7, where(path, number), "weekday"));
      headers.push_back(header);
      char name[16];
      std::snprintf(name, sizeof name, "%05d.MES", (header.number + 9) / 10);
      text = &texts[name];
      *text += "\x18SOM" + std::to_string((header.number - 1) % 10) + "\r\n";
      open_since = number;
    } else if (line == ".") {
      text = nullptr;
    } else {
      *text += line + "\r\n";
    }
  }
  if (text != nullptr)
    throw BoardError(where(path, open_since) + ": the message has no line \".\" after its text");
  return base;
}

void make_board(const std::string& samples, const std::string& board) {
  // Both read first, so that a mistake in either writes nothing.
  const std::vector<UserRecordFields> users = read_users(samples + "/board/users.txt");
  const MessageBase messages = read_messages(samples + "/msgs/messages.txt");
  std::filesystem::create_directories(board + "/board");
  std::filesystem::create_directories(board + "/msgs/GTMSGS");
  telward::support::write_user_file(board + "/board/_user.ctl", users);
  telward::support::write_message_control(board + "/msgs/MESSAGE.CTL", messages.headers);
  for (const auto& [name, bytes] : messages.texts) telward::support::write_file(board + "/msgs/GTMSGS/" + name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_sample_board SAMPLES_DIR BOARD_DIR\n";
    return 2;
  }
  try {
    make_board(argv[1], argv[2]);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "make_sample_board: " << error.what() << "\n";
  }
  return 2;
}

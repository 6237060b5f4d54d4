// Writes the sample board's binary files from their readable descriptions:
// users.txt becomes the user control file _user.ctl, messages.txt the
// message control file MESSAGE.CTL and the message texts in GTMSGS.
//
//   make_sample_board SAMPLES_DIR BOARD_COPY_DIR
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/message_records.h"
#include "support/user_records.h"

namespace {

using telward::support::MessageHeader;
using telward::support::UserRecordFields;

std::vector<UserRecordFields> read_users(const std::string& path) {
  std::ifstream in(path);
  std::vector<UserRecordFields> users;
  std::map<std::string, std::string> fields;
  auto flush = [&] {
    if (fields.empty()) return;
    UserRecordFields user;
    user.name = fields["name"];
    user.first_on_date = fields["first_on_date"];
    user.first_on_time = fields["first_on_time"];
    user.address_line1 = fields["address_line1"];
    user.address_line2 = fields["address_line2"];
    user.phone = fields["phone"];
    user.birthday = fields["birthday"];
    user.caller_number = std::stoi(fields["caller_number"].empty() ? "0" : fields["caller_number"]);
    user.max_calls = std::stoi(fields["max_calls"].empty() ? "0" : fields["max_calls"]);
    users.push_back(user);
    fields.clear();
  };
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '#') continue;
    if (line.empty()) {
      flush();
      continue;
    }
    const auto colon = line.find(": ");
    if (colon != std::string::npos) fields[line.substr(0, colon)] = line.substr(colon + 2);
  }
  flush();
  return users;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, separator)) parts.push_back(part);
  return parts;
}

bool write_messages(const std::string& description, const std::string& message_dir) {
  std::ifstream in(description);
  std::vector<MessageHeader> headers;
  std::map<std::string, std::string> texts;  // file name -> its bytes
  std::string line;
  std::string* text = nullptr;
  while (std::getline(in, line)) {
    if (text == nullptr) {
      if (line.empty() || line[0] == '#') continue;
      const auto parts = split(line, '|');
      if (parts.size() != 7) {
        std::cerr << "bad message header line: " << line << "\n";
        return false;
      }
      MessageHeader header;
      header.number = static_cast<std::int16_t>(std::stoi(parts[0]));
      header.sender = parts[1];
      header.recipient = parts[2];
      header.subject = parts[3];
      header.date_text = parts[4];
      header.time_text = parts[5];
      header.weekday = static_cast<std::uint8_t>(std::stoi(parts[6]));
      headers.push_back(header);
      char name[16];
      std::snprintf(name, sizeof name, "%05d.MES", (header.number + 9) / 10);
      text = &texts[name];
      *text += "\x18SOM" + std::to_string((header.number - 1) % 10) + "\r\n";
    } else if (line == ".") {
      text = nullptr;
    } else {
      *text += line + "\r\n";
    }
  }
  telward::support::write_message_control(message_dir + "/MESSAGE.CTL", headers);
  for (const auto& [name, bytes] : texts) {
    std::ofstream out(message_dir + "/GTMSGS/" + name, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_sample_board SAMPLES_DIR BOARD_COPY_DIR\n";
    return 2;
  }
  const std::string samples = argv[1], copy = argv[2];
  telward::support::write_user_file(copy + "/board/_user.ctl", read_users(samples + "/board/users.txt"));
  return write_messages(samples + "/msgs/messages.txt", copy + "/msgs") ? 0 : 1;
}

// A complete scratch board (see board_fixture.h).
#include "support/board_fixture.h"

#include "support/message_records.h"

namespace telward::support {

UserRecordFields john_smith() {
  UserRecordFields user;
  user.name = "JOHN SMITH";
  user.first_on_date = "19940321";
  user.first_on_time = "22:47";
  user.address_line1 = "12 High Street";
  user.address_line2 = "Parramatta NSW 2150";
  user.phone = "(02) 555-1234";
  user.birthday = "19710905";
  user.caller_number = 3;
  user.max_calls = 60;
  return user;
}

BoardFixture::BoardFixture()
    : program_dir(root / "program"), board_dir(root / "board"), log_dir(root / "logs"), message_dir(root / "msgs") {
  make_directory(program_dir);
  make_directory(board_dir);
  make_directory(log_dir);
  make_directory(message_dir + "/GTMSGS");
  write_file(board_dir + "/gt.cnf", dos_lines({"LO=" + log_dir, "SM=" + message_dir}));
  write_caller_line("1 JOHN SMITH 2400 ANSI Y 1 60 NSW SYDNEY");
  UserRecordFields other;
  other.name = "MARY JONES";
  other.phone = "(02) 555-9876";
  write_users({other, john_smith()});
  write_file(board_dir + "/SCHEDULE.BBS", dos_lines({"NET=123", "NODE=045"}));
  write_file(board_dir + "/NODELIST.BBS", dos_lines({node_list_line("123/045 Sample Board BBS", "SUE SYSOP")}));
  write_message_control(control_path(), std::vector<std::int16_t>{1, 2, 3});
  write_file(text_path("00001.MES"), dos_lines({"\x18SOM0", "one", "\x18SOM1", "two", "\x18SOM2", "three"}));
  write_list({"0299990000", "025551234"});
}

std::map<std::string, std::string> BoardFixture::environment() const {
  return {{"QWXPATH", program_dir}, {"GTPATH", board_dir}, {"TELWARD_CONSOLE", "none"}, {"TELWARD_DELAY_SCALE", "0"}};
}

std::map<std::string, std::string> BoardFixture::environment_named(const FolderNames& names) const {
  write_file(board_dir + "/gt.cnf", dos_lines({"LO=" + names.log, "SM=" + names.message}));
  std::map<std::string, std::string> env = environment();
  env["QWXPATH"] = names.program;
  env["GTPATH"] = names.board;
  for (const auto& [variable, folder] : names.drives) env[variable] = folder;
  return env;
}

void BoardFixture::write_list(const std::vector<std::string>& lines) const {
  write_file(program_dir + "/TELWARD.FON", dos_lines(lines));
}

void BoardFixture::write_caller_line(const std::string& line) const {
  write_file(board_dir + "/gtuser.bbs", line + "\r\n");
}

void BoardFixture::write_users(const std::vector<UserRecordFields>& users) const {
  write_user_file(board_dir + "/_user.ctl", users);
}

}  // namespace telward::support

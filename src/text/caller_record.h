// The one caller record of a run: the caller's name from the current-caller
// file and the details from the user control file, cleaned for the screens,
// the incident report and the sysop message.
#pragma once

#include <string>

namespace telward {

struct CallerRecord {
  std::string name;
  std::string phone;
  std::string first_on_date;
  std::string first_on_time;
  std::string address_line1;
  std::string address_line2;
  std::string caller_number;
  std::string max_calls;
  std::string birthday;
};

}  // namespace telward

// The setup checklist: every setting and file a run depends on, looked at
// the way the run looks at it, with what to do about each problem.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "check/findings.h"
#include "pc/failure.h"

namespace telward {

// What the check reads from its host: the environment, by name (empty when
// unset).
struct CheckHost {
  std::function<std::string(std::string_view)> environment;
};

// Reads nothing but what a run reads, and writes nothing. Paths are looked
// up by the file rules in use, which the caller sets once from the same
// environment (use_file_rules(read_file_rules(...)), as the command does).
// Exit status 1 when an item failed, else 0.
CheckReport check_setup(const CheckHost& host);

// A file that could not be read, as a failed finding: the failure's text,
// the path as shown, and what to do.
void add_unreadable(CheckReport& report, std::string item, const Failure& failure, std::string_view shown_path,
                    std::string advice = {});

// The host path of a DOS path, shown, with the name found noted when it
// differs in case from the name written ("/bbs/GT.CNF (as GT.CNF)").
std::string shown_found_path(std::string_view dos_path);

// A path in the JSON document: {"host": the host path, or null when it has
// none (a drive not named); "dos": the path as the board wrote it, or null
// when that is the host path already}, both shown safely.
nlohmann::json path_fields(std::string_view dos_path, std::string_view host_path);
// The same for a DOS path, looked up as the run looks it up.
nlohmann::json path_fields(std::string_view dos_path);

}  // namespace telward

// The setup checklist.
#include "check/setup_check.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "board/board_address.h"
#include "board/current_caller.h"
#include "board/user_control.h"
#include "check/host_settings.h"
#include "check/list_check.h"
#include "check/terminal_type_check.h"
#include "check/shown_text.h"
#include "msgbase/message_base.h"
#include "msgbase/posting_paths.h"
#include "pc/failure.h"
#include "host/files.h"
#include "host/system_log.h"
#include "report/incident.h"
#include "run/run_program.h"
#include "run/settings.h"
#include "run/system_log_lines.h"
#include "text/text.h"
#include "screening/screening.h"

namespace telward {
namespace {

constexpr double longest_comfortable_hold = 60.0;
constexpr int few_message_numbers = 500;

std::string in_quotes(std::string_view shown) { return "\"" + std::string(shown) + "\""; }

std::string last_component(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// A file the run reads, looked for as the run finds it.
struct FoundFile {
  std::string dos_path;
  HostPathLookup lookup;  // how the run's lookup went (a drive not named, a folder it cannot list)
  std::string host_path;
  PathState state;
  std::string shown;  // the path, the name found when its case differs, the path as formed on a drive
};

// The JSON of a path: {"host": the host path, or null on a drive not
// named; "dos": the path as the board wrote it, or null when that is the
// host path already}.
nlohmann::json path_fields(const FoundFile& found) {
  if (found.dos_path.empty()) return telward::path_fields(found.host_path, found.host_path);
  return telward::path_fields(found.dos_path, found.lookup.unnamed_drive != 0 ? std::string() : found.host_path);
}

FoundFile find_file(std::string_view dos_path) {
  FoundFile found;
  found.dos_path = dos_path;
  found.lookup = look_up_host_path(dos_path);
  found.host_path = found.lookup.path;
  found.state = look_at_path(found.host_path);
  found.shown = shown_host_text(found.host_path);
  if (found.state.exists && last_component(found.host_path) != last_component(formed_path(dos_path)))
    found.shown += " (found as " + shown_host_text(last_component(found.host_path)) + ")";
  const char drive = path_on_drive(file_rules().drives, dos_path);
  if (drive != 0 && found.lookup.unnamed_drive == 0)
    found.shown += " (" + shown_cp437(dos_path) +
                   (path_drive(dos_path) != 0 ? std::string() : " on drive " + std::string(1, drive) + ":") + ")";
  return found;
}

// A path the run cannot even look up: on a drive that is not named, or
// behind a folder that cannot be listed. Adds its failed finding; true when
// it did.
bool lookup_failed(CheckReport& report, const std::string& item, const FoundFile& found) {
  const HostPathLookup& lookup = found.lookup;
  if (lookup.unnamed_drive != 0) {
    const std::string drive = std::string(1, lookup.unnamed_drive) + ":";
    const std::string variable = drive_variable(lookup.unnamed_drive);
    add_finding(report, Verdict::fail, item,
                shown_cp437(found.dos_path) + " is on drive " + drive + ", which is not named",
                "set " + variable + " to the host folder of the board's " + drive +
                    " drive: the run stops with \"Path not found\" until then",
                {{"path", path_fields(found)}, {"drive", std::string(1, lookup.unnamed_drive)},
                 {"variable", variable}});
    return true;
  }
  if (lookup.error == 0) return false;
  const std::string folder = shown_host_text(lookup.unlisted_folder);
  const std::string text(stop_text_for_errno(lookup.error));
  const bool refused = text == stop_text::permission_denied;
  const std::string user = shown_host_text(effective_user_name());
  add_finding(report, Verdict::fail, item,
              "the folder " + folder + (refused ? " cannot be listed by " + user : " cannot be listed") + ": " +
                  in_quotes(text) + ", so " + shown_cp437(found.dos_path) + " cannot be found",
              refused ? "let " + user + " read the folder " + folder + " (the run lists it to find a name in any "
                        "case: chown -R " + user + ": " + folder + "), or store the name exactly as written; the run "
                        "stops with \"" + text + "\" until then"
                      : "the run stops on it with \"" + text + "\"",
              {{"path", path_fields(found)}, {"folder", folder}, {"failure", text}});
  return true;
}

// A folder named neither from the root nor on a drive: the run takes it
// from whatever folder the logon script starts it in.
bool relative_folder(std::string_view value) {
  return !value.empty() && value[0] != '/' && value[0] != '\\' && path_drive(value) == 0;
}

// Why a path the run needs as a directory is not one.
std::string not_a_directory(const std::string& shown_path, const PathState& state) {
  if (!state.failure.empty()) return shown_path + " cannot be looked at: \"" + state.failure + "\"";
  return shown_path + (state.exists ? " is not a directory" : " does not exist");
}

// "1 record", "2 records"; "no records yet" for a file the board has not
// written a record to.
std::string records_held(std::uint64_t records) {
  return records == 0 ? std::string("no records yet") : counted(records, "record", "records");
}

// "(owner root, mode 0644)"
std::string owner_and_mode(const PathRights& rights) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(rights.mode));
  return "(owner " + shown_host_text(user_name(rights.owner)) + ", mode " + mode + ")";
}

// How the run opens a file it writes, for the finding when it may not: to
// read and write it, or only to append to it; whether it must be a regular
// file; and what the run does when refused (empty: it stops, with
// "Permission denied" or "Path/File access error").
struct WrittenFile {
  bool reads_too = true;
  bool regular_only = true;  // a FIFO, device or socket refused, as a board file is
  std::string_view when_refused;
};

// A file the run writes, as the user running the check finds it: the run
// opens it as `how` says (`use` says what for), and makes it when it is
// missing. Adds a failed finding naming the file, its owner and mode, and
// the fix when this user may not open it so; true when it may, or when the
// file is not there (its directory is checked on its own). Nothing is
// opened.
bool may_write_file(CheckReport& report, const std::string& item, const FoundFile& found, std::string_view use,
                    const WrittenFile& how = {}) {
  if (lookup_failed(report, item, found)) return false;
  const PathRights rights = look_at_rights(found.host_path);
  const std::string path = shown_host_text(found.host_path);
  nlohmann::json data{{"path", path_fields(found)}};
  if (!rights.exists) {
    if (rights.failure.empty()) return true;
    add_finding(report, Verdict::fail, item, found.shown + " cannot be looked at: " + in_quotes(rights.failure),
                "let the board's user reach it: the run " + std::string(use), data);
    return false;
  }
  data["mode"] = rights.mode;
  const auto refused = [&](std::string_view stop_text) {
    return how.when_refused.empty() ? "stops with " + in_quotes(stop_text) : std::string(how.when_refused);
  };
  if (rights.directory || (!rights.regular && how.regular_only)) {
    add_finding(report, Verdict::fail, item,
                found.shown + (rights.directory ? " is a directory" : " is not a file (a FIFO, a device or a socket)"),
                "remove it: the run " + std::string(use) + " and " + refused("Path/File access error"), data);
    return false;
  }
  if (rights.writable && (rights.readable || !how.reads_too)) return true;
  // Only a refusal asks the user database for names: they are shown.
  data["owner"] = shown_host_text(user_name(rights.owner));
  const std::string user = shown_host_text(effective_user_name());
  const std::string lacking = !how.reads_too || rights.readable ? "written" : rights.writable ? "read" : "read or written";
  const std::string opened_to = how.reads_too ? "read and write it" : "append to it";
  add_finding(report, Verdict::fail, item,
              found.shown + " " + owner_and_mode(rights) + " cannot be " + lacking + " by " + user,
              "the run opens it to " + opened_to + " (it " + std::string(use) + ") and " + refused("Permission denied") +
                  ": chown " + user + ": " + path + ", or let " + user + (how.reads_too ? " read and write it" : " write it"),
              data);
  return false;
}

// TELWARD_SCREEN_LOG, when set: the file the run appends its screen frames
// to, made when missing, opened by the path as it stands. Looked at without
// opening anything, so that a FIFO nobody reads cannot hold the check.
void check_screen_log(CheckReport& report, const CheckHost& host) {
  const std::string item = "TELWARD_SCREEN_LOG";
  const std::string path = host.environment(item);
  if (path.empty()) return;
  FoundFile found;
  found.host_path = path;
  found.state = look_at_path(path);
  found.shown = shown_host_text(path);
  const std::string use = "appends a screen frame at every hold";
  // A FIFO is taken too: the run writes to it without waiting.
  const WrittenFile how{false, false, "leaves the screen log out"};
  if (!may_write_file(report, item, found, use, how)) return;
  const nlohmann::json data{{"path", path_fields(found)}, {"exists", found.state.exists}};
  if (found.state.exists) {
    if (!look_at_rights(path).regular) {
      add_finding(report, Verdict::warn, item, found.shown + " is not a regular file (a FIFO, a device or a socket)",
                  "the run's frames reach it only while something reads it: point " + item +
                      " at a regular file for a log that stays",
                  data);
      return;
    }
    add_finding(report, Verdict::ok, item, found.shown + " (writable): the run appends its frames", {}, data);
    return;
  }
  // Missing: the run makes it in its folder.
  const std::string folder = parent_folder(path);
  const PathRights rights = look_at_rights(folder);
  const std::string shown_folder = shown_host_text(folder);
  if (!rights.exists || !rights.directory) {
    add_finding(report, Verdict::fail, item,
                found.shown + " cannot be made: its folder " +
                    (!rights.failure.empty() ? shown_folder + " cannot be looked at: " + in_quotes(rights.failure)
                                             : shown_folder + (rights.exists ? " is not a directory" : " does not exist")),
                "make the folder, or point " + item + " elsewhere: the run " + std::string(how.when_refused), data);
    return;
  }
  if (!rights.writable) {
    const std::string user = shown_host_text(effective_user_name());
    add_finding(report, Verdict::fail, item,
                found.shown + " cannot be made: its folder " + shown_folder + " " + owner_and_mode(rights) +
                    " cannot be written by " + user,
                "the run makes it there (it " + use + ") and " + std::string(how.when_refused) + " until then: chown " +
                    user + ": " + shown_folder + ", or let " + user + " write there",
                data);
    return;
  }
  add_finding(report, Verdict::ok, item, found.shown + " not there yet: the run makes it", {}, data);
}

void check_directory_variable(CheckReport& report, const CheckHost& host, std::string_view name,
                              std::string_view holds, bool& usable, std::string& value) {
  value = host.environment(name);
  usable = false;
  if (value.empty()) {
    add_finding(report, Verdict::fail, std::string(name), "not set or empty",
                "set " + std::string(name) + " to " + std::string(holds) + " in the logon script",
                {{"variable", std::string(name)}});
    return;
  }
  const FoundFile found = find_file(value);
  if (lookup_failed(report, std::string(name), found)) return;
  nlohmann::json data{{"variable", std::string(name)}, {"path", path_fields(found)}};
  if (!found.state.exists || !found.state.directory) {
    add_finding(report, Verdict::fail, std::string(name), not_a_directory(found.shown, found.state),
                "make it " + std::string(holds) + ", or point " + std::string(name) + " at one", data);
    return;
  }
  usable = true;
  if (relative_folder(value)) {
    add_finding(report, Verdict::warn, std::string(name), found.shown + " is named relative to the working folder",
                "name it from the root (or on a drive, C:\\...): the run takes " + in_quotes(shown_host_text(value)) +
                    " from the folder the logon script starts it in",
                data);
    return;
  }
  add_finding(report, Verdict::ok, std::string(name), found.shown, {}, data);
}

// When the run makes or removes an entry in a folder, as the folder's
// files stand: at every run (or every banned caller's), only later (once a
// file it appends to is gone, or the message numbers reach a new text
// file), or never (it only writes into files that are there).
enum class FolderWrite { now, later, never };
struct FolderUse {
  FolderWrite when = FolderWrite::now;
  std::string what;  // what the run makes there, and when ("the run makes ... there ..."); for never: why not
};

// The command that gives a folder of the board, with all it holds, to the
// user who runs the check, as the README's fix after a run as root does.
std::string folder_fix(const std::string& user, const std::string& host_folder) {
  return "chown -R " + user + ": " + shown_host_text(host_folder) + ", or let " + user + " write there";
}

// A directory the run writes into: there, a directory, and writable by
// this user as far as the run will need it: a refusal fails when the run
// writes there now, warns saying when it will, and is no fault when it
// never does.
// `use_of` is asked once the folder is found, so that the files in it are
// looked up after it, in the order the run looks them up.
void check_written_directory(CheckReport& report, std::string item, std::string_view dos_dir,
                             const std::function<FolderUse()>& use_of) {
  const FoundFile found = find_file(dos_dir);
  if (lookup_failed(report, item, found)) return;
  const FolderUse use = use_of();
  const PathState& state = found.state;
  static constexpr const char* when_names[] = {"now", "later", "never"};
  nlohmann::json data{{"path", path_fields(found)}, {"writes", when_names[static_cast<int>(use.when)]}};
  if (!state.exists || !state.directory) {
    add_finding(report, Verdict::fail, std::move(item), not_a_directory(found.shown, state),
                "make the directory" + (use.when == FolderWrite::never ? std::string() : ": " + use.what), data);
    return;
  }
  data["writable"] = state.writable;
  if (state.writable) {
    add_finding(report, Verdict::ok, std::move(item), found.shown + " (writable)", {}, data);
    return;
  }
  // Only now is the owner's name asked for: it is shown.
  const std::string user = shown_host_text(effective_user_name());
  const std::string refused =
      found.shown + " " + owner_and_mode(look_at_rights(found.host_path)) + " cannot be written by " + user;
  switch (use.when) {
    case FolderWrite::now:
      add_finding(report, Verdict::fail, std::move(item), refused,
                  use.what + ", and stops with \"Permission denied\" until it may: " + folder_fix(user, found.host_path),
                  data);
      break;
    case FolderWrite::later:
      add_finding(report, Verdict::warn, std::move(item), refused,
                  use.what + ", and stops with \"Permission denied\" then: " + folder_fix(user, found.host_path) +
                      " before then",
                  data);
      break;
    case FolderWrite::never:
      add_finding(report, Verdict::ok, std::move(item), refused + ": the run makes nothing there (" + use.what + ")",
                  {}, data);
      break;
  }
}

// TELWARD_CURRENT_DRIVE: the drive a path from the root without a letter
// ("\\BBS\\LOGS") is on, when the board names its folders on drives.
void check_current_drive(CheckReport& report, const CheckHost& host, const DriveTable& table) {
  const std::string item = "TELWARD_CURRENT_DRIVE";
  const std::string value = host.environment(item);
  const std::string drive = std::string(1, table.current_drive()) + ":";
  const std::string variable = drive_variable(table.current_drive());
  nlohmann::json data{{"drive", std::string(1, table.current_drive())}};
  if (!value.empty() && table.current_drive() != parse_current_drive(value)) {
    add_finding(report, Verdict::warn, item, in_quotes(shown_host_text(value)) + " is not a drive letter",
                "write a letter such as D (the run reports it and takes " + drive + ")", data);
    return;
  }
  const std::string taken = (value.empty() ? "not set: " : "") + drive;
  if (!table.any_named()) {
    add_finding(report, Verdict::ok, item, taken + " (no drive is named, so paths without a letter are the host's)", {},
                data);
    return;
  }
  if (table.folder(table.current_drive()).empty()) {
    add_finding(report, Verdict::fail, item, taken + ", which is not named",
                "set " + variable + " to the host folder of the board's " + drive +
                    " drive: a path from the root without a letter (\\BBS) is on it, and the run stops with "
                    "\"Path not found\" on such a path until then",
                data);
    return;
  }
  add_finding(report, Verdict::ok, item,
              taken + " is " + shown_host_text(table.folder(table.current_drive())) +
                  ": a path such as \\BBS is taken on it",
              {}, data);
}

// The board's drives: each one named, and the host folder it stands for.
// The run's own settings read them, and the check looks every path up on
// them from here on.
void check_drives(CheckReport& report, const CheckHost& host) {
  const DriveTable& table = file_rules().drives;
  nlohmann::json drives = nlohmann::json::object();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string variable = drive_variable(letter);
    const std::string value = host.environment(variable);
    if (value.empty()) continue;
    const std::string drive = std::string(1, letter) + ":";
    const std::string folder = table.folder(letter);
    nlohmann::json data{{"drive", std::string(1, letter)}, {"folder", shown_host_text(value)}};
    if (folder.empty()) {
      add_finding(report, Verdict::warn, variable, in_quotes(shown_host_text(value)) + " is not an absolute path",
                  "name the host folder of the board's " + drive + " drive from the root, such as "
                  "/home/bbs/.dosemu/drive_c (the run reports it and takes " + drive + " as not named)",
                  data);
      continue;
    }
    drives[std::string(1, letter)] = shown_host_text(folder);
    const PathState state = look_at_path(folder);
    if (!state.exists || !state.directory)
      add_finding(report, Verdict::warn, variable, drive + " is " + not_a_directory(shown_host_text(folder), state),
                  "name the host folder that the board's DOS emulator has as its " + drive + " drive", data);
    else
      add_finding(report, Verdict::ok, variable, drive + " is " + shown_host_text(folder), {}, data);
  }
  report.data["drives"] = drives;
  check_current_drive(report, host, table);
}

// TELWARD_LOCK_WAIT: how long a run waits for another program's lock.
void check_lock_wait(CheckReport& report, const CheckHost& host) {
  const std::string item = "TELWARD_LOCK_WAIT";
  const std::string value = host.environment(item);
  if (value.empty()) {
    add_finding(report, Verdict::ok, item, "not set: a lock is waited for 10 s at most", {},
                {{"seconds", default_lock_wait}});
  } else if (const std::optional<double> seconds = lock_wait_value(value)) {
    add_finding(report, Verdict::ok, item,
                *seconds == 0 ? std::string("0: a lock is tried once")
                              : in_quotes(shown_host_text(value)) + ": a lock is waited for that many seconds at most",
                {}, {{"seconds", *seconds}});
  } else {
    add_finding(report, Verdict::warn, item, in_quotes(shown_host_text(value)) + " is not a number of seconds",
                "write a number of seconds such as 10, or 0 to try a lock once (the run reports it and waits 10 s)",
                {{"seconds", default_lock_wait}});
  }
}

// TELWARD_PASS_FLAG: the flag the run removes as it starts and makes for a
// clean caller, by a temporary file in its folder and a rename: the folder
// must let the run make, rename and remove entries, and nothing may stand
// at the flag's name but a file.
void check_pass_flag(CheckReport& report, const CheckHost& host) {
  const std::string item = "TELWARD_PASS_FLAG";
  const std::string value = host.environment(item);
  if (value.empty()) {
    add_finding(report, Verdict::ok, item, "not set: the run makes no pass flag, only its exit status tells");
    return;
  }
  const FoundFile found = find_file(value);
  if (lookup_failed(report, item, found)) return;
  const nlohmann::json data{{"path", path_fields(found)}, {"exists", found.state.exists}};
  if (found.state.exists && found.state.directory) {
    add_finding(report, Verdict::fail, item, found.shown + " is a directory",
                "name a file: the run cannot remove it and stops with \"Path/File access error\"", data);
    return;
  }
  const std::string folder = parent_folder(found.host_path);
  const PathState folder_state = look_at_path(folder);
  const std::string shown_folder = shown_host_text(folder);
  if (!folder_state.exists || !folder_state.directory) {
    add_finding(report, Verdict::fail, item, found.shown + ": its folder " + not_a_directory(shown_folder, folder_state),
                "make the folder on a drive the board sees: the run stops with \"Path not found\" until then", data);
    return;
  }
  if (!folder_state.writable) {
    add_finding(report, Verdict::fail, item,
                found.shown + ": its folder " + shown_folder + " cannot be written by " +
                    shown_host_text(effective_user_name()),
                "the run removes and makes the flag there, and stops with \"Permission denied\" until the board's "
                "user may write the folder",
                data);
    return;
  }
  add_finding(report, Verdict::ok, item,
              found.shown + (found.state.exists ? " (there now, removed as the next run starts)" : "") +
                  ": the run may remove it and make it there",
              {}, data);
}

// The delay scale the run would hold each caller with: when it draws, when
// it draws nothing, and which of the two the settings tell already (none
// under "auto" without TELWARD_TERMINAL: standard output decides).
struct RunScale {
  double drawing = 1;
  double not_drawing = 0;
  std::optional<bool> draws;
};

RunScale check_host_variables(CheckReport& report, const CheckHost& host) {
  const std::string console = host.environment("TELWARD_CONSOLE");
  if (console.empty())
    add_finding(report, Verdict::ok, "TELWARD_CONSOLE", "not set: draws when standard output is a terminal");
  else if (console_choice_valid(console))
    add_finding(report, Verdict::ok, "TELWARD_CONSOLE", in_quotes(shown_host_text(console)));
  else
    add_finding(report, Verdict::warn, "TELWARD_CONSOLE", in_quotes(shown_host_text(console)) + " is not a value the run knows",
                "use auto, ansi or none (the run reports it and takes auto)");

  const std::string terminal = host.environment("TELWARD_TERMINAL");
  const std::string problem = terminal.empty() ? std::string() : terminal_path_problem(terminal);
  if (terminal.empty())
    add_finding(report, Verdict::ok, "TELWARD_TERMINAL", "not set: the console is standard output");
  else if (problem.empty())
    add_finding(report, Verdict::ok, "TELWARD_TERMINAL", shown_host_text(terminal) + " opens as a terminal");
  else
    add_finding(report, Verdict::warn, "TELWARD_TERMINAL",
                shown_host_text(terminal) + " cannot be opened as a terminal: " + in_quotes(shown_host_text(problem)),
                "name the sysop's console device (such as /dev/tty1) and let the board's user open it (its group, "
                "or the device's mode); the run draws nothing until then");

  // Without a valid TELWARD_DELAY_SCALE the run keeps the designed pauses
  // when it draws and scales them to nothing when it draws nothing; only
  // "none" tells already here which of the two it will be.
  const std::string fallback_text = run_delay_scale(console, "") == 0 ? "0, as nothing is drawn"
                                                                       : "1 when it draws, 0 when it draws nothing";
  const std::string scale_text = host.environment("TELWARD_DELAY_SCALE");
  RunScale scale;
  scale.drawing = run_delay_scale(console, scale_text, true);
  scale.not_drawing = run_delay_scale(console, scale_text, false);
  if (console == "none") scale.draws = false;
  else if (console == "ansi") scale.draws = true;
  else if (!terminal.empty()) scale.draws = problem.empty();
  if (scale_text.empty()) {
    add_finding(report, Verdict::ok, "TELWARD_DELAY_SCALE", "not set: the run takes " + fallback_text);
  } else if (const std::optional<double> value = delay_scale_value(scale_text)) {
    add_finding(report, Verdict::ok, "TELWARD_DELAY_SCALE", in_quotes(shown_host_text(scale_text)), {},
                {{"scale", *value}});
  } else {
    add_finding(report, Verdict::warn, "TELWARD_DELAY_SCALE",
                in_quotes(shown_host_text(scale_text)) + " is not a number of 0 or more",
                "write a decimal number such as 1 or 0.5 (the run reports it and takes " + fallback_text + ")");
  }
  return scale;
}

// TELWARD_SYSLOG: whether the run sends lines, at which facility, and
// whether the journal or /dev/log takes them now (looked at by connecting,
// which sends nothing).
void check_system_log(CheckReport& report, const CheckHost& host) {
  const std::string item = "TELWARD_SYSLOG";
  const std::string value = host.environment(item);
  if (value.empty()) {
    add_finding(report, Verdict::ok, item, "not set: nothing is sent to the system log", {}, {{"on", false}});
    return;
  }
  const std::string shown = in_quotes(shown_host_text(value));
  if (!read_system_log_setting(value).facility) {
    add_finding(report, Verdict::warn, item, shown + " is not a facility the run knows: nothing is sent",
                "use one of " + std::string(syslog_facility_names()) + ", or unset it",
                {{"on", false}, {"facility", shown_host_text(value)}});
    return;
  }
  const std::string journal = system_log_socket_problem(journal_socket_path);
  const std::string dev_log = system_log_socket_problem(syslog_socket_path);
  const nlohmann::json data{{"on", true}, {"facility", value}, {"journal", journal.empty()}, {"dev_log", dev_log.empty()}};
  if (journal.empty()) {
    add_finding(report, Verdict::ok, item, "lines at facility " + value + " go to the journal (" +
                std::string(journal_socket_path) + ")", {}, data);
  } else if (dev_log.empty()) {
    add_finding(report, Verdict::ok, item, "lines at facility " + value + " go to " + std::string(syslog_socket_path),
                {}, data);
  } else {
    add_finding(report, Verdict::warn, item,
                "lines at facility " + value + " reach neither the journal (" + journal + ") nor " +
                    std::string(syslog_socket_path) + " (" + dev_log + "): the run drops them",
                "start the system log (systemd-journald or rsyslog); the run never waits for it", data);
  }
}

// A gt.cnf value as the run takes it: the whole line after its third byte,
// blanks included. Gives the finding's verdict, detail and advice; false
// when that finding says all there is to say of the folder (a value the run
// cannot use, or one with its separator or blanks that names no folder), so
// that it is not reported again as a folder.
bool check_config_value(CheckReport& report, std::string_view key, bool line_present, const std::string& value,
                        std::string_view holds) {
  const std::string item = "gt.cnf " + std::string(key);
  const std::string example = std::string(key) + "=<" + std::string(holds) + ">";
  if (!line_present || value.empty()) {
    const std::string detail =
        line_present ? "the " + std::string(key) + " line holds no directory" : "no " + std::string(key) + " line";
    add_finding(report, Verdict::fail, item, detail,
                "add the line " + example + " to gt.cnf: without it the run stops with \"Path not found\"");
    return false;
  }
  const nlohmann::json data{{"value", shown_cp437(value)}};
  // "LO = /bbs/logs" gives "= /bbs/logs", "LO=/bbs/logs " a name that ends
  // in a blank: the run takes either as it stands.
  const std::size_t start = value.find_first_not_of("= ");
  const std::size_t end = value.find_last_not_of(' ');
  const std::string meant = start == std::string::npos ? std::string() : value.substr(start, end + 1 - start);
  const std::string shown = in_quotes(shown_cp437(value));
  // A value the run takes with its separator or blanks names, as a rule,
  // no folder at all: then the run stops on it, and this is the one
  // finding that says why. Should such a folder exist, it is the run's.
  const bool miswritten = start != 0 || end + 1 != value.size();
  const bool taken_is_folder = miswritten && find_file(value).state.directory;
  const Verdict verdict = taken_is_folder ? Verdict::warn : Verdict::fail;
  const std::string stops = taken_is_folder ? "" : ": the run takes it so, finds no such folder and stops";
  if (start != 0) {
    const std::string written = meant.empty() ? "<" + std::string(holds) + ">" : shown_cp437(meant);
    add_finding(report, verdict, item,
                shown + " begins with " + (value[0] == '=' ? "\"=\"" : "a blank") + stops,
                "write the line as " + std::string(key) + "=" + written +
                    ": the value is everything after the third byte, blanks and \"=\" included",
                data);
    return taken_is_folder;
  }
  if (end + 1 != value.size()) {
    add_finding(report, verdict, item,
                shown + " ends in " + counted(value.size() - end - 1, "blank", "blanks") + ", which the run keeps" + stops,
                "remove the blanks at the end of the " + std::string(key) + " line: the directory's name would "
                "end in them",
                data);
    return taken_is_folder;
  }
  if (relative_folder(value)) {
    add_finding(report, Verdict::warn, item, shown + " is named relative to the working folder",
                "name it from the root (or on a drive, C:\\...): the run takes it from the folder the logon script "
                "starts it in",
                data);
    return true;
  }
  add_finding(report, Verdict::ok, item, shown, {}, data);
  return true;
}

// gt.cnf: found, and its LO and SM lines, read by the run's own reader.
// `log_usable` and `message_usable` say whether the LO and SM values name
// folders worth looking into (their own finding said the rest).
bool check_board_config(CheckReport& report, Settings& settings, bool& log_usable, bool& message_usable) {
  const FoundFile found = find_file(board_config_path(settings.board_dir));
  if (lookup_failed(report, "gt.cnf", found)) return false;
  BoardConfigLines lines;
  try {
    read_board_config(settings, lines);
  } catch (const Failure& failure) {
    // A missing or empty value is looked at below, the file having been read.
    if (failure.operation != Operation::find_setting) {
      add_unreadable(report, "gt.cnf", failure, found.shown,
                     "the board's configuration must be in GTPATH: the run stops on it");
      return false;
    }
  }
  add_finding(report, Verdict::ok, "gt.cnf", found.shown, {}, {{"path", path_fields(found)}});
  log_usable = check_config_value(report, "LO", lines.log, settings.log_dir, "log directory");
  message_usable = check_config_value(report, "SM", lines.message, settings.message_dir, "message directory");
  if (message_usable) {
    // MESSAGE.CTL is made at the first posting; the texts are in GTMSGS.
    check_written_directory(report, "message directory", settings.message_dir, [&] {
      return find_file(message_control_path(settings.message_dir)).state.exists
                 ? FolderUse{FolderWrite::never, "MESSAGE.CTL is there"}
                 : FolderUse{FolderWrite::now, "the first posting makes MESSAGE.CTL there"};
    });
  }
  return true;
}

// gtuser.bbs: the caller's name as the run takes it. Gives the name, or
// nothing when the run would stop on the file.
std::optional<std::string> check_current_caller(CheckReport& report, const Settings& settings) {
  const FoundFile found = find_file(current_caller_path(settings.board_dir));
  if (lookup_failed(report, "gtuser.bbs", found)) return std::nullopt;
  CallerRecord caller;
  try {
    read_current_caller(settings.board_dir, caller);
  } catch (const Failure& failure) {
    std::string advice = "the board writes this file as a caller logs on; the run stops with \"" + failure.text + "\"";
    if (failure.text == stop_text::illegal_function_call)
      advice = "its first line must hold ten fields separated by blanks, or the run stops with \"" + failure.text + "\"";
    add_unreadable(report, "gtuser.bbs", failure, found.shown, advice);
    return std::nullopt;
  }
  add_finding(report, Verdict::ok, "gtuser.bbs", found.shown + ": caller " + in_quotes(shown_cp437(caller.name)), {},
              {{"path", path_fields(found)}, {"caller", shown_cp437(caller.name)}});
  return caller.name;
}

void check_user_file(CheckReport& report, const Settings& settings, const std::optional<std::string>& name) {
  const FoundFile found = find_file(user_file_path(settings.board_dir));
  if (lookup_failed(report, "_user.ctl", found)) return;
  CallerRecord caller;
  caller.name = name.value_or(std::string());
  UserLookup lookup;
  try {
    lookup = find_user_details(settings.board_dir, caller);
  } catch (const Failure& failure) {
    add_unreadable(report, "_user.ctl", failure, found.shown, "the run stops on it: let the board's user read it");
    return;
  }
  if (!lookup.file_found) {
    add_finding(report, Verdict::warn, "_user.ctl", found.shown + " does not exist",
                "every caller is screened with no number: check GTPATH", {{"path", path_fields(found)}});
    return;
  }
  const std::uint64_t records = lookup.file_size / user_record_size;
  const std::uint64_t extra = lookup.file_size % user_record_size;
  nlohmann::json data{{"path", path_fields(found)}, {"records", records}, {"partial_bytes", extra}};
  std::string detail = found.shown + ": " + records_held(records);
  Verdict verdict = Verdict::ok;
  std::string advice;
  if (extra != 0) {
    verdict = Verdict::warn;
    detail += " and " + counted(extra, "byte", "bytes") + " of a partial record, which is never read";
    advice = "the file should hold whole 512-byte records: check it is the board's user file";
  }
  if (name) {
    data["caller_found"] = lookup.matched_record != 0;
    if (lookup.matched_record != 0) {
      data["caller_record"] = lookup.matched_record;
      detail += "; the caller is record " + std::to_string(lookup.matched_record) + ", phone " +
                in_quotes(shown_cp437(normalise_phone(caller.phone)));
    } else {
      detail += "; the caller is not in it (screened with no number)";
      verdict = Verdict::warn;
      if (advice.empty()) advice = "a caller not in the user file matches only blank list lines";
    }
  }
  add_finding(report, verdict, "_user.ctl", detail, advice, data);
}

void check_sysop(CheckReport& report, const Settings& settings) {
  const FoundFile schedule = find_file(schedule_path(settings.board_dir));
  if (lookup_failed(report, "SCHEDULE.BBS", schedule)) return;
  BoardAddress address;
  try {
    address = find_board_address(settings.board_dir);
  } catch (const Failure& failure) {
    add_unreadable(report, "SCHEDULE.BBS", failure, schedule.shown, "a banned caller's run stops on it before the message is posted");
    return;
  }
  const bool whole = address.address.size() == 7;
  add_finding(report, whole ? Verdict::ok : Verdict::warn, "SCHEDULE.BBS",
              schedule.shown + ": board address " + in_quotes(shown_cp437(address.address)),
              whole ? "" : "NET= and NODE= lines of three characters each give the address the node list is searched for",
              {{"path", path_fields(schedule)}, {"address", shown_cp437(address.address)}});
  const FoundFile nodes = find_file(node_list_path(settings.board_dir));
  if (lookup_failed(report, "NODELIST.BBS", nodes)) return;
  std::string sysop;
  try {
    sysop = std::string(trim_blanks(find_sysop_name(settings.board_dir, address.address)));
  } catch (const Failure& failure) {
    add_unreadable(report, "NODELIST.BBS", failure, nodes.shown, "a banned caller's run stops on it before the message is posted");
    return;
  }
  if (sysop.empty())
    add_finding(report, Verdict::warn, "NODELIST.BBS", nodes.shown + ": no sysop name for this address",
                "the message goes to \"SYSOP\": put the board's line, with the sysop's name in columns 62 to 80, "
                "in the node list",
                {{"path", path_fields(nodes)}, {"recipient", "SYSOP"}});
  else
    add_finding(report, Verdict::ok, "NODELIST.BBS", nodes.shown + ": messages go to " + in_quotes(shown_cp437(sysop)), {},
                {{"path", path_fields(nodes)}, {"recipient", shown_cp437(sysop)}});
}

// The text file the next message goes to, by the number the posting takes.
void check_next_text_file(CheckReport& report, const Settings& settings, int number) {
  const std::string name = message_file_name(number);
  const FoundFile found = find_file(message_text_path(settings.message_dir, name));
  const std::string message = "message " + std::to_string(number);
  if (!may_write_file(report, name, found, "appends the next message, " + std::to_string(number) + ", to it")) return;
  const nlohmann::json data{{"path", path_fields(found)}, {"message", number}, {"exists", found.state.exists}};
  add_finding(report, Verdict::ok, name,
              found.shown + (found.state.exists ? " (writable): " + message + " goes to it"
                                                : " not there yet: " + message + " makes it"),
              {}, data);
}

// What MESSAGE.CTL holds: its records, and the numbers left.
void add_control_summary(CheckReport& report, const FoundFile& found, const MessageControlSummary& summary,
                         std::optional<int> next) {
  if (!summary.found) {
    add_finding(report, Verdict::ok, "MESSAGE.CTL", found.shown + " not there yet: the first posting makes it, message 1",
                {}, {{"path", path_fields(found)}, {"records", 0}});
  } else {
    const std::uint64_t records = summary.size / message_record_size;
    const std::uint64_t extra = summary.size % message_record_size;
    nlohmann::json data{{"path", path_fields(found)}, {"records", records}, {"partial_bytes", extra}};
    std::string detail = found.shown + ": " + records_held(records);
    if (summary.last_number) {
      detail += ", last message " + std::to_string(*summary.last_number);
      data["last_number"] = *summary.last_number;
    }
    Verdict verdict = Verdict::ok;
    std::string advice;
    if (!next) {
      verdict = Verdict::fail;
      detail += ": no number is left";
      advice = "a posting stops with \"Bad record number\": renumber or pack the message base with the board's tools";
    } else {
      const int left = highest_message_number - *next + 1;
      data["numbers_left"] = left;
      detail += ", " + counted(static_cast<std::uint64_t>(left), "number", "numbers") + " left before 32767";
      if (left < few_message_numbers) {
        verdict = Verdict::warn;
        advice = "renumber or pack the message base soon: at 32767 postings stop with \"Bad record number\"";
      }
    }
    if (extra != 0) {
      if (verdict == Verdict::ok) verdict = Verdict::warn;
      detail += "; " + counted(extra, "byte", "bytes") + " after the last whole record";
      if (advice.empty()) advice = "the file should hold whole 128-byte records: the next header is written over them";
    }
    add_finding(report, verdict, "MESSAGE.CTL", detail, advice, data);
  }
}

// What the posting makes in GTMSGS: the next message's text file when it
// is not there, else the text file of the first message that starts a new
// one (ten messages share a text file).
FolderUse message_texts_use(const Settings& settings, std::optional<int> next) {
  if (!next) return {FolderWrite::now, "the posting makes the message texts there"};
  const std::string name = message_file_name(*next);
  if (!find_file(message_text_path(settings.message_dir, name)).state.exists)
    return {FolderWrite::now, "the next posting, message " + std::to_string(*next) + ", makes its text file " + name +
                                  " there"};
  const int first_new = (*next + 9) / 10 * 10 + 1;
  if (first_new > highest_message_number) return {FolderWrite::never, "the last text file is there"};
  return {FolderWrite::later, "message " + std::to_string(first_new) + " makes its text file " +
                                  message_file_name(first_new) + " there, " +
                                  counted(static_cast<std::uint64_t>(first_new - *next), "posting", "postings") +
                                  " from now"};
}

void check_message_base(CheckReport& report, const Settings& settings) {
  const FoundFile found = find_file(message_control_path(settings.message_dir));
  if (lookup_failed(report, "MESSAGE.CTL", found)) return;
  MessageControlSummary summary;
  try {
    summary = read_message_control_summary(settings.message_dir);
  } catch (const Failure& failure) {
    add_unreadable(report, "MESSAGE.CTL", failure, found.shown, "a posting stops on it");
    return;
  }
  const std::optional<int> next = next_message_number(summary.last_number);
  if (may_write_file(report, "MESSAGE.CTL", found, "reads the last header and appends the next"))
    add_control_summary(report, found, summary, next);
  check_written_directory(report, "GTMSGS", message_texts_path(settings.message_dir),
                          [&] { return message_texts_use(settings, next); });
  if (next) check_next_text_file(report, settings, *next);
}

// The list: its lines, its mistakes, and how long the run holds each caller.
void check_list_file(CheckReport& report, const Settings& settings, const RunScale& scale) {
  const std::string dos_path = list_file_path(settings.program_dir);
  const FoundFile found = find_file(dos_path);
  if (lookup_failed(report, "TELWARD.FON", found)) return;
  ListCheck list;
  try {
    list = check_list(dos_path);
  } catch (const Failure& failure) {
    add_unreadable(report, "TELWARD.FON", failure, found.shown, "write the banned-number list, one number a line: the run stops without it");
    return;
  }
  // A line that can never match as written, or a blank one, is a hole in
  // the ban (or bans every caller without a number); a repeat only doubles
  // an incident.
  const std::uint64_t holes = list_holes(list);
  const std::uint64_t repeats = list_mistakes(list) - holes;
  std::string detail =
      found.shown + ": " + counted(list.lines, "line", "lines") + ", " + std::to_string(list.can_match) + " can match";
  if (holes > 0)
    detail += "; " + counted(holes, "line can never match or is blank", "lines can never match or are blank");
  if (repeats > 0) detail += "; " + counted(repeats, "line repeats another", "lines repeat others");
  const Verdict verdict = holes > 0 ? Verdict::fail : repeats > 0 ? Verdict::warn : Verdict::ok;
  const std::string advice =
      holes > 0     ? "a banned caller passes such a line: run telward-check list to see each, and mend or remove it"
      : repeats > 0 ? "run telward-check list to see them"
                    : "";
  add_finding(report, verdict, "TELWARD.FON", detail, advice,
              {{"path", path_fields(found)}, {"lines", list.lines}, {"can_match", list.can_match}, {"holes", holes},
               {"reported", holes + repeats}});

  // For the run as configured: drawing or not, when the settings tell;
  // else both, as standard output will decide.
  const double configured = scale.draws.value_or(true) ? scale.drawing : scale.not_drawing;
  const CallerHolds holds = caller_holds(list.lines, configured);
  char text[240];
  std::snprintf(text, sizeof text, "%.1f s for a clean caller, %.1f s for a caller banned on one line, at scale %g",
                holds.clean, holds.banned_once, configured);
  std::string hold = text;
  nlohmann::json data{{"seconds", holds.clean}, {"seconds_banned", holds.banned_once}, {"scale", configured}};
  if (scale.draws) {
    hold += *scale.draws ? " (the run draws)" : " (the run draws nothing)";
    data["draws"] = *scale.draws;
  } else {
    const CallerHolds undrawn = caller_holds(list.lines, scale.not_drawing);
    std::snprintf(text, sizeof text, " when standard output is a terminal; %.1f s and %.1f s, at scale %g, when not",
                  undrawn.clean, undrawn.banned_once, scale.not_drawing);
    hold += text;
    data["draws"] = nullptr;
    data["seconds_not_drawing"] = undrawn.clean;
    data["seconds_banned_not_drawing"] = undrawn.banned_once;
    data["scale_not_drawing"] = scale.not_drawing;
  }
  const bool long_hold = holds.clean > longest_comfortable_hold;
  add_finding(report, long_hold ? Verdict::warn : Verdict::ok, "screening time", hold,
              long_hold ? "every caller waits this long at logon: shorten the list, or lower TELWARD_DELAY_SCALE" : "",
              data);
}

// The log's folder, then the log: the run appends to the log, and writes
// the folder only to make it.
void check_log_file(CheckReport& report, const Settings& settings) {
  check_written_directory(report, "log directory", settings.log_dir, [&] {
    return find_file(log_file_path(settings.log_dir)).state.exists
               ? FolderUse{FolderWrite::later,
                           "the run makes TELWARD.LOG there again once it is moved away (a rotated log) or removed"}
               : FolderUse{FolderWrite::now, "the run makes the incident log TELWARD.LOG there"};
  });
  const FoundFile found = find_file(log_file_path(settings.log_dir));
  if (lookup_failed(report, "TELWARD.LOG", found)) return;
  if (!found.state.exists && !look_at_path(look_up_host_path(settings.log_dir).path).directory) {
    add_finding(report, Verdict::fail, "TELWARD.LOG", found.shown + " cannot be made: its directory is missing",
                "make the log directory named by LO", {{"path", path_fields(found)}, {"exists", false}});
    return;
  }
  if (!may_write_file(report, "TELWARD.LOG", found, "appends every incident")) return;
  add_finding(report, Verdict::ok, "TELWARD.LOG",
              found.shown + (found.state.exists ? " (writable)" : " not there yet: the next run makes it"), {},
              {{"path", path_fields(found)}, {"exists", found.state.exists}});
}

// What a run left in TELWARD.DUP, as the next run's posting decides it: the
// reports before an intent line whose header is in the message base were
// posted and go with the file; the rest are posted. Without a message base
// (no SM) only the reports can be counted.
void check_report_file(CheckReport& report, const Settings& settings, bool message_base_known) {
  const std::string dos_path = report_file_path(settings.program_dir);
  const FoundFile found = find_file(dos_path);
  if (lookup_failed(report, "TELWARD.DUP", found)) return;
  if (!found.state.exists) {
    add_finding(report, Verdict::ok, "TELWARD.DUP", "no reports left over", {}, {{"reports", 0}});
    return;
  }
  if (!may_write_file(report, "TELWARD.DUP", found, "locks it, posts its reports and deletes it")) return;
  // Its reports are not posted yet: the advice is never to remove it.
  const std::string unreadable_advice =
      "the next run stops on it: let the board's user read and write it, and keep it: its reports are not posted yet";
  // Its whole reports, when only they can be counted; none when the file
  // cannot be read, which is then the finding.
  const auto count_reports = [&]() -> std::optional<std::uint64_t> {
    try {
      return count_report_lines(dos_path) / report_line_count;
    } catch (const Failure& failure) {
      add_unreadable(report, "TELWARD.DUP", failure, found.shown, unreadable_advice);
      return std::nullopt;
    }
  };
  if (!message_base_known) {
    const std::optional<std::uint64_t> counted_reports = count_reports();
    if (!counted_reports) return;
    const std::uint64_t reports = *counted_reports;
    add_finding(report, Verdict::warn, "TELWARD.DUP",
                found.shown + ": " + counted(reports, "report", "reports") + " left by a run that stopped",
                "the next run posts those not posted yet, once gt.cnf names the message base (SM)",
                {{"path", path_fields(found)}, {"reports", reports}});
    return;
  }
  // Every run posts them first: what would stop that posting stops every
  // run, and is what to mend.
  const std::vector<Failure> obstacles =
      posting_obstacles(settings.program_dir, settings.board_dir, settings.message_dir);
  if (!obstacles.empty()) {
    const std::optional<std::uint64_t> counted_reports = count_reports();
    if (!counted_reports) return;
    const Failure& cause = obstacles.front();
    const std::uint64_t reports = *counted_reports;
    add_finding(report, Verdict::fail, "TELWARD.DUP",
                found.shown + ": " + counted(reports, "report", "reports") +
                    " left by a run that stopped, which cannot be posted",
                "every run posts them first, and stops with " + in_quotes(cause.text) + " " +
                    failure_detail(cause) +
                    ": mend that, and keep the file (its reports are not posted yet)",
                {{"path", path_fields(found)},
                 {"reports", reports},
                 {"cause", {{"failure", cause.text}, {"detail", failure_detail(cause)}}}});
    return;
  }
  ReportFileState state;
  try {
    state = look_at_report_file_state(dos_path, settings.message_dir);
  } catch (const Failure& failure) {
    add_unreadable(report, "TELWARD.DUP", failure,
                   failure.path.empty() ? found.shown : shown_host_text(failure_file(failure)), unreadable_advice);
    return;
  }
  // The next run's posting decides as this: the reports of runs that are
  // gone go, each run's in a message of its own from its caller; those of
  // runs still alive stay theirs.
  const ReportFileState::Sums sums = state.sums(0);
  const std::uint64_t to_post = sums.reports;
  const std::uint64_t posted = sums.posted_reports;
  const std::uint64_t loose = sums.loose_lines;
  nlohmann::json senders = nlohmann::json::array();
  for (const OwnerReports& owner : state.owners)
    if (ReportFileState::posts(owner, 0)) senders.push_back(shown_host_text(owner.sender));
  const nlohmann::json data{{"path", path_fields(found)},  {"reports", to_post + posted + sums.live_reports},
                            {"to_post", to_post},          {"already_posted", posted},
                            {"loose_lines", loose},        {"messages", sums.messages},
                            {"senders", senders},          {"live_reports", sums.live_reports},
                            {"last_line_ended", state.ended}};
  const std::string loose_text = loose > 0 ? counted(loose, "line", "lines") + " of a report cut short" : "";
  std::string detail = found.shown + ": " + counted(to_post + posted, "report", "reports") +
                       (loose > 0 ? " and " + loose_text : "") + " left by a run that stopped";
  if (posted > 0) detail += ", " + std::to_string(posted) + " of them posted already";
  if (sums.live_reports > 0 || sums.live_lines)
    detail += "; " + counted(sums.live_reports, "report", "reports") + " of a run still going, which posts them";
  // A last line without its ending (a write cut short, or an editor): the
  // next run ends it before it appends, so it stays a line of its own.
  if (!state.ended) detail += "; its last line has no ending: the next run ends it, and it is posted as a line";
  if (sums.messages == 0) {
    add_finding(report, Verdict::ok, "TELWARD.DUP",
                detail + (sums.live_lines ? ": the next run leaves it to that run" : ": the next run only deletes the file"),
                {}, data);
    return;
  }
  const std::string posts = to_post > 0 && loose > 0 ? counted(to_post, "report", "reports") + " and " + loose_text
                            : to_post > 0            ? counted(to_post, "report", "reports")
                                                     : loose_text;
  std::string from;
  for (const auto& sender : senders) from += (from.empty() ? "" : ", ") + sender.get<std::string>();
  add_finding(report, Verdict::warn, "TELWARD.DUP", detail,
              "the next run posts " + posts + " to the sysop in " + counted(sums.messages, "message", "messages") +
                  " from " + from + (posted > 0 ? ", and drops the " + std::to_string(posted) + " posted already" : ""),
              data);
}

// Names on a path's way that differ only in case from another name beside
// them: the board's emulator tries the lower-case name first, the run the
// name as written and then the first in byte order, so the two may well
// read different files. A failed finding for each folder and name, once
// per check, under the first item whose path goes through it.
void report_case_twins(CheckReport& report, const std::string& item, std::string_view dos_path) {
  const HostPathLookup lookup = look_up_host_path(dos_path);
  if (lookup.path.empty() || lookup.unnamed_drive != 0 || lookup.error != 0) return;
  for (const CaseTwins& twins : find_case_twins(lookup.path)) {
    const std::string folder = shown_host_text(twins.folder);
    const std::string taken = shown_host_text(twins.taken);
    const bool reported = std::any_of(report.findings.begin(), report.findings.end(), [&](const Finding& finding) {
      return finding.data.value("spellings_folder", "") == folder && finding.data.value("taken", "") == taken;
    });
    if (reported) continue;
    std::string names;
    nlohmann::json shown_names = nlohmann::json::array();
    for (std::size_t i = 0; i < twins.names.size(); ++i) {
      const std::string name = shown_host_text(twins.names[i]);
      names += (i == 0 ? "" : i + 1 == twins.names.size() ? " and " : ", ") + name;
      shown_names.push_back(name);
    }
    add_finding(report, Verdict::fail, item,
                names + " are all in " + folder + ", differing only in case: the run uses " + taken,
                "remove all but one of them (keep the one the board writes): the board's DOS emulator tries the "
                "lower-case name first, so the board and the run may each use a different one",
                {{"spellings_folder", folder}, {"spellings", shown_names}, {"taken", taken}});
  }
}

// Every board file and folder the checklist named, looked at for names in
// two spellings. Done last, after every other look, so that the listings
// it makes come after the run's own lookups.
void check_spellings(CheckReport& report, const CheckHost& host, const Settings& settings, bool program_usable,
                     bool board_usable, bool config_read) {
  std::vector<std::pair<std::string, std::string>> paths;
  if (program_usable) {
    paths.insert(paths.end(), {{"QWXPATH", settings.program_dir},
                               {"TELWARD.FON", list_file_path(settings.program_dir)},
                               {"TELWARD.DUP", report_file_path(settings.program_dir)}});
  }
  if (board_usable) {
    paths.insert(paths.end(), {{"GTPATH", settings.board_dir},
                               {"gt.cnf", board_config_path(settings.board_dir)},
                               {"gtuser.bbs", current_caller_path(settings.board_dir)},
                               {"_user.ctl", user_file_path(settings.board_dir)},
                               {"SCHEDULE.BBS", schedule_path(settings.board_dir)},
                               {"NODELIST.BBS", node_list_path(settings.board_dir)}});
  }
  if (config_read && !settings.log_dir.empty()) paths.push_back({"TELWARD.LOG", log_file_path(settings.log_dir)});
  if (config_read && !settings.message_dir.empty()) {
    paths.insert(paths.end(), {{"MESSAGE.CTL", message_control_path(settings.message_dir)},
                               {"GTMSGS", message_texts_path(settings.message_dir)}});
  }
  if (const std::string flag = host.environment("TELWARD_PASS_FLAG"); !flag.empty())
    paths.push_back({"TELWARD_PASS_FLAG", flag});
  for (const auto& [item, dos_path] : paths) report_case_twins(report, item, dos_path);
}

}  // namespace

std::string shown_found_path(std::string_view dos_path) { return find_file(dos_path).shown; }

nlohmann::json path_fields(std::string_view dos_path, std::string_view host_path) {
  // Made whole at once: a null document that a refused memory request
  // turns half into an object cannot be destroyed safely.
  nlohmann::json host = host_path.empty() ? nlohmann::json(nullptr) : nlohmann::json(shown_host_text(host_path));
  nlohmann::json dos = dos_path.empty() || formed_path(dos_path) == host_path ? nlohmann::json(nullptr)
                                                                               : nlohmann::json(shown_cp437(dos_path));
  return nlohmann::json{{"host", std::move(host)}, {"dos", std::move(dos)}};
}

nlohmann::json path_fields(std::string_view dos_path) {
  const HostPathLookup lookup = look_up_host_path(dos_path);
  return path_fields(dos_path, lookup.path);
}

void add_unreadable(CheckReport& report, std::string item, const Failure& failure, std::string_view shown_path,
                    std::string advice) {
  add_finding(report, Verdict::fail, std::move(item),
              "cannot be read: \"" + failure.text + "\" at " + std::string(shown_path), std::move(advice),
              {{"path", failure.path.empty() && failure.host_path.empty() ? nlohmann::json(std::string(shown_path))
                                                                          : path_fields(failure.path, failure.host_path)},
               {"failure", failure.text}});
  report.exit_status = 1;
}

CheckReport check_setup(const CheckHost& host) {
  CheckReport report;
  report.command = "setup";
  check_drives(report, host);
  Settings settings;
  bool program_usable = false;
  bool board_usable = false;
  check_directory_variable(report, host, "QWXPATH", "TELWARD's directory (TELWARD.FON)", program_usable,
                           settings.program_dir);
  if (program_usable)
    check_written_directory(report, "program directory", settings.program_dir, [] {
      return FolderUse{FolderWrite::now,
                       "the run makes the report file TELWARD.DUP there for a banned caller, and removes it once posted"};
    });
  check_directory_variable(report, host, "GTPATH", "the board's directory (gt.cnf, gtuser.bbs)", board_usable,
                           settings.board_dir);
  const RunScale scale = check_host_variables(report, host);
  check_terminal_type(report, host);
  check_screen_log(report, host);
  check_system_log(report, host);
  check_lock_wait(report, host);
  check_pass_flag(report, host);

  bool config_read = false;
  bool log_usable = false;
  bool message_usable = false;
  if (board_usable) {
    config_read = check_board_config(report, settings, log_usable, message_usable);
    const std::optional<std::string> caller = check_current_caller(report, settings);
    check_user_file(report, settings, caller);
    check_sysop(report, settings);
  }
  if (config_read && message_usable) check_message_base(report, settings);
  if (program_usable) check_list_file(report, settings, scale);
  if (config_read && log_usable) check_log_file(report, settings);
  if (program_usable) check_report_file(report, settings, config_read && !settings.message_dir.empty());
  check_spellings(report, host, settings, program_usable, board_usable, config_read);
  std::uint64_t counts[3] = {};
  for (const Finding& finding : report.findings) ++counts[static_cast<int>(finding.verdict)];
  report.text.push_back(counted(report.findings.size(), "item", "items") + ": " + std::to_string(counts[2]) +
                        " failed, " + counted(counts[1], "warning", "warnings") + ", " +
                        std::to_string(counts[0]) + " ok");
  report.exit_status = overall_verdict(report) == Verdict::fail ? 1 : 0;
  return report;
}

}  // namespace telward

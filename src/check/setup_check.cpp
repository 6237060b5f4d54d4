// The setup checklist.
#include "check/setup_check.h"

#include <algorithm>
#include <cstdio>

#include "board/board_address.h"
#include "board/current_caller.h"
#include "board/user_control.h"
#include "check/host_settings.h"
#include "check/list_check.h"
#include "check/shown_text.h"
#include "msgbase/message_base.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "report/incident.h"
#include "run/settings.h"
#include "common/text.h"
#include "screening/screening.h"

namespace telward {
namespace {

// One list line costs a pause of 1000 delay units of 1/44 of a PC timer tick.
constexpr double seconds_per_list_line = 1000.0 / 44.0 * 65536.0 / 1193182.0;
constexpr double longest_comfortable_hold = 60.0;
constexpr int few_message_numbers = 500;

std::string in_quotes(std::string_view shown) { return "\"" + std::string(shown) + "\""; }

std::string last_component(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// A file the run reads, looked for as the run finds it.
struct FoundFile {
  std::string host_path;
  PathState state;
  std::string shown;  // the path, and the name found when its case differs
};

FoundFile find_file(std::string_view dos_path) {
  FoundFile found;
  found.host_path = host_path(dos_path);
  found.state = look_at_path(found.host_path);
  std::string written(dos_path);
  std::replace(written.begin(), written.end(), '\\', '/');
  found.shown = shown_host_text(found.host_path);
  if (found.state.exists && found.host_path != written)
    found.shown += " (found as " + shown_host_text(last_component(found.host_path)) + ")";
  return found;
}

// Why a path the run needs as a directory is not one.
std::string not_a_directory(const std::string& shown_path, const PathState& state) {
  if (!state.failure.empty()) return shown_path + " cannot be looked at: \"" + state.failure + "\"";
  return shown_path + (state.exists ? " is not a directory" : " does not exist");
}

std::string plural(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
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
  const std::string path = host_path(value);
  const PathState state = look_at_path(path);
  nlohmann::json data{{"variable", std::string(name)}, {"path", shown_host_text(path)}};
  if (!state.exists || !state.directory) {
    add_finding(report, Verdict::fail, std::string(name),
                not_a_directory(shown_host_text(path), state),
                "make it " + std::string(holds) + ", or point " + std::string(name) + " at one", data);
    return;
  }
  usable = true;
  add_finding(report, Verdict::ok, std::string(name), shown_host_text(path), {}, data);
}

// A directory the run writes into: there, a directory, writable.
void check_written_directory(CheckReport& report, std::string item, std::string_view dos_dir,
                             std::string_view what_is_written) {
  const std::string path = host_path(dos_dir);
  const PathState state = look_at_path(path);
  nlohmann::json data{{"path", shown_host_text(path)}};
  if (!state.exists || !state.directory) {
    add_finding(report, Verdict::fail, std::move(item),
                not_a_directory(shown_host_text(path), state),
                "make the directory; the run writes " + std::string(what_is_written) + " there", data);
  } else if (!state.writable) {
    add_finding(report, Verdict::fail, std::move(item), shown_host_text(path) + " cannot be written by this user",
                "let the user the board runs as write there: the run writes " + std::string(what_is_written), data);
  } else {
    add_finding(report, Verdict::ok, std::move(item), shown_host_text(path) + " (writable)", {}, data);
  }
}

// Gives the delay scale the run would hold each caller with.
double check_host_variables(CheckReport& report, const CheckHost& host) {
  const std::string console = host.environment("TELWARD_CONSOLE");
  if (console.empty())
    add_finding(report, Verdict::ok, "TELWARD_CONSOLE", "not set: draws when standard output is a terminal");
  else if (console_choice_valid(console))
    add_finding(report, Verdict::ok, "TELWARD_CONSOLE", in_quotes(shown_host_text(console)));
  else
    add_finding(report, Verdict::warn, "TELWARD_CONSOLE", in_quotes(shown_host_text(console)) + " is not a value the run knows",
                "use auto, ansi or none (the run reports it and takes auto)");

  const std::string terminal = host.environment("TELWARD_TERMINAL");
  if (terminal.empty())
    add_finding(report, Verdict::ok, "TELWARD_TERMINAL", "not set: the console is standard output");
  else if (terminal_path_valid(terminal))
    add_finding(report, Verdict::ok, "TELWARD_TERMINAL", shown_host_text(terminal) + " opens as a terminal");
  else
    add_finding(report, Verdict::warn, "TELWARD_TERMINAL", shown_host_text(terminal) + " cannot be opened as a terminal",
                "name the sysop's console device (such as /dev/tty1); the run draws nothing until then");

  // Without a valid TELWARD_DELAY_SCALE the run keeps the designed pauses
  // when it draws and scales them to nothing when it draws nothing; only
  // "none" tells already here which of the two it will be.
  const std::string fallback_text = run_delay_scale(console, "") == 0 ? "0, as nothing is drawn"
                                                                       : "1 when it draws, 0 when it draws nothing";
  const std::string scale_text = host.environment("TELWARD_DELAY_SCALE");
  const double scale = run_delay_scale(console, scale_text);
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

// gt.cnf: found, and its LO and SM lines, read line by line as the run does.
bool check_board_config(CheckReport& report, Settings& settings) {
  const std::string dos_path = board_config_path(settings.board_dir);
  const FoundFile found = find_file(dos_path);
  bool has_log = false;
  bool has_message = false;
  try {
    LineReader reader(dos_path);
    std::string line;
    while (reader.read(line)) {
      apply_board_config_line(settings, line);
      // A key is a line's first two bytes: an empty value and no line at
      // all leave the same empty directory, but call for different advice.
      has_log = has_log || line.starts_with("LO");
      has_message = has_message || line.starts_with("SM");
    }
    reader.close();
  } catch (const Failure& failure) {
    add_unreadable(report, "gt.cnf", failure, found.shown, "the board's configuration must be in GTPATH: the run stops on it");
    return false;
  }
  add_finding(report, Verdict::ok, "gt.cnf", found.shown, {}, {{"path", found.shown}});
  const auto key_item = [&](std::string_view key, bool present, const std::string& value, std::string_view holds) {
    const std::string item = "gt.cnf " + std::string(key);
    if (!present || value.empty())
      add_finding(report, Verdict::fail, item, present ? "the " + std::string(key) + " line holds no directory"
                                                       : "no " + std::string(key) + " line",
                  "add the line " + std::string(key) + "=<" + std::string(holds) + "> to gt.cnf: without it the run "
                  "stops with \"Path not found\"");
    else
      add_finding(report, Verdict::ok, item, in_quotes(shown_cp437(value)), {}, {{"value", shown_cp437(value)}});
    return present && !value.empty();
  };
  const bool log_set = key_item("LO", has_log, settings.log_dir, "log directory");
  const bool message_set = key_item("SM", has_message, settings.message_dir, "message directory");
  if (log_set) check_written_directory(report, "log directory", settings.log_dir, "the incident log TELWARD.LOG");
  if (message_set)
    check_written_directory(report, "message directory", settings.message_dir, "MESSAGE.CTL and the message texts");
  return true;
}

// gtuser.bbs: the caller's name as the run takes it. Gives the name, or
// nothing when the run would stop on the file.
std::optional<std::string> check_current_caller(CheckReport& report, const Settings& settings) {
  const FoundFile found = find_file(current_caller_path(settings.board_dir));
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
              {{"path", found.shown}, {"caller", shown_cp437(caller.name)}});
  return caller.name;
}

void check_user_file(CheckReport& report, const Settings& settings, const std::optional<std::string>& name) {
  const FoundFile found = find_file(user_file_path(settings.board_dir));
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
                "every caller is screened with no number: check GTPATH", {{"path", found.shown}});
    return;
  }
  const std::uint64_t records = lookup.file_size / user_record_size;
  const std::uint64_t extra = lookup.file_size % user_record_size;
  nlohmann::json data{{"path", found.shown}, {"records", records}, {"partial_bytes", extra}};
  std::string detail = found.shown + ": " + plural(records, "record", "records");
  Verdict verdict = Verdict::ok;
  std::string advice;
  if (extra != 0) {
    verdict = Verdict::warn;
    detail += " and " + plural(extra, "byte", "bytes") + " of a partial record, which is never read";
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
              {{"path", schedule.shown}, {"address", shown_cp437(address.address)}});
  const FoundFile nodes = find_file(node_list_path(settings.board_dir));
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
                {{"path", nodes.shown}, {"recipient", "SYSOP"}});
  else
    add_finding(report, Verdict::ok, "NODELIST.BBS", nodes.shown + ": messages go to " + in_quotes(shown_cp437(sysop)), {},
                {{"path", nodes.shown}, {"recipient", shown_cp437(sysop)}});
}

void check_message_base(CheckReport& report, const Settings& settings) {
  const FoundFile found = find_file(message_control_path(settings.message_dir));
  MessageControlSummary summary;
  try {
    summary = read_message_control_summary(settings.message_dir);
  } catch (const Failure& failure) {
    add_unreadable(report, "MESSAGE.CTL", failure, found.shown, "a posting stops on it");
    return;
  }
  if (!summary.found) {
    add_finding(report, Verdict::ok, "MESSAGE.CTL", found.shown + " not there yet: the first posting makes it, message 1",
                {}, {{"path", found.shown}, {"records", 0}});
  } else {
    const std::uint64_t records = summary.size / message_record_size;
    const std::uint64_t extra = summary.size % message_record_size;
    const std::optional<int> next = next_message_number(summary.last_number);
    nlohmann::json data{{"path", found.shown}, {"records", records}, {"partial_bytes", extra}};
    std::string detail = found.shown + ": " + plural(records, "record", "records");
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
      detail += ", " + plural(static_cast<std::uint64_t>(left), "number", "numbers") + " left before 32767";
      if (left < few_message_numbers) {
        verdict = Verdict::warn;
        advice = "renumber or pack the message base soon: at 32767 postings stop with \"Bad record number\"";
      }
    }
    if (extra != 0) {
      if (verdict == Verdict::ok) verdict = Verdict::warn;
      detail += "; " + plural(extra, "byte", "bytes") + " after the last whole record";
      if (advice.empty()) advice = "the file should hold whole 128-byte records: the next header is written over them";
    }
    add_finding(report, verdict, "MESSAGE.CTL", detail, advice, data);
  }
  check_written_directory(report, "GTMSGS", message_texts_path(settings.message_dir),
                          "the message texts (without it a posting stops with \"Path not found\")");
}

// The list: its lines, its mistakes, and how long it holds each caller.
void check_list_file(CheckReport& report, const Settings& settings, double scale) {
  const std::string dos_path = list_file_path(settings.program_dir);
  const FoundFile found = find_file(dos_path);
  ListCheck list;
  try {
    list = check_list(dos_path);
  } catch (const Failure& failure) {
    add_unreadable(report, "TELWARD.FON", failure, found.shown, "write the banned-number list, one number a line: the run stops without it");
    return;
  }
  const std::uint64_t mistakes = list_mistakes(list);
  std::string detail = found.shown + ": " + plural(list.lines, "line", "lines") + ", " +
                       plural(list.can_match, "can match", "can match");
  if (mistakes > 0) detail += "; " + plural(mistakes, "line needs a look", "lines need a look");
  add_finding(report, mistakes > 0 ? Verdict::warn : Verdict::ok, "TELWARD.FON", detail,
              mistakes > 0 ? "run telward-check list to see them" : "",
              {{"path", found.shown}, {"lines", list.lines}, {"can_match", list.can_match}, {"reported", mistakes}});

  const double seconds = static_cast<double>(list.lines) * seconds_per_list_line * scale;
  char text[96];
  std::snprintf(text, sizeof text, "%.1f s per caller at scale %g (about 1.25 s a list line)", seconds, scale);
  const bool long_hold = seconds > longest_comfortable_hold;
  add_finding(report, long_hold ? Verdict::warn : Verdict::ok, "screening time", text,
              long_hold ? "every caller waits this long at logon: shorten the list, or lower TELWARD_DELAY_SCALE" : "",
              {{"seconds", seconds}, {"scale", scale}});
}

void check_incident_files(CheckReport& report, const Settings& settings, bool log_dir_known) {
  if (log_dir_known) {
    const std::string dos_path = log_file_path(settings.log_dir);
    const FoundFile found = find_file(dos_path);
    if (!found.state.exists && !look_at_path(host_path(settings.log_dir)).directory)
      add_finding(report, Verdict::fail, "TELWARD.LOG", found.shown + " cannot be made: its directory is missing",
                  "make the log directory named by LO", {{"path", found.shown}, {"exists", false}});
    else if (!found.state.exists)
      add_finding(report, Verdict::ok, "TELWARD.LOG", found.shown + " not there yet: the next run makes it", {},
                  {{"path", found.shown}, {"exists", false}});
    else if (found.state.directory || !found.state.writable)
      add_finding(report, Verdict::fail, "TELWARD.LOG",
                  found.shown + (found.state.directory ? " is a directory" : " cannot be written by this user"),
                  "the run appends every incident to it and stops when it cannot", {{"path", found.shown}});
    else
      add_finding(report, Verdict::ok, "TELWARD.LOG", found.shown + " (writable)", {},
                  {{"path", found.shown}, {"exists", true}});
  }
  const std::string dos_path = report_file_path(settings.program_dir);
  const FoundFile found = find_file(dos_path);
  if (!found.state.exists) {
    add_finding(report, Verdict::ok, "TELWARD.DUP", "no reports left over", {}, {{"reports", 0}});
    return;
  }
  std::uint64_t lines = 0;
  try {
    LineReader reader(dos_path);
    LineView line;
    while (reader.read(line)) ++lines;
    reader.close();
  } catch (const Failure& failure) {
    add_unreadable(report, "TELWARD.DUP", failure, found.shown, "the next run stops on it: remove it or let the board's user read it");
    return;
  }
  const std::uint64_t reports = lines / report_line_count;
  add_finding(report, Verdict::warn, "TELWARD.DUP",
              found.shown + ": " + plural(reports, "report", "reports") + " left by a run that stopped",
              "the next run posts them to the sysop with its own", {{"path", found.shown}, {"reports", reports}});
}

}  // namespace

std::string shown_found_path(std::string_view dos_path) { return find_file(dos_path).shown; }

void add_unreadable(CheckReport& report, std::string item, const Failure& failure, std::string_view shown_path,
                    std::string advice) {
  add_finding(report, Verdict::fail, std::move(item),
              "cannot be read: \"" + failure.text + "\" at " + std::string(shown_path), std::move(advice),
              {{"path", std::string(shown_path)}, {"failure", failure.text}});
  report.exit_status = 1;
}

CheckReport check_setup(const CheckHost& host) {
  CheckReport report;
  report.command = "setup";
  Settings settings;
  bool program_usable = false;
  bool board_usable = false;
  check_directory_variable(report, host, "QWXPATH", "TELWARD's directory (TELWARD.FON)", program_usable,
                           settings.program_dir);
  if (program_usable)
    check_written_directory(report, "program directory", settings.program_dir, "the report file TELWARD.DUP");
  check_directory_variable(report, host, "GTPATH", "the board's directory (gt.cnf, gtuser.bbs)", board_usable,
                           settings.board_dir);
  const double scale = check_host_variables(report, host);

  bool config_read = false;
  if (board_usable) {
    config_read = check_board_config(report, settings);
    const std::optional<std::string> caller = check_current_caller(report, settings);
    check_user_file(report, settings, caller);
    check_sysop(report, settings);
  }
  if (config_read && !settings.message_dir.empty()) check_message_base(report, settings);
  if (program_usable) {
    check_list_file(report, settings, scale);
    check_incident_files(report, settings, config_read && !settings.log_dir.empty());
  }
  std::size_t counts[3] = {};
  for (const Finding& finding : report.findings) ++counts[static_cast<int>(finding.verdict)];
  report.text.push_back(std::to_string(report.findings.size()) + " items: " + std::to_string(counts[2]) + " failed, " +
                        std::to_string(counts[1]) + (counts[1] == 1 ? " warning, " : " warnings, ") +
                        std::to_string(counts[0]) + " ok");
  report.exit_status = overall_verdict(report) == Verdict::fail ? 1 : 0;
  return report;
}

}  // namespace telward

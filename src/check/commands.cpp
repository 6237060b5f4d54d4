// The list findings, the dry runs, the log summary, and the command line.
#include "check/commands.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include <CLI/CLI.hpp>

#include "board/current_caller.h"
#include "board/user_control.h"
#include "check/list_check.h"
#include "check/shown_text.h"
#include "pc/failure.h"
#include "host/files.h"
#include "host/process.h"
#include "host/terminal_device.h"
#include "report/incident.h"
#include "report/log_reader.h"
#include "run/settings.h"
#include "text/text.h"
#include "screening/screening.h"

namespace telward {
namespace {

// A list line in the checklist: quoted, cut to what a line can show.
constexpr std::size_t shown_line_columns = 48;
std::string shown_line(std::string_view line) { return "\"" + cut_to_columns(shown_cp437(line), shown_line_columns) + "\""; }

std::string joined(const std::vector<std::string>& parts, std::string_view between) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += between;
    text += part;
  }
  return text;
}

std::string ending_names(const LineEndings& endings) {
  std::vector<std::string> names;
  if (endings.cr_lf) names.push_back(std::to_string(endings.cr_lf) + " CR LF");
  if (endings.lf) names.push_back(std::to_string(endings.lf) + " LF");
  if (endings.cr) names.push_back(std::to_string(endings.cr) + " CR");
  if (endings.last_line_unended) names.emplace_back("a last line without an ending");
  return names.empty() ? "none" : joined(names, ", ");
}

// Every list line that matches `number`, with its line number.
struct ListMatch {
  std::uint64_t line;
  std::string text;
};
std::vector<ListMatch> matching_lines(std::string_view program_dir, std::string_view number) {
  std::vector<ListMatch> matches;
  // As the run compares: a line the reader cut matches by its kept bytes
  // and whether the rest was blank.
  const NumberMatch match(number);
  LineReader reader(list_file_path(program_dir));
  std::uint64_t count = 0;
  reader.for_each([&](const LineView& line) {
    ++count;
    if (match.matches(line)) matches.push_back({count, std::string(line.text())});
  });
  reader.close();
  return matches;
}

// The number against the list: one finding per matching line, or one that
// says none matched.
void dry_run_number(CheckReport& report, std::string_view program_dir, std::string_view number,
                    nlohmann::json& numbers) {
  const std::string list_path = list_file_path(program_dir);
  std::vector<ListMatch> matches;
  try {
    matches = matching_lines(program_dir, number);
  } catch (const Failure& failure) {
    add_unreadable(report, "TELWARD.FON", failure, shown_found_path(list_path));
    return;
  }
  nlohmann::json lines = nlohmann::json::array();
  const std::string shown_number = "\"" + shown_cp437(number) + "\"";
  for (const ListMatch& match : matches) {
    add_finding(report, Verdict::fail, "line " + std::to_string(match.line),
                shown_line(match.text) + " matches " + shown_number + ": the caller is refused", {},
                {{"line", match.line}, {"text", shown_cp437(match.text)}, {"number", shown_cp437(number)}});
    lines.push_back({{"line", match.line}, {"text", shown_cp437(match.text)}});
  }
  if (matches.empty())
    add_finding(report, Verdict::ok, "list", "no line matches " + shown_number + ": the caller passes", {},
                {{"number", shown_cp437(number)}});
  numbers.push_back({{"number", shown_cp437(number)}, {"banned", !matches.empty()}, {"matches", lines}});
  if (!matches.empty()) report.exit_status = 1;
}

// The caller's record as the run finds and finishes it, then the dry run.
CheckReport dry_run_name(std::string command, std::string_view program_dir, std::string_view board_dir,
                         CallerRecord caller) {
  CheckReport report;
  report.command = std::move(command);
  UserLookup lookup;
  try {
    lookup = find_user_details(board_dir, caller);
  } catch (const Failure& failure) {
    add_unreadable(report, "_user.ctl", failure, shown_found_path(user_file_path(board_dir)));
    return report;
  }
  finish_caller_record(caller, [](std::string_view, std::string_view) {});
  const std::string name = "\"" + shown_cp437(caller.name) + "\"";
  if (lookup.matched_record != 0)
    add_finding(report, Verdict::ok, "_user.ctl", name + " is record " + std::to_string(lookup.matched_record), {},
                {{"record", lookup.matched_record}});
  else
    add_finding(report, Verdict::warn, "_user.ctl", name + " is not in the user file: screened with no number", {},
                {{"record", nullptr}});
  nlohmann::json details = nlohmann::json::array();
  for (const std::string& line : caller_detail_lines("  ", caller)) {
    report.text.push_back(shown_cp437(line));
    details.push_back(shown_cp437(line));
  }
  report.data["caller"] = shown_cp437(caller.name);
  report.data["details"] = details;
  nlohmann::json numbers = nlohmann::json::array();
  dry_run_number(report, program_dir, caller.phone, numbers);
  report.data["numbers"] = numbers;
  return report;
}

// The program's output; a failure to write it is the program's failure:
// false, with a line on standard error.
bool write_output(std::string_view text) {
  const std::string problem = write_standard_output(text);
  if (problem.empty()) return true;
  write_standard_error("telward-check: standard output cannot be written: \"" + shown_host_text(problem) + "\"\n");
  return false;
}

// The list with every fixable line replaced and the blank lines left out,
// as its own bytes for the sysop to save; on a terminal it is shown safely
// instead, so that no byte of it acts on the terminal. Status 0 once the
// list is written: its findings are `list`'s to report.
int write_normalised_list(const std::string& list_file) {
  const bool terminal = is_terminal(1);
  std::string out;
  bool output_failed = false;
  // After a failed write nothing more is written (one line on standard
  // error says why), and nothing is kept.
  const auto flush = [&] {
    if (!output_failed && !write_output(out)) output_failed = true;
    out.clear();
  };
  try {
    normalised_list(list_file, [&](std::string_view line, std::string_view ending) {
      if (terminal) {
        out += shown_cp437(line);
        out += '\n';
      } else {
        out.append(line);
        out.append(ending);
      }
      if (out.size() > 1 << 16) flush();
    });
  } catch (const Failure& failure) {
    flush();
    write_standard_error("telward-check: \"" + failure.text + "\" at " + shown_found_path(list_file) + "\n");
    return 1;
  }
  flush();
  return output_failed ? 2 : 0;
}

// The normalised list as a JSON document: its lines, shown safely, in
// "normalised". Status 0 once it is made, as when it is written out.
CheckReport normalised_list_report(const std::string& list_file) {
  CheckReport report;
  report.command = "list";
  nlohmann::json lines = nlohmann::json::array();
  try {
    normalised_list(list_file, [&](std::string_view line, std::string_view) { lines.push_back(shown_cp437(line)); });
  } catch (const Failure& failure) {
    add_unreadable(report, "list", failure, shown_found_path(list_file));
    return report;
  }
  report.data["path"] = path_fields(list_file);
  report.data["normalised"] = std::move(lines);
  return report;
}

std::string entry_moment(const LogEntry& entry) { return shown_cp437(entry.date_text) + " " + entry.time; }

// A date key (YYYYMMDD) as YYYY-MM-DD.
std::string since_text(int key) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", key / 10000 % 10000, key / 100 % 100, key % 100);
  return text;
}

}  // namespace

CheckReport report_list(std::string_view dos_path) {
  CheckReport report;
  report.command = "list";
  ListCheck check;
  try {
    check = check_list(dos_path);
  } catch (const Failure& failure) {
    add_unreadable(report, "list", failure, shown_found_path(dos_path));
    return report;
  }
  for (const ListFinding& finding : check.findings) {
    const std::string item = "line " + std::to_string(finding.line);
    nlohmann::json data{{"line", finding.line}, {"text", shown_cp437(finding.text)}};
    switch (finding.kind) {
      case ListFindingKind::never_matches: {
        data["kind"] = "never_matches";
        data["reasons"] = finding.reasons;
        std::string advice = "remove it: no number is left when it is written bare";
        if (finding.form) {
          advice = "write instead: " + shown_cp437(*finding.form);
          data["form"] = shown_cp437(*finding.form);
        }
        add_finding(report, Verdict::fail, item, shown_line(finding.text) + " can never match: " +
                                                     joined(finding.reasons, ", "),
                    advice, data);
        report.exit_status = 1;
        break;
      }
      case ListFindingKind::blank:
        data["kind"] = "blank";
        add_finding(report, Verdict::fail, item,
                    (finding.text.empty() ? std::string("an empty line") : shown_line(finding.text) + ", blanks only") +
                        ": matches every caller who has no phone number on record, and every caller not found in "
                        "the user file",
                    "remove it", data);
        report.exit_status = 1;
        break;
      case ListFindingKind::repeats:
        data["kind"] = "repeats";
        data["earlier_line"] = finding.earlier_line;
        add_finding(report, Verdict::warn, item,
                    shown_line(finding.text) + " matches the same number as line " +
                        std::to_string(finding.earlier_line) + ": each gives its own incident",
                    "remove one of them", data);
        break;
      case ListFindingKind::unusual_bytes:
        data["kind"] = "unusual_bytes";
        data["bytes"] = shown_cp437(finding.unusual_bytes);
        add_finding(report, Verdict::ok, item,
                    shown_line(finding.text) + " holds bytes other than digits and \"+\" (\"" +
                        shown_cp437(finding.unusual_bytes) + "\"): matches only a stored number holding them too",
                    {}, data);
        break;
    }
  }
  const std::string path = shown_found_path(dos_path);
  report.text.push_back(path + ": " + counted(check.lines, "line", "lines") + ", " + std::to_string(check.can_match) +
                        " can match; line endings: " + ending_names(check.endings));
  report.data["path"] = path_fields(dos_path);
  report.data["lines"] = check.lines;
  report.data["can_match"] = check.can_match;
  report.data["line_endings"] = {{"cr_lf", check.endings.cr_lf},
                                 {"lf", check.endings.lf},
                                 {"cr", check.endings.cr},
                                 {"last_line_unended", check.endings.last_line_unended}};
  return report;
}

CheckReport dry_run_numbers(std::string_view program_dir, const std::vector<std::string>& phones) {
  CheckReport report;
  report.command = "number";
  nlohmann::json numbers = nlohmann::json::array();
  for (const std::string& phone : phones) {
    const std::string number = normalise_phone(phone);
    report.text.push_back("\"" + shown_cp437(phone) + "\" normalised: \"" + shown_cp437(number) + "\"");
    const std::size_t before = numbers.size();
    dry_run_number(report, program_dir, number, numbers);
    // The number as it was typed, beside the form it is screened in.
    if (numbers.size() > before) numbers.back()["input"] = shown_host_text(phone);
  }
  report.data["numbers"] = numbers;
  return report;
}

CheckReport dry_run_user(std::string_view program_dir, std::string_view board_dir, std::string_view name) {
  CallerRecord caller;
  caller.name = typed_as_cp437(name);
  return dry_run_name("user", program_dir, board_dir, caller);
}

CheckReport dry_run_caller(std::string_view program_dir, std::string_view board_dir) {
  CallerRecord caller;
  try {
    read_current_caller(board_dir, caller);
  } catch (const Failure& failure) {
    CheckReport report;
    report.command = "caller";
    add_unreadable(report, "gtuser.bbs", failure, shown_found_path(current_caller_path(board_dir)));
    return report;
  }
  return dry_run_name("caller", program_dir, board_dir, caller);
}

CheckReport summarise_log(std::string_view dos_path, std::optional<int> since, LogNamed named) {
  CheckReport report;
  report.command = "log";
  // Before the first run the board has no log: the run makes it, as the
  // checklist says. A file the sysop named that is not there is a mistyped
  // name, and is read (and fails) as any other.
  const HostPathLookup log_lookup = look_up_host_path(dos_path);
  const PathState log_state = look_at_path(log_lookup.path);
  if (named == LogNamed::by_board && !log_state.exists && log_state.failure.empty()) {
    const std::string path = shown_found_path(dos_path);
    // The run makes the log, but not its folder: a missing folder stops
    // every run at the log's header.
    const std::string folder = parent_folder(log_lookup.path);
    const PathState folder_state = look_at_path(folder);
    if (log_lookup.unnamed_drive != 0 || !folder_state.exists || !folder_state.directory) {
      add_finding(report, Verdict::fail, "log",
                  path + " cannot be made: " +
                      (log_lookup.unnamed_drive != 0 ? "its drive is not named"
                                                     : "its folder " + shown_host_text(folder) +
                                                           (folder_state.exists ? " is not a directory" : " does not exist")),
                  "make the log directory named by LO in gt.cnf (or name the drive): every run stops on it until then",
                  {{"path", path_fields(dos_path)}, {"exists", false}});
      report.exit_status = 1;
      report.data["total"] = 0;
      report.data["damaged_lines"] = nlohmann::json::array();
      return report;
    }
    add_finding(report, Verdict::ok, "log", path + " not there yet: the first run makes it", {},
                {{"path", path_fields(dos_path)}, {"exists", false}});
    report.text.emplace_back("no incidents yet");
    report.data["total"] = 0;
    report.data["damaged_lines"] = nlohmann::json::array();
    return report;
  }
  struct NumberSummary {
    std::uint64_t hits = 0;
    std::vector<std::string> names;
    LogEntry first;
    LogEntry last;
  };
  std::map<std::string, NumberSummary> numbers;
  std::vector<std::uint64_t> damaged;
  std::uint64_t total = 0;
  const auto later = [](const LogEntry& a, const LogEntry& b) {
    return a.date.key() != b.date.key() ? a.date.key() > b.date.key() : a.time > b.time;
  };
  try {
    read_incident_log(
        dos_path,
        [&](const LogEntry& entry) {
          if (since && (!entry.date.known() || entry.date.key() < *since)) return;
          ++total;
          NumberSummary& summary = numbers[entry.banned_line];
          if (summary.hits++ == 0) {
            summary.first = entry;
            summary.last = entry;
          } else {
            if (later(summary.first, entry)) summary.first = entry;
            if (!later(summary.last, entry)) summary.last = entry;
          }
          if (std::find(summary.names.begin(), summary.names.end(), entry.name) == summary.names.end())
            summary.names.push_back(entry.name);
        },
        [&](std::uint64_t line) { damaged.push_back(line); });
  } catch (const Failure& failure) {
    add_unreadable(report, "log", failure, shown_found_path(dos_path));
    return report;
  }
  std::vector<std::pair<const std::string*, const NumberSummary*>> order;
  for (const auto& [number, summary] : numbers) order.emplace_back(&number, &summary);
  // The most recently seen first.
  std::stable_sort(order.begin(), order.end(),
                   [&](const auto& a, const auto& b) { return later(a.second->last, b.second->last); });
  nlohmann::json listed = nlohmann::json::array();
  for (const auto& [number, summary] : order) {
    std::vector<std::string> names;
    for (const std::string& name : summary->names) names.push_back(shown_cp437(name));
    add_finding(report, Verdict::warn, "\"" + cut_to_columns(shown_cp437(*number), 18) + "\"",
                counted(summary->hits, "hit", "hits") + ", first " +
                    entry_moment(summary->first) + ", last " + entry_moment(summary->last) + "; callers: " +
                    joined(names, ", "),
                {},
                {{"number", shown_cp437(*number)},
                 {"hits", summary->hits},
                 {"callers", names},
                 {"first_seen", entry_moment(summary->first)},
                 {"last_seen", entry_moment(summary->last)}});
  }
  for (const std::uint64_t line : damaged)
    add_finding(report, Verdict::warn, "line " + std::to_string(line), "an entry that could not be read", {},
                {{"line", line}});
  std::string summary = total > 0 ? counted(total, "incident", "incidents") + " of " +
                                         counted(numbers.size(), "banned number", "banned numbers")
                      : since ? "no incidents on or after " + since_text(*since)
                              : std::string("no incidents yet");
  if (!damaged.empty()) summary += "; " + counted(damaged.size(), "damaged entry", "damaged entries");
  report.text.push_back(summary);
  report.data["total"] = total;
  report.data["damaged_lines"] = damaged;
  return report;
}

namespace {

// The command line, as parsed: the command and what it was given.
struct CommandLine {
  std::string command = "setup";
  bool json = false;
  std::string list_file;
  bool normalised = false;
  std::vector<std::string> phones;
  std::string name;
  std::string log_file;
  std::string since_text;
};

// The commands and their options, each bound to its field of `line`.
void declare_commands(CLI::App& app, CommandLine& line) {
  app.set_version_flag("--version,-V", std::string("telward-check ") + TELWARD_VERSION);
  app.require_subcommand(0, 1);
  const auto json_flag = [&](CLI::App& command) {
    command.add_flag("--json", line.json, "the findings as one JSON document");
  };
  json_flag(app);

  json_flag(*app.add_subcommand("setup", "the checklist of settings and files (the default)"));

  CLI::App* list = app.add_subcommand("list", "every list line that can never match, and why");
  list->add_option("FILE", line.list_file, "the list (default: TELWARD.FON in QWXPATH)");
  list->add_flag("--normalised,--normalized", line.normalised,
                 "write the list with every fixable line replaced and blank lines left out, for review");
  json_flag(*list);

  CLI::App* number = app.add_subcommand("number", "dry run: which list lines match these numbers");
  number->add_option("PHONE", line.phones, "phone numbers, written any way")->required();
  json_flag(*number);

  CLI::App* user = app.add_subcommand("user", "dry run: the user's record and the lines that match it");
  user->add_option("NAME", line.name, "the name as the board stores it")->required();
  json_flag(*user);

  json_flag(*app.add_subcommand("caller", "dry run: the current caller of gtuser.bbs"));

  CLI::App* log = app.add_subcommand("log", "incidents per banned number from the incident log");
  log->add_option("FILE", line.log_file, "the log (default: TELWARD.LOG in the LO directory)");
  log->add_option("--since", line.since_text, "only incidents on or after YYYY-MM-DD");
  json_flag(*log);
}

// What a command gives: the report to show, or only a status when it had
// nothing to show (a usage error, `usage` saying what was wrong) or wrote
// its output itself.
struct Outcome {
  std::optional<CheckReport> report;
  int status = 0;
  std::string usage;
};

Outcome usage_error(const std::string& text) { return {std::nullopt, 2, text}; }

const char* const command_names[] = {"setup", "list", "number", "user", "caller", "log"};

bool is_command_name(std::string_view word) {
  return std::find(std::begin(command_names), std::end(command_names), word) != std::end(command_names);
}

// The command a command line names (its first word that is one), or empty.
std::string named_command(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments)
    if (is_command_name(argument)) return argument;
  return {};
}

// A usage error: one line on standard error, prefixed with the program's
// name and shown safely (it quotes what was typed); with --json, also the
// error as a JSON document on standard output, so that a script reading it
// gets one. Status 2.
int report_usage_error(const std::string& text, const std::vector<std::string>& arguments) {
  write_standard_error("telward-check: " + escape_unprintable(text) + "\nRun with --help for more information.\n");
  if (std::find(arguments.begin(), arguments.end(), "--json") == arguments.end()) return 2;
  const std::string command = named_command(arguments);
  // An object from the start, as render_json's.
  nlohmann::json document = nlohmann::json::object();
  document["program"] = "telward-check";
  document["version"] = TELWARD_VERSION;
  document["command"] = command.empty() ? nlohmann::json(nullptr) : nlohmann::json(command);
  document["verdict"] = "usage";
  document["exit_status"] = 2;
  document["error"] = {{"kind", "usage"}, {"message", shown_host_text(text)}};
  write_output(document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
  return 2;
}

// The first word that is neither an option nor a command, when it stands
// where a command is expected (the program's own options take no value).
std::optional<std::string> unknown_command(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--") return std::nullopt;
    if (argument.starts_with("-")) continue;
    if (is_command_name(argument)) return std::nullopt;
    return argument;
  }
  return std::nullopt;
}

Outcome run_list(CommandLine& line, const std::string& program_dir) {
  if (line.list_file.empty()) {
    if (program_dir.empty()) return usage_error("QWXPATH is not set: name the list as FILE");
    line.list_file = list_file_path(program_dir);
  }
  if (line.normalised && line.json) return {normalised_list_report(line.list_file)};
  if (line.normalised) return {std::nullopt, write_normalised_list(line.list_file)};
  return {report_list(line.list_file)};
}

Outcome run_dry_run(const CommandLine& line, const std::string& program_dir, const std::string& board_dir) {
  if (program_dir.empty()) return usage_error("QWXPATH is not set");
  if (line.command == "number") return {dry_run_numbers(program_dir, line.phones)};
  if (board_dir.empty()) return usage_error("GTPATH is not set");
  return {line.command == "user" ? dry_run_user(program_dir, board_dir, line.name)
                                 : dry_run_caller(program_dir, board_dir)};
}

Outcome run_log(CommandLine& line, const std::string& board_dir) {
  std::optional<int> since;
  if (!line.since_text.empty()) {
    int year = 0, month = 0, day = 0;
    char tail = 0;
    if (std::sscanf(line.since_text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) != 3 ||
        line.since_text.size() != 10 || month < 1 || month > 12 || day < 1 || day > 31)
      return usage_error("--since takes a date as YYYY-MM-DD");
    since = LogDate{year, month, day}.key();  // compared with each entry's date key
  }
  if (!line.log_file.empty()) return {summarise_log(line.log_file, since, LogNamed::by_sysop)};
  if (board_dir.empty()) return usage_error("GTPATH is not set: name the log as FILE");
  Settings settings;
  settings.board_dir = board_dir;
  try {
    read_board_config(settings);
  } catch (const Failure& failure) {
    return usage_error("gt.cnf cannot be read (\"" + failure.text + "\"): name the log as FILE");
  }
  return {summarise_log(log_file_path(settings.log_dir), since)};
}

Outcome dispatch(CommandLine& line, const CheckHost& host) {
  // Every command finds the board's files on its drives as the run does:
  // the rules are set once, here.
  use_file_rules(read_file_rules(host.environment).rules);
  const std::string program_dir = host.environment("QWXPATH");
  const std::string board_dir = host.environment("GTPATH");
  if (line.command == "list") return run_list(line, program_dir);
  if (line.command == "number" || line.command == "user" || line.command == "caller")
    return run_dry_run(line, program_dir, board_dir);
  if (line.command == "log") return run_log(line, board_dir);
  return {check_setup(host)};
}

// The report as the checklist or the JSON document; status 2 when it
// cannot be written.
int show_report(const CheckReport& report, bool json, const CheckHost& host) {
  // On a terminal narrower than the checklist, its lines fit the terminal.
  const int columns = terminal_columns(1);
  const std::string out =
      json ? render_json(report, TELWARD_VERSION)
           : render_text(report, is_terminal(1) && host.environment("NO_COLOR").empty(),
                         columns > 0 ? static_cast<std::size_t>(columns) : checklist_width);
  return write_output(out) ? report.exit_status : 2;
}

}  // namespace

int run_check(const std::vector<std::string>& arguments, const CheckHost& host) {
  CLI::App app{"telward-check: checks a TELWARD installation, its banned-number list and its incident log.\n"
               "Reads what a run reads, the same way; never writes a file.",
               "telward-check"};
  CommandLine line;
  declare_commands(app, line);
  if (const std::optional<std::string> unknown = unknown_command(arguments))
    return report_usage_error("unknown subcommand \"" + *unknown + "\" (the subcommands: setup, list, number, "
                              "user, caller, log)",
                              arguments);
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    // Help and the version go to standard output, which may fail too; a
    // parse error is a usage error (status 2).
    if (e.get_exit_code() != 0) return report_usage_error(e.what(), arguments);
    std::ostringstream out, err;
    app.exit(e, out, err);
    return write_output(out.str()) ? 0 : 2;
  }
  if (!app.get_subcommands().empty()) line.command = app.get_subcommands().front()->get_name();
  Outcome outcome = dispatch(line, host);
  if (!outcome.usage.empty()) return report_usage_error(outcome.usage, arguments);
  return outcome.report ? show_report(*outcome.report, line.json, host) : outcome.status;
}

}  // namespace telward

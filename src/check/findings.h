// The findings of every telward-check command, and their two forms: the
// aligned checklist for a person and the JSON document for a script.
// Every text held here is already shown text (UTF-8, safe for a terminal).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace telward {

enum class Verdict { ok, warn, fail };

std::string_view verdict_name(Verdict verdict);  // "ok", "warn", "fail"

struct Finding {
  Verdict verdict = Verdict::ok;
  std::string item;    // what was checked ("QWXPATH", "line 12")
  std::string detail;  // what was found
  std::string advice;  // what to do; empty when nothing needs doing
  nlohmann::json data = nlohmann::json::object();  // the same facts as fields, for scripts
};

struct CheckReport {
  std::string command;            // "setup", "list", "number", "user", "caller", "log"
  std::vector<Finding> findings;
  std::vector<std::string> text;  // lines shown after the findings (tables, totals)
  nlohmann::json data = nlohmann::json::object();
  int exit_status = 0;
};

void add_finding(CheckReport& report, Verdict verdict, std::string item, std::string detail,
                 std::string advice = {}, nlohmann::json data = nlohmann::json::object());

// "1 line", "2 lines": the count and the word that fits it.
std::string counted(std::uint64_t count, std::string_view one, std::string_view many);

// The worst verdict of the report's findings.
Verdict overall_verdict(const CheckReport& report);

// The widest line of the checklist; longer items go on in indented lines.
inline constexpr std::size_t checklist_width = 100;

// The narrowest checklist: the item column and some text beside it.
inline constexpr std::size_t narrowest_checklist_width = 60;

// The checklist: one finding per item, verdict and item in aligned columns,
// wrapped at `width` (checklist_width, or a narrower terminal's; never
// below narrowest_checklist_width); colour on the verdict only when `colour`.
std::string render_text(const CheckReport& report, bool colour, std::size_t width = checklist_width);

// One JSON document: program, version, command, verdict, exit status,
// findings (each with its verdict string) and the command's own data.
std::string render_json(const CheckReport& report, std::string_view version);

// `text` broken at blanks into lines of at most `width` columns (a word
// longer than that is broken inside).
std::vector<std::string> wrap_text(std::string_view text, std::size_t width);

}  // namespace telward

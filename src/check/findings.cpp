// The checklist layout and the JSON document of a check's findings.
#include "check/findings.h"

#include <algorithm>

#include "check/shown_text.h"

namespace telward {
namespace {

constexpr std::size_t verdict_columns = 4;
constexpr std::size_t item_columns = 20;
constexpr std::size_t text_column = verdict_columns + 2 + item_columns + 2;

// The checklist's word: a failure stands out in capitals.
std::string verdict_word(Verdict verdict) {
  return verdict == Verdict::fail ? "FAIL" : std::string(verdict_name(verdict));
}

std::string_view verdict_colour(Verdict verdict) {
  switch (verdict) {
    case Verdict::ok: return "\x1b[32m";
    case Verdict::warn: return "\x1b[33m";
    case Verdict::fail: return "\x1b[1;31m";
  }
  return "";
}

std::string padded(std::string text, std::size_t columns) {
  const std::size_t have = text_columns(text);
  if (have < columns) text.append(columns - have, ' ');
  return text;
}

}  // namespace

std::string_view verdict_name(Verdict verdict) {
  switch (verdict) {
    case Verdict::ok: return "ok";
    case Verdict::warn: return "warn";
    case Verdict::fail: return "fail";
  }
  return "";
}

void add_finding(CheckReport& report, Verdict verdict, std::string item, std::string detail, std::string advice,
                 nlohmann::json data) {
  report.findings.push_back(Finding{verdict, std::move(item), std::move(detail), std::move(advice), std::move(data)});
}

std::string counted(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

Verdict overall_verdict(const CheckReport& report) {
  Verdict worst = Verdict::ok;
  for (const Finding& finding : report.findings) worst = std::max(worst, finding.verdict);
  return worst;
}

std::vector<std::string> wrap_text(std::string_view text, std::size_t width) {
  // Every byte is counted once: the line's columns are kept as it grows,
  // and a long word's pieces are found by counting only their own columns.
  std::vector<std::string> lines;
  std::string line;
  std::size_t line_columns = 0;
  bool started = false;  // the line holds at least one word (perhaps an empty one)
  const auto end_line = [&] {
    lines.push_back(std::exchange(line, {}));
    line_columns = 0;
    started = false;
  };
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(start, end - start);
    // A word wider than a whole line is broken inside, on lines of its own.
    for (std::size_t cut = offset_of_column(word, width); cut < word.size(); cut = offset_of_column(word, width)) {
      if (started) end_line();
      lines.emplace_back(word.substr(0, cut));
      word = word.substr(cut);
    }
    const std::size_t word_columns = text_columns(word);
    if (started && line_columns + 1 + word_columns > width) end_line();
    if (started) {
      line += ' ';
      ++line_columns;
    }
    line.append(word);
    line_columns += word_columns;
    started = true;
    if (end == text.size()) break;
    start = end + 1;
  }
  lines.push_back(std::move(line));
  return lines;
}

std::string render_text(const CheckReport& report, bool colour, std::size_t width) {
  std::string out;
  const std::string indent(text_column, ' ');
  width = std::clamp(width, narrowest_checklist_width, checklist_width);
  const std::size_t text_width = width - text_column;
  for (const Finding& finding : report.findings) {
    std::string head;
    if (colour) head.append(verdict_colour(finding.verdict));
    head += padded(verdict_word(finding.verdict), verdict_columns);
    if (colour) head += "\x1b[0m";
    head += "  ";
    // An item wider than its column stands on a line of its own.
    const bool item_fits = text_columns(finding.item) <= item_columns;
    std::vector<std::string> lines = wrap_text(finding.detail, text_width);
    if (!finding.advice.empty())
      for (std::string& line : wrap_text("-> " + finding.advice, text_width)) lines.push_back(std::move(line));
    if (item_fits) {
      out += head + padded(finding.item, item_columns) + "  " + lines.front() + "\n";
      lines.erase(lines.begin());
    } else {
      out += head + cut_to_columns(finding.item, width - verdict_columns - 2) + "\n";
    }
    for (const std::string& line : lines) out += indent + line + "\n";
  }
  for (const std::string& line : report.text) out += line + "\n";
  return out;
}

std::string render_json(const CheckReport& report, std::string_view version) {
  // An object from the start: a null document that a refused memory
  // request turns half into an object (its first key) cannot be destroyed.
  nlohmann::json document = nlohmann::json::object();
  document["program"] = "telward-check";
  document["version"] = std::string(version);
  document["command"] = report.command;
  document["verdict"] = std::string(verdict_name(overall_verdict(report)));
  document["exit_status"] = report.exit_status;
  nlohmann::json findings = nlohmann::json::array();
  for (const Finding& finding : report.findings) {
    nlohmann::json entry = finding.data;
    entry["verdict"] = std::string(verdict_name(finding.verdict));
    entry["item"] = finding.item;
    entry["detail"] = finding.detail;
    if (!finding.advice.empty()) entry["advice"] = finding.advice;
    findings.push_back(std::move(entry));
  }
  document["findings"] = std::move(findings);
  for (const auto& [key, value] : report.data.items()) document[key] = value;
  // Every text was made valid UTF-8 before it came here; a byte that is not
  // would be replaced rather than stop the report.
  return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace telward

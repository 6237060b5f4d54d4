// The run's system log lines (see system_log_lines.h).
#include "run/system_log_lines.h"

#include <initializer_list>

#include "text/text.h"

namespace telward {

// The cut comes before the escaping, so no escape is ever split; the result can be up to four
// times as long as what was kept: 512 control bytes give 2048 characters.
std::string log_text(std::string_view bytes) {
  if (bytes.size() > log_value_limit) bytes = bytes.substr(0, log_value_limit);
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte <= 0x7E) {
      out += c;
    } else {
      // A line feed, 0x0A, leaves here as the four characters \x0A, which keeps the message on one
      // line.
      append_byte_escape(out, byte);
    }
  }
  return out;
}

// An empty value still gives a pair of quotes, so its key keeps its place in the line.
std::string log_value(std::string_view bytes) { return "\"" + log_text(bytes) + "\""; }

// An unset variable leaves both members empty; an unknown name leaves only the warning filled,
// which is how the two are told apart.
SystemLogSetting read_system_log_setting(std::string_view value) {
  SystemLogSetting setting;
  if (value.empty()) return setting;
  setting.facility = syslog_facility(value);
  // Asks whether a code is present, not whether it is nonzero, so a facility whose code is 0 is
  // accepted.
  if (!setting.facility)
    setting.warning = "telward: TELWARD_SYSLOG=\"" + escape_unprintable(value) + "\" ignored (not one of " +
                      std::string(syslog_facility_names()) + "); nothing is sent to the system log";
  return setting;
}

namespace {

// One field of a line: its key in the text, its journal field (none when
// empty), and its value, a text (quoted and escaped) or a number (as it is).
struct LineField {
  std::string_view key;
  std::string_view journal;
  // Only a view: the text behind it must live until log_line returns.
  std::string_view value;
  // False skips log_text altogether, so it is only for values made here, such as digits or a fixed
  // word; outside text would go in unescaped.
  bool text = true;
};

// A line of the one fixed shape: `kind`, then " key=value" for each field in
// order; the journal gets the same values, escaped but not quoted.
SystemLogLine log_line(LogPriority priority, std::string_view message_id, std::string_view kind,
                       std::initializer_list<LineField> fields) {
  SystemLogLine line;
  line.priority = priority;
  line.message_id = message_id;
  line.message = std::string(kind);
  for (const LineField& field : fields) {
    line.message += " " + std::string(field.key) + "=" +
                    (field.text ? log_value(field.value) : std::string(field.value));
    // The screening's result has no journal field, so it appears in the message alone.
    if (!field.journal.empty())
      line.fields.emplace_back(field.journal, field.text ? log_text(field.value) : std::string(field.value));
  }
  return line;
}

}  // namespace

SystemLogLine incident_log_line(const CallerRecord& caller, std::uint64_t list_line, std::string_view node) {
  const std::string line = std::to_string(list_line);
  return log_line(LogPriority::warning, incident_message_id, "incident",
                  {{"caller", "TELWARD_CALLER", caller.name},
                   {"phone", "TELWARD_PHONE", caller.phone},
                   {"line", "TELWARD_LINE", line, false},
                   {"node", "TELWARD_NODE", node}});
}

SystemLogLine screening_log_line(const CallerRecord& caller, std::uint64_t matches, std::string_view node) {
  // With 2 matches the line reads result=banned matches=2, with 0 result=clean matches=0.
  const std::string count = std::to_string(matches);
  return log_line(LogPriority::info, screening_message_id, "screening",
                  {{"result", "", matches > 0 ? "banned" : "clean", false},
                   {"matches", "TELWARD_MATCHES", count, false},
                   {"caller", "TELWARD_CALLER", caller.name},
                   {"phone", "TELWARD_PHONE", caller.phone},
                   {"node", "TELWARD_NODE", node}});
}

SystemLogLine stop_log_line(const Failure& failure, std::string_view host_path, std::string_view node) {
  // Held here for the field's view, as the counts are above.
  const std::string address = stop_location(failure);
  return log_line(LogPriority::err, stop_message_id, "stop",
                  {{"text", "TELWARD_STOP", failure.text},
                   {"address", "TELWARD_ADDRESS", address},
                   {"path", "TELWARD_PATH", failure.path},
                   {"host_path", "TELWARD_HOST_PATH", host_path},
                   {"node", "TELWARD_NODE", node}});
}

}  // namespace telward

// The run's system log lines (see system_log_lines.h).
#include "run/system_log_lines.h"

#include "text/text.h"

namespace telward {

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
      append_byte_escape(out, byte);
    }
  }
  return out;
}

std::string log_value(std::string_view bytes) { return "\"" + log_text(bytes) + "\""; }

SystemLogSetting read_system_log_setting(std::string_view value) {
  SystemLogSetting setting;
  if (value.empty()) return setting;
  setting.facility = syslog_facility(value);
  if (!setting.facility)
    setting.warning = "telward: TELWARD_SYSLOG=\"" + escape_unprintable(value) + "\" ignored (not one of " +
                      std::string(syslog_facility_names()) + "); nothing is sent to the system log";
  return setting;
}

SystemLogLine incident_log_line(const CallerRecord& caller, std::uint64_t list_line, std::string_view node) {
  SystemLogLine line;
  line.priority = LogPriority::warning;
  line.message_id = incident_message_id;
  line.message = "incident caller=" + log_value(caller.name) + " phone=" + log_value(caller.phone) +
                 " line=" + std::to_string(list_line) + " node=" + log_value(node);
  line.fields = {{"TELWARD_CALLER", log_text(caller.name)},
                 {"TELWARD_PHONE", log_text(caller.phone)},
                 {"TELWARD_LINE", std::to_string(list_line)},
                 {"TELWARD_NODE", log_text(node)}};
  return line;
}

SystemLogLine screening_log_line(const CallerRecord& caller, std::uint64_t matches, std::string_view node) {
  SystemLogLine line;
  line.priority = LogPriority::info;
  line.message_id = screening_message_id;
  line.message = std::string("screening result=") + (matches > 0 ? "banned" : "clean") +
                 " matches=" + std::to_string(matches) + " caller=" + log_value(caller.name) +
                 " phone=" + log_value(caller.phone) + " node=" + log_value(node);
  line.fields = {{"TELWARD_CALLER", log_text(caller.name)},
                 {"TELWARD_PHONE", log_text(caller.phone)},
                 {"TELWARD_MATCHES", std::to_string(matches)},
                 {"TELWARD_NODE", log_text(node)}};
  return line;
}

SystemLogLine stop_log_line(const Failure& failure, std::string_view host_path, std::string_view node) {
  SystemLogLine line;
  line.priority = LogPriority::err;
  line.message_id = stop_message_id;
  line.message = "stop text=" + log_value(failure.text) + " address=" + log_value(stop_location(failure)) +
                 " path=" + log_value(failure.path) + " host_path=" + log_value(host_path) +
                 " node=" + log_value(node);
  line.fields = {{"TELWARD_STOP", log_text(failure.text)},
                 {"TELWARD_ADDRESS", stop_location(failure)},
                 {"TELWARD_PATH", log_text(failure.path)},
                 {"TELWARD_HOST_PATH", log_text(host_path)},
                 {"TELWARD_NODE", log_text(node)}};
  return line;
}

}  // namespace telward

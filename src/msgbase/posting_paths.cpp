// Looking at what a posting will use, writing nothing.
#include "msgbase/posting_paths.h"

#include <optional>

#include "board/board_address.h"
#include "host/files.h"
#include "msgbase/message_base.h"
#include "report/incident.h"

namespace telward {
namespace {

// How the posting opens a file.
struct Use {
  Operation operation;
  bool writes = false;   // opened for writing too (else only read)
  bool creates = false;  // made when missing (else a missing file stops it)
};

// The stop the posting's open of `dos_path` would make, as far as the file
// and its folder show it without opening either; none when the open would
// be let through.
std::optional<Failure> open_obstacle(std::string_view dos_path, const Use& use) {
  std::string host;
  try {
    // Raises the run's own failure for a drive not named or a folder on
    // the way that cannot be listed.
    host = host_path(dos_path, use.operation);
  } catch (const Failure& failure) {
    return failure;
  }
  const auto stop = [&](std::string_view text) {
    return Failure{std::string(text), use.operation, 0, std::string(dos_path), {}, {}, host};
  };
  const PathRights rights = look_at_rights(host);
  if (!rights.failure.empty()) return stop(rights.failure);
  if (rights.exists) {
    if (!rights.regular) return stop(stop_text::access_error);
    if (!rights.readable || (use.writes && !rights.writable)) return stop(stop_text::permission_denied);
    return std::nullopt;
  }
  const PathRights folder = look_at_rights(parent_folder(host));
  if (!folder.failure.empty()) return stop(folder.failure);
  if (!folder.exists || !folder.directory) return stop(stop_text::path_not_found);
  if (!use.creates) return stop(stop_text::file_not_found);
  if (!folder.writable) return stop(stop_text::permission_denied);
  return std::nullopt;
}

}  // namespace

std::vector<Failure> posting_obstacles(std::string_view program_dir, std::string_view board_dir,
                                       std::string_view message_dir) {
  std::vector<Failure> obstacles;
  // A look refused for want of memory or descriptors says nothing of the
  // board, only of this moment: it is no obstacle, and what lies behind it
  // is not looked at.
  const auto of_the_board = [](const Failure& failure) {
    return failure.text != stop_text::out_of_memory && failure.text != stop_text::too_many_files;
  };
  const auto look = [&](std::string_view dos_path, const Use& use) {
    std::optional<Failure> obstacle = open_obstacle(dos_path, use);
    if (obstacle && of_the_board(*obstacle)) obstacles.push_back(std::move(*obstacle));
    return !obstacle;
  };
  // The report file is made as the caller matches (and locked, so opened
  // for writing); the posting reads the board's address, then the message
  // base.
  look(report_file_path(program_dir), {Operation::open_append, true, true});
  look(schedule_path(board_dir), {Operation::open_read});
  look(node_list_path(board_dir), {Operation::open_read});
  if (!look(message_control_path(message_dir), {Operation::open_records, true, true})) return obstacles;
  std::optional<int> next;
  try {
    next = next_message_number(read_message_control_summary(message_dir).last_number);
  } catch (const Failure& failure) {
    if (of_the_board(failure)) obstacles.push_back(failure);
    return obstacles;
  }
  if (!next) {
    obstacles.push_back(Failure{std::string(stop_text::bad_record_number), Operation::number_record, 0,
                                message_control_path(message_dir), {}, {},
                                look_up_host_path(message_control_path(message_dir)).path});
    return obstacles;
  }
  look(message_text_path(message_dir, message_file_name(*next)), {Operation::open_append, true, true});
  return obstacles;
}

}  // namespace telward

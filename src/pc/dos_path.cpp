#include "pc/dos_path.h"

#include <algorithm>

namespace telward {

namespace {

// The drive's place in the table (A is 0), or -1 for a byte that is not a
// letter.
int drive_index(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  return letter >= 'A' && letter <= 'Z' ? letter - 'A' : -1;
}

}  // namespace

bool DriveTable::name_drive(char letter, std::string_view folder) {
  const int index = drive_index(letter);
  if (index < 0 || !folder.starts_with('/')) return false;
  folders_[static_cast<std::size_t>(index)] = std::string(folder);
  return true;
}

const std::string& DriveTable::folder(char letter) const {
  static const std::string none;
  const int index = drive_index(letter);
  return index < 0 ? none : folders_[static_cast<std::size_t>(index)];
}

bool DriveTable::any_named() const {
  return std::any_of(folders_.begin(), folders_.end(), [](const std::string& folder) { return !folder.empty(); });
}

bool DriveTable::set_current_drive(char letter) {
  const int index = drive_index(letter);
  if (index < 0) return false;
  current_ = static_cast<char>('A' + index);
  return true;
}

std::string drive_variable(char letter) { return "TELWARD_DRIVE_" + std::string(1, letter); }

char path_drive(std::string_view dos_path) {
  if (dos_path.size() < 2 || dos_path[1] != ':') return 0;
  const int index = drive_index(dos_path[0]);
  return index < 0 ? 0 : static_cast<char>('A' + index);
}

char path_on_drive(const DriveTable& drives, std::string_view dos_path) {
  if (const char letter = path_drive(dos_path)) return letter;
  // Only the DOS separator says "from the root of the current drive": a
  // path that begins with "/" is the host's own.
  return dos_path.starts_with('\\') && drives.any_named() ? drives.current_drive() : 0;
}

// The formed path on the host: a drive's path on its host folder, "C:BBS"
// from the drive's root as "C:\BBS" is, and "/BBS" on the current drive the
// same. Empty when the drive is not named.
std::string on_drive_folder(const DriveTable& drives, std::string_view formed, char drive) {
  std::string folder = drives.folder(drive);
  if (folder.empty()) return {};
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string_view rest = path_drive(formed) != 0 ? formed.substr(2) : formed;
  while (rest.starts_with('/')) rest.remove_prefix(1);
  if (folder != "/") folder += '/';
  return folder + std::string(rest);
}


std::string formed_path(std::string_view dos_path) {
  std::string path(dos_path);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace telward

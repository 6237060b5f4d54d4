// DOS paths as the board writes them, and the drives they name: the forming
// of a path and its drive letter, with nothing looked up. The host file layer
// (host/files.h) takes the formed path from here to the host's file system.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace telward {

// The host folders that the board's drive letters stand for: in its DOS
// emulator, drive C: is a host directory such as ~/.dosemu/drive_c.
class DriveTable {
 public:
  // Names drive `letter` (A to Z, either case) as the host folder `folder`,
  // kept as given. Only an absolute folder names a drive: any other value
  // (or a byte that is not a letter) gives false and names nothing.
  bool name_drive(char letter, std::string_view folder);
  // The host folder named for drive `letter` (either case); empty when none
  // is.
  const std::string& folder(char letter) const;
  // True when any drive is named: the board then names its folders the DOS
  // way, and a path from the root without a letter is on the current drive.
  bool any_named() const;
  // The board's current drive, in upper case: C: unless set_current_drive
  // names another. Only a letter is taken (either case); any other byte
  // gives false and leaves the drive as it was.
  char current_drive() const { return current_; }
  bool set_current_drive(char letter);

 private:
  std::array<std::string, 26> folders_;
  char current_ = 'C';
};

// The variable that names drive `letter`'s host folder: "TELWARD_DRIVE_C".
std::string drive_variable(char letter);

// The drive letter a DOS path begins with, in upper case ('C' for "C:\BBS"
// and "c:bbs"), or 0 when it begins with none.
char path_drive(std::string_view dos_path);

// The drive a DOS path is on: the letter it begins with, or, for a path
// from the root without one ("\BBS\LOGS", as DOS configurations often
// write), the current drive when `drives` names any drive. 0 for any other
// path: a host path ("/srv/bbs"), a relative one, or a path from the root
// while no drive is named (taken on the host as it stands).
char path_on_drive(const DriveTable& drives, std::string_view dos_path);

// The formed path `formed` (on drive `drive`, named in `drives`) on that
// drive's host folder: "C:/BBS" and "C:BBS" both from the folder's root, and
// "/BBS" (a path from the root on the current drive) the same. Empty when
// the drive is not named.
std::string on_drive_folder(const DriveTable& drives, std::string_view formed, char drive);

// The path as the run formed it, every "\" turned into "/" and nothing
// resolved: how a stop names its file to the sysop. Never fails.
std::string formed_path(std::string_view dos_path);

}  // namespace telward

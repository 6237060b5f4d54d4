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

 private:
  std::array<std::string, 26> folders_;
};

// The variable that names drive `letter`'s host folder: "TELWARD_DRIVE_C".
std::string drive_variable(char letter);

// The drive letter a DOS path begins with, in upper case ('C' for "C:\BBS"
// and "c:bbs"), or 0 when it begins with none.
char path_drive(std::string_view dos_path);

// The formed path `formed` (its drive `drive` named in `drives`) on that
// drive's host folder: "C:/BBS" and "C:BBS" both from the folder's root.
// Empty when the drive is not named.
std::string on_drive_folder(const DriveTable& drives, std::string_view formed, char drive);

// The path as the run formed it, every "\" turned into "/" and nothing
// resolved: how a stop names its file to the sysop. Never fails.
std::string formed_path(std::string_view dos_path);

}  // namespace telward

// Raising the run's failure and mapping system errors to stop texts.
#include "platform/failure.h"

#include <cerrno>
#include <cstdio>

namespace telward {

void raise_failure(std::string_view text, Operation operation, std::string_view path) {
  throw Failure{std::string(text), operation, 0, std::string(path), {}};
}

std::string_view stop_text_for_errno(int error_number, bool directory_missing) {
  switch (error_number) {
    case ENOENT: return directory_missing ? stop_text::path_not_found : stop_text::file_not_found;
    case ENOTDIR: return stop_text::path_not_found;
    case EACCES:
    case EPERM: return stop_text::permission_denied;
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case EBUSY: return stop_text::access_error;
    case EMFILE:
    case ENFILE: return stop_text::too_many_files;
    case ENAMETOOLONG:
    case EILSEQ: return stop_text::bad_file_name;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return stop_text::disk_full;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return stop_text::disk_not_ready;
    case EIO: return stop_text::disk_media_error;
    case ENOMEM: return stop_text::out_of_memory;
    default: return stop_text::device_io_error;
  }
}

std::string stop_location(const Failure& failure) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(failure.step),
                static_cast<unsigned>(failure.operation));
  return text;
}

}  // namespace telward

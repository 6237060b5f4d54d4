// Raising the run's failure and mapping system errors to stop texts.
#include "pc/failure.h"

#include "pc/dos_path.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <system_error>

namespace telward {

// Carries a failed operation from where it happened to the stop message as one value.
// raise_failure throws it with step 0, which the run control fills in; failure_of turns any other
// exception into the same type, reading system errors through stop_text_for_errno. failure_file
// and stop_location then format its file and its location for display.
void raise_failure(std::string_view text, Operation operation, std::string_view path, std::string_view host_path) {
  throw Failure{std::string(text), operation, 0, std::string(path), {}, {}, std::string(host_path)};
}

std::string failure_file(const Failure& failure) {
  if (failure.host_path.empty()) return failure.path;
  // The comparison is made with backslashes turned, so "/srv/bbs\LOG" with host path
  // "/srv/bbs/LOG" is named once. An empty path also gives the host path alone, with no
  // parentheses.
  if (failure.path.empty() || formed_path(failure.path) == failure.host_path) return failure.host_path;
  return failure.path + " (" + failure.host_path + ")";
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

Failure failure_of(std::exception_ptr exception) {
  const auto failure = [](std::string_view text, Operation operation) {
    return Failure{std::string(text), operation, 0, {}, {}};
  };
  // No exception at all (std::terminate called without one): rethrowing
  // nothing is undefined, so it is taken for what it is, anything else.
  if (!exception) return failure(stop_text::device_io_error, Operation::host_service);
  try {
    std::rethrow_exception(exception);
  } catch (const Failure& failure) {
    return failure;
  } catch (const std::bad_alloc&) {
    return failure(stop_text::out_of_memory, Operation::memory);
  } catch (const std::length_error&) {
    // std::length_error derives from std::logic_error, so this handler must stand before that one,
    // or an overlong text would be reported as an illegal function call.
    return failure(stop_text::out_of_string_space, Operation::memory);
  } catch (const std::system_error& error) {
    const int number = error.code().value();
    // EAGAIN is picked out before the table, whose default would call it a device I/O error.
    // directory_missing stays false here, so ENOENT reads "File not found".
    return failure(number == EAGAIN ? stop_text::out_of_memory : stop_text_for_errno(number), Operation::host_service);
  } catch (const std::logic_error&) {
    return failure(stop_text::illegal_function_call, Operation::host_service);
  } catch (...) {
    return failure(stop_text::device_io_error, Operation::host_service);
  }
}

std::string stop_location(const Failure& failure) {
  char text[16];
  // Both halves are 16-bit, so the text is nine characters and a null; step 26 with lock_records
  // gives "001A:000A".
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(failure.step),
                static_cast<unsigned>(failure.operation));
  return text;
}

}  // namespace telward

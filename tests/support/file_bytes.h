// Whole-file reads and writes of host files, for the record writers, the
// tests and the sample board's maker.
#pragma once

#include <string>
#include <string_view>

namespace telward::support {

// Writes `bytes` at the host path, replacing what was there; throws
// std::runtime_error naming the path when it cannot.
void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);  // empty when missing

}  // namespace telward::support

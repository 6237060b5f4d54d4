// A libFuzzer target for one of the small parsers or whole-file readers,
// named at build time (TELWARD_FUZZ_TARGET); the promise it checks is in
// parser_properties.h or file_properties.h.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "file_properties.h"
#include "parser_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem =
      telward::support::check_fuzz_input(TELWARD_FUZZ_TARGET, std::string_view(reinterpret_cast<const char*>(data), size));
  if (!problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", TELWARD_FUZZ_TARGET, problem.c_str());
    // abort() runs no destructor: the checks' scratch board goes first.
    telward::support::remove_check_scratch();
    std::abort();
  }
  return 0;
}

// Writes the seed corpus of each whole-file fuzz target, made by the record
// writers (file_fuzz_seeds), into FOLDER/<target>/seed-N; the build runs it,
// so that no seed file is kept in the repository.
#include <cstdio>
#include <filesystem>
#include <string>

#include "file_properties.h"
#include "support/fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER\n");
    return 2;
  }
  for (const char* target : telward::support::file_fuzz_target_names) {
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / target;
    std::filesystem::create_directories(folder);
    int n = 0;
    for (const std::string& seed : telward::support::file_fuzz_seeds(target))
      telward::support::write_file((folder / ("seed-" + std::to_string(++n))).string(), seed);
  }
  return 0;
}

// A small program that runs every kind of operation of the host file layer
// once, for tests under the fault injector. TELWARD_PROBE_DIR names the
// directory to work in. When TELWARD_PROBE_EXISTS names a path, the probe
// first prints "exists yes" or "exists no" for it. Prints "ok" and ends with 0 on success; a stop ends
// with 2 and "stop: <text>" on standard error; wrong content read back ends
// with 4. It ends through end_process, as the program does.
#include <array>
#include <cstdio>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "host/files.h"
#include "host/process.h"

namespace {

using namespace telward;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

int probe(const std::string& dir) {
  // A new text file, one line to a write, whose last line is an end-of-file
  // mark, so that the second append below cuts it off.
  TextWriter created = TextWriter::open_append(dir + "\\PROBE.TXT");
  for (const std::string_view line : {"one\r\n", "two\r\n", "\x1A\r\n"}) created.write_whole(line);
  created.close();

  TextWriter appended = TextWriter::open_append(dir + "\\probe.txt");
  appended.write_whole("four\r\n");
  appended.close();

  LineReader reader(dir + "\\PROBE.TXT");
  std::vector<std::string> lines;
  std::string line;
  while (reader.read(line)) lines.push_back(line);
  reader.close();
  if (lines != std::vector<std::string>{"one", "two", "four"}) {
    write_standard_error("wrong lines read back\n");
    return 4;
  }

  RecordFile records = RecordFile::open_update(dir + "\\PROBE.DAT");
  records.lock_last_record(6);
  records.write_at(0, bytes_of("record"));
  std::array<std::uint8_t, 6> got{};
  if (records.read_at(0, got) != got.size() || records.size() != 6 ||
      std::string(got.begin(), got.end()) != "record") {
    write_standard_error("wrong record read back\n");
    return 4;
  }
  records.close();

  delete_file(dir + "\\PROBE.TXT");
  delete_file(dir + "\\probe.dat");
  return 0;
}

}  // namespace

int main() {
  const std::string exists = host_environment("TELWARD_PROBE_EXISTS");
  if (!exists.empty()) {
    std::fputs(file_exists(exists) ? "exists yes\n" : "exists no\n", stdout);
    std::fflush(stdout);
  }
  int status;
  try {
    status = probe(host_environment("TELWARD_PROBE_DIR"));
  } catch (const Failure& failure) {
    write_standard_error("stop: " + failure.text + "\n");
    end_process(2);
  } catch (...) {
    write_standard_error("unexpected exception\n");
    end_process(3);
  }
  if (status == 0) {
    // Standard output is descriptor 1, which the injector does not count.
    std::fputs("ok\n", stdout);
    std::fflush(stdout);
  }
  end_process(status);
}

// The chaos run at a size for measuring: nodes of one installation under
// random stop signals (tests/support/chaos_nodes.h). Prints the counts and
// the longest wait, and exits 1 on any lost, doubled or misattributed
// report or hung run.
//
//   chaos [nodes [runs [delay_scale [seed [list_lines]]]]]   (8 2200 1 1 6)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/chaos_nodes.h"

int main(int argc, char** argv) {
  telward::support::ChaosSettings settings;
  settings.nodes = argc > 1 ? std::atoi(argv[1]) : 8;
  settings.runs = argc > 2 ? std::atoi(argv[2]) : 2200;
  settings.delay_scale = argc > 3 ? std::atof(argv[3]) : 1.0;
  settings.seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1;
  settings.list_lines = argc > 5 ? std::atoi(argv[5]) : 6;
  const telward::support::ChaosResult result = telward::support::run_chaos(settings);
  std::printf("nodes %d, runs %d (%d banned, %d stopped), scale %g, list %d lines: %d reports, %d lost, %d doubled, "
              "%d misattributed, %d hung, longest wait %.3f s past the designed time\n",
              settings.nodes, result.runs, result.banned, result.stopped, settings.delay_scale, settings.list_lines,
              result.reports, result.lost, result.doubled, result.misattributed, result.hung, result.longest_wait);
  if (!result.problem.empty()) std::printf("problem: %s\n", result.problem.c_str());
  const bool bad = result.lost + result.doubled + result.misattributed + result.hung > 0 || !result.problem.empty();
  return bad ? 1 : 0;
}

// Nodes of one installation under random stop signals: many runs on several
// nodes at once, about a share of them stopped at a random moment by KILL,
// TERM, INT or HUP, then one clean run that posts what is left. What the
// reports say about it: lost, doubled and misattributed reports, hung runs,
// and the longest a run that was not stopped took past its designed time.
// Used by the suite (a small size) and by bench/chaos (a large one).
#pragma once

#include <cstdint>
#include <string>

namespace telward::support {

struct ChaosSettings {
  int nodes = 4;
  int runs = 40;
  double stop_share = 0.5;    // of the runs, stopped by a signal
  double delay_scale = 0.01;  // TELWARD_DELAY_SCALE of every run
  int list_lines = 6;         // the banned number on line 1, then others
  std::uint64_t seed = 1;
};

struct ChaosResult {
  int runs = 0;
  int banned = 0;          // runs of a banned caller
  int stopped = 0;         // runs a signal was sent to
  int reports = 0;         // reports written (a log entry for each)
  int lost = 0;            // written, never posted
  int doubled = 0;         // posted more than once
  int misattributed = 0;   // posted in a message from another caller
  int hung = 0;            // not ended within its designed time and 10 s
  double longest_wait = 0; // seconds past its designed time, of a run not stopped
  std::string problem;     // anything else found wrong (the base, a leftover file)
};

ChaosResult run_chaos(const ChaosSettings& settings);

}  // namespace telward::support

// Nodes of one installation under random stop signals, at a size for the
// suite (bench/chaos runs the large one): no report lost, doubled or
// posted under another caller's name, and no run hung.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/chaos_nodes.h"

namespace telward {
namespace {

TEST(Chaos, NodesUnderRandomStopSignalsLoseDoubleAndMisattributeNothing) {
  support::ChaosSettings settings;
  settings.nodes = 4;
  settings.runs = 48;
  settings.seed = 27;
  const support::ChaosResult result = support::run_chaos(settings);
  std::printf("%d runs (%d banned, %d stopped), %d reports: %d lost, %d doubled, %d misattributed, %d hung; "
              "longest wait %.3f s\n",
              result.runs, result.banned, result.stopped, result.reports, result.lost, result.doubled,
              result.misattributed, result.hung, result.longest_wait);
  EXPECT_EQ(result.runs, settings.runs);
  EXPECT_GT(result.stopped, 0);
  EXPECT_GT(result.reports, 0);
  EXPECT_EQ(result.lost, 0);
  EXPECT_EQ(result.doubled, 0);
  EXPECT_EQ(result.misattributed, 0);
  EXPECT_EQ(result.hung, 0);
  EXPECT_EQ(result.problem, "");
}

}  // namespace
}  // namespace telward

// Catching the run's Failure in tests: what an action raised, if anything.
#pragma once

#include <string>

#include "pc/failure.h"

namespace telward::support {

struct CapturedStop {
  bool raised = false;
  std::string text;
  Operation operation = Operation::none;
};

// Runs `action`; a Failure it raises is caught and returned, anything else
// passes through.
template <typename Action>
CapturedStop capture_stop(Action&& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return {true, failure.text, failure.operation};
  }
  return {};
}

// The stop text of what `action` raised, or "" when it raised nothing.
template <typename Action>
std::string stop_text_of(Action&& action) {
  return capture_stop(static_cast<Action&&>(action)).text;
}

}  // namespace telward::support

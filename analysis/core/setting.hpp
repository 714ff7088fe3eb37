// A setting of the analysis as native figures, the session it plays, and what a
// long computation over it is told and answers. No Python.h.
#pragma once

#include "bets/native_arith.hpp"
#include "bets/session.hpp"

#include <cstdint>

namespace vx::analysis {

// The figures as doubles, each flagged when it was an int, and the variant.
struct Setting {
  double base_unit = 0, initial_balance = 0, goal = 0, max_loss = 0, max_half_bet = 0;
  bool base_unit_is_int = false, initial_balance_is_int = false, goal_is_int = false,
       max_loss_is_int = false, max_half_bet_is_int = false;
  Variant variant;
};

// round(3 x base_unit, 2): a setting is playable only when it is positive.
double base_stake(const Setting& setting);

// The bet rules and the session of a setting in native arithmetic; the session
// refers to the rules.
struct NativeSession {
  using A = NativeArith;

  explicit NativeSession(const Setting& s);
  NativeSession(const NativeSession&) = delete;
  NativeSession& operator=(const NativeSession&) = delete;

  A arith;
  BetRules<A> rules;
  Session<A> session;
};

// Told how far a computation is (0 to 1) and how much work it has done so far
// (states built, or spins played); false stops it.
class Progress {
 public:
  virtual bool keep_going(double done, uint64_t work) = 0;

 protected:
  ~Progress() = default;
};

// no_convergence: a group did not settle, or the stops' chances missed one.
enum class Solve { done, over_cap, stopped, no_convergence };

}  // namespace vx::analysis

// A setting of the analysis as native figures, the session it plays, and what a
// long computation over it is told and answers. No Python.h.
#pragma once

#include "bets/native_arith.hpp"
#include "bets/session.hpp"

#include <cstddef>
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

// Where a session of a setting starts and stops, as its amounts in cents:
// initial_balance, initial_balance - max_loss and initial_balance + goal.
struct Bounds {
  double start, floor, target;
};
Bounds bounds_of(const Setting& setting);

// Told how far a computation is (0 to 1) and how much work it has done so far
// (states built, or spins played); false stops it.
class Progress {
 public:
  virtual bool keep_going(double done, uint64_t work) = 0;

 protected:
  ~Progress() = default;
};

// Several computations told as one: the k-th of n tells its share as
// (k + done) / n and its work on top of what the ones before it did.
class PartsProgress final : public Progress {
 public:
  PartsProgress(Progress* outer, size_t parts)
      : outer_(outer), parts_(static_cast<double>(parts)) {}

  void start_part(size_t part, uint64_t work_before) {
    part_ = static_cast<double>(part);
    work_before_ = work_before;
  }

  bool keep_going(double done, uint64_t work) override {
    return !outer_ || outer_->keep_going((part_ + done) / parts_, work_before_ + work);
  }

 private:
  Progress* outer_;
  double parts_;
  double part_ = 0;
  uint64_t work_before_ = 0;
};

// no_convergence: a group did not settle, or the stops' chances missed one.
enum class Solve { done, over_cap, stopped, no_convergence };

}  // namespace vx::analysis

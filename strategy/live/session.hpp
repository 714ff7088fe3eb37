// One live session on a casino table, from the settings step to the session
// end. Its state lives in the call; nothing is kept once it returns.
#pragma once

#include "strategy/live/host_calls.hpp"
#include "strategy/live/settings_file.hpp"
#include "strategy/prepared_session.hpp"

#include <optional>

namespace vx {

// The half played; "FTW" until the first laid stake resolves it.
enum class Range { low, high, ftw };

// Notes naming the host answer an error came from.
constexpr const char* kMaxBetsAnswer = "while using the answer of Spinwright.max_bets";

// The areas a bet is laid on.
enum class Area { first_half, second_half, first_dozen, third_dozen };

// The host's arguments, borrowed from the call.
struct LiveArgs {
  PyObject* casino;
  PyObject* table;
  PyObject* currency;
  PyObject* base_unit;
  PyObject* initial_balance;
  PyObject* goal;
  PyObject* max_loss;
  PyObject* number;
  PyObject* to_addr;
  PyObject* version;
  PyObject* live_stats;
};

class LiveSession {
 public:
  // Refuses figures that cannot be played before anything else happens.
  LiveSession(PyObject* module, const LiveArgs& args);
  LiveSession(const LiveSession&) = delete;
  LiveSession& operator=(const LiveSession&) = delete;

  void play();

 private:
  // session.cpp
  void take_settings(LiveSettings settings);
  void start_of_play();
  void light_wait();
  void open_window();
  bool stop_rules_hold();
  bool half_bet_within_table_limit(const Ref& stake);
  bool spin_closed_and_betting_open();
  bool table_says(PyObject* op, const char* answer_note);
  void show_point(PyObject* stake);

  // spin.cpp
  void place();
  void resolve_ftw();
  void lay(PyObject* amount, Area area);
  void click(Area area);
  Ref winning_number();
  void settle();
  Hit spin_result();
  bool la_partage_refund();
  void next_range(bool new_high);

  // session_end.cpp
  void end();
  Ref result_label();
  void send_summary(PyObject* label, PyObject* total_time);

  const BetRules<GenericArith>& rules() const { return prepared_.rules; }
  PyObject* initial_balance() const { return prepared_.figures.initial_balance.get(); }
  PyObject* balance() const { return state_.balance.get(); }
  const Ref& stake() const { return state_.stake; }

  PyObject* module_;  // borrowed
  LiveArgs args_;
  GenericArith arith_;  // before prepared_: its rules refer to it
  PreparedSession prepared_;
  bool live_stats_;

  Range option_ = Range::low;
  bool ftw_ = false;
  bool switch_yes_ = false;
  bool conservative_ = false;

  Ref start_;
  // Made at the start of play, once the settings step has chosen the mode.
  std::optional<Session<GenericArith>> session_;
  SessionState<GenericArith> state_;
  Ref result_;     // the winning number of the spin being settled
  long spin_ = 1;  // one more than the settled spins
  Ref spins_, balances_;
  Ref live_graph_;
};

}  // namespace vx

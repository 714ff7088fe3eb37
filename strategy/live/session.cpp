// Vantorix_Strategy: a live session played on a casino table through the host.
// The start of play, the light wait, the live statistics window and the loop.
#include "strategy/live/session.hpp"

#include "common/binder.hpp"
#include "common/figures.hpp"
#include "common/guard.hpp"
#include "strategy/entry_points.hpp"

namespace vx {
namespace {

const Signature<Texts> kSignature = {
    "Vantorix_Strategy",
    Wording::host,
    11,
    0,
    {&Texts::casino, &Texts::table, &Texts::currency, &Texts::base_unit, &Texts::initial_balance,
     &Texts::goal, &Texts::max_loss, &Texts::number, &Texts::to_addr, &Texts::version,
     &Texts::liveStats},
};

// A range choice without a layout would end the session at its first settled
// spin, after stakes were laid; it is refused before any host operation.
Range parse_range(PyObject* option) {
  if (equals(option, texts().low)) return Range::low;
  if (equals(option, texts().high)) return Range::high;
  if (equals(option, texts().FTW)) return Range::ftw;
  VX_REFUSE(builtins().value_error, "the range choice must be 'low', 'high' or 'FTW', got %R",
            option);
}

// Ints and floats only: another number type (Decimal) does not mix with the
// floats the bet rules make, and an int beyond a float's range overflows the
// first time it meets one; either would end the session with a stake laid.
void check_amount(const char* name, PyObject* value) {
  const NativeFigure f = classify_figure(value, kFloatRange);
  if (PyBool_Check(value) || f.kind == NativeFigure::Kind::not_number) {
    refuse_not_int_or_float(name, value, Shown::value);
  }
  if (f.kind == NativeFigure::Kind::outside) refuse_beyond_float(builtins().value_error, name);
}

// The figures a session can play, refused before anything else happens: what
// the simulator refuses, and besides a base stake or starting balance that is
// not finite (the session would lay nothing and book an infinite or NaN balance).
PreparedSession playable_live_session(GenericArith& arith, const LiveArgs& a) {
  check_amount("base_unit", a.base_unit);
  check_amount("initial_balance", a.initial_balance);
  check_amount("goal", a.goal);
  check_amount("max_loss", a.max_loss);
  PreparedSession session =
      playable_session(arith, a.base_unit, a.initial_balance, a.goal, a.max_loss);
  const Ref& base_stake = session.rules.base_stake();
  if (!GenericArith::finite(base_stake)) {
    raise_unplayable(Unplayable::base_stake, a.base_unit, base_stake.get(), a.goal, a.max_loss,
                     VX_HERE);
  }
  if (!GenericArith::finite(session.figures.initial_balance)) {
    refuse_not_finite(builtins().value_error, "initial_balance", a.initial_balance);
  }
  return session;
}

constexpr const char* kIsLightAnswer = "while using the answer of Spinwright.is_light";
constexpr const char* kCanIBetAnswer = "while using the answer of Spinwright.can_I_bet";
constexpr const char* kClosedAnswer = "while using the answer of Spinwright.bet_time_closed";

}  // namespace

// liveStats is read once, before any host call: the window exists for the
// whole session or not at all.
LiveSession::LiveSession(PyObject* module, const LiveArgs& args)
    : module_(module),
      args_(args),
      arith_(module),
      prepared_(playable_live_session(arith_, args)),
      live_stats_(truth(args.live_stats)) {}

void LiveSession::play() {
  take_settings(settings_step(module_, args_.number));
  start_of_play();
  light_wait();
  open_window();
  while (stop_rules_hold()) {
    if (!table_says(texts().can_I_bet, kCanIBetAnswer)) {
      sleep_for(module_, numbers().one);
      continue;
    }
    place();
    settle();
  }
  end();
}

void LiveSession::take_settings(LiveSettings settings) {
  option_ = parse_range(settings.option.get());
  switch_yes_ = equals(settings.switch_choice.get(), texts().Yes);
  conservative_ = equals(settings.mode.get(), texts().Conservative);
}

void LiveSession::start_of_play() {
  start_ = now_seconds(module_);
  Variant variant;
  variant.recovery = conservative_;  // the recovery stake is the "Conservative" mode's
  variant.table_limit = TableLimit::asked;
  session_.emplace(prepared_.rules, prepared_.figures, variant);
  state_ = session_->first_state();
  spins_ = VX_NEW(PyList_New(0));
  balances_ = VX_NEW(PyList_New(0));
}

// The host is muted once and speaks twice, 7 s apart, however long the table
// stays light; a short pause between questions keeps the wait off the CPU.
void LiveSession::light_wait() {
  bool mute_called = false;
  bool message_told = false;
  while (table_says(texts().is_light, kIsLightAnswer)) {
    if (!mute_called) {
      call_host(module_, texts().mute, {args_.casino, args_.table});
      mute_called = true;
    }
    if (!message_told) {
      call_host(module_, texts().speak_message, {});
      sleep_for(module_, numbers().seven);
      call_host(module_, texts().speak_message, {});
      message_told = true;
    }
    sleep_for(module_, numbers().tenth);
  }
}

void LiveSession::open_window() {
  if (!live_stats_) return;
  live_graph_ = call_global_attr(module_, texts().Live_Graph, texts().LiveGraph,
                                 {texts().live_stats_title, texts().strategy_name,
                                  texts().live_stats_icon, initial_balance()});
  Ref first_spins = VX_NEW(PyList_New(0));
  append(first_spins.get(), numbers().zero);
  Ref first_balances = VX_NEW(PyList_New(0));
  append(first_balances.get(), initial_balance());
  call_method(live_graph_.get(), texts().update_graph,
              {texts().strategy_name, first_spins.get(), first_balances.get(), numbers().zero});
  call_method(live_graph_.get(), texts().keep_alive, {});
}

// Feeds the window the session's own two lists, which grow by a point each time.
void LiveSession::show_point(PyObject* stake) {
  if (!live_stats_) return;
  call_method(live_graph_.get(), texts().update_graph,
              {texts().strategy_name, spins_.get(), balances_.get(), stake});
  call_method(live_graph_.get(), texts().keep_alive, {});
}

// Loss room, goal, then the table limit on the half bet; the host is asked for
// its limits only when the first two hold.
bool LiveSession::stop_rules_hold() {
  return session_->stop(state_, [this](const Ref& stake) {
    return half_bet_within_table_limit(stake);
  }) == Stop::none;
}

bool LiveSession::half_bet_within_table_limit(const Ref& stake) {
  Ref limits = call_host(module_, texts().max_bets, {args_.casino, args_.table});
  const Ref half_bet = rules().half_bet(stake);
  return noted(kMaxBetsAnswer, [&] {
    Ref half_bet_cap = VX_NEW(PyObject_GetItem(limits.get(), numbers().six));
    return compare(half_bet.get(), half_bet_cap.get(), Py_LE);
  });
}

// can_I_bet is asked only after bet_time_closed said yes.
bool LiveSession::spin_closed_and_betting_open() {
  if (!table_says(texts().bet_time_closed, kClosedAnswer)) return false;
  return table_says(texts().can_I_bet, kCanIBetAnswer);
}

// Spinwright.op(casino, table), taken as a truth value.
bool LiveSession::table_says(PyObject* op, const char* answer_note) {
  Ref answer = call_host(module_, op, {args_.casino, args_.table});
  return noted(answer_note, [&] { return truth(answer.get()); });
}

PyObject* Vantorix_Strategy(PyObject* module, PyObject* args, PyObject* kwargs) noexcept {
  return guarded("Vantorix.Vantorix_Strategy", [&] {
    PyObject* a[11];
    const KeywordsHeld held = bind(kSignature, texts(), args, kwargs, a);
    LiveSession session(
        module, LiveArgs{a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]});
    session.play();
    return Ref::borrow(Py_None);
  });
}

}  // namespace vx

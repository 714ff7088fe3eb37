// The placing and the settling of one live spin: chips and clicks through the
// host, then the shared bet rules applied to the winning number.
#include "strategy/live/session.hpp"

#include <vector>

namespace vx {
namespace {

PyObject* range_text(Range option) { return option == Range::low ? texts().low : texts().high; }

constexpr const char* kResultAnswer = "while using the answer of Spinwright.result_check";
constexpr const char* kChipsAnswer = "while using the answer of Spinwright.find_best_combination";
constexpr const char* kLaPartageAnswer = "while using the answer of Spinwright.la_partage_tables";
constexpr const char* kRangesAnswer = "while using the answer of get_ranges";

// One chip of a bet: its value and how many times it is clicked.
struct ChipClicks {
  Ref chip;
  Py_ssize_t count;
};

// The host's mapping of chip value to click count, read whole and checked
// before the first chip is selected: a count the table cannot take must not
// leave part of the bet laid, nor a negative one a stake booked but not laid.
std::vector<ChipClicks> chip_plan(PyObject* chips) {
  std::vector<ChipClicks> plan;
  Ref items = call_method(chips, texts().items, {});
  Ref pairs = VX_NEW(PyObject_GetIter(items.get()));
  while (PyObject* next = PyIter_Next(pairs.get())) {
    Ref item = Ref::steal(next);
    Pair chip = unpack_pair(item.get());
    if (!PyIndex_Check(chip.second.get())) {
      VX_REFUSE(PyExc_TypeError, "the click count %R of chip %R is not a whole number",
                chip.second.get(), chip.first.get());
    }
    Ref count = VX_NEW(PyNumber_Index(chip.second.get()));
    const Py_ssize_t n = PyNumber_AsSsize_t(count.get(), PyExc_OverflowError);
    if (n == -1 && PyErr_Occurred()) raise_set(VX_HERE);
    if (n < 0) {
      VX_REFUSE(builtins().value_error, "the click count %R of chip %R is negative",
                chip.second.get(), chip.first.get());
    }
    plan.push_back({std::move(chip.first), n});
  }
  if (PyErr_Occurred()) raise_set(VX_HERE);
  return plan;
}

// 1 <= v <= last, evaluated as the interpreter chains it.
bool between(PyObject* first, PyObject* v, PyObject* last) {
  return compare(first, v, Py_LE) && compare(v, last, Py_LE);
}

}  // namespace

void LiveSession::place() {
  append(spins_.get(), new_int(spin_ - 1).get());
  append(balances_.get(), balance());
  show_point(GenericArith::round2(stake()).get());
  // Resolved at the first laid stake, so every settled spin has a layout.
  if (option_ == Range::ftw) resolve_ftw();
  const bool low = option_ == Range::low;
  lay(rules().half_bet(stake()).get(), low ? Area::first_half : Area::second_half);
  lay(rules().dozen_bet(stake()).get(), low ? Area::first_dozen : Area::third_dozen);
}

// The winning number as the host read it. Anything but an int from 0 to 36
// would be booked as a miss (or, for "FTW", pick a half at random), so it ends
// the session instead.
Ref LiveSession::winning_number() {
  Ref result = call_host(module_, texts().result_check, {args_.casino, args_.table, numbers().one});
  noted(kResultAnswer, [&] {
    PyObject* r = result.get();
    if (PyBool_Check(r) || !PyLong_Check(r)) {
      VX_REFUSE(PyExc_TypeError, "the winning number %R is not an int from 0 to 36", r);
    }
    int overflow = 0;
    const long v = PyLong_AsLongAndOverflow(r, &overflow);
    if (v == -1 && PyErr_Occurred()) raise_set(VX_HERE);
    if (overflow || v < 0 || v > 36) {
      VX_REFUSE(builtins().value_error, "the winning number %R is not an int from 0 to 36", r);
    }
  });
  return result;
}

void LiveSession::resolve_ftw() {
  ftw_ = true;
  Ref result = winning_number();
  if (between(numbers().one, result.get(), numbers().low_last)) {
    option_ = Range::low;
  } else if (between(numbers().high_first, result.get(), numbers().last_number)) {
    option_ = Range::high;
  } else {
    // A new list for each pick: random.choice is the host's to replace.
    Ref halves = VX_NEW(PyList_New(0));
    append(halves.get(), texts().low);
    append(halves.get(), texts().high);
    Ref picked = call_global_attr(module_, texts().random, texts().choice, {halves.get()});
    if (equals(picked.get(), texts().low)) {
      option_ = Range::low;
    } else if (equals(picked.get(), texts().high)) {
      option_ = Range::high;
    } else {
      VX_REFUSE(builtins().value_error, "random.choice picked %R from ['low', 'high']",
                picked.get());
    }
  }
}

// The host splits the amount into chips; each chip value is selected, then
// clicked onto the area as many times as the host says.
void LiveSession::lay(PyObject* amount, Area area) {
  Ref chips = call_host(module_, texts().find_best_combination,
                        {args_.casino, args_.table, args_.currency, amount, args_.version});
  const std::vector<ChipClicks> plan = noted(kChipsAnswer, [&] { return chip_plan(chips.get()); });
  for (const ChipClicks& chip : plan) {
    call_host(module_, texts().click_at_base_unit,
              {args_.casino, args_.table, args_.currency, chip.chip.get(), balance(),
               initial_balance(), args_.version});
    for (Py_ssize_t i = 0; i < chip.count; ++i) {
      click(area);
      sleep_for(module_, numbers().cent);
    }
  }
}

void LiveSession::click(Area area) {
  switch (area) {
    case Area::first_half:
      call_host(module_, texts().click_on_first_half, {args_.casino, args_.table});
      break;
    case Area::second_half:
      call_host(module_, texts().click_on_second_half, {args_.casino, args_.table});
      break;
    case Area::first_dozen:
      call_host(module_, texts().click_on_twelve, {args_.casino, args_.table, numbers().one});
      break;
    case Area::third_dozen:
      call_host(module_, texts().click_on_twelve, {args_.casino, args_.table, numbers().three});
      break;
  }
}

// The laid stake is settled before anything else happens to it: no stop rule,
// no further stake until the spin has closed and betting reopened.
void LiveSession::settle() {
  session_->settle(
      state_, [this] { return spin_result(); },
      [this](bool new_high) {
        next_range(new_high);
        return la_partage_refund();
      });
}

// Waits for the spin to close, then reads where it fell on the played layout.
Hit LiveSession::spin_result() {
  do {
    sleep_for(module_, numbers().one);
  } while (!spin_closed_and_betting_open());
  ++spin_;
  result_ = winning_number();
  Ref get_ranges = global(module_, texts().get_ranges);
  Ref ranges = call(get_ranges.get(), {range_text(option_)});
  return noted(kRangesAnswer, [&] {
    Pair layout = unpack_pair(ranges.get());
    return contains(layout.first.get(), result_.get())    ? Hit::dozen
           : contains(layout.second.get(), result_.get()) ? Hit::rest_of_half
                                                          : Hit::miss;
  });
}

// The half the next stake is laid on.
void LiveSession::next_range(bool new_high) {
  if (new_high && switch_yes_ && !ftw_) {
    option_ = option_ == Range::low ? Range::high : Range::low;
  }
  if (ftw_ && between(numbers().one, result_.get(), numbers().last_number)) {
    option_ = compare(result_.get(), numbers().low_last, Py_LE) ? Range::low : Range::high;
  }
}

// A zero on a table the host lists as la partage refunds half the half bet.
bool LiveSession::la_partage_refund() {
  Ref la_partage = call_host(module_, texts().la_partage_tables, {});
  const bool listed =
      noted(kLaPartageAnswer, [&] { return contains(la_partage.get(), args_.table); });
  return listed && equals(result_.get(), numbers().zero);
}

}  // namespace vx

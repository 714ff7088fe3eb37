// The placing and the settling of one live spin: chips and clicks through the
// host, then the shared bet rules applied to the winning number.
#include "live_session.hpp"

namespace vx {
namespace {

PyObject* range_text(Range option) { return option == Range::low ? T().low : T().high; }

// 1 <= v <= last, evaluated as the interpreter chains it.
bool between(PyObject* first, PyObject* v, PyObject* last) {
  return compare(first, v, Py_LE) && compare(v, last, Py_LE);
}

}  // namespace

void LiveSession::place() {
  append(spins_.get(), new_int(spin_ - 1).get());
  append(balances_.get(), balance_.get());
  show_point(PyArith::round2(bet_amount_).get());
  // Resolved at the first laid stake, so every settled spin has a layout.
  if (option_ == Range::ftw) resolve_ftw();
  const bool low = option_ == Range::low;
  lay(rules().half_bet(bet_amount_).get(), low ? Area::first_half : Area::second_half);
  lay(rules().dozen_bet(bet_amount_).get(), low ? Area::first_dozen : Area::third_dozen);
}

void LiveSession::resolve_ftw() {
  ftw_ = true;
  Ref result = call_host(module_, T().result_check, {a_.casino, a_.table, N().i1});
  if (between(N().i1, result.get(), N().i18)) {
    option_ = Range::low;
  } else if (between(N().i19, result.get(), N().i36)) {
    option_ = Range::high;
  } else {
    // A new list for each pick: random.choice is the host's to replace.
    Ref halves = VX_NEW(PyList_New(0));
    append(halves.get(), T().low);
    append(halves.get(), T().high);
    Ref picked = call_global_attr(module_, T().random, T().choice, {halves.get()});
    if (equals(picked.get(), T().low)) {
      option_ = Range::low;
    } else if (equals(picked.get(), T().high)) {
      option_ = Range::high;
    } else {
      PyErr_Format(g_frame.builtins.value_error,
                   "random.choice picked %R from ['low', 'high']", picked.get());
      raise_set(VX_HERE);
    }
  }
}

// The host splits the amount into chips; each chip value is selected, then
// clicked onto the area as many times as the host says.
void LiveSession::lay(PyObject* amount, Area area) {
  Ref chips = call_host(module_, T().find_best_combination,
                        {a_.casino, a_.table, a_.currency, amount, a_.version});
  Ref items = call_method(chips.get(), T().items, {});
  Ref pairs = VX_NEW(PyObject_GetIter(items.get()));
  while (PyObject* next = PyIter_Next(pairs.get())) {
    Ref item = Ref::steal(next);
    Pair chip = unpack_pair(item.get());
    call_host(module_, T().click_at_base_unit,
              {a_.casino, a_.table, a_.currency, chip.first.get(), balance_.get(),
               initial_balance(), a_.version});
    Ref counts = call(g_frame.builtins.range, {chip.second.get()});
    Ref clicks = VX_NEW(PyObject_GetIter(counts.get()));
    while (PyObject* each = PyIter_Next(clicks.get())) {
      Py_DECREF(each);
      click(area);
      sleep_for(module_, N().f001);
    }
    if (PyErr_Occurred()) raise_set(VX_HERE);
  }
  if (PyErr_Occurred()) raise_set(VX_HERE);
}

void LiveSession::click(Area area) {
  switch (area) {
    case Area::first_half:
      call_host(module_, T().click_on_first_half, {a_.casino, a_.table});
      break;
    case Area::second_half:
      call_host(module_, T().click_on_second_half, {a_.casino, a_.table});
      break;
    case Area::first_dozen:
      call_host(module_, T().click_on_twelve, {a_.casino, a_.table, N().i1});
      break;
    case Area::third_dozen:
      call_host(module_, T().click_on_twelve, {a_.casino, a_.table, N().i3});
      break;
  }
}

void LiveSession::settle() {
  const Ref stake = bet_amount_.copy();  // the stake deducted in this round
  ++spin_;
  Ref result = call_host(module_, T().result_check, {a_.casino, a_.table, N().i1});
  Ref get_ranges = global(module_, T().get_ranges);
  Ref ranges = call(get_ranges.get(), {range_text(option_)});
  Pair layout = unpack_pair(ranges.get());
  const Hit hit = contains(layout.first.get(), result.get())    ? Hit::dozen
                  : contains(layout.second.get(), result.get()) ? Hit::rest_of_half
                                                                 : Hit::miss;
  rules().credit(balance_, stake, hit);
  // The recovery stake belongs to the "Conservative" mode only.
  const bool new_high = rules().progress(hit, balance_, bet_amount_, last_balance_, conservative_);
  if (new_high && switch_yes_ && !ftw_) {
    option_ = option_ == Range::low ? Range::high : Range::low;
  }
  if (ftw_ && between(N().i1, result.get(), N().i36)) {
    option_ = compare(result.get(), N().i18, Py_LE) ? Range::low : Range::high;
  }
  Ref la_partage = call_host(module_, T().la_partage_tables, {});
  if (contains(la_partage.get(), a_.table) && equals(result.get(), N().i0)) {
    rules().credit_la_partage(balance_, stake);
  }
}

}  // namespace vx

// The end of a live session: the final point, the result label, the duration,
// the stored lists and record, the summary e-mail and the window's final run.
#include "strategy/live/session.hpp"

namespace vx {

void LiveSession::end() {
  append(spins_.get(), new_int(spin_ - 1).get());
  append(balances_.get(), balance_.get());
  show_point(N().i0);
  Ref label = result_label();
  Ref finished = now_seconds(module_);
  Ref elapsed = PyArith::sub(finished, start_);
  Ref whole_seconds = VX_NEW(PyNumber_Long(elapsed.get()));  // int(): toward zero
  Ref total_time = call_host(module_, T().format_time, {whole_seconds.get()});
  Ref today = call_global_attr(module_, T().datetime, T().now, {});
  Ref formatted_date = call_method(today.get(), T().strftime, {T().date_format});
  call_host(module_, T().save_balance, {spins_.get()});
  call_host(module_, T().save_balance, {balances_.get()});
  PyObject* fields[] = {formatted_date.get(),
                        a_.casino,
                        T().strategy_name,
                        a_.base_unit,
                        initial_balance(),
                        prepared_.figures.goal.get(),
                        balance_.get(),
                        label.get(),
                        total_time.get()};
  Ref record = VX_NEW(PyList_New(0));
  for (PyObject* field : fields) append(record.get(), field);
  call_host(module_, T().save_data, {record.get()});
  send_summary(label.get(), total_time.get());
  if (live_stats_) call_method(live_graph_.get(), T().run, {});
}

// Won, Lost, Table Limit, Tied: the first that holds. The table limit label
// has its own test, a sixth of the stake against the host's limit at 0.
Ref LiveSession::result_label() {
  if (PyArith::ge(balance_, target_)) return Ref::borrow(T().won);
  const Ref room = PyArith::add(loss_floor_, PyArith::round2(bet_amount_));
  if (PyArith::lt(balance_, room) && compare(balance_.get(), initial_balance(), Py_NE)) {
    return Ref::borrow(T().lost);
  }
  Ref limits = call_host(module_, T().max_bets, {a_.casino, a_.table});
  const Ref sixth = PyArith::round2(PyArith::div(bet_amount_, Ref::borrow(N().i6)));
  const bool over = noted(kMaxBetsAnswer, [&] {
    Ref limit = VX_NEW(PyObject_GetItem(limits.get(), N().i0));
    return compare(sixth.get(), limit.get(), Py_GT);
  });
  return Ref::borrow(over ? T().table_limit : T().tied);
}

// The sender is the support mailbox, a setting read from the environment at
// each session end.
void LiveSession::send_summary(PyObject* label, PyObject* total_time) {
  Ref from_addr = call_global_attr(module_, T().os, T().getenv,
                                   {T().support_address_setting, T().support_address_default});
  call_host(module_, T().send_email,
            {a_.casino, a_.table, a_.to_addr, label, a_.currency, a_.base_unit, initial_balance(),
             balance_.get(), prepared_.figures.goal.get(), total_time, T().strategy_name,
             from_addr.get()},
            N().kw_from_addr);
}

}  // namespace vx

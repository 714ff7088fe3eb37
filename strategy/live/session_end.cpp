// The end of a live session: the final point, the result label, the duration,
// the stored lists and record, the summary e-mail and the window's final run.
#include "strategy/live/session.hpp"

namespace vx {

void LiveSession::end() {
  append(spins_.get(), new_int(spin_ - 1).get());
  append(balances_.get(), balance());
  show_point(numbers().zero);
  Ref label = result_label();
  Ref finished = now_seconds(module_);
  Ref elapsed = GenericArith::sub(finished, start_);
  Ref whole_seconds = VX_NEW(PyNumber_Long(elapsed.get()));  // int(): toward zero
  Ref total_time = call_host(module_, texts().format_time, {whole_seconds.get()});
  Ref today = call_global_attr(module_, texts().datetime, texts().now, {});
  Ref formatted_date = call_method(today.get(), texts().strftime, {texts().date_format});
  call_host(module_, texts().save_balance, {spins_.get()});
  call_host(module_, texts().save_balance, {balances_.get()});
  PyObject* fields[] = {formatted_date.get(),
                        args_.casino,
                        texts().strategy_name,
                        args_.base_unit,
                        initial_balance(),
                        prepared_.figures.goal.get(),
                        balance(),
                        label.get(),
                        total_time.get()};
  Ref record = VX_NEW(PyList_New(0));
  for (PyObject* field : fields) append(record.get(), field);
  call_host(module_, texts().save_data, {record.get()});
  send_summary(label.get(), total_time.get());
  if (live_stats_) call_method(live_graph_.get(), texts().run, {});
}

// Won, Lost, Table Limit, Tied: the first that holds. The table limit label
// has its own test, a sixth of the stake against the host's limit at 0.
Ref LiveSession::result_label() {
  if (session_->reached_goal(state_)) return Ref::borrow(texts().won);
  const Ref room = GenericArith::add(session_->floor(), GenericArith::round2(stake()));
  if (GenericArith::lt(state_.balance, room) && compare(balance(), initial_balance(), Py_NE)) {
    return Ref::borrow(texts().lost);
  }
  Ref limits = call_host(module_, texts().max_bets, {args_.casino, args_.table});
  const Ref sixth = GenericArith::round2(GenericArith::div(stake(), Ref::borrow(numbers().six)));
  const bool over = noted(kMaxBetsAnswer, [&] {
    Ref limit = VX_NEW(PyObject_GetItem(limits.get(), numbers().zero));
    return compare(sixth.get(), limit.get(), Py_GT);
  });
  return Ref::borrow(over ? texts().table_limit : texts().tied);
}

// The sender is the support mailbox, a setting read from the environment at
// each session end.
void LiveSession::send_summary(PyObject* label, PyObject* total_time) {
  Ref from_addr =
      call_global_attr(module_, texts().os, texts().getenv,
                       {texts().support_address_setting, texts().support_address_default});
  call_host(module_, texts().send_email,
            {args_.casino, args_.table, args_.to_addr, label, args_.currency, args_.base_unit,
             initial_balance(), balance(), prepared_.figures.goal.get(), total_time,
             texts().strategy_name, from_addr.get()},
            keyword_names().from_addr);
}

}  // namespace vx

// A session rebuilt spin by spin: from each state, the hit whose settlement
// leaves the next balance.
#include "analysis/core/replay.hpp"

namespace vx::analysis {
namespace {

using A = NativeArith;

// Hit::miss leaves the switch through its break and shares the final return with any value the
// cases do not name, so the phrase for a miss is written only once.
const char* name_of(Hit hit) {
  switch (hit) {
    case Hit::dozen:
      return "the dozen";
    case Hit::rest_of_half:
      return "the rest of the half";
    case Hit::zero:
      return "a zero";
    case Hit::miss:
      break;
  }
  return "a miss";
}

// Stop::none gives an empty string. replay_states calls this only once the stop test has returned
// something other than Stop::none.
const char* name_of(Stop stop) {
  switch (stop) {
    case Stop::loss_limit:
      return "the loss limit";
    case Stop::goal:
      return "the goal";
    case Stop::table_limit:
      return "the table limit";
    case Stop::none:
      break;
  }
  return "";
}

// The three flags are always false here, and the amounts are taken as their doubles.
StateFigures figures_of(const SessionState<A>& s) {
  return {s.balance.d, s.high.d, s.stake.d, false, false, false};
}

}  // namespace

Replayed replay_states(const Setting& setting, const std::vector<double>& balances) {
  Replayed out;
  const NativeSession r(setting);
  const Session<A>& session = r.session;
  SessionState<A> state = session.first_state();
  // An empty list fails here too. The first balance, rounded to cents, must be the start of the
  // session's first state.
  if (balances.empty() || A::round2(Amount::unknown(balances[0])).d != state.balance.d) {
    out.misfit = Misfit::start;
    return out;
  }
  out.states.push_back(figures_of(state));
  // Hits are tried in this order and the first whose settlement fits is taken. The zero is skipped
  // without la partage, where a zero settles as a miss.
  const Hit hits[] = {Hit::miss, Hit::zero, Hit::rest_of_half, Hit::dozen};
  for (size_t i = 1; i < balances.size(); ++i) {
    // The stop test runs before each further balance, so a balance listed after the session has
    // stopped is reported at its own index as stopped.
    const Stop stop = session.stop(state);
    if (stop != Stop::none) {
      out.misfit = Misfit::stopped;
      out.at = i;
      out.stop = name_of(stop);
      return out;
    }
    // The rounded balance must equal the settled one and also the given value exactly. For
    // example, 10.004 rounds to 10.00 and matches the settlement, but fails against 10.004.
    const Amount next = A::round2(Amount::unknown(balances[i]));
    bool fitted = false;
    for (Hit hit : hits) {
      if (hit == Hit::zero && !setting.variant.la_partage) continue;
      SessionState<A> after = state;
      session.settle(after, hit);
      // Every hit tried is recorded, so on no_spin these lists show what each hit would have left.
      // They are cleared once a hit fits.
      out.next.push_back(after.balance.d);
      out.hits.push_back(name_of(hit));
      if (after.balance.d == next.d && next.d == balances[i]) {
        state = after;
        fitted = true;
        break;
      }
    }
    if (!fitted) {
      out.misfit = Misfit::no_spin;
      out.at = i;
      return out;
    }
    out.next.clear();
    out.hits.clear();
    out.states.push_back(figures_of(state));
  }
  return out;
}

}  // namespace vx::analysis

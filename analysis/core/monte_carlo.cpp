// Sessions played on native spins, asked between sessions and spins whether to
// go on, so that one long session hears a stop too.
#include "analysis/core/monte_carlo.hpp"

#include "bets/mt19937.hpp"

namespace vx::analysis {

Solve simulate_sessions(const Setting& setting, uint64_t sessions, const uint32_t* key,
                        int key_length, Progress* progress, SimulatedFigures& out) {
  out = SimulatedFigures{};
  const NativeSession r(setting);
  Mt19937 mt;
  mt.seed_by_key(key, key_length);
  RouletteDraws draws(mt);
  constexpr uint64_t kWorkBetweenChecks = 1u << 16;
  uint64_t spins = 0, unchecked = kWorkBetweenChecks;
  auto keep_going = [&](uint64_t i) {
    if (!progress || ++unchecked < kWorkBetweenChecks) return true;
    unchecked = 0;
    return progress->keep_going(static_cast<double>(i) / static_cast<double>(sessions), spins);
  };
  using A = NativeArith;
  for (uint64_t i = 0; i < sessions; ++i) {
    if (!keep_going(i)) return Solve::stopped;
    SessionState<A> state = r.session.first_state();
    while (r.session.stop(state) == Stop::none) {
      if (!keep_going(i)) return Solve::stopped;
      r.session.settle(state, low_hit(draws.next()));
      ++spins;
    }
    if (r.session.reached_goal(state)) ++out.reached_goal;
  }
  out.sessions = sessions;
  out.spins = spins;
  return Solve::done;
}

}  // namespace vx::analysis

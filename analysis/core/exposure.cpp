// The exposure ladder: the base stake doubled while it fits the loss limit, each
// rung the chance of reaching it.
#include "analysis/core/exposure.hpp"

namespace vx::analysis {

// Stakes start at the base stake and double, rounded to cents each time, while they stay within
// max_loss rounded to cents; with a base of 1.00 and a loss limit of 10, the rungs are 1, 2, 4 and
// 8, since 16 passes 10.
Solve exposure_ladder(const Setting& setting, uint64_t state_cap, Progress* progress, Ladder& out,
                      unsigned workers) {
  out = Ladder{};
  const NativeSession r(setting);
  using A = NativeArith;
  const Amount max_loss = A::round2(A::figure(setting.max_loss, setting.max_loss_is_int));
  const Amount two = native_literals().two;
  std::vector<Amount> stakes;
  for (Amount s = r.rules.base_stake(); A::le(s, max_loss); s = A::round2(A::mul(two, s))) {
    stakes.push_back(s);
  }
  // One progress part per rung plus one for the plain session solve.
  PartsProgress told(progress, stakes.size() + 1);
  ExactFigures f;
  for (size_t k = 0; k < stakes.size(); ++k) {
    told.start_part(k, out.states);
    const Solve status =
        solve_laid(setting, stakes[k].d, /*stake_is_int=*/false, state_cap, &told, f, workers);
    // A stopped or over-cap solve ends the ladder at once; out keeps only the rungs finished
    // before it.
    if (status != Solve::done) return status;
    out.states += f.states;
    out.rungs.push_back({stakes[k].d, r.rules.half_bet(stakes[k]).d, f.p_laid});
  }
  told.start_part(stakes.size(), out.states);
  // Only the session without a lay limit gives the table limit's chance.
  const Solve status = solve_exact(setting, state_cap, &told, f, workers);
  if (status != Solve::done) return status;
  out.states += f.states;
  out.p_table_limit = f.p_table_limit;
  return Solve::done;
}

}  // namespace vx::analysis

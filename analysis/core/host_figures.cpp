// The binomial law of the host's 1000-session count, in logarithms so that no
// term underflows before it is summed.
#include "analysis/core/host_figures.hpp"

#include <algorithm>
#include <cmath>

namespace vx::analysis {
namespace {

// P(count = k) for k = 0 .. 1000.
std::vector<double> binomial_pmf(double p) {
  constexpr int n = kHostSessions;
  std::vector<double> pmf(n + 1, 0.0);
  if (!(p > 0)) {
    pmf[0] = 1.0;
    return pmf;
  }
  if (!(p < 1)) {
    pmf[n] = 1.0;
    return pmf;
  }
  const double log_p = std::log(p), log_q = std::log1p(-p);
  const double log_n = std::lgamma(n + 1.0);
  for (int k = 0; k <= n; ++k) {
    const double log_choose = log_n - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0);
    pmf[static_cast<size_t>(k)] = std::exp(log_choose + k * log_p + (n - k) * log_q);
  }
  return pmf;
}

// The estimate the host shows for a count: round(count * 100 / 1000, 2).
double shown(int count) { return count / 10.0; }

}  // namespace

PercentRange host_estimate_range(double p) {
  const std::vector<double> pmf = binomial_pmf(p);
  double cdf = 0;
  int low = -1, high = kHostSessions;
  for (int k = 0; k <= kHostSessions; ++k) {
    cdf += pmf[static_cast<size_t>(k)];
    if (low < 0 && cdf >= 0.025) low = k;
    if (cdf >= 0.975) {
      high = k;
      break;
    }
  }
  if (low < 0) low = high;
  return {shown(low), shown(high)};
}

// For each count k, candidate i is picked with count k when every earlier one
// counts less and every later one no more: the products of the others' laws
// come from a running product from the left and one from the right, so a
// count costs a pass over the candidates. Candidates of one chance share
// their law, made once per count.
Solve host_pick_chances(const std::vector<Candidate>& candidates, Progress* progress,
                        std::vector<double>& chances) {
  constexpr int n = kHostSessions;
  const size_t count = candidates.size();
  chances.assign(count, 0.0);
  // A filtered candidate always counts 0, as a chance of 0 does.
  std::vector<double> chance_of(count);
  for (size_t i = 0; i < count; ++i) {
    chance_of[i] = candidates[i].simulated ? candidates[i].p_goal : 0.0;
  }
  std::vector<double> laws = chance_of;
  std::sort(laws.begin(), laws.end());
  laws.erase(std::unique(laws.begin(), laws.end()), laws.end());
  std::vector<uint32_t> law_of(count);
  for (size_t i = 0; i < count; ++i) {
    law_of[i] = static_cast<uint32_t>(std::lower_bound(laws.begin(), laws.end(), chance_of[i]) -
                                      laws.begin());
  }
  chance_of = std::vector<double>();
  // Each law's P(count = k) as binomial_pmf makes it, and P(count <= k) and
  // P(count <= k - 1) as sums of those in order.
  const size_t distinct = laws.size();
  std::vector<double> log_p(distinct), log_q(distinct), sum(distinct, 0.0), pmf(distinct);
  std::vector<double> cdf(distinct), cdf_before(distinct, 0.0);
  for (size_t u = 0; u < distinct; ++u) {
    log_p[u] = std::log(laws[u]);
    log_q[u] = std::log1p(-laws[u]);
  }
  const double log_n = std::lgamma(n + 1.0);
  std::vector<double> right(count);  // the product of cdf over the later candidates
  constexpr uint64_t kWorkBetweenChecks = uint64_t{1} << 16;
  uint64_t unchecked = 0, work = 0;
  for (int k = 0; k <= n; ++k) {
    const double log_choose = log_n - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0);
    for (size_t u = 0; u < distinct; ++u) {
      const double p = laws[u];
      if (!(p > 0)) {
        pmf[u] = k == 0 ? 1.0 : 0.0;
      } else if (!(p < 1)) {
        pmf[u] = k == n ? 1.0 : 0.0;
      } else {
        pmf[u] = std::exp(log_choose + k * log_p[u] + (n - k) * log_q[u]);
      }
      cdf[u] = std::fmin(1.0, sum[u] += pmf[u]);
    }
    double product = 1.0;
    for (size_t i = count; i-- > 0;) {
      right[i] = product;
      product *= cdf[law_of[i]];
    }
    double left = 1.0;  // the product of cdf_before over the earlier candidates
    for (size_t i = 0; i < count; ++i) {
      const double term = pmf[law_of[i]];
      if (term != 0) chances[i] += term * left * right[i];
      left *= cdf_before[law_of[i]];
    }
    cdf_before.swap(cdf);
    work += count + distinct;
    unchecked += count + distinct;
    if (progress && unchecked >= kWorkBetweenChecks) {
      unchecked = 0;
      if (!progress->keep_going(k / static_cast<double>(n + 1), work)) return Solve::stopped;
    }
  }
  return Solve::done;
}

Interval wilson_interval(uint64_t reached, uint64_t sessions) {
  if (sessions == 0) return {0.0, 1.0};
  constexpr double z = 1.959963984540054;  // the 97.5% point of the normal law
  const double n = static_cast<double>(sessions);
  const double p = static_cast<double>(reached) / n;
  const double z2 = z * z;
  const double centre = (p + z2 / (2 * n)) / (1 + z2 / n);
  const double half = z * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n)) / (1 + z2 / n);
  return {std::fmax(0.0, centre - half), std::fmin(1.0, centre + half)};
}

}  // namespace vx::analysis

// The binomial law of the host's 1000-session count, in logarithms so that no
// term underflows before it is summed.
#include "analysis/host_figures.hpp"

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

std::vector<double> host_pick_chances(const std::vector<Candidate>& candidates) {
  constexpr size_t n = kHostSessions + 1;
  // cdf[j][k] = P(count_j <= k); a filtered candidate always counts 0.
  std::vector<std::vector<double>> pmf, cdf;
  for (const Candidate& c : candidates) {
    pmf.push_back(c.simulated ? binomial_pmf(c.p_goal) : binomial_pmf(0.0));
    std::vector<double> f(n);
    double sum = 0;
    for (size_t k = 0; k < n; ++k) f[k] = std::fmin(1.0, sum += pmf.back()[k]);
    cdf.push_back(std::move(f));
  }
  std::vector<double> chances(candidates.size(), 0.0);
  for (size_t i = 0; i < candidates.size(); ++i) {
    double chance = 0;
    for (size_t k = 0; k < n; ++k) {
      double term = pmf[i][k];
      if (term == 0) continue;
      // Earlier candidates must count less, later ones no more.
      for (size_t j = 0; j < candidates.size() && term > 0; ++j) {
        if (j < i)
          term *= k == 0 ? 0.0 : cdf[j][k - 1];
        else if (j > i)
          term *= cdf[j][k];
      }
      chance += term;
    }
    chances[i] = chance;
  }
  return chances;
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

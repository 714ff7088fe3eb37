// The floor of the estimate's spins: the same sessions, draws and generator
// state as the module's fast path with nothing around them (no interpreter, no
// hand-over, no signal checks, no choice of path), two ways: a plain loop of
// its own, and the module's own session loop (cents_sessions.hpp) on the bare
// draws. Built by bench/bench_spin.py into a shared library and called through
// ctypes in the same process as the module, so that all are timed side by side.
#include "bets/mt19937_blocks.hpp"
#include "bets/native_round.hpp"
#include "strategy/simulation/cents_sessions.hpp"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(_WIN32)
#define VX_FLOOR_EXPORT extern "C" __declspec(dllexport)
#else
#define VX_FLOOR_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

struct Figures {
  int64_t start, floor, target, base, unit;
  double floor_d, precision;
  bool past_target;
};

// Stakes in units of `grain` cents: 3 when the base unit is whole cents.
template <int64_t grain, bool count>
long play(const Figures& f, long sessions, vx::BlockDraws& draws, long& spins) {
  long reached = 0, played = 0;
  // Locals, which the draws' stores cannot alias.
  const int64_t start = f.start, floor = f.floor, target = f.target, base = f.base / grain;
  const double floor_d = f.floor_d;
  const bool past_target = f.past_target;
  for (long n = 0; n < sessions; ++n) {
    int64_t b = start, s = base, h = start;
    for (;;) {
      const int64_t stake = grain * s;
      const int64_t room = b - floor - stake;
      if (room < 0) break;
      if (room == 0 &&
          !(static_cast<double>(b) / 100.0 >= floor_d + static_cast<double>(stake) / 100.0)) {
        break;
      }
      if (b > target || (b == target && !past_target)) break;
      if constexpr (count) ++played;
      b -= stake;
      // Branch-free but for the recovery: a spin's hit is a coin toss.
      const unsigned k = static_cast<unsigned>(draws.next()) - 1u;
      const int64_t four = grain == 3 ? 4 * s : (4 * s + 1) / 3;
      const int64_t seven = grain == 3 ? 7 * s : (7 * s + 1) / 3;
      const bool win = k < 18u;
      b += win ? (k < 12u ? seven : four) : 0;
      const bool high = b >= h;
      int64_t next = win ? (high ? base : s) : s + s;
      h = win && high ? b : h;
      if (win && !high && b + four > h) {
        const double q = std::ceil((static_cast<double>(h - b) / 100.0) / f.precision);
        next = grain == 3
                   ? f.unit * static_cast<int64_t>(q)
                   : static_cast<int64_t>(
                         vx::round_decimal_with_numerator<2>(vx::round10(q * f.precision)).k);
      }
      s = next;
    }
    reached += b > target || (b == target && !past_target);
  }
  if constexpr (count) spins = played;
  return reached;
}

// The bare draws, never stopped for a check.
struct Draws : vx::BlockDraws {
  static constexpr long kSpinsBetweenChecks = -1;  // counted down, never reached
  using BlockDraws::BlockDraws;
  void check() {}
};

// Numbers drawn beforehand, for the loop's settling alone.
struct Drawn {
  static constexpr long kSpinsBetweenChecks = -1;
  std::vector<uint8_t> number;
  int cursor_ = 0;
  const uint8_t* numbers() const { return number.data(); }
  int count() const { return static_cast<int>(number.size()); }
  int cursor() const { return cursor_; }
  void set_cursor(int cursor) { cursor_ = cursor; }
  void next_block() { cursor_ = 0; }  // never reached: there are enough
  void check() {}
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool avx2_here(int asked) {
  // cpuid once: in a virtual machine it may cost tens of microseconds.
  static const bool runs_avx2 = vx::cpu_runs_avx2();
  return asked != 0 && runs_avx2;
}

}  // namespace

// cents: start, floor, target, base stake, whole-cent base unit (0 if not);
// doubles: floor_d, precision, past_target (0 or 1). words and index are the
// generator's state, played on in place. Returns the sessions that reached the
// goal; with count, spins gets the spins played.
VX_FLOOR_EXPORT long vx_floor_sessions(const int64_t* cents, const double* doubles, long sessions,
                                       int avx2, int count, uint32_t* words, int* index,
                                       long* spins) {
  const Figures f{cents[0], cents[1],   cents[2],   cents[3],
                  cents[4], doubles[0], doubles[1], doubles[2] != 0.0};
  vx::BlockDraws draws(avx2_here(avx2));
  draws.set_state(words, *index);
  long reached;
  if (f.unit > 0) {
    reached = count ? play<3, true>(f, sessions, draws, *spins)
                    : play<3, false>(f, sessions, draws, *spins);
  } else {
    reached = count ? play<1, true>(f, sessions, draws, *spins)
                    : play<1, false>(f, sessions, draws, *spins);
  }
  *index = draws.get_state(words);
  return reached;
}

// The module's session loop on the bare draws, from the unrounded figures
// (base_unit, initial_balance, goal, max_loss) and which are ints; -1 if the
// figures are not the cents loop's.
VX_FLOOR_EXPORT long vx_floor_module_loop(const double* value, const int* ints, long sessions,
                                          int avx2, uint32_t* words, int* index) {
  const bool is_int[4] = {ints[0] != 0, ints[1] != 0, ints[2] != 0, ints[3] != 0};
  vx::CentsFigures c;
  if (!vx::cents_figures(value, is_int, c)) return -1;
  Draws draws(avx2_here(avx2));
  draws.set_state(words, *index);
  const long reached = c.unit > 0 ? vx::cents_sessions_reached<true>(c, sessions, draws)
                                  : vx::cents_sessions_reached<false>(c, sessions, draws);
  *index = draws.get_state(words);
  return reached;
}

// Where a spin's time goes, for `spins` spins of the module's loop from the
// given state (left as it was): seconds[0] drawing the numbers alone,
// seconds[1] the loop settling numbers drawn beforehand. Each the best of
// `repeat`; -1 if the figures are not the cents loop's.
VX_FLOOR_EXPORT int vx_floor_parts(const double* value, const int* ints, long sessions, int avx2,
                                   const uint32_t* words, int index, long spins, int repeat,
                                   double* seconds) {
  const bool is_int[4] = {ints[0] != 0, ints[1] != 0, ints[2] != 0, ints[3] != 0};
  vx::CentsFigures c;
  if (!vx::cents_figures(value, is_int, c)) return -1;
  seconds[0] = seconds[1] = 1e300;
  Drawn drawn;
  drawn.number.resize(static_cast<size_t>(spins) + 1);
  for (int r = 0; r < repeat; ++r) {
    vx::BlockDraws draws(avx2_here(avx2));
    draws.set_state(words, index);
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < spins; ++i)
      drawn.number[static_cast<size_t>(i)] = static_cast<uint8_t>(draws.next());
    const double took = seconds_since(start);
    seconds[0] = took < seconds[0] ? took : seconds[0];
  }
  for (int r = 0; r < repeat; ++r) {
    drawn.cursor_ = 0;
    const auto start = std::chrono::steady_clock::now();
    const long reached = c.unit > 0 ? vx::cents_sessions_reached<true>(c, sessions, drawn)
                                    : vx::cents_sessions_reached<false>(c, sessions, drawn);
    const double took = seconds_since(start);
    seconds[1] = took < seconds[1] ? took : seconds[1];
    if (reached < 0 || drawn.cursor_ != spins) return -1;
  }
  return 0;
}

// Reads doubles from stdin and writes round(x, 2) then round(x, 10) of each, as
// the module's native rounding computes them, to stdout (raw binary).
#include "bets/native_round.hpp"

#include <cstdio>

int main() {
  double x;
  while (std::fread(&x, sizeof x, 1, stdin) == 1) {
    const double out[2] = {vx::round2(x), vx::round10(x)};
    std::fwrite(out, sizeof out, 1, stdout);
  }
  return 0;
}

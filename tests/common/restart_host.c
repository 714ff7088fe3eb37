/* An embedding host that restarts the interpreter: each round initialises it,
   runs argv[1] as a script and finalises it again. Exits with the first
   round's failure. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int rounds = atoi(argv[2]);
  for (int round = 0; round < rounds; ++round) {
    Py_Initialize();
    const int failed = PyRun_SimpleString(argv[1]);
    if (Py_FinalizeEx() < 0) return 3;
    if (failed) return 1;
  }
  return 0;
}

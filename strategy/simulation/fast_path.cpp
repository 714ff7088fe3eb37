// When the fast path is taken, the generator hand-over, and the fast loop.
#include "strategy/simulation/fast_path.hpp"

#include "bets/mt19937_blocks.hpp"
#include "bets/native_arith.hpp"
#include "bets/session.hpp"
#include "common/figures.hpp"
#include "strategy/globals.hpp"
#include "strategy/simulation/cents_sessions.hpp"

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>

namespace vx {
namespace {

// A borrowed namespace entry of a module, or null (no error) when missing.
PyObject* entry(PyObject* module, PyObject* name) {
  PyObject* found = PyDict_GetItemWithError(PyModule_GetDict(module), name);
  if (!found && PyErr_Occurred()) raise_set(VX_HERE);
  return found;
}

// owner.name, or null when it is missing: only the AttributeError that says so
// is cleared. Anything else (an interrupt, a MemoryError, a descriptor's own
// error) goes on.
Ref attr_if_any(PyObject* owner, PyObject* name) {
  PyObject* found = PyObject_GetAttr(owner, name);
  if (!found) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) raise_set(VX_HERE);
    PyErr_Clear();
  }
  return Ref::steal(found);
}

bool class_attr_is(PyObject* cls, PyObject* name, PyObject* expected) {
  return attr_if_any(cls, name).get() == expected;
}

// The bindings are not the interpreter's own (one is missing, or another kind of
// generator): nothing is captured and every call stays generic.
struct NotTheOriginals {};

Ref original_attr(PyObject* owner, PyObject* name) {
  Ref found = attr_if_any(owner, name);
  if (!found) throw NotTheOriginals{};
  return found;
}

Ref original_entry(PyObject* module, PyObject* name) {
  PyObject* found = entry(module, name);
  if (!found) throw NotTheOriginals{};
  return Ref::borrow(found);
}

// The ways VANTORIX_FAST_PATH leaves on (fast_path.hpp).
struct FastPathWays {
  bool cents_sessions = true, avx2 = true, direct_state = true;
};

FastPathWays fast_path_ways() {
  FastPathWays ways;
  Ref os = VX_NEW(PyImport_ImportModule("os"));
  Ref environment = VX_NEW(PyObject_GetAttrString(os.get(), "environ"));
  Ref value = VX_NEW(PyObject_CallMethod(environment.get(), "get", "s", "VANTORIX_FAST_PATH"));
  if (!PyUnicode_Check(value.get())) return ways;
  const char* text = PyUnicode_AsUTF8(value.get());
  if (!text) {
    // Bytes that are no text name no way: the fast way stays.
    if (!PyErr_ExceptionMatches(PyExc_UnicodeError)) raise_set(VX_HERE);
    PyErr_Clear();
    return ways;
  }
  const std::string words = std::string(",") + text + ",";
  auto has = [&words](const char* word) {
    return words.find(std::string(",") + word + ",") != std::string::npos;
  };
  if (has("previous")) ways = FastPathWays{false, false, false};
  if (has("scalar")) ways.avx2 = false;
  if (has("getstate")) ways.direct_state = false;
  return ways;
}

// The C generator's object as CPython 3.12 lays it out (RandomObject of
// Modules/_randommodule.c): the index of the next output, then the 624 words.
struct CGenerator {
  PyObject ob_base;
  int index;
  uint32_t state[Mt19937::kWords];
};

void read_c_state(PyObject* generator, Mt19937& mt) {
  const char* at = reinterpret_cast<const char*>(generator);
  std::memcpy(&mt.index, at + offsetof(CGenerator, index), sizeof mt.index);
  std::memcpy(mt.state, at + offsetof(CGenerator, state), sizeof mt.state);
}

void write_c_state(PyObject* generator, const Mt19937& mt) {
  char* at = reinterpret_cast<char*>(generator);
  std::memcpy(at + offsetof(CGenerator, index), &mt.index, sizeof mt.index);
  std::memcpy(at + offsetof(CGenerator, state), mt.state, sizeof mt.state);
}

// The generator's getstate(): a tuple of the 624 words and the index, else null.
Ref public_state(PyObject* getstate, PyObject* generator) {
  PyObject* args[] = {generator};
  Ref state = VX_NEW(PyObject_Vectorcall(getstate, args, 1, nullptr));
  if (!PyTuple_Check(state.get()) || PyTuple_GET_SIZE(state.get()) != Mt19937::kWords + 1) {
    return Ref();
  }
  return state;
}

// Through the generator's own getstate and setstate: 625 ints each way.
void read_public_state(PyObject* getstate, PyObject* generator, Mt19937& mt) {
  Ref state = public_state(getstate, generator);
  if (!state) VX_REFUSE(PyExc_SystemError, "unexpected state of the random generator");
  for (int i = 0; i < Mt19937::kWords; ++i) {
    const unsigned long w = PyLong_AsUnsignedLong(PyTuple_GET_ITEM(state.get(), i));
    if (w == static_cast<unsigned long>(-1) && PyErr_Occurred()) raise_set(VX_HERE);
    mt.state[i] = static_cast<uint32_t>(w);
  }
  const long index = PyLong_AsLong(PyTuple_GET_ITEM(state.get(), Mt19937::kWords));
  if (index == -1 && PyErr_Occurred()) raise_set(VX_HERE);
  mt.index = static_cast<int>(index);
}

void write_public_state(PyObject* setstate, PyObject* generator, const Mt19937& mt) {
  Ref state = VX_NEW(PyTuple_New(Mt19937::kWords + 1));
  for (int i = 0; i < Mt19937::kWords; ++i) {
    PyTuple_SET_ITEM(state.get(), i, VX_NEW(PyLong_FromUnsignedLong(mt.state[i])).release());
  }
  PyTuple_SET_ITEM(state.get(), Mt19937::kWords, VX_NEW(PyLong_FromLong(mt.index)).release());
  PyObject* args[] = {generator, state.get()};
  VX_NEW(PyObject_Vectorcall(setstate, args, 2, nullptr));
}

bool same_state(const Mt19937& a, const Mt19937& b) {
  return a.index == b.index && std::memcmp(a.state, b.state, sizeof a.state) == 0;
}

// Whether the generator's memory is laid out as CGenerator: on a generator of
// the same class, its memory must read as getstate tells, at several indexes
// and across twists, before anything is written; a state written there must
// then be what getstate tells and what getrandbits draws from. Otherwise the
// hand-over goes through getstate and setstate.
bool c_state_matches(PyObject* random_class, PyObject* base, PyObject* getstate,
                     PyObject* getrandbits) {
  const PyTypeObject* type = reinterpret_cast<PyTypeObject*>(base);
  if (type->tp_basicsize != static_cast<Py_ssize_t>(sizeof(CGenerator)) || type->tp_itemsize != 0) {
    return false;
  }
  Ref seed = VX_NEW(PyLong_FromLong(20261217));
  Ref probe = VX_NEW(PyObject_CallOneArg(random_class, seed.get()));
  if (Py_TYPE(probe.get()) != reinterpret_cast<PyTypeObject*>(random_class)) return false;
  auto draw = [&](long bits) {
    Ref count = VX_NEW(PyLong_FromLong(bits));
    PyObject* args[] = {probe.get(), count.get()};
    return VX_NEW(PyObject_Vectorcall(getrandbits, args, 2, nullptr));
  };
  Mt19937 told, seen;
  if (!public_state(getstate, probe.get())) return false;  // then refused at each call
  for (long bits : {0L, 32L * 5, 32L * 600, 32L * 30}) {
    if (bits > 0) draw(bits);
    read_public_state(getstate, probe.get(), told);
    read_c_state(probe.get(), seen);
    if (!same_state(told, seen)) return false;
  }
  Mt19937 mine;
  const uint32_t key[] = {2026u, 12u, 17u};
  mine.seed_by_key(key, 3);
  mine.twist();
  mine.index = 123;
  write_c_state(probe.get(), mine);
  read_public_state(getstate, probe.get(), told);
  if (!same_state(told, mine)) return false;
  Ref drawn = draw(32);
  const unsigned long output = PyLong_AsUnsignedLong(drawn.get());
  if (output == static_cast<unsigned long>(-1) && PyErr_Occurred()) raise_set(VX_HERE);
  return output == mine.next32();
}

void capture(PyObject* module) {
  const Texts& t = texts();
  Ref random_module = original_entry(module, t.random);
  Ref randint_method = original_attr(random_module.get(), t.randint);
  Ref generator = original_attr(randint_method.get(), t.dunder_self);
  Ref random_class = original_attr(random_module.get(), t.Random);
  if (Py_TYPE(generator.get()) != reinterpret_cast<PyTypeObject*>(random_class.get())) return;
  Ref randint = original_attr(random_class.get(), t.randint);
  Ref randrange = original_attr(random_class.get(), t.randrange);
  Ref randbelow = original_attr(random_class.get(), t.randbelow);
  Ref with_getrandbits = original_attr(random_class.get(), t.randbelow_with_getrandbits);
  if (randbelow.get() != with_getrandbits.get()) return;
  Ref getrandbits = original_attr(random_class.get(), t.getrandbits);
  // The C base type: the last base before object in the class's MRO. Held: a
  // look-up on it may run a metaclass's code, which may change the MRO.
  Ref mro = Ref::borrow(reinterpret_cast<PyTypeObject*>(random_class.get())->tp_mro);
  if (!mro || PyTuple_GET_SIZE(mro.get()) < 3) return;
  Ref base = Ref::borrow(PyTuple_GET_ITEM(mro.get(), PyTuple_GET_SIZE(mro.get()) - 2));
  Ref base_getstate = original_attr(base.get(), t.getstate);
  Ref base_setstate = original_attr(base.get(), t.setstate);
  Ref math_module = original_entry(module, t.math);
  Ref ceil = original_attr(math_module.get(), t.ceil);
  Ref ceil_to_precision = original_entry(module, t.ceil_to_precision);
  Ref simulator = original_entry(module, t.Vantorix_Simulator);
  const FastPathWays ways = fast_path_ways();
  const bool direct = ways.direct_state && c_state_matches(random_class.get(), base.get(),
                                                           base_getstate.get(), getrandbits.get());
  // Kept for the process, like the module itself: plain pointers, so nothing is
  // released after the interpreter has gone.
  FastPathOriginals& o = strategy_state().fast_path;
  o.random_module = random_module.release();
  o.randint_method = randint_method.release();
  o.generator = generator.release();
  o.random_class = random_class.release();
  o.randint = randint.release();
  o.randrange = randrange.release();
  o.randbelow = randbelow.release();
  o.getrandbits = getrandbits.release();
  o.base_getstate = base_getstate.release();
  o.base_setstate = base_setstate.release();
  o.math_module = math_module.release();
  o.ceil = ceil.release();
  o.ceil_to_precision = ceil_to_precision.release();
  o.simulator = simulator.release();
  o.cents_sessions = ways.cents_sessions;
  o.avx2 = ways.avx2 && cpu_runs_avx2();
  o.direct_state = direct;
  o.captured = true;
}

}  // namespace

void capture_fast_path_originals(PyObject* module) {
  if (strategy_state().fast_path.captured) return;
  try {
    capture(module);
  } catch (const NotTheOriginals&) {
  }
}

bool fast_path_figures(PyObject* const* figures, FastPathFigures& out) {
  for (int i = 0; i < 4; ++i) {
    const NativeFigure f = classify_figure(figures[i], kNativeLimit);
    // A subclass may do its own arithmetic, which only the generic path honours.
    if (f.kind != NativeFigure::Kind::native || !f.plain) return false;
    out.value[i] = f.value;
    out.is_int[i] = f.is_int;
  }
  return true;
}

bool fast_path_bindings(PyObject* module, bool through_simulator) {
  const FastPathOriginals& o = strategy_state().fast_path;
  if (!o.captured) return false;
  const Texts& t = texts();
  if (entry(module, t.random) != o.random_module) return false;
  if (entry(o.random_module, t.randint) != o.randint_method) return false;
  if (Py_TYPE(o.generator) != reinterpret_cast<PyTypeObject*>(o.random_class)) return false;
  if (!class_attr_is(o.random_class, t.randint, o.randint) ||
      !class_attr_is(o.random_class, t.randrange, o.randrange) ||
      !class_attr_is(o.random_class, t.randbelow, o.randbelow) ||
      !class_attr_is(o.random_class, t.getrandbits, o.getrandbits)) {
    return false;
  }
  // Nothing on the generator instance may shadow the chain.
  Ref dict = Ref::steal(PyObject_GenericGetDict(o.generator, nullptr));
  if (!dict) raise_set(VX_HERE);
  for (PyObject* name : {t.randint, t.randrange, t.randbelow, t.getrandbits}) {
    if (VX_OK(PyDict_Contains(dict.get(), name))) return false;
  }
  if (entry(module, t.math) != o.math_module) return false;
  if (entry(o.math_module, t.ceil) != o.ceil) return false;
  if (entry(module, t.ceil_to_precision) != o.ceil_to_precision) return false;
  if (through_simulator && entry(module, t.Vantorix_Simulator) != o.simulator) return false;
  return true;
}

namespace {

// The default generator taken and given back with the GIL held throughout:
// no other thread draws from it or reseeds it in between, so the hand-over is
// atomic.
void load_generator(Mt19937& mt) {
  const FastPathOriginals& o = strategy_state().fast_path;
  if (o.direct_state) return read_c_state(o.generator, mt);
  read_public_state(o.base_getstate, o.generator, mt);
}

void store_generator(const Mt19937& mt) {
  const FastPathOriginals& o = strategy_state().fast_path;
  if (o.direct_state) return write_c_state(o.generator, mt);
  write_public_state(o.base_setstate, o.generator, mt);
}

// Every kSpinsBetweenSignalChecks spins (a few milliseconds; a fiftieth of a
// second on the previous loop) the signal handlers run, as the plain code's
// loop would run them between two spins: the interpreter's generator is given
// the native state first and taken back after, since a handler (or a finalizer
// the check runs, or another thread it lets run) may draw from it or reseed it.
// A handler's KeyboardInterrupt leaves the generator where the spins stopped.
constexpr long kSpinsBetweenSignalChecks = 1L << 20;

// Spins of the previous loop: the scalar generator, sieving a state at a time.
class NativeSpins {
 public:
  explicit NativeSpins(Mt19937& mt) : mt_(mt), draws_(mt) {}

  Hit next() {
    if (++unchecked_ == kSpinsBetweenSignalChecks) hear_signals();
    return low_hit(draws_.next());
  }

 private:
  void hear_signals() {
    unchecked_ = 0;
    store_generator(mt_);
    VX_OK(PyErr_CheckSignals());
    load_generator(mt_);
    draws_.restart();
  }

  Mt19937& mt_;
  RouletteDraws draws_;
  long unchecked_ = 0;
};

long amount_sessions_reached(const FastPathFigures& f, long sessions) {
  Mt19937 mt;
  load_generator(mt);
  NativeArith arith;
  auto figure = [&f](int i) { return NativeArith::figure(f.value[i], f.is_int[i]); };
  BetRules<NativeArith> rules(arith, native_literals(), figure(0));
  const Session<NativeArith> session(
      rules, round_figures<NativeArith>(figure(1), figure(2), figure(3)), Variant{});
  NativeSpins spins(mt);
  long reached = 0;
  for (long i = 0; i < sessions; ++i) {
    SessionState<NativeArith> state = session.first_state();
    play_session(session, state, spins);
    if (session.reached_goal(state)) ++reached;
  }
  store_generator(mt);
  return reached;
}

// The numbers a block at a time (bets/mt19937_blocks.hpp), with the same
// signal checks, for cents_sessions_reached.
class BlockSpins : public BlockDraws {
 public:
  static constexpr long kSpinsBetweenChecks = kSpinsBetweenSignalChecks;

  explicit BlockSpins(bool avx2) : BlockDraws(avx2) { load(); }

  void check() {
    store();
    VX_OK(PyErr_CheckSignals());
    load();
  }

  void store() const {
    Mt19937 mt;
    mt.index = get_state(mt.state);
    store_generator(mt);
  }

 private:
  void load() {
    Mt19937 mt;
    load_generator(mt);
    set_state(mt.state, mt.index);
  }
};

}  // namespace

long fast_path_sessions_reached(const FastPathFigures& f, long sessions) {
  const FastPathOriginals& o = strategy_state().fast_path;
  CentsFigures cents;
  if (!o.cents_sessions || !cents_figures(f.value, f.is_int, cents)) {
    return amount_sessions_reached(f, sessions);
  }
  BlockSpins spins(o.avx2);
  const long reached = cents.unit > 0 ? cents_sessions_reached<true>(cents, sessions, spins)
                                      : cents_sessions_reached<false>(cents, sessions, spins);
  spins.store();
  return reached;
}

}  // namespace vx

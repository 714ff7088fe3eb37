// The vantorix_analysis._exact extension module: its functions with their
// docs, its result types and the facts it gives its Python, loaded through the
// shared module frame.
#include "analysis/core/host_figures.hpp"
#include "analysis/entry_points.hpp"
#include "analysis/results.hpp"
#include "analysis/state.hpp"
#include "bets/native_arith.hpp"
#include "common/module_frame.hpp"

#include <iterator>

namespace vx::analysis {
namespace {

// The docs open with a text signature ("name(...)\n--\n\n"), which gives
// __text_signature__ and so inspect.signature and help().
#define VX_STRING(x) VX_STRING_OF(x)
// VX_STRING_OF turns its argument into a string literal. Going through VX_STRING first lets a
// macro argument such as VX_DEFAULT_STATE_CAP expand before it is turned into text. The docs
// therefore show the cap's number, not the macro's name.
#define VX_STRING_OF(x) #x
// These are the keyword-only parameters shared by exact(), rank(), exposure(), plans(),
// chance_from(), replay() and check_setting(), kept in one place so their text signatures list the
// same defaults. simulate() has no state_cap or workers, so it writes its own list. frontier()
// writes the same list out in full.
#define VX_VARIANT_PARAMETERS                                                       \
  "mode='Conservative', la_partage=False, max_half_bet=None, state_cap=" VX_STRING( \
      VX_DEFAULT_STATE_CAP) ", progress=None, workers=None"

// This is the method table that load() hands to bind_functions. In each doc, the text before
// "\n--\n\n" becomes the text signature. The all-null entry ends the table, as CPython requires.
// host_estimate_range is the one entry given directly with METH_O, so it takes exactly one
// positional argument. Every other entry goes through VX_METHOD with METH_VARARGS | METH_KEYWORDS.
PyMethodDef kFunctions[] = {
    {"exact", VX_METHOD(exact), METH_VARARGS | METH_KEYWORDS,
     "exact(base_unit, initial_balance, goal, max_loss, *, " VX_VARIANT_PARAMETERS ")\n--\n\n"
     "The exact figures of one session at this setting, as an ExactResult.\n\n"
     "The session is an absorbing Markov chain over the states (balance, high-water\n"
     "mark, stake) that the bet rules of the simulator and live play reach; every\n"
     "one is solved, so the figures carry no sampling noise.\n\n"
     "mode: any mode but 'Conservative' plays no recovery stake, as in live play.\n"
     "la_partage: True for a table where a zero refunds half the half bet.\n"
     "max_half_bet: the session also stops when the next half bet is above it.\n"
     "state_cap: a setting that reaches more states is refused with StateCapError\n"
     "(a ValueError); simulate() then gives a Monte Carlo estimate. It is refused\n"
     "as soon as a count from below of its states passes the cap: once its first\n"
     "group is built (most such settings, at once), or once the groups solved\n"
     "so far and the highs they reach add up to more; otherwise once the solve\n"
     "itself has reached that many states.\n"
     "progress: a callable told the fraction done of a long solve (from the\n"
     "calling thread); an exception it raises stops the solve. While the count\n"
     "from below is past half the cap, the fraction is at most the share of the\n"
     "cap the states built so far take.\n"
     "workers: the threads that solve the groups (None: the machine's cores);\n"
     "the figures are the same for any count."},
    {"rank", VX_METHOD(rank), METH_VARARGS | METH_KEYWORDS,
     "rank(units, initial_balance, goal, max_loss, *, " VX_VARIANT_PARAMETERS
     ", results=False)\n--\n\n"
     "The units the host's filter passes, best exact chance first.\n\n"
     "A list of (unit, p_goal, host_pick_chance): the exact chance of the goal\n"
     "with each unit, and the chance that the host's search over these units, in\n"
     "this order, picks it. The filter drops a unit above the goal, the start or\n"
     "the loss limit, or one whose base stake is not positive, as the host's\n"
     "search does; none passing gives an empty list. A unit past state_cap comes\n"
     "last, as (unit, None, None), and the pick chances are then None, since each\n"
     "depends on every unit's chance. The keywords are those of exact().\n\n"
     "results: True for UnitRow rows (unit, p_goal, host_pick_chance, result),\n"
     "where result is the unit's ExactResult: what a session with it costs."},
    {"simulate", VX_METHOD(simulate), METH_VARARGS | METH_KEYWORDS,
     "simulate(base_unit, initial_balance, goal, max_loss, *, sessions, seed, "
     "mode='Conservative', la_partage=False, max_half_bet=None, progress=None)\n--\n\n"
     "A Monte Carlo estimate of the chance of the goal, as a SimulationResult.\n\n"
     "Plays `sessions` sessions by the rules of exact(), for settings too large to\n"
     "solve, on a generator of its own seeded as random.seed(seed) seeds one\n"
     "(random is left untouched): the share that reached the goal, with its\n"
     "Wilson 95% interval. With the default variant and 1000 sessions it counts\n"
     "what Vantorix_Percentage counts after random.seed(seed)."},
    {"host_pick_chances", VX_METHOD(pick_chances_entry), METH_VARARGS | METH_KEYWORDS,
     "host_pick_chances(p_goals)\n--\n\n"
     "The chance that the host's base-unit search picks each candidate.\n\n"
     "p_goals: the exact chances of the candidates in the host's order, None for\n"
     "one its filter drops (its estimate is then 0.0). The search estimates each\n"
     "with 1000 sessions and keeps the first largest estimate, so with no\n"
     "candidate passing, the first is picked: [None, None] gives [1.0, 0.0]."},
    {"host_estimate_range", estimate_range_entry, METH_O,
     "host_estimate_range(p_goal, /)\n--\n\n"
     "The central 95% range, in percent, of the host's figure for a chance.\n\n"
     "Vantorix_Percentage counts the goals of 1000 sessions, a binomial count: the\n"
     "(low, high) it falls within for 95% of seeds, as the figure it returns."},
    {"frontier", VX_METHOD(frontier), METH_VARARGS | METH_KEYWORDS,
     "frontier(base_unit, initial_balance, goals, losses, *, mode='Conservative', "
     "la_partage=False, max_half_bet=None, state_cap=" VX_STRING(
         VX_DEFAULT_STATE_CAP) ", "
                               "progress=None, workers=None)\n--\n\n"
                               "The exact figures of every goal of goals at every loss limit of "
                               "losses, a FrontierRow "
                               "each, loss limit by loss limit in ascending order, each with its "
                               "goals in ascending "
                               "order. One solve per loss limit gives every goal; state_cap bounds "
                               "the states of all "
                               "the solves together, and a grid that a count from below puts past "
                               "it is refused before "
                               "any solve. The loss limits share each group whose room above "
                               "the floor they share; workers are the threads of each solve."},
    {"exposure", VX_METHOD(exposure), METH_VARARGS | METH_KEYWORDS,
     "exposure(base_unit, initial_balance, goal, max_loss, *, " VX_VARIANT_PARAMETERS ")\n--\n\n"
     "How large a session's stakes grow, as an Exposure.\n\n"
     "rungs: for each doubling of the base stake S = B * 2**k while S is at most\n"
     "max_loss, an ExposureRow (stake, half_bet, p_reach): p_reach is the exact\n"
     "chance that a session lays a stake of at least S (a recovery stake counts\n"
     "like any other). p_table_limit: the chance that the table limit ends it.\n"
     "One solve a rung and one of the session; state_cap bounds each. The other\n"
     "keywords are those of exact()."},
    {"plans", VX_METHOD(plans), METH_VARARGS | METH_KEYWORDS,
     "plans(base_unit, initial_balance, goal, max_loss, *, " VX_VARIANT_PARAMETERS ")\n--\n\n"
     "The strategy beside two simpler plans on the same table, a PlanRow each.\n\n"
     "\"Vantorix\": the strategy, as exact() gives it. \"bold play\": each spin one\n"
     "even-money stake of the least of the room above the loss floor, what reaches\n"
     "the goal, and max_half_bet; it stops at the goal or when no cent of room is\n"
     "left. \"flat bets\": each spin the base stake round(3 * base_unit, 2) on one\n"
     "even-money chance; it stops at the goal, when the stake no longer fits above\n"
     "the floor, or when it is over max_half_bet. Amounts are in integer cents;\n"
     "with la partage a zero gives back half of an even-money stake, rounded down\n"
     "to the cent. Without a table limit or la partage, bold play is the best any\n"
     "plan on even-money chances alone can do (Dubins and Savage): the strategy's\n"
     "yardstick. Every figure is exact; mode applies to the strategy alone. The\n"
     "other keywords are those of exact(); workers are the threads of the\n"
     "strategy's solve."},
    {"chance_from", VX_METHOD(chance_from), METH_VARARGS | METH_KEYWORDS,
     "chance_from(base_unit, initial_balance, goal, max_loss, *, balance, high, "
     "stake, " VX_VARIANT_PARAMETERS ")\n--\n\n"
     "The rest of a session from one of its states, as an ExactResult.\n\n"
     "Its p_goal, p_loss_limit, expected_final_balance and every other figure are\n"
     "those of the rest of the session, exactly.\n\n"
     "balance, high, stake: where the session stands (rounded to cents): its\n"
     "balance, its highest balance so far and the next stake. The stop tests keep\n"
     "the session's own start; a state no session can be in is refused by name\n"
     "(a stake that is not positive, a balance above the high, a high below the\n"
     "start). ceiling: (balance - floor) / (target - floor), what no strategy\n"
     "passes from there. The other keywords are those of exact()."},
    {"replay", VX_METHOD(replay), METH_VARARGS | METH_KEYWORDS,
     "replay(base_unit, initial_balance, goal, max_loss, balances, *, " VX_VARIANT_PARAMETERS
     ")\n--\n\n"
     "A played session, spin by spin, as a list of ReplayRow.\n\n"
     "balances: the session's balances as live play hands them to the host, the\n"
     "start first and one after each spin. Each spin's stake and outcome are\n"
     "rebuilt by the rules; each row gives the balance, the high, the next stake\n"
     "and the exact chances of the rest of the session from there. A list the\n"
     "rules cannot produce is refused, naming the first balance that does not fit.\n"
     "The rows share every group but the first of each; the other keywords are\n"
     "those of exact()."},
    {"check_setting", VX_METHOD(check_setting), METH_VARARGS | METH_KEYWORDS,
     "check_setting(base_unit, initial_balance, goal, max_loss, *, " VX_VARIANT_PARAMETERS
     ")\n--\n\n"
     "Refuses the arguments exact() would refuse, with its errors, and solves nothing."},
    {"check_grid", VX_METHOD(check_grid), METH_VARARGS | METH_KEYWORDS,
     "check_grid(goals, losses)\n--\n\n"
     "Refuses the grids frontier() would refuse, with its errors, and solves nothing."},
    {nullptr, nullptr, 0, nullptr},
};

// threading.main_thread().ident, or 0 when it cannot be told.
unsigned long main_thread_ident() {
  // Each step runs only if the step before it produced an object. Otherwise it yields an empty
  // Ref. The first failure leaves a Python error set, and that error is handled once, below.
  Ref threading = Ref::steal(PyImport_ImportModule("threading"));
  Ref main =
      threading ? Ref::steal(PyObject_CallMethod(threading.get(), "main_thread", nullptr)) : Ref();
  Ref ident = main ? Ref::steal(PyObject_GetAttrString(main.get(), "ident")) : Ref();
  // PyLong_AsUnsignedLong signals failure by returning (unsigned long)-1 with an error set. The
  // single PyErr_Occurred test catches that failure as well as a failed import, call or attribute
  // lookup.
  const unsigned long id = ident ? PyLong_AsUnsignedLong(ident.get()) : 0;
  if (PyErr_Occurred()) {
    PyErr_Clear();
    // The error is cleared so that a failed lookup does not fail the module's import. PyProgress
    // treats a recorded 0 as "this is the main thread", so when the ident is unknown, every solve
    // still runs the signal handlers at its checks.
    return 0;
  }
  return id;
}

// This is the frame's load step. It interns the shared names first, then adds the result types,
// the exception and the constants, and binds the functions last. Every object it creates is either
// kept in g_analysis_frame.state or added to the module.
void load(PyObject* module) {
  make_names();
  add_result_types(module);
  AnalysisState& s = g_analysis_frame.state;
  // The exception is created only while the state has none, just as add_type creates a result type
  // only while its pointer is null. A repeated load reuses the same objects and only adds them to
  // the new module.
  if (!s.state_cap_error) {
    // release() hands the new reference to the state, which holds it from here on.
    s.state_cap_error =
        VX_NEW(PyErr_NewExceptionWithDoc("vantorix_analysis.StateCapError",
                                         "A setting reaches more states than its state_cap.",
                                         PyExc_ValueError, nullptr))
            .release();
  }
  // PyModule_AddObjectRef takes a reference of its own and leaves the state's reference untouched.
  // The module and the state therefore each hold one.
  VX_OK(PyModule_AddObjectRef(module, "StateCapError", s.state_cap_error));
  // The ident is recorded from the thread running the import. PyProgress compares a solve's thread
  // against it, because only the main thread can run the signal handlers.
  s.main_thread = main_thread_ident();
  // The facts the package's Python takes from here, written once.
  VX_OK(PyModule_AddObjectRef(module, "MOST_FRONTIER_CELLS",
                              VX_NEW(PyLong_FromSize_t(kMostFrontierCells)).get()));
  // Each constant comes from a temporary Ref. The module takes its own reference, and the
  // temporary drops the creation reference at the end of the statement.
  VX_OK(PyModule_AddObjectRef(module, "DEFAULT_STATE_CAP",
                              VX_NEW(PyLong_FromUnsignedLongLong(kDefaultStateCap)).get()));
  // PyLong_FromDouble truncates toward zero, so NATIVE_LIMIT reaches Python as an int even though
  // kNativeLimit is a double.
  VX_OK(
      PyModule_AddObjectRef(module, "NATIVE_LIMIT", VX_NEW(PyLong_FromDouble(kNativeLimit)).get()));
  VX_OK(
      PyModule_AddObjectRef(module, "HOST_SESSIONS", VX_NEW(PyLong_FromLong(kHostSessions)).get()));
  // MODES holds each name of kModes in table order. For example, a table of three modes gives a
  // tuple of three strings.
  Ref modes = VX_NEW(PyTuple_New(static_cast<Py_ssize_t>(std::size(kModes))));
  for (size_t i = 0; i < std::size(kModes); ++i) {
    // PyTuple_SET_ITEM steals the reference it is given, hence release(). Each slot is filled
    // here, before the tuple is handed to the module.
    PyTuple_SET_ITEM(modes.get(), static_cast<Py_ssize_t>(i),
                     VX_NEW(PyUnicode_FromString(kModes[i].name)).release());
  }
  VX_OK(PyModule_AddObjectRef(module, "MODES", modes.get()));
  // bind_functions is given the module's own name object together with the table.
  Ref module_name = VX_NEW(PyModule_GetNameObject(module));
  bind_functions(module, kFunctions, module_name.get());
}

}  // namespace

// VX_ANALYSIS_NAMES is a list macro of (member, text) entries. With VX_MAKE_NAME plugged in, each
// entry becomes an intern_once call on that member of the state's Names. A new name is therefore
// added in one place, and it gets both its member and its interning.
void make_names() {
  Names& n = g_analysis_frame.state.names;
#define VX_MAKE_NAME(member, text) intern_once(n.member, text);
  VX_ANALYSIS_NAMES(VX_MAKE_NAME)
#undef VX_MAKE_NAME
}

// This is the module's one frame. It pairs the full module name with load(). Its AnalysisState is
// the shared state that make_names, load() and results.cpp fill in, and that the entry points and
// PyProgress read.
ModuleFrameWith<AnalysisState> g_analysis_frame({"vantorix_analysis._exact", load,
                                                 "init vantorix_analysis", false});

}  // namespace vx::analysis

// CPython finds this entry point by the last part of the module's name, "_exact". It only hands
// over to the frame's init().
PyMODINIT_FUNC PyInit__exact(void) { return vx::analysis::g_analysis_frame.init(); }

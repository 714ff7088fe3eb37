// The Vantorix module's state, owned by its frame: the interned texts, the
// numbers and the built-ins made once at load, the bindings the fast path
// stands in for; and the namespace lookups.
#pragma once

#include "bets/roulette.hpp"
#include "common/module_frame.hpp"

namespace vx {

// Every text the functions use, interned once at load. X(member, "text").
#define VX_TEXTS(X)                                                          \
  /* names bound in the module's namespace */                                \
  X(Spinwright, "Spinwright")                                                \
  X(time, "time")                                                            \
  X(datetime, "datetime")                                                    \
  X(os, "os")                                                                \
  X(json, "json")                                                            \
  X(Live_Graph, "Live_Graph")                                                \
  X(math, "math")                                                            \
  X(random, "random")                                                        \
  X(read_data_from_file, "read_data_from_file")                              \
  X(process_data, "process_data")                                            \
  X(ceil_to_precision, "ceil_to_precision")                                  \
  X(get_ranges, "get_ranges")                                                \
  X(Vantorix_Simulator, "Vantorix_Simulator")                                \
  X(Vantorix_Percentage, "Vantorix_Percentage")                              \
  /* attributes and built-ins */                                             \
  X(randint, "randint")                                                      \
  X(randrange, "randrange")                                                  \
  X(randbelow, "_randbelow")                                                 \
  X(randbelow_with_getrandbits, "_randbelow_with_getrandbits")               \
  X(getrandbits, "getrandbits")                                              \
  X(Random, "Random")                                                        \
  X(getstate, "getstate")                                                    \
  X(setstate, "setstate")                                                    \
  X(dunder_self, "__self__")                                                 \
  X(ceil, "ceil")                                                            \
  X(get_base_units, "get_base_units")                                        \
  X(open, "open")                                                            \
  X(ValueError, "ValueError")                                                \
  X(round, "round")                                                          \
  X(range, "range")                                                          \
  X(max, "max")                                                              \
  X(print, "print")                                                          \
  X(module_name, "Vantorix")                                                 \
  /* parameter names */                                                      \
  X(value, "value")                                                          \
  X(precision, "precision")                                                  \
  X(casino, "casino")                                                        \
  X(table, "table")                                                          \
  X(currency, "currency")                                                    \
  X(base_unit, "base_unit")                                                  \
  X(initial_balance, "initial_balance")                                      \
  X(goal, "goal")                                                            \
  X(max_loss, "max_loss")                                                    \
  X(number, "number")                                                        \
  X(to_addr, "to_addr")                                                      \
  X(version, "version")                                                      \
  X(liveStats, "liveStats")                                                  \
  X(username, "username")                                                    \
  X(already_checked, "already_checked")                                      \
  /* the system's own texts */                                               \
  X(yes, "yes")                                                              \
  X(no, "no")                                                                \
  X(low, "low")                                                              \
  X(high, "high")                                                            \
  X(FTW, "FTW")                                                              \
  X(precision_zero, "Precision must be non-zero.")                           \
  X(wait_probability, "Please wait while calculating the probability ...")   \
  X(wait_optimal, "Please wait while calculating the optimal base unit ...") \
  VX_LIVE_TEXTS(X)

// Texts of live play: the host's operations, the settings file and the reports.
#define VX_LIVE_TEXTS(X)                                 \
  X(is_light, "is_light")                                \
  X(mute, "mute")                                        \
  X(speak_message, "speak_message")                      \
  X(max_bets, "max_bets")                                \
  X(can_I_bet, "can_I_bet")                              \
  X(bet_time_closed, "bet_time_closed")                  \
  X(result_check, "result_check")                        \
  X(find_best_combination, "find_best_combination")      \
  X(click_at_base_unit, "click_at_base_unit")            \
  X(click_on_first_half, "click_on_first_half")          \
  X(click_on_second_half, "click_on_second_half")        \
  X(click_on_twelve, "click_on_twelve")                  \
  X(la_partage_tables, "la_partage_tables")              \
  X(format_time, "format_time")                          \
  X(save_balance, "save_balance")                        \
  X(save_data, "save_data")                              \
  X(send_email, "send_email")                            \
  X(from_addr, "from_addr")                              \
  X(LiveGraph, "LiveGraph")                              \
  X(update_graph, "update_graph")                        \
  X(keep_alive, "keep_alive")                            \
  X(run, "run")                                          \
  X(items, "items")                                      \
  X(choice, "choice")                                    \
  X(sleep, "sleep")                                      \
  X(monotonic, "monotonic")                              \
  X(now, "now")                                          \
  X(strftime, "strftime")                                \
  X(getenv, "getenv")                                    \
  X(path, "path")                                        \
  X(join, "join")                                        \
  X(makedirs, "makedirs")                                \
  X(exist_ok, "exist_ok")                                \
  X(stat, "stat")                                        \
  X(st_size, "st_size")                                  \
  X(load, "load")                                        \
  X(close, "close")                                      \
  X(get, "get")                                          \
  X(JSONDecodeError, "JSONDecodeError")                  \
  X(mode_read, "r")                                      \
  X(mode_write, "w")                                     \
  X(APPDATA, "APPDATA")                                  \
  X(user_folder, "Brisklot_Roulette")                    \
  X(settings_file, "form_data.txt")                      \
  X(key_range, "option_menu_vantorix_your_range")        \
  X(key_switch, "option_menu_vantorix_your_switch")      \
  X(key_mode, "option_menu_mode")                        \
  X(Yes, "Yes")                                          \
  X(Conservative, "Conservative")                        \
  X(strategy_name, "Vantorix")                           \
  X(live_stats_title, "Live Stats")                      \
  X(live_stats_icon, "assets/Spinwright_logo.ico")       \
  X(date_format, "%d/%m/%Y")                             \
  X(won, "Won")                                          \
  X(lost, "Lost")                                        \
  X(table_limit, "Table Limit")                          \
  X(tied, "Tied")                                        \
  X(support_address_setting, "VANTORIX_SUPPORT_ADDRESS") \
  X(support_address_default, "support@vantorix.example")

struct Texts {
#define VX_DECLARE_TEXT(member, text) PyObject* member = nullptr;
  VX_TEXTS(VX_DECLARE_TEXT)
#undef VX_DECLARE_TEXT
};

// Numbers the bet rules, the estimate and the search use, made once.
struct Numbers {
  PyObject* zero = nullptr;
  PyObject* one = nullptr;
  PyObject* two = nullptr;
  PyObject* three = nullptr;
  PyObject* four = nullptr;
  PyObject* six = nullptr;
  PyObject* seven = nullptr;
  PyObject* ten = nullptr;
  // The wheel's numbers the spins are told by (bets/roulette.hpp); the low half
  // starts at one.
  PyObject* low_dozen_last = nullptr;
  PyObject* low_last = nullptr;
  PyObject* high_first = nullptr;
  PyObject* last_number = nullptr;
  PyObject* zero_float = nullptr;  // 0.0
  PyObject* half = nullptr;        // 0.5
  PyObject* cent = nullptr;        // 0.01
  PyObject* tenth = nullptr;       // 0.1
};

// Keyword names of vectorcalls, as the tuples a vectorcall takes.
struct KeywordNames {
  PyObject* exist_ok = nullptr;   // ("exist_ok",)
  PyObject* from_addr = nullptr;  // ("from_addr",)
};

// The built-ins taken at load; print is taken at its first use.
struct Builtins {
  PyObject* open = nullptr;
  PyObject* value_error = nullptr;
  PyObject* round = nullptr;
  PyObject* range = nullptr;
  PyObject* max = nullptr;
  PyObject* print = nullptr;
};

// The bindings the fast path stands in for, captured at load
// (simulation/fast_path.cpp); `captured` stays false when they are not the
// interpreter's own.
struct FastPathOriginals {
  bool captured = false;
  PyObject* random_module = nullptr;
  PyObject* randint_method = nullptr;  // random.randint, bound to the default generator
  PyObject* generator = nullptr;       // random._inst
  PyObject* random_class = nullptr;    // random.Random
  PyObject* randint = nullptr;         // Random.randint
  PyObject* randrange = nullptr;
  PyObject* randbelow = nullptr;  // Random._randbelow, the getrandbits variant
  PyObject* getrandbits = nullptr;
  PyObject* base_getstate = nullptr;  // the C generator's own getstate / setstate
  PyObject* base_setstate = nullptr;
  PyObject* math_module = nullptr;
  PyObject* ceil = nullptr;
  PyObject* ceil_to_precision = nullptr;
  PyObject* simulator = nullptr;
  // How the fast path runs, chosen at load (simulation/fast_path.cpp): the
  // integer-cents sessions (else the previous Amount loop), the AVX2 kernels of
  // the generator, and the generator handed over in its own memory (else
  // through getstate and setstate).
  bool cents_sessions = false;
  bool avx2 = false;
  bool direct_state = false;
};

struct StrategyState {
  bool constants_made = false;
  Texts texts;
  Numbers numbers;
  KeywordNames keyword_names;
  Builtins builtins;
  FastPathOriginals fast_path;
};

extern ModuleFrameWith<StrategyState> g_vantorix_frame;  // strategy/module.cpp

inline StrategyState& strategy_state() { return g_vantorix_frame.state; }
inline const Texts& texts() { return strategy_state().texts; }
inline const Numbers& numbers() { return strategy_state().numbers; }
inline const KeywordNames& keyword_names() { return strategy_state().keyword_names; }
inline const Builtins& builtins() { return strategy_state().builtins; }

// Makes the interned texts, numbers and keyword names once; later calls do nothing.
void make_constants();  // throws PyErrSet

// Takes open, ValueError, round, range and max from the interpreter's built-ins.
void take_builtins();  // throws PyErrSet

// The interpreter's print, taken from the built-ins at its first use.
PyObject* builtin_print();  // borrowed; throws PyErrSet

// A name of the module's namespace, looked up now (never cached), falling back
// to the interpreter's built-ins; NameError when missing from both.
Ref global(PyObject* module, PyObject* name, SourcePlace where = VX_CALLER);  // throws PyErrSet

// Attribute of a namespace binding, looked up now: global(module, owner).attr.
Ref global_attr(PyObject* module, PyObject* owner, PyObject* attr,
                SourcePlace where = VX_CALLER);  // throws PyErrSet

}  // namespace vx

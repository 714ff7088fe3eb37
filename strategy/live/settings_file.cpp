// The settings record the host's page leaves for the next live session: the
// per-user settings file, its two readers and the settings step of a session.
#include "strategy/live/settings_file.hpp"
#include "common/guard.hpp"
#include "strategy/entry_points.hpp"
#include "strategy/live/host_calls.hpp"

namespace vx {
namespace {

// Runs body with the file open, closing it on every way out as `with` does: a
// close that fails after the body failed raises its own error, chained to the body's.
template <class Body>
Ref with_file(PyObject* file, Body&& body) {
  Ref result = on_failure(IfStepFails::chain, body,
                          [file](PyObject*) { call_method(file, texts().close, {}); });
  call_method(file, texts().close, {});
  return result;
}

// A path only: os.stat and open take a file descriptor too, and closing the
// file would close a descriptor the caller owns (0 or True is the caller's
// standard input or output).
Ref read_record(PyObject* module, PyObject* file_path) {
  VX_NEW(PyOS_FSPath(file_path));
  Ref status = call_global_attr(module, texts().os, texts().stat, {file_path});
  Ref size = VX_NEW(PyObject_GetAttr(status.get(), texts().st_size));
  if (equals(size.get(), numbers().zero)) return Ref::borrow(Py_None);
  Ref file = call(builtins().open, {file_path, texts().mode_read});
  return with_file(file.get(), [&] {
    return call_global_attr(module, texts().json, texts().load, {file.get()});
  });
}

// open(file_path, "w") and close at once: the file exists and is empty.
void empty_file(PyObject* file_path) {
  Ref file = call(builtins().open, {file_path, texts().mode_write});
  call_method(file.get(), texts().close, {});
}

// read_data_from_file(file_path) through the module's namespace.
Ref read_through_namespace(PyObject* module, PyObject* file_path) {
  Ref reader = global(module, texts().read_data_from_file);
  return call(reader.get(), {file_path});
}

// A record caught while the page is still writing it: its JSON (or its text
// encoding) does not decode yet.
bool is_decoding_error(PyObject* module, PyObject* error) {
  if (PyErr_GivenExceptionMatches(error, PyExc_UnicodeDecodeError)) return true;
  Ref json_error = global_attr(module, texts().json, texts().JSONDecodeError);
  return PyErr_GivenExceptionMatches(error, json_error.get()) != 0;
}

// Waits until the file holds a record, pausing 0.1 s before each read so the
// wait does not spin a core. A record that keeps failing to decode for two
// seconds ends the wait with its error.
Ref wait_for_record(PyObject* module, PyObject* file_path) {
  Ref first_failure;  // monotonic time of the first failed read of the current run
  for (;;) {
    sleep_for(module, numbers().tenth);
    Ref data;
    try {
      data = read_through_namespace(module, file_path);
    } catch (const PyErrSet& e) {
      Ref error = Ref::steal(PyErr_GetRaisedException());
      if (is_decoding_error(module, error.get())) {
        Ref now = call_global_attr(module, texts().time, texts().monotonic, {});
        if (!first_failure) {
          first_failure = std::move(now);
          continue;
        }
        Ref elapsed = VX_NEW(PyNumber_Subtract(now.get(), first_failure.get()));
        if (compare(elapsed.get(), numbers().two, Py_LT)) continue;
      }
      PyErr_SetRaisedException(error.release());
      throw PyErrSet{e.where};
    }
    first_failure = Ref();
    if (!equals(data.get(), Py_None)) return data;
  }
}

LiveSettings triple_of(PyObject* number, const char* note) {
  return noted(note, [&] {
    Ref option = VX_NEW(PyObject_GetItem(number, numbers().zero));
    Ref switch_choice = VX_NEW(PyObject_GetItem(number, numbers().one));
    Ref mode = VX_NEW(PyObject_GetItem(number, numbers().two));
    return LiveSettings{std::move(option), std::move(switch_choice), std::move(mode)};
  });
}

constexpr const char* kNumberNote =
    "while taking the settings from number: 0, or a (range choice, switch choice, play mode) "
    "triple";
constexpr const char* kProcessDataAnswer = "while using the answer of process_data";

}  // namespace

LiveSettings settings_step(PyObject* module, PyObject* number) {
  if (!equals(number, numbers().zero)) return triple_of(number, kNumberNote);
  Ref appdata = call_global_attr(module, texts().os, texts().getenv, {texts().APPDATA});
  Ref user_data_path = [&] {
    Ref os_path = global_attr(module, texts().os, texts().path);
    return call_method(os_path.get(), texts().join, {appdata.get(), texts().user_folder});
  }();
  call_global_attr(module, texts().os, texts().makedirs, {user_data_path.get(), Py_True},
                   keyword_names().exist_ok);
  Ref file_path = [&] {
    Ref os_path = global_attr(module, texts().os, texts().path);
    return call_method(os_path.get(), texts().join, {user_data_path.get(), texts().settings_file});
  }();
  Ref data = read_through_namespace(module, file_path.get());
  // Consumed whatever the read gave, so the next session does not take it again.
  empty_file(file_path.get());
  if (equals(data.get(), Py_None)) {
    data = wait_for_record(module, file_path.get());
    empty_file(file_path.get());
  }
  Ref processor = global(module, texts().process_data);
  Ref triple = call(processor.get(), {data.get()});
  return triple_of(triple.get(), kProcessDataAnswer);
}

PyObject* read_data_from_file(PyObject* module, PyObject* file_path) noexcept {
  return guarded("Vantorix.read_data_from_file", [&] { return read_record(module, file_path); });
}

PyObject* process_data(PyObject*, PyObject* data) noexcept {
  return guarded("Vantorix.process_data", [&] {
    Ref your_range = call_method(data, texts().get, {texts().key_range});
    Ref your_switch = call_method(data, texts().get, {texts().key_switch});
    Ref mode = call_method(data, texts().get, {texts().key_mode});
    return VX_NEW(PyTuple_Pack(3, your_range.get(), your_switch.get(), mode.get()));
  });
}

}  // namespace vx

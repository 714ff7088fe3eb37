// The settings step of a live session: the range choice, switch choice and play
// mode, from the session's `number` or from the settings file the host's page wrote.
#pragma once

#include "common/ref.hpp"

namespace vx {

struct LiveSettings {
  Ref option, switch_choice, mode;
};

// With `number` == 0 reads (and empties) the settings file, waiting for a record
// when there is none yet; otherwise takes number[0], number[1], number[2].
LiveSettings settings_step(PyObject* module, PyObject* number);  // throws PyErrSet

}  // namespace vx

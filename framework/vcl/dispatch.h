#pragma once

#include "core/export.h"

#include <functional>

namespace kdr {

// The one boundary between event handlers and Qt. The silent abort ends a handler quietly;
// any other exception goes to the application's error report, never into Qt.
namespace Dispatch {

// True when the handler ran to its end, false when it ended by an exception.
KDR_EXPORT bool run(const std::function<void()> &handler);

} // namespace Dispatch
} // namespace kdr

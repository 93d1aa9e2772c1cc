#pragma once

#include "core/exception.h"

namespace kdr {

// Thrown when a progress callback asks to stop. It is a silent abort: the user asked for it,
// so nothing is shown, and whatever was being written is discarded.
class ReportCancelled : public EAbort
{
public:
    ReportCancelled() = default;
};

} // namespace kdr

#pragma once

#include "core/export.h"

namespace kdr::Accessibility {

// Installs the interfaces through which assistive technology reads our own controls where
// Qt's defaults would misreport them: a radio whose exclusion is ours reads as a check box,
// a disabled box as editable.
// Safe to call any number of times; the controls concerned call it as they are created.
KDR_EXPORT void install();

} // namespace kdr::Accessibility

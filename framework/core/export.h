#pragma once

// The framework library hides every symbol it does not mark: KDR_EXPORT marks its public
// classes and functions, the ones modules, the host and the tests use.
#define KDR_EXPORT __attribute__((visibility("default")))

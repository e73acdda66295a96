#pragma once

#include "support/figure.h"

namespace bench {

/// Whether the work allocated nothing on the calling thread, here or in a loaded library.
bool RunsWithoutAllocating(const std::function<void()>& work);

/// Throws if the work allocates, here or in a loaded library.
void RunWithoutAllocating(const std::function<void()>& work);

/// Times reads of shared memory against one uncontended lock and unlock of a robust mutex. One call
/// of `read` performs nOperations of them. Throws if it allocates, here or in a loaded library.
Measurement_t CompareReadsWithMutex(const std::function<void()>& read, int nOperations);

} // namespace bench

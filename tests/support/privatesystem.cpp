#include "support/privatesystem.h"

namespace support {

PrivateSystem::~PrivateSystem() {
    if (HasFailure())
        PrintLogs();
}

} // namespace support

#pragma once

#include "support/childprocess.h"
#include "support/privatefolders.h"
#include "support/waitfor.h"

#include <gtest/gtest.h>

namespace support {

/// The fixture of every test that touches files, shared objects or other processes.
/// It prints the logs when the test fails.
class PrivateSystem : public testing::Test, protected CPrivateFolders {
protected:
    ~PrivateSystem() override;
};

} // namespace support

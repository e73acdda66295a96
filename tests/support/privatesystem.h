#pragma once

#include "support/childprocess.h"
#include "support/privatefolders.h"
#include "support/waitfor.h"

#include <gtest/gtest.h>

namespace support {

/// The fixture of every test that touches files, shared objects or other processes.
/// When the test fails, it prints the ends of the logs and keeps its folders (KeepFolders).
class PrivateSystem : public testing::Test, protected CPrivateFolders {
protected:
    ~PrivateSystem() override;
};

} // namespace support

#pragma once

#include "support/childprocess.h"
#include "support/privatefolders.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace support {

/// A running system of the test's own, in which the status app starts on the offscreen platform.
class StatusPanelInstance : public ::testing::Test {
protected:
    StatusPanelInstance();
    ~StatusPanelInstance() override;

    /// The first instance; returns once second starts can reach it. Its standard error goes to
    /// the test's own, or into the output that the test reads.
    void StartFirst(Arguments arguments = {},
                    CChildProcess::EErrors eErrors = CChildProcess::EErrors::ToTestsErrors);
    /// Asks it to end as a user's session would, and returns its exit code.
    std::optional<int> StopFirst();

    /// Runs the program, as a second start or alone, to its end; its exit code, with its standard
    /// error in psErrors.
    int RunToItsEnd(Arguments arguments, std::string* psErrors = nullptr);

    [[nodiscard]] bool WaitForLog(std::string_view svText) const {
        return m_folders.WaitForLog("statuspanel.txt", svText);
    }
    std::string Log() const;
    /// How often the log holds the text.
    size_t CountInLog(std::string_view svText) const;

    /// The first byte of the second-instance segment, read under its lock; nothing when there is
    /// no segment.
    std::optional<uint8_t> SegmentFirstByte() const;

    CPrivateFolders m_folders;
    std::optional<CChildProcess> m_first;
};

} // namespace support

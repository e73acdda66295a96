#pragma once

#include "bridgepage.h"

#include "tandril/tandril_api.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace support {

/// A page of the web interface on the simulated headset, with the test as the runtime's client,
/// on a desktop whose programs are stand-ins that write down how they were called. Stand-ins are
/// put in place before the page opens, since its web process takes the environment at its start.
class SystemPage : public BridgePage {
protected:
    void TearDown() override { vr::VR_ShutdownInternal(); }

    void StartAndOpenPage() {
        StartSystem();
        ASSERT_EQ(vr::VR_Init(vr::VRApplication_Overlay), vr::VRInitError_None);
        OpenPage("/index.html");
        ASSERT_EQ(RunUntil("return typeof ZAZAVO.TestPromise", "\"function\""), "\"function\"");
    }

    /// A program of that name first in PATH, which writes each of its arguments on a line of its
    /// own to "NAME.calls" and exits with 0.
    void InstallRecordingProgram(const std::string& sName) {
        const std::string sPath = TempPath("bin/" + sName);
        WriteFile(sPath,
                  "#!/bin/sh\nfor argument in \"$0\" \"$@\"; do printf '%s\\n' \"$argument\";"
                  " done >>\"" +
                      RecordPath(sName) + "\"\nprintf -- '--\\n' >>\"" + RecordPath(sName) +
                      "\"\n");
        std::filesystem::permissions(sPath, std::filesystem::perms::owner_all);
        if (!m_bPathSet)
            SetVariable("PATH", TempPath("bin") + ":" + getenv("PATH"));
        m_bPathSet = true;
    }

    std::string RecordPath(const std::string& sName) const { return TempPath(sName + ".calls"); }

    /// The calls so far: each the program's path and its arguments.
    std::vector<std::vector<std::string>> RecordedCalls(const std::string& sName) const {
        std::vector<std::vector<std::string>> calls(1);
        std::istringstream lines(ReadFile(RecordPath(sName)));
        for (std::string sLine; std::getline(lines, sLine);) {
            if (sLine == "--")
                calls.emplace_back();
            else
                calls.back().push_back(sLine);
        }
        calls.pop_back();
        return calls;
    }

private:
    bool m_bPathSet = false;
};

} // namespace support

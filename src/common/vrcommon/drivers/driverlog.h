#pragma once

#include "tandril/drivercontext.h"
#include "vrcore/strings.h"

/// A driver's lines in the log of the process that has loaded it.
class CDriverLog final : public vr::IVRDriverLog {
public:
    explicit CDriverLog(std::string sDriverName) : m_sDriverName(std::move(sDriverName)) {}

    void Log(const char* pchText) override {
        LogInfo("%s: %s", m_sDriverName.c_str(), EmptyIfNull(pchText));
    }

private:
    std::string m_sDriverName;
};

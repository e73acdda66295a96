#pragma once

#include "support/childprocess.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace support {

/// Another user of the machine, made for one test with useradd and removed with this object. It
/// reaches this user's things only as any stranger would: through a program that runuser starts.
class CStranger {
public:
    /// Nothing, and the reason, where this process may not make users.
    static std::optional<CStranger> Make(std::string& sWhyNot);

    CStranger(CStranger&& other) noexcept : m_sName(std::exchange(other.m_sName, {})) {}
    CStranger& operator=(CStranger&& other) noexcept {
        std::swap(m_sName, other.m_sName);
        return *this;
    }
    ~CStranger();

    const std::string& Name() const { return m_sName; }

    /// Runs the Python program as this user, with the arguments, and gives its output, its
    /// standard error included.
    std::string RunPython(std::string_view svProgram, const Arguments& arguments) const;

    /// Starts a program of this user's that listens on 127.0.0.1 at the port, also while the
    /// connections that our server closed there wait out their time; it has said "listening"
    /// when this returns.
    /// It answers each request with a page titled "stranger", and prints "request " and the
    /// request's first line. It ends as its input does; a user that still runs one is not removed.
    CChildProcess HoldPort(uint16_t unPort) const;

    /// Starts a process of this user's, with our environment, whose program has the file name:
    /// it runs until it is killed. The process that this returns waits for it, and ends as it
    /// does; the process itself is its child.
    CChildProcess RunProgramNamed(std::string_view svFileName) const;

private:
    explicit CStranger(std::string sName) : m_sName(std::move(sName)) {}
    CChildProcess StartPython(std::string_view svProgram, const Arguments& arguments) const;

    std::string m_sName;
};

/// A fixture whose tests have a stranger; skipped where none can be made.
template <typename Fixture>
class WithStranger : public Fixture {
protected:
    void SetUp() override {
        std::string sWhyNot;
        m_stranger = CStranger::Make(sWhyNot);
        if (!m_stranger)
            GTEST_SKIP() << sWhyNot;
        Fixture::SetUp();
    }

    std::optional<CStranger> m_stranger;
};

} // namespace support

#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

namespace os {

/// Why a system call failed: an errno value.
class CError {
public:
    constexpr explicit CError(int nCode) : m_nCode(nCode) {}

    /// The calling thread's errno.
    static CError Last() { return CError(errno); }

    int Code() const { return m_nCode; }
    std::string Text() const;

    bool IsTimeout() const { return m_nCode == ETIMEDOUT; }
    bool IsAccessDenied() const { return m_nCode == EACCES || m_nCode == EPERM; }
    bool IsNotFound() const { return m_nCode == ENOENT; }

private:
    int m_nCode;
};

/// A value, or the error that kept it from being made.
template <typename T>
class [[nodiscard]] CResult {
public:
    CResult(T value) : m_value(std::move(value)) {}
    CResult(CError error) : m_error(error) {}

    explicit operator bool() const { return m_value.has_value(); }
    CError Error() const { return m_error; }

    T& operator*() & { return *m_value; }
    const T& operator*() const& { return *m_value; }
    T&& operator*() && { return *std::move(m_value); }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }

private:
    std::optional<T> m_value;
    CError m_error{0};
};

/// Success, or an error.
class [[nodiscard]] CStatus {
public:
    CStatus() = default;
    CStatus(CError error) : m_error(error) {}

    explicit operator bool() const { return m_error.Code() == 0; }
    CError Error() const { return m_error; }

private:
    CError m_error{0};
};

} // namespace os

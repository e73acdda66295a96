#pragma once

#include <cstddef>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

namespace gpu {

/// A value that this library keeps for the whole process, made on first use, which ends when the
/// process exits or the library is unloaded, as a static object does. Threads and static objects
/// of other libraries may still call in after that, to release a device say: they find it ended,
/// not freed, and go on without it.
///
/// The holder itself is never destroyed, so that its lock and its end stay readable to the last;
/// a CLibraryStatic::CEnd beside it ends the value:
///
///     constinit CLibraryStatic<State_t> g_state;
///     const CLibraryStatic<State_t>::CEnd g_endState(g_state);
template <typename T>
class CLibraryStatic {
public:
    /// Ends the value when it is destroyed itself. Made as the library is loaded, it is destroyed
    /// after the static objects that come later, those of the libraries that use this one too.
    class CEnd {
    public:
        explicit CEnd(CLibraryStatic& holder) : m_holder(holder) {}
        ~CEnd() { m_holder.End(); }
        CEnd(const CEnd&) = delete;
        CEnd& operator=(const CEnd&) = delete;

    private:
        CLibraryStatic& m_holder;
    };

    constexpr CLibraryStatic() {}
    ~CLibraryStatic() = default;
    CLibraryStatic(const CLibraryStatic&) = delete;
    CLibraryStatic& operator=(const CLibraryStatic&) = delete;

    /// Calls fnUse with the value under the holder's lock, and returns true; returns false, and
    /// calls nothing, once the value has ended.
    template <typename Function>
    bool Use(Function&& fnUse) {
        const std::scoped_lock lock(m_mutex);
        if (m_bEnded)
            return false;
        if (!m_bMade) {
            new (m_storage) T();
            m_bMade = true;
        }
        std::forward<Function>(fnUse)(Get());
        return true;
    }

private:
    void End() {
        std::optional<T> ended; // Destroyed outside the lock: its end may call in again.
        const std::scoped_lock lock(m_mutex);
        m_bEnded = true;
        if (m_bMade) {
            ended.emplace(std::move(Get()));
            Get().~T();
        }
    }

    T& Get() { return *std::launder(reinterpret_cast<T*>(m_storage)); }

    static_assert(std::is_trivially_destructible_v<std::mutex>);

    std::mutex m_mutex;
    bool m_bMade = false;
    bool m_bEnded = false;
    alignas(T) std::byte m_storage[sizeof(T)]{};
};

} // namespace gpu

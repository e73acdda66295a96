#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

/// A map that each walk of the scene graph fills anew. StartWalk hides what the walk before found
/// but keeps its entries, so that a walk that finds the same keys as the last allocates nothing;
/// an entry that a whole walk leaves alone is freed. A value that can be cleared, such as a
/// vector, is cleared for its new walk rather than made again, and so keeps its capacity.
template <class Key, class Value>
class CWalkMap {
public:
    /// The value of this walk under that key: one made afresh, or cleared, where it had none.
    Value& operator[](const Key& key) {
        Entry_t& entry = FindOrAdd(key);
        if (entry.unWalk != m_unWalk) {
            if constexpr (requires { entry.value.clear(); })
                entry.value.clear();
            else
                entry.value = Value{};
            entry.unWalk = m_unWalk;
        }
        return entry.value;
    }

    /// As std::map's: the value is made from the arguments only where this walk has none yet.
    template <class... Args>
    std::pair<Value*, bool> TryEmplace(const Key& key, Args&&... args) {
        Entry_t& entry = FindOrAdd(key);
        if (entry.unWalk == m_unWalk)
            return {&entry.value, false};
        entry.value = Value(std::forward<Args>(args)...);
        entry.unWalk = m_unWalk;
        return {&entry.value, true};
    }

    /// Null where this walk has none.
    template <class Lookup>
    Value* Find(const Lookup& key) {
        const auto it = m_entries.find(key);
        return it != m_entries.end() && it->second.unWalk == m_unWalk ? &it->second.value : nullptr;
    }
    template <class Lookup>
    const Value* Find(const Lookup& key) const {
        return const_cast<CWalkMap*>(this)->Find(key);
    }

    void StartWalk() {
        std::erase_if(m_entries,
                      [this](const auto& entry) { return entry.second.unWalk != m_unWalk; });
        ++m_unWalk;
    }

private:
    struct Entry_t {
        Value value{};
        uint64_t unWalk = 0; ///< The walk that it belongs to.
    };

    Entry_t& FindOrAdd(const Key& key) {
        const auto it = m_entries.find(key);
        return it != m_entries.end() ? it->second : m_entries[key];
    }

    std::map<Key, Entry_t, std::less<>> m_entries;
    uint64_t m_unWalk = 1;
};

#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>
#include <type_traits>

/// A record in memory that processes share, which one writer at a time changes and anyone reads
/// without a lock. So a reader waits for no other process: not for one that is slow, nor for one
/// that was stopped, or died, half way through a write. Such a write leaves the record unreadable
/// until the next one, and readers then go on with what they read before.
///
/// The version is odd while a write is under way. A read copies the words between two looks at
/// the version, and counts only when both looks saw the same even version.
template <typename Record>
class CPublishedRecord {
    static_assert(std::is_trivially_copyable_v<Record>);
    using Word_t = uint64_t;
    static_assert(std::atomic<Word_t>::is_always_lock_free &&
                      std::atomic<uint32_t>::is_always_lock_free,
                  "Atomics in memory that processes share must not hide a lock");

public:
    static constexpr size_t k_unWords = (sizeof(Record) + sizeof(Word_t) - 1) / sizeof(Word_t);

    /// The caller keeps writers apart. A writer that finds a write left unfinished completes it.
    void Write(const Record& record) {
        std::array<Word_t, k_unWords> words{};
        std::memcpy(words.data(), &record, sizeof(Record));
        const uint32_t unWriting = m_unVersion.load(std::memory_order_relaxed) | 1;
        m_unVersion.store(unWriting, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (size_t i = 0; i < k_unWords; ++i)
            m_words[i].store(words[i], std::memory_order_relaxed);
        m_unVersion.store(unWriting + 1, std::memory_order_release);
    }

    /// Empty while a write stays unfinished.
    std::optional<Record> Read() const {
        // A writer that runs finishes within a few tries; one that does not may never finish.
        constexpr int k_nTries = 64;
        for (int nTry = 0; nTry < k_nTries; ++nTry) {
            if (const std::optional<Record> record = TryRead())
                return record;
            std::this_thread::yield();
        }
        return std::nullopt;
    }

    /// For a writer, whom the caller keeps apart from others: whether the last write stopped
    /// half way, and the record as the writes left it, which then holds words of two records.
    bool IsUnfinished() const { return m_unVersion.load(std::memory_order_relaxed) % 2 != 0; }
    Record ReadAsWritten() const { return ToRecord(LoadWords()); }

private:
    std::optional<Record> TryRead() const {
        const uint32_t unBefore = m_unVersion.load(std::memory_order_acquire);
        if (unBefore % 2 != 0)
            return std::nullopt;
        const std::array<Word_t, k_unWords> words = LoadWords();
        std::atomic_thread_fence(std::memory_order_acquire);
        if (m_unVersion.load(std::memory_order_relaxed) != unBefore)
            return std::nullopt;
        return ToRecord(words);
    }

    std::array<Word_t, k_unWords> LoadWords() const {
        std::array<Word_t, k_unWords> words;
        for (size_t i = 0; i < k_unWords; ++i)
            words[i] = m_words[i].load(std::memory_order_relaxed);
        return words;
    }

    static Record ToRecord(const std::array<Word_t, k_unWords>& words) {
        Record record;
        std::memcpy(static_cast<void*>(&record), words.data(), sizeof(Record));
        return record;
    }

    std::atomic<uint32_t> m_unVersion; ///< Zero-filled memory holds a zero-filled record.
    std::array<std::atomic<Word_t>, k_unWords> m_words;
};

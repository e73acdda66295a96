/*
 * A single mutex guards the counts and the flag, and two condition variables keep waiting writers
 * apart from waiting readers.
 */
#include "vrcore/readerwriterlock.h"

void CReaderWriterLock::AcquireShared() {
    std::unique_lock guard(m_countGuard);
    m_readersMayEnter.wait(guard, [this] { return m_unWriterCount == 0; });
    ++m_unActiveReaderCount;
}

void CReaderWriterLock::ReleaseShared() {
    const std::scoped_lock guard(m_countGuard);
    if (--m_unActiveReaderCount == 0)
        m_writerTurn.notify_one();
}

void CReaderWriterLock::AcquireExclusive() {
    std::unique_lock guard(m_countGuard);
    // Counted before the wait, so new readers stop at once; otherwise a steady stream of them
    // could keep this writer out.
    ++m_unWriterCount;
    m_writerTurn.wait(guard, [this] { return m_unActiveReaderCount == 0 && !m_bWriterInside; });
    m_bWriterInside = true;
}

void CReaderWriterLock::ReleaseExclusive() {
    const std::scoped_lock guard(m_countGuard);
    m_bWriterInside = false;
    if (--m_unWriterCount != 0)
        m_writerTurn.notify_one();
    else
        m_readersMayEnter.notify_all();
}

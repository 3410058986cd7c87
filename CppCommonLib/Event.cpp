#include "Event.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <climits>

namespace ccm_util {
namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "the futex word must be a plain 32-bit integer");

uint32_t* Word(std::atomic<uint32_t>& word) {
    return reinterpret_cast<uint32_t*>(&word);
}

// Sleeps while the word holds expected, at most timeout (null: without limit). Returns on a
// wake-up, a changed word, the timeout or a signal alike: the caller checks again.
void FutexWait(std::atomic<uint32_t>& word, uint32_t expected, const timespec* timeout) {
    syscall(SYS_futex, Word(word), FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
}

void FutexWake(std::atomic<uint32_t>& word, int count) {
    syscall(SYS_futex, Word(word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

}  // namespace

// The store comes before the look at the waiters, and a waiter counts itself before it
// sleeps on the word still reading 0 (both sequentially consistent): either the waker sees
// the waiter, or the waiter's sleep finds the word set and returns at once.
void CEvent::Set() {
    m_signalled.store(1);
    if (m_waiters.load() > 0) FutexWake(m_signalled, m_manualReset ? INT_MAX : 1);
}

void CEvent::Reset() {
    m_signalled.store(0);
}

bool CEvent::IsSet() const {
    return m_signalled.load() != 0;
}

bool CEvent::TryTake() {
    if (m_manualReset) return m_signalled.load() != 0;
    uint32_t signalled = 1;
    return m_signalled.compare_exchange_strong(signalled, 0);
}

bool CEvent::Wait(uint32_t timeoutMs) {
    if (TryTake()) return true;
    if (timeoutMs == 0) return false;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        timespec relative{};
        const timespec* timeout = nullptr;
        if (timeoutMs != kInfinite) {
            const auto left =
                std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0) return TryTake();
            relative.tv_sec = static_cast<time_t>(left / 1000000000);
            relative.tv_nsec = static_cast<long>(left % 1000000000);
            timeout = &relative;
        }
        m_waiters.fetch_add(1);
        FutexWait(m_signalled, 0, timeout);
        m_waiters.fetch_sub(1);
        if (TryTake()) return true;
    }
}

}  // namespace ccm_util

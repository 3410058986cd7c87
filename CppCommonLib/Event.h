#pragma once

#include <atomic>
#include <cstdint>

namespace ccm_util {

// A waitable event with the semantics of a Win32 event object: manual-reset events stay
// signalled until Reset(); auto-reset events release one waiter and reset themselves.
// Built on a futex: a Set with nobody waiting is one atomic store, and a wake-up costs the
// waker one system call and the waiter none beyond its sleep (a condition variable adds a
// mutex hand-off on every wake-up, which shows on the device link's request/reply path).
class CEvent {
  public:
    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

    explicit CEvent(bool manualReset, bool initiallySignalled = false)
        : m_manualReset(manualReset), m_signalled(initiallySignalled ? 1 : 0) {}
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;

    // Waits up to timeoutMs (kInfinite: without limit). True when the event was signalled.
    bool Wait(uint32_t timeoutMs = kInfinite);

  private:
    // True when signalled; an auto-reset event is reset by taking it.
    bool TryTake();

    const bool m_manualReset;
    std::atomic<uint32_t> m_signalled;  // the futex word: 1 when signalled
    std::atomic<uint32_t> m_waiters{0};
};

}  // namespace ccm_util

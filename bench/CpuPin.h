#pragma once

#include <sched.h>

// Pins the calling thread to CPU 0 while it lives. Threads it creates and processes it forks
// meanwhile (the emulator, the receive thread) inherit the pinning and keep it.
class ScopedCpu0Pin {
  public:
    explicit ScopedCpu0Pin(bool pin) {
        if (!pin || sched_getaffinity(0, sizeof m_saved, &m_saved) != 0) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        m_active = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~ScopedCpu0Pin() {
        if (m_active) sched_setaffinity(0, sizeof m_saved, &m_saved);
    }
    ScopedCpu0Pin(const ScopedCpu0Pin&) = delete;
    ScopedCpu0Pin& operator=(const ScopedCpu0Pin&) = delete;
    bool Active() const { return m_active; }

  private:
    cpu_set_t m_saved{};
    bool m_active = false;
};

#pragma once

#include <time.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "AudioStream.h"
#include "ProcFigures.h"
#include "PulseDaemon.h"

// What the audio benchmarks share: streams released on scope exit, one private sound server
// per program, and CPU and memory readings of this process and of the server.
namespace benchaudio {

struct ReleaseStream {
    void operator()(audio::IAudioStream* s) const {
        if (s) s->Release();
    }
};
using StreamPtr = std::unique_ptr<audio::IAudioStream, ReleaseStream>;

// One daemon for the whole program, stopped at its exit; null (with the reason) when it cannot
// run.
inline PulseDaemon* Daemon(std::string& why) {
    static std::string error;
    static const std::unique_ptr<PulseDaemon> daemon = [] {
        auto d = std::make_unique<PulseDaemon>();
        if (!PulseDaemon::Available())
            error = "pulseaudio is not installed";
        else if (d->Start(&error))
            return d;
        return std::unique_ptr<PulseDaemon>();
    }();
    why = error;
    return daemon.get();
}

inline double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

using procfig::ChildCpuSeconds;  // the sound server's
using procfig::ResidentKb;

}  // namespace benchaudio

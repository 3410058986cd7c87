/*
 * Implements the audio stream interface on one PulseConnection, either playing a decoded clip
 * through m_player or capturing the line input through m_recorder, as chosen by m_recorderMode.
 * Nearly every public call takes the connection's lock first, so state the callbacks also touch is
 * read and changed under it. Synchronous failures go through Fail into m_error and make the call
 * return 0, while the player and recorder callbacks leave text in m_asyncError for
 * GetLastErrorText to pick up. Open or OpenMemory must come before Start, Seek or RecordToFile,
 * and each open first stops whatever was running.
 */
#include "AudioStreamImpl.h"

#include <algorithm>

namespace audio {

namespace {

constexpr int kServerTimeoutMs = 1000;  // connecting when the call gives no bound
constexpr int kReplyTimeoutMs = 2000;   // one request to a connected server

// Splits whole seconds into clock fields: 3725 s gives 1 h, 2 min, 5 s, and hours are not wrapped
// at 24.
void SplitTime(uint32_t totalSeconds, uint32_t& h, uint32_t& m, uint32_t& s) {
    h = totalSeconds / 3600;
    m = totalSeconds / 60 % 60;
    s = totalSeconds % 60;
}

}  // namespace

// The player and recorder get static callbacks with this as their context pointer, which the
// callbacks cast back; m_notifier is given the stream's interface pointer.
AudioStreamImpl::AudioStreamImpl()
    : m_notifier(static_cast<IAudioStream*>(this)),
      m_player(m_pulse, &AudioStreamImpl::OnPlaybackEnded, this),
      m_recorder(m_pulse, &AudioStreamImpl::OnCaptureFailed, this) {}

// Returns whether the connection started; CreateAudioStream releases the object when it is false.
bool AudioStreamImpl::Init() {
    return m_pulse.Start();
}

// When destruction runs on the notifier thread, as in the deferred delete from Release, the
// notifier is not shut down from inside itself; otherwise it is shut down before the lock is
// taken. Then playback and capture stop, the clip is dropped and retired objects are reaped, all
// under the lock.
AudioStreamImpl::~AudioStreamImpl() {
    if (!m_notifier.OnNotifierThread()) m_notifier.Shutdown();
    PulseConnection::Lock lock(m_pulse);
    StopAll();
    m_player.SetClip(nullptr);
    m_player.ReapRetired();
    m_recorder.ReapRetired();
}

// Deleting while a notify callback still runs on the notifier thread would free the object under
// it, so that case stops everything now and leaves the delete to the notifier once the callback
// returns.
void AudioStreamImpl::Release() {
    if (m_notifier.OnNotifierThread()) {
        // Called from inside the notify callback: the object goes when the callback returns.
        {
            PulseConnection::Lock lock(m_pulse);
            StopAll();
        }
        m_notifier.DestroyAfterCallback([this] { delete this; });
        return;
    }
    delete this;
}

// Drops any pending callback error so the newer text wins, and returns 0 so callers can write
// return Fail(...) for a failed call; Fail("") clears the text before a new operation.
int AudioStreamImpl::Fail(std::string text) {
    m_error = std::move(text);
    m_hasAsyncError = false;
    return 0;
}

// On failure the connection's reason becomes the last error.
bool AudioStreamImpl::Connect(int timeoutMs) {
    std::string error;
    if (m_pulse.Connect(timeoutMs, error)) return true;
    Fail(error);
    return false;
}

// Called by Open, OpenMemory, Stop, Release and the destructor, each holding the connection lock.
void AudioStreamImpl::StopAll() {
    m_player.Stop();
    m_recorder.Close();
    m_notifier.Cancel();  // an end not yet told belongs to what is stopped now
}

// A non-empty error is kept for GetLastErrorText, and the end is posted to the notifier either
// way.
void AudioStreamImpl::OnPlaybackEnded(void* self, const std::string& error) {
    auto* s = static_cast<AudioStreamImpl*>(self);
    if (!error.empty()) {
        s->m_asyncError = error;
        s->m_hasAsyncError = true;
    }
    s->m_notifier.Post(kNotifyPlaybackEnded);
}

// Only records the error; unlike a playback end, no notification is posted.
void AudioStreamImpl::OnCaptureFailed(void* self, const std::string& error) {
    auto* s = static_cast<AudioStreamImpl*>(self);
    s->m_asyncError = error;
    s->m_hasAsyncError = true;
}

int AudioStreamImpl::SetOption(int, int) {
    return 1;  // the options of the original call sequence need nothing here
}

// A pending callback error replaces m_error when read and stays there for later reads; empty text
// gives null rather than an empty string.
const char* AudioStreamImpl::GetLastErrorText() {
    PulseConnection::Lock lock(m_pulse);
    if (m_hasAsyncError) {
        m_error = m_asyncError;
        m_hasAsyncError = false;
    }
    return m_error.empty() ? nullptr : m_error.c_str();
}

// Reloads one list, outputs or inputs, and marks it listed so the info and select calls reuse it
// without asking the server again; Fail's 0 becomes false here.
bool AudioStreamImpl::RefreshDevices(bool output) {
    if (!Connect(kServerTimeoutMs)) return false;
    std::string error;
    const bool ok = output ? m_pulse.ListOutputs(m_outputs, kReplyTimeoutMs, error)
                           : m_pulse.ListInputs(m_inputs, kReplyTimeoutMs, error);
    if (!ok) return Fail(error) != 0;
    (output ? m_outputsListed : m_inputsListed) = true;
    return true;
}

// Each count refetches the list, so info calls after a count see the list the count returned.
int AudioStreamImpl::GetOutputDeviceCount() {
    PulseConnection::Lock lock(m_pulse);
    return RefreshDevices(true) ? static_cast<int>(m_outputs.size()) : 0;
}

int AudioStreamImpl::GetInputDeviceCount() {
    PulseConnection::Lock lock(m_pulse);
    return RefreshDevices(false) ? static_cast<int>(m_inputs.size()) : 0;
}

// The list is fetched only if it was never listed; an index outside it, negative included, is an
// error, e.g. index 3 with 3 devices fails with "no output device 3".
int AudioStreamImpl::GetOutputDeviceInfo(int index, DeviceInfo& info) {
    PulseConnection::Lock lock(m_pulse);
    if (!m_outputsListed && !RefreshDevices(true)) return 0;
    if (index < 0 || index >= static_cast<int>(m_outputs.size()))
        return Fail("no output device " + std::to_string(index));
    info = m_outputs[static_cast<size_t>(index)];
    return 1;
}

int AudioStreamImpl::GetInputDeviceInfo(int index, DeviceInfo& info) {
    PulseConnection::Lock lock(m_pulse);
    if (!m_inputsListed && !RefreshDevices(false)) return 0;
    if (index < 0 || index >= static_cast<int>(m_inputs.size()))
        return Fail("no input device " + std::to_string(index));
    info = m_inputs[static_cast<size_t>(index)];
    return 1;
}

// A negative index clears the name to select the server default; otherwise the device's name is
// stored, not its index, so a refetch that reorders the list keeps the choice.
int AudioStreamImpl::SelectOutputDevice(int index) {
    PulseConnection::Lock lock(m_pulse);
    if (index < 0) {
        m_outputName.clear();  // back to the server's default
        return 1;
    }
    if (!m_outputsListed && !RefreshDevices(true)) return 0;
    if (index >= static_cast<int>(m_outputs.size()))
        return Fail("no output device " + std::to_string(index));
    m_outputName = m_outputs[static_cast<size_t>(index)].name;
    return 1;
}

// Same rule as SelectOutputDevice, for the input list.
int AudioStreamImpl::SelectInputDevice(int index) {
    PulseConnection::Lock lock(m_pulse);
    if (index < 0) {
        m_inputName.clear();
        return 1;
    }
    if (!m_inputsListed && !RefreshDevices(false)) return 0;
    if (index >= static_cast<int>(m_inputs.size()))
        return Fail("no input device " + std::to_string(index));
    m_inputName = m_inputs[static_cast<size_t>(index)].name;
    return 1;
}

// Retired objects are reaped, the error cleared and anything running stopped before either kind of
// open. The line input URL switches to recorder mode and drops the clip, and a chosen input must
// still exist on the server; any other URL is decoded as a file, and one that fails to open leaves
// no clip.
int AudioStreamImpl::Open(const std::string& url, int timeoutMs) {
    PulseConnection::Lock lock(m_pulse);
    m_player.ReapRetired();
    m_recorder.ReapRetired();
    Fail("");
    StopAll();
    if (url == kLineInputUrl) {
        m_player.SetClip(nullptr);
        m_recorderMode = true;
        if (!Connect(timeoutMs)) return 0;
        if (!m_inputName.empty() && !m_pulse.DeviceExists(false, m_inputName, kReplyTimeoutMs))
            return Fail("input device gone: " + m_inputName);
        std::string error;
        if (!m_recorder.Open(m_inputName, kReplyTimeoutMs, error)) return Fail(error);
        return 1;
    }
    auto clip = std::make_unique<Decoder>();
    std::string error;
    if (!clip->OpenFile(url, error)) {
        m_player.SetClip(nullptr);
        return Fail(error);
    }
    return OpenClip(std::move(clip), timeoutMs);
}

// The format only picks the name given to the decoder, and the two leading ints are ignored;
// memory clips connect with the fixed server timeout.
int AudioStreamImpl::OpenMemory(int, int, const void* bytes, size_t size, int format) {
    PulseConnection::Lock lock(m_pulse);
    m_player.ReapRetired();
    m_recorder.ReapRetired();
    Fail("");
    StopAll();
    const char* name = format == kFormatMp3 ? "MP3" : format == kFormatWave ? "WAV" : "audio";
    auto clip = std::make_unique<Decoder>();
    std::string error;
    if (!clip->OpenMemory(bytes, size, name, error)) {
        m_player.SetClip(nullptr);
        return Fail(error);
    }
    return OpenClip(std::move(clip), kServerTimeoutMs);
}

// The old clip is dropped before connecting, so a failed connect or a vanished output device
// leaves nothing open; the new clip is kept only after both checks pass.
int AudioStreamImpl::OpenClip(std::unique_ptr<Decoder> clip, int timeoutMs) {
    m_recorderMode = false;
    m_player.SetClip(nullptr);
    if (!Connect(timeoutMs)) return 0;
    if (!m_outputName.empty() && !m_pulse.DeviceExists(true, m_outputName, kReplyTimeoutMs))
        return Fail("output device gone: " + m_outputName);
    m_player.SetClip(std::move(clip));
    return 1;
}

// For a clip of 72000 frames at 48000 Hz in stereo: bytesPerSecond is 48000*2*2 = 192000 at two
// bytes per sample, lengthSeconds 1 and lengthUnits 1500 milliseconds; the rate is widened to 64
// bits before multiplying.
int AudioStreamImpl::GetMediaInfo(MediaInfo& info) {
    PulseConnection::Lock lock(m_pulse);
    info = MediaInfo{};
    if (m_recorderMode) {
        // The recording's stream is the MP3 file: its byte rate holds whether or not the input
        // is still open, so a page that reads it after a failure keeps the failure's text.
        info.bytesPerSecond = Mp3Writer::BytesPerSecond();
        return 1;
    }
    const Decoder* clip = m_player.Clip();
    if (!clip) return Fail("nothing is open");
    const auto rate = static_cast<uint64_t>(clip->Rate());
    info.bytesPerSecond = static_cast<uint32_t>(rate * static_cast<uint64_t>(clip->Channels()) * 2);
    info.lengthSeconds = static_cast<uint32_t>(clip->Frames() / rate);
    info.lengthUnits = static_cast<uint32_t>(clip->Frames() * 1000 / rate);
    SplitTime(info.lengthSeconds, info.hours, info.minutes, info.seconds);
    return 1;
}

// In recorder mode the position comes from the bytes written: at writer rate B, 2B bytes give 2000
// units. For a clip, frames become milliseconds and bytes at two per sample per channel; with no
// clip the status stays zeroed and the call still succeeds.
int AudioStreamImpl::GetStatus(Status& status) {
    PulseConnection::Lock lock(m_pulse);
    status = Status{};
    if (m_recorderMode) {
        status.bytes = m_recorder.RecordedBytes();
        status.positionUnits =
            static_cast<uint32_t>(status.bytes * 1000 / Mp3Writer::BytesPerSecond());
        SplitTime(status.positionUnits / 1000, status.hours, status.minutes, status.seconds);
        return 1;
    }
    const Decoder* clip = m_player.Clip();
    if (!clip) return 1;
    const uint64_t frame = m_player.PositionFrames();
    status.positionUnits =
        static_cast<uint32_t>(frame * 1000 / static_cast<uint64_t>(clip->Rate()));
    // 0 means ended to the pages; a clip still running but not yet heard (the output's latency
    // is larger than what was sent so far) is at its first unit.
    if (status.positionUnits == 0 && m_player.Running()) status.positionUnits = 1;
    status.bytes = frame * static_cast<uint64_t>(clip->Channels()) * 2;
    SplitTime(status.positionUnits / 1000, status.hours, status.minutes, status.seconds);
    return 1;
}

// The volume is applied again before each start so a SetVolume made before Start takes effect;
// starting a clip that is already running succeeds without doing anything.
int AudioStreamImpl::Start() {
    PulseConnection::Lock lock(m_pulse);
    m_player.ReapRetired();
    Fail("");
    if (m_recorderMode) {
        std::string error;
        return m_recorder.Start(error) ? 1 : Fail(error);
    }
    if (!m_player.Clip()) return Fail("nothing to play: open a clip first");
    if (m_player.Running()) return 1;
    if (!Connect(kServerTimeoutMs)) return 0;
    m_player.SetGain(m_volume[0] / 100.0f, m_volume[1] / 100.0f);
    std::string error;
    return m_player.Start(m_outputName, kReplyTimeoutMs, error) ? 1 : Fail(error);
}

// Only mode 2 with a time in seconds is accepted; the last argument is ignored.
int AudioStreamImpl::Seek(int mode, const double* seconds, int) {
    PulseConnection::Lock lock(m_pulse);
    if (mode != 2 || !seconds) return Fail("unsupported seek: mode " + std::to_string(mode));
    if (m_recorderMode) return Fail("cannot seek the line input");
    std::string error;
    return m_player.Seek(*seconds, kReplyTimeoutMs, error) ? 1 : Fail(error);
}

// FinishFile runs before StopAll closes the recorder, and its failure is reported only after
// everything is stopped, so a failed finish still leaves playback and capture stopped.
int AudioStreamImpl::Stop() {
    PulseConnection::Lock lock(m_pulse);
    std::string error;
    const bool finished = m_recorder.FinishFile(error);
    StopAll();
    m_player.ReapRetired();
    m_recorder.ReapRetired();
    return finished ? 1 : Fail(error);
}

// Each channel is clamped to 0..100 and kept for later starts: (150, -5) becomes gains 1.0 and
// 0.0.
int AudioStreamImpl::SetVolume(int left, int right) {
    PulseConnection::Lock lock(m_pulse);
    m_volume[0] = std::clamp(left, 0, 100);
    m_volume[1] = std::clamp(right, 0, 100);
    m_player.SetGain(m_volume[0] / 100.0f, m_volume[1] / 100.0f);
    return 1;
}

// In recorder mode this reports whether the recorder is recording, otherwise whether the clip is
// running.
int AudioStreamImpl::GetState(State& state) {
    PulseConnection::Lock lock(m_pulse);
    state.running = (m_recorderMode ? m_recorder.Recording() : m_player.Running()) ? 1 : 0;
    return 1;
}

int AudioStreamImpl::GetLevels(int& left, int& right) {
    PulseConnection::Lock lock(m_pulse);
    if (m_recorderMode)
        m_recorder.Levels(left, right);
    else
        m_player.Levels(left, right);
    return 1;
}

// Unlike the other calls, setting the callback takes no connection lock.
int AudioStreamImpl::SetNotify(NotifyCallback callback, uint32_t codes, void* context) {
    m_notifier.Set(callback, codes, context);
    return 1;
}

// Valid only after Open with the line input URL succeeded.
int AudioStreamImpl::RecordToFile(const std::string& path, int, int) {
    PulseConnection::Lock lock(m_pulse);
    if (!m_recorderMode || !m_recorder.IsOpen()) return Fail("the line input is not open");
    std::string error;
    return m_recorder.RecordTo(path, error) ? 1 : Fail(error);
}

// On a failed Init the object is released here and null is returned, so callers never receive a
// stream whose connection did not start.
IAudioStream* CreateAudioStream() {
    auto* stream = new AudioStreamImpl();
    if (stream->Init()) return stream;
    stream->Release();
    return nullptr;
}

}  // namespace audio

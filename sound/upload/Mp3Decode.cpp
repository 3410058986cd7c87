/*
 * Turns MP3 bytes into raw interleaved 16-bit PCM written to a caller's FILE. LoadMp3 takes the
 * bytes either from the built-in clip table or from a regular file, capped at kMaxMp3Input.
 * DecodeMp3 copies them, skips any ID3v2 tag, pads the end and runs libmad synchronously with one
 * DecodeJob that all three callbacks share. OnInput hands over the whole buffer once. OnOutput
 * fixes the format from the first non-empty frame, scales each sample by the gain and appends it
 * to the file. Decoding ends on the stop flag, at maxSeconds or on a failed write.
 */
#include "Mp3Decode.h"

#include <fcntl.h>
#include <mad.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstring>

#include "BuiltInClipData.h"

namespace upload {
namespace {

// State shared by the libmad callbacks for one DecodeMp3 call; samples and bytes are resized for
// each frame and reused across frames.
struct DecodeJob {
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool handedOver = false;
    double gain = 1.0;
    uint64_t maxSeconds = 0;
    FILE* out = nullptr;
    const std::atomic<bool>* stop = nullptr;
    Mp3Pcm result;
    std::vector<int16_t> samples;  // one frame's output
    std::vector<uint8_t> bytes;
};

// Everything after an ID3v2 tag ("ID3", version, flags, 28-bit size, optional footer).
size_t Id3v2Length(const uint8_t* data, size_t size) {
    // Anything shorter than a tag header, or not starting with "ID3", is treated as untagged: 0
    // means decode from the first byte.
    if (size < 10 || memcmp(data, "ID3", 3) != 0) return 0;
    const uint8_t* s = data + 6;
    // Each size byte is syncsafe (7 bits), so a set high bit means this is not a valid tag.
    if ((s[0] | s[1] | s[2] | s[3]) & 0x80) return 0;
    // Example: size bytes 00 00 02 01 give (2 << 7) | 1 = 257 bytes of tag body, plus the 10-byte
    // header, 267 in all.
    size_t length = 10 + ((size_t{s[0]} << 21) | (s[1] << 14) | (s[2] << 7) | s[3]);
    if (data[5] & 0x10) length += 10;  // footer
    // A tag that claims more than the buffer holds is ignored rather than skipping past the end.
    return length <= size ? length : 0;
}

// Converts one libmad fixed-point sample to 16 bits, then applies the gain, truncating toward
// zero.
int16_t Scale(mad_fixed_t sample, double gain) {
    // 64 bits: a sample near the top of the fixed-point range must clip, not wrap.
    int64_t rounded = int64_t{sample} + (1L << (MAD_F_FRACBITS - 16));
    // Clipping to [-MAD_F_ONE, MAD_F_ONE - 1] keeps the shifted value within [-32768, 32767].
    if (rounded >= MAD_F_ONE)
        rounded = MAD_F_ONE - 1;
    else if (rounded < -MAD_F_ONE)
        rounded = -MAD_F_ONE;
    // The shift by MAD_F_FRACBITS + 1 - 16 leaves 16 bits, and the 1 << (MAD_F_FRACBITS - 16)
    // added above is half of that step, so the result is rounded to nearest. Example: MAD_F_ONE /
    // 2 gives 16384, and a gain of 0.25 gives 4096.
    const auto value = static_cast<int>(rounded >> (MAD_F_FRACBITS + 1 - 16));
    return static_cast<int16_t>(value * gain);
}

// A null stop pointer means the decode can't be cancelled.
bool Stopped(const DecodeJob& job) {
    return job.stop && job.stop->load(std::memory_order_relaxed);
}

// The whole buffer once, then stop.
mad_flow OnInput(void* data, mad_stream* stream) {
    auto* job = static_cast<DecodeJob*>(data);
    // The second call after the buffer ran out ends decoding: there is no further input.
    if (job->handedOver || Stopped(*job)) return MAD_FLOW_STOP;
    job->handedOver = true;
    mad_stream_buffer(stream, job->data, job->size);
    return MAD_FLOW_CONTINUE;
}

mad_flow OnOutput(void* data, const mad_header* /*header*/, mad_pcm* pcm) {
    auto* job = static_cast<DecodeJob*>(data);
    if (Stopped(*job)) return MAD_FLOW_STOP;
    // Empty or formatless frames are skipped without touching the count.
    if (pcm->length == 0 || pcm->samplerate == 0 || pcm->channels == 0) return MAD_FLOW_CONTINUE;
    PcmFormat& format = job->result.format;
    // totalSamples still 0 means no frame has been kept yet: the first one sets the output format.
    if (job->result.totalSamples == 0) {
        format = Pcm16(pcm->channels, pcm->samplerate);
    } else if (format.channels != pcm->channels || format.sampleRate != pcm->samplerate) {
        // A frame whose channels or rate differ from the first is dropped, so the PCM stays in one
        // format.
        return MAD_FLOW_IGNORE;
    }
    // Counted per channel: pcm->length is samples per channel, so stereo 1152 adds 1152, not 2304.
    job->result.totalSamples += pcm->length;
    // Interleaved 16-bit little-endian: built as samples, stored as bytes in that order.
    std::vector<int16_t>& samples = job->samples;
    const unsigned channels = pcm->channels;
    // Slot i * channels + ch interleaves the channels: for stereo the order is L0 R0 L1 R1.
    samples.resize(size_t{pcm->length} * channels);
    for (unsigned ch = 0; ch < channels; ++ch) {
        const mad_fixed_t* in = pcm->samples[ch];
        for (unsigned i = 0; i < pcm->length; ++i)
            samples[i * channels + ch] = Scale(in[i], job->gain);
    }
    std::vector<uint8_t>& bytes = job->bytes;
    bytes.resize(samples.size() * 2);
    if constexpr (std::endian::native == std::endian::little) {
        memcpy(bytes.data(), samples.data(), bytes.size());
    } else {
        for (size_t i = 0; i < samples.size(); ++i) {
            const auto v = static_cast<uint16_t>(samples[i]);
            bytes[2 * i] = static_cast<uint8_t>(v & 0xFF);
            bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
        }
    }
    // A short write gives MAD_FLOW_BREAK, which makes mad_decoder_run return nonzero, so DecodeMp3
    // reports ok false.
    if (fwrite(bytes.data(), 1, bytes.size(), job->out) != bytes.size()) return MAD_FLOW_BREAK;
    // Checked only after the whole frame is written, so output may overrun by almost one frame.
    // Example: at 44100 Hz with 1152-sample frames and maxSeconds 20, decoding stops at the first
    // frame that brings the count to 882000 or more.
    if (job->result.totalSamples / pcm->samplerate >= job->maxSeconds) return MAD_FLOW_STOP;
    return MAD_FLOW_CONTINUE;
}

// Damaged frames are skipped.
mad_flow OnError(void* /*data*/, mad_stream* /*stream*/, mad_frame* /*frame*/) {
    // Continuing on every error lets the decoder resync at the next frame.
    return MAD_FLOW_CONTINUE;
}

}  // namespace

// Returns an empty vector when the clip or file can't be found or opened.
std::vector<uint8_t> LoadMp3(const std::string& source, int resourceFlag) {
    std::vector<uint8_t> bytes;
    // Flag 1 selects a built-in clip by name. An unknown name gives an empty vector.
    if (resourceFlag == 1) {
        const clips::ClipBytes clip = clips::FindClip(source);
        if (clip.data) bytes.assign(clip.data, clip.data + clip.size);
        return bytes;
    }
    // Only a regular file: a FIFO under the name would hold the open (or the read) forever.
    const int fd = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return bytes;
    struct stat info {};
    // O_NONBLOCK on the open keeps a FIFO from waiting for a writer. The S_ISREG check then
    // refuses anything that is not a regular file.
    FILE* file = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? fdopen(fd, "rb") : nullptr;
    if (!file) {
        close(fd);
        return bytes;
    }
    // The reads run in 64 KiB blocks.
    uint8_t buffer[65536];
    size_t n;
    while (bytes.size() < kMaxMp3Input && (n = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(file);
    // The last read can pass the cap by up to 65535 bytes. That surplus is trimmed here.
    if (bytes.size() > kMaxMp3Input) bytes.resize(kMaxMp3Input);
    return bytes;
}

// ok is true only when libmad finished without error and without the stop flag. A file that holds
// no MP3 frames still gives ok with totalSamples 0, so callers must check both.
Mp3Pcm DecodeMp3(const std::vector<uint8_t>& mp3, double gain, int maxSeconds, FILE* out,
                 const std::atomic<bool>* stop) {
    // libmad reads up to MAD_BUFFER_GUARD bytes past a frame: zeros after the last one let it
    // be decoded instead of dropped.
    std::vector<uint8_t> input(mp3);
    // The tag length is measured before padding, so it can only cover bytes of the real input. An
    // empty input gives 0 without reading data.
    const size_t skip = Id3v2Length(input.data(), input.size());
    input.insert(input.end(), MAD_BUFFER_GUARD, 0);
    DecodeJob job;
    job.data = input.data() + skip;
    job.size = input.size() - skip;
    job.gain = gain;
    job.maxSeconds = static_cast<uint64_t>(maxSeconds);
    job.out = out;
    job.stop = stop;
    mad_decoder decoder;
    // Header, filter and message callbacks are not used: only input, output and error.
    mad_decoder_init(&decoder, &job, OnInput, nullptr, nullptr, OnOutput, OnError, nullptr);
    const int result = mad_decoder_run(&decoder, MAD_DECODER_MODE_SYNC);
    mad_decoder_finish(&decoder);
    job.result.ok = result == 0 && !Stopped(job);
    return job.result;
}

}  // namespace upload

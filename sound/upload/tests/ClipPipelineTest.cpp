/*
 * Google Test checks of the clip upload path. They cover the volume mapping, what PrepareClip
 * produces from the MP3 fixtures, the inputs it must reject, and the event CLibmadDecoder's worker
 * thread sends when it finishes. The sizes expected from PrepareClip are 16-bit mono at 48 kHz (2
 * bytes per sample). The helpers in the anonymous namespace judge that output against libsndfile's
 * decode of the same fixture: resampled to 48 kHz mono, aligned by cross-correlation, then
 * compared by loudness (RMS) and pitch (zero crossings). Each test holds a TempDir, so it can
 * check that temporary files are gone afterwards.
 */
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ClipPipeline.h"
#include "LibmadDecoder.h"
#include "NotifyCenter.h"
#include "PcmConverter.h"
#include "TempDir.h"
#include "UploadVolume.h"
#include "WaveFile.h"

using upload::PrepareClip;
using upload::PrepareResult;

namespace {

// LW52_UPLOAD_FIXTURES is expected from the build as the fixture directory.
std::string Fixture(const char* name) {
    return std::string(LW52_UPLOAD_FIXTURES) + "/" + name;
}

// Reads little-endian 16-bit samples and scales them into [-1, 1). An odd trailing byte is
// ignored.
std::vector<double> Samples(const std::vector<uint8_t>& pcm) {
    std::vector<double> out(pcm.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8)) / 32768.0;
    return out;
}

// The clip as another decoder (libsndfile's) hears it: mixed to mono and taken to 48 kHz by
// linear interpolation, which is plenty for the low tones of the fixtures.
std::vector<double> ReferenceAt48k(const std::string& path) {
    // The decode may yield fewer frames than info.frames announces, so only the frames actually
    // read are mixed.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    std::vector<double> frames(static_cast<size_t>(info.frames) * info.channels);
    const sf_count_t got = sf_readf_double(file, frames.data(), info.frames);
    sf_close(file);
    std::vector<double> mono(static_cast<size_t>(got));
    for (size_t i = 0; i < mono.size(); ++i) {
        double sum = 0;
        for (int c = 0; c < info.channels; ++c) sum += frames[i * info.channels + c];
        mono[i] = sum / info.channels;
    }
    std::vector<double> out;
    // Source samples per output sample. Example: 44100 Hz gives a step of 0.91875, 22050 Hz gives
    // 0.459375.
    const double step = static_cast<double>(info.samplerate) / 48000;
    // t + 1 < size keeps mono[i + 1] inside the clip for the interpolation.
    for (double t = 0; t + 1 < static_cast<double>(mono.size()); t += step) {
        const auto i = static_cast<size_t>(t);
        out.push_back(mono[i] + (mono[i + 1] - mono[i]) * (t - static_cast<double>(i)));
    }
    return out;
}

// Normalised cross-correlation of a[first..first+count) with b shifted by lag. Pairs that fall
// outside either vector are skipped, and the result is 0 when either side is silent in the window.
double Correlation(const std::vector<double>& a, const std::vector<double>& b, long lag,
                   size_t first, size_t count) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = first; i < first + count; ++i) {
        const long j = static_cast<long>(i) + lag;
        if (i >= a.size() || j < 0 || static_cast<size_t>(j) >= b.size()) continue;
        ab += a[i] * b[j];
        aa += a[i] * a[i];
        bb += b[j] * b[j];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// Our output against the reference: the best alignment (decoders differ in the encoder delay
// they keep) found on a short window, then the correlation over the whole clip.
double BestCorrelation(const std::vector<double>& ours, const std::vector<double>& reference) {
    long bestLag = 0;
    double best = -1;
    // Lags of ±2500 samples (about ±52 ms at 48 kHz) are tried on the window from 1 s to 1.25 s.
    // The clip must be longer than that.
    for (long lag = -2500; lag <= 2500; ++lag) {
        const double c = Correlation(ours, reference, lag, 48000, 12000);
        if (c > best) best = c, bestLag = lag;
    }
    // The whole-clip score uses the lag that matched best on the window.
    return Correlation(ours, reference, bestLag, 0, ours.size());
}

double Rms(const std::vector<double>& s) {
    double sum = 0;
    for (double v : s) sum += v * v;
    // Empty input gives 0, not a division by zero.
    return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
}

// Frequency of a steady tone from its rising zero crossings.
double ToneHz(const std::vector<double>& s, size_t first, size_t count) {
    int crossings = 0;
    for (size_t i = first + 1; i < first + count && i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) ++crossings;
    // Divides by count even when the window runs past the end of s. Example: 132 crossings in 9600
    // samples give 132 × 48000 / 9600 = 660 Hz.
    return crossings * 48000.0 / static_cast<double>(count);
}

}  // namespace

// The expected levels map 0.01 and above to a nonzero percent and anything below to 0. The decoder
// volume values agree with pad × master / 100 rounded down, e.g. 33 × 51 / 100 = 16.83 gives 16.
TEST(UploadVolume, MasterPercentAndDecoderVolume) {
    struct Case {
        double level;
        int percent;
    };
    for (const Case& c : std::vector<Case>{{1.0, 100},
                                           {0.995, 100},
                                           {0.505, 51},
                                           {0.5, 51},
                                           {0.01, 2},
                                           {0.0099, 0},
                                           {0.004, 0},
                                           {0.0, 0}}) {
        EXPECT_EQ(upload::MasterPercent(c.level), c.percent) << c.level;
    }
    EXPECT_EQ(upload::DecoderVolume(50, 51), 25);
    EXPECT_EQ(upload::DecoderVolume(100, 100), 100);
    EXPECT_EQ(upload::DecoderVolume(33, 51), 16);
    EXPECT_EQ(upload::DecoderVolume(29, 100), 29);
    EXPECT_EQ(upload::DecoderVolume(70, 90), 63);
    EXPECT_EQ(upload::DecoderVolume(100, 0), 0);
}

TEST(ClipPipeline, StereoClipBecomesTwentySecondsOfMonoThatSoundsLikeTheSource) {
    TempDir dir;
    std::vector<uint8_t> full, quarter, silent;
    // Arguments are path, resource flag 0 (a file), pad volume 100 and master level 1.0.
    ASSERT_EQ(PrepareClip(Fixture("stereo30.mp3"), 0, 100, 1.0, full), PrepareResult::kOk);
    // 1920000 bytes = 20 s × 48000 samples × 2 bytes, so a 30 s stereo source is cut to 20 s of
    // mono.
    ASSERT_EQ(full.size(), 1920000u);
    const std::vector<double> ours = Samples(full);
    const std::vector<double> reference = ReferenceAt48k(Fixture("stereo30.mp3"));
    ASSERT_GT(reference.size(), ours.size());
    EXPECT_GT(BestCorrelation(ours, reference), 0.98);
    // The first 960000 reference samples are those same 20 s at 48 kHz, so loudness is compared
    // over equal spans.
    EXPECT_NEAR(Rms(ours) / Rms(std::vector<double>(reference.begin(), reference.begin() + 960000)),
                1.0, 0.03);

    // Pad volume 50 at master 0.505: decoder volume 25, a quarter of the amplitude.
    ASSERT_EQ(PrepareClip(Fixture("stereo30.mp3"), 0, 50, 0.505, quarter), PrepareResult::kOk);
    ASSERT_EQ(quarter.size(), full.size());
    // Amplitude scales linearly, so a quarter volume gives a quarter of the RMS.
    EXPECT_NEAR(Rms(Samples(quarter)) / Rms(ours), 0.25, 0.005);

    // Master 0.004 counts as 0: the upload is silence of the same length.
    ASSERT_EQ(PrepareClip(Fixture("stereo30.mp3"), 0, 100, 0.004, silent), PrepareResult::kOk);
    ASSERT_EQ(silent.size(), full.size());
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](uint8_t b) { return b == 0; }));
    // Checked after all three runs, so none of them left a file.
    EXPECT_TRUE(dir.Names().empty()) << "temporary files are deleted";
}

TEST(ClipPipeline, ShortAndLowRateClipsKeepTheirDurationAndPitch) {
    TempDir dir;
    std::vector<uint8_t> pcm;
    // 0.4 s at 44.1 kHz: every decoded sample arrives (libmad also outputs the encoder delay).
    ASSERT_EQ(PrepareClip(Fixture("short04.mp3"), 0, 100, 1.0, pcm), PrepareResult::kOk);
    // 2 × 19200 bytes is 0.4 s at 48 kHz. The 0.5 s upper bound leaves room for the encoder delay
    // libmad outputs.
    EXPECT_GE(pcm.size(), 2u * 19200);
    EXPECT_LE(pcm.size(), 2u * 24000);
    // The pitch is measured from 0.1 s over 0.2 s, away from the edges of the clip.
    EXPECT_NEAR(ToneHz(Samples(pcm), 4800, 9600), 660, 15);

    // 3 s of mono 22.05 kHz: 440 Hz then 880 Hz each half second, still at those pitches.
    ASSERT_EQ(PrepareClip(Fixture("mono22k.mp3"), 0, 100, 1.0, pcm), PrepareResult::kOk);
    // 96000 bytes per second of 16-bit mono at 48 kHz, so 3.06 s expects the 3 s tone plus the
    // decoder's extra samples.
    EXPECT_NEAR(static_cast<double>(pcm.size()) / 96000, 3.06, 0.06);
    const std::vector<double> s = Samples(pcm);
    // 6000..18000 lies inside the first half second (the 440 Hz part), and 30000..42000 inside the
    // second (the 880 Hz part).
    EXPECT_NEAR(ToneHz(s, 6000, 12000), 440, 10);
    EXPECT_NEAR(ToneHz(s, 30000, 12000), 880, 10);
    EXPECT_GT(BestCorrelation(s, ReferenceAt48k(Fixture("mono22k.mp3"))), 0.98);
    EXPECT_TRUE(dir.Names().empty());
}

TEST(ClipPipeline, NothingDecodedForTextMissingFilesAndUnknownClips) {
    TempDir dir;
    std::vector<uint8_t> pcm;
    EXPECT_EQ(PrepareClip(Fixture("nothing.mp3"), 0, 100, 1.0, pcm),
              PrepareResult::kNothingDecoded);
    EXPECT_EQ(PrepareClip(dir.path + "/missing.mp3", 0, 100, 1.0, pcm),
              PrepareResult::kNothingDecoded);
    // Flag 1 with an unknown resource name fails the same way as a bad file.
    EXPECT_EQ(PrepareClip("NO_SUCH_CLIP", 1, 100, 1.0, pcm), PrepareResult::kNothingDecoded);
    // After three failures pcm is still empty: a failed run does not leave partial data.
    EXPECT_TRUE(pcm.empty());
    // This checks the user-facing text for that result.
    EXPECT_STREQ(upload::PrepareFailureText(PrepareResult::kNothingDecoded), "特效解码失败");
    EXPECT_TRUE(dir.Names().empty());
    // A FIFO under a clip's name is refused rather than waited on.
    const std::string fifo = dir.path + "/fifo.mp3";
    // Nothing ever writes to the FIFO, so the test would hang if opening it waited for a writer.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(PrepareClip(fifo, 0, 100, 1.0, pcm), PrepareResult::kNothingDecoded);
    // A built-in clip by its resource name decodes.
    EXPECT_EQ(PrepareClip("DJ_ZS", 1, 100, 1.0, pcm), PrepareResult::kOk);
    // More than 9600 bytes means more than 0.1 s of audio.
    EXPECT_GT(pcm.size(), 9600u);
}

TEST(LibmadDecoder, WorkerReportsTheWavFileThroughTheEventQueue) {
    TempDir dir;
    CNotifyCenter center;
    auto gate = std::make_shared<CNotifyGate>(center);
    struct Seen {
        const void* sender;
        int status;
        std::string wavPath;
    };
    std::vector<Seen> seen;
    // Events are delivered when the center is pumped on this thread, so seen needs no lock.
    center.Subscribe(EventDecoderFinsh::kId, EventDecoderFinsh::kName, [&](EventArgs& e) {
        auto& event = static_cast<EventDecoderFinsh&>(e);
        seen.push_back({event.Sender(), event.status, event.wavPath});
    });
    upload::CLibmadDecoder decoder;
    ASSERT_NE(decoder.Start(Fixture("stereo30.mp3"), 100, 0, gate), 0);
    // Pumps for up to 100 × 100 ms = 10 s while the worker decodes.
    for (int i = 0; i < 100 && seen.empty(); ++i) center.PumpFor(100);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].sender, &decoder);
    EXPECT_EQ(seen[0].status, 1);
    // The dir should hold exactly one file: the WAV.
    ASSERT_EQ(dir.Names().size(), 1u) << "the raw file is gone, the WAV is left";
    // rfind(..., 0) == 0 checks that the path starts with the prefix.
    EXPECT_EQ(seen[0].wavPath.rfind(dir.path + "/QvWavForm", 0), 0u) << seen[0].wavPath;
    upload::CWaveFile wav;
    ASSERT_TRUE(wav.Open(seen[0].wavPath));
    // 20 s are reached inside a frame: decoding stops after it.
    const uint32_t twenty = 20 * 44100 * 4;
    EXPECT_GE(wav.DataLength(), twenty);
    // The overrun is below one 1152-sample frame, the one in which the 20 s limit was reached.
    EXPECT_LT(wav.DataLength(), twenty + 1152 * 4);
    wav.Close();

    ASSERT_NE(decoder.Start(Fixture("nothing.mp3"), 100, 0, gate), 0);
    for (int i = 0; i < 100 && seen.size() < 2; ++i) center.PumpFor(100);
    ASSERT_EQ(seen.size(), 2u);
    // The text fixture decodes nothing, so the worker reports status 0.
    EXPECT_EQ(seen[1].status, 0);
    // Start runs Prepare, which calls Cleanup, and that removed the previous run's WAV.
    EXPECT_TRUE(dir.Names().empty()) << "a new start cleans up the last run";

    // A decoder dropped while it works reports nothing and leaves nothing behind.
    ASSERT_NE(decoder.Start(Fixture("stereo30.mp3"), 100, 0, gate), 0);
    // Cleanup sets the stop flag and joins the worker. The worker then returns without firing, and
    // its files are removed.
    decoder.Cleanup();
    center.PumpFor(50);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_TRUE(dir.Names().empty());
}

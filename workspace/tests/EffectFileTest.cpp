/*
 * Tests for effect files, from the bytes to the card's parameter values. Each parsing case builds
 * a file with MakeEffectFileBytes from a recipe, sometimes patches header fields with PutLe32,
 * then checks what ParseEffectFile keeps or the words of the reason it gives for refusing. The
 * EffectFileRead fixture writes those bytes to a private temporary folder so that ReadEffectFile's
 * file checks run on real paths. The last tests feed single parameter entries to
 * MapEffectFileParams and check every slot of a 64-value array.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "EffectFile.h"
#include "EffectFileFrames.h"
#include "EffectFileMaker.h"
#include "EffectFileParams.h"
#include "EffectFileTestSupport.h"
#include "ParamTable.h"

using namespace lw52;
using lw52::test::ParsedFile;

namespace {

// Writes value little-endian over four bytes starting at at, which must already exist; a negative
// value goes through uint32_t, so -24 is stored as its two's-complement bytes E8 FF FF FF.
void PutLe32(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
    for (size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// Header field offsets.
constexpr size_t kVersion = 0, kParamBytes = 12, kBytes06 = 28, kBytes04 = 32, kBytes16 = 36;

// Three 0x04 entries, two 0x06 entries, one 0x16 entry and one parameter: the offsets in the tests
// below assume these counts.
EffectFileRecipe SmallRecipe() {
    EffectFileRecipe recipe;
    recipe.entries04 = 3;
    recipe.entries06 = 2;
    recipe.entries16 = 1;
    recipe.params = {{37, 0, 100, 50.0f}};
    return recipe;
}

TEST(EffectFileParse, ReadsSectionsInFileOrderAndIgnoresTrailingBytes) {
    EffectFileRecipe recipe = SmallRecipe();
    recipe.paramEntrySize = 20;  // bytes 16..19 of an entry carry nothing
    recipe.params = {{37, 0, 100, 50.5f}, {16, -12, 12, -3.25f}};
    std::vector<uint8_t> bytes = MakeEffectFileBytes(recipe);
    // The sections follow the 40-byte header in the order 0x06, 0x04, 0x16, parameters: 2 x 8 = 16
    // bytes, then 3 x 8 = 24, then one 24-byte entry, then 2 x 20 = 40, so the made file is 144
    // bytes.
    const size_t at06 = 40, at04 = at06 + 16, at16 = at04 + 24, atParams = at16 + 24;
    ASSERT_EQ(bytes.size(), atParams + 40);
    bytes[atParams + 16] = 0xEE;  // padding of the first entry
    // A byte past every section the header counts, which the parse must ignore.
    bytes.push_back(0xAB);

    EffectFile file;
    std::string reason;
    ASSERT_TRUE(ParseEffectFile(bytes.data(), bytes.size(), file, reason)) << reason;
    EXPECT_EQ(file.header.paramEntrySize, 20);
    EXPECT_EQ(file.header.paramBytes, 40);
    EXPECT_EQ(file.header.bytes06, 16);
    EXPECT_EQ(file.header.bytes04, 24);
    EXPECT_EQ(file.header.bytes16, 24);
    EXPECT_EQ(file.block06, std::vector<uint8_t>(bytes.begin() + at06, bytes.begin() + at04));
    EXPECT_EQ(file.block04, std::vector<uint8_t>(bytes.begin() + at04, bytes.begin() + at16));
    EXPECT_EQ(file.block16, std::vector<uint8_t>(bytes.begin() + at16, bytes.begin() + atParams));
    ASSERT_EQ(file.params.size(), 2u);
    EXPECT_EQ(file.params[0].number, 37);
    EXPECT_EQ(file.params[0].value, 50.5f);
    EXPECT_EQ(file.params[1].number, 16);
    EXPECT_EQ(file.params[1].low, -12);
    EXPECT_EQ(file.params[1].high, 12);
    EXPECT_EQ(file.params[1].value, -3.25f);
}

// A block or the parameter section ending in a partial entry: the whole entries are read
// and sent, the bytes left over skipped, and the next section starts where the header says.
TEST(EffectFileParse, TakesTheWholeEntriesOfSectionsEndingInAPartOne) {
    EffectFileRecipe recipe = SmallRecipe();
    recipe.params = {{37, 0, 100, 50.0f}, {16, -12, 12, 3.0f}};
    std::vector<uint8_t> bytes = MakeEffectFileBytes(recipe);
    // 0x04 starts at 56, 0x16 at 80 and the parameters at 104, before the inserts shift the later
    // sections.
    const size_t at04 = 40 + 16, at16 = at04 + 24, atParams = at16 + 24;
    // Five stray bytes after block 0x04's three entries, three after the parameters.
    bytes.insert(bytes.begin() + static_cast<long>(at16), 5, 0xCC);
    // 29 bytes is three whole 8-byte entries plus the five stray ones.
    PutLe32(bytes, kBytes04, 24 + 5);
    bytes.insert(bytes.end(), 3, 0xDD);
    // Two 16-byte parameter entries plus the three stray bytes.
    PutLe32(bytes, kParamBytes, 32 + 3);

    EffectFile file;
    std::string reason;
    ASSERT_TRUE(ParseEffectFile(bytes.data(), bytes.size(), file, reason)) << reason;
    EXPECT_EQ(file.block04, std::vector<uint8_t>(bytes.begin() + at04, bytes.begin() + at16));
    // Block 0x16 is found five bytes later, where the header's enlarged 0x04 size puts it.
    EXPECT_EQ(file.block16,
              std::vector<uint8_t>(bytes.begin() + at16 + 5, bytes.begin() + atParams + 5));
    ASSERT_EQ(file.params.size(), 2u);
    EXPECT_EQ(file.params[1].number, 16);
    EXPECT_EQ(file.params[1].value, 3.0f);

    EffectFileFrameInfo info;
    const std::vector<Frame64> frames = BuildEffectFileFrames(file, 0, 64, &info);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(info.entries04, 3);
    EXPECT_EQ(info.entries06, 2);
    EXPECT_EQ(info.entries16, 1);
    EXPECT_EQ(frames[0][10], 24) << "the 0x04 bytes sent: whole entries only";
}

// recipe changes the recipe before the bytes are made, patch edits the made bytes, and reasonPart
// must appear in the reason.
struct MalformedCase {
    const char* name;
    std::function<void(EffectFileRecipe&)> recipe;     // before the bytes are made
    std::function<void(std::vector<uint8_t>&)> patch;  // after
    const char* reasonPart;
};

TEST(EffectFileParse, RefusesMalformedFilesWithAReason) {
    // A generic lambda, so one no-op serves for both the recipe and the patch slots.
    const auto none = [](auto&) {};
    // 24 x 1000000 is 24,000,000 bytes, above 16 MiB (16,777,216), yet still a positive int32 for
    // the header.
    const MalformedCase cases[] = {
        {"version 1", none, [](auto& b) { PutLe32(b, kVersion, 1); }, "version 1"},
        {"shorter than its sections", none, [](auto& b) { b.pop_back(); }, "shorter than the"},
        {"shorter than the header", none, [](auto& b) { b.resize(39); }, "40-byte header"},
        {"0x04 entries of 7 bytes", [](auto& r) { r.entrySize04 = 7; }, none,
         "block 0x04 entry size 7"},
        {"0x06 entries of 16 bytes", [](auto& r) { r.entrySize06 = 16; }, none,
         "block 0x06 entry size 16"},
        {"0x16 entries of 20 bytes", [](auto& r) { r.entrySize16 = 20; }, none,
         "block 0x16 entry size 20"},
        {"parameter entries of 15 bytes", [](auto& r) { r.paramEntrySize = 15; }, none,
         "parameter entry size 15"},
        {"parameter entries of 25 bytes", [](auto& r) { r.paramEntrySize = 25; }, none,
         "parameter entry size 25"},
        {"high equal to low",
         [](auto& r) {
             // Appended to SmallRecipe's own valid parameter, so the second entry is the one
             // refused.
             r.params.push_back({16, 5, 5, 5.0f});
         },
         none, "high equal to low"},
        {"negative block size", none, [](auto& b) { PutLe32(b, kBytes16, -24); }, "negative"},
        {"size beyond the file", none, [](auto& b) { PutLe32(b, kBytes06, 8000); },
         "exceeds the file size"},
        {"sizes beyond 16 MiB", none, [](auto& b) { PutLe32(b, kBytes16, 24 * 1000000); },
         "16 MiB"},
    };
    // Each case starts from a fresh SmallRecipe, and EXPECT rather than ASSERT lets every case
    // report.
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        EffectFileRecipe recipe = SmallRecipe();
        c.recipe(recipe);
        std::vector<uint8_t> bytes = MakeEffectFileBytes(recipe);
        c.patch(bytes);
        EffectFile file;
        std::string reason;
        EXPECT_FALSE(ParseEffectFile(bytes.data(), bytes.size(), file, reason));
        EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
    }
}

class EffectFileRead : public ::testing::Test {
  protected:
    void SetUp() override {
        // ctest runs the cases of this fixture in parallel: each needs its own folder.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "lw52-effect-file-read-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, hence the writable buffer from std::string::data.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::filesystem::remove_all(m_dir, ignored);
    }

    // Returns the path even when the open fails: the EXPECT records the failure and the test goes
    // on against that path.
    std::string Write(const char* name, const std::vector<uint8_t>& bytes) {
        const std::string path = (m_dir / name).string();
        FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (!file) return path;
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
        return path;
    }

    std::filesystem::path m_dir;
};

TEST_F(EffectFileRead, ReadsAFileAsParsed) {
    const std::string path = Write("hall.dteff", MakeEffectFileBytes(SmallRecipe()));
    EffectFile file;
    std::string reason;
    ASSERT_TRUE(ReadEffectFile(path, file, reason)) << reason;
    const EffectFile expected = ParsedFile(SmallRecipe());
    EXPECT_EQ(file.block04, expected.block04);
    EXPECT_EQ(file.block16, expected.block16);
    EXPECT_EQ(file.params.size(), 1u);
}

TEST_F(EffectFileRead, RefusesUnreadableOversizedAndMalformedFiles) {
    const std::string huge = Write("huge.dteff", MakeEffectFileBytes(SmallRecipe()));
    // One byte over kMaxEffectFileBytes; the added bytes are zeros and take no disk space, so the
    // size check has to refuse the file.
    std::filesystem::resize_file(huge, kMaxEffectFileBytes + 1);  // sparse
    std::vector<uint8_t> version1 = MakeEffectFileBytes(SmallRecipe());
    PutLe32(version1, kVersion, 1);
    // The type check has to refuse the FIFO before any open is tried.
    const std::string fifo = (m_dir / "fifo.dteff").string();  // an open would block on it
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* reasonPart;
    } cases[] = {
        {(m_dir / "missing.dteff").string(), "cannot open"},
        {m_dir.string(), "not a regular file"},
        {fifo, "not a regular file"},
        {huge, "16 MiB"},
        {Write("old.dteff", version1), "old.dteff: version 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EffectFile file;
        std::string reason;
        EXPECT_FALSE(ReadEffectFile(c.path, file, reason));
        EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
    }
}

// The file numbers parameters from 1, so number 37 lands on id 36. The value's place between low
// and high is scaled onto the parameter's own range and truncated toward zero: 3.0 in -12..12 is
// 15/24 of the way, and 15 x 240 / 24 is 150.
TEST(EffectFileParams, MapsEffectParametersOntoTheirRange) {
    // Any slot still holding -7 afterwards was not written.
    constexpr int32_t kUntouched = -7;
    constexpr int kNone = -1;
    const struct {
        EffectFileParam param;
        int id;  // kNone: every value stays untouched
        int32_t expected;
    } cases[] = {
        {{1, 0, 9, 5.0f}, kNone, 0},             // microphone volume
        {{45, 0, 100, 50.0f}, kNone, 0},         // no parameter 44
        {{0, 0, 100, 50.0f}, kNone, 0},          // no parameter -1
        {{INT32_MIN, 0, 100, 50.0f}, kNone, 0},  // number - 1 would overflow
        {{14, 0, 200, 100.0f}, kNone, 0},        // exciter bass: not an effect parameter
        {{37, 0, 100, NAN}, kNone, 0},           // no number to take over
        {{37, 0, 100, 50.0f}, 36, 50},           // reverb volume 0..100
        {{16, -12, 12, 3.0f}, 15, 150},          // EQ band 1, 0..240: 15 * 240 / 24
        {{16, -12, 12, 2.3f}, 15, 143},          // single precision: 14.3f * 240 is 3432
        {{16, -12, 12, -3.7f}, 15, 83},          // and 8.3f * 240 is 1992
        {{43, 0, 160, 80.0f}, 42, 80},           // last effect parameter (pre-delay)
        {{31, 0, 3, 1.0f}, 30, 33},              // 100 / 3 truncates
        {{37, 0, 3, -1.0f}, 36, -33},            // -100 / 3 truncates toward zero, not clamped
        {{37, 0, 100, 99.99f}, 36, 99},          // the product is truncated
        {{37, 100, 0, 25.0f}, 36, 75},           // a falling scale
        {{5, 0, 22, 11.0f}, kParamEffect, 11}    // the effect number is an effect parameter
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "number " << c.param.number << " value " << c.param.value);
        EffectFile file;
        file.params = {c.param};
        // 64 slots, one per parameter id the mapping may touch.
        int32_t values[64];
        std::fill(std::begin(values), std::end(values), kUntouched);
        MapEffectFileParams(file, values);
        for (int id = 0; id < 64; ++id)
            EXPECT_EQ(values[id], id == c.id ? c.expected : kUntouched) << "parameter " << id;
    }
}

// Two entries for number 37: the later value, 60, is the one kept.
TEST(EffectFileParams, LaterEntriesWin) {
    EffectFile file;
    file.params = {{37, 0, 100, 20.0f}, {16, 0, 240, 30.0f}, {37, 0, 100, 60.0f}};
    int32_t values[64] = {};
    MapEffectFileParams(file, values);
    EXPECT_EQ(values[36], 60);
    EXPECT_EQ(values[15], 30);
}

}  // namespace

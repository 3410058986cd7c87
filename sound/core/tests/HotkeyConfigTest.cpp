/*
 * Tests for the hotkey configuration: the favourite, local and downloaded sound lists kept in an
 * INI file, the effect-button hotkeys kept in a second settings file, the registration of global
 * hotkeys, and the cloud categories. Most tests mutate a config and then read the file back
 * through a fresh instance (Reloaded), so each passing check shows that the mutation was already
 * written without an explicit Save. RecordingHotkeys stands in for the global-hotkey host and
 * records calls in order. FolderWatch counts opens and rename-replacements of the INI file through
 * inotify, to show how often each operation reads and rewrites it. The byte-format test compares a
 * real save against SaveKeyByKey, which writes the same content through the generic INI calls.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "BuiltInClips.h"
#include "ChildProcess.h"
#include "HotkeyConfig.h"
#include "HotkeyText.h"
#include "IGlobalHotkeys.h"
#include "IniFile.h"
#include "IniValue.h"
#include "Log.h"
#include "TextUtil.h"
#include "VirtualKeys.h"

namespace {

using hotkey::kModAlt;
using hotkey::kModCtrl;
using hotkey::kModShift;
using hotkey::MakeValue;

// Records every call and keeps the grabs that are currently held; ids in refuse are refused.
class RecordingHotkeys : public IGlobalHotkeys {
  public:
    // One recorded host call; unregistrations carry zero modifiers and key, because Unregister
    // receives only an id.
    struct Call {
        bool reg;
        int id;
        uint32_t modifiers;
        uint32_t key;
        bool operator==(const Call&) const = default;
    };

    // The call is recorded before the refuse check, so refused attempts still appear in calls but
    // never in held.
    bool Register(int id, uint32_t modifiers, uint32_t vkey) override {
        calls.push_back({true, id, modifiers, vkey});
        if (refuse.count(id)) return false;
        held[id] = MakeValue(modifiers, vkey);
        return true;
    }
    // Erasing an id that is not held leaves held as it was, so a repeated unregister is harmless
    // here.
    void Unregister(int id) override {
        calls.push_back({false, id, 0, 0});
        held.erase(id);
    }

    std::vector<Call> calls;
    // The grabs currently held, keyed by registration id, each stored as the combined MakeValue of
    // modifiers and key so it can be compared with entry hotkeys.
    std::map<int, uint32_t> held;
    // Ids that Register refuses, so the tests can check that one failure does not stop the others.
    std::set<int> refuse;
};

// Installs itself as the log sink for as long as it lives and keeps only the message text of each
// log call; the destructor resets the sink to null, so it must not outlive the test.
class LogCapture : public diag::ILogSink {
  public:
    LogCapture() { diag::SetLogSink(this); }
    ~LogCapture() override { diag::SetLogSink(nullptr); }
    void OnLog(int, const char*, const char* message, const char*, int, const char*) override {
        lines.emplace_back(message);
    }
    std::vector<std::string> lines;
};

// The result of SetPathUtf8 is ignored here, so a path too long for the entry leaves the path
// field empty rather than failing; the long-path test relies on this to build an entry with no
// path.
SoundEntry Entry(int32_t kind, std::u16string_view name, const std::string& path,
                 uint32_t hotkeyValue = 0, int32_t cloudId = 0) {
    SoundEntry e;
    e.kind = kind;
    e.SetName(name);
    e.SetPathUtf8(path);
    e.hotkey = hotkeyValue;
    e.cloudId = cloudId;
    return e;
}

// Binary mode keeps CR bytes and the UTF-16 mark as they are, so files can be compared byte for
// byte.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives the file some content so it exists; the load keeps local and downloaded entries only when
// their file is present.
void Touch(const std::string& path) {
    std::ofstream(path) << "mp3";
}

// What happens to the files of one folder, seen through inotify: how often each name was
// opened and how often a file was renamed onto it (a replacement).
class FolderWatch {
  public:
    // Non-blocking, so Take can drain the queue and stop once it is empty instead of waiting for
    // the next event.
    explicit FolderWatch(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
        EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_MOVED_TO), 0);
    }
    ~FolderWatch() { close(fd_); }

    // The events since the last call; the kernel queues them before the call that caused them
    // returns, so nothing is pending for work already done.
    void Take() {
        opens.clear();
        replacements.clear();
        // Aligned for inotify_event so that each record can be read in place through the cast
        // below.
        alignas(inotify_event) char buffer[65536];
        for (;;) {
            // With IN_NONBLOCK an empty queue makes read return -1, which ends the loop just as 0
            // would.
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Events about the watched folder itself carry no name (len 0); they are counted
                // under the empty string.
                const std::string name = event->len ? event->name : "";
                if (event->mask & IN_OPEN) ++opens[name];
                if (event->mask & IN_MOVED_TO) ++replacements[name];
                if (event->mask & IN_Q_OVERFLOW) ADD_FAILURE() << "inotify queue overflowed";
                // Records have variable length: the fixed header plus len bytes of padded name, so
                // the offset advances by both.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    // Counts by file name, reset by each Take; a missing name reads as 0 through operator[].
    std::map<std::string, int> opens;
    std::map<std::string, int> replacements;

  private:
    int fd_;
};

// Little-endian UTF-16 without a byte-order mark, low byte first; the cases add the mark
// themselves.
std::string Utf16Bytes(std::string_view utf8) {
    std::string bytes;
    for (char16_t unit : text::Utf8ToUtf16(utf8)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// Truncates, so each case starts from exactly the given bytes.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The configuration written key by key through the INI functions, in the order the file has
// always been written in: the reference for the file's bytes.
void SaveKeyByKey(const std::string& path, const HotkeyConfig& config) {
    // Any sections that the lists do not touch stay as the INI class leaves them; this is the
    // behaviour a real save must match byte for byte.
    CIniFile ini(path);
    const auto list = [&](const char* section, const char* pathSection,
                          const std::vector<SoundEntry>& entries) {
        // Both sections are removed first, so entries beyond the new count and stray keys such as
        // stale=1 disappear, and the rewritten sections end up at the end of the file.
        ini.DeleteSection(section);
        ini.DeleteSection(pathSection);
        // An empty list still writes count=0, but writes no path keys, so its path section never
        // appears.
        ini.WriteInt(section, "count", static_cast<long>(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i) {
            const std::string key = std::to_string(i);
            // Only the head (kind, name, hotkey, cloud id) goes into the checksummed struct value;
            // the path is stored apart as UTF-8 text under the same key.
            ini.WriteStruct(section, key, &entries[i], kSoundEntryStoredBytes);
            ini.WriteString(pathSection, key, entries[i].PathUtf8());
        }
    };
    // The section order HotkeyMood, DIY, Download and then Config is part of the byte reference.
    list("HotkeyMood", "HotkeyMoodPath", config.Favourites());
    list("DIY", "DIYPath", config.Locals());
    list("Download", "DownloadPath", config.Downloaded());
    ini.WriteInt("Config", "Volume", config.Volume());
    ini.WriteInt("Config", "EnableHotKey", config.HotkeysEnabled() ? 1 : 0);
}

// Compares all 568 bytes, path and download state included; the layout asserts leave no padding,
// so memcmp compares only field bytes.
bool SameEntries(const std::vector<SoundEntry>& a, const std::vector<SoundEntry>& b) {
    // Entries are compared by position, so a list that came back in a different order fails.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(SoundEntry)) != 0) return false;
    return true;
}

// Every test gets its own temporary folder and a config already initialised on a file in it.
class HotkeyConfigTest : public ::testing::Test {
  protected:
    // Init on a file that does not exist yet creates it holding only the UTF-16 mark, as the first
    // test checks.
    void SetUp() override { ASSERT_TRUE(config.Init(iniPath)); }

    std::string File(const std::string& name) const { return dir.Path() + "/" + name; }
    // A second, independent instance reading the same file shows what a later start of the program
    // would see.
    std::unique_ptr<HotkeyConfig> Reloaded() const {
        auto other = std::make_unique<HotkeyConfig>();
        EXPECT_TRUE(other->Init(iniPath));
        return other;
    }

    // Declared first: iniPath is built from dir, and config is destroyed before the folder goes
    // away.
    TempDir dir;
    std::string iniPath = dir.Path() + "/QvH31Moodcfg.ini";
    HotkeyConfig config;
};

// A fresh config reports volume 50 with hotkeys off and writes its sections only on the first
// save.
TEST_F(HotkeyConfigTest, FreshFileHoldsOnlyTheMarkAndTheFirstSaveWritesEverySection) {
    EXPECT_EQ(ReadAll(iniPath), std::string("\xFF\xFE", 2));
    EXPECT_EQ(config.Volume(), 50);
    EXPECT_FALSE(config.HotkeysEnabled());

    ASSERT_TRUE(config.Save());
    const CIniFile ini(iniPath);
    // Empty lists write no path keys, so their path sections do not appear.
    const std::vector<std::string> expected = {"HotkeyMood", "DIY", "Download", "Config"};
    // Favourites, locals and downloads come out in that order, and Config comes last.
    EXPECT_EQ(ini.SectionNames(), expected);
    for (const char* section : {"HotkeyMood", "DIY", "Download"})
        EXPECT_EQ(ini.GetString(section, "count", "?"), "0") << section;
    EXPECT_EQ(ini.GetString("Config", "Volume", ""), "50");
    EXPECT_EQ(ini.GetString("Config", "EnableHotKey", ""), "0");
    EXPECT_EQ(ReadAll(iniPath).substr(0, 2), std::string("\xFF\xFE", 2));  // still UTF-16

    // With the Volume key deleted, a reload is expected to report 76, not the 50 of a fresh file.
    CIniFile(iniPath).DeleteKey("Config", "Volume");
    EXPECT_EQ(Reloaded()->Volume(), 76);
}

TEST_F(HotkeyConfigTest, ListsRoundTripThroughTheFileWithChineseNamesAndPaths) {
    const std::string localFile = File("本地掌声.mp3");
    const std::string cloudFile = File("云端欢呼.mp3");
    Touch(localFile);
    Touch(cloudFile);
    // The first favourite is built in (kind 0) with a resource name as its path; the second is a
    // file with a Ctrl+Alt hotkey.
    config.AddFavourite(Entry(0, u"非诚勿扰", "DJ_FCWR", MakeValue(0, vk::kNumpad0 + 1)));
    config.AddFavourite(Entry(1, u"本地掌声", localFile, MakeValue(kModCtrl | kModAlt, 'A')));
    config.AddLocal(Entry(1, u"本地掌声", localFile));
    config.AddDownloaded(Entry(1, u"云端欢呼", cloudFile, 0, 4711));
    config.SetVolume(33);
    config.EnableHotkeys(true);

    // No Save is called: each Add, SetVolume and EnableHotkeys call has already written the file.
    const auto loaded = Reloaded();
    EXPECT_TRUE(SameEntries(loaded->Favourites(), config.Favourites()));
    EXPECT_TRUE(SameEntries(loaded->Locals(), config.Locals()));
    EXPECT_TRUE(SameEntries(loaded->Downloaded(), config.Downloaded()));
    EXPECT_EQ(loaded->Favourites()[0].Name(), u"非诚勿扰");
    EXPECT_EQ(loaded->Downloaded()[0].PathUtf8(), cloudFile);
    EXPECT_EQ(loaded->Volume(), 33);
    EXPECT_TRUE(loaded->HotkeysEnabled());

    // The stored head is the little-endian byte image with the sum byte, as on Windows:
    // kind 0, name "非诚勿扰" (U+975E U+8BDA U+52FF U+6270), hotkey 0x61, cloud id 0.
    std::string expected =
        "00000000"
        "5E97DA8BFF527062";
    // The head is 44 bytes: kind 4, name 32 (4 written units plus 12 zero units, 48 zero digits),
    // hotkey 4 and cloud id 4, each in hex.
    expected += std::string(24 * 2, '0') + "61000000" + "00000000";
    // Zero bytes add nothing, so the sum byte is 1246 mod 256 = 222, written as DE after the 88
    // hex digits.
    const int sum = (0x5E + 0x97 + 0xDA + 0x8B + 0xFF + 0x52 + 0x70 + 0x62 + 0x61) % 256;
    char sumText[3];
    std::snprintf(sumText, sizeof sumText, "%02X", sum);
    // The stored value is the 88 hex digits of the head followed by the two-digit sum.
    EXPECT_EQ(CIniFile(iniPath).GetString("HotkeyMood", "0", ""), expected + sumText);
    EXPECT_EQ(CIniFile(iniPath).GetString("HotkeyMoodPath", "0", ""), "DJ_FCWR");
}

// Favourite 1 gets a broken checksum and favourite 2 loses its path key, locals and downloads lose
// the file gone.mp3, and the DIY count is set to INT_MAX.
TEST_F(HotkeyConfigTest, LoadDropsGoneFilesAndUnreadableValuesUntilTheNextSave) {
    const std::string kept = File("kept.mp3");
    const std::string gone = File("gone.mp3");
    Touch(kept);
    Touch(gone);
    config.AddLocal(Entry(1, u"kept", kept));
    config.AddLocal(Entry(1, u"gone", gone));
    config.AddDownloaded(Entry(1, u"gone", gone, 0, 7));
    // Of the three favourites only this one should survive the load; bad fails its checksum and
    // nopath has no path.
    config.AddFavourite(Entry(1, u"gone", gone));  // favourites keep missing files
    config.AddFavourite(Entry(0, u"bad", "DJ_BS"));
    config.AddFavourite(Entry(0, u"nopath", "DJ_HH"));
    std::filesystem::remove(gone);
    {
        CIniFile ini(iniPath);
        std::string bad = ini.GetString("HotkeyMood", "1", "");
        // Flipping the last hex digit changes the stored sum, so the head no longer matches it and
        // the entry is dropped on load.
        bad.back() = bad.back() == '0' ? '1' : '0';  // checksum no longer matches
        ini.WriteString("HotkeyMood", "1", bad);
        // A favourite whose path key is missing is dropped even though its head is intact.
        ini.DeleteKey("HotkeyMoodPath", "2");
        // A damaged count costs no more than the entries there are (not 2^31 lookups).
        ini.WriteInt("DIY", "count", 2147483647);
    }

    // The load only filters what it reads; the file keeps the dropped entries until loaded saves.
    const auto loaded = Reloaded();
    ASSERT_EQ(loaded->Locals().size(), 1u);
    EXPECT_EQ(loaded->Locals()[0].Name(), u"kept");
    EXPECT_TRUE(loaded->Downloaded().empty());
    ASSERT_EQ(loaded->Favourites().size(), 1u);
    EXPECT_EQ(loaded->Favourites()[0].Name(), u"gone");

    // Saving writes the filtered lists, so the damaged count and the dropped keys are gone.
    ASSERT_TRUE(loaded->Save());
    const CIniFile ini(iniPath);
    EXPECT_EQ(ini.GetInt("DIY", "count", -1), 1);
    EXPECT_EQ(ini.GetInt("Download", "count", -1), 0);
    EXPECT_EQ(ini.KeyNames("DIYPath"), std::vector<std::string>{"0"});
}

// Adding a local with a name already present, or a download with a cloud id already present,
// replaces the old entry and moves it to the end.
TEST_F(HotkeyConfigTest, ListOperationsReplaceRemoveAndRenameAndAreSavedAtOnce) {
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}) Touch(File(name));
    config.AddLocal(Entry(1, u"甲", File("a.mp3")));
    config.AddLocal(Entry(1, u"乙", File("b.mp3")));
    // Locals go from [甲 a, 乙 b] to [乙 b, 甲 c].
    config.AddLocal(Entry(1, u"甲", File("c.mp3")));  // same name: replaced, moved to the end
    config.AddDownloaded(Entry(1, u"x", File("a.mp3"), 0, 1));
    config.AddDownloaded(Entry(1, u"y", File("b.mp3"), 0, 2));
    // The downloads go from [x 1, y 2] to [y 2, z 1], so FindDownloaded(1) finds z with d.mp3.
    config.AddDownloaded(Entry(1, u"z", File("d.mp3"), 0, 1));  // same cloud id

    const auto loaded = Reloaded();
    ASSERT_EQ(loaded->Locals().size(), 2u);
    EXPECT_EQ(loaded->Locals()[0].Name(), u"乙");
    EXPECT_EQ(loaded->Locals()[1].PathUtf8(), File("c.mp3"));
    ASSERT_EQ(loaded->Downloaded().size(), 2u);
    EXPECT_EQ(loaded->Downloaded()[1].Name(), u"z");
    ASSERT_TRUE(loaded->FindDownloaded(1).has_value());
    EXPECT_EQ(loaded->FindDownloaded(1)->PathUtf8(), File("d.mp3"));
    EXPECT_FALSE(loaded->FindDownloaded(3).has_value());

    // Index 0 is now 乙; the out-of-range rename at 5 and remove at 9 are ignored and change
    // nothing.
    config.RenameLocal(0, u"新名字");
    config.RenameLocal(5, u"ignored");
    // Removes 甲 at index 1, leaving one local named 新名字.
    config.RemoveLocal(1);
    config.RemoveLocal(9);
    ASSERT_EQ(Reloaded()->Locals().size(), 1u);
    EXPECT_EQ(Reloaded()->Locals()[0].Name(), u"新名字");

    // Names are cut to 8 units, never inside a character of two.
    EXPECT_EQ(Entry(1, u"一二三四五六七八九十", "p").Name(), u"一二三四五六七八");
    // Seven units plus a surrogate pair: the cut at 8 would end on the high surrogate, so SetName
    // keeps 7 units.
    EXPECT_EQ(Entry(1, u"一二三四五六七\U0001F44F!", "p").Name(), u"一二三四五六七");
    // Six units plus the pair fill exactly 8 units; the eighth is the low surrogate, so the whole
    // character stays.
    EXPECT_EQ(Entry(1, u"一二三四五六\U0001F44F!", "p").Name(), u"一二三四五六\U0001F44F");
}

// Adding a favourite does not merge duplicates: all three entries are kept.
TEST_F(HotkeyConfigTest, FavouritesMatchByPathOrNameWithoutCaseAndRemoveOnlyExactMatches) {
    config.AddFavourite(Entry(1, u"Clap", "/music/Clap.mp3"));
    config.AddFavourite(Entry(1, u"Clap", "/music/Clap.mp3"));
    config.AddFavourite(Entry(1, u"clap", "/music/clap.mp3"));

    // IsFavourite matches on the path or on the name, either one ignoring case.
    EXPECT_TRUE(config.IsFavourite(Entry(1, u"other", "/MUSIC/CLAP.MP3")));
    EXPECT_TRUE(config.IsFavourite(Entry(1, u"CLAP", "/elsewhere.mp3")));
    EXPECT_FALSE(config.IsFavourite(Entry(1, u"other", "/elsewhere.mp3")));

    // Removal needs an exact match, so CLAP removes nothing; the next call removes both identical
    // Clap entries and leaves clap.
    EXPECT_FALSE(config.RemoveFavouritesLike(Entry(1, u"CLAP", "/music/Clap.mp3")));
    EXPECT_TRUE(config.RemoveFavouritesLike(Entry(1, u"Clap", "/music/Clap.mp3")));
    ASSERT_EQ(Reloaded()->Favourites().size(), 1u);
    EXPECT_EQ(Reloaded()->Favourites()[0].Name(), u"clap");

    config.SetFavouriteHotkey(0, MakeValue(kModShift, vk::kF1));
    // Only one favourite is left, so index 3 is out of range and nothing is written.
    config.SetFavouriteHotkey(3, 1);
    EXPECT_EQ(Reloaded()->Favourites()[0].hotkey, MakeValue(kModShift, vk::kF1));
    EXPECT_EQ(config.GetFavouriteHotkey(0), MakeValue(kModShift, vk::kF1));
    // An index without a favourite reads as 0, the value for no hotkey.
    EXPECT_EQ(config.GetFavouriteHotkey(1), 0u);
}

// Each list operation should open the INI file once (the read before the rewrite) and replace it
// once by renaming a new file onto it.
TEST_F(HotkeyConfigTest, EverySaveReplacesTheFileOnceAndALoadReadsItOnce) {
    const std::string name = "QvH31Moodcfg.ini";
    FolderWatch watch(dir.Path());
    // The file holds only the mark at first, so this save writes the sections: one replacement.
    EXPECT_TRUE(config.Save());  // the fresh file gets its sections
    watch.Take();
    EXPECT_EQ(watch.replacements[name], 1);

    for (const char* file : {"a.mp3", "b.mp3", "c.mp3"}) Touch(File(file));
    // Six favourites, so that the indexes the operations below use exist.
    for (int i = 0; i < 6; ++i)
        config.AddFavourite(Entry(0, u"收藏" + text::Utf8ToUtf16(std::to_string(i)), "DJ_BS"));
    config.AddLocal(Entry(1, u"甲", File("a.mp3")));
    config.AddDownloaded(Entry(1, u"云", File("b.mp3"), 0, 9));
    // The operations run in this order on the state each leaves behind; for example
    // RemoveFavouritesLike removes the entry AddFavourite added.
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"AddFavourite", [&] { config.AddFavourite(Entry(0, u"新", "DJ_HH")); }},
        {"RemoveFavourite", [&] { config.RemoveFavourite(1); }},
        {"RemoveFavouritesLike", [&] { config.RemoveFavouritesLike(Entry(0, u"新", "DJ_HH")); }},
        {"SetFavouriteHotkey", [&] { config.SetFavouriteHotkey(2, MakeValue(kModCtrl, 'Q')); }},
        {"AddLocal", [&] { config.AddLocal(Entry(1, u"乙", File("c.mp3"))); }},
        {"RenameLocal", [&] { config.RenameLocal(0, u"丙"); }},
        {"RemoveLocal", [&] { config.RemoveLocal(0); }},
        {"AddDownloaded", [&] { config.AddDownloaded(Entry(1, u"云2", File("c.mp3"), 0, 10)); }},
    };
    for (const auto& [what, run] : operations) {
        // Discards the events from earlier work, so that only the events of run() are counted.
        watch.Take();
        run();
        watch.Take();
        EXPECT_EQ(watch.replacements[name], 1) << what;
        // A second open would mean a separate read of the file during the same operation.
        EXPECT_EQ(watch.opens[name], 1) << what;  // the read before the rewrite
    }

    // Saving what the file already holds leaves it alone.
    watch.Take();
    // The content is unchanged since the last operation, so no new file is renamed onto it.
    EXPECT_TRUE(config.Save());
    watch.Take();
    EXPECT_EQ(watch.replacements[name], 0);

    // A start reads the file once, however many entries it holds; the effect hotkeys are
    // read from the settings file once too.
    const std::string settings = File("QvH31ConfigData.db");
    // Writes an effect hotkey for id 10002 into the settings file, which LoadEffectHotkeys reads
    // below.
    CIniFile(settings).WriteInt("HotKey", "10002", MakeValue(kModCtrl, vk::kF1));
    watch.Take();
    // Init and LoadEffectHotkeys together should open each file once and replace nothing.
    HotkeyConfig restarted;
    ASSERT_TRUE(restarted.Init(iniPath));
    restarted.LoadEffectHotkeys(settings);
    watch.Take();
    EXPECT_EQ(watch.opens[name], 1);
    EXPECT_EQ(watch.opens["QvH31ConfigData.db"], 1);
    EXPECT_TRUE(watch.replacements.empty());
    EXPECT_EQ(restarted.Favourites().size(), config.Favourites().size());
    EXPECT_EQ(restarted.Locals().size(), 1u);
    EXPECT_EQ(restarted.Downloaded().size(), 2u);
    EXPECT_EQ(restarted.GetEffectHotkey(10002), MakeValue(kModCtrl, vk::kF1));
}

// SeedDefaultFavourites fills an empty favourites list with the built-in clips in one save and
// returns true only when it seeded.
TEST_F(HotkeyConfigTest, FirstStartSeedsTheBuiltInClipsWithOneSave) {
    FolderWatch watch(dir.Path());
    ASSERT_TRUE(config.SeedDefaultFavourites());
    watch.Take();
    EXPECT_EQ(watch.replacements["QvH31Moodcfg.ini"], 1);

    const auto loaded = Reloaded();
    EXPECT_TRUE(SameEntries(loaded->Favourites(), config.Favourites()));
    // One favourite per built-in clip, in the table order, each of kind kBuiltIn with the clip's
    // resource as its path.
    ASSERT_EQ(loaded->Favourites().size(), kBuiltInClips.size());
    for (size_t i = 0; i < kBuiltInClips.size(); ++i) {
        const SoundEntry& e = loaded->Favourites()[i];
        EXPECT_EQ(e.kind, SoundEntry::kBuiltIn) << i;
        EXPECT_EQ(e.Name(), kBuiltInClips[i].text) << i;
        EXPECT_EQ(e.PathUtf8(), kBuiltInClips[i].resource) << i;
        // The first eight clips get Num 1 to Num 8; the rest have hotkey 0, which HotkeyText shows
        // as 无.
        EXPECT_EQ(HotkeyText(e.hotkey), i < 8 ? u"Num " + text::Utf8ToUtf16(std::to_string(i + 1))
                                              : std::u16string(u"无"))
            << i;
    }

    // Favourites exist from then on: no second seeding, no write.
    EXPECT_FALSE(config.SeedDefaultFavourites());
    // Even with one favourite removed the list is not empty, so seeding is refused again and
    // nothing is written.
    config.RemoveFavourite(0);
    watch.Take();
    EXPECT_FALSE(config.SeedDefaultFavourites());
    watch.Take();
    EXPECT_TRUE(watch.replacements.empty());
    EXPECT_EQ(config.Favourites().size(), kBuiltInClips.size() - 1);
}

// Whatever the file held before, a save leaves exactly the bytes that writing it key by key
// through the INI functions leaves: other sections and comments where they were, the lists at
// the end, the same encoding and line ends.
TEST(HotkeyConfigFileFormatTest, ASaveLeavesTheBytesOfAKeyByKeySave) {
    // Each case writes the same bytes to two files, saves one through HotkeyConfig and the other
    // through SaveKeyByKey, and expects identical results.
    TempDir dir;
    // A space and quotes in the path check that path values are written with the same quoting as
    // the INI functions use.
    const std::string clip = dir.Path() + "/掌声 \"x\".mp3";
    // A file name with a line break cannot be stored as one INI line; the last case checks that
    // such an entry is left out of the file.
    const std::string brokenName = dir.Path() + "/line\nbreak.mp3";
    Touch(clip);
    Touch(brokenName);
    SoundEntry favourite = Entry(0, u"非诚勿扰", "DJ_FCWR", MakeValue(0, vk::kNumpad0 + 1));
    SoundEntry local = Entry(1, u"本地", clip, 0, 0);
    // FormatStruct gives the stored text of a head, so the messy files can hold valid list
    // entries.
    const std::string fav = ini::FormatStruct(&favourite, kSoundEntryStoredBytes);
    const std::string loc = ini::FormatStruct(&local, kSoundEntryStoredBytes);
    // Lists in odd places and spellings, foreign sections, comments, blank lines.
    const std::string messy =
        "; hand-edited\r\n[Config]\r\nVolume=33\r\n\r\n[hotkeymood]\r\n"
        "count=1\r\n0=" +
        fav +
        "\r\n[ HotkeyMoodPath ]\r\n0=DJ_FCWR\r\n"
        "[Other]\r\nx = 1\r\n\r\n[DIY]\r\ncount=1\r\n0=" +
        loc + "\r\n[DIYPath]\r\n0=" + clip +
        "\r\n[DIY]\r\nstale=1\r\n"
        "[Tail]\r\ny=2";  // no line break at the end
    // LF-only line ends and trailing blank lines, to check that the save keeps the existing line
    // ends.
    const std::string lfOnly =
        "[Other]\nx=1\n[HotkeyMood]\ncount=1\n0=" + fav + "\n[HotkeyMoodPath]\n0=DJ_FCWR\n\n\n";
    struct Case {
        const char* what;
        std::string bytes;
        bool addBrokenPath;
    };
    // The UTF-16 little-endian mark that a fresh file holds.
    const std::string bom = "\xFF\xFE";
    // The cases cover a fresh file, UTF-16 with CRLF, a stray odd byte, LF ends, 8-bit text, UTF-8
    // with its mark, and an unstorable path.
    const Case cases[] = {
        {"fresh file", bom, false},
        {"UTF-16", bom + Utf16Bytes(messy), false},
        {"UTF-16 with an odd last byte", bom + Utf16Bytes(messy) + "\x41", false},
        {"UTF-16 with LF line ends", bom + Utf16Bytes(lfOnly), false},
        {"8-bit", messy, false},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + lfOnly, false},
        {"a path with a line break", bom + Utf16Bytes(messy), true},
    };
    for (const Case& c : cases) {
        const std::string saved = dir.Path() + "/saved.ini";
        const std::string reference = dir.Path() + "/reference.ini";
        // The same starting bytes for both files, so any difference comes from how each one is
        // saved.
        WriteBytes(saved, c.bytes);
        WriteBytes(reference, c.bytes);
        // A new config per case, initialised on that case's file.
        HotkeyConfig config;
        ASSERT_TRUE(config.Init(saved)) << c.what;
        // AddLocal still reports true although the saved file does not hold the entry.
        if (c.addBrokenPath) {
            EXPECT_TRUE(config.AddLocal(Entry(1, u"断行", brokenName)));  // saves, leaving it out
        } else {
            config.AddFavourite(Entry(1, u"引号", clip, MakeValue(kModAlt, 'Z'), 5));
        }
        // Built from the config's lists after the change, so both files hold the same entries.
        SaveKeyByKey(reference, config);
        EXPECT_EQ(ReadAll(saved), ReadAll(reference)) << c.what;
    }
}

// A file whose path needs more UTF-16 units than the entry's 259 is refused with a reason, never
// stored cut.
TEST_F(HotkeyConfigTest, AFileWhosePathAnEntryCannotHoldIsRefusedNotCut) {
    // Paths measured in UTF-16 units, as the entry stores them: 259 fit, 260 do not.
    const std::string base = dir.Path() + "/";
    // Lengths count UTF-16 units of the whole path, so the folder prefix is counted in units too.
    const size_t baseUnits = text::Utf8ToUtf16(base).size();
    // Adds unit until the path is 4 short of units and then appends .mp3; for 259 with a 40-unit
    // base that is 215 copies of a plus 4.
    const auto pathOfUnits = [&](size_t units, const std::string& unit) {
        std::string path = base;
        for (size_t i = baseUnits; i + 4 < units; ++i) path += unit;
        return path + ".mp3";
    };
    // Folders keep each name under the 255-byte limit for the Chinese case.
    std::string chinese = base;
    // Each folder adds 70 characters and a slash, 71 units, so three folders add 213 units.
    size_t chineseUnits = baseUnits;
    // Each folder name is 70 three-byte characters, 210 bytes, below the 255-byte name limit of
    // the file system.
    for (int folder = 0; folder < 3; ++folder) {
        for (int i = 0; i < 70; ++i) chinese += "声";
        chinese += "/";
        chineseUnits += 71;
        std::filesystem::create_directory(chinese);
    }
    // Fills with c so the path plus .mp3 is exactly kPathMaxUnits units.
    chinese += std::string(SoundEntry::kPathMaxUnits - chineseUnits - 4, 'c') + ".mp3";
    ASSERT_EQ(text::Utf8ToUtf16(chinese).size(), SoundEntry::kPathMaxUnits);

    struct Case {
        std::string path;
        bool fits;
    };
    // Each length is tested at 259 units, which fits, and 260, which does not, once in ASCII and
    // once with many multi-byte characters.
    const Case cases[] = {
        {pathOfUnits(SoundEntry::kPathMaxUnits, "a"), true},
        {pathOfUnits(SoundEntry::kPathMaxUnits + 1, "a"), false},
        {chinese, true},  // 259 units in far more bytes
        {chinese.substr(0, chinese.size() - 4) + "c.mp3", false},
    };
    // Each attempt gets a new cloud id, so downloads are never replaced and grow by one per
    // fitting path.
    int cloudId = 100;
    for (const Case& c : cases) {
        // The file must exist for the added entry to survive the load.
        Touch(c.path);
        // Sizes before the attempt, so a refused path can be shown to change neither list.
        const size_t locals = config.Locals().size();
        const size_t downloaded = config.Downloaded().size();
        std::string reason;
        // Every attempt uses the same name, so a fitting local replaces the previous one and the
        // list stays at one entry.
        EXPECT_EQ(config.AddLocalFile(u"长路径", c.path, &reason), c.fits) << c.path.size();
        EXPECT_EQ(reason, c.fits ? "" : HotkeyConfig::kPathTooLongReason);
        reason.clear();
        EXPECT_EQ(config.AddDownloadedFile(u"长路径", ++cloudId, c.path, &reason), c.fits);
        EXPECT_EQ(reason, c.fits ? "" : HotkeyConfig::kPathTooLongReason);
        // The single local left is the last fitting path, the Chinese one.
        EXPECT_EQ(config.Locals().size(), c.fits ? 1u : locals);
        // Download entries added from a file are of kind kFile, although they hold a cloud id.
        EXPECT_EQ(config.Downloaded().size(), downloaded + (c.fits ? 1 : 0));
        if (c.fits) {
            EXPECT_EQ(config.Locals().back().PathUtf8(), c.path);
            EXPECT_EQ(config.Downloaded().back().cloudId, cloudId);
            EXPECT_EQ(config.Downloaded().back().kind, SoundEntry::kFile);
        }
    }
    // What was taken plays and is still there at the next start.
    const auto loaded = Reloaded();
    // The last fitting local, the 259-unit Chinese path, reads back whole after a reload.
    ASSERT_EQ(loaded->Locals().size(), 1u);
    EXPECT_EQ(loaded->Locals()[0].PathUtf8(), chinese);
    EXPECT_EQ(loaded->Downloaded().size(), 2u);

    // An entry never holds a cut path, and an entry without a path is not added.
    SoundEntry tooLong;
    // SetPathUtf8 refuses the 260-unit path and leaves the field empty rather than holding a
    // shortened path.
    EXPECT_FALSE(tooLong.SetPathUtf8(cases[1].path));
    EXPECT_EQ(tooLong.Path(), u"");
    std::string reason;
    // An entry with an empty path is refused with kNoPathReason, and the file keeps its one local.
    EXPECT_FALSE(config.AddLocal(tooLong, &reason));
    EXPECT_EQ(reason, HotkeyConfig::kNoPathReason);
    // AddDownloaded refuses the same entry; no reason pointer is passed.
    EXPECT_FALSE(config.AddDownloaded(tooLong));
    EXPECT_EQ(Reloaded()->Locals().size(), 1u);
}

// HotkeyText names modifiers as Ctrl, Shift, Alt in that fixed order, whatever order the flags
// were combined in.
TEST(HotkeyTextTest, NamesModifiersInFixedOrderAndKnownKeys) {
    const std::vector<std::pair<uint32_t, std::u16string>> cases = {
        {0, u"无"},
        {MakeValue(kModCtrl, 'A'), u"Ctrl+A"},
        {MakeValue(kModCtrl | kModShift, vk::kF1), u"Ctrl+Shift+F1"},
        {MakeValue(kModCtrl, vk::kF1), u"Ctrl+F1"},
        {MakeValue(kModCtrl | kModAlt, 'A'), u"Ctrl+Alt+A"},
        {MakeValue(kModAlt | kModShift | kModCtrl, '7'), u"Ctrl+Shift+Alt+7"},
        {MakeValue(kModShift, vk::kNumpad0 + 5), u"Shift+Num 5"},
        {MakeValue(0, vk::kNumpad0 + 1), u"Num 1"},
        {MakeValue(0, vk::kF12), u"F12"},
        {MakeValue(kModAlt, vk::kReturn), u"Alt+Enter"},
        {MakeValue(kModCtrl, vk::kEscape), u"Ctrl+ESC"},
        {MakeValue(0, vk::kSpace), u"Space"},
        {MakeValue(0, vk::kPrior), u"PageUp"},
        {MakeValue(0, vk::kNext), u"PageDown"},
        {MakeValue(0, vk::kEnd), u"End"},
        {MakeValue(0, vk::kHome), u"Home"},
        {MakeValue(0, vk::kLeft), u"Left"},
        {MakeValue(0, vk::kDown), u"Down"},
        {MakeValue(0, vk::kPrint), u"Print"},
        {MakeValue(0, vk::kInsert), u"Insert"},
        {MakeValue(0, vk::kDelete), u"Delete"},
        {MakeValue(0, vk::kMultiply), u"Num *"},
        {MakeValue(0, vk::kAdd), u"Num +"},
        {MakeValue(0, vk::kDecimal), u"Num Del"},
        {MakeValue(kModCtrl, vk::kOem1), u"Ctrl+;"},
        {MakeValue(0, vk::kOem5), u"\\"},
        {MakeValue(0, vk::kOem7), u"'"},
        {MakeValue(kModCtrl, vk::kF1 + 12), u"Ctrl+"},  // F13 has no name in the table
    };
    // 0 reads as 无; a key missing from the name table leaves only the modifier prefix, as for
    // Ctrl+F13.
    for (const auto& [value, text] : cases) EXPECT_EQ(HotkeyText(value), text) << std::hex << value;
    // The display name for F13 exists although HotkeyText leaves that key out.
    EXPECT_EQ(HotkeyKeyDisplayName(vk::kF1 + 12), u"F13");
}

// IsHotkeyUsed checks the favourites and the effect hotkeys, but 0 never counts as used.
TEST_F(HotkeyConfigTest, HotkeyIsUsedByAFavouriteOrAnEffectButton) {
    const std::string settings = File("QvH31ConfigData.db");
    config.AddFavourite(Entry(0, u"a", "DJ_BS", MakeValue(kModCtrl, 'A')));
    config.AddFavourite(Entry(0, u"b", "DJ_HH"));
    // SetEffectHotkey writes to the settings file at once.
    ASSERT_TRUE(config.SetEffectHotkey(MakeValue(kModAlt, vk::kF1), 10003, settings));

    EXPECT_FALSE(config.IsHotkeyUsed(0));  // the favourite without a hotkey holds 0
    EXPECT_TRUE(config.IsHotkeyUsed(MakeValue(kModCtrl, 'A')));
    EXPECT_TRUE(config.IsHotkeyUsed(MakeValue(kModAlt, vk::kF1)));
    EXPECT_FALSE(config.IsHotkeyUsed(MakeValue(kModShift, 'A')));
    EXPECT_EQ(config.GetEffectHotkey(10003), MakeValue(kModAlt, vk::kF1));
    EXPECT_EQ(config.GetEffectHotkey(10004), 0u);
    // Stored as decimal text, not hex.
    EXPECT_EQ(CIniFile(settings).GetString("HotKey", "10003", ""), "65648");  // 0x10070
}

// The same fixture with the recording host attached before any test code runs.
class HotkeyRegistrationTest : public HotkeyConfigTest {
  protected:
    void SetUp() override {
        HotkeyConfigTest::SetUp();
        // Must come after the base SetUp, which initialises the config.
        config.SetHotkeyHost(&host);
    }
    RecordingHotkeys host;
    // Initialised after settings' base members, since File uses dir.
    std::string settings = File("QvH31ConfigData.db");
};

using Call = RecordingHotkeys::Call;

// Favourites register under 14000 plus their list position and are skipped when their hotkey is 0;
// effects register under their own ids, after the favourites and in ascending id order.
TEST_F(HotkeyRegistrationTest, FavouritesFollowListPositionsAndEffectsKeepTheirIds) {
    CIniFile(settings).WriteInt("HotKey", "10001", MakeValue(kModCtrl, vk::kF1));
    CIniFile(settings).WriteInt("HotKey", "10020", MakeValue(kModCtrl | kModShift, 'Z'));
    config.AddFavourite(Entry(0, u"a", "DJ_BS", MakeValue(0, vk::kNumpad0 + 1)));
    config.AddFavourite(Entry(0, u"b", "DJ_HH"));  // no hotkey: not registered
    config.AddFavourite(Entry(0, u"c", "DJ_ZS", MakeValue(kModShift, vk::kNumpad0 + 3)));
    // Hotkeys are off, so LoadEffectHotkeys only reads the settings file and makes no host calls.
    config.LoadEffectHotkeys(settings);  // hotkeys off: only read
    EXPECT_TRUE(host.calls.empty());
    // There are 24 effect hotkeys, set or not.
    EXPECT_EQ(config.EffectHotkeys().size(), 24u);

    // Only the two favourites with hotkeys and the two stored effect hotkeys produce calls.
    config.RegisterHotkeys();
    // The ids 14000 and 14002 show the positions counted over the whole list, including the
    // unregistered b.
    const std::vector<Call> registered = {
        {true, 14000, 0, vk::kNumpad0 + 1},
        {true, 14002, kModShift, vk::kNumpad0 + 3},
        {true, 10001, kModCtrl, vk::kF1},
        {true, 10020, kModCtrl | kModShift, 'Z'},
    };
    EXPECT_EQ(host.calls, registered);

    host.calls.clear();
    // Unregistering walks the same ids in the same order and frees every grab.
    config.UnregisterHotkeys();
    const std::vector<Call> unregistered = {
        {false, 14000, 0, 0}, {false, 14002, 0, 0}, {false, 10001, 0, 0}, {false, 10020, 0, 0}};
    EXPECT_EQ(host.calls, unregistered);
    EXPECT_TRUE(host.held.empty());
}

// Removing a favourite moves the favourites after it one position up, so their grabs are
// re-registered under the shifted ids.
TEST_F(HotkeyRegistrationTest, RemovingAFavouriteReregistersTheOthersUnderTheirNewPositions) {
    config.AddFavourite(Entry(0, u"a", "DJ_BS", MakeValue(0, vk::kNumpad0 + 1)));
    config.AddFavourite(Entry(0, u"b", "DJ_HH", MakeValue(0, vk::kNumpad0 + 2)));
    config.AddFavourite(Entry(0, u"c", "DJ_ZS", MakeValue(0, vk::kNumpad0 + 3)));
    config.EnableHotkeys(true);
    ASSERT_EQ(host.held.size(), 3u);

    // b and c move from 14001 and 14002 to 14000 and 14001, and 14002 is no longer held.
    config.RemoveFavourite(0);
    const std::map<int, uint32_t> expected = {{14000, MakeValue(0, vk::kNumpad0 + 2)},
                                              {14001, MakeValue(0, vk::kNumpad0 + 3)}};
    EXPECT_EQ(host.held, expected);

    // Removing by match shifts the positions in the same way: c ends up at 14000.
    config.RemoveFavouritesLike(Entry(0, u"b", "DJ_HH"));
    EXPECT_EQ(host.held, (std::map<int, uint32_t>{{14000, MakeValue(0, vk::kNumpad0 + 3)}}));

    // While hotkeys are off nothing is touched.
    config.EnableHotkeys(false);
    // Once hotkeys are switched off the host gets no calls, even when the list changes.
    host.calls.clear();
    config.RemoveFavourite(0);
    EXPECT_TRUE(host.calls.empty());
}

// Switching hotkeys on or off is written to the INI file at once, and switching off drops every
// grab.
TEST_F(HotkeyRegistrationTest, SwitchingOffUnregistersEverythingAndPersistsTheSwitch) {
    config.AddFavourite(Entry(0, u"a", "DJ_BS", MakeValue(kModCtrl, 'A')));
    config.LoadEffectHotkeys(settings);
    config.EnableHotkeys(true);
    ASSERT_TRUE(config.SetEffectHotkey(MakeValue(kModAlt, 'Q'), 10012, settings));
    // The favourite and the new effect hotkey are both held, since the switch was already on.
    EXPECT_EQ(host.held.size(), 2u);  // set while on: registered at once
    EXPECT_EQ(CIniFile(iniPath).GetInt("Config", "EnableHotKey", -1), 1);

    config.EnableHotkeys(false);
    EXPECT_TRUE(host.held.empty());
    EXPECT_EQ(CIniFile(iniPath).GetInt("Config", "EnableHotKey", -1), 0);
    // After this call no further host calls are expected, because the switch is already off.
    host.calls.clear();
    config.EnableHotkeys(false);  // already off: no second round
    EXPECT_TRUE(host.calls.empty());

    // A start with the switch on registers the stored effect hotkeys while reading them.
    HotkeyConfig restarted;
    // A separate host, so the calls of the second instance stay apart from the first.
    RecordingHotkeys restartedHost;
    restarted.SetHotkeyHost(&restartedHost);
    // Writes EnableHotKey=1 into the shared file, which the restarted instance reads in Init.
    config.EnableHotkeys(true);
    ASSERT_TRUE(restarted.Init(iniPath));
    // Only the effect hotkey ends up held: Init does not register the favourite Ctrl+A in this
    // sequence.
    restarted.LoadEffectHotkeys(settings);
    EXPECT_EQ(restartedHost.held, (std::map<int, uint32_t>{{10012, MakeValue(kModAlt, 'Q')}}));
}

// A refused registration is logged and the remaining hotkeys are still registered.
TEST_F(HotkeyRegistrationTest, ARefusedRegistrationIsTracedAndTheRestGoOn) {
    config.AddFavourite(Entry(0, u"a", "DJ_BS", MakeValue(0, vk::kF1)));
    config.AddFavourite(Entry(0, u"b", "DJ_HH", MakeValue(0, vk::kF1 + 1)));
    config.SetEffectHotkey(MakeValue(0, vk::kF1 + 2), 10005, settings);
    // Refuses the first favourite and the effect, leaving only favourite 1 held at 14001.
    host.refuse = {14000, 10005};
    LogCapture log;
    config.RegisterHotkeys();
    EXPECT_EQ(host.held, (std::map<int, uint32_t>{{14001, MakeValue(0, vk::kF1 + 1)}}));
    // The favourite is logged by its list position (0), the effect by its id (10005).
    const std::vector<std::string> traces = {"RegisterHotKey failed. index=0\n",
                                             "RegisterHotKey failed. index=10005\n"};
    EXPECT_EQ(log.lines, traces);
}

// Cloud categories and their items may be appended from one thread while another reads sizes and
// changes download states.
TEST(HotkeyConfigCloudTest, CategoriesAreSharedSafelyWithAWorker) {
    HotkeyConfig config;
    // An empty category name is refused with -1; the first accepted category gets index 0.
    EXPECT_EQ(config.AddCloudCategory(u""), -1);
    ASSERT_EQ(config.AddCloudCategory(u"搞笑"), 0);
    // A worker appends while the UI thread reads sizes and marks downloads (run under TSan).
    std::thread worker([&] {
        // Each item has its own cloud id 0 to 199.
        for (int i = 0; i < 200; ++i) config.AddCloudItem(0, Entry(2, u"clip", "http://x", 0, i));
    });
    // The loop ends only when all 200 items are visible, which needs the worker's appends to
    // become visible to this thread.
    size_t seen = 0;
    while (seen < 200) {
        seen = config.CloudItems(0).size();
        // Marks the item at half the seen count; at seen 0 this targets index 0 before any item
        // exists.
        config.SetDownloadState(0, seen / 2, SoundEntry::kDownloaded);
    }
    worker.join();
    // No category has index 1, so the item is refused.
    EXPECT_FALSE(config.AddCloudItem(1, Entry(2, u"clip", "http://x")));
    EXPECT_EQ(config.CloudCategoryName(0), u"搞笑");
    EXPECT_EQ(config.CloudCategoryCount(), 1u);

    // Resets the last item to idle so that TryBeginDownload can claim it.
    config.SetDownloadState(0, 199, SoundEntry::kIdle);
    // Claims an idle item by moving it to kDownloading; a later call on the same item returns
    // false.
    EXPECT_TRUE(config.TryBeginDownload(0, 199));
    EXPECT_FALSE(config.TryBeginDownload(0, 199));  // a second click starts nothing
    EXPECT_EQ(config.CloudItem(0, 199)->downloadState, SoundEntry::kDownloading);
    // An unknown category index returns false and starts nothing.
    EXPECT_FALSE(config.TryBeginDownload(3, 0));
    // Removes every category, so the count falls to 0.
    config.ClearCloudCategories();
    EXPECT_EQ(config.CloudCategoryCount(), 0u);
}

}  // namespace

/*
 * Maps cloud effect names, categories and URLs to local paths under userDir's effect folder, turns
 * the service's effect list into fixed-size records, and answers whether an effect is downloaded.
 * Every path component passes through SafeComponent, which replaces characters unusable in a
 * component and shortens over-long names while keeping a short extension. LocalPath and
 * DownloadStateOf both key on IndexKey, so a file's name and its index entry match. An effect
 * counts as downloaded only if its regular file exists and the index under IndexPath holds a
 * nonzero state for its key.
 */
#include "CloudEffectFiles.h"

#include <json/json.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "CloudApi.h"
#include "IniFile.h"
#include "TextUtil.h"

namespace cloud_effect {

namespace {

// Field limits in UTF-16 units for names and URLs; Truncated may keep one unit fewer to avoid
// splitting a surrogate pair.
constexpr size_t kRecordNameUnits = 63;
constexpr size_t kRecordUrlUnits = 259;
// When SafeComponent shortens a name, a tail from the last dot of up to this many units stays
// whole.
constexpr size_t kMaxExtensionUnits = 16;
const char* const kParseFailed = "解析json数据失败";

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Both limits must hold, because one UTF-16 unit can take up to three UTF-8 bytes and a surrogate
// pair takes four.
bool Fits(std::u16string_view name) {
    return name.size() <= kMaxComponentUnits &&
           text::Utf16ToUtf8(name).size() <= kMaxComponentBytes;
}

// Drops whole characters from the end until text + tail fits.
std::u16string CutToFit(std::u16string text, std::u16string_view tail) {
    // Each pass drops one unit, plus a high surrogate left dangling, so a pair goes in one pass.
    // If even the tail alone is too long, text empties and the tail comes back unshortened.
    while (!text.empty() && !Fits(text + std::u16string(tail))) {
        text.pop_back();
        if (!text.empty() && IsHighSurrogate(text.back())) text.pop_back();
    }
    return text + std::u16string(tail);
}

// Keeps at most units UTF-16 units without splitting a surrogate pair.
std::u16string Truncated(std::u16string_view value, size_t units) {
    if (value.size() <= units) return std::u16string(value);
    size_t n = units;
    // Example: with units 63 and a pair at positions 62 and 63, the high half would be kept alone,
    // so only 62 units are kept.
    if (n > 0 && IsHighSurrogate(value[n - 1])) --n;
    return std::u16string(value.substr(0, n));
}

bool RegularFileExists(const std::string& path) {
    // A missing path and a directory both count as absent.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Read in place: asString() would copy every text of a long list once more.
std::u16string JsonText(const Json::Value& object, const char* key) {
    const Json::Value& value = object[key];
    const char* begin = nullptr;
    const char* end = nullptr;
    // A missing key or a non-string value gives an empty string; it does not fail the parse.
    if (!value.isString() || !value.getString(&begin, &end)) return {};
    return text::Utf8ToUtf16(std::string_view(begin, static_cast<size_t>(end - begin)));
}

}  // namespace

std::u16string SafeComponent(std::u16string_view name) {
    std::u16string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        // Only a well-formed pair is copied unchanged; an unpaired half falls through and is
        // replaced below.
        if (IsHighSurrogate(c) && i + 1 < name.size() && IsLowSurrogate(name[i + 1])) {
            out += c;
            out += name[++i];
            continue;
        }
        const bool unsafe = c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u'=' ||
                            IsHighSurrogate(c) || IsLowSurrogate(c);
        out += unsafe ? u'_' : c;
    }
    // An empty name or one made only of dots becomes "_", so "." and ".." are never produced.
    if (out.find_first_not_of(u'.') == std::u16string::npos) return u"_";
    if (Fits(out)) return out;
    // Example: an over-long "xxx….dteff" has its dot past position 0 and a 6-unit tail, so only
    // the stem is shortened. A leading dot, or a tail over 16 units, shortens the whole name.
    const size_t dot = out.rfind(u'.');
    if (dot != std::u16string::npos && dot > 0 && out.size() - dot <= kMaxExtensionUnits)
        return CutToFit(out.substr(0, dot), std::u16string_view(out).substr(dot));
    return CutToFit(out, u"");
}

std::u16string FileNameOf(std::u16string_view urlOrPath) {
    // A backslash is searched for only when there is no forward slash, so "a\b/c" gives "c" but
    // "a/b\c" gives "b\c", whose backslash SafeComponent later replaces.
    size_t cut = urlOrPath.rfind(u'/');
    if (cut == std::u16string_view::npos) cut = urlOrPath.rfind(u'\\');
    return std::u16string(cut == std::u16string_view::npos ? urlOrPath : urlOrPath.substr(cut + 1));
}

std::string FolderPath(const std::string& userDir) {
    return userDir + kFolder;
}

std::string CategoryFolder(const std::string& userDir, std::u16string_view category) {
    return FolderPath(userDir) + "/" + text::Utf16ToUtf8(SafeComponent(category)) + "/";
}

std::string LocalPath(const std::string& userDir, std::u16string_view category,
                      std::u16string_view urlOrPath) {
    return CategoryFolder(userDir, category) + IndexKey(urlOrPath);
}

std::string IndexPath(const std::string& userDir) {
    return FolderPath(userDir) + kIndexFile;
}

std::string IndexKey(std::u16string_view urlOrPath) {
    return text::Utf16ToUtf8(SafeComponent(FileNameOf(urlOrPath)));
}

bool IsDownloaded(const std::string& userDir, std::u16string_view category,
                  std::u16string_view urlOrPath, int downloadState) {
    // A recorded state of 0 returns false without touching the disk.
    return downloadState != 0 && DownloadStateOf(userDir, category, urlOrPath) != 0;
}

int DownloadStateOf(const std::string& userDir, std::u16string_view category,
                    std::u16string_view url) {
    // The index is read only once the file exists; a key missing from the index reads as 0.
    if (!RegularFileExists(LocalPath(userDir, category, url))) return 0;
    return CIniFile(IndexPath(userDir)).GetInt(kIndexSection, IndexKey(url), 0);
}

std::u16string DisplayName(std::u16string_view name) {
    // Each '&' is doubled ("A&B" is stored as "A&&B"), and the cut to kRecordNameUnits happens
    // after doubling, so the added characters count toward the limit.
    std::u16string doubled;
    doubled.reserve(name.size());
    for (const char16_t c : name) {
        doubled += c;
        if (c == u'&') doubled += u'&';
    }
    return Truncated(doubled, kRecordNameUnits);
}

int ParseEffectList(std::string_view reply, std::vector<lw52::CloudEffectRecord>& records,
                    std::string& error) {
    records.clear();
    Json::Value data;
    std::string message;
    // Only kOk goes on to read the data; the other two outcomes return 0 with error set.
    switch (cloud::ReadEnvelope(reply, data, message)) {
        case cloud::Envelope::kOk:
            break;
        case cloud::Envelope::kNotOk:
            error = message;  // the service's own words
            return 0;
        case cloud::Envelope::kMalformed:
            error = kParseFailed;
            return 0;
    }
    if (!data.isArray()) {
        error = kParseFailed;
        return 0;
    }
    // Records are large: growing the vector would copy them all again. (An array of junk
    // reserves no more than as many empty objects "{}" would fill.)
    records.reserve(data.size());
    for (const Json::Value& element : data) {
        // Non-object elements are skipped, and the result is still 1 even if no element survives.
        if (!element.isObject()) continue;
        records.push_back(MakeRecord(DisplayName(JsonText(element, "soundName")),
                                     DisplayName(JsonText(element, "categoryName")),
                                     Truncated(JsonText(element, "url"), kRecordUrlUnits), 0));
    }
    error.clear();
    return 1;
}

std::u16string SoundName(const lw52::CloudEffectRecord& record) {
    return text::FieldToString(record.soundName, std::size(record.soundName));
}

std::u16string CategoryName(const lw52::CloudEffectRecord& record) {
    return text::FieldToString(record.categoryName, std::size(record.categoryName));
}

std::u16string Url(const lw52::CloudEffectRecord& record) {
    return text::FieldToString(record.url, std::size(record.url));
}

lw52::CloudEffectRecord MakeRecord(std::u16string_view soundName, std::u16string_view category,
                                   std::u16string_view url, int downloaded) {
    lw52::CloudEffectRecord record;
    // The record is zeroed first, so the unused ends of the fixed fields hold zeros.
    memset(&record, 0, sizeof record);
    text::CopyToField(record.soundName, std::size(record.soundName), soundName);
    text::CopyToField(record.categoryName, std::size(record.categoryName), category);
    text::CopyToField(record.url, std::size(record.url), url);
    record.downloaded = downloaded;
    return record;
}

}  // namespace cloud_effect

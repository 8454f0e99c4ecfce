// Stand-in names: how DOS shows a host name that its code page cannot spell.
//
// A Polish home directory, a file named with an en dash by a word processor: the host's
// names may hold any character, the program's paths only those of the Kamenický code
// page. Such a name is shown to the program under a stand-in that it can spell, and a
// path that uses the stand-in reaches the real entry again, as the short names of the
// DOS emulators do. The stand-in keeps the name readable (and speakable): a letter that
// the code page lacks becomes its letter without the accent, a dash a hyphen, a quotation
// mark a plain one, anything else an underscore. Where that name is taken in the same
// directory, by a real name or an earlier stand-in ignoring case, "~1", "~2" and so on
// go before the extension. The names are given out in the byte order of the host names,
// so a directory gives the same stand-ins as long as its names stay the same.
#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "codepage/kamenicky.h"
#include "pc/dos_impl.h"

namespace pc {

namespace {

// The plain letters of U+00C0 to U+00FF and of Latin Extended-A (U+0100 to U+017F); only
// the characters that the code page lacks are looked up.
constexpr char32_t LatinOneFirst = 0xC0;
constexpr std::u32string_view LatinOneLetters =
    U"AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTsaaaaaaaceeeeiiiidnooooo/ouuuuyty";
constexpr char32_t ExtendedAFirst = 0x100;
constexpr std::u32string_view ExtendedALetters =
    U"AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";

static_assert(LatinOneLetters.size() == 0x100 - LatinOneFirst);
static_assert(ExtendedALetters.size() == 0x180 - ExtendedAFirst);

// What stands in for one character of a host name: itself when DOS can hold it in a
// name, else the nearest plain text.
std::u32string standInFor(char32_t c) {
    if (c != U'\\' && c != U'/' && codepage::unicodeToKamenicky(c) >= 0) return std::u32string(1, c);
    if (c >= LatinOneFirst && c < LatinOneFirst + LatinOneLetters.size()) {
        return std::u32string(1, LatinOneLetters[c - LatinOneFirst]);
    }
    if (c >= ExtendedAFirst && c < ExtendedAFirst + ExtendedALetters.size()) {
        return std::u32string(1, ExtendedALetters[c - ExtendedAFirst]);
    }
    switch (c) {
        case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212:
            return U"-";
        case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032:
            return U"'";
        case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033:
            return U"\"";
        case 0x2026:
            return U"...";
        case 0x2002: case 0x2003: case 0x2009: case 0x202F:
            return U" ";
        default:
            return U"_";
    }
}

std::u32string folded(std::u32string name) {
    for (char32_t& c : name) c = foldToLower(c);
    return name;
}

std::string kamenickyOf(const std::u32string& name) {
    std::string bytes;
    for (const char32_t c : name) bytes += static_cast<char>(codepage::unicodeToKamenicky(c));
    return bytes;
}

// `plain` with "~n" before its extension (the part after its last full stop, unless that
// is its first character).
std::u32string numbered(const std::u32string& plain, unsigned n) {
    const std::size_t dot = plain.rfind(U'.');
    const std::size_t at = dot == std::u32string::npos || dot == 0 ? plain.size() : dot;
    std::u32string mark = U"~";
    for (const char c : std::to_string(n)) mark += static_cast<char32_t>(c);
    return plain.substr(0, at) + mark + plain.substr(at);
}

}  // namespace

bool needsStandIn(std::string_view hostName) {
    return !spellableInCodePage(hostName) || hostName.find('\\') != std::string_view::npos;
}

std::vector<StandIn> standInsOf(const HostComponents& directory) {
    std::error_code error;
    std::filesystem::directory_iterator entries(hostPathOf(directory), error);
    if (error) return {};
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return standInsAmong(names);
}

std::vector<StandIn> standInsAmong(const std::vector<std::string>& names) {
    std::set<std::u32string> taken;
    for (const std::string& name : names) {
        if (!needsStandIn(name)) taken.insert(folded(decodeUtf8Name(name)));
    }
    std::vector<StandIn> standIns;
    for (const std::string& name : names) {
        if (!needsStandIn(name)) continue;
        std::u32string plain;
        for (const char32_t c : decodeUtf8Name(name)) plain += standInFor(c);
        std::u32string candidate = plain;
        for (unsigned n = 1; taken.count(folded(candidate)) != 0; ++n) candidate = numbered(plain, n);
        taken.insert(folded(candidate));
        standIns.push_back({name, kamenickyOf(candidate)});
    }
    return standIns;
}

std::string dosNameOf(const HostComponents& directory, const std::string& hostName) {
    if (!needsStandIn(hostName)) return codepage::utf8ToKamenicky(hostName);
    for (const StandIn& each : standInsOf(directory)) {
        if (each.hostName == hostName) return each.dosName;
    }
    // A directory that cannot be listed still gets a name the program can hold.
    std::u32string plain;
    for (const char32_t c : decodeUtf8Name(hostName)) plain += standInFor(c);
    return kamenickyOf(plain);
}

std::string hostNameOfStandIn(const HostComponents& directory, const std::string& dosName) {
    const std::u32string wanted = decodeKamenickyName(dosName);
    for (const StandIn& each : standInsOf(directory)) {
        if (sameNameIgnoringCase(decodeKamenickyName(each.dosName), wanted)) return each.hostName;
    }
    return {};
}

}  // namespace pc

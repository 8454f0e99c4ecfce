// Find-first and find-next over a wildcard pattern, as INT 21h functions 4Eh and 4Fh.
//
// DOS matches the name and the extension separately: "*.KVD" is any name with the
// extension KVD, `?` stands for one character or for none at the end of its part, and
// a pattern without a full stop asks for names without an extension. Case does not
// count. The entries of a directory are listed in the byte order of their host names,
// so that every run lists them alike. Attributes 0 ask for ordinary files only; the
// Directory and Hidden bits add directories and the names beginning with a full stop,
// which Linux hides. A name that the code page cannot spell is listed under its stand-in,
// which opens the file again.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "pc/dos_impl.h"
#include "codepage/kamenicky.h"

namespace pc {

namespace {

constexpr std::size_t ShortNameLength = 8;
constexpr std::size_t ShortExtensionLength = 3;

struct NameParts {
    std::u32string name;
    std::u32string extension;
};

// Splits at the last full stop; a name that begins with its only full stop is all name.
NameParts splitName(const std::u32string& whole) {
    const std::size_t dot = whole.rfind(U'.');
    if (dot == std::u32string::npos || dot == 0) return {whole, U""};
    return {whole.substr(0, dot), whole.substr(dot + 1)};
}

// `*` matches any run of characters, `?` one character or, at the end of the text,
// none. The matcher remembers only the last `*` and widens it on a mismatch, so that it
// takes linear time for the usual patterns and never more than quadratic.
bool wildcardMatches(std::u32string_view pattern, std::u32string_view text) {
    constexpr std::size_t NoStar = std::u32string_view::npos;
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = NoStar;
    std::size_t starText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == U'*') {
            star = p++;
            starText = t;
        } else if (p < pattern.size() &&
                   (pattern[p] == U'?' || foldToLower(pattern[p]) == foldToLower(text[t]))) {
            ++p;
            ++t;
        } else if (star != NoStar) {
            p = star + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && (pattern[p] == U'*' || pattern[p] == U'?')) ++p;
    return p == pattern.size();
}

bool patternMatches(const NameParts& pattern, const std::u32string& hostName) {
    const NameParts name = splitName(hostName);
    return wildcardMatches(pattern.name, name.name) &&
           wildcardMatches(pattern.extension, name.extension);
}

bool fitsShortName(const std::u32string& whole) {
    static constexpr std::u32string_view NotInShortNames = U" \"*+,/:;<=>?[\\]|";
    if (std::count(whole.begin(), whole.end(), U'.') > 1) return false;
    for (const char32_t c : whole) {
        if (NotInShortNames.find(c) != std::u32string_view::npos) return false;
    }
    const NameParts parts = splitName(whole);
    return !parts.name.empty() && parts.name.front() != U'.' &&
           parts.name.size() <= ShortNameLength && parts.extension.size() <= ShortExtensionLength &&
           (parts.extension.size() > 0 || whole.back() != U'.');
}

// The name as DOS shows it: an 8.3 name in capitals, a longer one as it is. `dosName` is
// the host's name in the code page, or its stand-in.
std::string shownName(const std::string& dosName) {
    std::u32string characters = decodeKamenickyName(dosName);
    if (fitsShortName(characters)) {
        for (char32_t& c : characters) {
            const char32_t upper = foldToUpper(c);
            if (codepage::unicodeToKamenicky(upper) >= 0) c = upper;
        }
    }
    std::string shown;
    for (const char32_t c : characters) shown += static_cast<char>(codepage::unicodeToKamenicky(c));
    return shown;
}

std::vector<FoundEntry> listMatches(const HostComponents& directory, const std::string& pattern,
                                    std::uint8_t wanted) {
    const NameParts patternParts = splitName(decodeKamenickyName(pattern));
    const std::string directoryPath = hostPathOf(directory);
    std::error_code error;
    std::filesystem::directory_iterator entries(directoryPath, error);
    if (error) return {};

    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    const bool anyStandIn = std::any_of(names.begin(), names.end(), needsStandIn);
    const std::vector<StandIn> standIns = anyStandIn ? standInsAmong(names) : std::vector<StandIn>{};

    std::vector<FoundEntry> found;
    std::size_t nextStandIn = 0;
    for (const std::string& name : names) {
        // The stand-ins come in the order of the names that need them.
        std::string dosName;
        if (!needsStandIn(name)) {
            dosName = codepage::utf8ToKamenicky(name);
        } else {
            dosName = standIns[nextStandIn++].dosName;
        }
        if (!patternMatches(patternParts, decodeKamenickyName(dosName))) continue;
        struct stat status {};
        const std::string path = directoryPath == "/" ? "/" + name : directoryPath + "/" + name;
        if (::stat(path.c_str(), &status) != 0) continue;

        std::uint8_t attributes = 0;
        if (S_ISDIR(status.st_mode)) {
            attributes |= attribute::Directory;
        } else if (!S_ISREG(status.st_mode)) {
            continue;  // sockets, pipes and devices are no files to DOS
        }
        if (name.front() == '.') attributes |= attribute::Hidden;
        if (readOnlyForThisProgram(path, status)) attributes |= attribute::ReadOnly;
        if ((attributes & attribute::Directory) && !(wanted & attribute::Directory)) continue;
        if ((attributes & attribute::Hidden) && !(wanted & attribute::Hidden)) continue;

        FoundEntry entry;
        entry.name = shownName(dosName);
        entry.attributes = attributes;
        entry.size = static_cast<std::uint32_t>(std::min<long long>(status.st_size, 0xFFFFFFFFll));
        found.push_back(std::move(entry));
    }
    return found;
}

void fill(FindData& found, const FoundEntry& entry) {
    const std::size_t length = std::min(entry.name.size(), sizeof found.name - 1);
    std::memcpy(found.name, entry.name.data(), length);
    found.name[length] = '\0';
    found.attributes = entry.attributes;
    found.size = entry.size;
}

}  // namespace

bool dosFindFirst(const char* pattern, std::uint8_t attributes, FindData& found) {
    Dos::Impl& dos = dosImpl();
    dos.environment.activity();
    dosFindClose(found);
    const std::optional<ResolvedPath> resolved = dos.resolve(pattern, Dos::Impl::ResolveLast::No);
    if (!resolved || resolved->lastComponent.empty()) return false;

    Search search;
    search.entries = listMatches(resolved->components, resolved->lastComponent, attributes);
    if (const DeviceLog& log = dos.environment.log) {
        log("find %s: %zu entries", tracedPath(pattern).c_str(), search.entries.size());
    }
    if (search.entries.empty()) return false;
    const int id = dos.nextSearchId++;
    dos.searches.emplace(id, std::move(search));
    found.searchId = id;
    return dosFindNext(found);
}

bool dosFindNext(FindData& found) {
    Dos::Impl& dos = dosImpl();
    dos.environment.activity();
    const auto search = dos.searches.find(found.searchId);
    if (search == dos.searches.end()) return false;
    if (search->second.next >= search->second.entries.size()) {
        // The search is spent; DOS has no call to end it, so it ends here.
        dosFindClose(found);
        return false;
    }
    fill(found, search->second.entries[search->second.next++]);
    return true;
}

void dosFindClose(FindData& found) {
    if (found.searchId >= 0) dosImpl().searches.erase(found.searchId);
    found.searchId = -1;
}

}  // namespace pc

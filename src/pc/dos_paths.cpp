// DOS paths on the host's file system: drive C: is the host's root, `\` and `/` both
// separate, a path without a drive is on the current drive and a relative path starts
// at the current directory, which this model keeps itself. Each name matches the host's
// exact name first and otherwise ignoring case, so that "LOGO.BMP" opens logo.bmp.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "pc/dos_impl.h"
#include "codepage/kamenicky.h"

namespace pc {

namespace {

constexpr char CurrentDrive = 2;  // C:, the only drive there is
constexpr int CurrentDriveForDirectory = 0;
constexpr int DriveCForDirectory = 3;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

HostComponents componentsOfHostPath(const std::filesystem::path& path) {
    HostComponents components;
    for (const auto& part : path.lexically_normal()) {
        const std::string name = part.string();
        if (name.empty() || name == "/" || name == ".") continue;
        if (name == "..") {
            if (!components.empty()) components.pop_back();
            continue;
        }
        components.push_back(name);
    }
    return components;
}

// The DOS form of host components: the names joined by backslashes, in the code page,
// each under its stand-in where the code page cannot spell it.
std::string dosFormOf(const HostComponents& components) {
    std::string joined;
    HostComponents directory;
    for (const std::string& name : components) {
        if (!joined.empty()) joined += '\\';
        joined += dosNameOf(directory, name);
        directory.push_back(name);
    }
    return joined;
}

bool hostEntryExists(const std::string& hostPath) {
    struct stat status {};
    return ::lstat(hostPath.c_str(), &status) == 0;
}

// Whether a name that an older version of the program wrote with a question mark for
// every character it could not spell (into kavin.cfg, say) stands for `hostName`.
bool mangledFormOf(std::u32string_view mangled, std::u32string_view hostName) {
    if (mangled.size() != hostName.size()) return false;
    for (std::size_t i = 0; i < mangled.size(); ++i) {
        const bool unspellable = codepage::unicodeToKamenicky(hostName[i]) < 0;
        if (mangled[i] == U'?' ? !unspellable : foldToLower(mangled[i]) != foldToLower(hostName[i])) {
            return false;
        }
    }
    return true;
}

// The host's name for the DOS name `dosName` (Kamenický) in `directory`: the exact name
// when it exists, else the first name (in byte order, so the choice is stable) that
// differs only in case, else the name whose stand-in it is, else one that an older
// version spelt with question marks, else the name itself for a file about to be made.
std::string matchInDirectory(const HostComponents& directory, const std::string& dosName) {
    const std::string name = codepage::kamenickyToUtf8(dosName);
    HostComponents exact = directory;
    exact.push_back(name);
    if (hostEntryExists(hostPathOf(exact))) return name;

    const std::u32string wanted = decodeUtf8Name(name);
    std::error_code error;
    std::filesystem::directory_iterator entries(hostPathOf(directory), error);
    if (error) return name;
    std::vector<std::string> candidates;
    for (const auto& entry : entries) candidates.push_back(entry.path().filename().string());
    std::sort(candidates.begin(), candidates.end());
    for (const std::string& candidate : candidates) {
        if (!needsStandIn(candidate) && sameNameIgnoringCase(decodeUtf8Name(candidate), wanted)) {
            return candidate;
        }
    }
    if (std::string standIn = hostNameOfStandIn(directory, dosName); !standIn.empty()) return standIn;
    if (wanted.find(U'?') != std::u32string::npos) {
        for (const std::string& candidate : candidates) {
            if (mangledFormOf(wanted, decodeUtf8Name(candidate))) return candidate;
        }
    }
    return name;
}

// DOS finds its character devices under their names in every directory, with any
// extension: "MLUV", "mluv.txt" and "C:\X\MLUV" all name the speech device.
DeviceName deviceNamed(const std::string& lastComponent) {
    const std::string base = lastComponent.substr(0, lastComponent.find('.'));
    const std::u32string name = decodeKamenickyName(base);
    if (sameNameIgnoringCase(name, U"MLUV")) return DeviceName::Speech;
    if (sameNameIgnoringCase(name, U"NUL")) return DeviceName::Null;
    return DeviceName::None;
}

std::vector<std::string> splitAtSeparators(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && !isSeparator(text[end])) ++end;
        parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

std::string hostPathOf(const HostComponents& components) {
    if (components.empty()) return "/";
    std::string path;
    for (const std::string& name : components) {
        path += '/';
        path += name;
    }
    return path;
}

char32_t foldToLower(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    // Latin Extended-A pairs its capitals with the small letter after them; from Ĺ to Ň
    // and from Ź to Ž the capitals stand on odd codes, elsewhere on even ones.
    const bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    const bool evenCapitals = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    if (oddCapitals && (c & 1) == 1) return c + 1;
    if (evenCapitals && (c & 1) == 0) return c + 1;
    return c;
}

char32_t foldToUpper(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    const bool oddCapitals = (c >= 0x13A && c <= 0x148) || (c >= 0x17A && c <= 0x17E);
    const bool evenCapitals = (c >= 0x101 && c <= 0x137) || (c >= 0x14B && c <= 0x177);
    if (oddCapitals && (c & 1) == 0) return c - 1;
    if (evenCapitals && (c & 1) == 1) return c - 1;
    return c;
}

std::u32string decodeUtf8Name(std::string_view utf8) {
    std::u32string characters;
    for (std::size_t i = 0; i < utf8.size();) characters += codepage::detail::decodeUtf8(utf8, i);
    return characters;
}

std::u32string decodeKamenickyName(std::string_view kamenicky) {
    std::u32string characters;
    for (const char byte : kamenicky) {
        characters += codepage::kamenickyToUnicode[static_cast<unsigned char>(byte)];
    }
    return characters;
}

bool sameNameIgnoringCase(std::u32string_view a, std::u32string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldToLower(a[i]) != foldToLower(b[i])) return false;
    }
    return true;
}

bool spellableInCodePage(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size();) {
        if (codepage::unicodeToKamenicky(codepage::detail::decodeUtf8(utf8, i)) < 0) return false;
    }
    return true;
}

Dos::Impl::Impl(DosEnvironment dosEnvironment) : environment(std::move(dosEnvironment)) {
    std::error_code error;
    const std::filesystem::path working = std::filesystem::current_path(error);
    if (!error) currentDirectory = componentsOfHostPath(working);
}

std::optional<ResolvedPath> Dos::Impl::resolve(const char* path, ResolveLast last) const {
    if (path == nullptr || *path == '\0') return std::nullopt;
    std::string_view text(path);
    if (text.size() >= 2 && text[1] == ':') {
        if (text[0] != 'C' && text[0] != 'c') return std::nullopt;
        text.remove_prefix(2);
    }

    ResolvedPath resolved;
    if (text.empty() || !isSeparator(text.front())) resolved.components = currentDirectory;

    const std::vector<std::string> parts = splitAtSeparators(text);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const bool isLast = i + 1 == parts.size();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!resolved.components.empty()) resolved.components.pop_back();
            continue;
        }
        if (isLast) {
            resolved.lastComponent = part;
            resolved.device = deviceNamed(part);
            if (last == ResolveLast::No) break;
        }
        resolved.components.push_back(matchInDirectory(resolved.components, part));
    }
    return resolved;
}

int dosGetDrive() { return CurrentDrive; }

bool dosSetDrive(int drive) { return drive == CurrentDrive; }

bool dosGetCurrentDirectory(int drive, std::string& directory) {
    if (drive != CurrentDriveForDirectory && drive != DriveCForDirectory) return false;
    directory = dosFormOf(dosImpl().currentDirectory);
    return true;
}

bool dosChangeDirectory(const char* path) {
    Dos::Impl& dos = dosImpl();
    dos.environment.activity();
    const std::optional<ResolvedPath> resolved = dos.resolve(path);
    std::error_code error;
    const bool changed =
        resolved && std::filesystem::is_directory(hostPathOf(resolved->components), error);
    if (changed) dos.currentDirectory = resolved->components;
    if (const DeviceLog& log = dos.environment.log) {
        log("change directory to %s%s", tracedPath(path).c_str(), changed ? "" : ": no such directory");
    }
    return changed;
}

std::string tracedPath(const char* path) {
    return "\"" + codepage::kamenickyToUtf8(path ? path : "") + "\"";
}

std::string dosProgramPath() {
    Dos::Impl& dos = dosImpl();
    const std::string& programPath = dos.environment.programPath;
    // Without a program file the program is taken to live in the current directory, so
    // that its data and its settings are looked for where the user started it.
    if (programPath.empty()) {
        HostComponents components = dos.currentDirectory;
        components.push_back("KAVIN");
        return "C:\\" + dosFormOf(components);
    }
    return dosPathOfHost(programPath);
}

std::string dosPathOfHost(const std::string& hostPath) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(hostPath, error);
    if (error) absolute = hostPath;
    return "C:\\" + dosFormOf(componentsOfHostPath(absolute));
}

std::string dosTrueName(const char* path) {
    Dos::Impl& dos = dosImpl();
    dos.environment.activity();
    const std::optional<ResolvedPath> resolved = dos.resolve(path);
    if (!resolved) return {};
    return "C:\\" + dosFormOf(resolved->components);
}

std::string dosHomeDirectory() {
    const std::string& home = dosImpl().environment.homeDirectory;
    if (home.empty()) return {};
    const std::string whole = "C:\\" + dosFormOf(componentsOfHostPath(home));
    return whole.back() == '\\' ? whole : whole + "\\";
}

std::string dosHostPath(const char* path) {
    const std::optional<ResolvedPath> resolved = dosImpl().resolve(path);
    if (!resolved) return {};
    return hostPathOf(resolved->components);
}

}  // namespace pc

// The inside of the DOS model, shared by the files that implement its services: the
// current directory, the open handles and the searches in progress.
//
// Host paths are UTF-8 and absolute; DOS paths are Kamenický bytes. A resolved path is a
// list of host name components below the root, so that `..` and the current directory
// work lexically, as they do in DOS, and the real process never changes its directory.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <functional>

#include "pc/device_trace.h"
#include "pc/dos.h"
#include "pc/peripherals.h"

namespace pc {

// What DOS needs from the rest of the machine.
struct DosEnvironment {
    // Every service call is the program at work, not waiting.
    std::function<void()> activity;
    // A status call found a device busy: the program may be waiting for it, like a
    // program that polls the keyboard.
    std::function<void()> deviceBusy;
    // The device behind MLUV, or none when the machine has no voice.
    std::function<std::unique_ptr<SpeechDevice>()> openSpeechDevice;
    // The console's text on the screen (the video BIOS teletype) and its keystroke.
    std::function<void(const char* text, std::size_t length)> showOnScreen;
    std::function<int()> readKey;
    // Host path of the program file; empty when there is none.
    std::string programPath;
    // Host path of the user's home directory; empty when there is none.
    std::string homeDirectory;
    // What the services do to files and directories, and to the speech device.
    DeviceLog log;
    DeviceLog speechLog;
};

class Dos {
public:
    explicit Dos(DosEnvironment environment);
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    // Test hook: the disk holds only this many more bytes (a full disk at 0); -1 lifts it.
    void setDiskSpace(long long bytes);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    friend Impl& dosImpl();
};

using HostComponents = std::vector<std::string>;

// The host path of components below the root: "/" for none.
std::string hostPathOf(const HostComponents& components);

// Case folding of the letters that DOS names may hold: ASCII and the Czech and Slovak
// letters of the code page.
char32_t foldToLower(char32_t c);
char32_t foldToUpper(char32_t c);
// The Unicode characters of a UTF-8 or a Kamenický string.
std::u32string decodeUtf8Name(std::string_view utf8);
std::u32string decodeKamenickyName(std::string_view kamenicky);
bool sameNameIgnoringCase(std::u32string_view a, std::u32string_view b);
// True when every character of the host name has a code in the code page.
bool spellableInCodePage(std::string_view utf8);

// Stand-in names (dos_stand_ins.cpp) for host names that DOS cannot show as they are:
// names with a character outside the code page or with a backslash.
bool needsStandIn(std::string_view hostName);
struct StandIn {
    std::string hostName;  // UTF-8
    std::string dosName;   // Kamenický
};
// The stand-ins of a directory's names, in the byte order of the host names.
std::vector<StandIn> standInsOf(const HostComponents& directory);
// The same for the names of a directory, given in byte order.
std::vector<StandIn> standInsAmong(const std::vector<std::string>& sortedNames);
// The name under which DOS shows `hostName` of `directory`: the name itself in the code
// page, or its stand-in.
std::string dosNameOf(const HostComponents& directory, const std::string& hostName);
// The host name whose stand-in is `dosName` (ignoring case); empty when there is none.
std::string hostNameOfStandIn(const HostComponents& directory, const std::string& dosName);

// Whether DOS shows the entry at `hostPath` as read-only: when this program may not write
// it (its mode, an immutable flag, a read-only file system), also where root could, and
// when it belongs to another user, whose file a replacement would take over.
bool readOnlyForThisProgram(const std::string& hostPath, const struct stat& status);

// The character devices that DOS finds under their names in any directory.
enum class DeviceName { None, Speech, Null };

// A DOS path split into what it names.
struct ResolvedPath {
    HostComponents components;  // the host names below the root, matched where they exist
    DeviceName device = DeviceName::None;
    std::string lastComponent;  // the last component as written (Kamenický), for patterns
};

struct OpenFile {
    enum class Kind { HostFile, Speech, Null, DirectoryClaim };
    Kind kind = Kind::HostFile;
    int descriptor = -1;
    std::string hostPath;  // of a host file, for committing its directory
    std::unique_ptr<SpeechDevice> speech;
    std::uint64_t speechBytes = 0;  // accepted by the speech device through this handle
    bool speakingSeen = false;      // the last status call found the voice speaking, for the trace
    Translation translation = Translation::Binary;
    OpenAccess access = OpenAccess::Read;
    // A claim of a directory (dos_claims.cpp): which directory, and the number held there.
    dev_t claimedDevice = 0;
    ino_t claimedInode = 0;
    unsigned claimedNumber = 0;
    ~OpenFile();
};

struct FoundEntry {
    std::string name;  // as DOS shows it, Kamenický
    std::uint8_t attributes = 0;
    std::uint32_t size = 0;
};

struct Search {
    std::vector<FoundEntry> entries;
    std::size_t next = 0;
};

struct Dos::Impl {
    explicit Impl(DosEnvironment environment);

    DosEnvironment environment;
    HostComponents currentDirectory;
    long long diskSpace = -1;  // bytes that may still be written; -1 for no limit
    bool commitsFail = false;  // test hook: a disk that cannot write its cache out
    std::map<int, std::unique_ptr<OpenFile>> files;
    std::map<int, Search> searches;
    int nextSearchId = 1;

    // Adds an open file under the lowest free handle.
    int addHandle(std::unique_ptr<OpenFile> file);

    // Resolves a DOS path: none when it names another drive or is empty. With
    // `ResolveLast::No` the last component is kept only as written (a search pattern).
    enum class ResolveLast { Yes, No };
    std::optional<ResolvedPath> resolve(const char* path, ResolveLast last = ResolveLast::Yes) const;
};

// The DOS of the running machine.
Dos::Impl& dosImpl();

// A DOS path (Kamenický) as the trace shows it: in UTF-8 and quoted.
std::string tracedPath(const char* path);

}  // namespace pc

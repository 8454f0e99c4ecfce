// File handles: host files and the character devices MLUV and NUL, with the text
// translation of the DOS C library. Reading in text mode turns CR LF into LF and stops
// at a Ctrl-Z byte, which stays where it is, so that every later read ends there too;
// writing turns LF into CR LF. A full disk is modelled by a budget of bytes that the
// tests may set.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "codepage/kamenicky.h"
#include "pc/dos_impl.h"

namespace pc {

namespace {

constexpr std::uint8_t CarriageReturn = 0x0D;
constexpr std::uint8_t LineFeed = 0x0A;
constexpr std::uint8_t EndOfText = 0x1A;  // Ctrl-Z
// DOS gives handles 0 to 4 to the standard devices; files get the next ones.
constexpr int FirstFileHandle = 5;
constexpr std::size_t ChunkBytes = 4096;

OpenFile* fileOf(int handle) {
    Dos::Impl& dos = dosImpl();
    dos.environment.activity();
    const auto found = dos.files.find(handle);
    return found == dos.files.end() ? nullptr : found->second.get();
}

int addHandle(std::unique_ptr<OpenFile> file) { return dosImpl().addHandle(std::move(file)); }

int openDevice(DeviceName device, OpenAccess access, Translation translation) {
    auto file = std::make_unique<OpenFile>();
    file->access = access;
    file->translation = translation;
    if (device == DeviceName::Null) {
        file->kind = OpenFile::Kind::Null;
        return addHandle(std::move(file));
    }
    file->kind = OpenFile::Kind::Speech;
    const DosEnvironment& environment = dosImpl().environment;
    file->speech = environment.openSpeechDevice();
    if (!file->speech) {
        if (environment.speechLog) environment.speechLog("MLUV cannot be opened: there is no voice");
        return -1;
    }
    const int handle = addHandle(std::move(file));
    if (environment.speechLog) environment.speechLog("MLUV opened as handle %d", handle);
    return handle;
}

// Up to this many bytes of a text for the voice are shown in the trace.
constexpr std::size_t TracedSpeechBytes = 160;

void traceSpeechWrite(const DeviceLog& log, const std::uint8_t* data, std::size_t count,
                      std::size_t accepted) {
    const std::string_view text(reinterpret_cast<const char*>(data), std::min(count, TracedSpeechBytes));
    log("write \"%s\"%s: %zu of %zu bytes taken", codepage::kamenickyToUtf8(text).c_str(),
        count > TracedSpeechBytes ? "..." : "", accepted, count);
}

// "open" with its path, what it was asked for and what came of it.
int traced(const char* call, const char* path, const char* how, int handle) {
    if (const DeviceLog& log = dosImpl().environment.log) {
        if (handle < 0) {
            log("%s %s %s: failed", call, tracedPath(path).c_str(), how);
        } else {
            log("%s %s %s: handle %d", call, tracedPath(path).c_str(), how, handle);
        }
    }
    return handle;
}

const char* accessName(OpenAccess access) {
    switch (access) {
        case OpenAccess::Read: return "for reading";
        case OpenAccess::Write: return "for writing";
        case OpenAccess::ReadWrite: return "for reading and writing";
    }
    return "";
}

int openHostFile(const std::string& hostPath, int flags, OpenAccess access, Translation translation) {
    // Opened without blocking, so that a named pipe in the place of a file is refused
    // at once instead of waiting for a writer for ever.
    const int descriptor = ::open(hostPath.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (descriptor < 0) return -1;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return -1;
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    auto file = std::make_unique<OpenFile>();
    file->descriptor = descriptor;
    file->hostPath = hostPath;
    file->access = access;
    file->translation = translation;
    return addHandle(std::move(file));
}

int hostFlagsFor(OpenAccess access) {
    switch (access) {
        case OpenAccess::Read: return O_RDONLY;
        case OpenAccess::Write: return O_WRONLY;
        case OpenAccess::ReadWrite: return O_RDWR;
    }
    return O_RDONLY;
}

// Reads up to `count` bytes as they stand in the file; -1 on an error before any byte.
long readRaw(int descriptor, std::uint8_t* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(descriptor, buffer + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return done > 0 ? static_cast<long>(done) : -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long>(done);
}

// Puts back bytes that were read but not used, so that the file position stays the
// position of the next byte the program will get.
void unread(int descriptor, std::size_t bytes) {
    if (bytes > 0) ::lseek(descriptor, -static_cast<off_t>(bytes), SEEK_CUR);
}

long readText(int descriptor, std::uint8_t* out, std::size_t count) {
    std::uint8_t raw[ChunkBytes + 1];
    std::size_t produced = 0;
    while (produced < count) {
        const std::size_t wanted = std::min(count - produced, ChunkBytes);
        long got = readRaw(descriptor, raw, wanted);
        if (got < 0) return produced > 0 ? static_cast<long>(produced) : -1;
        if (got == 0) break;
        bool fileEnds = static_cast<std::size_t>(got) < wanted;
        // A CR at the end of the chunk may be the first half of a CR LF pair.
        if (raw[got - 1] == CarriageReturn) {
            if (readRaw(descriptor, raw + got, 1) == 1) {
                ++got;
            } else {
                fileEnds = true;
            }
        }

        std::size_t used = 0;
        const auto length = static_cast<std::size_t>(got);
        while (used < length && produced < count) {
            const std::uint8_t byte = raw[used];
            if (byte == EndOfText) {
                unread(descriptor, length - used);
                return static_cast<long>(produced);
            }
            const bool lastInChunk = used + 1 == length;
            if (byte == CarriageReturn && lastInChunk && !fileEnds) break;  // pairs with what follows
            if (byte == CarriageReturn && !lastInChunk && raw[used + 1] == LineFeed) {
                out[produced++] = LineFeed;
                used += 2;
                continue;
            }
            out[produced++] = byte;
            ++used;
        }
        unread(descriptor, length - used);
    }
    return static_cast<long>(produced);
}

// Writes bytes as they are to the file or the device; the number written, -1 when the
// write failed before any byte. A full disk takes only what it has room for.
long writeRaw(OpenFile& file, const std::uint8_t* data, std::size_t count) {
    if (file.kind == OpenFile::Kind::Null) return static_cast<long>(count);
    if (file.kind == OpenFile::Kind::Speech) {
        const std::size_t accepted = file.speech->write(data, count);
        file.speechBytes += accepted;
        if (const DeviceLog& log = dosImpl().environment.speechLog) {
            traceSpeechWrite(log, data, count, accepted);
        }
        return static_cast<long>(accepted);
    }

    Dos::Impl& dos = dosImpl();
    std::size_t allowed = count;
    if (dos.diskSpace >= 0) allowed = static_cast<std::size_t>(std::min<long long>(dos.diskSpace, static_cast<long long>(count)));
    std::size_t done = 0;
    while (done < allowed) {
        const ssize_t written = ::write(file.descriptor, data + done, allowed - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    if (dos.diskSpace >= 0) dos.diskSpace -= static_cast<long long>(done);
    if (done == 0 && allowed > 0) return -1;
    return static_cast<long>(done);
}

// Writes with LF turned into CR LF; returns how many of the caller's bytes reached the
// file whole.
long writeText(OpenFile& file, const std::uint8_t* data, std::size_t count) {
    std::uint8_t raw[2 * ChunkBytes];
    std::size_t consumed = 0;
    while (consumed < count) {
        const std::size_t take = std::min(count - consumed, ChunkBytes);
        std::size_t length = 0;
        for (std::size_t i = 0; i < take; ++i) {
            if (data[consumed + i] == LineFeed) raw[length++] = CarriageReturn;
            raw[length++] = data[consumed + i];
        }
        const long written = writeRaw(file, raw, length);
        if (written < 0) return consumed > 0 ? static_cast<long>(consumed) : -1;
        if (static_cast<std::size_t>(written) == length) {
            consumed += take;
            continue;
        }
        // Count the caller's bytes whose translation went out in full.
        std::size_t out = 0;
        std::size_t whole = 0;
        for (; whole < take; ++whole) {
            out += data[consumed + whole] == LineFeed ? 2 : 1;
            if (out > static_cast<std::size_t>(written)) break;
        }
        consumed += whole;
        break;
    }
    return static_cast<long>(consumed);
}

int openExisting(const char* path, OpenAccess access, Translation translation) {
    const std::optional<ResolvedPath> resolved = dosImpl().resolve(path);
    if (!resolved) return -1;
    if (resolved->device != DeviceName::None) return openDevice(resolved->device, access, translation);
    return openHostFile(hostPathOf(resolved->components), hostFlagsFor(access), access, translation);
}

int create(const char* path, Translation translation) {
    const std::optional<ResolvedPath> resolved = dosImpl().resolve(path);
    if (!resolved || resolved->components.empty()) return -1;
    // Creating a file under a device's name opens the device, as DOS does.
    if (resolved->device != DeviceName::None) {
        return openDevice(resolved->device, OpenAccess::ReadWrite, translation);
    }
    return openHostFile(hostPathOf(resolved->components), O_RDWR | O_CREAT | O_TRUNC,
                        OpenAccess::ReadWrite, translation);
}

int createNew(const char* path, Translation translation) {
    const std::optional<ResolvedPath> resolved = dosImpl().resolve(path);
    if (!resolved || resolved->components.empty()) return -1;
    // A device's name is always taken.
    if (resolved->device != DeviceName::None) return -1;
    // O_EXCL refuses any existing name, a dangling link included; O_NOFOLLOW says the
    // same for links on systems that would otherwise look through them.
    return openHostFile(hostPathOf(resolved->components),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, OpenAccess::ReadWrite,
                        translation);
}

}  // namespace

int Dos::Impl::addHandle(std::unique_ptr<OpenFile> file) {
    int handle = FirstFileHandle;
    while (files.count(handle) != 0) ++handle;
    files.emplace(handle, std::move(file));
    return handle;
}

bool readOnlyForThisProgram(const std::string& hostPath, const struct stat& status) {
    if (::access(hostPath.c_str(), W_OK) != 0) return true;
    // Root may write anything; what the file's mode and owner say is asked deliberately.
    if (status.st_uid != ::geteuid()) return true;
    return (status.st_mode & S_IWUSR) == 0;
}

OpenFile::~OpenFile() {
    if (descriptor >= 0) ::close(descriptor);
}

int dosOpen(const char* path, OpenAccess access, Translation translation) {
    dosImpl().environment.activity();
    return traced("open", path, accessName(access), openExisting(path, access, translation));
}

int dosCreate(const char* path, Translation translation) {
    dosImpl().environment.activity();
    return traced("create", path, "anew", create(path, translation));
}

int dosCreateNew(const char* path, Translation translation) {
    dosImpl().environment.activity();
    return traced("create", path, "where no file is", createNew(path, translation));
}

long dosRead(int handle, void* buffer, std::size_t count) {
    OpenFile* file = fileOf(handle);
    if (file == nullptr || file->access == OpenAccess::Write) return -1;
    if (file->kind != OpenFile::Kind::HostFile) return 0;  // the devices give no input
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    count = std::min<std::size_t>(count, LONG_MAX);
    const long read = file->translation == Translation::Text ? readText(file->descriptor, bytes, count)
                                                              : readRaw(file->descriptor, bytes, count);
    if (const DeviceLog& log = dosImpl().environment.log) {
        log("read handle %d: %ld of %zu bytes", handle, read, count);
    }
    return read;
}

long dosWrite(int handle, const void* buffer, std::size_t count) {
    OpenFile* file = fileOf(handle);
    if (file == nullptr || file->access == OpenAccess::Read) return -1;
    if (file->kind == OpenFile::Kind::DirectoryClaim) return -1;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    count = std::min<std::size_t>(count, LONG_MAX / 2);
    const long written = file->translation == Translation::Text ? writeText(*file, bytes, count)
                                                                 : writeRaw(*file, bytes, count);
    if (file->kind != OpenFile::Kind::HostFile) return written;
    if (const DeviceLog& log = dosImpl().environment.log) {
        log("write handle %d: %ld of %zu bytes", handle, written, count);
    }
    return written;
}

long dosSeek(int handle, long offset, SeekOrigin origin) {
    OpenFile* file = fileOf(handle);
    if (file == nullptr) return -1;
    if (file->kind != OpenFile::Kind::HostFile) return 0;
    int whence = SEEK_SET;
    if (origin == SeekOrigin::Current) whence = SEEK_CUR;
    if (origin == SeekOrigin::End) whence = SEEK_END;
    const off_t position = ::lseek(file->descriptor, offset, whence);
    return position < 0 ? -1 : static_cast<long>(position);
}

long dosFileLength(int handle) {
    OpenFile* file = fileOf(handle);
    if (file == nullptr) return -1;
    if (file->kind != OpenFile::Kind::HostFile) return 0;
    struct stat status {};
    if (::fstat(file->descriptor, &status) != 0) return -1;
    return static_cast<long>(status.st_size);
}

bool dosOutputReady(int handle) {
    Dos::Impl& dos = dosImpl();
    const auto found = dos.files.find(handle);
    const bool busy = found != dos.files.end() && found->second->kind == OpenFile::Kind::Speech &&
                      found->second->speech->speaking();
    if (found != dos.files.end() && busy != found->second->speakingSeen) {
        found->second->speakingSeen = busy;
        const DeviceLog& log = dos.environment.speechLog;
        if (log) log(busy ? "the voice is speaking" : "the voice has finished");
    }
    if (!busy) {
        dos.environment.activity();
        return true;
    }
    if (dos.environment.deviceBusy) dos.environment.deviceBusy();
    return false;
}

long dosIoctlRead(int handle, void* buffer, std::size_t count) {
    Dos::Impl& dos = dosImpl();
    const auto found = dos.files.find(handle);
    if (found == dos.files.end() || found->second->kind != OpenFile::Kind::Speech) return -1;
    const OpenFile& file = *found->second;
    std::uint8_t data[SpeechControlDataSize] = {};
    const auto putDoubleWord = [&data](std::size_t at, std::uint32_t value) {
        for (std::size_t i = 0; i < 4; ++i)
            data[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    // The count of a long run goes round at 4 GiB, as a double word does; a word offset
    // is given only while it is one of the bytes written.
    putDoubleWord(0, static_cast<std::uint32_t>(file.speechBytes));
    std::uint64_t word = 0;
    const bool known = file.speech->spokenWord(word) && word < file.speechBytes;
    putDoubleWord(4, known ? static_cast<std::uint32_t>(word) : SpeechNoWord);
    data[8] = file.speech->tellsWords() ? 1 : 0;
    std::uint64_t cut = 0;
    const bool cutKnown = file.speech->cutWord(cut) && cut < file.speechBytes;
    putDoubleWord(9, cutKnown ? static_cast<std::uint32_t>(cut) : SpeechNoWord);
    const std::size_t given = std::min(count, sizeof data);
    std::copy(data, data + given, static_cast<std::uint8_t*>(buffer));
    return static_cast<long>(given);
}

namespace {

// The speech device of an open handle, or none.
OpenFile* speechFileOf(int handle) {
    Dos::Impl& dos = dosImpl();
    const auto found = dos.files.find(handle);
    if (found == dos.files.end() || found->second->kind != OpenFile::Kind::Speech) return nullptr;
    return found->second.get();
}

long dosErrorOf(VoiceChange change, long taken) {
    switch (change) {
        case VoiceChange::Done: return taken;
        case VoiceChange::NoVoice: return -DosInvalidFunction;
        case VoiceChange::Refused: return -DosInvalidData;
    }
    return -DosInvalidFunction;
}

}  // namespace

long dosIoctlWrite(int handle, const void* data, std::size_t count) {
    dosImpl().environment.activity();
    OpenFile* file = speechFileOf(handle);
    if (file == nullptr) return -DosInvalidHandle;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const DeviceLog& log = dosImpl().environment.speechLog;
    if (count == 0) return -DosInvalidFunction;
    switch (bytes[0]) {
        case SpeechSetRate: {
            if (count < 3) return -DosInvalidData;
            const int percent = bytes[1] | bytes[2] << 8;
            const bool inRange = percent == OwnSpeechRate ||
                                 (percent >= SlowestSpeechRate && percent <= FastestSpeechRate);
            const VoiceChange change = inRange ? file->speech->setRate(percent) : VoiceChange::Refused;
            if (log) {
                log("rate %d %%%s", percent,
                    change == VoiceChange::Done ? "" : change == VoiceChange::NoVoice ? ": no voice" : ": refused");
            }
            return dosErrorOf(change, 3);
        }
        case SpeechSetVoice: {
            const std::string name(reinterpret_cast<const char*>(bytes + 1), count - 1);
            const VoiceChange change = file->speech->setVoice(name);
            if (log) {
                log("voice \"%s\"%s", codepage::kamenickyToUtf8(name).c_str(),
                    change == VoiceChange::Done ? "" : change == VoiceChange::NoVoice ? ": no voice" : ": refused");
            }
            return dosErrorOf(change, static_cast<long>(count));
        }
        default:
            return -DosInvalidFunction;
    }
}

long dosGenericIoctl(int handle, std::uint8_t category, std::uint8_t function, void* block,
                     std::size_t size) {
    OpenFile* file = speechFileOf(handle);
    if (file == nullptr) return -DosInvalidHandle;
    if (category != SpeechIoctlCategory || function != SpeechQueryVoices) return -DosInvalidFunction;
    auto* out = static_cast<std::uint8_t*>(block);
    std::size_t used = 0;
    for (const std::string& name : file->speech->voices()) {
        // Whole names only, with room left for the list's end.
        if (name.empty() || used + name.size() + 2 > size) break;
        std::copy(name.begin(), name.end(), out + used);
        used += name.size();
        out[used++] = 0;
    }
    if (used + 1 > size) return -DosInvalidData;
    out[used++] = 0;
    return static_cast<long>(used);
}

bool dosClose(int handle) {
    Dos::Impl& dos = dosImpl();
    dos.environment.activity();
    const auto found = dos.files.find(handle);
    if (found == dos.files.end()) return false;
    std::unique_ptr<OpenFile> file = std::move(found->second);
    dos.files.erase(found);
    const DeviceLog& log =
        file->kind == OpenFile::Kind::Speech ? dos.environment.speechLog : dos.environment.log;
    if (log) log("close handle %d", handle);
    if (file->descriptor < 0) return true;
    // A failing close can mean that written data did not reach the disk.
    const int descriptor = file->descriptor;
    file->descriptor = -1;
    return ::close(descriptor) == 0;
}

bool dosCommit(int handle) {
    OpenFile* file = fileOf(handle);
    if (file == nullptr) return false;
    if (file->kind != OpenFile::Kind::HostFile) return true;
    if (dosImpl().commitsFail) return false;
    int result = 0;
    do {
        result = ::fsync(file->descriptor);
    } while (result != 0 && errno == EINTR);
    if (result != 0) return false;
    // A new or renamed file is only safe once its directory entry is on the disk too.
    const std::size_t slash = file->hostPath.find_last_of('/');
    const std::string directory = slash == 0 ? "/" : file->hostPath.substr(0, slash);
    const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool synced = ::fsync(descriptor) == 0;
    ::close(descriptor);
    return synced;
}

bool dosGetAttributes(const char* path, std::uint8_t& attributes) {
    Dos::Impl& dos = dosImpl();
    dos.environment.activity();
    const std::optional<ResolvedPath> resolved = dos.resolve(path);
    if (!resolved || resolved->device != DeviceName::None) return false;
    const std::string hostPath = hostPathOf(resolved->components);
    struct stat status {};
    if (::stat(hostPath.c_str(), &status) != 0) return false;
    attributes = 0;
    if (S_ISDIR(status.st_mode)) attributes |= attribute::Directory;
    if (!resolved->components.empty() && resolved->components.back().front() == '.') {
        attributes |= attribute::Hidden;
    }
    if (readOnlyForThisProgram(hostPath, status)) attributes |= attribute::ReadOnly;
    return true;
}

namespace {

bool deleteFile(const char* path) {
    const std::optional<ResolvedPath> resolved = dosImpl().resolve(path);
    if (!resolved || resolved->device != DeviceName::None || resolved->components.empty()) return false;
    const std::string hostPath = hostPathOf(resolved->components);
    struct stat status {};
    if (::lstat(hostPath.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return false;
    return ::unlink(hostPath.c_str()) == 0;
}

bool renameFile(const char* from, const char* to) {
    Dos::Impl& dos = dosImpl();
    const std::optional<ResolvedPath> source = dos.resolve(from);
    const std::optional<ResolvedPath> target = dos.resolve(to);
    if (!source || !target) return false;
    if (source->device != DeviceName::None || target->device != DeviceName::None) return false;
    if (source->components.empty() || target->components.empty()) return false;
    const std::string sourcePath = hostPathOf(source->components);
    struct stat status {};
    if (::lstat(sourcePath.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return false;
    if (std::rename(sourcePath.c_str(), hostPathOf(target->components).c_str()) != 0) return false;
    // The rename lives in the directory: until that reaches the disk, a power cut may
    // bring back the old name or lose both.
    HostComponents directory = target->components;
    directory.pop_back();
    const int descriptor = ::open(hostPathOf(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
    return true;
}

}  // namespace

bool dosDelete(const char* path) {
    Dos::Impl& dos = dosImpl();
    dos.environment.activity();
    const bool deleted = deleteFile(path);
    if (dos.environment.log) {
        dos.environment.log("delete %s%s", tracedPath(path).c_str(), deleted ? "" : ": failed");
    }
    return deleted;
}

bool dosRename(const char* from, const char* to) {
    Dos::Impl& dos = dosImpl();
    dos.environment.activity();
    const bool renamed = renameFile(from, to);
    if (dos.environment.log) {
        dos.environment.log("rename %s to %s%s", tracedPath(from).c_str(), tracedPath(to).c_str(),
                            renamed ? "" : ": failed");
    }
    return renamed;
}

}  // namespace pc

// Claims of directories, beyond DOS: how copies of the program that run at the same time
// in one directory tell their files apart.
//
// A claim is an open descriptor of the directory itself, so nothing is written into it.
// Its number n is a shared lock on byte n of that descriptor (an open file description
// lock, which the kernel drops when the process ends, however it ends); a number is free
// when a write lock there would meet nobody else's lock. Whole-directory holds are flock
// locks on the same descriptor, which are independent of the byte locks. A claim takes
// its number while it holds the directory, so that two programs never take the same one,
// and a program that holds the directory knows that the numbers it sees free stay free.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "pc/dos_impl.h"

namespace pc {

namespace {

constexpr auto HoldWaitStep = std::chrono::milliseconds(10);
constexpr int HoldWaitSteps = 100;  // a second in all

OpenFile* claimOf(int handle) {
    Dos::Impl& dos = dosImpl();
    dos.environment.activity();
    const auto found = dos.files.find(handle);
    if (found == dos.files.end() || found->second->kind != OpenFile::Kind::DirectoryClaim) return nullptr;
    return found->second.get();
}

struct flock byteLock(short type, unsigned number) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(number);
    lock.l_len = 1;
    return lock;
}

// Whether a lock of another open description covers byte `number`; false also when the
// file system cannot tell, with `failed` set.
bool lockedByOther(int descriptor, unsigned number, bool& failed) {
    struct flock lock = byteLock(F_WRLCK, number);
    if (::fcntl(descriptor, F_OFD_GETLK, &lock) != 0) {
        failed = true;
        return false;
    }
    return lock.l_type != F_UNLCK;
}

bool holdDescriptor(int descriptor) {
    for (int step = 0;; ++step) {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (step == HoldWaitSteps) return false;
        std::this_thread::sleep_for(HoldWaitStep);
    }
}

// The lowest number from 1 up that nobody holds, taken; 0 when locks cannot be had.
unsigned takeNumber(int descriptor) {
    for (unsigned number = 1; number != 0; ++number) {
        bool failed = false;
        if (lockedByOther(descriptor, number, failed)) continue;
        if (failed) return 0;
        struct flock lock = byteLock(F_RDLCK, number);
        return ::fcntl(descriptor, F_OFD_SETLK, &lock) == 0 ? number : 0;
    }
    return 0;
}

}  // namespace

int dosClaimDirectory(const char* path, unsigned& number) {
    Dos::Impl& dos = dosImpl();
    dos.environment.activity();
    const std::optional<ResolvedPath> resolved = dos.resolve(path);
    if (!resolved || resolved->device != DeviceName::None) return -1;
    const int descriptor =
        ::open(hostPathOf(resolved->components).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return -1;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        ::close(descriptor);
        return -1;
    }
    for (const auto& [handle, file] : dos.files) {
        if (file->kind == OpenFile::Kind::DirectoryClaim && file->claimedDevice == status.st_dev &&
            file->claimedInode == status.st_ino) {
            ::close(descriptor);
            number = file->claimedNumber;
            return handle;
        }
    }
    // Taken while the directory is held: a number seen free is taken before anyone else
    // can look. Where holds cannot be had at all (a file system without them), the byte
    // locks still keep two claims apart but for a moment's race.
    const bool held = holdDescriptor(descriptor);
    const unsigned taken = takeNumber(descriptor);
    if (held) ::flock(descriptor, LOCK_UN);
    if (taken == 0) {
        ::close(descriptor);
        return -1;
    }
    auto file = std::make_unique<OpenFile>();
    file->kind = OpenFile::Kind::DirectoryClaim;
    file->descriptor = descriptor;
    file->claimedDevice = status.st_dev;
    file->claimedInode = status.st_ino;
    file->claimedNumber = taken;
    number = taken;
    return dos.addHandle(std::move(file));
}

bool dosClaimedByOther(int claim, unsigned number) {
    const OpenFile* file = claimOf(claim);
    if (file == nullptr || number == 0) return false;
    bool failed = false;
    // Where the file system cannot tell, the number counts as held: nothing is taken
    // from a program that may be running.
    return lockedByOther(file->descriptor, number, failed) || failed;
}

bool dosHoldDirectory(int claim) {
    const OpenFile* file = claimOf(claim);
    return file != nullptr && holdDescriptor(file->descriptor);
}

void dosReleaseDirectory(int claim) {
    if (const OpenFile* file = claimOf(claim)) ::flock(file->descriptor, LOCK_UN);
}

}  // namespace pc

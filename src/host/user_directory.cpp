// The user's program directory of an installed kavin: found, made and kept in step with
// the shared data.
//
// The shared files are linked, not copied, so that an upgrade of the installation reaches
// every user at their next start. Only kavin.cfg is copied, once: from then on the program
// rewrites it in the user's directory (by writing a new file and renaming it over the old
// one, which replaces a link rather than writing through it), and the shipped file stays
// as it was. The program writes its documents the same way, so a link is never a way to
// change the shared data.
#include "host/user_directory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr const char* SettingsFileName = "kavin.cfg";

// The copy of kavin.cfg is made under this name and renamed into place, so that a start
// cut short never leaves half a settings file. The leading full stop keeps it out of the
// program's file lists.
constexpr const char* SettingsCopyName = ".kavin.cfg.copy";

std::string describe(const fs::path& path, const std::error_code& failure) {
    return path.string() + ": " + failure.message();
}

// Makes every missing directory of `path` with permission 0700, as the base directory
// rules ask for directories that hold a user's data.
Status makePrivateDirectories(const fs::path& path) {
    fs::path partial;
    for (const fs::path& component : path) {
        partial /= component;
        if (::mkdir(partial.c_str(), 0700) == 0 || errno == EEXIST) continue;
        return fail("cannot make the directory " +
                    describe(partial, std::error_code(errno, std::generic_category())));
    }
    std::error_code failure;
    if (!fs::is_directory(path, failure)) {
        return fail("cannot use " + path.string() + " as the program directory: it is not a directory");
    }
    return {};
}

// A link that an installation made: it points at a file of some PREFIX/share/kavin.
bool isInstallationLink(const fs::path& link) {
    std::error_code failure;
    if (!fs::is_symlink(link, failure)) return false;
    const fs::path target = fs::read_symlink(link, failure);
    if (failure) return false;
    const fs::path directory = target.parent_path();
    return directory.filename() == "kavin" && directory.parent_path().filename() == "share";
}

bool isDangling(const fs::path& link) {
    std::error_code failure;
    return fs::is_symlink(link, failure) && !fs::exists(link, failure);
}

// Points `link` at `target`: a new link, or one that replaces the old link in one step.
Status placeLink(const fs::path& target, const fs::path& link) {
    std::error_code failure;
    if (!fs::exists(fs::symlink_status(link, failure))) {
        fs::create_symlink(target, link, failure);
        // Another kavin of the same user starting at the same moment may have made it.
        if (!failure || failure == std::errc::file_exists) return {};
        return fail("cannot link " + describe(link, failure));
    }
    const fs::path fresh = link.parent_path() / ("." + link.filename().string() + ".link");
    fs::remove(fresh, failure);
    fs::create_symlink(target, fresh, failure);
    if (!failure) fs::rename(fresh, link, failure);
    if (!failure) return {};
    fs::remove(fresh, failure);
    return fail("cannot renew the link " + link.string());
}

Status copyShippedSettings(const fs::path& shipped, const fs::path& user) {
    const fs::path copy = user / SettingsCopyName;
    const fs::path settings = user / SettingsFileName;
    std::error_code failure;
    fs::copy_file(shipped, copy, fs::copy_options::overwrite_existing, failure);
    if (!failure) {
        fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add,
                        failure);
    }
    if (!failure) fs::rename(copy, settings, failure);
    if (!failure) return {};
    const std::string reason = "cannot copy " + shipped.string() + " to " + describe(settings, failure);
    fs::remove(copy, failure);
    return fail(reason);
}

}  // namespace

std::optional<fs::path> installedDataDirectory(const fs::path& executable) {
    const fs::path binDirectory = executable.parent_path();
    if (binDirectory.filename() != "bin") return std::nullopt;
    const fs::path shared = binDirectory.parent_path() / "share" / "kavin";
    std::error_code failure;
    if (!fs::is_regular_file(shared / SettingsFileName, failure)) return std::nullopt;
    return shared;
}

UserEnvironment currentUserEnvironment() {
    UserEnvironment environment;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        environment.home = home;
    } else {
        // Without a usable HOME, the account's own home directory.
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
            found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
            environment.home = found->pw_dir;
        }
    }
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr) {
        environment.xdgDataHome = data;
    }
    return environment;
}

fs::path userProgramDirectory(const UserEnvironment& environment) {
    const fs::path dataHome(environment.xdgDataHome);
    if (dataHome.is_absolute()) return dataHome / "kavin";
    const fs::path home(environment.home);
    if (!home.is_absolute()) return {};
    return home / ".local" / "share" / "kavin";
}

Status prepareUserDirectory(const fs::path& shared, const fs::path& user) {
    if (Status made = makePrivateDirectories(user); !made) return made;
    std::error_code failure;
    const fs::path sharedDirectory = fs::absolute(shared, failure);
    fs::directory_iterator files(sharedDirectory, failure);
    if (failure) return fail("cannot read the shared data " + describe(sharedDirectory, failure));
    for (const fs::directory_entry& file : files) {
        if (!file.is_regular_file(failure)) continue;
        const fs::path name = file.path().filename();
        const fs::path mine = user / name;
        if (name == SettingsFileName) {
            if (fs::exists(fs::symlink_status(mine, failure))) continue;
            if (Status copied = copyShippedSettings(file.path(), user); !copied) return copied;
            continue;
        }
        // The user's own files and links are kept; a link of an installation follows the
        // installation that is running now.
        const bool present = fs::exists(fs::symlink_status(mine, failure));
        const bool stale = isDangling(mine) || (isInstallationLink(mine) &&
                                                fs::read_symlink(mine, failure) != file.path());
        if (present && !stale) continue;
        if (Status placed = placeLink(file.path(), mine); !placed) return placed;
    }
    // What an upgrade took away from the shared data goes from the user's directory too.
    std::vector<fs::path> gone;
    for (const fs::directory_entry& entry : fs::directory_iterator(user, failure)) {
        if (isInstallationLink(entry.path()) && isDangling(entry.path()))
            gone.push_back(entry.path());
    }
    for (const fs::path& link : gone) fs::remove(link, failure);
    return {};
}

Result<std::string> programPathFor(const fs::path& executable, const UserEnvironment& environment) {
    const std::optional<fs::path> shared = installedDataDirectory(executable);
    if (!shared) return executable.string();
    const fs::path user = userProgramDirectory(environment);
    if (user.empty()) {
        return fail("there is no home directory to keep your settings and documents in: set HOME");
    }
    if (Status prepared = prepareUserDirectory(*shared, user); !prepared) return prepared.failure();
    return (user / "kavin").string();
}

}  // namespace host

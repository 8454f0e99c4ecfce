#include "host/user_directory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/temporary_directory.h"

namespace {

namespace fs = std::filesystem;

// An installed tree in a temporary directory: PREFIX/bin/kavin and PREFIX/share/kavin
// with a settings file, a picture and a manual page.
struct InstalledTree {
    test::TemporaryDirectory root;
    fs::path prefix = fs::path(root.hostPath()) / "usr";
    fs::path shared = prefix / "share" / "kavin";
    fs::path executable = prefix / "bin" / "kavin";
    fs::path home = fs::path(root.hostPath()) / "home";
    fs::path user = home / ".local" / "share" / "kavin";

    InstalledTree() {
        fs::create_directories(shared);
        fs::create_directories(executable.parent_path());
        fs::create_directories(home);
        root.write("usr/bin/kavin", "");
        root.write("usr/share/kavin/kavin.cfg", "[nastaven\xA1]\r\nmanu\xA0l=ano\r\n");
        root.write("usr/share/kavin/logo.bmp", "BM picture");
        root.write("usr/share/kavin/1UVOD.KVD", "manual");
    }
    std::string read(const fs::path& path) const {
        return root.read(fs::relative(path, root.hostPath()).string());
    }
    void prepare() const {
        const host::Status prepared = host::prepareUserDirectory(shared, user);
        ASSERT_TRUE(prepared) << prepared.error();
    }
};

TEST(UserDirectory, OnlyAnInstalledTreeIsInstalled) {
    InstalledTree tree;
    EXPECT_EQ(host::installedDataDirectory(tree.executable), tree.shared);

    // The build's own program directory, and a bin directory with its data beside the
    // executable, are no installation: kavin keeps working where it is.
    test::TemporaryDirectory other;
    fs::create_directories(fs::path(other.hostPath()) / "build" / "kavin");
    fs::create_directories(fs::path(other.hostPath()) / "bin");
    other.write("build/kavin/kavin.cfg", "");
    other.write("bin/kavin.cfg", "");
    EXPECT_FALSE(host::installedDataDirectory(fs::path(other.hostPath()) / "build/kavin/kavin"));
    EXPECT_FALSE(host::installedDataDirectory(fs::path(other.hostPath()) / "bin/kavin"));

    // Without the shared settings the share directory is not an installation either.
    fs::remove(tree.shared / "kavin.cfg");
    EXPECT_FALSE(host::installedDataDirectory(tree.executable));
}

TEST(UserDirectory, TheDataHomeDecidesWhereTheDirectoryIs) {
    struct Case {
        host::UserEnvironment environment;
        fs::path expected;
    };
    const Case cases[] = {
        {{"/home/eva", ""}, "/home/eva/.local/share/kavin"},
        {{"/home/eva", "/data/eva"}, "/data/eva/kavin"},
        // A relative data home is ignored, as the base directory rules say.
        {{"/home/eva", "data"}, "/home/eva/.local/share/kavin"},
        {{"", "/data/eva"}, "/data/eva/kavin"},
        {{"", ""}, ""},
        {{"home/eva", ""}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::userProgramDirectory(c.environment), c.expected)
            << "HOME=" << c.environment.home << " XDG_DATA_HOME=" << c.environment.xdgDataHome;
    }
}

TEST(UserDirectory, TheFirstStartMakesAPrivateDirectoryOfLinksAndACopy) {
    InstalledTree tree;
    const auto programPath = host::programPathFor(tree.executable, {tree.home.string(), ""});
    ASSERT_TRUE(programPath) << programPath.error();
    EXPECT_EQ(*programPath, (tree.user / "kavin").string());

    struct stat status {};
    ASSERT_EQ(::stat(tree.user.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    for (const char* name : {"logo.bmp", "1UVOD.KVD"}) {
        ASSERT_TRUE(fs::is_symlink(tree.user / name)) << name;
        EXPECT_EQ(fs::read_symlink(tree.user / name), tree.shared / name);
    }
    EXPECT_FALSE(fs::is_symlink(tree.user / "kavin.cfg"));
    EXPECT_EQ(tree.read(tree.user / "kavin.cfg"), tree.read(tree.shared / "kavin.cfg"));
    EXPECT_FALSE(fs::exists(tree.user / ".kavin.cfg.copy"));
}

TEST(UserDirectory, LaterStartsKeepTheUsersFilesAndFollowTheInstallation) {
    InstalledTree tree;
    tree.prepare();
    // The user's settings and a file of the user's own that has a shared file's name.
    tree.root.write("home/.local/share/kavin/kavin.cfg", "the user's settings");
    fs::remove(tree.user / "logo.bmp");
    tree.root.write("home/.local/share/kavin/logo.bmp", "the user's picture");
    // An upgrade: one manual page gone, one new; and a link left by an installation
    // elsewhere that no longer exists.
    fs::remove(tree.shared / "1UVOD.KVD");
    tree.root.write("usr/share/kavin/2KLAVESY.KVD", "keys");
    fs::create_symlink("/nowhere/share/kavin/DOPIS.BMP", tree.user / "DOPIS.BMP");
    tree.root.write("usr/share/kavin/DOPIS.BMP", "letter");
    // A dangling link of the user's own is none of the installation's business.
    fs::create_symlink("/nowhere/mine.kvd", tree.user / "MINE.KVD");

    tree.prepare();

    EXPECT_EQ(tree.read(tree.user / "kavin.cfg"), "the user's settings");
    EXPECT_EQ(tree.read(tree.user / "logo.bmp"), "the user's picture");
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree.user / "1UVOD.KVD")));
    EXPECT_EQ(tree.read(tree.user / "2KLAVESY.KVD"), "keys");
    EXPECT_EQ(fs::read_symlink(tree.user / "DOPIS.BMP"), tree.shared / "DOPIS.BMP");
    EXPECT_TRUE(fs::is_symlink(tree.user / "MINE.KVD"));
}

TEST(UserDirectory, ADirectoryThatCannotBeMadeIsReported) {
    InstalledTree tree;
    // Where the data home should be, there is a file.
    tree.root.write("home/.local", "");
    const auto blocked = host::programPathFor(tree.executable, {tree.home.string(), ""});
    EXPECT_FALSE(blocked);
    EXPECT_NE(blocked.error().find((tree.home / ".local").string()), std::string::npos)
        << blocked.error();

    const auto homeless = host::programPathFor(tree.executable, {"", ""});
    EXPECT_FALSE(homeless);
    EXPECT_NE(homeless.error().find("HOME"), std::string::npos) << homeless.error();

    // A kavin that is not installed needs no home at all.
    test::TemporaryDirectory plain;
    const fs::path executable = fs::path(plain.hostPath()) / "kavin";
    const auto plainPath = host::programPathFor(executable, {"", ""});
    ASSERT_TRUE(plainPath) << plainPath.error();
    EXPECT_EQ(*plainPath, executable.string());
}

}  // namespace

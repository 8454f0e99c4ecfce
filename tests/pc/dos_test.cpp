/*
 * Runs the emulated DOS file, device, search and console calls against real files in a temporary
 * host directory and against a fake host. The fixture keeps that directory in two spellings: tests
 * plant and check files through the host path and act through the DOS path, so the calls under
 * test are not judged by their own answers. The pc:: calls take no machine argument but work on
 * the current one, so a TestMachine must exist first, and a second one takes over until a
 * MachineScope switches back. Names and text on the DOS side are Kamenicky bytes, while the host
 * side is UTF-8. The console tests stand outside the fixture, since they need a screen and keys
 * but no directory.
 */
#include "pc/bios_calls.h"
#include "pc/dos.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "pc/bios.h"
#include "pc/io.h"
#include "pc/machine.h"
#include "pc/video_memory.h"
#include "codepage/kamenicky.h"
#include "support/fake_host.h"

namespace {

using pc::OpenAccess;
using pc::SeekOrigin;
using pc::Translation;

// A fresh machine and a fresh directory under /tmp, addressed by its DOS path.
class DosTest : public ::testing::Test {
protected:
    // Runs after the machine member is built, so the machine starts with the process directory as
    // its current one, not with this directory. A failed mkdtemp ends the setup before either path
    // is set, and the test body is then skipped.
    void SetUp() override {
        // A writable array rather than a pointer to the literal, because mkdtemp overwrites the
        // X's in place with a unique suffix.
        char pattern[] = "/tmp/kavin-dos-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        hostDirectory = pattern;
        // The host path is absolute, so the prefix alone makes a rooted DOS path:
        // "/tmp/kavin-dos-ab12cd" becomes "C:\tmp\kavin-dos-ab12cd" once the slashes are turned.
        dosDirectory = "C:" + hostDirectory;
        for (char& c : dosDirectory) {
            if (c == '/') c = '\\';
        }
    }
    // Runs after a failed assertion too. The machine is still alive here, so a file that a test
    // left open is unlinked while open, which POSIX allows.
    void TearDown() override { std::filesystem::remove_all(hostDirectory); }

    // The name is appended as it stands, so letters outside ASCII must already be Kamenicky bytes.
    // It may hold further backslashes, and an empty name leaves a path that ends in a backslash.
    std::string dosPath(const std::string& name) const { return dosDirectory + "\\" + name; }
    // The counterpart of dosPath for the host: UTF-8, with forward slashes for deeper names.
    std::string hostPath(const std::string& name) const { return hostDirectory + "/" + name; }

    // The stream is a temporary, so the file is flushed and closed when the statement ends and is
    // complete before the next DOS call looks at it. Binary mode keeps CR, LF and Ctrl-Z as given.
    void writeHostFile(const std::string& name, const std::string& bytes) const {
        std::ofstream(hostPath(name), std::ios::binary) << bytes;
    }
    // A missing file reads as empty, just like an empty one, so tests that need to tell the two
    // apart also ask whether the name exists.
    std::string readHostFile(const std::string& name) const {
        std::ifstream in(hostPath(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Reads a file to its end through pieces of `pieceSize` bytes.
    static std::string readInPieces(int handle, std::size_t pieceSize) {
        // Collects what the pieces give. The piece size decides where a CR LF pair is split
        // between two reads, which is what the text mode cases vary.
        std::string all;
        std::vector<char> piece(pieceSize);
        for (;;) {
            // Zero means the end of the file, or Ctrl-Z in text mode. An error of -1 ends the loop
            // too and shows up as missing contents in the caller's comparison.
            const long got = pc::dosRead(handle, piece.data(), piece.size());
            if (got <= 0) break;
            // A read may give fewer bytes than asked, at the end of the file or where CR LF
            // shrinks to LF, so the count returned is used and not the piece size.
            all.append(piece.data(), static_cast<std::size_t>(got));
        }
        return all;
    }

    // Lives from before SetUp until after TearDown, so the fixture's tests have a current machine
    // throughout.
    test::TestMachine machine;
    std::string hostDirectory;
    std::string dosDirectory;
};

// Separators of both kinds and doubled ones are accepted, "." and ".." are resolved, and a path
// without a drive letter belongs to C:. An empty result means that the path has no place on the
// host.
TEST_F(DosTest, PathsMapDriveCToTheHostRoot) {
    struct Case {
        const char* dos;
        const char* host;
    };
    // A ".." at the root stays at the root, so "C:\..\tmp\.\x" gives "/tmp/x". The files need not
    // exist for the mapping. Another drive gives an empty string, with or without a backslash
    // after the colon, and so does an empty path.
    const Case cases[] = {
        {"C:\\tmp\\a\\b.txt", "/tmp/a/b.txt"},
        {"c:/tmp/a/b.txt", "/tmp/a/b.txt"},
        {"C:\\tmp/a\\\\b.txt", "/tmp/a/b.txt"},
        {"\\tmp\\a\\..\\b.txt", "/tmp/b.txt"},
        {"C:\\..\\tmp\\.\\x", "/tmp/x"},
        {"C:\\", "/"},
        {"D:\\tmp\\x", ""},
        {"A:x", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(pc::dosHostPath(c.dos), c.host) << c.dos;
}

// The machine keeps a current directory of its own, taken from the process at the start. Relative
// DOS paths are resolved against it, so changing it must not move the test process.
TEST_F(DosTest, CurrentDirectoryStartsAtTheProcessDirectoryAndIsKeptByDos) {
    const std::string processDirectory = std::filesystem::current_path().string();
    std::string directory;
    // This call counts drives as DOS function 47h does: 0 is the current drive, 1 is A: and 3 is
    // C:.
    ASSERT_TRUE(pc::dosGetCurrentDirectory(0, directory));
    // DOS gives the current directory without the drive and without the leading backslash, so the
    // host path loses its first slash: "/home/src" becomes "home\src".
    std::string expected = processDirectory.substr(1);
    for (char& c : expected) {
        if (c == '/') c = '\\';
    }
    // The answer is in the code page, so a checkout below a directory with accented letters needs
    // the conversion before the two can be compared.
    EXPECT_EQ(directory, codepage::utf8ToKamenicky(expected));
    EXPECT_EQ(pc::dosHostPath("x"), (std::filesystem::current_path() / "x").string());

    ASSERT_TRUE(pc::dosChangeDirectory(dosDirectory.c_str()));
    EXPECT_EQ(std::filesystem::current_path().string(), processDirectory);  // the process stays
    ASSERT_TRUE(pc::dosGetCurrentDirectory(3, directory));
    EXPECT_EQ("C:\\" + directory, dosDirectory);
    EXPECT_FALSE(pc::dosGetCurrentDirectory(4, directory));  // D: does not exist

    std::filesystem::create_directory(hostPath("sub"));
    EXPECT_EQ(pc::dosHostPath("sub\\f.txt"), hostPath("sub/f.txt"));
    // The directory is found ignoring case but kept under its real spelling: the paths resolved
    // below contain "sub", not "SUB".
    ASSERT_TRUE(pc::dosChangeDirectory("SUB"));
    EXPECT_EQ(pc::dosHostPath("..\\f.txt"), hostPath("f.txt"));
    // A drive letter without a backslash after it is still relative, so "C:f.txt" means the file
    // in the current directory of C:.
    EXPECT_EQ(pc::dosHostPath("C:f.txt"), hostPath("sub/f.txt"));
    ASSERT_TRUE(pc::dosChangeDirectory(".."));
    EXPECT_EQ(pc::dosHostPath("."), hostDirectory);

    writeHostFile("plain", "x");
    // A file, a missing name and another drive are all refused, and after the three failures the
    // current directory is what it was before.
    EXPECT_FALSE(pc::dosChangeDirectory("plain"));
    EXPECT_FALSE(pc::dosChangeDirectory("missing"));
    EXPECT_FALSE(pc::dosChangeDirectory("D:\\"));
    EXPECT_EQ(pc::dosHostPath("."), hostDirectory);
}

TEST_F(DosTest, OnlyDriveCExists) {
    // These two calls count from 0 for A:, so C: is 2 here, though it is 3 for
    // dosGetCurrentDirectory. A refused drive leaves the selection alone.
    EXPECT_EQ(pc::dosGetDrive(), 2);
    EXPECT_TRUE(pc::dosSetDrive(2));
    EXPECT_FALSE(pc::dosSetDrive(0));
    EXPECT_FALSE(pc::dosSetDrive(3));
    EXPECT_EQ(pc::dosGetDrive(), 2);
}

// The program path is an option given when the machine is built, so this test makes its own
// machines instead of using the fixture. The path is normalised on the way:
// "/opt/kavin/../kavin/kavin" loses the detour.
TEST(DosProgramPath, IsTheHostProgramFileOnDriveC) {
    pc::MachineOptions options;
    options.programPath = "/opt/kavin/../kavin/kavin";
    test::TestMachine machine(options);
    EXPECT_EQ(pc::dosProgramPath(), "C:\\opt\\kavin\\kavin");

    // A relative program path is taken from the process directory. It is checked by mapping the
    // DOS path back to the host, which must give the absolute name.
    options.programPath = "build/kavin/kavin";
    // The first machine is still alive, but the newer one is current and answers the calls that
    // follow.
    test::TestMachine relative(options);
    EXPECT_EQ(pc::dosHostPath(pc::dosProgramPath().c_str()),
              (std::filesystem::current_path() / "build/kavin/kavin").string());
}

// An exact match comes first and the search ignoring case is the fallback. Both steps apply to the
// directories in the path as well as to the last name.
TEST_F(DosTest, NamesMatchIgnoringCaseWhenTheExactNameIsMissing) {
    writeHostFile("logo.bmp", "logo");
    // On the disk the name is UTF-8, while the lookup below uses Kamenicky capitals, so this entry
    // needs the conversion and the folding of accented letters together.
    writeHostFile(codepage::kamenickyToUtf8("čtení.txt"_kam), "cteni");
    // Two names that differ only in case: a lookup that ignored case from the start could return
    // either, so the contents show which file was really opened.
    writeHostFile("Same.txt", "upper");
    writeHostFile("same.txt", "lower");
    std::filesystem::create_directory(hostPath("Dir"));
    writeHostFile("Dir/inner.cfg", "inner");

    struct Case {
        std::string dos;
        const char* contents;
    };
    const Case cases[] = {
        {dosPath("logo") + ".BMP", "logo"},
        {dosPath("LOGO.BMP"), "logo"},
        {dosPath("ČTENÍ.TXT"_kam), "cteni"},
        {dosPath("same.txt"), "lower"},
        {dosPath("Same.txt"), "upper"},
        {dosPath("DIR\\INNER.CFG"), "inner"},
    };
    for (const Case& c : cases) {
        const int handle = pc::dosOpen(c.dos.c_str(), OpenAccess::Read, Translation::Binary);
        ASSERT_GE(handle, 0) << c.dos;
        EXPECT_EQ(readInPieces(handle, 64), c.contents) << c.dos;
        EXPECT_TRUE(pc::dosClose(handle));
    }
    std::string upperDirectory = dosDirectory;
    // Index 3 is the first letter after "C:\", so this turns "tmp" into "TMP" and shows that
    // folding begins at the host root, outside the test's own directory.
    upperDirectory.replace(3, 3, "TMP");
    EXPECT_GE(pc::dosOpen((upperDirectory + "\\LOGO.BMP").c_str(), OpenAccess::Read, Translation::Binary), 0);
    EXPECT_EQ(pc::dosOpen(dosPath("logo.bmx").c_str(), OpenAccess::Read, Translation::Binary), -1);
    // A directory exists under the name but cannot be opened as a file, so the result is the same
    // -1 as for a missing name.
    EXPECT_EQ(pc::dosOpen(dosPath("Dir").c_str(), OpenAccess::Read, Translation::Binary), -1);
    // An ordinary open of a named pipe for reading blocks until a writer comes, so without the
    // refusal the test would hang here instead of failing.
    ASSERT_EQ(::mkfifo(hostPath("pipe").c_str(), 0600), 0);  // refused, not waited on
    EXPECT_EQ(pc::dosOpen(dosPath("pipe").c_str(), OpenAccess::Read, Translation::Binary), -1);
}

// Follows one file through its life, with the position traced after each step, and then checks the
// access modes and the truncation by a second create.
TEST_F(DosTest, CreateWriteSeekReadAndLength) {
    const std::string name = dosPath("data.bin");
    int handle = pc::dosCreate(name.c_str(), Translation::Binary);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(pc::dosWrite(handle, "hello world", 11), 11);
    EXPECT_EQ(pc::dosFileLength(handle), 11);
    // Position 6 is the "w" of "world". The read below asks for 16 bytes and gets the 5 that are
    // left.
    EXPECT_EQ(pc::dosSeek(handle, 6, SeekOrigin::Start), 6);
    char buffer[16] = {};
    EXPECT_EQ(pc::dosRead(handle, buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "world");
    // The three origins in turn: 11 - 5 = 6 from the end, 6 - 1 = 5 from the current position, and
    // 5 - 10 would lie before the start, which gives -1.
    EXPECT_EQ(pc::dosSeek(handle, -5, SeekOrigin::End), 6);
    EXPECT_EQ(pc::dosSeek(handle, -1, SeekOrigin::Current), 5);
    EXPECT_EQ(pc::dosSeek(handle, -10, SeekOrigin::Current), -1);
    EXPECT_TRUE(pc::dosClose(handle));
    // Once closed, the number is no longer a handle: a second close and a read both report
    // failure.
    EXPECT_FALSE(pc::dosClose(handle));
    EXPECT_EQ(pc::dosRead(handle, buffer, 1), -1);
    EXPECT_EQ(readHostFile("data.bin"), "hello world");

    // A read-only handle refuses writes, a write-only one refuses reads.
    handle = pc::dosOpen(name.c_str(), OpenAccess::Read, Translation::Binary);
    EXPECT_EQ(pc::dosWrite(handle, "x", 1), -1);
    pc::dosClose(handle);
    // Opening for writing does not truncate as dosCreate does, and it starts at position 0, so one
    // byte replaces the "h" and the rest stays.
    handle = pc::dosOpen(name.c_str(), OpenAccess::Write, Translation::Binary);
    EXPECT_EQ(pc::dosRead(handle, buffer, 1), -1);
    EXPECT_EQ(pc::dosWrite(handle, "J", 1), 1);  // overwrites in place
    pc::dosClose(handle);
    EXPECT_EQ(readHostFile("data.bin"), "Jello world");

    // Creating again truncates, also under another case of the same name.
    handle = pc::dosCreate(dosPath("DATA.BIN").c_str(), Translation::Binary);
    // The length is asked before anything is written, so 0 shows that the create itself emptied
    // the file.
    EXPECT_EQ(pc::dosFileLength(handle), 0);
    pc::dosClose(handle);
    EXPECT_EQ(readHostFile("data.bin"), "");
    // The capital name was resolved to the existing "data.bin", so the directory must not hold a
    // second file beside it.
    EXPECT_FALSE(std::filesystem::exists(hostPath("DATA.BIN")));

    // Creating makes the file but not its directory, and a drive other than C: has nowhere to put
    // one.
    EXPECT_EQ(pc::dosCreate(dosPath("missing\\x.bin").c_str(), Translation::Binary), -1);
    EXPECT_EQ(pc::dosCreate("D:\\x.bin", Translation::Binary), -1);
}

TEST_F(DosTest, CreateNewTakesOnlyAFreeNameAndNeverFollowsALink) {
    writeHostFile("target", "keep");
    writeHostFile("kavin.cfg", "old");
    // One link leads to a real file and the other to nothing. Following the first would overwrite
    // "target", and following the second would create "nowhere", so both are looked at after the
    // loop.
    ASSERT_EQ(::symlink(hostPath("target").c_str(), hostPath("planted").c_str()), 0);
    ASSERT_EQ(::symlink(hostPath("nowhere").c_str(), hostPath("dangling").c_str()), 0);
    std::filesystem::create_directory(hostPath("dir"));
    // Besides names taken by a file, in either case, by links and by a directory, the list has the
    // device names, which are taken in every directory and with an extension too.
    for (const char* taken : {"kavin.cfg", "KAVIN.CFG", "planted", "dangling", "dir", "mluv", "NUL.TXT"}) {
        EXPECT_EQ(pc::dosCreateNew(dosPath(taken).c_str(), Translation::Binary), -1) << taken;
    }
    EXPECT_EQ(readHostFile("target"), "keep");
    EXPECT_FALSE(std::filesystem::exists(hostPath("nowhere")));
    EXPECT_EQ(readHostFile("kavin.cfg"), "old");
    EXPECT_EQ(pc::dosCreateNew(dosPath("missing\\x").c_str(), Translation::Binary), -1);

    // In text mode the count returned is that of the program's bytes, 2, although three bytes
    // reach the file. Committing needs an open handle, so it comes before the close and fails
    // after it.
    const int handle = pc::dosCreateNew(dosPath("$KAVIN.CFG").c_str(), Translation::Text);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(pc::dosWrite(handle, "a\n", 2), 2);
    EXPECT_TRUE(pc::dosCommit(handle));
    EXPECT_TRUE(pc::dosClose(handle));
    EXPECT_EQ(readHostFile("$KAVIN.CFG"), "a\r\n");
    EXPECT_FALSE(pc::dosCommit(handle));

    // NUL has nothing to bring to the disk, and committing it counts as success, so a program need
    // not know that its output is a device.
    const int device = pc::dosOpen("NUL", OpenAccess::Write, Translation::Binary);
    EXPECT_TRUE(pc::dosCommit(device));
    pc::dosClose(device);
}

TEST_F(DosTest, HandlesAreSmallNumbersAndReused) {
    writeHostFile("a", "a");
    const int first = pc::dosOpen(dosPath("a").c_str(), OpenAccess::Read, Translation::Binary);
    const int second = pc::dosOpen(dosPath("a").c_str(), OpenAccess::Read, Translation::Binary);
    // DOS keeps handles 0 to 4 for the standard devices, so the first file gets 5. After 5 is
    // closed, the next open takes it again although 6 is still in use: the lowest free number
    // wins.
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, 6);
    pc::dosClose(first);
    EXPECT_EQ(pc::dosOpen(dosPath("a").c_str(), OpenAccess::Read, Translation::Binary), first);
}

TEST_F(DosTest, DeleteAndRename) {
    writeHostFile("kavin.cfg", "old");
    writeHostFile("kavin.new", "new");
    // The rename replaces an existing target, so a file can be written under a new name and then
    // put in place of the old one. Both names are matched ignoring case, and the result keeps the
    // target's real spelling, "kavin.cfg".
    EXPECT_TRUE(pc::dosRename(dosPath("KAVIN.NEW").c_str(), dosPath("KAVIN.CFG").c_str()));
    EXPECT_EQ(readHostFile("kavin.cfg"), "new");
    EXPECT_FALSE(std::filesystem::exists(hostPath("kavin.new")));
    // The source was moved away by the first rename, so there is nothing left to rename.
    EXPECT_FALSE(pc::dosRename(dosPath("kavin.new").c_str(), dosPath("other").c_str()));

    std::filesystem::create_directory(hostPath("dir"));
    // Directories are refused by both calls, whether as the thing deleted, as the source or as the
    // target.
    EXPECT_FALSE(pc::dosDelete(dosPath("dir").c_str()));
    EXPECT_FALSE(pc::dosRename(dosPath("dir").c_str(), dosPath("moved").c_str()));
    EXPECT_FALSE(pc::dosRename(dosPath("kavin.cfg").c_str(), dosPath("dir").c_str()));
    EXPECT_TRUE(pc::dosDelete(dosPath("Kavin.Cfg").c_str()));
    EXPECT_FALSE(std::filesystem::exists(hostPath("kavin.cfg")));
    EXPECT_FALSE(pc::dosDelete(dosPath("kavin.cfg").c_str()));
}

TEST_F(DosTest, CreateNewRefusesEveryNameThatIsTaken) {
    // The name is free here, so the create succeeds. The same name then heads the list of taken
    // ones below, which shows that a successful create takes it.
    const int handle = pc::dosCreateNew(dosPath("$KVD1.TMP").c_str(), Translation::Binary);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(pc::dosWrite(handle, "fresh", 5), 5);
    EXPECT_TRUE(pc::dosCommit(handle));
    EXPECT_TRUE(pc::dosClose(handle));
    EXPECT_EQ(readHostFile("$KVD1.TMP"), "fresh");

    // A link planted under the name, pointing at a file or at nothing, is never written
    // through; nor is an existing file, whatever the case of its name.
    writeHostFile("victim", "precious");
    std::filesystem::create_symlink(hostPath("victim"), hostPath("link.tmp"));
    std::filesystem::create_symlink(hostPath("nowhere"), hostPath("dangling.tmp"));
    std::filesystem::create_directory(hostPath("dir.tmp"));
    // "missing\x.tmp" is the odd one out: the name is free, but its directory does not exist. The
    // other names are held by a file, a link, a directory or a device.
    for (const char* name : {"$KVD1.TMP", "$kvd1.tmp", "link.tmp", "dangling.tmp", "dir.tmp",
                             "MLUV", "nul.tmp", "missing\\x.tmp"}) {
        EXPECT_EQ(pc::dosCreateNew(dosPath(name).c_str(), Translation::Binary), -1) << name;
    }
    EXPECT_EQ(readHostFile("$KVD1.TMP"), "fresh");
    EXPECT_EQ(readHostFile("victim"), "precious");
    // A create that followed the dangling link would have made this file.
    EXPECT_FALSE(std::filesystem::exists(hostPath("nowhere")));
}

// Three of five bytes fit, so the write reports 3 and the file keeps exactly those. The short
// write does not spoil the handle, which can still be committed and closed.
TEST_F(DosTest, CreateNewWritesWithinTheDiskSpaceAndCommits) {
    const int handle = pc::dosCreateNew(dosPath("new.bin").c_str(), Translation::Binary);
    machine.machine->dos.setDiskSpace(3);
    EXPECT_EQ(pc::dosWrite(handle, "abcde", 5), 3);
    // A negative value lifts the limit again.
    machine.machine->dos.setDiskSpace(-1);
    EXPECT_TRUE(pc::dosCommit(handle));
    pc::dosClose(handle);
    EXPECT_EQ(readHostFile("new.bin"), "abc");
    EXPECT_FALSE(pc::dosCommit(handle));  // closed

    const int device = pc::dosOpen("NUL", OpenAccess::Write, Translation::Binary);
    EXPECT_TRUE(pc::dosCommit(device));
    pc::dosClose(device);
}

TEST_F(DosTest, TextReadingTurnsCrLfIntoLfAndEndsAtCtrlZ) {
    // With 4095 letters the CR is at offset 4095 and the next byte at 4096, so a read of 4096
    // bytes would end between the two, and the CR has to be remembered until the next one.
    const std::string longLine(4095, 'x');
    struct Case {
        std::string file;
        std::size_t pieceSize;
        std::string read;
    };
    // With pieces of one byte, a CR cannot be given before the next byte is known, and returning 0
    // for it would look like the end. So "\r\r\n\r" gives CR, since another CR follows, then LF
    // for the pair, then the last CR because the file ends. Ctrl-Z ends the text and is not given
    // itself. The literal is split after \x1A because "c" and "d" would otherwise count as
    // hexadecimal digits.
    const Case cases[] = {
        {"a\r\nb\r\n", 128, "a\nb\n"},
        {"a\r\nb\r\n", 1, "a\nb\n"},  // every CR at the end of a piece
        {"a\rb\r", 1, "a\rb\r"},      // a CR alone stays, also at the end of the file
        {"\r\r\n\r", 1, "\r\n\r"},
        {"\r\r\n\r", 2, "\r\n\r"},
        {longLine + "\r\ny", 10000, longLine + "\ny"},  // the pair across a host read
        {longLine + "\r\r\n", 10000, longLine + "\r\n"},
        {"ab\x1A" "cd", 128, "ab"},
        {"ab\r\x1A\r\n", 1, "ab\r"},
        {"\x1A", 128, ""},
    };
    for (const Case& c : cases) {
        writeHostFile("text.txt", c.file);
        const int handle = pc::dosOpen(dosPath("text.txt").c_str(), OpenAccess::Read, Translation::Text);
        ASSERT_GE(handle, 0);
        // PrintToString escapes the control characters, so a failing case can be told from the
        // others in the message.
        EXPECT_EQ(readInPieces(handle, c.pieceSize), c.read) << testing::PrintToString(c.file);
        pc::dosClose(handle);
    }
}

// The file has "ab" at 0 and 1, Ctrl-Z at 2 and "cd" at 3 and 4. Reading stops on the Ctrl-Z and
// not behind it, so repeated reads keep giving 0.
TEST_F(DosTest, TextReadingStaysAtCtrlZ) {
    writeHostFile("text.txt", "ab\x1A" "cd");
    const int handle = pc::dosOpen(dosPath("text.txt").c_str(), OpenAccess::Read, Translation::Text);
    char buffer[8];
    EXPECT_EQ(pc::dosRead(handle, buffer, sizeof buffer), 2);
    EXPECT_EQ(pc::dosRead(handle, buffer, sizeof buffer), 0);
    // A move by zero asks for the position, which counts the bytes of the file and not those given
    // to the program.
    EXPECT_EQ(pc::dosSeek(handle, 0, SeekOrigin::Current), 2);
    EXPECT_EQ(pc::dosSeek(handle, 3, SeekOrigin::Start), 3);
    EXPECT_EQ(pc::dosRead(handle, buffer, sizeof buffer), 2);  // past it, the bytes are there
    pc::dosClose(handle);
}

TEST_F(DosTest, TextWritingTurnsLfIntoCrLf) {
    const int handle = pc::dosCreate(dosPath("out.cfg").c_str(), Translation::Text);
    // The count is that of the program's nine bytes. The three line ends grow by a CR each, so the
    // file has twelve.
    EXPECT_EQ(pc::dosWrite(handle, "[a]\nb=1\n\n", 9), 9);
    pc::dosClose(handle);
    EXPECT_EQ(readHostFile("out.cfg"), "[a]\r\nb=1\r\n\r\n");
}

// A full disk is no error in DOS: the write succeeds with a smaller count, down to 0, and the
// program has to compare it with what it asked for.
TEST_F(DosTest, AFullDiskMakesWritesFallShort) {
    int handle = pc::dosCreate(dosPath("full.bin").c_str(), Translation::Binary);
    // Five more bytes may be written from here on. The first write uses them up, so the second
    // gets 0 and not -1.
    machine.machine->dos.setDiskSpace(5);
    EXPECT_EQ(pc::dosWrite(handle, "0123456789", 10), 5);
    EXPECT_EQ(pc::dosWrite(handle, "x", 1), 0);
    machine.machine->dos.setDiskSpace(-1);
    EXPECT_EQ(pc::dosWrite(handle, "ab", 2), 2);
    pc::dosClose(handle);
    EXPECT_EQ(readHostFile("full.bin"), "01234ab");

    // In text mode only whole translated bytes count: "a\n" takes three bytes.
    handle = pc::dosCreate(dosPath("full.txt").c_str(), Translation::Text);
    machine.machine->dos.setDiskSpace(4);
    // "a" takes one byte, its line end two and "b" one, which fills the four. The last line end
    // would need two more, so three of the program's four bytes were taken.
    EXPECT_EQ(pc::dosWrite(handle, "a\nb\n", 4), 3);
    pc::dosClose(handle);
    EXPECT_EQ(readHostFile("full.txt"), "a\r\nb");
}

// The name stands for a device in any case, with any extension and in any directory, even one that
// does not exist. What is written to it goes to the fake host's speech text and not to a file.
TEST_F(DosTest, MluvReachesTheHostSpeechDevice) {
    machine.peripherals.speechAvailable = true;
    for (const char* name : {"mluv", "MLUV", "Mluv.txt", "C:\\nowhere\\MLUV"}) {
        const int handle = pc::dosOpen(name, OpenAccess::Write, Translation::Binary);
        ASSERT_GE(handle, 0) << name;
        EXPECT_TRUE(pc::dosClose(handle));
    }
    int handle = pc::dosOpen("MLUV", OpenAccess::Write, Translation::Binary);
    // Twelve bytes, because "ý" is a single byte in the code page. The text reaches the voice as
    // Kamenicky, and in binary mode the LF stays alone.
    EXPECT_EQ(pc::dosWrite(handle, "Dobrý den\n. "_kam, 12), 12);
    pc::dosClose(handle);
    // Creating opens the device just as opening does. The handle is in text mode, so translation
    // applies to devices too and the voice gets "a\r\n".
    handle = pc::dosCreate("mluv", Translation::Text);
    EXPECT_EQ(pc::dosWrite(handle, "a\n", 2), 2);
    pc::dosClose(handle);
    EXPECT_EQ(machine.peripherals.speech, std::string("Dobrý den\n. "_kam) + "a\r\n");
    EXPECT_FALSE(pc::dosDelete("MLUV"));

    machine.peripherals.speechAvailable = false;
    // Without a voice on the host the name stays reserved: both calls fail instead of making an
    // ordinary file called "mluv".
    EXPECT_EQ(pc::dosOpen("mluv", OpenAccess::Write, Translation::Text), -1);
    EXPECT_EQ(pc::dosCreate("MLUV", Translation::Binary), -1);
}

// Readiness follows the host's speaking flag and not the handle's own writes: nothing is written
// here, yet the device is busy as soon as the flag is set.
TEST_F(DosTest, TheOutputStatusOfMluvIsBusyWhileTheVoiceSpeaks) {
    machine.peripherals.speechAvailable = true;
    const int speech = pc::dosOpen("MLUV", OpenAccess::Write, Translation::Binary);
    writeHostFile("a.txt", "a");
    const std::string path = dosDirectory + "\\a.txt";
    const int file = pc::dosOpen(path.c_str(), OpenAccess::Read, Translation::Binary);
    ASSERT_GE(speech, 0);
    ASSERT_GE(file, 0);
    EXPECT_TRUE(pc::dosOutputReady(speech));

    machine.peripherals.speechSpeaking = true;
    // A program that asks until the voice is done waits like one that polls for a key:
    // the second question with nothing else in between lets the host sleep.
    const int idlesBefore = machine.host.idles;
    EXPECT_FALSE(pc::dosOutputReady(speech));
    EXPECT_FALSE(pc::dosOutputReady(speech));
    EXPECT_GT(machine.host.idles, idlesBefore);
    // Files, other devices and handles that are not open have nothing to wait for.
    const int nul = pc::dosOpen("NUL", OpenAccess::Write, Translation::Binary);
    // Handles that are not open count as ready as well, so a loop that waits for readiness ends
    // even when it is given a wrong number.
    for (const int handle : {file, nul, 99, -1}) EXPECT_TRUE(pc::dosOutputReady(handle)) << handle;

    machine.peripherals.speechSpeaking = false;
    EXPECT_TRUE(pc::dosOutputReady(speech));
}

// The answer has 13 bytes, with the lowest byte first in its numbers: the bytes written through
// this handle, the position of the word being said, one byte for whether the voice tells words,
// and the position where it was cut off. FFFFFFFFh stands for no position. Positions count this
// handle's own bytes.
TEST_F(DosTest, TheControlDataOfMluvTellWhichOfItsBytesTheVoiceSays) {
    machine.peripherals.speechAvailable = true;
    const int other = pc::dosOpen("MLUV", OpenAccess::Write, Translation::Binary);
    const int speech = pc::dosOpen("mluv", OpenAccess::Write, Translation::Binary);
    ASSERT_GE(speech, 0);
    // Both handles feed one stream, "Ahoj. Dobry den. ", in which the second handle's bytes begin
    // at 6. This offset is what the device has to take away from the host's positions.
    EXPECT_EQ(pc::dosWrite(other, "Ahoj. ", 6), 6);
    EXPECT_EQ(pc::dosWrite(speech, "Dobry den. ", 11), 11);
    // The buffer is three bytes longer than the data, so an answer of the wrong length changes the
    // size of the result. A failure becomes an empty vector.
    const auto controlData = [&](int handle) {
        std::vector<std::uint8_t> data(pc::SpeechControlDataSize + 3, 0xEE);
        const long given = pc::dosIoctlRead(handle, data.data(), data.size());
        data.resize(static_cast<std::size_t>(std::max(given, 0L)));
        return data;
    };
    // A voice that cannot tell: the count, no word, no telling, and no cut.
    EXPECT_EQ(controlData(speech), (std::vector<std::uint8_t>{11, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0,
                                                              0xFF, 0xFF, 0xFF, 0xFF}));
    // One that tells, at "den" of this handle's bytes, and at a word of the other's; and
    // where a key cut it off, at "Dobry" here and then in the other's bytes.
    machine.peripherals.speechTellsWords = true;
    // "den" is at 12 of the whole stream, so at 12 - 6 = 6 of this handle's bytes. "Dobry" is at 6
    // and so at 0, which shows that 0 is a real position and differs from none.
    machine.peripherals.speechWordAt = machine.peripherals.speech.find("den");
    machine.peripherals.speechCutAt = machine.peripherals.speech.find("Dobry");
    EXPECT_EQ(controlData(speech), (std::vector<std::uint8_t>{11, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0, 0}));
    // Position 0 of the stream lies in "Ahoj.", written through the other handle, so both
    // positions become none. The telling byte stays 1, since the voice can still tell.
    machine.peripherals.speechWordAt = 0;
    machine.peripherals.speechCutAt = 0;
    EXPECT_EQ(controlData(speech), (std::vector<std::uint8_t>{11, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1,
                                                              0xFF, 0xFF, 0xFF, 0xFF}));
    // A short buffer takes the beginning; files, NUL and closed handles have none.
    std::uint8_t two[2] = {};
    EXPECT_EQ(pc::dosIoctlRead(speech, two, sizeof two), 2);
    EXPECT_EQ(two[0], 11);
    writeHostFile("a.txt", "a");
    const int file =
        pc::dosOpen((dosDirectory + "\\a.txt").c_str(), OpenAccess::Read, Translation::Binary);
    const int nul = pc::dosOpen("NUL", OpenAccess::Write, Translation::Binary);
    for (const int handle : {file, nul, 99})
        EXPECT_EQ(pc::dosIoctlRead(handle, two, sizeof two), -1) << handle;
}

// The rate and the voice go to the device as control data, a function byte first; the
// device's list of voices comes through the generic IOCTL.
TEST_F(DosTest, MluvTakesItsRateAndVoiceAsControlDataAndListsItsVoices) {
    machine.peripherals.speechAvailable = true;
    const int speech = pc::dosOpen("MLUV", OpenAccess::Write, Translation::Binary);
    ASSERT_GE(speech, 0);
    // Success gives the number of bytes taken, function byte included, and failure gives a DOS
    // error code with a minus sign. The vector is taken by value so that calls can pass a braced
    // list.
    const auto control = [&](std::vector<std::uint8_t> data) {
        return pc::dosIoctlWrite(speech, data.data(), data.size());
    };
    // Six bytes come first, so that the changes recorded below carry a position in the text, 6,
    // and not merely 0.
    EXPECT_EQ(pc::dosWrite(speech, "Ahoj. ", 6), 6);
    // 150 % after the greeting, then the voice's own rate; out of range, refused.
    EXPECT_EQ(control({pc::SpeechSetRate, 150, 0}), 3);
    EXPECT_EQ(control({pc::SpeechSetRate, 0, 0}), 3);
    // The nearest values on both sides of the range and the largest that two bytes can hold. They
    // are split by hand in the order the device reads them.
    for (const int refused : {pc::SlowestSpeechRate - 1, pc::FastestSpeechRate + 1, 0xFFFF}) {
        EXPECT_EQ(control({pc::SpeechSetRate, std::uint8_t(refused & 0xFF), std::uint8_t(refused >> 8)}),
                  -pc::DosInvalidData)
            << refused;
    }
    // The high byte is missing, so the data are refused instead of being filled up with a zero.
    EXPECT_EQ(control({pc::SpeechSetRate, 150}), -pc::DosInvalidData);
    // Two entries, both at position 6: the refused requests left no trace at the host.
    EXPECT_EQ(machine.peripherals.speechRates, (std::vector<std::pair<std::size_t, int>>{{6, 150}, {6, 0}}));

    // A voice of the list, the engine's own, and one the voice does not have.
    EXPECT_EQ(control({pc::SpeechSetVoice, 'C', 'z', 'e', 'c', 'h', '+', 'f', '1'}), 9);
    EXPECT_EQ(control({pc::SpeechSetVoice}), 1);
    EXPECT_EQ(control({pc::SpeechSetVoice, 'X'}), -pc::DosInvalidData);
    EXPECT_EQ(machine.peripherals.speechVoiceChoices,
              (std::vector<std::pair<std::size_t, std::string>>{{6, "Czech+f1"}, {6, ""}}));
    // An unknown function and data without a function byte give the error for a bad function,
    // unlike the data error for a bad rate or voice.
    EXPECT_EQ(control({0x7F}), -pc::DosInvalidFunction);
    EXPECT_EQ(control({}), -pc::DosInvalidFunction);

    // The list: names ended by zero, a zero after the last; only whole names fit.
    char list[32];
    // "Czech" takes 6 bytes with its zero, "Czech+f1" takes 9, and the closing zero makes 16.
    EXPECT_EQ(pc::dosGenericIoctl(speech, pc::SpeechIoctlCategory, pc::SpeechQueryVoices, list, sizeof list), 16);
    // The length is given because the text has zeros inside, at which a plain C string would end.
    EXPECT_EQ(std::string(list, 16), std::string("Czech\0Czech+f1\0\0", 16));
    // In ten bytes the first name and the closing zero fit, 6 + 1 = 7. The second name would need
    // 16 in all, so it is left out whole.
    EXPECT_EQ(pc::dosGenericIoctl(speech, pc::SpeechIoctlCategory, pc::SpeechQueryVoices, list, 10), 7);
    EXPECT_EQ(pc::dosGenericIoctl(speech, pc::SpeechIoctlCategory, 0x40, list, sizeof list),
              -pc::DosInvalidFunction);

    // A device without a voice (a file) has nothing to change and no voices; files and
    // closed handles have no control data at all.
    machine.peripherals.speechVoiceChanges = false;
    EXPECT_EQ(control({pc::SpeechSetRate, 150, 0}), -pc::DosInvalidFunction);
    EXPECT_EQ(control({pc::SpeechSetVoice}), -pc::DosInvalidFunction);
    // An empty list is still a valid one: just the closing zero, so the length is 1 and not an
    // error.
    EXPECT_EQ(pc::dosGenericIoctl(speech, pc::SpeechIoctlCategory, pc::SpeechQueryVoices, list, sizeof list), 1);
    const int nul = pc::dosOpen("NUL", OpenAccess::Write, Translation::Binary);
    const std::uint8_t rate[] = {pc::SpeechSetRate, 100, 0};
    // An open device without control data gives the same error as a number that is not open, which
    // differs from the bad function error of a speech device that cannot change.
    for (const int handle : {nul, 99}) {
        EXPECT_EQ(pc::dosIoctlWrite(handle, rate, sizeof rate), -pc::DosInvalidHandle) << handle;
        EXPECT_EQ(pc::dosGenericIoctl(handle, pc::SpeechIoctlCategory, pc::SpeechQueryVoices, list, sizeof list),
                  -pc::DosInvalidHandle);
    }
}

// A write reports all its bytes as taken, so a program does not mistake NUL for a full disk, and a
// read gives 0 at once, the end of a file.
TEST_F(DosTest, NulTakesEverythingAndGivesNothing) {
    const int handle = pc::dosOpen("NUL", OpenAccess::ReadWrite, Translation::Binary);
    ASSERT_GE(handle, 0);
    char buffer[4];
    EXPECT_EQ(pc::dosWrite(handle, "abc", 3), 3);
    EXPECT_EQ(pc::dosRead(handle, buffer, sizeof buffer), 0);
    EXPECT_TRUE(pc::dosClose(handle));
}

// Every entry that a search lists, as names.
std::vector<std::string> findAll(const std::string& pattern, std::uint8_t attributes = 0) {
    // The same FindData goes into each call, since it carries the search from one step to the next
    // as well as the entry found. A search that matches nothing gives an empty list.
    std::vector<std::string> names;
    pc::FindData found;
    for (bool more = pc::dosFindFirst(pattern.c_str(), attributes, found); more;
         more = pc::dosFindNext(found)) {
        names.emplace_back(found.name);
    }
    // EXPECT is used because an ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(found.searchId, -1);  // a spent search ends by itself
    return names;
}

class DosFindTest : public DosTest {
protected:
    // Adds files chosen for how DOS shows them: names that fit eight and three characters, longer
    // ones, one without an extension, a hidden one and one with a character outside the code page.
    void SetUp() override {
        // Must come first, since the directory in which the files are made does not exist before
        // it.
        DosTest::SetUp();
        // Each of these files is five bytes long, which the size check of a later test relies on.
        // "abcdefghi.kvd" is just one letter too long for a short name.
        for (const char* name : {"letter.kvd", "Zeta.KVD", "b.kvd", "$TMP1.KVD", "my long name.kvd",
                                 "notes.txt", ".hidden.kvd", "README", "abcdefghi.kvd", "€uro.kvd"}) {
            writeHostFile(name, "12345");
        }
        writeHostFile(codepage::kamenickyToUtf8("čtení.kvd"_kam), "");
        std::filesystem::create_directory(hostPath("sub.kvd"));
    }
};

TEST_F(DosFindTest, ListsOrdinaryFilesSortedWithShortNamesInCapitals) {
    // The order is that of the bytes in the host names and not of the names shown: "Zeta.KVD"
    // comes before "abcdefghi.kvd" because "Z" is smaller than "a", and "b.kvd" follows although
    // it is shown as "B.KVD". Names that do not fit eight and three keep their own case.
    const std::vector<std::string> expected = {
        "$TMP1.KVD", "ZETA.KVD", "abcdefghi.kvd", "B.KVD", "LETTER.KVD", "my long name.kvd",
        "ČTENÍ.KVD"_kam,
        "_URO.KVD",  // "€uro.kvd" under a stand-in, in the place of its host name; "sub.kvd" is a directory
    };
    EXPECT_EQ(findAll(dosPath("*.KVD")), expected);
    EXPECT_EQ(findAll(dosPath("*.kvd")), expected);
}

// The attributes widen a search and do not restrict it: ordinary files are listed whatever is
// asked for, directories and hidden names only on request.
TEST_F(DosFindTest, AttributesAddDirectoriesAndHiddenNames) {
    const std::vector<std::string> withDirectories = findAll(dosPath("*.kvd"), pc::attribute::Directory);
    EXPECT_NE(std::find(withDirectories.begin(), withDirectories.end(), "SUB.KVD"), withDirectories.end());
    EXPECT_EQ(std::count(withDirectories.begin(), withDirectories.end(), ".hidden.kvd"), 0);
    // A leading full stop is what hides a file here. The name has an empty part before its first
    // full stop, so it is shown in its own case and not in capitals.
    const std::vector<std::string> withHidden = findAll(dosPath("*.kvd"), pc::attribute::Hidden);
    EXPECT_EQ(withHidden.at(1), ".hidden.kvd");  // after "$TMP1.KVD" in byte order

    pc::FindData found;
    ASSERT_TRUE(pc::dosFindFirst(dosPath("sub.*").c_str(), pc::attribute::Directory, found));
    EXPECT_EQ(found.attributes & pc::attribute::Directory, pc::attribute::Directory);
    // An exact name works as a pattern too. The attributes are 0 for an ordinary writable file,
    // and the size is that of the five bytes from the setup.
    ASSERT_TRUE(pc::dosFindFirst(dosPath("letter.kvd").c_str(), 0, found));
    EXPECT_EQ(found.size, 5u);
    EXPECT_EQ(found.attributes, 0);
    // A search ends by itself only when a step finds nothing more, so one that stops at its first
    // match is closed by hand.
    pc::dosFindClose(found);
}

// The part before the full stop and the extension are compared one by one, each as a whole. The
// files that "*.*" leaves out are the hidden one and the directory, since findAll asks for no
// attributes by default.
TEST_F(DosFindTest, NameAndExtensionMatchSeparately) {
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    };
    // A "?" matches one character or, at the end of a part, none: six of them take "B" and
    // "LETTER" but not the nine letters of "abcdefghi". "*.*" also lists README, which has no
    // extension, while "N*.T" finds nothing, because "T" is not the whole of "TXT".
    const Case cases[] = {
        {"*", {"README"}},  // no full stop: names without an extension
        {"*.*", {"$TMP1.KVD", "README", "ZETA.KVD", "abcdefghi.kvd", "B.KVD", "LETTER.KVD",
                 "my long name.kvd", "NOTES.TXT", "ČTENÍ.KVD"_kam, "_URO.KVD"}},
        {"?.KVD", {"B.KVD"}},
        {"??????.KVD", {"$TMP1.KVD", "ZETA.KVD", "B.KVD", "LETTER.KVD", "ČTENÍ.KVD"_kam, "_URO.KVD"}},  // `?` also at the end
        {"L*R.K?D", {"LETTER.KVD"}},
        {"N*.T", {}},
        {"*.TX?", {"NOTES.TXT"}},
        {"Č*.*"_kam, {"ČTENÍ.KVD"_kam}},
        {"letter.kvd", {"LETTER.KVD"}},
    };
    for (const Case& c : cases) EXPECT_EQ(findAll(dosPath(c.pattern)), c.names) << c.pattern;
}

TEST_F(DosFindTest, RelativePatternsAndFailures) {
    ASSERT_TRUE(pc::dosChangeDirectory(dosDirectory.c_str()));
    // Patterns without a drive are looked up in the machine's current directory, with or without
    // ".\" in front.
    EXPECT_EQ(findAll(".\\B.*"), std::vector<std::string>{"B.KVD"});
    EXPECT_EQ(findAll("b.kvd"), std::vector<std::string>{"B.KVD"});

    pc::FindData found;
    // No match, a missing directory, another drive and a path without a pattern all fail alike,
    // and no search stays open after them.
    EXPECT_FALSE(pc::dosFindFirst(dosPath("*.xyz").c_str(), 0, found));
    EXPECT_FALSE(pc::dosFindFirst(dosPath("missing\\*.*").c_str(), 0, found));
    EXPECT_FALSE(pc::dosFindFirst("D:\\*.*", 0, found));
    EXPECT_FALSE(pc::dosFindFirst(dosPath("").c_str(), 0, found));
    EXPECT_EQ(found.searchId, -1);

    // A search given up early is ended by dosFindClose.
    ASSERT_TRUE(pc::dosFindFirst(dosPath("*.kvd").c_str(), 0, found));
    pc::dosFindClose(found);
    EXPECT_EQ(found.searchId, -1);
    // A closed search gives nothing more, though the pattern has further matches.
    EXPECT_FALSE(pc::dosFindNext(found));
}

// Names that the code page cannot spell: a Polish home directory, a file named by a word
// processor with an en dash, one with a backslash, one that is no UTF-8. DOS sees each under
// a stand-in it can spell, which reaches the real entry again, for opening, creating and
// listing; a stand-in that a real name holds already gets a number.
TEST_F(DosTest, NamesTheCodePageLacksHaveStandInsThatReachTheRealEntries) {
    // Ł, ź and the en dash are missing from the code page and become L, z and a hyphen. The ó is
    // in it and stays, which gives "Lódz - doma".
    const std::string home = "Łódź – doma";
    std::filesystem::create_directory(hostPath(home));
    writeHostFile(home + "/dopis – kopie.txt", "copy");
    writeHostFile(home + "/Lódz.txt", "real");
    writeHostFile(home + "/Łódz.txt", "polish");
    // A backslash inside a host name would be read as a separator by DOS, so it is shown as an
    // underscore, as is the byte that is no UTF-8.
    writeHostFile(home + "/a\\b", "backslash");
    writeHostFile(home + "/bad\xFF.txt", "not utf-8");

    const std::string dosHome = dosPath("Lódz - doma"_kam);
    struct Case {
        std::string dos;
        const char* contents;
    };
    const Case cases[] = {
        {dosHome + "\\dopis - kopie.txt", "copy"},
        {dosHome + "\\DOPIS - KOPIE.TXT", "copy"},
        {dosHome + "\\Lódz.txt"_kam, "real"},
        {dosHome + "\\Lódz~1.txt"_kam, "polish"},
        {dosHome + "\\a_b", "backslash"},
        {dosHome + "\\bad_.txt", "not utf-8"},
    };
    for (const Case& c : cases) {
        const int handle = pc::dosOpen(c.dos.c_str(), OpenAccess::Read, Translation::Binary);
        ASSERT_GE(handle, 0) << c.dos;
        EXPECT_EQ(readInPieces(handle, 64), c.contents) << c.dos;
        pc::dosClose(handle);
    }
    // Sorted by the host names again, so the file whose name begins with Ł comes last although it
    // is shown with an L. The first four bytes that decide are "L", "a", "b" and "d".
    EXPECT_EQ(findAll(dosHome + "\\*.*"),
              (std::vector<std::string>{"LÓDZ.TXT"_kam, "A_B", "BAD_.TXT", "dopis - kopie.txt", "LÓDZ~1.TXT"_kam}));

    // What is made under the stand-in goes into the real directory; the program's own
    // directory and the current one are shown by their stand-ins.
    const int made = pc::dosCreate((dosHome + "\\DOPIS.KVD").c_str(), Translation::Binary);
    ASSERT_GE(made, 0);
    pc::dosClose(made);
    EXPECT_TRUE(std::filesystem::exists(hostPath(home + "/DOPIS.KVD")));
    EXPECT_EQ(pc::dosPathOfHost(hostPath(home + "/dopis – kopie.txt")), dosHome + "\\dopis - kopie.txt");
    ASSERT_TRUE(pc::dosChangeDirectory(dosHome.c_str()));
    std::string current;
    ASSERT_TRUE(pc::dosGetCurrentDirectory(0, current));
    EXPECT_EQ("C:\\" + current, dosHome);
    pc::MachineOptions options;
    options.programPath = hostPath(home + "/kavin");
    test::TestMachine installed(options);
    EXPECT_EQ(pc::dosProgramPath(), dosHome + "\\kavin");
}

// Older versions wrote such paths with a question mark for every character that the code
// page lacks; settings that hold them still reach the directory.
TEST_F(DosTest, PathsWrittenWithQuestionMarksForTheMissingLettersStillResolve) {
    // Written the old way, Ł, ź and the en dash are three question marks, while ó is spelled out.
    // The file name after it is given in capitals, so both kinds of loose matching work in one
    // path.
    std::filesystem::create_directory(hostPath("Łódź – doma"));
    writeHostFile("Łódź – doma/x.txt", "x");
    // Would match "?odz.txt" if the question mark were a wildcard. Since "L" is in the code page,
    // it must not.
    writeHostFile("Lodz.txt", "other");
    const int handle = pc::dosOpen(dosPath("?ód? ? doma\\X.TXT"_kam).c_str(), OpenAccess::Read, Translation::Binary);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(readInPieces(handle, 8), "x");
    pc::dosClose(handle);
    // A question mark stands only for a character that the code page lacks.
    EXPECT_EQ(pc::dosOpen(dosPath("?odz.txt").c_str(), OpenAccess::Read, Translation::Binary), -1);
}

// Programs that share a directory each hold a number there, the lowest that none of the
// others holds, until they end; one of them may hold the directory alone for a moment.
// The other program here is a second machine of this process, as a second kavin would be.
TEST_F(DosTest, ClaimsKeepProgramsThatShareADirectoryApart) {
    unsigned first = 0;
    // The result is a handle and the number comes back through the reference. With no other
    // program in the directory, the number is 1.
    const int claim = pc::dosClaimDirectory(dosDirectory.c_str(), first);
    ASSERT_GE(claim, 0);
    EXPECT_EQ(first, 1u);
    unsigned same = 0;
    // Another spelling of the same directory. The claim is found by the directory meant and not by
    // the text, so the program gets its first claim and number back instead of taking a second.
    EXPECT_EQ(pc::dosClaimDirectory((dosDirectory + "\\sub\\..\\").c_str(), same), claim);
    EXPECT_EQ(same, 1u);
    {
        // From here the second machine is the current one, so the calls below are made as the
        // other program until a MachineScope says otherwise.
        test::TestMachine other;
        unsigned second = 0;
        const int otherClaim = pc::dosClaimDirectory(dosDirectory.c_str(), second);
        ASSERT_GE(otherClaim, 0);
        EXPECT_EQ(second, 2u);
        // The question is about others: number 1 belongs to the first program, 2 is the asker's
        // own and 3 is free, so only the first gives true.
        EXPECT_TRUE(pc::dosClaimedByOther(otherClaim, 1));
        EXPECT_FALSE(pc::dosClaimedByOther(otherClaim, 2));
        EXPECT_FALSE(pc::dosClaimedByOther(otherClaim, 3));
        ASSERT_TRUE(pc::dosHoldDirectory(otherClaim));
        {
            // Makes the first machine current for this block alone. At its end the other is
            // current again, which matters because the release below has to come from the program
            // that holds the directory.
            const pc::MachineScope back(*machine.machine);
            EXPECT_TRUE(pc::dosClaimedByOther(claim, 2));
            EXPECT_FALSE(pc::dosHoldDirectory(claim));  // after a second's wait
        }
        pc::dosReleaseDirectory(otherClaim);
        // With the other's hold released, the first program gets the directory at once. This scope
        // is declared after the other machine, so it is undone before that machine is destroyed.
        const pc::MachineScope back(*machine.machine);
        EXPECT_TRUE(pc::dosHoldDirectory(claim));
        pc::dosReleaseDirectory(claim);
    }
    // The other program has ended, and its number is free again.
    EXPECT_FALSE(pc::dosClaimedByOther(claim, 2));
    // A claim is closed like a file but takes no data.
    EXPECT_EQ(pc::dosWrite(claim, "x", 1), -1);
    EXPECT_TRUE(pc::dosClose(claim));
    // Claiming does not create the directory.
    EXPECT_EQ(pc::dosClaimDirectory(dosPath("missing").c_str(), first), -1);
}

// Read-only is what the file's mode and owner say, for root too, who could write it.
TEST_F(DosTest, ReadOnlyIsWhatTheFileSaysAlsoForRoot) {
    // Its mode lets the owner write and the test's user owns it, so it is not read-only. The file
    // beside it is readable by everyone and writable by nobody.
    writeHostFile("mine", "x");
    writeHostFile("kept", "x");
    std::filesystem::permissions(hostPath("kept"), std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::group_read |
                                                       std::filesystem::perms::others_read);
    std::filesystem::create_directory(hostPath("dir"));
    // Starts with every bit set, so an attribute byte that the call left unwritten would not pass
    // for 0.
    std::uint8_t attributes = 0xFF;
    ASSERT_TRUE(pc::dosGetAttributes(dosPath("MINE").c_str(), attributes));
    EXPECT_EQ(attributes, 0);
    ASSERT_TRUE(pc::dosGetAttributes(dosPath("kept").c_str(), attributes));
    EXPECT_EQ(attributes, pc::attribute::ReadOnly);
    ASSERT_TRUE(pc::dosGetAttributes(dosPath("dir").c_str(), attributes));
    EXPECT_EQ(attributes & pc::attribute::Directory, pc::attribute::Directory);
    EXPECT_FALSE(pc::dosGetAttributes(dosPath("missing").c_str(), attributes));
    pc::FindData found;
    // A search must report the same attribute as the direct question. Read-only files are listed
    // without being asked for, unlike hidden ones.
    ASSERT_TRUE(pc::dosFindFirst(dosPath("kept").c_str(), 0, found));
    EXPECT_EQ(found.attributes, pc::attribute::ReadOnly);
    pc::dosFindClose(found);

    // Giving a file to another user needs root, so the last check is left out for everyone else.
    if (::geteuid() != 0) return;
    // Another user's file, however writable its mode.
    ASSERT_EQ(::chown(hostPath("mine").c_str(), 4242, 4242), 0);
    ASSERT_TRUE(pc::dosGetAttributes(dosPath("mine").c_str(), attributes));
    EXPECT_EQ(attributes, pc::attribute::ReadOnly);
}

// The text screen as 25 lines without their trailing blanks.
std::vector<std::string> screenLines(pc::Machine& machine) {
    // A cell is two bytes, the character and then its colours, so the character of row 1, column 0
    // is at 2 * 80 = 160. The lines stay in Kamenicky bytes.
    const std::uint8_t* cells = machine.vga.textCells();
    std::vector<std::string> lines;
    for (int row = 0; row < 25; ++row) {
        std::string line;
        for (int column = 0; column < 80; ++column) line += static_cast<char>(cells[2 * (row * 80 + column)]);
        // On a blank line nothing is found and the result is npos. Adding 1 wraps it to 0, so the
        // whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    return lines;
}

// Reads the cursor from the CRT controller of the current machine: registers 0Eh and 0Fh hold the
// high and the low byte. The result is a cell number, row * 80 + column, so row 1, column 2 is 82.
int cursorCell() {
    pc::outByte(0x3D4, 0x0E);
    const int high = pc::inByte(0x3D5);
    pc::outByte(0x3D4, 0x0F);
    return (high << 8) | pc::inByte(0x3D5);
}

TEST(DosConsole, WritesToStandardErrorAndTheTextScreen) {
    test::TestMachine machine;
    pc::int10SetMode(0x03);
    const std::string text = "Chyba!\nStiskněte\tklávesu"_kam;
    // The capture must begin before the write, because standard error is the second place where
    // the text goes.
    testing::internal::CaptureStderr();
    pc::consoleWrite(text.data(), text.size());
    // The same text leaves in two encodings: UTF-8 for the terminal of the host and Kamenicky for
    // the cells of the screen.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Chyba!\nStiskněte\tklávesu");

    const std::vector<std::string> lines = screenLines(*machine.machine);
    EXPECT_EQ(lines[0], "Chyba!");
    // "Stiskněte" fills columns 0 to 8, and the tab goes on to the next multiple of eight, 16,
    // which leaves seven blanks. The last word's seven letters then put the cursor in column 23.
    EXPECT_EQ(lines[1], std::string("Stiskněte"_kam) + "       " + "klávesu"_kam);
    // The second byte of the first cell, light grey on black.
    EXPECT_EQ(machine.machine->vga.textCells()[1], 0x07);
    EXPECT_EQ(cursorCell(), 80 + 23);

    pc::consoleWrite("\rX", 2);  // CR returns to the start of the line
    // The "t" is still there, so the carriage return moved the cursor without clearing the line.
    EXPECT_EQ(screenLines(*machine.machine)[1].substr(0, 2), "Xt");
}

// A font of the test's own, each glyph different in every row.
struct TestFont {
    TestFont() {
        for (int c = 0; c < 256; ++c) {
            // The products are 00h, 11h, 22h up to FFh, so the sixteen rows of a glyph all differ,
            // and row 0 is the character's own code, so no two glyphs are alike. For "A" the rows
            // begin 41h, 50h, 63h. A glyph drawn one line too high or low is therefore not
            // recognised.
            for (int line = 0; line < 16; ++line) glyphs[c][line] = static_cast<std::uint8_t>(c ^ (line * 17));
        }
    }
    std::uint8_t glyphs[256][16] = {};
};

// The glyph in the graphics cell at (column, row), when all four planes hold the same
// bytes there (colours 15 and 0 only); -1 when they do not, or when it is no glyph.
int glyphAt(const pc::Machine& machine, const TestFont& font, int column, int row) {
    // One byte covers eight pixels and a scan line has 80 bytes, so the cell at column 1, row 1
    // begins at 16 * 80 + 1 = 1281. The last offset of the screen, 38399, still fits in 16 bits.
    std::uint8_t rows[16];
    for (int line = 0; line < 16; ++line) {
        const auto offset = static_cast<std::uint16_t>((row * 16 + line) * 80 + column);
        rows[line] = machine.vga.planeByte(0, offset);
        for (int plane = 1; plane < 4; ++plane) {
            // Planes that differ mean a colour other than 0 or 15 in the cell, such as a rest of
            // the picture behind the text.
            if (machine.vga.planeByte(plane, offset) != rows[line]) return -1;
        }
    }
    for (int c = 0; c < 256; ++c) {
        if (std::equal(rows, rows + 16, font.glyphs[c])) return c;
    }
    return -1;
}

TEST(DosConsole, InGraphicsTheBiosDrawsTheTextInColourFifteenOnColourZero) {
    static const TestFont font;
    pc::MachineOptions options;
    // The font has to be in the options before the machine is built from them.
    options.characterFont = font.glyphs;
    test::TestMachine machine(options);
    pc::int10SetMode(0x12);
    // A picture of colour 5 (planes 0 and 2) under the text: each character's cell is
    // replaced whole.
    pc::outWord(0x3C4, 0x0502);
    // 80 * 480 bytes cover the whole picture of mode 12h. The mask chosen before lets them into
    // planes 0 and 2 alone.
    pc::videoFill(0, 0xFF, 80 * 480);
    // Sets the map mask to 0Fh, all four planes, so the mask of the picture does not stay behind
    // for the text.
    pc::outWord(0x3C4, 0x0F02);
    testing::internal::CaptureStderr();
    pc::consoleWrite("Ab\ncd", 5);
    EXPECT_EQ(glyphAt(*machine.machine, font, 0, 0), 'A');
    EXPECT_EQ(glyphAt(*machine.machine, font, 1, 0), 'b');
    EXPECT_EQ(glyphAt(*machine.machine, font, 0, 1), 'c');
    EXPECT_EQ(glyphAt(*machine.machine, font, 1, 1), 'd');
    // Offset 2 is the third column of the top scan line, next to "Ab". The console must not touch
    // cells in which it writes nothing.
    EXPECT_EQ(machine.machine->vga.planeByte(1, 2), 0x00);  // beside the text: colour 5
    EXPECT_EQ(machine.machine->vga.planeByte(2, 2), 0xFF);
    EXPECT_EQ(cursorCell(), 80 + 2);

    // Thirty rows of 16 lines fill the screen; the next line break moves everything up.
    for (int line = 1; line < 30; ++line) pc::consoleWrite("\n", 1);
    EXPECT_EQ(glyphAt(*machine.machine, font, 0, 0), 'c');
    EXPECT_EQ(glyphAt(*machine.machine, font, 1, 0), 'd');
    for (int plane = 0; plane < 4; ++plane) {
        // The row that scrolled in is cleared to colour 0 in all four planes and does not take
        // over the picture's colour 5.
        EXPECT_EQ(machine.machine->vga.planeByte(plane, 29 * 16 * 80 + 40), 0x00) << plane;
    }
    EXPECT_EQ(cursorCell(), 29 * 80);
    // Ends the capture. The text itself is of no interest here.
    testing::internal::GetCapturedStderr();
}

TEST(DosConsole, ScrollsAtTheBottomAndWithoutAFontLeavesGraphicsAlone) {
    test::TestMachine machine;
    pc::int10SetMode(0x03);
    testing::internal::CaptureStderr();
    for (int line = 0; line < 30; ++line) {
        const std::string text = "line " + std::to_string(line) + "\n";
        pc::consoleWrite(text.data(), text.size());
    }
    std::vector<std::string> lines = screenLines(*machine.machine);
    EXPECT_EQ(lines[0], "line 6");
    EXPECT_EQ(lines[23], "line 29");
    EXPECT_EQ(lines[24], "");
    EXPECT_EQ(cursorCell(), 24 * 80);

    pc::int10SetMode(0x12);
    // A copy of the 80 * 25 cells of two bytes, taken after the mode set so that its own effect on
    // the memory is not counted.
    const std::vector<std::uint8_t> before(machine.machine->vga.textCells(),
                                           machine.machine->vga.textCells() + 4000);
    // This machine was given no font, so nothing can be drawn in graphics. The text must not end
    // up in the cells of the text screen instead.
    pc::consoleWrite("graphics", 8);
    EXPECT_EQ(std::vector<std::uint8_t>(machine.machine->vga.textCells(),
                                        machine.machine->vga.textCells() + 4000),
              before);
    pc::int10SetMode(0x03);  // the mode set homes the cursor
    pc::consoleWrite("top", 3);
    EXPECT_EQ(screenLines(*machine.machine)[0], "top");
    // Standard error gets the text whatever the screen does, and lines that have scrolled away are
    // still at its beginning.
    EXPECT_EQ(testing::internal::GetCapturedStderr().substr(0, 7), "line 0\n");
}

TEST(DosConsole, ReadsOneKeystrokeWithoutEcho) {
    test::TestMachine machine;
    // A key is a 16-bit BIOS code with the scan code above and the character below. The console
    // call returns the character, so F1, which has none, gives 0.
    machine.host.pressKey(0x1E61);  // a
    machine.host.pressKey(0x3B00);  // F1, an extended key
    EXPECT_EQ(pc::consoleReadKey(), 'a');
    EXPECT_EQ(pc::consoleReadKey(), 0);
    // The keys left no mark on the screen.
    EXPECT_EQ(screenLines(*machine.machine)[0], "");
}

}  // namespace

/*
 * Saves pages to document files and loads them back on a simulated DOS machine, comparing the
 * bytes on disk, the loaded objects, the messages shown and what is left in the directory. Pages
 * come from one helper that fills them with known values, and the expected header is built
 * separately by offset, so that a mistake shared by saving and loading still shows. Later tests
 * spoil a good file in chosen ways, or let a save fail through a full disk, a directory, a link or
 * an unwritable file, and check that the old document survives. Error texts are recorded as they
 * are presented and compared whole, so a second message fails a test as well.
 */
#include "document/document_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "codepage/kamenicky.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/memory_calls.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/recording_interface.h"
#include "support/temporary_directory.h"

namespace {

using kavin::ColourScheme;
using kavin::PageView;
using test::RecordingOutput;

// The header as the file keeps it, put together field by field at the documented offsets.
struct ExpectedHeader {
    // Starts all zero, so a byte that no call below sets is expected to be zero in the file too.
    // The last field is the word at 105, which ends the header at 107.
    std::string bytes = std::string(107, '\0');

    // Low byte first, whatever the host's own byte order: 0x00FF at offset 37 gives FF at 37 and
    // 00 at 38.
    void word(std::size_t offset, std::uint16_t value) {
        bytes[offset] = static_cast<char>(value & 0xFF);
        bytes[offset + 1] = static_cast<char>(value >> 8);
    }
    // Stores the bit pattern of the float, again low byte first: 0.25f is 0x3E800000 and becomes
    // 00 00 80 3E. The shift binds tighter than the mask, so each round takes one byte.
    void real(std::size_t offset, float value) {
        const auto bits = std::bit_cast<std::uint32_t>(value);
        for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(bits >> (8 * i) & 0xFF);
    }
    // Replaces as many bytes as it puts in, so the header keeps its 107 bytes as long as the text
    // ends within it.
    void text(std::size_t offset, const std::string& value) { bytes.replace(offset, value.size(), value); }
};

// A page with a recognisable image and every stored field set away from its default.
std::unique_ptr<PageView> makePage(std::uint16_t width8, std::uint16_t height,
                                   std::uint16_t bitsPerPixel) {
    // Rows are width8 bytes for each bit of depth. Widening the first factor makes the whole
    // product a size_t; 100 x 1000 x 1 is already 100000, more than 16 bits hold.
    const std::size_t size = std::size_t{width8} * height * bitsPerPixel;
    auto* pixels = static_cast<std::uint8_t*>(pc::farAlloc(size));
    // The low byte of i * 7 repeats after 256 bytes; adding i / 251 breaks that. Byte 0 is 0 and
    // byte 256 is 1793, stored as 1, so an image shifted by a 256-byte block does not compare
    // equal.
    for (std::size_t i = 0; i < size; ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    // The 6 is the zoom, which the header test expects at offset 45.
    auto page = std::make_unique<PageView>(pixels, width8, height, 6, bitsPerPixel);
    // The six components are all different, so swapped fields show, and each is an exact binary
    // fraction, so its stored bits are predictable.
    page->colours.foregroundRed = 0.25f;
    page->colours.foregroundGreen = 0.5f;
    page->colours.foregroundBlue = 0.75f;
    page->colours.backgroundRed = 1.0f;
    page->colours.backgroundGreen = 0.875f;
    page->colours.backgroundBlue = 0.125f;
    for (std::uint8_t i = 0; i < 24; ++i) page->colours.reserved[i] = static_cast<std::uint8_t>(0xA0 + i);
    page->textLeft = 3;
    page->textTop = 17;
    // Wraps on tiny pages: a width8 of 1 gives 65535 and a height of 1 gives 65532 below. The
    // header test makes the same casts, so these values must pass through the file unchanged.
    page->textRight = static_cast<std::uint16_t>(width8 - 2);
    page->textBottom = static_cast<std::uint16_t>(height - 5);
    page->lineHeight = 43;
    return page;
}

// The length is given explicitly because the image contains zero bytes, at which a plain C string
// would end.
std::string imageOf(const PageView& page) {
    return {reinterpret_cast<const char*>(page.pixels),
            std::size_t{page.width8} * page.height * page.bitsPerPixel};
}

// The fixture gives each test its own machine, an empty directory and a recorder for messages, so
// handles, memory and disk limits do not carry over from one test to the next.
class DocumentFileTest : public testing::Test {
protected:
    // The check is here and not in a constructor because ASSERT returns from the function; a fatal
    // failure in SetUp also keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(directory.created()); }

    // The name goes in without an extension: saving and loading add .KVD themselves, as the
    // directory listings show.
    std::string path(const std::string& name = "doc") const { return directory.dosPath(name); }

    // Builds the full expected message from a format with one %s, adding the extension that the
    // program puts on the name.
    std::string message(const char* format, const std::string& name = "doc") const {
        char text[300];
        std::snprintf(text, sizeof text, format, (path(name) + ".KVD").c_str());
        return RecordingOutput::error(text);
    }
    std::vector<std::string> messages() const { return output.ui.texts(); }

    // No handle stays open: the next file gets the first handle DOS gives.
    static int nextHandle() {
        // DOS hands out the lowest free handle, and 0 to 4 belong to the standard devices, so the
        // answer is 5 when all is closed. A file left open on 5 would make it 6.
        const int handle = pc::dosOpen("NUL", pc::OpenAccess::Read, pc::Translation::Binary);
        pc::dosClose(handle);
        return handle;
    }

    // Members are destroyed in reverse order, so the machine outlives the three below it.
    test::TestMachine machine;
    test::AppGlobalsGuard globals;
    test::TemporaryDirectory directory;
    RecordingOutput output;
};

TEST_F(DocumentFileTest, SavesTheHeaderFieldByFieldAndThenTheImage) {
    struct Case {
        std::uint16_t width8, height, bitsPerPixel;
        std::string description;
        std::string storedDescription;  // the 30 bytes at offset 5
    };
    const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    // The first image is larger than 64 KB. The descriptions cover empty, short, 40 characters cut
    // to 30, and exactly 30, which fills the field without a closing zero. The accented text is 10
    // bytes in its one-byte code page, hence 20 zeros of padding.
    const Case cases[] = {
        {100, 1000, 1, "", std::string(30, '\0')},
        {50, 400, 4, "Temporary", "Temporary" + std::string(21, '\0')},
        {1, 1, 1, forty, forty.substr(0, 30)},
        {3, 2, 4, forty.substr(0, 30), forty.substr(0, 30)},
        {3, 2, 1, "Dopis č. 2"_kam, "Dopis č. 2"_kam + std::string(20, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        const std::unique_ptr<PageView> page = makePage(c.width8, c.height, c.bitsPerPixel);
        // All cases save under one name, so from the second on each save replaces an existing
        // document.
        ASSERT_TRUE(kavin::saveDocument(page.get(), path().c_str(), c.description.c_str()));

        ExpectedHeader header;
        header.text(0, "KVDM:");
        header.text(5, c.storedDescription);
        // The description ends at byte 34 and byte 35 stays zero.
        header.bytes[36] = 0x1A;
        // The version word; the damaged-file test changes it to get the message about another
        // version.
        header.word(37, 0x00FF);
        header.word(39, c.width8);
        header.word(41, c.height);
        header.word(43, c.bitsPerPixel);
        header.word(45, 6);
        header.word(47, 0);
        const float components[] = {0.25f, 0.5f, 0.75f, 1.0f, 0.875f, 0.125f};
        // Six floats of four bytes take offsets 49 to 72, and the 24 reserved bytes follow at 73
        // to 96.
        for (int i = 0; i < 6; ++i) header.real(49 + 4 * i, components[i]);
        for (int i = 0; i < 24; ++i) header.bytes[73 + i] = static_cast<char>(0xA0 + i);
        header.word(97, 3);
        header.word(99, 17);
        header.word(101, static_cast<std::uint16_t>(c.width8 - 2));
        header.word(103, static_cast<std::uint16_t>(c.height - 5));
        header.word(105, 43);

        const std::string file = directory.read("doc.KVD");
        // Fatal, because substr(107) below throws on a file shorter than the header.
        ASSERT_EQ(file.size(), 107 + std::size_t{c.width8} * c.height * c.bitsPerPixel);
        EXPECT_EQ(file.substr(0, 107), header.bytes);
        EXPECT_EQ(file.substr(107), imageOf(*page));
    }
    // One file after five saves: no temporary file stays beside the document.
    EXPECT_EQ(directory.listing(), "doc.KVD ");
    EXPECT_TRUE(messages().empty());
}

TEST_F(DocumentFileTest, ALoadedPageIsTheSavedOneAtTheTopLeftWithoutABand) {
    for (const std::uint16_t bitsPerPixel : {1, 4}) {
        SCOPED_TRACE(bitsPerPixel);
        const std::unique_ptr<PageView> saved = makePage(40, 120, bitsPerPixel);
        if (bitsPerPixel == 4) {
            // An explicit palette travels as it is.
            saved->colours.mode = 1;
            for (int i = 0; i < 48; ++i) saved->colours.palette()[i] = static_cast<std::uint8_t>(i + 10);
        }
        // Zoom 7 differs from the 6 that makePage gives, so the value found after loading must
        // come from the file. Scroll and cut-out are moved off their defaults to show that they
        // are not kept.
        saved->setZoom(7);
        saved->scrollX = 30;
        saved->scrollY = 50;
        saved->setCutOut(0.25f);
        ASSERT_TRUE(kavin::saveDocument(saved.get(), path().c_str(), ""));

        const std::unique_ptr<PageView> loaded(kavin::loadDocument(path().c_str()));
        ASSERT_NE(loaded, nullptr);
        // typeid on a reference gives the dynamic type of a polymorphic object, so a class derived
        // from PageView would fail here.
        const PageView& plain = *loaded;
        EXPECT_EQ(typeid(plain), typeid(PageView));
        EXPECT_EQ(loaded->width8, 40);
        EXPECT_EQ(loaded->height, 120);
        EXPECT_EQ(loaded->bitsPerPixel, bitsPerPixel);
        EXPECT_EQ(imageOf(*loaded), imageOf(*saved));
        EXPECT_EQ(loaded->zoom, 7);
        EXPECT_EQ(loaded->scrollX, 0);
        EXPECT_EQ(loaded->scrollY, 0);
        EXPECT_EQ(loaded->cutOut, 1.0f);
        // Compares the scheme as raw memory, which covers the mode and the palette or reserved
        // bytes at once.
        EXPECT_EQ(std::memcmp(&loaded->colours, &saved->colours, sizeof(ColourScheme)), 0);
        EXPECT_EQ(loaded->textLeft, 3);
        EXPECT_EQ(loaded->textTop, 17);
        // 40 - 2 and, below, 120 - 5, as makePage set them.
        EXPECT_EQ(loaded->textRight, 38);
        EXPECT_EQ(loaded->textBottom, 115);
        EXPECT_EQ(loaded->lineHeight, 43);
    }
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(nextHandle(), 5);
}

TEST_F(DocumentFileTest, ADamagedFileIsRefusedByTheFirstCheckItFails) {
    const char* const openFailed = "Chyba při otevírání souboru %s."_kam;
    const char* const readFailed = "Chyba při čtení ze souboru %s."_kam;
    const char* const notOurs = "Soubor %s není vytvořen programem KAVIN."_kam;
    const char* const otherVersion = "Soubor %s byl vytvořen jinou verzí programu."_kam;

    // A good file of a 2 x 3 page at 4 bits, to be spoiled by each case.
    const std::unique_ptr<PageView> page = makePage(2, 3, 4);
    ASSERT_TRUE(kavin::saveDocument(page.get(), path("good").c_str(), ""));
    const std::string good = directory.read("good.KVD");
    // The image is 2 x 3 x 4 = 24 bytes. The cases below count on this length.
    ASSERT_EQ(good.size(), 107u + 24u);
    // Takes the bytes by value, so the good file stays intact and calls can be nested to damage
    // two fields at once.
    const auto withWord = [&](std::size_t offset, std::uint16_t value, std::string bytes) {
        bytes[offset] = static_cast<char>(value & 0xFF);
        bytes[offset + 1] = static_cast<char>(value >> 8);
        return bytes;
    };

    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // Cases with two faults fix the order of the checks: magic before version, version before
    // sizes. Others keep the file length consistent so that only the field is wrong: 8 bits per
    // pixel comes with 2 x 3 x 8 = 48 image bytes, and a zero width or height with no image. The
    // last case claims 65535 x 65535 x 4 bytes, beyond 32 bits, and must be reported as a read
    // failure, not as lack of memory.
    const Case cases[] = {
        {"header cut short", good.substr(0, 106), readFailed},
        {"empty file", "", readFailed},
        {"wrong magic", "KVDX" + good.substr(4), notOurs},
        {"wrong magic before the version", withWord(37, 0x0100, "kvdm:" + good.substr(5)), notOurs},
        {"another version", withWord(37, 0x0100, good), otherVersion},
        {"the version before the sizes", withWord(37, 0x0100, withWord(45, 0, good)), otherVersion},
        {"zoom 0", withWord(45, 0, good), notOurs},
        {"zoom 21", withWord(45, 21, good), notOurs},
        {"2 bits per pixel", withWord(43, 2, good), notOurs},
        {"8 bits per pixel", withWord(43, 8, good.substr(0, 107) + std::string(48, 'x')), notOurs},
        {"no width", withWord(39, 0, good.substr(0, 107)), notOurs},
        {"no height", withWord(41, 0, good.substr(0, 107)), notOurs},
        {"image cut short", good.substr(0, good.size() - 1), readFailed},
        {"bytes after the image", good + "x", notOurs},
        {"sizes far beyond the file",
         withWord(39, 0xFFFF, withWord(41, 0xFFFF, good)), readFailed},
    };
    // Measured while the good page is still allocated; each refused load must come back to this
    // figure, so a buffer taken for the image has to be released.
    const std::size_t freeBefore = pc::farFreeBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the messages of earlier cases would add up, and the comparison with a
        // single message would fail.
        output.ui.presented.clear();
        directory.write("bad.KVD", c.bytes);
        EXPECT_EQ(kavin::loadDocument(path("bad").c_str()), nullptr);
        EXPECT_EQ(messages(), std::vector<std::string>{message(c.message, "bad")});
        EXPECT_EQ(pc::farFreeBytes(), freeBefore);
        EXPECT_EQ(nextHandle(), 5);
    }

    output.ui.presented.clear();
    EXPECT_EQ(kavin::loadDocument(path("missing").c_str()), nullptr);
    EXPECT_EQ(messages(), std::vector<std::string>{message(openFailed, "missing")});
}

TEST_F(DocumentFileTest, AnImageThatDoesNotFitInMemoryIsReportedAsSuch) {
    const std::unique_ptr<PageView> page = makePage(100, 1000, 1);
    ASSERT_TRUE(kavin::saveDocument(page.get(), path().c_str(), ""));
    // Budget less free bytes is what is in use now, the saved page included. Adding 99999 leaves
    // room for one byte less than the image of 100 x 1000 x 1 = 100000 bytes.
    machine.machine->farHeap.setBudget(machine.machine->farHeap.budget() -
                                       machine.machine->farHeap.freeBytes() + 99999);
    EXPECT_EQ(kavin::loadDocument(path().c_str()), nullptr);
    EXPECT_EQ(messages(), std::vector<std::string>{RecordingOutput::error(kavin::outOfMemoryText)});
    // The file was already open when memory ran out, so this checks that it is closed on that path
    // too.
    EXPECT_EQ(nextHandle(), 5);
}

TEST_F(DocumentFileTest, AFailedSaveKeepsTheOldDocumentWholeAndLeavesNothingBehind) {
    const std::unique_ptr<PageView> old = makePage(10, 10, 1);
    ASSERT_TRUE(kavin::saveDocument(old.get(), path().c_str(), "old"));
    const std::string oldFile = directory.read("doc.KVD");
    // 40000 image bytes, 40107 with the header: the limits below stop the save at once, inside the
    // header, just after it, and halfway through the image.
    const std::unique_ptr<PageView> page = makePage(100, 100, 4);

    // The disk fills up in the header and in the image.
    for (const long room : {0L, 50L, 107L, 20000L}) {
        SCOPED_TRACE(room);
        output.ui.presented.clear();
        machine.machine->dos.setDiskSpace(room);
        EXPECT_FALSE(kavin::saveDocument(page.get(), path().c_str(), ""));
        // Lifts the limit again, so that it does not touch the steps that follow.
        machine.machine->dos.setDiskSpace(-1);
        EXPECT_EQ(messages(),
                  std::vector<std::string>{message("Chyba při psaní do souboru %s. Není disk zaplněn?"_kam)});
        EXPECT_EQ(directory.read("doc.KVD"), oldFile);
        EXPECT_EQ(directory.listing(), "doc.KVD ");
    }

    // A directory under the document's name cannot be replaced by it.
    output.ui.presented.clear();
    // Made on the host side, under the full name that the save will want to take.
    std::filesystem::create_directory(directory.hostPath("dir.KVD"));
    EXPECT_FALSE(kavin::saveDocument(page.get(), path("dir").c_str(), ""));
    EXPECT_EQ(messages(), std::vector<std::string>{message("Chyba při otevírání souboru %s."_kam, "dir")});
    EXPECT_EQ(directory.listing(), "dir.KVD doc.KVD ");

    // Nor can a document go into a directory that does not exist.
    output.ui.presented.clear();
    EXPECT_FALSE(kavin::saveDocument(page.get(), path("none\\doc").c_str(), ""));
    EXPECT_EQ(messages(),
              std::vector<std::string>{message("Chyba při otevírání souboru %s."_kam, "none\\doc")});
    EXPECT_EQ(nextHandle(), 5);
}

// A link and a dangling link under the names of the new file, and a leftover of a killed
// run: the save writes through no link, and what lay under the program's own names with
// no copy of it running goes.
TEST_F(DocumentFileTest, ASaveNeverWritesThroughALinkAndClearsLeftovers) {
    directory.write("victim", "precious");
    std::filesystem::create_symlink(directory.hostPath("victim"), directory.hostPath("$KVD1.TMP"));
    // The two link names differ only in case: one name to DOS, but two files on a case-sensitive
    // host, and both have to go.
    std::filesystem::create_symlink(directory.hostPath("nowhere"), directory.hostPath("$kvd1.tmp"));
    directory.write("$kvd2.tmp", "left by a killed run");
    // Has no number after $KVD, so it does not count as one of the program's own names and must
    // survive.
    directory.write("$KVD.TMP", "not the program's");
    const std::unique_ptr<PageView> old = makePage(10, 10, 1);
    ASSERT_TRUE(kavin::saveDocument(old.get(), path().c_str(), ""));

    const std::unique_ptr<PageView> page = makePage(20, 30, 4);
    ASSERT_TRUE(kavin::saveDocument(page.get(), path().c_str(), ""));
    EXPECT_EQ(directory.read("doc.KVD").substr(107), imageOf(*page));
    EXPECT_EQ(directory.read("victim"), "precious");
    // Opening a dangling link for creation would make its target, so a file here would mean that
    // the save wrote through the link.
    EXPECT_FALSE(std::filesystem::exists(directory.hostPath("nowhere")));
    EXPECT_EQ(directory.listing(), "$KVD.TMP doc.KVD victim ");
    EXPECT_TRUE(messages().empty());
}

// Killed runs left 150 new files behind, more than the names there once were: they go, and
// the save works.
TEST_F(DocumentFileTest, LeftoversOfKilledRunsNeverUseUpTheNames) {
    // Numbers of one, two and three digits all have to be recognised as leftovers.
    for (int n = 1; n <= 150; ++n) directory.write("$KVD" + std::to_string(n) + ".TMP", "left");
    const std::unique_ptr<PageView> page = makePage(4, 4, 1);
    EXPECT_TRUE(kavin::saveDocument(page.get(), path().c_str(), ""));
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(directory.listing(), "doc.KVD ");
}

// Makes a file that nobody may write: by its mode for a user, and with the immutable flag
// for root, whom no mode stops (tests run as root on the build machines). The flag goes
// again with the object, so that the directory can be removed.
class UnwritableFile {
public:
    explicit UnwritableFile(const std::string& path) : path_(path) {
        if (::geteuid() != 0) {
            std::filesystem::permissions(path, std::filesystem::perms::owner_read);
            made_ = true;
            return;
        }
        // Where the file system has no such flag, or root may not set it, made() stays false and
        // the test is skipped.
        made_ = immutable_ = setImmutable(true);
    }
    // Must run before the temporary directory is removed, since an immutable file cannot be
    // deleted. A local object in a test body goes before the fixture's members.
    ~UnwritableFile() {
        if (immutable_) setImmutable(false);
    }
    // A copy would clear the flag in its own destructor while the first object still relies on it.
    UnwritableFile(const UnwritableFile&) = delete;
    UnwritableFile& operator=(const UnwritableFile&) = delete;

    bool made() const { return made_; }

private:
    // Reads the present flags and changes one bit, so other attributes of the file are kept.
    // Opening for reading is enough and works on an immutable file, which is what lets the flag be
    // cleared again.
    bool setImmutable(bool on) {
        const int handle = ::open(path_.c_str(), O_RDONLY);
        if (handle < 0) return false;
        int flags = 0;
        bool done = ::ioctl(handle, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        // Skipped if the flags could not be read; writing back a guess would wipe the other
        // attributes.
        done = done && ::ioctl(handle, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(handle);
        return done;
    }

    std::string path_;
    bool made_ = false;
    bool immutable_ = false;
};

TEST_F(DocumentFileTest, AReadOnlyDocumentIsNotReplaced) {
    const std::unique_ptr<PageView> old = makePage(10, 10, 1);
    ASSERT_TRUE(kavin::saveDocument(old.get(), path().c_str(), ""));
    const std::string oldFile = directory.read("doc.KVD");
    // Lives until the end of the test, so the file is protected during the save and the checks
    // after it.
    const UnwritableFile unwritable(directory.hostPath("doc.KVD"));
    if (!unwritable.made()) GTEST_SKIP() << "root may write any file where no file is immutable";
    // Renaming over a file needs write permission on the directory, not on the file, so a plain
    // rename would replace a document that is read-only by mode; the save has to refuse by itself.
    EXPECT_FALSE(kavin::saveDocument(makePage(5, 5, 1).get(), path().c_str(), ""));
    EXPECT_EQ(messages(), std::vector<std::string>{message("Chyba při otevírání souboru %s."_kam)});
    EXPECT_EQ(directory.read("doc.KVD"), oldFile);
    EXPECT_EQ(directory.listing(), "doc.KVD ");
}

// A file made from the document (its text) goes exactly when the new document takes the
// old one's place: not when the new one could not be written, and where it cannot go,
// the old document stays with it.
TEST(DocumentFileCompanion, TheOldTextGoesOnlyAsTheNewDocumentComes) {
    // Declared in the fixture's order, so that the machine again goes last.
    test::TestMachine machine;
    test::AppGlobalsGuard globals;
    test::TemporaryDirectory directory;
    RecordingOutput output;
    const std::string document = directory.dosPath("doc");
    const std::string text = directory.dosPath("doc.TXT");
    const std::unique_ptr<PageView> old = makePage(10, 10, 1);
    ASSERT_TRUE(kavin::saveDocument(old.get(), document.c_str(), ""));
    const std::string oldFile = directory.read("doc.KVD");
    directory.write("doc.TXT", "the old page's text");
    const std::unique_ptr<PageView> page = makePage(20, 20, 1);

    // Enough for part of the 107-byte header only, so the new document fails before it could take
    // the old one's place.
    machine.machine->dos.setDiskSpace(50);
    EXPECT_FALSE(kavin::saveDocument(page.get(), document.c_str(), "", text.c_str()));
    machine.machine->dos.setDiskSpace(-1);
    EXPECT_EQ(directory.listing(), "doc.KVD doc.TXT ");

    // The host path, because chattr runs in the host's shell.
    const std::string stuck = directory.hostPath("doc.TXT");
    // Runs only where chattr succeeds, which takes the needed privilege and a file system with the
    // flag; elsewhere this part is passed over.
    if (std::system(("chattr +i '" + stuck + "' 2>/dev/null").c_str()) == 0) {
        output.ui.presented.clear();
        EXPECT_FALSE(kavin::saveDocument(page.get(), document.c_str(), "", text.c_str()));
        // Cleared before the checks, and the EXPECT above does not leave the test, so the text can
        // be deleted further down whatever the save returned.
        std::system(("chattr -i '" + stuck + "'").c_str());
        // The message names the text by its DOS path, not the document, since the text is what
        // could not be removed.
        EXPECT_EQ(output.ui.texts(), std::vector<std::string>{RecordingOutput::error(
                                         std::string("Chyba při otevírání souboru "_kam) + text + ".")});
        EXPECT_EQ(directory.read("doc.KVD"), oldFile);
        EXPECT_EQ(directory.listing(), "doc.KVD doc.TXT ");
    }

    // The same call as before, now with nothing in its way: the document is replaced and the text
    // disappears.
    EXPECT_TRUE(kavin::saveDocument(page.get(), document.c_str(), "", text.c_str()));
    EXPECT_EQ(directory.read("doc.KVD").substr(107), imageOf(*page));
    EXPECT_EQ(directory.listing(), "doc.KVD ");
    // Without a text of before there is nothing to take away.
    EXPECT_TRUE(kavin::saveDocument(old.get(), document.c_str(), "", text.c_str()));
    EXPECT_EQ(directory.listing(), "doc.KVD ");
}

}  // namespace

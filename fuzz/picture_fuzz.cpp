// Fuzzing the program's picture source: any bytes, as a file in the save directory,
// opened through the DOS services as the user would open a picture. After every input
// the far memory is back at its level, no file is left open, and a page that came out
// has the sizes of a 1-bit page that its block can hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "acquisition/picture_source.h"
#include "app/czech_text.h"
#include "document/page_view.h"
#include "pc/dos.h"
#include "pc/memory_calls.h"
#include "support/fake_host.h"
#include "support/temporary_directory.h"
#include "ui/user_interface.h"

namespace {

// Answers every page menu with its second entry, every prompt with "2", and shows
// nothing.
class QuietInterface : public kavin::UserInterface {
public:
    void present(int) override {}
    char* inputText(const char*, std::uint16_t, const char*) override {
        return kavin::duplicateString("2");
    }
    int menu(const char* const* items, int) override { return items[0] && items[1] ? 2 : 1; }
};

struct Harness {
    Harness() {
        // Little far memory, so that the fuzzer spends its time on many small pictures.
        machine =
            std::make_unique<test::TestMachine>(pc::MachineOptions{.farMemoryBytes = 2u << 20});
        kavin::AppGlobals.output = &ui;
        kavin::messageSink = [](const char*, kavin::MessageKind, std::uint16_t) {};
        path = folder.dosPath("INPUT.PIC");
    }
    int nextHandle() {
        const int handle = pc::dosOpen(path.c_str(), pc::OpenAccess::Read, pc::Translation::Binary);
        pc::dosClose(handle);
        return handle;
    }
    test::TemporaryDirectory folder;
    std::unique_ptr<test::TestMachine> machine;
    QuietInterface ui;
    std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness harness;
    std::ofstream(harness.folder.hostPath("INPUT.PIC"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const std::size_t freeBefore = pc::farFreeBytes();
    const int handleBefore = harness.nextHandle();

    kavin::PictureFileSource source;
    kavin::PageView* page = source.loadPicture(harness.path.c_str(), kavin::DocumentTemplate{});
    if (page) {
        if (page->bitsPerPixel != 1 || page->width8 == 0 || page->height == 0 ||
            page->width8 != source.lineWidth() || page->height != source.lineCount()) {
            std::abort();
        }
        // Every byte of the page is there to be read.
        volatile std::uint8_t last = page->pixels[std::size_t{page->width8} * page->height - 1];
        (void)last;
        delete page;
    }
    if (pc::farFreeBytes() != freeBefore) std::abort();
    if (harness.nextHandle() != handleBefore) std::abort();
    return 0;
}

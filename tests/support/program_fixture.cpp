/*
 * A test's settings and pictures are turned into the bytes the program reads from its directory,
 * and the program is run on a new machine with scripted keys. The constructor writes the files;
 * each run() then replaces the machine, connects the test's hooks and calls programMain. The
 * machine outlives the run, so what was spoken can be read from it until the next one.
 */
#include "support/program_fixture.h"

#include "app/main_loop.h"
#include "codepage/kamenicky.h"
#include "pc/dos.h"

namespace test {

const char* const SpeakingSettings =
    "[nastavení]\n"
    "výstup=mluvtext\n"
    "manuál=ne\n"
    "[vzory]\n"
    "Lístek=\n"
    "[Lístek]\n"
    "šírka=5.0\n"
    "výška=4.0\n"
    "tšířka=5.0\n"
    "tvýška=4.0\n"
    "oříznoutx=ne\n"
    "výškapísma=0.4\n"
    "zvětšení=2.0\n";

namespace {

// The lowest byte goes first: the value 118 in 4 bytes becomes 76 00 00 00 in hexadecimal.
void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

std::string toFileText(const std::string& utf8) {
    std::string text;
    for (const char c : codepage::utf8ToKamenicky(utf8)) {
        // The input is expected with bare line feeds; one that already had a carriage return would
        // get a second.
        if (c == '\n') text += '\r';
        text += c;
    }
    return text;
}

}  // namespace

std::string bitmapFile(int width, int height, const std::function<bool(int x, int y)>& print) {
    const int rowBytes = (width + 7) / 8;
    // Rows in a bitmap file are padded to a multiple of 4 bytes: a width of 33 needs 5 bytes and
    // takes 8.
    const int stride = (rowBytes + 3) / 4 * 4;
    const std::uint32_t offset = 14 + 40 + 64;
    std::string out = "BM";
    putLittleEndian(out, offset + static_cast<std::uint32_t>(stride * height), 4);
    putLittleEndian(out, 0, 4);
    putLittleEndian(out, offset, 4);
    putLittleEndian(out, 40, 4);
    putLittleEndian(out, static_cast<std::uint32_t>(width), 4);
    putLittleEndian(out, static_cast<std::uint32_t>(height), 4);
    putLittleEndian(out, 1, 2);
    putLittleEndian(out, 1, 2);
    // The header fields not written above become zero, among them the compression, which means
    // plain rows. The pixels start at byte 118.
    out.resize(offset, '\0');
    // Bottom row first.
    for (int y = height - 1; y >= 0; --y) {
        std::string row(static_cast<std::size_t>(stride), '\0');
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1.
            if (print(x, y)) row[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
        }
        out += row;
    }
    return out;
}

ProgramFixture::ProgramFixture(const std::string& settings) {
    writeSettings(settings);
    directory.write("font.def", std::string(4096, '\0'));
    directory.write("logo.bmp", bitmapFile(160, 64, [](int x, int y) { return (x / 8 + y / 8) % 2 == 0; }));
    options.programPath = directory.hostPath("kavin");
}

int ProgramFixture::run(const std::vector<std::uint16_t>& keys,
                        const std::vector<std::string>& arguments) {
    // The old machine must go first; make_unique alone would build the new one while the old still
    // exists.
    machine.reset();
    machine = std::make_unique<TestMachine>(options, feed, camera);
    FakeHost& host = machine->host;
    machine->peripherals.speechAvailable = speechDevice;
    host.scriptedKeysWhenIdle = true;
    for (const std::uint16_t each : keys) host.scriptedKeys.push_back(each);
    if (beforeKey) {
        // The hook gets the key at the front of the queue, so the key must still be there when the
        // host calls. The captured host belongs to this run's machine.
        host.beforeScriptedKey = [this, &host] { beforeKey(host.scriptedKeys.front()); };
    }
    // Noted before beforeStart, which may change the directory.
    pc::dosGetCurrentDirectory(0, startDirectory);
    if (beforeStart) beforeStart();
    try {
        return kavin::programMain(arguments);
    } catch (const pc::ShutdownRequest&) {
        return kavin::ExitNormal;
    }
}

std::string ProgramFixture::spoken() const {
    return machine ? codepage::kamenickyToUtf8(machine->peripherals.speech) : "";
}

std::string ProgramFixture::settingsText() const {
    std::string text;
    for (const char c : codepage::kamenickyToUtf8(directory.read("kavin.cfg"))) {
        if (c != '\r') text += c;
    }
    return text;
}

void ProgramFixture::writeSettings(const std::string& utf8) { directory.write("kavin.cfg", toFileText(utf8)); }

bool StripedPage::nextRow(std::uint8_t* row, std::size_t bytes) {
    // After the last row the caller's buffer is left as it is, until rewind() starts the page
    // again.
    if (given_ == rows_) return false;
    // The pattern swaps every 4 rows: rows 0 to 3 are 0xF0, rows 4 to 7 are 0x0F, and row 8 is
    // 0xF0 again.
    for (std::size_t i = 0; i < bytes; ++i) row[i] = (given_ / 4) % 2 == 0 ? 0xF0 : 0x0F;
    ++given_;
    return true;
}

}  // namespace test

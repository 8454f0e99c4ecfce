// Reads a mono 16-bit PCM WAV file, checking its header against what it holds.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test {

// While `valid` is false, `problem` says which check failed; the rate and samples are filled in
// only after every check has passed.
struct WavFile {
    bool valid = false;
    std::string problem;
    std::uint32_t rate = 0;
    std::vector<std::int16_t> samples;
};

inline WavFile readWavFile(const std::string& path) {
    WavFile wav;
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                           std::istreambuf_iterator<char>()};
    // Reads little-endian: bytes 44h ACh give AC44h = 44100. It does not check bounds, so the
    // caller must know that the bytes exist.
    const auto number = [&](std::size_t at, int size) {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
        return value;
    };
    const auto text = [&](std::size_t at, const char* expected) {
        return std::memcmp(&bytes[at], expected, std::strlen(expected)) == 0;
    };
    // The size test stands first so that the lookups after it stay within the data; a file that
    // cannot be opened reads as empty and ends here.
    if (bytes.size() < 44 || !text(0, "RIFF") || !text(8, "WAVEfmt ") || !text(36, "data")) {
        wav.problem = "not a WAV file with a plain 44-byte header";
        return wav;
    }
    if (number(20, 2) != 1 || number(22, 2) != 1 || number(34, 2) != 16) {
        wav.problem = "not mono 16-bit PCM";
        return wav;
    }
    const std::uint32_t dataBytes = number(40, 4);
    // The size at byte 4 leaves out the first 8 bytes: 4 data bytes make it 40 in a file of 48.
    if (number(4, 4) != dataBytes + 36 || dataBytes != bytes.size() - 44 || dataBytes % 2 != 0) {
        wav.problem = "the header's sizes do not match the file";
        return wav;
    }
    wav.rate = number(24, 4);
    for (std::size_t at = 44; at < bytes.size(); at += 2) {
        wav.samples.push_back(static_cast<std::int16_t>(number(at, 2)));
    }
    wav.valid = true;
    return wav;
}

}  // namespace test

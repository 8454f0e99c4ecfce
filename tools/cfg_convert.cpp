// Converts the configuration file that ships with the program from its UTF-8 source into
// the Kamenický code page with CR LF line ends, as the program reads and writes it.
// A character that the code page lacks stops the build with the line it stands on.
//
// Usage: cfg_convert SOURCE TARGET
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "codepage/kamenicky.h"

namespace {

// The marker for a character without a code; the source holds no NUL bytes of its own.
constexpr char Unconvertible = '\0';

bool convert(const std::string& source, const std::string& sourceName, std::string& converted) {
    std::size_t lineStart = 0;
    int lineNumber = 0;
    while (lineStart < source.size()) {
        std::size_t lineEnd = source.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = source.size();
        ++lineNumber;
        std::string line = source.substr(lineStart, lineEnd - lineStart);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string bytes = codepage::utf8ToKamenicky(line, Unconvertible);
        if (line.find('\0') != std::string::npos || bytes.find(Unconvertible) != std::string::npos) {
            std::cerr << sourceName << ":" << lineNumber
                      << ": a character that the Kamenický code page does not have\n";
            return false;
        }
        converted += bytes + "\r\n";
        lineStart = lineEnd + 1;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: cfg_convert SOURCE TARGET\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << argv[1] << ": cannot be read\n";
        return 1;
    }
    const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string converted;
    if (!convert(source, argv[1], converted)) return 1;

    // Written beside the target and renamed over it, so that the build never leaves a
    // half-written file behind.
    const std::string temporary = std::string(argv[2]) + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << converted;
        if (!out.flush()) {
            std::cerr << temporary << ": cannot be written\n";
            std::remove(temporary.c_str());
            return 1;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, argv[2], error);
    if (error) {
        std::cerr << argv[2] << ": " << error.message() << "\n";
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}

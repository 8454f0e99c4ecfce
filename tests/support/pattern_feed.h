// A page for the scanner card in tests: `rows` rows whose bytes are noise made from their
// row and column, so that a byte that is misplaced, dropped or doubled on its way through
// the card and the DMA channel shows. A test may act as each row is handed to the card,
// as the user would while that line is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "pc/peripherals.h"

namespace test {

class PatternFeed : public pc::ScannerFeed {
public:
    PatternFeed(int dotsPerCm, double linesPerSecond, int rows)
        : dotsPerCm_(dotsPerCm), linesPerSecond_(linesPerSecond), rows_(rows) {}
    int dotsPerCm() const override { return dotsPerCm_; }
    double linesPerSecond() const override { return linesPerSecond_; }
    bool nextRow(std::uint8_t* row, std::size_t bytes) override {
        if (given_ == rows_) return false;
        for (std::size_t i = 0; i < bytes; ++i) row[i] = byteAt(given_, i);
        if (onRow) onRow(given_);
        ++given_;
        return true;
    }
    void rewind() override { given_ = 0; }

    static std::uint8_t byteAt(int row, std::size_t column) {
        const std::uint32_t mixed = static_cast<std::uint32_t>(row) * 2654435761u ^
                                    static_cast<std::uint32_t>(column + 1) * 40503u;
        return static_cast<std::uint8_t>(mixed >> 13);
    }
    static bool pixelAt(int row, std::size_t x) { return (byteAt(row, x / 8) >> (7 - x % 8)) & 1; }

    // Called with the number of each row as it is handed to the card.
    std::function<void(int row)> onRow;

private:
    int dotsPerCm_;
    double linesPerSecond_;
    int rows_;
    int given_ = 0;
};

}  // namespace test

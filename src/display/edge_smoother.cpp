#include "display/edge_smoother.h"

#include <algorithm>
#include <cstring>

namespace kavin {

namespace {

constexpr int Planes = 4;
constexpr int TopLevel = 15;
// Table entries hold at most 32 bits of a plane, so that a line is assembled in a
// 64-bit word with fewer than 32 bits waiting.
constexpr int RunBits = 32;
// Dots a table entry covers at most: contexts of (group + 2) dots of two lines.
constexpr int SharpGroup = 4;
constexpr int SoftGroup = 2;
// Room around a line's copy: the dot before it, and its neighbours after it.
constexpr std::size_t PaddingBefore = 1;
constexpr std::size_t PaddingAfter = 8;

std::int64_t floorDivide(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// The line pair and the vertical sub-position of magnified line `line`: the upper
// page line j and vN, the distance of the line's centre below j's centre in units of
// 1 / 2Z.
struct LinePlace {
    std::int64_t upper = 0;
    std::int64_t vertical = 0;
};

LinePlace placeOf(std::uint32_t line, int zoom) {
    const std::int64_t n = 2 * static_cast<std::int64_t>(line) + 1 - zoom;
    LinePlace place;
    place.upper = floorDivide(n, 2 * zoom);
    place.vertical = n - 2 * zoom * place.upper;
    return place;
}

// The horizontal place of sub-pixel t of a dot: whether its pair of dots is the one to
// the left (the dot before and this one) or to the right, and uN, its distance right
// of the pair's left centre in units of 1 / 2Z.
struct ColumnPlace {
    bool leftPair = false;
    int horizontal = 0;
};

ColumnPlace columnOf(int t, int zoom) {
    const int n = 2 * t + 1 - zoom;
    return n < 0 ? ColumnPlace{true, n + 2 * zoom} : ColumnPlace{false, n};
}

// The blend weight F = f (2Z)^2 of four dots of value 0 or 1 (or grey levels).
std::int64_t blend(int zoom, int horizontal, std::int64_t vertical, std::int64_t upperLeft,
                   std::int64_t upperRight, std::int64_t lowerLeft, std::int64_t lowerRight) {
    const std::int64_t span = 2 * zoom;
    return (span - horizontal) * (span - vertical) * upperLeft + horizontal * (span - vertical) * upperRight +
           (span - horizontal) * vertical * lowerLeft + horizontal * vertical * lowerRight;
}

// The level of a 1-bit pixel of weight F.
int levelOf(Smoothing form, int zoom, std::int64_t weight) {
    const std::int64_t half = 2 * static_cast<std::int64_t>(zoom) * zoom;
    if (form == Smoothing::Sharp) return weight >= half ? TopLevel : 0;
    const std::int64_t excess = 2 * weight - 2 * half;
    const std::int64_t level = floorDivide(64 * zoom + 15 * excess, 8 * zoom);
    return static_cast<int>(std::clamp<std::int64_t>(level, 0, TopLevel));
}

// Big-endian 32 bits from four bytes.
std::uint32_t load32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
           static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}

void store32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

// Bits appended to a plane line, 32 at a time.
class BitWriter {
public:
    explicit BitWriter(std::uint8_t* out) : out_(out) {}
    void append(std::uint32_t bits, int count) {
        pending_ = pending_ << count | bits;
        count_ += count;
        if (count_ >= RunBits) {
            count_ -= RunBits;
            store32(out_, static_cast<std::uint32_t>(pending_ >> count_));
            out_ += 4;
            pending_ &= (std::uint64_t{1} << count_) - 1;
        }
    }
    void finish() {
        if (count_ > 0) store32(out_, static_cast<std::uint32_t>(pending_ << (RunBits - count_)));
    }

private:
    std::uint8_t* out_;
    std::uint64_t pending_ = 0;
    int count_ = 0;
};

// A page line from byte `first` - 1 on, `count` + 2 bytes and padding, paper outside
// the page.
void copyLine(const SmoothedSource& page, std::int64_t row, std::uint32_t first, std::uint32_t count,
              std::uint8_t* out) {
    const std::size_t total = PaddingBefore + count + PaddingAfter;
    std::memset(out, 0, total);
    if (row < 0 || row >= static_cast<std::int64_t>(page.rows) || page.pixels == nullptr) return;
    const std::uint8_t* line = page.pixels + page.rowBytes * static_cast<std::size_t>(row);
    const std::int64_t from = static_cast<std::int64_t>(first) - 1;
    for (std::size_t i = 0; i < total; ++i) {
        const std::int64_t index = from + static_cast<std::int64_t>(i);
        if (index >= 0 && index < static_cast<std::int64_t>(page.rowBytes)) out[i] = line[index];
    }
}

}  // namespace

void EdgeSmoother::prepare(std::uint16_t zoom, Smoothing form) {
    if (zoom == zoom_ && form == form_) return;
    zoom_ = zoom;
    form_ = form;
    contextsRow_ = -2;
    const int z = zoom;
    planes_ = form == Smoothing::Soft ? Planes : 1;
    group_ = std::clamp(RunBits / z, 1, form == Smoothing::Soft ? SoftGroup : SharpGroup);
    const int window = group_ + 2;
    const std::size_t contexts = std::size_t{1} << (2 * window);

    // The levels of one dot's Z sub-pixels, for each sub-line and each pattern of its
    // three-dot neighbourhood in the two lines: upper left, centre, right in bits 5-3,
    // lower ones in bits 2-0.
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(z) * 64 * z);
    for (int sub = 0; sub < z; ++sub) {
        // Every line of a zoom has the vertical position of one parity; sub numbers them.
        const std::int64_t vertical = 2 * sub + ((z + 1) & 1);
        for (int pattern = 0; pattern < 64; ++pattern) {
            const auto bit = [pattern](int n) { return static_cast<std::int64_t>((pattern >> n) & 1); };
            for (int t = 0; t < z; ++t) {
                const ColumnPlace column = columnOf(t, z);
                const std::int64_t weight =
                    column.leftPair ? blend(z, column.horizontal, vertical, bit(5), bit(4), bit(2), bit(1))
                                    : blend(z, column.horizontal, vertical, bit(4), bit(3), bit(1), bit(0));
                levels[(static_cast<std::size_t>(sub) * 64 + pattern) * z + t] =
                    static_cast<std::uint8_t>(levelOf(form, z, weight));
            }
        }
    }

    // Each entry: the runs of the group's dots one after the other, a word a plane.
    runs_.assign(static_cast<std::size_t>(z) * contexts * planes_, 0);
    for (int sub = 0; sub < z; ++sub) {
        for (std::size_t context = 0; context < contexts; ++context) {
            const std::size_t upper = context >> window;
            const std::size_t lower = context & ((std::size_t{1} << window) - 1);
            std::uint32_t* entry = &runs_[(static_cast<std::size_t>(sub) * contexts + context) * planes_];
            for (int dot = 0; dot < group_; ++dot) {
                const int shift = group_ - 1 - dot;
                const auto pattern = static_cast<int>(((upper >> shift) & 7) << 3 | ((lower >> shift) & 7));
                const std::uint8_t* run = &levels[(static_cast<std::size_t>(sub) * 64 + pattern) * z];
                for (int t = 0; t < z; ++t) {
                    for (int plane = 0; plane < planes_; ++plane) {
                        const int value = planes_ == 1 ? (run[t] != 0) : ((run[t] >> plane) & 1);
                        entry[plane] = entry[plane] << 1 | static_cast<std::uint32_t>(value);
                    }
                }
            }
        }
    }
}

void EdgeSmoother::gatherContexts(const SmoothedSource& page, std::int64_t upperRow, std::uint32_t firstByte,
                                  std::uint32_t sourceBytes) {
    if (upperRow == contextsRow_ && firstByte == contextsFirst_ && sourceBytes == contextsCount_ &&
        page.pixels == contextsPixels_) {
        return;
    }
    contextsRow_ = upperRow;
    contextsFirst_ = firstByte;
    contextsCount_ = sourceBytes;
    contextsPixels_ = page.pixels;

    std::uint8_t upper[PaddingBefore + MostSourceBytes + PaddingAfter];
    std::uint8_t lower[PaddingBefore + MostSourceBytes + PaddingAfter];
    copyLine(page, upperRow, firstByte, sourceBytes, upper);
    copyLine(page, upperRow + 1, firstByte, sourceBytes, lower);

    const int window = group_ + 2;
    const std::uint32_t mask = (1u << window) - 1;
    const std::uint32_t groups = (8 * sourceBytes + group_ - 1) / group_;
    contexts_.resize(groups);
    for (std::uint32_t q = 0; q < groups; ++q) {
        // The window starts at the dot before the group: bit 7 + k of the copies.
        const std::uint32_t bit = 7 + q * group_;
        const int shift = RunBits - static_cast<int>(bit % 8) - window;
        const std::uint32_t a = (load32(upper + bit / 8) >> shift) & mask;
        const std::uint32_t b = (load32(lower + bit / 8) >> shift) & mask;
        contexts_[q] = static_cast<std::uint16_t>(a << window | b);
    }
}

void EdgeSmoother::oneBitLine(const SmoothedSource& page, std::uint16_t zoom, Smoothing form,
                              std::uint32_t line, std::uint32_t firstByte, std::uint32_t sourceBytes,
                              std::uint8_t* out, std::size_t stride) {
    sourceBytes = std::min<std::uint32_t>(sourceBytes, MostSourceBytes);
    prepare(zoom, form);
    const LinePlace place = placeOf(line, zoom);
    gatherContexts(page, place.upper, firstByte, sourceBytes);

    const std::size_t contexts = std::size_t{1} << (2 * (group_ + 2));
    const std::size_t sub = static_cast<std::size_t>(place.vertical >> 1);
    const std::uint32_t* table = &runs_[sub * contexts * planes_];
    const int bits = group_ * zoom;
    if (planes_ == 1) {
        BitWriter writer(out);
        for (const std::uint16_t context : contexts_) writer.append(table[context], bits);
        writer.finish();
        return;
    }
    BitWriter writers[Planes] = {BitWriter(out), BitWriter(out + stride), BitWriter(out + 2 * stride),
                                 BitWriter(out + 3 * stride)};
    for (const std::uint16_t context : contexts_) {
        const std::uint32_t* entry = table + static_cast<std::size_t>(context) * Planes;
        for (int plane = 0; plane < Planes; ++plane) writers[plane].append(entry[plane], bits);
    }
    for (BitWriter& writer : writers) writer.finish();
}

void EdgeSmoother::greyLine(const SmoothedSource& page, std::uint16_t zoom, std::uint32_t line,
                            std::uint32_t firstGroup, std::uint32_t sourceGroups, std::uint8_t* out,
                            std::size_t stride) {
    const int z = zoom;
    sourceGroups = std::min<std::uint32_t>(sourceGroups, MostSourceBytes);
    if (greyZoom_ != zoom) {
        // Rounded levels of every weight: F / (2Z)^2 to the nearest, halves up.
        const std::int64_t square = 4 * static_cast<std::int64_t>(z) * z;
        greyLevels_.resize(static_cast<std::size_t>(TopLevel * square + 1));
        for (std::size_t weight = 0; weight < greyLevels_.size(); ++weight) {
            greyLevels_[weight] = static_cast<std::uint8_t>((static_cast<std::int64_t>(weight) + square / 2) / square);
        }
        greyZoom_ = zoom;
    }
    const LinePlace place = placeOf(line, z);
    const std::int64_t span = 2 * z;

    // The vertical blend of every dot from the one before the first to the one after
    // the last: (2Z - vN) upper + vN lower.
    const std::uint32_t dots = 8 * sourceGroups;
    const std::int64_t firstDot = 8 * static_cast<std::int64_t>(firstGroup) - 1;
    blend_.assign(dots + 2, 0);
    const auto level = [&page](std::int64_t row, std::int64_t dot) -> std::int32_t {
        if (row < 0 || row >= static_cast<std::int64_t>(page.rows) || dot < 0 || page.pixels == nullptr) return 0;
        const auto byte = static_cast<std::size_t>(dot / 2);
        if (byte >= page.rowBytes) return 0;
        const std::uint8_t value = page.pixels[page.rowBytes * static_cast<std::size_t>(row) + byte];
        return dot % 2 == 0 ? value >> 4 : value & 0x0F;
    };
    for (std::uint32_t i = 0; i < dots + 2; ++i) {
        const std::int64_t dot = firstDot + i;
        blend_[i] = static_cast<std::int32_t>((span - place.vertical) * level(place.upper, dot) +
                                              place.vertical * level(place.upper + 1, dot));
    }

    // Eight magnified pixels at a time become a byte of each plane.
    std::uint32_t packed = 0;
    int filled = 0;
    std::uint8_t* at = out;
    for (std::uint32_t dot = 0; dot < dots; ++dot) {
        const std::int32_t* around = &blend_[dot];  // the dot before, this one, the one after
        for (int t = 0; t < z; ++t) {
            const ColumnPlace column = columnOf(t, z);
            const std::int32_t left = column.leftPair ? around[0] : around[1];
            const std::int32_t right = column.leftPair ? around[1] : around[2];
            const std::int64_t weight = (span - column.horizontal) * left + column.horizontal * right;
            const std::uint8_t value = greyLevels_[static_cast<std::size_t>(weight)];
            // Plane p's bit of this pixel at bit 7 - filled of byte p.
            std::uint32_t spread = 0;
            for (int plane = 0; plane < Planes; ++plane) spread |= static_cast<std::uint32_t>((value >> plane) & 1) << (8 * plane + 7);
            packed |= spread >> filled;
            if (++filled == 8) {
                for (int plane = 0; plane < Planes; ++plane) at[plane * stride] = static_cast<std::uint8_t>(packed >> (8 * plane));
                ++at;
                packed = 0;
                filled = 0;
            }
        }
    }
}

}  // namespace kavin

// Draws the program's icon for the desktop's menu: a printed page under a large
// magnifying glass whose lens shows one letter, K, greatly enlarged. The picture is a
// handful of simple shapes on a square of 256 units, written once as an SVG for the
// scalable icon and once rasterised into PNGs of the usual icon sizes, so that every
// size shows the same drawing. Edges are smoothed by sampling each pixel at 8 x 8 points.
//
// Usage: make_icon DIRECTORY
// writes DIRECTORY/kavin.svg and DIRECTORY/kavin-SIZE.png for each size below.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double Units = 256;
constexpr int Samples = 8;
constexpr std::array<int, 4> PngSizes = {48, 64, 128, 256};

struct Colour {
    std::uint8_t red, green, blue;
};

enum class ShapeKind { RoundedRectangle, Disc, Ring, Stroke };

// A rounded rectangle (x0, y0)-(x1, y1) with corner radius r; a disc or a ring around
// (x0, y0) of radius r (a ring as wide as `width`, its outer edge at r); or a stroke
// with round ends from (x0, y0) to (x1, y1), `width` thick.
struct Shape {
    ShapeKind kind;
    double x0, y0, x1, y1, r, width;
    Colour colour;
};

constexpr Colour PageEdge = {0x55, 0x55, 0x55};
constexpr Colour Paper = {0xFF, 0xFF, 0xFF};
constexpr Colour Print = {0x99, 0x99, 0x99};
constexpr Colour Lens = {0xFF, 0xF2, 0xA8};
constexpr Colour Ink = {0x00, 0x00, 0x00};
constexpr Colour Frame = {0x22, 0x22, 0x22};

std::vector<Shape> drawing() {
    std::vector<Shape> shapes = {
        {ShapeKind::RoundedRectangle, 36, 22, 188, 234, 15, 0, PageEdge},
        {ShapeKind::RoundedRectangle, 43, 29, 181, 227, 9, 0, Paper},
    };
    // Lines of small print down the page; the lens hides the middle of them.
    for (double y = 52; y <= 208; y += 22) {
        shapes.push_back({ShapeKind::Stroke, 62, y, 162, y, 0, 9, Print});
    }
    const double lensX = 148, lensY = 118, lensRadius = 78, frameWidth = 18;
    shapes.push_back({ShapeKind::Disc, lensX, lensY, 0, 0, lensRadius - frameWidth / 2, 0, Lens});
    // The enlarged letter under the lens.
    shapes.push_back({ShapeKind::Stroke, 122, 80, 122, 156, 0, 20, Ink});
    shapes.push_back({ShapeKind::Stroke, 176, 80, 128, 122, 0, 20, Ink});
    shapes.push_back({ShapeKind::Stroke, 138, 114, 178, 156, 0, 20, Ink});
    shapes.push_back({ShapeKind::Ring, lensX, lensY, 0, 0, lensRadius, frameWidth, Frame});
    // The handle leaves the frame at its lower right.
    const double handleStart = lensRadius * std::sqrt(0.5);
    shapes.push_back(
        {ShapeKind::Stroke, lensX + handleStart, lensY + handleStart, 234, 230, 0, 28, Frame});
    return shapes;
}

bool covers(const Shape& shape, double x, double y) {
    switch (shape.kind) {
        case ShapeKind::RoundedRectangle: {
            // Distance beyond the rectangle shrunk by the corner radius.
            const double dx = std::max({shape.x0 + shape.r - x, 0.0, x - (shape.x1 - shape.r)});
            const double dy = std::max({shape.y0 + shape.r - y, 0.0, y - (shape.y1 - shape.r)});
            return dx * dx + dy * dy <= shape.r * shape.r;
        }
        case ShapeKind::Disc: return std::hypot(x - shape.x0, y - shape.y0) <= shape.r;
        case ShapeKind::Ring: {
            const double distance = std::hypot(x - shape.x0, y - shape.y0);
            return distance <= shape.r && distance >= shape.r - shape.width;
        }
        case ShapeKind::Stroke: {
            const double ax = shape.x1 - shape.x0, ay = shape.y1 - shape.y0;
            const double along = std::clamp(
                ((x - shape.x0) * ax + (y - shape.y0) * ay) / (ax * ax + ay * ay), 0.0, 1.0);
            return std::hypot(x - (shape.x0 + along * ax), y - (shape.y0 + along * ay)) <=
                   shape.width / 2;
        }
    }
    return false;
}

// RGBA rows of a size x size picture; uncovered samples are transparent.
std::vector<std::uint8_t> rasterise(const std::vector<Shape>& shapes, int size) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
    const double unitsPerSample = Units / (size * Samples);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            double red = 0, green = 0, blue = 0, covered = 0;
            for (int sy = 0; sy < Samples; ++sy) {
                for (int sx = 0; sx < Samples; ++sx) {
                    const double x = ((px * Samples + sx) + 0.5) * unitsPerSample;
                    const double y = ((py * Samples + sy) + 0.5) * unitsPerSample;
                    const Shape* top = nullptr;
                    for (const Shape& shape : shapes) {
                        if (covers(shape, x, y)) top = &shape;
                    }
                    if (top == nullptr) continue;
                    red += top->colour.red;
                    green += top->colour.green;
                    blue += top->colour.blue;
                    covered += 1;
                }
            }
            std::uint8_t* pixel = &pixels[(static_cast<std::size_t>(py) * size + px) * 4];
            if (covered == 0) continue;
            // Colours are averaged over the covered samples only, so that edges fade by
            // their alpha and not towards black.
            pixel[0] = static_cast<std::uint8_t>(std::lround(red / covered));
            pixel[1] = static_cast<std::uint8_t>(std::lround(green / covered));
            pixel[2] = static_cast<std::uint8_t>(std::lround(blue / covered));
            pixel[3] = static_cast<std::uint8_t>(std::lround(255 * covered / (Samples * Samples)));
        }
    }
    return pixels;
}

bool writePng(const std::string& path, const std::vector<std::uint8_t>& pixels, int size) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), size * 4, nullptr) == 0) {
        std::fprintf(stderr, "make_icon: cannot write %s: %s\n", path.c_str(), image.message);
        return false;
    }
    return true;
}

std::string hex(Colour colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red, colour.green, colour.blue);
    return text;
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string shown = text;
    while (shown.back() == '0') shown.pop_back();
    if (shown.back() == '.') shown.pop_back();
    return shown;
}

std::string svg(const std::vector<Shape>& shapes) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
        "viewBox=\"0 0 256 256\">\n";
    for (const Shape& s : shapes) {
        const std::string colour = hex(s.colour);
        switch (s.kind) {
            case ShapeKind::RoundedRectangle:
                text += "  <rect x=\"" + number(s.x0) + "\" y=\"" + number(s.y0) + "\" width=\"" +
                        number(s.x1 - s.x0) + "\" height=\"" + number(s.y1 - s.y0) + "\" rx=\"" +
                        number(s.r) + "\" fill=\"" + colour + "\"/>\n";
                break;
            case ShapeKind::Disc:
                text += "  <circle cx=\"" + number(s.x0) + "\" cy=\"" + number(s.y0) + "\" r=\"" +
                        number(s.r) + "\" fill=\"" + colour + "\"/>\n";
                break;
            case ShapeKind::Ring:
                text += "  <circle cx=\"" + number(s.x0) + "\" cy=\"" + number(s.y0) + "\" r=\"" +
                        number(s.r - s.width / 2) + "\" fill=\"none\" stroke=\"" + colour +
                        "\" stroke-width=\"" + number(s.width) + "\"/>\n";
                break;
            case ShapeKind::Stroke:
                text += "  <line x1=\"" + number(s.x0) + "\" y1=\"" + number(s.y0) + "\" x2=\"" +
                        number(s.x1) + "\" y2=\"" + number(s.y1) + "\" stroke=\"" + colour +
                        "\" stroke-width=\"" + number(s.width) + "\" stroke-linecap=\"round\"/>\n";
                break;
        }
    }
    return text + "</svg>\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon DIRECTORY\n");
        return 2;
    }
    const std::string directory = argv[1];
    const std::vector<Shape> shapes = drawing();
    for (const int size : PngSizes) {
        if (!writePng(directory + "/kavin-" + std::to_string(size) + ".png",
                      rasterise(shapes, size), size)) {
            return 1;
        }
    }
    const std::string path = directory + "/kavin.svg";
    std::ofstream file(path, std::ios::binary);
    file << svg(shapes);
    file.close();
    if (!file) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}

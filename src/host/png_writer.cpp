/*
 * Turns the screen image into packed RGB bytes, lets libpng encode them into a temporary file, and
 * moves that file to its final name. Failures inside libpng do not return through the calls: the
 * error handler stores the message and jumps back into encode, which frees the libpng structures
 * and returns false. writePng owns the pixel buffer, the file and the failure text throughout, so
 * they outlast such a jump.
 */
#include "host/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace host {

namespace {

struct PngFailure {
    std::string message;
};

// libpng requires that its error handler not return, hence the jump. The message is copied first,
// into the PngFailure registered when the write structure was created.
void onPngError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    failure->message = message;
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// Kept apart from writePng so that no object with a destructor lives across setjmp.
bool encode(std::FILE* file, const ScreenImage& image, const std::vector<png_bytep>& rows,
            PngFailure& failure) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onPngError,
                                              onPngWarning);
    if (!png) {
        failure.message = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // The jump target must be set before the first libpng call that writes. A later error lands
    // here with a nonzero result and shares the cleanup, which also accepts a null info.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

Status writePng(const std::string& path, const ScreenImage& image) {
    if (image.width <= 0 || image.height <= 0) return fail("there is no screen to write");
    std::vector<png_byte> rgb(static_cast<std::size_t>(image.width) * image.height * 3);
    // The casts keep the low eight bits: 0x00123456 becomes the bytes 0x12, 0x34, 0x56.
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        rgb[3 * i] = static_cast<png_byte>(image.pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<png_byte>(image.pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<png_byte>(image.pixels[i]);
    }
    std::vector<png_bytep> rows(image.height);
    for (int y = 0; y < image.height; ++y) {
        rows[y] = rgb.data() + static_cast<std::size_t>(y) * image.width * 3;
    }

    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return fail("cannot write " + path + ": " + std::strerror(errno));
    PngFailure failure;
    const bool encoded = encode(file, image, rows, failure);
    // Closing flushes buffered bytes, so a full disk may show up only here.
    const bool closed = std::fclose(file) == 0;
    if (!encoded || !closed) {
        std::remove(temporary.c_str());
        return fail("cannot write " + path + ": " + (encoded ? std::strerror(errno) : failure.message));
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        std::remove(temporary.c_str());
        return fail("cannot write " + path + ": " + reason);
    }
    return {};
}

}  // namespace host

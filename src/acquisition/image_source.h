// The interface through which the main loop obtains a new page, from a hand scanner or
// from a Windows bitmap file. Every source ends the same way: it hands the raw image, its
// resolution and the chosen document template to AcquiredPageView, which crops the image
// and lays it out, and returns that page to its caller.
#pragma once

#include <cstdint>
#include <functional>

#include "app/report.h"
#include "config/settings.h"

namespace kavin {

class PageView;

// Called by a hand scanner for every line it has read: the bytes of the line and its
// index, counting from 0. The scanner does not look at the result.
using PreviewCallback = std::function<bool(const std::uint8_t* line, std::uint16_t index)>;

class ImageSource : public CheckedObject {
public:
    ImageSource() = default;
    ~ImageSource() override = default;
    ImageSource(const ImageSource&) = delete;
    ImageSource& operator=(const ImageSource&) = delete;

    // Dots per centimetre of the image that acquire will produce.
    virtual std::uint16_t resolution() = 0;
    // Lines of the image when the source knows them in advance; 0 for a hand scanner.
    virtual std::uint16_t lineCount() = 0;
    // Width of an image line: pixels for a hand scanner, 8-pixel units for a bitmap file.
    virtual std::uint16_t lineWidth() = 0;
    // A page laid out for the template, which the caller then owns; none if the user
    // stopped, the source delivered nothing, or something went wrong.
    virtual PageView* acquire(DocumentTemplate documentTemplate) = 0;
};

}  // namespace kavin

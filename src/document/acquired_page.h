// The page that an image source delivers: a PageView laid out by a document template.
//
// The constructor cuts a scanned strip to one page around its printed text (when the
// template asks for horizontal cropping), marks the first column of print as the text
// area, and takes the zoom and the text line height from the template's paper measures.
// Its colours become the settings' default when the user changes them and when the page
// is destroyed, so that colours chosen while viewing are those of the next documents.
#pragma once

#include <cstdint>
#include <memory>

#include "config/settings.h"
#include "document/page_view.h"
#include "picture/picture_file.h"

namespace kavin {

class AcquiredPageView : public PageView {
public:
    // Whether the page tells the user what it does while it is laid out. A page laid out
    // ahead of time, before anyone asked for it (the next page of a PDF), says nothing and
    // keeps its colours to itself until it is shown.
    enum class Notices { Shown, Silent };

    // Takes ownership of `pixels`; after cropping the page holds a new block and the old
    // one has been released. `resolution` is in dots per centimetre.
    AcquiredPageView(std::uint8_t* pixels, std::uint16_t width8, std::uint16_t height,
                     std::uint16_t resolution, std::uint16_t bitsPerPixel,
                     DocumentTemplate documentTemplate, Notices notices = Notices::Shown);
    ~AcquiredPageView() override;

    // Makes the page's colours the user's default, as they become when the page goes.
    // The viewer calls it as soon as the user changes them, so that the messages, menus
    // and prompts drawn over the page come in the same colours, not in a glare of the old
    // ones. A scheme with a palette of its own (a colour bitmap) stays the page's.
    void keepColoursAsDefault() const;

    // Finds the text block across the image, cuts the image to one page around it and
    // sets the text area to its first column. The constructor runs it when the template
    // asks for cropping and the image is at least one page wide.
    void cropAndLayout(std::uint16_t resolution, const DocumentTemplate& documentTemplate);

    // The template's columns as the cut laid them out: how many, and how many pixels
    // lie from the left edge of one to that of the next (0 when the page was not cut,
    // and its text area is all the layout it has).
    std::uint16_t columnCount = 1;
    std::uint16_t columnPitch = 0;
    // The page's colours become the settings' default when it goes; false for a page
    // that was laid out silently and never shown.
    bool handsColoursBack = true;

    // The resolution the page was made at, in dots per centimetre, and the pixels that
    // the cut took away at its left.
    std::uint16_t dotsPerCm = 0;
    std::uint16_t cutLeft = 0;

    // A page made from a picture keeps what it was made from: the finer picture that its
    // text is read from, when there is one, and its grey at the page's own resolution,
    // as wide as before the cut, from which the page can be shown as print or in greys.
    std::shared_ptr<const picture::ReadingPicture> readingPicture;
    picture::Picture grey;

    // Makes the page's pixels again from its grey: print (1 bit) or 16 greys (4 bits),
    // keeping the view where it is. False, the page unchanged, when it has no grey or
    // there is no memory.
    bool showAs(std::uint16_t bitsPerPixel);

private:
    Notices notices_;
};

}  // namespace kavin

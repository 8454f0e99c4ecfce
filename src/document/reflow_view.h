// A page's print wrapped to the screen: the reflow.
//
// The reflowed page is a page view of its own, whose picture is the layout of the page's
// word images (reflow_layout.h) as wide as the screen at the page's zoom, so that the
// magnified drawing, the band, the colours and the hardware scrolling all work on it as
// they do on the page. The page owns it while it is reflowed, hands it every key and
// every refresh, and gets back its colours, its band, its zoom and the reader's place.
//
// A layout too tall for the 16-bit rows of a page view (a long text at a high zoom) is
// shown a part at a time: the picture holds as many layout lines as fit, around the
// reader's place, and is drawn again further on when the reader moves out of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/page_view.h"
#include "document/reflow_layout.h"
#include "document/reflow_words.h"

namespace kavin {

class ReflowView : public PageView {
public:
    // Lays `page` out at its zoom, where the page view shows its words; `recognised` (or
    // none) guides the cutting of words. Invalid when memory is short.
    ReflowView(PageView& page, const RecognisedLines* recognised);
    ~ReflowView() override;

    // A key or menu choice while the page is reflowed; true when it was a viewer command.
    bool command(std::uint16_t code);
    // Cuts the words again as recognition read them, the reader's place kept.
    void useRecognisedWords(const RecognisedLines& recognised);
    bool recognisedWordsUsed() const { return recognisedWordsUsed_; }
    // Scrolls the page so that its view shows the reader's word at its top left.
    void placePage();

    const ReflowLayout& layout() const { return layout_; }
    const PrintWords& printWords() const { return words_; }
    // The number of the layout shown, among all the layouts that any view made, so that
    // what was worked out from one can tell it is old.
    std::uint32_t layoutVersion() const { return version_; }
    // The layout line at the reader's place: in the band, or at the window's top.
    std::size_t readerLine() const;
    // Scrolls so that the box of layout pixels is in view, its line in the band or at the
    // top when it was not.
    void showBox(const PixelBox& box);
    // Inverts the box of layout pixels on the picture until clearMark; one mark at a time.
    void setMark(const PixelBox& box);
    void clearMark();

    // The reading glide down the reflowed lines (reflow_glide.cpp).
    void glide(bool fromStart);

    // The row of the whole layout, magnified, at the window's top, and the last one that
    // can be there.
    long viewRow() const;
    long lastRow() const;
    // The row at which a line of the layout is shown: its ink set in a line's height at
    // the top of the window, or in the band.
    long rowOfLine(std::size_t line) const;
    // Scrolls to a row of the whole layout and draws.
    void moveTo(long row);
    // Scrolls to a row of the whole layout, drawing the picture anew when the row lies
    // outside it, but not the screen; false when memory is short.
    bool showRow(long row);

    // How many layout lines one picture holds at a zoom.
    static int pictureLines(int zoom);

private:
    // The word of the page that the page view shows first.
    std::uint32_t wordShownByPage() const;
    // The word at the reader's place.
    std::uint32_t readerWord() const;
    std::size_t lineOfWord(std::uint32_t word) const;
    // Makes the layout at `newZoom` and shows the word there; false when memory is short.
    bool layOutAt(std::uint16_t newZoom, std::uint32_t word);
    // Layout lines, with the paper below them that lets the last line into the band.
    int shownHeight() const;
    // Draws the picture of the layout from `top` on; false when memory is short.
    bool compose(int top);
    void rezoom(int newZoom);
    void stepLine(int direction);
    // After the band changed: the paper below the layout follows it.
    void fitBand();
    void invertMark();
    // Hands the colours, the band and the place back to the page.
    void syncPage();

    PageView& page_;
    std::vector<PixelBox> regions_;
    InkMap ink_;
    PrintWords words_;
    ReflowLayout layout_;
    std::uint16_t layoutZoom_ = 1;
    int pictureTop_ = 0;  // the layout line at the picture's first line
    std::uint32_t version_ = 0;
    bool recognisedWordsUsed_ = false;
    PixelBox mark_;
    bool markShown_ = false;
};

}  // namespace kavin

// The voice that reads a page's text aloud, as the reading glide sees it.
//
// The glide knows only where it is on the page; which text lies there, when it has been
// said and which word is being heard is the voice's business. The application installs
// its voice in AppGlobals.pageVoice; without one, or for a page the voice does not read
// (a message), the glide goes on as it always has.
//
// A document of several pages (a PDF) also tells the voice about all its pages
// (PageSupply), so that their text is ready before the reader comes to them.
#pragma once

#include <cstdint>

namespace kavin {

class PageView;

class PageVoice {
public:
    // How the glide came to the line it is on.
    enum class LineEntry {
        Start,  // the reading began here
        Next,   // the glide stepped down from the line it had finished
        Moved,  // the reader moved the position up or down
    };

    // What textStart answers when it has no position to give.
    static constexpr float TextStartUnknown = -1.0f;  // the page's lines are not known
    static constexpr float TextStartPending = -2.0f;  // they are still being found

    virtual ~PageVoice() = default;

    // Where a reading from the start of `page` begins (screen rows, as the reading
    // position holds them): the first line of the page's text area, set in the band or at
    // the top of the window as lineEntered sets every line. A text area may begin with
    // paper, over which the glide would otherwise run line after empty line.
    virtual float textStart(PageView& page) = 0;

    // The glide is about to show `page` at `readY` (screen rows from the top, as the
    // reading position holds them) on a new line. The voice starts saying the text line
    // there and returns the position to show instead: one that sets that line in the band
    // or at the top of the window, when the glide has begun or stepped down.
    virtual float lineEntered(PageView& page, float readY, LineEntry entry) = 0;
    // Called whenever the glide has drawn the page: the mark moves to the word heard.
    virtual void followSpeech(PageView& page) = 0;
    // The voice is still saying the line, or is about to; the glide waits at the line's
    // end meanwhile. Asking polls the device, so a wait for it costs no processor time.
    virtual bool lineSpeaking(PageView& page) = 0;
    // The reading is over: the mark goes.
    virtual void endReading(PageView& page) = 0;
    // The glide ran off the bottom of the page. True when the reading goes on with the
    // next page of the document, so that the glide does not tell that it has ended.
    virtual bool pageEnded(PageView&) { return false; }
    // Whether the glide about to start on the page goes on from the page before it, and
    // need not tell that it begins.
    virtual bool readingGoesOn(PageView&) { return false; }

    // Every key cuts the voice off. A key of the glide's own that is no word to the
    // voice (the space that pauses, a change of speed) tells it so: pauseVoice notes
    // where it was cut off, and resumeVoice goes on with the line from that word.
    virtual void pauseVoice(PageView&) {}
    virtual void resumeVoice(PageView&) {}
    // Up (-1) and Down (+1): the voice says the line before or after the one it is at
    // and returns the position that shows it, or a negative one when it knows no such
    // line (the glide then moves by its own step).
    virtual float stepLine(PageView&, int direction) {
        (void)direction;
        return -1.0f;
    }
    // A key that the glide does not know: true when the voice took it (repeating the
    // line, spelling a word).
    virtual bool takeKey(PageView&, std::uint16_t code) {
        (void)code;
        return false;
    }
};

// The pages of a document of several pages, for the voice that reads them: it has the
// text of every page recognised, not only of the one on display.
class PageSupply {
public:
    enum class Availability { Ready, Pending, Failed };

    virtual ~PageSupply() = default;
    virtual int pageCount() const = 0;
    // The page on display, from 0.
    virtual int currentPage() const = 0;
    // Page `n` laid out as it is shown, to be read: Ready with the page when it has been
    // made, Pending while it is being made (ask again later), Failed for a page that
    // cannot be made.
    virtual Availability pageForReading(int n, const PageView*& page) = 0;
};

}  // namespace kavin

// Reading the document's text aloud.
//
// Every page that becomes the document is recognised in the background (the start-up
// picture only when its text is asked for). The reader then asks for the line at the
// band, or the first one in the window without one, or for everything from there to the
// end of the page, and hears it through a handle of MLUV of its own; in the reading mode
// each line is said as the glide comes to it (PageVoice). While the voice speaks, the
// word being heard is marked on the page, inverted as a menu marks its bar, where the
// voice tells which word that is; otherwise the line is marked. A request made before the
// text is ready is answered with a short word of waiting and said as soon as the text
// comes, unless a key has come first: any key stops the voice and the mark, except the
// voice's own keys (holdsVoiceKey), which pause it and go on at the word where the key cut
// it off, step by lines, say a line again or spell a word.
//
// The mark is drawn into the page's own pixels and taken out again whenever the speech
// ends, a key arrives, the reading ends or the page is let go, so that nothing else
// (saving, the history, the next drawing) ever finds it there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "app/report.h"
#include "document/page_voice.h"
#include "document/page_words.h"
#include "recognition/page_text.h"
#include "recognition/recognizer.h"

namespace kavin {

class PageView;
class ReflowView;

class ReadAloud : public CheckedObject, public PageVoice, public PageWords {
public:
    // How much of the page a request asks for.
    enum class Extent { Line, ToEnd };
    // When a page that became the document is recognised.
    enum class Recognition { Now, OnRequest };

    // `dataPath`: Tesseract's language data directory, empty for the library's own.
    explicit ReadAloud(std::string dataPath = {});
    ~ReadAloud() override;
    ReadAloud(const ReadAloud&) = delete;
    ReadAloud& operator=(const ReadAloud&) = delete;

    // Before the document is replaced or let go: the mark goes and the work on its text
    // stops, except that a text file still to be written for it is finished first.
    void leaveDocument();
    // Before the page on display is replaced by another page of the same document: the
    // voice and the mark stop, the work on the document's text goes on.
    void leavePage();
    // `page` (or none) is the document now; `supply` the document of pages that it is a
    // page of, or none. All pages of a supply are recognised, one after another.
    void documentChanged(PageView* page, Recognition when, PageSupply* supply = nullptr);

    // Says the line at the band or the first in the window, or everything from there on.
    void speakFromView(Extent extent);
    // Says the page on display from its first line to its end, after `preface` when
    // given: the reading to the end goes on there after the page before it.
    void speakPageFromStart(const char* preface = nullptr);
    // True once after a reading to the end has finished a page that a next one follows:
    // the moment to turn the page and go on with speakPageFromStart.
    bool takeTurnRequest();
    // True once after the reading glide ran off a page that a next one follows: the
    // moment to turn the page and glide on. The glide that then starts goes on quietly.
    bool takeGlideTurn();
    // Between two keys of the main loop: takes up finished work, writes a text file that
    // waited for it, says a request that waited for the text and keeps the mark on the
    // word being heard, the view following it. Waiting for the voice here is a poll.
    void poll();
    // A key has come, which the host's voice stops at: so do the mark and any request
    // still waiting for the text.
    void keyArrived();
    // The reader's keys of the voice between two keys of the main loop. While a line or
    // the page is read aloud, Space pauses it and, pressed again, goes on at the word it
    // paused at; Up and Down say the line before or after the current one (and read on
    // from there when the page was being read to its end); Esc silences it. At any time
    // l says the current line again and w spells the current word by the names of its
    // letters, Shift+w slowly; a reading that w cut off goes on after the word.
    // holdsVoiceKey: whether the waiting key is one of these now; it then keeps the
    // voice's place for takeVoiceKey, in place of keyArrived.
    bool holdsVoiceKey(std::uint16_t code);
    // Carries out the key that holdsVoiceKey kept; false for any other.
    bool takeVoiceKey(std::uint16_t code);
    // A rate key has cut the voice off and said the new rate: the reading goes on from
    // the word it was cut off at, unless it is paused.
    void rateChanged();
    // The reader moved the page by hand (the mouse): the voice goes on, the view no
    // longer follows it.
    void viewMovedByHand();
    // Writes the document's text as UTF-8 to `path` + ".TXT", safely; now, or as soon
    // as the text has been recognised.
    void saveText(const char* path);

    // True once, when the language data has been found missing.
    bool takeMissingNotice();
    static const char* missingDataText();

    // Where the glide reads from the start: known from the text once it is recognised,
    // whatever the output (the start-up picture's recognition begins here).
    float textStart(PageView& page) override;
    // The reading glide's voice: only with speech as the output or its companion.
    float lineEntered(PageView& page, float readY, LineEntry entry) override;
    void followSpeech(PageView& page) override;
    bool lineSpeaking(PageView& page) override;
    void endReading(PageView& page) override;
    bool pageEnded(PageView& page) override;
    bool readingGoesOn(PageView& page) override;
    void pauseVoice(PageView& page) override;
    void resumeVoice(PageView& page) override;
    float stepLine(PageView& page, int direction) override;
    bool takeKey(PageView& page, std::uint16_t code) override;

    // The recognised words of the document, for its reflow.
    bool recognisedWords(const PageView& page, RecognisedLines& lines) override;

    // The recognised text of the document, when it is ready (for tests).
    const PageText* text();
    // The text of the document's reflowed lines while it is reflowed and its text is
    // ready: one line for each line of the layout, the words in the layout's pixels.
    const PageText* reflowedText();

private:
    // What the voice is saying of the page: which lines, and where its bytes begin among
    // those written through the handle.
    struct Speech {
        bool active = false;
        std::size_t firstLine = NoLine;
        Extent extent = Extent::Line;
        // Where the first byte of `words` is (or would be, when the speech began later
        // in it) among the bytes written through the handle.
        std::uint32_t start = 0;
        std::size_t length = 0;
        bool viewFollows = true;
        // The lines are those of the reflow, as reflowedText gives them.
        bool reflowed = false;
        // What is being said, from firstLine on; false for a word being spelled, whose
        // letters mark nothing.
        std::string words;
        bool marksWords = true;
        // The byte of `words` that the writing began at: the bytes before it among those
        // of the handle are other texts (letters spelled, a word of waiting). Once the
        // voice has been heard at a word from there, `heard`; until then a key that cuts
        // the voice off finds the reading still to go on from `from`, where the voice
        // tells its words at all.
        std::size_t from = 0;
        bool heard = false;
        bool tellsWords = false;
    };
    // The line and the word that the reader is at: the last word heard, the line said.
    struct Place {
        std::size_t line = NoLine;
        std::size_t word = 0;
        bool reflowed = false;
    };
    enum class VoiceKey { None, Pause, Resume, PreviousLine, NextLine, Silence, RepeatLine, Spell };
    // A request that waits for the text.
    struct Request {
        bool waiting = false;
        Extent extent = Extent::Line;
        bool forGlide = false;
        bool fromStart = false;
    };
    static constexpr int NoPage = -1;
    enum class Follow { KeepView, ScrollToWord };

    bool openDevice();
    void say(const char* text);
    // Starts the recognition of the page on display, or goes on with the document's.
    void startRecognition();
    void advanceRecognition();
    // The state and the text of the page on display.
    Recognizer::State textState();
    const PageText* pageText();
    bool hasNextPage() const;
    // A text file is asked for whose text is not all there yet.
    bool textToSaveWaits();
    void tellSavingText();
    void writeDocumentText(const std::string& path);
    // Answers a request from the text, or says why there is none.
    void answer(Extent extent);
    void answerFromStart();
    void speakLine(std::size_t line, Extent extent, bool reflowed = false);
    // Says `words`, of the text from `firstLine` on, from its byte `from`; the mark goes
    // to the word there, unless it is to stay where it is until the voice comes to it.
    enum class Mark { OnFirstWord, StaysUntilHeard };
    void speak(std::string words, std::size_t firstLine, Extent extent, bool reflowed, std::size_t from,
               Mark mark = Mark::OnFirstWord);
    // The text of the page or of its reflow, when it is ready.
    const PageText* readyText(bool reflowed);
    // Where a key last cut the speech off: its byte in speech_.words, at a word's start.
    bool cutInSpeech(std::size_t& offset);
    // The word of the speech at a byte of speech_.words.
    Place placeInSpeech(std::size_t offset);
    // The place the reader's keys act on: where the voice was, else the line in view.
    Place currentPlace();
    VoiceKey voiceKeyOf(std::uint16_t code) const;
    void pause(bool cut, std::size_t at);
    void resume();
    void goOnIfWanted();
    void stepSpokenLine(int direction, bool cut, std::size_t at);
    void repeatLine();
    // Spells the word at `place`; a reading cut off at `cutAt` goes on after it.
    void spellWord(Place place, bool slowly, bool goOn, std::size_t cutAt);
    // The document's reflowed view while it is reflowed, else none.
    ReflowView* reflow() const;
    // The text that the speech is of: the page's, or its reflow's.
    const PageText* spokenText();
    void stopSpeaking();
    void follow(Follow how);
    void writeWaitingText();
    void writeText(const std::string& path);
    // Marks the word or line whose ink is in `ink`, the mark before it going.
    void setMark(const TextBox& ink);
    void clearMark();

    std::unique_ptr<Recognizer> recognizer_;
    PageView* document_ = nullptr;
    int handle_ = -1;
    Speech speech_;
    Request request_;
    std::string textToSave_;  // a path waiting for the text, or empty
    TextBox mark_;
    bool markShown_ = false;
    bool markOnReflow_ = false;
    // The reflowed lines' text and the layout it was made for.
    PageText reflowText_;
    const ReflowView* reflowTextView_ = nullptr;
    std::uint32_t reflowTextVersion_ = 0;
    std::size_t glideLine_ = NoLine;  // the line the glide last had said
    bool glideToldWaiting_ = false;
    Place current_;
    // A reading paused at a byte of speech_.words.
    bool paused_ = false;
    std::size_t pausedAt_ = 0;
    // A key of the voice waiting to be carried out, and where it cut the voice off.
    VoiceKey heldKey_ = VoiceKey::None;
    bool heldCut_ = false;
    std::size_t heldAt_ = 0;
    // A reading to go on from a byte of speech_.words once a rate has been said.
    bool goOnWanted_ = false;
    std::size_t goOnAt_ = 0;

    // The document of pages on display and the text of its pages, by page from 0.
    PageSupply* supply_ = nullptr;
    std::map<int, PageText> texts_;
    std::set<int> unreadPages_;  // pages that could not be read
    int recognizing_ = NoPage;
    bool turnWanted_ = false;
    bool glideTurnWanted_ = false;
    bool glideGoesOn_ = false;
};

}  // namespace kavin

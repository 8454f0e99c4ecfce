// Recognition of the document's text in the background.
//
// start() takes a copy of the page's image and its layout and reads it on a worker
// thread of the recogniser's own, so that keys and drawing go on meanwhile. The program
// looks for the result between its key polls: ready() and text() never wait, and nothing
// is called back into the program from the worker. Replacing the page (a new start) or
// cancel() stops the work and waits for the worker to end, so no thread and no copy of a
// page outlives it. While the worker runs, the machine counts it as a busy device
// (pc/work_calls.h): a headless run's virtual clock does not pass it by.
//
// Without the Czech language data of Tesseract nothing is read; the program then says so
// once (takeMissingNotice) and works as before.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/report.h"
#include "recognition/page_reader.h"
#include "recognition/page_text.h"
#include "recognition/reading_order.h"

namespace pc {
class BusyWork;
}

namespace kavin {

class PageView;

// The columns in which a page's text lies, in image pixels: the template's columns when
// the page knows them, else its text area.
std::vector<ColumnSpan> pageColumns(const PageView& page);

class Recognizer : public CheckedObject {
public:
    enum class State {
        Idle,         // no page given, or its work cancelled
        Working,      // the worker is reading the page
        Ready,        // text() holds the page's text
        Unavailable,  // no language data: nothing can be read
        Failed,       // the page could not be read (memory, or the worker not started)
    };

    static constexpr const char* DefaultLanguage = "ces";

    // `dataPath`: Tesseract's language data directory, empty for the library's own.
    explicit Recognizer(std::string dataPath = {}, std::string language = DefaultLanguage);
    ~Recognizer() override;
    Recognizer(const Recognizer&) = delete;
    Recognizer& operator=(const Recognizer&) = delete;

    // Begins reading `page`; the work on a previous page is cancelled first. The page may
    // change or go away at once: the worker reads a copy.
    void start(const PageView& page);
    // Stops the work on the current page and forgets its text.
    void cancel();

    // Takes up finished work; never waits. The state after that.
    State state();
    bool ready() { return state() == State::Ready; }
    // The text of the page given last, or none while it is not ready.
    const PageText* text();
    // Hands the text of a page that is ready over to the caller; the recogniser is idle
    // afterwards, ready for the next page.
    PageText takeText();

    // True once, the first time it is asked after the language data was found missing:
    // the moment to tell the user (missingDataText) that pages are not read.
    bool takeMissingNotice();
    // What the user is told then, in the code page.
    static const char* missingDataText();

private:
    struct Job;
    void finishJob();

    std::unique_ptr<PageReader> reader_;
    std::unique_ptr<Job> job_;
    std::thread worker_;
    PageText text_;
    State state_ = State::Idle;
    bool missingNoticeGiven_ = false;
};

}  // namespace kavin

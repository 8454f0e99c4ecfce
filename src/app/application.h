// The single object that holds KAVIN together while it runs. It picks the scanner and
// the output (screen, voice or both) by the names in kavin.cfg and swaps either of them
// when the user asks.
//
// Everything here belongs to it: the VGA display, the font, the current output, the
// scanner and the document on display. Other parts find the first three through
// AppGlobals, which merely points at them; the destructor takes them down and resets
// those pointers. It also keeps the history of scanned
// documents (history.cpp) and runs the main loop (main_loop.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/document_pages.h"
#include "acquisition/image_source.h"
#include "app/report.h"
#include "app/temporary_files.h"
#include "document/page_view.h"

namespace kavin {

class CameraSource;
class CameraView;
class MouseDevice;
class ReadAloud;
class VoiceControl;

// A row of the scanner table: the value of the setting "snímač", the name in the
// preferences menu, and what the user is asked to do when this scanner replaces another.
struct ScannerRow {
    const char* settingValue;
    const char* menuName;
    const char* switchMessage;
};
// A row of the output table: the value of the setting "výstup" and its menu name.
struct OutputRow {
    const char* settingValue;
    const char* menuName;
};
inline constexpr int ScannerRowCount = 2;
inline constexpr int OutputRowCount = 3;
extern const ScannerRow scannerTable[ScannerRowCount];
extern const OutputRow outputTable[OutputRowCount];

// The longest path of a history file, and the room that its number and ".KVD" take.
inline constexpr std::size_t MaxHistoryPathLength = 79;
inline constexpr std::size_t HistoryNumberRoom = sizeof "65535.KVD" - 1;

class Application : public CheckedObject {
public:
    // Builds the display, the mouse, the font, the output and the scanner that the
    // settings name; `valid` says whether all of them could be had.
    Application();
    // Destroys everything the application owns and deletes the history files.
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Makes the scanner of that setting value the image source; false, after telling the
    // user, when no row of the table gives one (the old source then stays).
    bool selectScanner(const char* name);
    // Makes the output of that setting value current; false, after telling the user, when
    // no row gives one (the old output then stays).
    bool selectOutput(const char* name);

    // The main loop (main_loop.cpp): the exit status, 0 or 1.
    int run();

    // The history (history.cpp). The path of history file n, without extension, as a new
    // string owned by the caller; none when memory is short (reported).
    char* historyFileName(std::uint16_t n);
    // Writes the document on display to its history file if that is not up to date, then
    // lets it go.
    void retireDocument();

    // Where a page that becomes the document comes from: the start-up picture is read
    // aloud only when the user asks, every other page is recognised at once, and the
    // camera's live picture is neither read nor reflowed.
    enum class DocumentOrigin { Page, StartupPicture, Camera };
    // Makes `page` (or none) the document, letting the one before go.
    void replaceDocument(PageView* page, DocumentOrigin origin = DocumentOrigin::Page);

    // The document of pages that the page on display belongs to (a PDF, a TIFF of
    // several pictures), or none (page_turning.cpp).
    DocumentPages* documentPages() { return pages_.get(); }

    std::unique_ptr<ImageSource> imageSource;
    std::unique_ptr<PageView> document;
    bool redrawPending = false;
    std::int16_t currentTemplate = 0;
    std::uint16_t currentNumber = 0;
    std::int16_t scannerIndex = 0;
    std::uint16_t historyCount = 0;
    bool historyWritten = true;

    // Whether a speech synthesizer answered at start; without one the preferences offer
    // no choice of output.
    bool speechAvailable = false;
    // Where the history files go: the temporary directory of the settings, or the
    // program's own directory when that setting is too long to hold them.
    std::string historyDir;
    // What their names begin with: "$TMP", or for a copy that runs beside another in
    // the same directory its own form ("$2TMP").
    std::string historyNamePrefix;

private:
    // Destroys what the application owns, in order, and deletes the history files.
    void tearDown();
    void chooseHistoryDirectory();

    // The history's moves and bookkeeping (history.cpp).
    void joinHistory();
    // Shows the previous (-1) or the next (+1) document of the history.
    void stepHistory(int direction);
    // Writes the newest document to its history file when it has none yet.
    void writeNewestDocument();
    // Whether this run wrote the history file of document n; the files of no other run
    // are ever read or deleted.
    bool historyFileWritten(std::uint16_t n) const;
    void deleteHistoryFiles();

    // The main loop's parts (main_loop.cpp).
    PageView* loadStartupPicture();
    int speechFileMode();
    // The next key of the main loop; meanwhile the document's text is taken up and its
    // reading aloud followed.
    std::uint16_t nextKey();
    // Carries out one key or menu code; clears `running` when the user confirmed quitting.
    void dispatch(std::uint16_t code, bool& running);
    void scan(bool chooseTemplate);
    void save();
    void loadFromDirectory(const char* directory, const char* pattern);
    // F3: a saved document from the file menu, which can go through the directories.
    void loadSavedDocument();
    void windowsBitmap();

    // Documents of pages (page_turning.cpp). Opens the file of the command line, or one
    // chosen in the menu of pictures, as the document.
    void openPictureFile(const char* path, bool askForPage);
    // Makes `page` of the document of pages the one on display, in the place, the
    // magnification and the colours in which the reader left the page before.
    enum class Turn { ByKey, Reading };
    // F5 and F6 on a document of pages: the page before or after, or the end's message.
    // False when no page was turned.
    bool turnPage(int direction, Turn how = Turn::ByKey);
    // The page's number, for a moment over the page and, when spoken, to whoever listens.
    enum class Notice { Spoken, Silent };
    void showPageNotice(Notice notice);
    // Between two keys: a reading to the end that finished its page goes on with the next.
    void readOnWithNextPage();
    // Takes the page's number away again: at the next key, or when its time is up.
    void takeDownPageNotice(bool timeUp);
    // After a key was handled: a reading that came to the end of its page goes on with
    // the next one.
    void continueReading();
    // Shows a page made from a picture as print or in greys, whichever it is not, and
    // keeps the choice for the next pictures; the error tone for any other page.
    void switchPictureShades();
    void help();

    // The document camera (live_camera.cpp). The camera's picture live as the document,
    // or, when it already is, the document of the history that was left for it.
    void toggleCamera();
    void showCamera();
    // The live view is left: the camera goes off and the history's current document (or,
    // with none, the start-up picture) comes back.
    void leaveCamera();
    // The frame on the screen becomes a page of the history, in the place and the
    // colours in which the live view showed it; false when it could not be made (told).
    bool freezeCamera();
    // The live view, when it is the document.
    CameraView* liveView() const;
    // Between two keys: shows a frame that came, and tells of a camera that failed.
    void followCamera();
    // Keys of the live view that the program takes before the page: g switches print and
    // greys, and the keys that need a still picture freeze it first. True when `code`
    // was taken whole.
    bool cameraCommand(std::uint16_t code);
    // Notes where the live view was, for the next time it is shown, and switches the
    // camera off.
    void keepLiveViewState(const CameraView& view);
    // The history's current document again after the live view, if its file is there.
    void showLastDocument();
    // False when the user cancelled the preferences menu.
    bool preferences();
    bool confirmQuit();

    // The history files of the numbers that this run wrote, by number.
    std::vector<bool> historyFilesWritten_;
    // The temporary files' claims, when the entry point keeps none (a part on its own).
    std::optional<TemporaryFiles> ownTemporaryFiles_;
    std::unique_ptr<MouseDevice> mouse_;
    // Reads the document's text aloud; none when it could not be made.
    std::unique_ptr<ReadAloud> reader_;
    // The voice's rate and voice, and the keys that change the rate; none without a
    // speech device.
    std::unique_ptr<VoiceControl> voice_;
    std::unique_ptr<DocumentPages> pages_;
    std::unique_ptr<CameraSource> camera_;
    // How the reader left the live view, for the next time: the view's place and band.
    struct LiveViewState {
        bool kept = false;
        std::uint16_t zoom = 1;
        std::uint16_t scrollX = 0;
        std::uint16_t scrollY = 0;
        float cutOut = 1.0f;
    };
    LiveViewState liveState_;
    // When the page's number went up over the page, in ticks; shown while set.
    bool noticeShown_ = false;
    std::uint32_t noticeSince_ = 0;
};

}  // namespace kavin

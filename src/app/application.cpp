// The application object: building what the program runs on, in the order in which each
// piece needs the one before (the display before the font, the font before an output
// that draws, the output before a scanner that talks), choosing scanner and output by the
// names in the settings, and tearing it all down again.
#include "app/application.h"

#include <cstring>
#include <new>

#include "acquisition/camera_source.h"
#include "acquisition/greyscale.h"
#include "acquisition/hand_scanner.h"
#include "codepage/kamenicky.h"
#include "config/settings.h"
#include "display/vga_display.h"
#include "document/camera_view.h"
#include "document/screen_font.h"
#include "recognition/read_aloud.h"
#include "ui/key_input.h"
#include "ui/screen_interface.h"
#include "ui/speech_device.h"
#include "ui/speech_interface.h"
#include "ui/voice_control.h"

namespace kavin {

const ScannerRow scannerTable[ScannerRowCount] = {
    {"GS4500", "Genius BW", "Nastavte přepínač\nna skeneru k sobě\n(tj. vypněte\nemulaci)."_kam},
    {"GS4500G", "Genius šedi"_kam,
     "Nastavte přepínač\nna skeneru of sebe\n(tj. zapněte\nemulaci)."_kam},
};

const OutputRow outputTable[OutputRowCount] = {
    {"text", "Obrazovka"},
    {"mluv", "Řeč"_kam},
    {"mluvtext", "Obojí"_kam},
};

namespace {

ImageSource* makeScanner(int row) {
    if (row == 0) return new (std::nothrow) BwHandScanner();
    return new (std::nothrow) GreyHandScanner();
}

UserInterface* makeOutput(int row) {
    switch (row) {
        case 0:
            return new (std::nothrow) ScreenInterface(false);
        case 1:
            return new (std::nothrow) SpeechInterface();
        default:
            return new (std::nothrow) ScreenInterface(true);
    }
}

}  // namespace

Application::Application() {
    // The machine may ask the program to end while a message of the start waits for its
    // key. The program has not run then: what was built so far is taken down, and the
    // application counts as one that could not be made.
    try {
        chooseHistoryDirectory();

        auto* display = new (std::nothrow) VgaDisplay();
        if (constructionFailed(display)) return;
        AppGlobals.display = display;

        mouse_.reset(new (std::nothrow) MouseDevice());
        // Without it the program works from the keyboard alone; the user hears why.
        if (!mouse_) reportError("%s", outOfMemoryText);

        const Settings& settings = *AppGlobals.settings;
        auto* font = new (std::nothrow) FileFont(settings.fontFileName);
        if (constructionFailed(font)) return;
        AppGlobals.screenFont = font;

        if (!selectOutput(settings.outputName)) return;
        if (!selectScanner(settings.scannerName)) {
            reportError("Nelze inicializovat skener %s."_kam, settings.scannerName);
            return;
        }
        redrawPending = false;
        currentTemplate = 0;
        speechAvailable = speechDevicePresent();
        // The reader's rate and voice hold for everything said from now on.
        if (speechAvailable) {
            voice_.reset(new (std::nothrow) VoiceControl());
            if (!voice_) reportError("%s", outOfMemoryText);
        }
        // Without it the program only cannot read pages aloud.
        auto* reader = new (std::nothrow) ReadAloud();
        if (!constructionFailed(reader)) {
            reader_.reset(reader);
            AppGlobals.pageVoice = reader;
            AppGlobals.pageWords = reader;
            // A reading that a rate key cut off goes on at the new rate.
            if (voice_) voice_->rateChanged = [reader] { reader->rateChanged(); };
        }
        valid = true;
    } catch (...) {
        tearDown();
    }
}

Application::~Application() { tearDown(); }

void Application::tearDown() {
    // The reader goes while the document is still there, taking its mark off the page.
    voice_.reset();
    AppGlobals.pageVoice = nullptr;
    AppGlobals.pageWords = nullptr;
    reader_.reset();
    document.reset();
    camera_.reset();
    // After the reader, which may still need pages to finish a text that was asked for.
    pages_.reset();
    imageSource.reset();
    delete AppGlobals.display;
    AppGlobals.display = nullptr;
    delete AppGlobals.screenFont;
    AppGlobals.screenFont = nullptr;
    delete AppGlobals.output;
    AppGlobals.output = nullptr;
    // From here on messages go to the console.
    deleteHistoryFiles();
    mouse_.reset();
}

void Application::chooseHistoryDirectory() {
    TemporaryFiles& files = temporaryFiles(ownTemporaryFiles_);
    const char* tempDir = AppGlobals.settings->tempDir;
    historyNamePrefix = historyPrefix(files.numberIn(tempDir));
    const std::size_t longest = MaxHistoryPathLength - HistoryNumberRoom - historyNamePrefix.size();
    if (std::strlen(tempDir) <= longest) {
        historyDir = tempDir;
        return;
    }
    // The program's directory is the current one for the whole run, so this short form
    // always leaves room for the history's names.
    historyDir = ".\\";
    historyNamePrefix = historyPrefix(files.numberIn(historyDir));
    const std::string text = std::string("Dočasný adresář je delší než "_kam) + std::to_string(longest) +
                             " znaků:\n"_kam + tempDir +
                             "\nHistorie dokumentů bude v adresáři programu."_kam;
    reportErrorOnConsole(text.c_str());
}

void Application::replaceDocument(PageView* page, DocumentOrigin origin) {
    if (reader_ != nullptr) reader_->leaveDocument();
    // The camera is on only while its picture is the document.
    if (const CameraView* live = liveView(); live != nullptr && live != page) keepLiveViewState(*live);
    document.reset(page);
    // A page comes reflowed when the reader last chose the reflow; the start-up picture
    // shows the keys as they are.
    if (page != nullptr && origin == DocumentOrigin::Page && AppGlobals.settings != nullptr &&
        AppGlobals.settings->reflow != 0) {
        page->setReflow(true);
    }
    if (reader_ == nullptr) return;
    reader_->documentChanged(origin == DocumentOrigin::Camera ? nullptr : document.get(),
                             origin == DocumentOrigin::StartupPicture
                                 ? ReadAloud::Recognition::OnRequest
                                 : ReadAloud::Recognition::Now,
                             document != nullptr ? pages_.get() : nullptr);
}

bool Application::selectScanner(const char* name) {
    if (name == nullptr) name = "";
    for (int row = 0; row < ScannerRowCount; ++row) {
        if (std::strcmp(scannerTable[row].settingValue, name) != 0) continue;
        ImageSource* source = makeScanner(row);
        if (constructionFailed(source)) continue;
        const bool replacing = imageSource != nullptr;
        imageSource.reset(source);
        scannerIndex = static_cast<std::int16_t>(row);
        if (replacing && AppGlobals.output != nullptr) {
            AppGlobals.output->control(0).append(scannerTable[row].switchMessage).control(1);
        }
        return true;
    }
    reportError("%s je neznámý snímač."_kam, name);
    return false;
}

bool Application::selectOutput(const char* name) {
    if (name == nullptr) name = "";
    for (int row = 0; row < OutputRowCount; ++row) {
        if (std::strcmp(outputTable[row].settingValue, name) != 0) continue;
        UserInterface* made = makeOutput(row);
        if (constructionFailed(made)) continue;
        UserInterface* previous = AppGlobals.output;
        // The new one is current before the old one goes, so that nothing is ever said
        // through an interface being destroyed.
        AppGlobals.output = made;
        if (previous == nullptr) return true;
        delete previous;
        reportInfo("Výstup byl změněn na %s."_kam, outputTable[row].menuName);
        return true;
    }
    reportError("%s je neznámé výstupní zařízení."_kam, name);
    return false;
}

}  // namespace kavin

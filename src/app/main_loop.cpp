// The entry point and the main loop.
//
// The entry point works from the program's own directory, where the settings, the font,
// the start-up picture and the manual are, and gives the caller back the drive and the
// directory it had. The main loop is the program's one loop of control: it keeps a
// document on display (the start-up picture when there is no other), takes a key, lets
// the document have it first when it is a viewing key, and carries out the commands of
// the application itself: scanning, files, the history, help, preferences and quitting.
// Menus, prompts and messages run their own key loops inside the calls that open them.
#include "app/main_loop.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "acquisition/bitmap_source.h"
#include "acquisition/camera_source.h"
#include "acquisition/picture_source.h"
#include "app/application.h"
#include "app/czech_text.h"
#include "app/file_selection.h"
#include "app/temporary_files.h"
#include "codepage/kamenicky.h"
#include "config/settings.h"
#include "document/acquired_page.h"
#include "document/document_file.h"
#include "pc/dos.h"
#include "pc/memory_calls.h"
#include "recognition/read_aloud.h"
#include "ui/help_texts.h"
#include "ui/key_input.h"
#include "ui/speech_device.h"
#include "ui/user_interface.h"
#include "ui/voice_control.h"

namespace kavin {

namespace {

// The codes of the main menu's items; keys share the dispatch with them.
enum Command : std::uint16_t {
    MenuCancelled = 0,
    DocumentSettings = 1,
    ScanDocument = 2,
    SaveDocument = 3,
    LoadDocument = 4,
    PreviousDocument = 5,
    NextDocument = 6,
    LoadWindowsFile = 7,
    Help = 8,
    ChooseTemplate = 9,
    Preferences = 10,
    Manual = 11,
    Quit = 12,
    // The items up to Quit are those of the program's design, by which its commands are
    // numbered; the camera's item comes after them, so that none changes its number.
    Camera = 13,
};
constexpr std::uint16_t LastCommand = Quit;

const char* const MainMenuItems[] = {
    "Nastavení dokumentu"_kam,
    "Snímání dokumentu"_kam,
    "Uložení"_kam,
    "Načtení"_kam,
    "Předchozí"_kam,
    "Následující"_kam,
    "Načíst soubor Windows"_kam,
    "Nápověda"_kam,
    "Výběr vzoru"_kam,
    "Předvolby"_kam,
    "Manuál"_kam,
    "Konec"_kam,
    nullptr,
    nullptr,
};
// Offered after "Konec" while a camera card is fitted.
const char* const CameraItem = "Kamera"_kam;
constexpr std::size_t CameraItemIndex = Camera - 1;

const char* const HelpText =
    "KAVIN verze 1.04\n"
    "\n"
    KAVIN_PAGE_KEY_HELP_LINES
    "[F2] - uložit dokument\n"
    "[F3] - načíst uložený dokument\n"
    "[F5] - předchozí dokument\n"
    "[F6] - následující dokument\n"
    "[F9], [F10] - velikost výseku\n"
    "Mezera - nabídka\n"
    "[Ins] - skenování nebo načtení souboru\n"
    "Šift [Ins] - výběr vzoru a skenování\n"
    "[F4] - manuál\n"
    "[Esc] - konec\n"
    "\n"_kam
    KAVIN_FURTHER_KEY_HELP_LINES;

const char* const FirstRunText =
    "Protože je program\nspuštěn poprvé,\nspustí se prohlížení manuálu.\nPříště jej vyvoláte\n"
    "stisknutím klávesy F4."_kam;

const char* const StartupPictureError = "Nelze otevřít soubor logo.bmp"_kam;
const char* const NothingSavedText = "Nebylo zadáno\njméno souboru, dokument nebyl uložen."_kam;

// The longest path that a DOS program directory holds.
constexpr std::size_t MaxProgramDirLength = 79;

// The command line, for the main loop to see whether it has a file to read aloud.
std::vector<std::string> commandLine;

// Settings without a single template still need one: the start-up picture and every
// scan are laid out by a template. This one has the defaults of every measure.
void ensureTemplate(Settings& settings) {
    if (settings.templateCount > 0) return;
    settings.templates[0] = DocumentTemplate{};
    std::strncpy(settings.templates[0].name, "výchozí"_kam, sizeof settings.templates[0].name - 1);
    settings.templateCount = 1;
}

// A text to be read aloud in the code page's letters. A text in UTF-8 with letters beyond
// ASCII (what this program writes beside its documents, and most texts of today) is
// converted where it lies, without the mark some editors put at its start; any other text
// is taken to be in the code page already. The text's new length.
std::size_t inCodePage(char* text, std::size_t length) {
    const std::string_view bytes(text, length);
    const bool beyondAscii =
        std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (!beyondAscii || !codepage::isUtf8(bytes)) return length;
    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    const std::size_t start = bytes.starts_with(ByteOrderMark) ? ByteOrderMark.size() : 0;
    std::memmove(text, text + start, length - start);
    return codepage::utf8ToKamenickyInPlace(text, length - start);
}

// The drive and the directory of the caller, noted at start and restored at the end, and
// what the entry point owns in between. Destroying it ends the program in order, also
// when the machine's request to end passes through; the machine is told first, so that
// no request to end can break into the destructors that follow.
class Session {
public:
    Session() {
        drive_ = pc::dosGetDrive();
        std::string directory;
        pc::dosGetCurrentDirectory(0, directory);
        directory_ = "\\" + directory;
        AppGlobals.temporaryFiles = &temporaryFiles_;
    }
    ~Session() {
        pc::dosProgramEnding();
        delete AppGlobals.application;
        AppGlobals.application = nullptr;
        delete AppGlobals.settings;
        AppGlobals.settings = nullptr;
        // The claims of the run's directories go last: the settings' write-back uses them.
        AppGlobals.temporaryFiles = nullptr;
        pc::dosSetDrive(drive_);
        pc::dosChangeDirectory(directory_.c_str());
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

private:
    int drive_ = 2;
    std::string directory_;
    TemporaryFiles temporaryFiles_;
};

// Makes the program's directory current and notes it in AppGlobals.programDir.
void enterProgramDirectory() {
    const std::string path = pc::dosProgramPath();
    std::string drive;
    std::string rest = path;
    if (path.size() >= 2 && path[1] == ':') {
        drive = path.substr(0, 2);
        rest = path.substr(2);
    } else {
        drive = std::string(1, static_cast<char>('A' + pc::dosGetDrive())) + ":";
    }
    const std::size_t separator = rest.find_last_of("\\/");
    const std::string directory = separator == std::string::npos ? "" : rest.substr(0, separator + 1);
    std::string programDir = drive + directory;
    if (programDir.size() > 3 && (programDir.back() == '\\' || programDir.back() == '/')) {
        programDir.pop_back();
    }

    pc::dosSetDrive(kamUpper(static_cast<unsigned char>(drive[0])) - 'A');
    pc::dosChangeDirectory(programDir.c_str());
    if (programDir.size() <= MaxProgramDirLength) {
        std::memcpy(AppGlobals.programDir, programDir.c_str(), programDir.size() + 1);
        return;
    }
    // The directory is current for the whole run, so its short name reaches it always.
    std::memcpy(AppGlobals.programDir, ".", 2);
    const std::string text = std::string("Cesta k adresáři programu je delší než 79 znaků:\n"_kam) +
                             programDir + "\nProgram v něm pracuje dál, ale jen pod jménem \".\\\"."_kam;
    reportErrorOnConsole(text.c_str());
}

}  // namespace

int programMain(const std::vector<std::string>& arguments) {
    commandLine = arguments;
    const Session session;
    enterProgramDirectory();

    Settings* settings = loadSettings("kavin.cfg");
    if (constructionFailed(settings)) return ExitNoSettings;
    AppGlobals.settings = settings;
    ensureTemplate(*settings);
    // What killed runs left in the directories of kavin.cfg and of the saved documents
    // goes now; the history's directory is claimed with the history.
    AppGlobals.temporaryFiles->numberIn("");
    AppGlobals.temporaryFiles->numberIn(settings->saveDir);

    auto* application = new (std::nothrow) Application();
    // An application that could not be made is taken down as the program ends.
    if (application != nullptr && !application->valid) pc::dosProgramEnding();
    if (constructionFailed(application)) {
        // A program that never ran has nothing to keep: kavin.cfg stays as it was.
        settings->valid = false;
        return ExitNoApplication;
    }
    AppGlobals.application = application;
    return application->run();
}

int Application::run() {
    // One argument names a file: a picture or a document to open, or a text to read aloud.
    const bool fileToOpen =
        commandLine.size() == 2 && fileContent(commandLine[1].c_str()) == FileContent::Picture;
    if (commandLine.size() == 2 && !fileToOpen) return speechFileMode();

    bool manualFirst = false;
    // Who opens a file wants to see it; the manual waits for the next start.
    if (AppGlobals.settings->showManual != 0 && !fileToOpen) {
        reportInfo("%s", FirstRunText);
        manualFirst = true;
    }
    bool openFirst = fileToOpen;
    bool running = true;
    while (running) {
        if (document == nullptr) {
            replaceDocument(loadStartupPicture(), DocumentOrigin::StartupPicture);
            if (document == nullptr) {
                reportError("%s", StartupPictureError);
                return ExitGaveUp;
            }
            redrawPending = true;
        }
        if (redrawPending) {
            document->refresh(true);
            redrawPending = false;
        }
        if (openFirst) {
            // The start-up picture is on the screen while the file opens, and stays there
            // when it cannot be opened.
            openFirst = false;
            openPictureFile(commandLine[1].c_str(), false);
            continue;
        }
        std::uint16_t code = Manual;
        if (manualFirst) {
            manualFirst = false;
        } else {
            code = nextKey();
        }
        dispatch(code, running);
    }
    return ExitNormal;
}

PageView* Application::loadStartupPicture() {
    auto* source = new (std::nothrow) BitmapFileSource();
    if (constructionFailed(source)) return nullptr;
    const std::unique_ptr<BitmapFileSource> owned(source);
    PageView* page = source->loadBitmap("logo", AppGlobals.settings->templates[currentTemplate]);
    // A shortage is told as one before the program says that the picture is missing.
    if (source->failure == BitmapFailure::OutOfMemory) reportBitmapFailure(*source);
    if (page != nullptr) page->setZoom(1);
    return page;
}

std::uint16_t Application::nextKey() {
    for (;;) {
        followCamera();
        const std::uint16_t code = peekKey();
        takeDownPageNotice(code == 0);
        if (pages_ != nullptr) pages_->poll();
        if (reader_ != nullptr) {
            // A key silences the voice; moving the mouse only moves the page under it. A
            // key of the voice's own keeps its place, to act on it.
            if (code == MouseMotionKey) {
                reader_->viewMovedByHand();
            } else if (code != 0 && !reader_->holdsVoiceKey(code)) {
                reader_->keyArrived();
            }
            reader_->poll();
            readOnWithNextPage();
            // Told as soon as it is known, before the next key is taken: that key then
            // closes the message.
            if (reader_->takeMissingNotice()) {
                reportInfo("%s", ReadAloud::missingDataText());
                // The message covered the page.
                if (document != nullptr) document->refresh(true);
                continue;
            }
        }
        if (code != 0) return waitKey();
    }
}

void Application::dispatch(std::uint16_t code, bool& running) {
    UserInterface& output = *AppGlobals.output;
    // While the page is read aloud, some keys belong to the voice.
    if (reader_ != nullptr && reader_->takeVoiceKey(code)) return;
    for (;;) {
        if ((code & 0xFF) == ' ' && code != MouseMotionKey) {
            const char* items[std::size(MainMenuItems)];
            std::copy(std::begin(MainMenuItems), std::end(MainMenuItems), items);
            if (CameraSource::cardFitted()) items[CameraItemIndex] = CameraItem;
            code = static_cast<std::uint16_t>(output.menu(items, 1));
            redrawPending = true;
        }
        if (cameraCommand(code)) return;
        const bool forThePage =
            (code > LastCommand && code != Camera) || code == MenuCancelled || code == DocumentSettings;
        if (forThePage && document != nullptr && document->handleCommand(code)) {
            continueReading();
            return;
        }
        // r reads the line at the band or the window's top aloud, Shift+r from there on.
        const auto letter = static_cast<unsigned char>(code & 0xFF);
        if (code > LastCommand && code != MouseMotionKey && (letter == 'r' || letter == 'R')) {
            if (reader_ != nullptr && document != nullptr) {
                reader_->speakFromView(shiftHeld() ? ReadAloud::Extent::ToEnd
                                                   : ReadAloud::Extent::Line);
            }
            return;
        }
        if (code > LastCommand && code != MouseMotionKey && (letter == 'g' || letter == 'G')) {
            switchPictureShades();
            return;
        }

        switch (code) {
            case ScanDocument:
            case key::Ins:
                // On the camera's live picture the key freezes it, as a scan takes a page.
                if (liveView() != nullptr) {
                    freezeCamera();
                    return;
                }
                scan(shiftHeld());
                return;
            case ChooseTemplate:
                scan(true);
                return;
            case SaveDocument:
            case key::F2:
                save();
                return;
            case LoadDocument:
            case key::F3:
                loadSavedDocument();
                return;
            case PreviousDocument:
            case key::F5:
                // The pages of a document on display, else the history of scans.
                if (pages_ != nullptr) {
                    turnPage(-1);
                } else {
                    stepHistory(-1);
                }
                return;
            case NextDocument:
            case key::F6:
                if (pages_ != nullptr) {
                    turnPage(+1);
                } else {
                    stepHistory(+1);
                }
                return;
            case LoadWindowsFile:
                windowsBitmap();
                return;
            case Help:
            case key::F1:
                help();
                return;
            case Preferences:
                if (preferences()) return;
                // A cancelled preferences menu goes back to the main menu.
                code = ' ';
                continue;
            case Manual:
            case key::F4:
                loadFromDirectory(".\\", "*.kvd");
                return;
            case Quit:
            case key::Esc:
                if (confirmQuit()) running = false;
                return;
            case Camera:
            case key::F7:
                toggleCamera();
                return;
            default:
                output.beep();
                return;
        }
    }
}

void Application::scan(bool chooseTemplate) {
    Settings& settings = *AppGlobals.settings;
    int n = currentTemplate + 1;
    if (chooseTemplate) {
        const char* names[Settings::MaxTemplates + 1] = {};
        for (int i = 0; i < settings.templateCount && i < Settings::MaxTemplates; ++i) {
            names[i] = settings.templates[i].name;
        }
        n = AppGlobals.output->menu(names, 1);
        // The menu has cleared the screen, chosen or not.
        redrawPending = true;
    }
    if (n <= 0 || n > settings.templateCount) return;

    retireDocument();
    const DocumentTemplate& shape = settings.templates[n - 1];
    // A template may be made for the other scanner: that one scans it, and the scanner of
    // before comes back afterwards.
    int noted = -1;
    if (shape.scannerName != nullptr &&
        std::strcmp(shape.scannerName, scannerTable[scannerIndex].settingValue) != 0) {
        noted = scannerIndex;
        selectScanner(shape.scannerName);
    }
    replaceDocument(imageSource->acquire(shape));
    if (noted >= 0) selectScanner(scannerTable[noted].settingValue);
    if (document != nullptr) {
        joinHistory();
        redrawPending = true;
    }
    currentTemplate = static_cast<std::int16_t>(n - 1);
}

void Application::save() {
    redrawPending = true;
    const std::unique_ptr<char[]> answer(AppGlobals.output->inputText("Zadejte jmého souboru"_kam, 8, nullptr));
    if (answer == nullptr) return;
    // Blanks around the name are no part of it, and blanks alone name no file: a document
    // saved as ".KVD" could not be found again, and the next such save would replace it.
    std::string name = answer.get();
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    if (name.empty()) {
        reportInfo("%s", NothingSavedText);
        return;
    }
    const std::string path = std::string(AppGlobals.settings->saveDir) + name;
    // The recognised text goes beside the document, for any other program to read. The
    // old text goes as the new document comes, and the new text follows when it is
    // ready, so that a text beside a document is always the text of that document.
    const std::string text = path + ".TXT";
    if (saveDocument(document.get(), path.c_str(), "", text.c_str()) && reader_ != nullptr) {
        reader_->saveText(path.c_str());
    }
}

void Application::loadFromDirectory(const char* directory, const char* pattern) {
    retireDocument();
    const std::unique_ptr<char[]> chosen(chooseFile(directory, pattern));
    if (chosen == nullptr) return;
    replaceDocument(loadDocument(chosen.get()));
    redrawPending = true;
}

void Application::loadSavedDocument() {
    retireDocument();
    const char* const documents[] = {"KVD", nullptr};
    const std::unique_ptr<char[]> chosen(browseForFile(documents));
    if (chosen == nullptr) return;
    // The document file's reader adds the extension itself.
    std::string path = chosen.get();
    path.resize(path.size() - std::strlen(".KVD"));
    replaceDocument(loadDocument(path.c_str()));
    redrawPending = true;
}

void Application::windowsBitmap() {
    retireDocument();
    // The menu offers the bitmaps, pictures and PDF documents of the directories; the
    // source tells the user itself why a chosen file gave no page.
    const std::unique_ptr<char[]> chosen(browseForFile(PictureFileExtensions));
    if (chosen == nullptr) return;
    openPictureFile(chosen.get(), true);
}

void Application::switchPictureShades() {
    auto* page = dynamic_cast<AcquiredPageView*>(document.get());
    if (page == nullptr || page->grey.pixels == nullptr) {
        AppGlobals.output->beep();
        return;
    }
    const std::uint16_t shown = page->bitsPerPixel == 1 ? 4 : 1;
    // A reflowed page is made of the page's pixels: it is reflowed anew from the new ones.
    const bool reflowed = page->reflowView() != nullptr;
    if (reflowed) page->setReflow(false);
    const bool switched = page->showAs(shown);
    if (reflowed) page->setReflow(true);
    if (!switched) {
        reportError("%s", outOfMemoryText);
        redrawPending = true;
        return;
    }
    AppGlobals.settings->pictureShades = shown == 1 ? PictureShades::Print : PictureShades::Greys;
    redrawPending = true;
}

void Application::help() {
    redrawPending = true;
    const std::size_t length = std::strlen(HelpText);
    const std::unique_ptr<char[]> text(new (std::nothrow) char[length + 1]);
    if (text == nullptr) {
        reportError("%s", outOfMemoryText);
        return;
    }
    std::memcpy(text.get(), HelpText, length + 1);
    AppGlobals.output->help(text.get());
}

bool Application::preferences() {
    UserInterface& output = *AppGlobals.output;
    Settings& settings = *AppGlobals.settings;
    // The output, the voice's rate and the voice only where there is a speech device.
    enum Preference { Scanner = 1, Output, Rate, Voice };
    std::vector<const char*> items = {"Snímač"_kam};
    std::vector<Preference> meaning = {Scanner};
    if (speechAvailable) {
        items.push_back("Výstup"_kam);
        meaning.push_back(Output);
    }
    if (voice_ != nullptr && voice_->voiceChanges()) {
        items.insert(items.end(), {"Tempo řeči"_kam, "Hlas"_kam});
        meaning.insert(meaning.end(), {Rate, Voice});
    }
    items.push_back(nullptr);
    const int chosen = output.menu(items.data(), 1);
    if (chosen <= 0 || chosen > static_cast<int>(meaning.size())) return false;
    const Preference choice = meaning[static_cast<std::size_t>(chosen - 1)];
    redrawPending = true;
    if (choice == Rate) {
        voice_->chooseRate();
        return true;
    }
    if (choice == Voice) {
        voice_->chooseVoice();
        return true;
    }

    // The new value is kept in the settings, so that kavin.cfg has it for the next run.
    if (choice == Scanner) {
        const char* names[ScannerRowCount + 1] = {};
        for (int row = 0; row < ScannerRowCount; ++row) names[row] = scannerTable[row].menuName;
        const int row = output.menu(names, 1);
        if (row > 0 && replaceSettingText(settings.scannerName, scannerTable[row - 1].settingValue)) {
            selectScanner(settings.scannerName);
        }
        return true;
    }
    const char* names[OutputRowCount + 1] = {};
    for (int row = 0; row < OutputRowCount; ++row) names[row] = outputTable[row].menuName;
    const int row = output.menu(names, 1);
    if (row > 0 && replaceSettingText(settings.outputName, outputTable[row - 1].settingValue)) {
        selectOutput(settings.outputName);
        redrawPending = true;
    }
    return true;
}

bool Application::confirmQuit() {
    AppGlobals.output->control(0).append("Opravdu skončit\n(Ano nebo Ne)?"_kam).control(1);
    unsigned char answer = static_cast<unsigned char>(waitKey() & 0xFF);
    if (answer >= 'a' && answer <= 'z') answer = static_cast<unsigned char>(answer - 'a' + 'A');
    if (answer == 'A') return true;
    redrawPending = true;
    return false;
}

int Application::speechFileMode() {
    document.reset(loadStartupPicture());
    if (document == nullptr) {
        reportError("%s", StartupPictureError);
        return ExitGaveUp;
    }
    document->refresh(false);

    const int device = openSpeechDevice();
    if (device < 0) {
        reportError("%s", "Nelze otevřít zařízení MLUV!"_kam);
        return ExitGaveUp;
    }
    const char* fileName = commandLine[1].c_str();
    const int file = pc::dosOpen(fileName, pc::OpenAccess::Read, pc::Translation::Binary);
    if (file < 0) {
        closeSpeechDevice(device);
        reportError("Nelze otevřít %s"_kam, fileName);
        return ExitGaveUp;
    }
    // The text goes out in one piece, however long: as much as far memory can hold.
    const long length = pc::dosFileLength(file);
    auto* text = length < 0 ? nullptr : static_cast<char*>(pc::farAlloc(static_cast<std::size_t>(length) + 1));
    if (text == nullptr) {
        pc::dosClose(file);
        closeSpeechDevice(device);
        reportError("%s", outOfMemoryText);
        return ExitGaveUp;
    }
    std::size_t got = 0;
    while (got < static_cast<std::size_t>(length)) {
        const long read = pc::dosRead(file, text + got, static_cast<std::size_t>(length) - got);
        if (read <= 0) break;
        got += static_cast<std::size_t>(read);
    }
    pc::dosClose(file);
    const bool readWhole = got == static_cast<std::size_t>(length);
    if (readWhole) got = inCodePage(text, got);
    const bool spoken = readWhole && speakWholeText(device, text, got);
    pc::farFree(text);
    closeSpeechDevice(device);
    if (!readWhole) {
        reportError("Chyba při čtení ze souboru %s."_kam, fileName);
        return ExitGaveUp;
    }
    if (!spoken) {
        reportError("Chyba při psaní do souboru %s."_kam, SpeechDeviceName);
        return ExitGaveUp;
    }
    return ExitNormal;
}

}  // namespace kavin

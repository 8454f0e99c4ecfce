// The settings, colour schemes and document templates of kavin.cfg.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/report.h"

namespace kavin {

class ConfigFile;

// The colours in which a page is shown: a 50-byte record copied whole.
#pragma pack(push, 1)
struct ColourScheme {
    std::uint16_t mode = 0;  // 0: the six components; otherwise 16 RGB palette entries follow
    float foregroundRed = 0, foregroundGreen = 0, foregroundBlue = 0;
    float backgroundRed = 1, backgroundGreen = 1, backgroundBlue = 1;
    std::uint8_t reserved[24] = {};

    // Mode other than 0: the 48 bytes after the mode word as 16 triples of 0..63.
    std::uint8_t* palette() { return reinterpret_cast<std::uint8_t*>(&foregroundRed); }
    const std::uint8_t* palette() const {
        return reinterpret_cast<const std::uint8_t*>(&foregroundRed);
    }
};
#pragma pack(pop)
static_assert(sizeof(ColourScheme) == 50);

// One kind of printed document ("vzor"); lengths in centimetres.
struct DocumentTemplate {
    char name[21] = {};
    float pageWidth = 21.5f;
    float pageHeight = 29.5f;
    float textWidth = 21.5f;
    float textHeight = 29.5f;
    std::int16_t cropX = 0;
    std::int16_t cropY = 0;
    std::int16_t columns = 1;
    float columnGap = 0.3f;
    float fontHeight = 0.0972222f;
    float targetZoom = 10.0f;
    const char* scannerName = nullptr;  // owned by the Settings, or none
};

// How pictures opened from files are shown: by what they hold (print in black and white,
// a photograph in greys), or as the reader last chose with the key that switches a page.
enum class PictureShades : std::uint8_t { ByContent, Print, Greys };

// How a magnified page's edges are drawn: as blocks of the zoom, or from a smooth
// interpolation of its dots, in the two colours of print and paper or in the levels
// between them.
enum class Smoothing : std::uint8_t { Off, Soft, Sharp };

// Everything the program takes from kavin.cfg. Other parts read the fields directly;
// strings are heap copies owned here (release a replaced one with delete[]).
class Settings : public CheckedObject {
public:
    static constexpr int MaxSchemes = 10;
    static constexpr int MaxTemplates = 10;

    // Reads the file (loadSettings); `valid` says whether it succeeded.
    explicit Settings(const char* fileName);
    // Writes back into kavin.cfg what this run changed (saveSettings): merged into the
    // file as it is then, so that the changes of another copy that ran meanwhile stay,
    // and nothing at all when nothing changed or the file is read-only (which is said).
    ~Settings() override;
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    char* configFileName = nullptr;
    std::int16_t stepX = 2;
    std::int16_t stepY = 2;
    std::int16_t textZoom = 2;
    // The zoom the last text picture was left at on a screen larger than the standard
    // one, where text pictures are magnified more (text_view.cpp); 0 before the first.
    std::int16_t textZoomOnScreen = 0;
    char* scannerName = nullptr;
    char* outputName = nullptr;
    char* fontFileName = nullptr;
    ColourScheme colourSchemes[MaxSchemes];
    char* colourSchemeNames[MaxSchemes + 1] = {};
    int colourSchemeCount = 0;
    float readingSpeed = 4.0f;
    std::uint16_t templateCount = 0;
    DocumentTemplate templates[MaxTemplates];
    char* tempDir = nullptr;
    char* saveDir = nullptr;
    // The directory that a file was last chosen in from a file menu, where the next file
    // menu opens; none before the first choice.
    char* lastDir = nullptr;
    std::uint8_t showManual = 0;
    // Pages are shown reflowed, their print wrapped to the screen ("přeformátovat").
    std::uint8_t reflow = 0;
    // How fast the voice speaks, in percent of its normal rate ("tempo"), or NoSpeechRate
    // when the file names none and the voice keeps its own; and which voice speaks
    // ("hlas"), none for the engine's own Czech voice.
    static constexpr std::int16_t NoSpeechRate = 0;
    static constexpr std::int16_t SlowestSpeechRate = 50;
    static constexpr std::int16_t FastestSpeechRate = 400;
    std::int16_t speechRate = NoSpeechRate;
    char* voiceName = nullptr;
    PictureShades pictureShades = PictureShades::ByContent;
    // The screen asked for ("rozlišení"): "640x480" and the like, or "nejvyšší"; the
    // display reads it. Held as written, and never written back: it is the reader's.
    char* resolution = nullptr;
    // How magnified pages show their edges ("vyhlazení"); kept when the reader changes it.
    Smoothing smoothing = Smoothing::Off;

private:
    // The values that kavin.cfg gave when the settings were loaded, as the run began; only
    // what differs from them at the end is written back.
    struct LoadedValues {
        std::int16_t stepX = 0;
        std::int16_t textZoom = 0;
        std::string scannerName, outputName, fontFileName, tempDir, saveDir;
        long percents[6] = {};
        Smoothing smoothing = Smoothing::Off;
        float readingSpeed = 0;
        std::uint8_t showManual = 0;
        std::uint8_t reflow = 0;
        std::string lastDir;
        std::int16_t speechRate = NoSpeechRate;
        std::string voiceName;
        PictureShades pictureShades = PictureShades::ByContent;
    };
    struct Change {
        const char* section;
        const char* key;
        std::string value;
    };
    void noteLoadedValues();
    std::vector<Change> changesOfThisRun() const;

    // Each step of the loading; false when it stopped it (the reason is reported).
    bool readGeneral(const ConfigFile& file);
    void readSpeech(const ConfigFile& file);
    bool readColourSchemes(const ConfigFile& file);
    bool readColourScheme(const ConfigFile& file, const char* name, ColourScheme& scheme);
    bool readTemplates(const ConfigFile& file);
    void readSmoothing(const ConfigFile& file);
    void saveSettings();

    LoadedValues loaded_;
};

Settings* loadSettings(const char* fileName);

// Puts a copy of `value` (null for none) in place of a text of the settings; false, after
// saying so, when memory is short, and the old text then stays.
bool replaceSettingText(char*& setting, const char* value);

}  // namespace kavin

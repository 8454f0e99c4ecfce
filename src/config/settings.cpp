// Loading the settings, colour schemes and templates from kavin.cfg, and writing the
// settings that change while the program runs back into it at the end.
#include "config/settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "app/czech_text.h"
#include "app/temporary_files.h"
#include "config/config_file.h"
#include "codepage/kamenicky.h"
#include "pc/dos.h"

namespace kavin {

namespace {

const char* GeneralSection = "nastavení"_kam;
const char* SchemeListSection = "barvy"_kam;
const char* DefaultSchemeName = "barva"_kam;
const char* TemplateListSection = "vzory"_kam;
const char* LastDirectoryKey = "adresář"_kam;
const char* SpeechRateKey = "tempo";
const char* VoiceKey = "hlas";
// The values of "obrázky": pictures as print, or in greys.
const char* PrintShadesName = "tisk";
const char* GreyShadesName = "šedé"_kam;

// The six components of a scheme, foreground then background, red, green and blue.
const char* const ComponentKeys[6] = {
    "pčervená"_kam, "pzelená"_kam, "pmodrá"_kam, "zčervená"_kam, "zzelená"_kam, "zmodrá"_kam,
};

constexpr std::int32_t Missing = -1;  // what getInteger gives for a missing or malformed value
constexpr std::int16_t DefaultStep = 2;
constexpr std::int16_t DefaultTextZoom = 2;
constexpr float DefaultReadingSpeed = 4.0f;
constexpr std::size_t TemplateNameLength = sizeof(DocumentTemplate::name) - 1;

const char* ResolutionKey = "rozlišení"_kam;
const char* DefaultResolution = "640x480";
const char* SmoothingKey = "vyhlazení"_kam;
// The values of the smoothing, in the order of the enumeration.
const char* const SmoothingNames[] = {"ne", "měkké"_kam, "ostré"_kam};

std::int16_t toInt16(std::int32_t value) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(
        value, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

bool endsWithSeparator(const char* path) {
    const std::size_t length = std::strlen(path);
    return length > 0 && (path[length - 1] == '\\' || path[length - 1] == '/');
}

// The value of a key, or a copy of the fallback when it has none; null only when memory
// is short, which is reported.
char* stringSetting(const ConfigFile& file, const char* section, const char* key,
                    const char* fallback) {
    char* value = file.getString(section, key, nullptr);
    if (value == nullptr) value = duplicateString(fallback);
    if (value == nullptr) reportError("%s", outOfMemoryText);
    return value;
}

// A directory of the settings: the value, or the program's directory, ending in a
// backslash so that a file name can follow at once.
char* directorySetting(const ConfigFile& file, const char* key) {
    char* value = stringSetting(file, GeneralSection, key, AppGlobals.programDir);
    if (value == nullptr || endsWithSeparator(value)) return value;
    const std::size_t length = std::strlen(value);
    char* withSeparator = new (std::nothrow) char[length + 2];
    if (withSeparator != nullptr) {
        std::memcpy(withSeparator, value, length);
        withSeparator[length] = '\\';
        withSeparator[length + 1] = '\0';
    } else {
        reportError("%s", outOfMemoryText);
    }
    delete[] value;
    return withSeparator;
}

// A real as text that reads back as the same value: with four decimals, as the file has
// always held it, when they are enough, else in the shortest form that is (a speed of
// 1e38 has 39 digits before its point, one of 0.00001 none after it that four show).
std::string realText(float value) {
    char text[64];
    float readBack = 0;
    std::snprintf(text, sizeof text, "%.4f", static_cast<double>(value));
    if (!readConfigReal(text, readBack) || readBack != value) {
        const auto [end, error] = std::to_chars(text, text + sizeof text - 1, value);
        *end = '\0';
        if (error != std::errc() || !readConfigReal(text, readBack) || readBack != value) {
            std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
        }
    }
    return text;
}

std::string textOf(const char* value) { return value == nullptr ? std::string() : std::string(value); }

// The six components of a scheme in whole percent, as the file holds them: rounded, not
// truncated, since 29 % is held as 0.29 and must come back as 29.
void percentsOf(const ColourScheme& scheme, long (&percents)[6]) {
    const float components[6] = {
        scheme.foregroundRed, scheme.foregroundGreen, scheme.foregroundBlue,
        scheme.backgroundRed, scheme.backgroundGreen, scheme.backgroundBlue,
    };
    for (int i = 0; i < 6; ++i) percents[i] = std::lround(static_cast<double>(components[i]) * 100.0);
}

const char* const NotSavedText =
    "Nastavení nebylo uloženo: soubor %s je jen pro čtení."_kam;

}  // namespace

Settings* loadSettings(const char* fileName) { return new (std::nothrow) Settings(fileName); }

Settings::Settings(const char* fileName) {
    configFileName = duplicateString(fileName);
    if (configFileName == nullptr) {
        reportError("%s", outOfMemoryText);
        return;
    }
    ConfigFile* opened = new (std::nothrow) ConfigFile(fileName);
    if (constructionFailed(opened)) return;
    const std::unique_ptr<ConfigFile> file(opened);
    if (!readGeneral(*file)) return;
    if (!readColourSchemes(*file)) return;
    if (!readTemplates(*file)) return;
    noteLoadedValues();
    valid = true;
}

void Settings::noteLoadedValues() {
    loaded_.stepX = stepX;
    loaded_.textZoom = textZoom;
    loaded_.scannerName = textOf(scannerName);
    loaded_.outputName = textOf(outputName);
    loaded_.fontFileName = textOf(fontFileName);
    loaded_.tempDir = textOf(tempDir);
    loaded_.saveDir = textOf(saveDir);
    percentsOf(colourSchemes[0], loaded_.percents);
    loaded_.readingSpeed = readingSpeed;
    loaded_.showManual = showManual;
    loaded_.reflow = reflow;
    loaded_.smoothing = smoothing;
    loaded_.lastDir = textOf(lastDir);
    loaded_.speechRate = speechRate;
    loaded_.voiceName = textOf(voiceName);
    loaded_.pictureShades = pictureShades;
}

bool Settings::readGeneral(const ConfigFile& file) {
    const std::int32_t step = file.getInteger(GeneralSection, "krok", Missing);
    stepX = stepY = step == Missing ? DefaultStep : toInt16(step);
    const std::int32_t zoom = file.getInteger(GeneralSection, "zvětšení"_kam, Missing);
    textZoom = zoom == Missing ? DefaultTextZoom : toInt16(zoom);
    scannerName = stringSetting(file, GeneralSection, "snímač"_kam, "GS4500");
    outputName = stringSetting(file, GeneralSection, "výstup"_kam, "text");
    fontFileName = stringSetting(file, GeneralSection, "písmo"_kam, "font.def");
    readingSpeed = file.getReal(GeneralSection, "čtení"_kam, DefaultReadingSpeed);
    tempDir = directorySetting(file, "dočasný"_kam);
    saveDir = directorySetting(file, "uložení"_kam);
    lastDir = file.getString(GeneralSection, LastDirectoryKey, nullptr);
    showManual = static_cast<std::uint8_t>(file.getYesNo(GeneralSection, "manuál"_kam, No));
    resolution = stringSetting(file, GeneralSection, ResolutionKey, DefaultResolution);
    readSmoothing(file);
    reflow = static_cast<std::uint8_t>(file.getYesNo(GeneralSection, "přeformátovat"_kam, No));
    readSpeech(file);
    // Anything but the two names leaves the choice to the picture.
    const std::unique_ptr<char[]> shades(file.getString(GeneralSection, "obrázky"_kam, nullptr));
    if (shades != nullptr && std::strcmp(shades.get(), PrintShadesName) == 0) {
        pictureShades = PictureShades::Print;
    } else if (shades != nullptr && std::strcmp(shades.get(), GreyShadesName) == 0) {
        pictureShades = PictureShades::Greys;
    }
    return scannerName != nullptr && outputName != nullptr && fontFileName != nullptr &&
           tempDir != nullptr && saveDir != nullptr && resolution != nullptr;
}

void Settings::readSmoothing(const ConfigFile& file) {
    char* value = file.getString(GeneralSection, SmoothingKey, nullptr);
    smoothing = Smoothing::Off;
    if (value == nullptr) return;
    bool known = false;
    for (std::size_t i = 0; i < std::size(SmoothingNames); ++i) {
        if (kamEqualIgnoringCase(value, SmoothingNames[i])) {
            smoothing = static_cast<Smoothing>(i);
            known = true;
        }
    }
    if (!known) {
        reportError("%s může být jen ne, měkké nebo ostré. V souboru %s je %s."_kam, SmoothingKey,
                    file.fileName(), value);
    }
    delete[] value;
}

// A rate out of its range is told and left out, so that the voice keeps its own: the
// reader can still set one in the preferences.
void Settings::readSpeech(const ConfigFile& file) {
    const std::int32_t rate = file.getInteger(GeneralSection, SpeechRateKey, Missing);
    if (rate != Missing && (rate < SlowestSpeechRate || rate > FastestSpeechRate)) {
        reportError("Tempo řeči může být jen od %d do %d %%. V souboru %s je %ld."_kam, SlowestSpeechRate,
                    FastestSpeechRate, file.fileName(), static_cast<long>(rate));
    } else if (rate != Missing) {
        speechRate = static_cast<std::int16_t>(rate);
    }
    voiceName = file.getString(GeneralSection, VoiceKey, nullptr);
    // An empty name is the engine's own voice, as no name is.
    if (voiceName != nullptr && voiceName[0] == '\0') {
        delete[] voiceName;
        voiceName = nullptr;
    }
}

bool Settings::readColourSchemes(const ConfigFile& file) {
    colourSchemeNames[0] = duplicateString(DefaultSchemeName);
    if (colourSchemeNames[0] == nullptr) {
        reportError("%s", outOfMemoryText);
        return false;
    }
    colourSchemeCount = 1;
    // Only the keys of the list count; their values are free for the user's notes.
    for (const ConfigEntry* entry = file.findSection(SchemeListSection);
         entry != nullptr && colourSchemeCount < MaxSchemes; entry = entry->next) {
        char* name = duplicateString(entry->key);
        if (name == nullptr) {
            reportError("%s", outOfMemoryText);
            return false;
        }
        colourSchemeNames[colourSchemeCount++] = name;
    }
    for (int i = 0; i < colourSchemeCount; ++i) {
        if (!readColourScheme(file, colourSchemeNames[i], colourSchemes[i])) return false;
    }
    return true;
}

bool Settings::readColourScheme(const ConfigFile& file, const char* name, ColourScheme& scheme) {
    // The record is packed, so its reals are set by name rather than through pointers.
    float components[6] = {};
    for (int i = 0; i < 6; ++i) {
        const std::int32_t percent = file.getInteger(name, ComponentKeys[i], Missing);
        // Without a value the print is black and the paper white.
        if (percent == Missing) {
            components[i] = i < 3 ? 0.0f : 1.0f;
            continue;
        }
        if (percent < 0 || percent > 100) {
            reportError("%s může být jen od 1 do 100%%. V sekci %s souboru %s je %ld."_kam,
                        ComponentKeys[i], name, file.fileName(), static_cast<long>(percent));
            return false;
        }
        components[i] = static_cast<float>(percent) / 100.0f;
    }
    scheme = ColourScheme{};
    scheme.foregroundRed = components[0];
    scheme.foregroundGreen = components[1];
    scheme.foregroundBlue = components[2];
    scheme.backgroundRed = components[3];
    scheme.backgroundGreen = components[4];
    scheme.backgroundBlue = components[5];
    return true;
}

bool Settings::readTemplates(const ConfigFile& file) {
    templateCount = 0;
    for (const ConfigEntry* entry = file.findSection(TemplateListSection);
         entry != nullptr && templateCount < MaxTemplates; entry = entry->next) {
        const char* section = entry->key;
        if (file.findSection(section) == nullptr) {
            reportError("Vzor %s jnení definován."_kam, section);
            continue;
        }
        DocumentTemplate& shape = templates[templateCount];
        shape = DocumentTemplate{};
        std::strncpy(shape.name, section, TemplateNameLength);
        shape.name[TemplateNameLength] = '\0';
        shape.pageWidth = file.getReal(section, "šírka"_kam, shape.pageWidth);
        shape.pageHeight = file.getReal(section, "výška"_kam, shape.pageHeight);
        shape.textWidth = file.getReal(section, "tšířka"_kam, shape.textWidth);
        shape.textHeight = file.getReal(section, "tvýška"_kam, shape.textHeight);
        shape.cropX = static_cast<std::int16_t>(file.getYesNo(section, "oříznoutx"_kam, No));
        shape.cropY = static_cast<std::int16_t>(file.getYesNo(section, "oříznouty"_kam, No));
        // A page has at least one column; a malformed count (reported, and -1) or one
        // below 1 would give the layout a text block of negative width.
        shape.columns = std::max<std::int16_t>(1, toInt16(file.getInteger(section, "sloupce", 1)));
        shape.columnGap = file.getReal(section, "mezisl", shape.columnGap);
        shape.fontHeight = file.getReal(section, "výškapísma"_kam, shape.fontHeight);
        shape.targetZoom = file.getReal(section, "zvětšení"_kam, shape.targetZoom);
        shape.scannerName = file.getString(section, "snímač"_kam, nullptr);
        ++templateCount;
    }
    return true;
}

Settings::~Settings() {
    // A request of the machine to end that comes while a message of the save waits must
    // not leave a destructor; the program is ending anyway.
    try {
        if (valid) saveSettings();
    } catch (...) {
    }
    delete[] configFileName;
    delete[] scannerName;
    delete[] outputName;
    delete[] fontFileName;
    for (char* name : colourSchemeNames) delete[] name;
    for (DocumentTemplate& shape : templates) delete[] shape.scannerName;
    delete[] tempDir;
    delete[] saveDir;
    delete[] resolution;
    delete[] lastDir;
    delete[] voiceName;
}

std::vector<Settings::Change> Settings::changesOfThisRun() const {
    std::vector<Change> changes;
    const auto note = [&changes](const char* section, const char* key, bool changed, std::string value) {
        if (changed) changes.push_back({section, key, std::move(value)});
    };
    note(GeneralSection, "krok", stepX != loaded_.stepX, std::to_string(stepX));
    note(GeneralSection, "zvětšení"_kam, textZoom != loaded_.textZoom, std::to_string(textZoom));
    note(GeneralSection, "snímač"_kam, textOf(scannerName) != loaded_.scannerName, textOf(scannerName));
    note(GeneralSection, "výstup"_kam, textOf(outputName) != loaded_.outputName, textOf(outputName));
    note(GeneralSection, "písmo"_kam, textOf(fontFileName) != loaded_.fontFileName, textOf(fontFileName));
    // A scheme of a picture's own palette has no components to keep.
    if (colourSchemes[0].mode == 0) {
        long percents[6] = {};
        percentsOf(colourSchemes[0], percents);
        for (int i = 0; i < 6; ++i) {
            note(DefaultSchemeName, ComponentKeys[i], percents[i] != loaded_.percents[i],
                 std::to_string(percents[i]));
        }
    }
    note(GeneralSection, "čtení"_kam, readingSpeed != loaded_.readingSpeed, realText(readingSpeed));
    note(GeneralSection, "dočasný"_kam, textOf(tempDir) != loaded_.tempDir, textOf(tempDir));
    note(GeneralSection, "uložení"_kam, textOf(saveDir) != loaded_.saveDir, textOf(saveDir));
    // A directory too long for a line of the file is not kept; the menus then open in the
    // save directory, which is no loss worth a message at the end.
    const std::size_t lineRoom = LongestConfigLine - std::strlen(LastDirectoryKey) - 1;
    note(GeneralSection, LastDirectoryKey,
         lastDir != nullptr && textOf(lastDir) != loaded_.lastDir && std::strlen(lastDir) <= lineRoom,
         textOf(lastDir));
    // The manual opens on the first run only.
    note(GeneralSection, "manuál"_kam, loaded_.showManual != No, "ne");
    note(GeneralSection, "přeformátovat"_kam, reflow != loaded_.reflow, reflow != 0 ? "ano" : "ne");
    note(GeneralSection, SpeechRateKey, speechRate != loaded_.speechRate && speechRate != NoSpeechRate,
         std::to_string(speechRate));
    // The engine's own voice again is an empty name, which reads back as none.
    note(GeneralSection, VoiceKey, textOf(voiceName) != loaded_.voiceName, textOf(voiceName));
    note(GeneralSection, "obrázky"_kam,
         pictureShades != loaded_.pictureShades && pictureShades != PictureShades::ByContent,
         pictureShades == PictureShades::Print ? PrintShadesName : GreyShadesName);
    note(GeneralSection, SmoothingKey, smoothing != loaded_.smoothing, SmoothingNames[static_cast<std::size_t>(smoothing)]);
    return changes;
}

void Settings::saveSettings() {
    const std::vector<Change> changes = changesOfThisRun();
    if (changes.empty()) return;
    // A file that its owner keeps from being written, or that is someone else's, is
    // respected, also where root could write it.
    std::uint8_t attributes = 0;
    if (pc::dosGetAttributes(configFileName, attributes) && (attributes & pc::attribute::ReadOnly) != 0) {
        reportInfo(NotSavedText, configFileName);
        return;
    }
    // Read again as it is now and changed only where this run changed it, while no other
    // copy can do the same, so that what another copy wrote meanwhile stays.
    std::optional<TemporaryFiles> local;
    TemporaryFiles& files = temporaryFiles(local);
    const std::string directory = directoryPartOf(configFileName);
    const bool held = files.hold(directory);
    WritableConfigFile* opened = new (std::nothrow) WritableConfigFile(configFileName);
    if (!constructionFailed(opened)) {
        const std::unique_ptr<WritableConfigFile> file(opened);
        for (const Change& change : changes) file->setValue(change.section, change.key, change.value.c_str());
        file->writeBack();
        // A failed write has been told; the file's end does not try it a second time.
        file->modified = false;
    }
    if (held) files.release(directory);
}

bool replaceSettingText(char*& setting, const char* value) {
    char* copy = nullptr;
    if (value != nullptr) {
        copy = duplicateString(value);
        if (copy == nullptr) {
            reportError("%s", outOfMemoryText);
            return false;
        }
    }
    delete[] setting;
    setting = copy;
    return true;
}

}  // namespace kavin

// The settings: loaded from kavin.cfg, saved at the end and loaded again. What they held
// must come back unchanged (but the manual, which opens once), their values must lie in
// their ranges, and settings that could not be loaded must never touch the file. The
// last byte of an input may choose an allocation to fail; the rest is the file.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/report.h"
#include "codepage/kamenicky.h"
#include "config/config_file.h"
#include "config/settings.h"
#include "fuzz/harness.h"

namespace {

std::string text(const char* value) { return value ? value : "(none)"; }

bool inUnitRange(float component) { return component >= 0.0f && component <= 1.0f; }

void checkRanges(const kavin::Settings& settings) {
    fuzz::check(settings.scannerName && settings.outputName && settings.fontFileName &&
                    settings.tempDir && settings.saveDir,
                "every text setting has a value");
    const auto endsInBackslash = [](const char* dir) {
        const std::size_t length = std::strlen(dir);
        return length > 0 && (dir[length - 1] == '\\' || dir[length - 1] == '/');
    };
    fuzz::check(endsInBackslash(settings.tempDir) && endsInBackslash(settings.saveDir),
                "directories end in a separator");
    fuzz::check(settings.colourSchemeCount >= 1 && settings.colourSchemeCount <= kavin::Settings::MaxSchemes,
                "one to ten colour schemes");
    for (int i = 0; i < settings.colourSchemeCount; ++i) {
        const kavin::ColourScheme& scheme = settings.colourSchemes[i];
        fuzz::check(scheme.mode == 0 && settings.colourSchemeNames[i] != nullptr,
                    "a loaded scheme has a name and its components");
        fuzz::check(inUnitRange(scheme.foregroundRed) && inUnitRange(scheme.foregroundGreen) &&
                        inUnitRange(scheme.foregroundBlue) && inUnitRange(scheme.backgroundRed) &&
                        inUnitRange(scheme.backgroundGreen) && inUnitRange(scheme.backgroundBlue),
                    "colour components are 0 to 1");
    }
    fuzz::check(settings.templateCount <= kavin::Settings::MaxTemplates, "at most ten templates");
    for (int i = 0; i < settings.templateCount; ++i) {
        const kavin::DocumentTemplate& shape = settings.templates[i];
        fuzz::check(std::memchr(shape.name, '\0', sizeof shape.name) != nullptr, "a template name ends");
        fuzz::check(shape.columns >= 1, "a template has a column at least");
        for (const float measure : {shape.pageWidth, shape.pageHeight, shape.textWidth, shape.textHeight,
                                    shape.columnGap, shape.fontHeight, shape.targetZoom}) {
            fuzz::check(std::isfinite(measure), "template measures are finite");
        }
        fuzz::check(shape.cropX >= 0 && shape.cropX <= 2 && shape.cropY >= 0 && shape.cropY <= 2,
                    "crop flags are no, yes or invalid");
    }
    fuzz::check(std::isfinite(settings.readingSpeed), "the reading speed is finite");
    fuzz::check(settings.showManual <= 2, "the manual flag is no, yes or invalid");
}

// Everything a run of the program can change and save, and what it reads.
std::vector<std::string> savedPart(const kavin::Settings& settings, bool withTemplates) {
    std::vector<std::string> values = {
        std::to_string(settings.stepX), std::to_string(settings.stepY),
        std::to_string(settings.textZoom), text(settings.scannerName), text(settings.outputName),
        text(settings.fontFileName), text(settings.tempDir), text(settings.saveDir),
        std::to_string(settings.colourSchemeCount)};
    std::uint32_t speedBits = 0;
    std::memcpy(&speedBits, &settings.readingSpeed, sizeof speedBits);
    values.push_back(std::to_string(speedBits));
    for (int i = 0; i < settings.colourSchemeCount; ++i) {
        values.emplace_back(reinterpret_cast<const char*>(&settings.colourSchemes[i]),
                            sizeof(kavin::ColourScheme));
        values.push_back(text(settings.colourSchemeNames[i]));
    }
    if (!withTemplates) return values;
    values.push_back(std::to_string(settings.templateCount));
    for (int i = 0; i < settings.templateCount; ++i) {
        const kavin::DocumentTemplate& shape = settings.templates[i];
        values.emplace_back(shape.name);
        for (const float measure : {shape.pageWidth, shape.pageHeight, shape.textWidth, shape.textHeight,
                                    shape.columnGap, shape.fontHeight, shape.targetZoom}) {
            values.push_back(std::to_string(measure));
        }
        values.push_back(std::to_string(shape.cropX) + " " + std::to_string(shape.cropY) + " " +
                         std::to_string(shape.columns) + " " + text(shape.scannerName));
    }
    return values;
}

// Saving sets entries of the sections "nastavení" and "barva", adding them when they are
// missing, so a template named after one of them is read from other values after a save.
bool templatesMayChange(const char* path) {
    const kavin::ConfigFile file(path);
    if (!file.valid) return false;
    for (const kavin::ConfigEntry* entry = file.findSection("vzory"); entry; entry = entry->next) {
        if (std::strcmp(entry->key, "nastavení"_kam) == 0 || std::strcmp(entry->key, "barva") == 0) return true;
    }
    return false;
}

}  // namespace

KAVIN_FUZZ_TARGET(settings) {
    fuzz::ProgramWorld& world = fuzz::programWorld();
    fuzz::InputTail tail(data, size);
    const std::size_t failing = tail.byte();
    const std::string path = world.writeFile("kavin.cfg", tail.front());
    const std::string original(tail.front());
    const bool withTemplates = !templatesMayChange(path.c_str());
    world.messages.clear();

    fuzz::failAllocation(failing);
    // As the entry point makes them: the check reports a shortage for settings that could
    // not be made at all and destroys those that could not be loaded.
    kavin::Settings* made = kavin::loadSettings(path.c_str());
    if (kavin::constructionFailed(made)) {
        fuzz::check(!world.messages.empty(), "settings that do not load say why");
        fuzz::check(!fuzz::allocationFailed() || world.reported(kavin::outOfMemoryText),
                    "a shortage is reported in the program's words");
        fuzz::check(world.readFile("kavin.cfg") == original, "settings not loaded never write the file");
        fuzz::checkNothingHeld();
        return;
    }
    std::unique_ptr<kavin::Settings> settings(made);
    checkRanges(*settings);
    const std::vector<std::string> loaded = savedPart(*settings, withTemplates);
    settings.reset();  // saves
    const bool failed = fuzz::allocationFailed();
    fuzz::failAllocation(0);
    fuzz::check(world.listing() == "kavin.cfg ", "no temporary file is left beside the file");
    fuzz::checkNothingHeld();

    if (failed) {
        fuzz::check(world.reported(kavin::outOfMemoryText), "a shortage is reported in the program's words");
        // Settings loaded short of memory may have missed a value the file holds; what
        // was saved must still be a file that reads.
        fuzz::check(kavin::ConfigFile(path.c_str()).valid, "a save short of memory leaves a file that reads");
        fuzz::checkNothingHeld();
        return;
    }
    world.messages.clear();
    const std::unique_ptr<kavin::Settings> again(kavin::loadSettings(path.c_str()));
    fuzz::check(again && again->valid, "saved settings load again");
    if (!again || !again->valid) return;
    fuzz::check(again->showManual == kavin::No, "the manual opens once");
    fuzz::check(savedPart(*again, withTemplates) == loaded, "saved settings load as they were");
    again->valid = false;  // nothing more to save
}

// The store of a sectioned text file of "key = value" lines: kavin.cfg.
//
// The whole file is read into memory when the object is made: sections in file order,
// each with its entries in file order, names and values trimmed of blanks. Queries find
// the first section of a name and the first entry of a key in it, compare byte for byte,
// and hand back new heap copies. The writable form also sets entries and, when anything
// changed, writes the file back in a normalised form when it is destroyed.
#pragma once

#include <cstdint>

#include "app/report.h"

namespace kavin {

// One "key = value" line. Key and value are owned heap strings.
struct ConfigEntry {
    ConfigEntry() = default;
    ~ConfigEntry();
    ConfigEntry(const ConfigEntry&) = delete;
    ConfigEntry& operator=(const ConfigEntry&) = delete;

    char* key = nullptr;
    char* value = nullptr;
    ConfigEntry* next = nullptr;  // not owned: the file frees the whole list
};

// One "[name]" and the entries after it.
struct ConfigSection {
    ConfigSection() = default;
    ~ConfigSection();
    ConfigSection(const ConfigSection&) = delete;
    ConfigSection& operator=(const ConfigSection&) = delete;

    char* name = nullptr;
    ConfigEntry* entries = nullptr;  // owned, with every entry after it
    ConfigSection* next = nullptr;   // not owned
};

// The answers of getYesNo.
inline constexpr int No = 0;
inline constexpr int Yes = 1;
inline constexpr int YesNoInvalid = 2;

class ConfigFile : public CheckedObject {
public:
    // Reads the file; `valid` says whether it was read to its end without an error. A name
    // without a dot or a backslash among its last four characters gets ".CFG" appended.
    explicit ConfigFile(const char* fileName);
    ~ConfigFile() override;
    ConfigFile(const ConfigFile&) = delete;
    ConfigFile& operator=(const ConfigFile&) = delete;

    // The first entry of the first section of that name, or null (also when it is empty);
    // its next links walk the section.
    const ConfigEntry* findSection(const char* section) const;

    // A copy of the value, else a trimmed copy of the default, else null.
    char* getString(const char* section, const char* key, const char* defaultText) const;
    // The value as a decimal integer, or -1 after a format error.
    std::int32_t getInteger(const char* section, const char* key, std::int32_t defaultValue) const;
    // The value as a real, or 3.1415 after a format error.
    float getReal(const char* section, const char* key, float defaultValue) const;
    // Yes, No, or YesNoInvalid after an error; the default is No or Yes.
    int getYesNo(const char* section, const char* key, int defaultValue) const;

    const char* fileName() const { return fileName_; }
    const ConfigSection* sections() const { return sections_; }

    std::uint16_t lineNumber = 0;

protected:
    ConfigSection* findFirstSection(const char* section) const;
    ConfigEntry* findEntry(const char* section, const char* key) const;
    // Appends a section or an entry of a name, stored trimmed; null when memory is short.
    ConfigSection* appendSection(const char* name);
    ConfigEntry* appendEntry(ConfigSection& section, const char* key, const char* value);

    char* fileName_ = nullptr;
    ConfigSection* sections_ = nullptr;
    ConfigSection* lastSection_ = nullptr;

private:
    enum class LineResult { Next, Stop };
    bool readFile();
    LineResult takeLine(char* line, ConfigSection*& current);
};

// A ConfigFile that can be changed with setValue and is written back, if it changed, when
// it is destroyed.
class WritableConfigFile : public ConfigFile {
public:
    explicit WritableConfigFile(const char* fileName);
    ~WritableConfigFile() override;

    // Sets the first entry of a key in the first section of a name, adding either at the
    // end when missing. Returns 1 (0 only when memory is short, which is reported).
    int setValue(const char* section, const char* key, const char* value);

    // Writes the file anew when anything changed: into a new file beside it, which then
    // replaces the old one, so that a failed write leaves the old file whole. True on
    // success or when nothing changed.
    bool writeBack();

    bool modified = false;
};

}  // namespace kavin

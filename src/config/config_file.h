// The store of a sectioned text file of "key = value" lines: kavin.cfg.
//
// The whole file is read into memory when the object is made: sections in file order,
// each with its entries in file order, names and values trimmed of blanks. Queries find
// the first section of a name and the first entry of a key in it, compare byte for byte,
// and hand back new heap copies. The writable form also sets entries and, when anything
// changed, writes the file back in a normalised form when it is destroyed.
#pragma once

#include <cstddef>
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
    ConfigEntry* entries = nullptr;    // owned, with every entry after it
    ConfigEntry* lastEntry = nullptr;  // not owned: where the next entry is appended
    ConfigSection* next = nullptr;     // not owned
};

// The answers of getYesNo.
inline constexpr int No = 0;
inline constexpr int Yes = 1;
inline constexpr int YesNoInvalid = 2;

// The longest line the reader takes whole; a longer one is read as several.
inline constexpr std::size_t LongestConfigLine = 127;
// The largest configuration file read or written. No real one comes near it; a larger
// file is refused rather than read for ever, and nothing larger is ever written.
inline constexpr long LargestConfigFile = 1024 * 1024;

// A value as getReal reads it; false where getReal reports an error (no number at the
// start, or one that a 32-bit real cannot hold).
bool readConfigReal(const char* text, float& value);

class ConfigFile : public CheckedObject {
public:
    // Reads the file; `valid` says whether it was read to its end without an error. A name
    // without a dot or a backslash among its last four characters gets ".CFG" appended.
    // A file larger than LargestConfigFile is refused.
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

    // Counted in 32 bits, so that a message names the right line of any file read.
    std::uint32_t lineNumber = 0;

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
    // Notes a section in the index of first sections by name; false when memory is short.
    bool indexSection(ConfigSection* section);

    // The first section of each name, found by a hash of the name, so that a file of many
    // sections is read and searched in linear time. Open addressing; null slots are free.
    ConfigSection** index_ = nullptr;
    std::size_t indexSlots_ = 0;
    std::size_t indexUsed_ = 0;
};

// A ConfigFile that can be changed with setValue and is written back, if it changed, when
// it is destroyed.
class WritableConfigFile : public ConfigFile {
public:
    explicit WritableConfigFile(const char* fileName);
    ~WritableConfigFile() override;

    // Sets the first entry of a key in the first section of a name, adding either at the
    // end when missing; the value it has already is no change. Returns 1; 0 when memory is short, or when the entry's line would
    // be longer than the reader takes whole (its value is kept then): both are reported.
    int setValue(const char* section, const char* key, const char* value);

    // Writes the file anew when anything changed: into a new file beside it, created
    // under a name nobody else holds and committed to the disk, which then replaces the
    // old one, so that a failed write or a power cut leaves the old file whole. Every
    // entry is written in a form that reads back as the same key and value. True on
    // success or when nothing changed.
    bool writeBack();

    bool modified = false;
};

}  // namespace kavin

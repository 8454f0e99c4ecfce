// Reading, querying and writing back the sectioned configuration file.
//
// Reading goes line by line through one 128-byte buffer, as the C library's line reader
// does: a longer line is taken as several lines of at most 127 characters. A line that
// begins with "[" opens a section; inside a section every other non-empty line is an
// entry, split at its first "=", or failing that at its first blank. There is no comment
// syntax. Writing back puts every section and entry out in one normalised form, chosen
// so that reading the written file gives the same sections and entries again.
#include "config/config_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "app/czech_text.h"
#include "app/temporary_files.h"
#include "codepage/kamenicky.h"
#include "pc/dos.h"

namespace kavin {

namespace {

// The origin numbers that each report passes to the message sink.
constexpr std::uint16_t OriginSectionHeader = 10060;
constexpr std::uint16_t OriginInteger = 10061;
constexpr std::uint16_t OriginYesNo = 10062;
constexpr std::uint16_t OriginReal = 10064;
constexpr std::uint16_t OriginOpen = 10320;
constexpr std::uint16_t OriginRead = 10322;
constexpr std::uint16_t OriginWrite = 10323;
constexpr std::uint16_t OriginClose = 10324;

constexpr std::size_t LineBufferSize = LongestConfigLine + 1;
constexpr std::size_t ReadChunkSize = 512;
constexpr float RealErrorResult = 3.1415f;

const char* const TooLargeText = "Soubor %s je příliš velký, smí mít nejvýše 1048576 bajtů."_kam;
const char* const LineTooLongText =
    "Hodnotu %s v sekci %s nelze zapsat: řádek souboru smí mít nejvýše 127 znaků."_kam;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A heap copy of `text` without its leading and trailing blanks, or null.
char* trimmedCopy(const char* text) {
    while (isBlank(*text)) ++text;
    std::size_t length = std::strlen(text);
    while (length > 0 && isBlank(text[length - 1])) --length;
    char* copy = new (std::nothrow) char[length + 1];
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// The name to open: trimmed, and with ".CFG" appended when none of its last four
// characters is a dot or a directory separator.
char* fileNameFor(const char* given) {
    char* trimmed = trimmedCopy(given);
    if (trimmed == nullptr) return nullptr;
    const std::size_t length = std::strlen(trimmed);
    const std::size_t stop = length > 4 ? length - 4 : 0;
    for (std::size_t i = length; i > stop; --i) {
        const char c = trimmed[i - 1];
        if (c == '.' || c == '\\' || c == '/') return trimmed;
    }
    const std::string withExtension = std::string(trimmed) + ".CFG";
    delete[] trimmed;
    return duplicateString(withExtension.c_str());
}

// The line that stands for an entry in the file, without its line break, or an empty
// string when no line the reader takes whole gives the same key and value back. A key
// that begins with "[" gets a blank before it, so that it is not read as a section
// header. A key without a value is written "key="; when that is one character too long,
// the key alone says the same, provided no blank in it would split it.
std::string entryLine(const char* key, const char* value) {
    std::string line;
    if (key[0] == '[') line = " ";
    line.append(key).append("=").append(value);
    if (line.size() <= LongestConfigLine) return line;
    const bool bare = value[0] == '\0' && key[0] != '[' && std::strpbrk(key, " \t=") == nullptr &&
                      std::strlen(key) <= LongestConfigLine;
    return bare ? std::string(key) : std::string();
}

bool headerFits(const char* name) { return std::strlen(name) + 2 <= LongestConfigLine; }

// Lines of a file opened in text mode, as the C library's fgets gives them into a buffer
// of 128 bytes: up to and including a line feed, or 127 characters, whichever is first.
// The line feed is then dropped. A file that goes on past the largest size (one that
// grows while it is read, say) stops the reading there.
class LineReader {
public:
    enum class Result { Line, End, Error, TooLarge };

    explicit LineReader(int handle) : handle_(handle) {}

    Result next(char (&line)[LineBufferSize]) {
        std::size_t length = 0;
        while (length < LineBufferSize - 1) {
            if (position_ == filled_ && !refill()) break;
            const char c = chunk_[position_++];
            line[length++] = c;
            if (c == '\n') break;
        }
        if (failed_) return Result::Error;
        consumed_ += static_cast<long>(length);
        if (consumed_ > LargestConfigFile) return Result::TooLarge;
        if (length == 0) return Result::End;
        if (line[length - 1] == '\n') --length;
        line[length] = '\0';
        return Result::Line;
    }

private:
    bool refill() {
        const long count = pc::dosRead(handle_, chunk_, sizeof chunk_);
        if (count < 0) failed_ = true;
        if (count <= 0) return false;
        filled_ = static_cast<std::size_t>(count);
        position_ = 0;
        return true;
    }

    int handle_;
    char chunk_[ReadChunkSize];
    std::size_t filled_ = 0;
    std::size_t position_ = 0;
    long consumed_ = 0;
    bool failed_ = false;
};

std::uint64_t hashOf(const char* name) {
    // FNV-1a over the bytes of the name.
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (; *name != '\0'; ++name) hash = (hash ^ static_cast<unsigned char>(*name)) * 0x100000001b3u;
    return hash;
}

// A decimal integer as atol reads it: leading blanks, a sign, digits up to the first
// other character. Values beyond 32 bits are held at the nearest limit.
std::int32_t decimalInteger(const char* text) {
    while (isBlank(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    std::int64_t value = 0;
    constexpr std::int64_t Limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; isDigit(*text); ++text) value = std::min(value * 10 + (*text - '0'), Limit);
    if (negative) value = -value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The length of the leading decimal real of `text` (sign, digits, fraction, exponent), 0
// when there is none. Names such as "inf" and hexadecimal forms are not numbers here.
std::size_t decimalRealLength(const char* text) {
    std::size_t i = 0;
    std::size_t digits = 0;
    for (; isDigit(text[i]); ++i) ++digits;
    if (text[i] == '.') {
        ++i;
        for (; isDigit(text[i]); ++i) ++digits;
    }
    if (digits == 0) return 0;
    if (text[i] == 'e' || text[i] == 'E') {
        std::size_t j = i + 1;
        if (text[j] == '+' || text[j] == '-') ++j;
        if (isDigit(text[j])) {
            while (isDigit(text[j])) ++j;
            i = j;
        }
    }
    return i;
}

// The value of a decimal real, false when it has no number or one that a 32-bit real
// cannot hold.
bool decimalReal(const char* text, float& result) {
    while (isBlank(*text)) ++text;
    // One sign at most: "+-5" holds no number.
    const bool negative = *text == '-';
    if (*text == '+' || *text == '-') ++text;
    const std::size_t length = decimalRealLength(text);
    result = 0;
    if (length == 0) return true;
    double value = 0;
    const auto [end, error] = std::from_chars(text, text + length, value);
    if (error == std::errc::result_out_of_range) {
        // Too small to hold is simply 0; too large is a value a 32-bit real cannot hold.
        const char* exponent = std::find_if(text, text + length,
                                            [](char c) { return c == 'e' || c == 'E'; });
        const bool tiny = exponent + 1 < text + length && exponent[1] == '-';
        if (!tiny) return false;
        result = negative ? -0.0f : 0.0f;
        return true;
    }
    if (error != std::errc() || end != text + length) return false;
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) return false;
    result = static_cast<float>(negative ? -value : value);
    return true;
}

}  // namespace

ConfigEntry::~ConfigEntry() {
    delete[] key;
    delete[] value;
}

ConfigSection::~ConfigSection() {
    delete[] name;
    while (entries != nullptr) {
        ConfigEntry* following = entries->next;
        delete entries;
        entries = following;
    }
}

ConfigFile::ConfigFile(const char* fileName) {
    fileName_ = fileNameFor(fileName);
    if (fileName_ == nullptr) {
        reportError("%s", outOfMemoryText);
        return;
    }
    valid = readFile();
}

ConfigFile::~ConfigFile() {
    while (sections_ != nullptr) {
        ConfigSection* following = sections_->next;
        delete sections_;
        sections_ = following;
    }
    delete[] index_;
    delete[] fileName_;
}

bool ConfigFile::readFile() {
    const int handle = pc::dosOpen(fileName_, pc::OpenAccess::Read, pc::Translation::Text);
    if (handle < 0) {
        reportCodedError(OriginOpen, errorCode::CannotOpen, fileName_);
        return false;
    }
    // A file that is too large already is refused before a line of it is read.
    if (pc::dosFileLength(handle) > LargestConfigFile) {
        pc::dosClose(handle);
        reportError(TooLargeText, fileName_);
        return false;
    }
    LineReader reader(handle);
    char line[LineBufferSize];
    ConfigSection* current = nullptr;
    bool complete = false;
    for (;;) {
        const LineReader::Result result = reader.next(line);
        if (result == LineReader::Result::End) {
            complete = true;
            break;
        }
        if (result == LineReader::Result::Error) {
            reportCodedError(OriginRead, errorCode::CannotRead, fileName_);
            break;
        }
        if (result == LineReader::Result::TooLarge) {
            reportError(TooLargeText, fileName_);
            break;
        }
        ++lineNumber;
        if (takeLine(line, current) == LineResult::Stop) break;
    }
    pc::dosClose(handle);
    return complete;
}

ConfigFile::LineResult ConfigFile::takeLine(char* line, ConfigSection*& current) {
    if (line[0] == '[') {
        char* close = std::strchr(line + 1, ']');
        if (close == nullptr) {
            reportCodedError(OriginSectionHeader, errorCode::BadSectionHeader, fileName_,
                             static_cast<unsigned>(lineNumber));
            return LineResult::Stop;
        }
        *close = '\0';
        current = appendSection(line + 1);
        return current == nullptr ? LineResult::Stop : LineResult::Next;
    }
    // Lines before the first section and empty lines carry nothing.
    if (current == nullptr || line[0] == '\0') return LineResult::Next;

    char* separator = std::strchr(line, '=');
    if (separator == nullptr) separator = std::strpbrk(line, " \t");
    const char* value = "";
    if (separator != nullptr) {
        *separator = '\0';
        value = separator + 1;
    }
    return appendEntry(*current, line, value) == nullptr ? LineResult::Stop : LineResult::Next;
}

bool ConfigFile::indexSection(ConfigSection* section) {
    // Kept at most half full, so that a search ends soon at a free slot.
    if (2 * (indexUsed_ + 1) > indexSlots_) {
        const std::size_t slots = indexSlots_ == 0 ? 16 : 2 * indexSlots_;
        ConfigSection** grown = new (std::nothrow) ConfigSection*[slots]();
        if (grown == nullptr) return false;
        for (std::size_t i = 0; i < indexSlots_; ++i) {
            if (index_[i] == nullptr) continue;
            std::size_t slot = hashOf(index_[i]->name) & (slots - 1);
            while (grown[slot] != nullptr) slot = (slot + 1) & (slots - 1);
            grown[slot] = index_[i];
        }
        delete[] index_;
        index_ = grown;
        indexSlots_ = slots;
    }
    std::size_t slot = hashOf(section->name) & (indexSlots_ - 1);
    for (; index_[slot] != nullptr; slot = (slot + 1) & (indexSlots_ - 1)) {
        if (std::strcmp(index_[slot]->name, section->name) == 0) return true;  // not the first
    }
    index_[slot] = section;
    ++indexUsed_;
    return true;
}

ConfigSection* ConfigFile::appendSection(const char* name) {
    ConfigSection* section = new (std::nothrow) ConfigSection;
    if (section != nullptr) section->name = trimmedCopy(name);
    if (section == nullptr || section->name == nullptr || !indexSection(section)) {
        delete section;
        reportError("%s", outOfMemoryText);
        return nullptr;
    }
    if (lastSection_ == nullptr) {
        sections_ = section;
    } else {
        lastSection_->next = section;
    }
    lastSection_ = section;
    return section;
}

ConfigEntry* ConfigFile::appendEntry(ConfigSection& section, const char* key, const char* value) {
    ConfigEntry* entry = new (std::nothrow) ConfigEntry;
    if (entry != nullptr) {
        entry->key = trimmedCopy(key);
        entry->value = trimmedCopy(value);
    }
    if (entry == nullptr || entry->key == nullptr || entry->value == nullptr) {
        delete entry;
        reportError("%s", outOfMemoryText);
        return nullptr;
    }
    if (section.lastEntry == nullptr) {
        section.entries = entry;
    } else {
        section.lastEntry->next = entry;
    }
    section.lastEntry = entry;
    return entry;
}

ConfigSection* ConfigFile::findFirstSection(const char* section) const {
    if (indexSlots_ == 0) return nullptr;
    for (std::size_t slot = hashOf(section) & (indexSlots_ - 1); index_[slot] != nullptr;
         slot = (slot + 1) & (indexSlots_ - 1)) {
        if (std::strcmp(index_[slot]->name, section) == 0) return index_[slot];
    }
    return nullptr;
}

ConfigEntry* ConfigFile::findEntry(const char* section, const char* key) const {
    const ConfigSection* found = findFirstSection(section);
    if (found == nullptr) return nullptr;
    for (ConfigEntry* entry = found->entries; entry != nullptr; entry = entry->next) {
        if (std::strcmp(entry->key, key) == 0) return entry;
    }
    return nullptr;
}

const ConfigEntry* ConfigFile::findSection(const char* section) const {
    const ConfigSection* found = findFirstSection(section);
    return found == nullptr ? nullptr : found->entries;
}

char* ConfigFile::getString(const char* section, const char* key, const char* defaultText) const {
    char* copy = nullptr;
    if (const ConfigEntry* entry = findEntry(section, key)) {
        copy = duplicateString(entry->value);
    } else if (defaultText != nullptr) {
        copy = trimmedCopy(defaultText);
    } else {
        return nullptr;
    }
    // Without a copy the caller takes the value for missing; the user learns why.
    if (copy == nullptr) reportError("%s", outOfMemoryText);
    return copy;
}

std::int32_t ConfigFile::getInteger(const char* section, const char* key,
                                    std::int32_t defaultValue) const {
    char defaultText[16];
    std::snprintf(defaultText, sizeof defaultText, "%d", static_cast<int>(defaultValue));
    char* text = getString(section, key, defaultText);
    if (text == nullptr) return defaultValue;
    std::int32_t value = decimalInteger(text);
    if (value == 0 && !isDigit(text[0])) {
        reportCodedError(OriginInteger, errorCode::BadInteger, text, section);
        value = -1;
    }
    delete[] text;
    return value;
}

bool readConfigReal(const char* text, float& value) {
    const bool representable = decimalReal(text, value);
    return representable && (value != 0 || isDigit(text[0]));
}

float ConfigFile::getReal(const char* section, const char* key, float defaultValue) const {
    const ConfigEntry* entry = findEntry(section, key);
    if (entry == nullptr) return defaultValue;
    float value = 0;
    if (!readConfigReal(entry->value, value)) {
        reportCodedError(OriginReal, errorCode::BadReal, entry->value, section);
        return RealErrorResult;
    }
    return value;
}

int ConfigFile::getYesNo(const char* section, const char* key, int defaultValue) const {
    char* text = getString(section, key, defaultValue == No ? "NE" : "ANO");
    if (text == nullptr) return defaultValue;
    char* upper = duplicateString(text);
    int answer = defaultValue;
    if (upper == nullptr) {
        reportError("%s", outOfMemoryText);
    } else {
        kamUpperString(upper);
        // Only the prefixes count, so that "ANOTHER" reads as yes and "NEJ" as no.
        if (std::strncmp(upper, "ANO", 3) == 0) {
            answer = Yes;
        } else if (std::strncmp(upper, "NE", 2) == 0) {
            answer = No;
        } else {
            reportCodedError(OriginYesNo, errorCode::BadYesNo, section, text);
            answer = YesNoInvalid;
        }
    }
    delete[] upper;
    delete[] text;
    return answer;
}

WritableConfigFile::WritableConfigFile(const char* fileName) : ConfigFile(fileName) {}

WritableConfigFile::~WritableConfigFile() {
    // A request of the machine to end that comes while a message of the write waits must
    // not leave a destructor.
    try {
        writeBack();
    } catch (...) {
    }
}

int WritableConfigFile::setValue(const char* section, const char* key, const char* value) {
    // Names are looked up trimmed, as they are stored: an untrimmed name would never
    // match and would add a second entry that every later reading overlooks.
    const std::unique_ptr<char[]> sectionName(trimmedCopy(section));
    const std::unique_ptr<char[]> keyName(trimmedCopy(key));
    char* copy = trimmedCopy(value);
    if (sectionName == nullptr || keyName == nullptr || copy == nullptr) {
        delete[] copy;
        reportError("%s", outOfMemoryText);
        return 0;
    }
    ConfigEntry* entry = findEntry(sectionName.get(), keyName.get());
    ConfigSection* existing = entry == nullptr ? findFirstSection(sectionName.get()) : nullptr;
    // A line the reader would cut in two would come back as two entries, and grow at
    // every save; the value is refused and the entry keeps what it had.
    const bool fits = entryLine(keyName.get(), copy).size() > 0 &&
                      (entry != nullptr || existing != nullptr || headerFits(sectionName.get()));
    if (!fits) {
        delete[] copy;
        reportError(LineTooLongText, keyName.get(), sectionName.get());
        return 0;
    }
    const bool added = entry == nullptr;
    if (added) {
        ConfigSection* target = existing;
        if (target == nullptr) target = appendSection(sectionName.get());
        if (target != nullptr) entry = appendEntry(*target, keyName.get(), "");
    }
    if (entry == nullptr) {
        delete[] copy;
        return 0;
    }
    // The same value again changes nothing, and gives nothing to write.
    if (!added && std::strcmp(entry->value, copy) == 0) {
        delete[] copy;
        return 1;
    }
    delete[] entry->value;
    entry->value = copy;
    modified = true;
    return 1;
}

bool WritableConfigFile::writeBack() {
    if (!modified) return true;

    // Written in text mode, so that every line ends in CR LF as the file is kept for DOS.
    // Every entry that was read, or accepted by setValue, has a line that reads back whole.
    std::string text;
    std::size_t lines = 0;
    for (const ConfigSection* section = sections_; section != nullptr; section = section->next) {
        text.append("[").append(section->name).append("]\n");
        for (const ConfigEntry* entry = section->entries; entry != nullptr; entry = entry->next) {
            text.append(entryLine(entry->key, entry->value)).append("\n");
            ++lines;
        }
        text.append("\n");
        lines += 2;
    }
    // What could not be read again is not written: the old file stays.
    if (text.size() + lines > static_cast<std::size_t>(LargestConfigFile)) {
        reportError(TooLargeText, fileName_);
        return false;
    }

    std::string temporary;
    const int handle =
        createReplacement(fileName_, ReplacementName::BesideTheName, pc::Translation::Text, temporary);
    if (handle < 0) {
        reportCodedError(OriginOpen, errorCode::CannotOpen, temporary.c_str());
        return false;
    }
    // The new text is on the disk before it replaces the old one, so that a power cut
    // never leaves an empty file in its place.
    const long written = pc::dosWrite(handle, text.data(), text.size());
    const bool wholeTextWritten = written == static_cast<long>(text.size()) && pc::dosCommit(handle);
    const bool closed = pc::dosClose(handle);
    if (!wholeTextWritten || !closed) {
        pc::dosDelete(temporary.c_str());
        if (wholeTextWritten) {
            reportCodedError(OriginClose, errorCode::CannotClose, fileName_);
        } else {
            reportCodedError(OriginWrite, errorCode::CannotWrite, fileName_);
        }
        return false;
    }
    // Only a complete new file takes the old one's place; committing it again then puts
    // the renamed entry of the directory on the disk too.
    if (!pc::dosRename(temporary.c_str(), fileName_)) {
        pc::dosDelete(temporary.c_str());
        reportCodedError(OriginWrite, errorCode::CannotWrite, fileName_);
        return false;
    }
    const int renamed = pc::dosOpen(fileName_, pc::OpenAccess::Read, pc::Translation::Binary);
    const bool committed = renamed >= 0 && pc::dosCommit(renamed);
    if (renamed >= 0) pc::dosClose(renamed);
    if (!committed) {
        reportCodedError(OriginWrite, errorCode::CannotWrite, fileName_);
        return false;
    }
    modified = false;
    return true;
}

}  // namespace kavin

#include "app/file_selection.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/czech_text.h"
#include "app/report.h"
#include "pc/dos.h"
#include "codepage/kamenicky.h"
#include "config/settings.h"
#include "ui/user_interface.h"

namespace kavin {

namespace {

constexpr std::size_t MaxPathLength = 79;
constexpr int MaxListedFiles = 100;

// The names of the found files, released when the list goes.
class NameList {
public:
    NameList() = default;
    NameList(const NameList&) = delete;
    NameList& operator=(const NameList&) = delete;
    ~NameList() {
        for (int i = 0; i < count_; ++i) delete[] names_[i];
    }

    bool full() const { return count_ == MaxListedFiles; }
    bool empty() const { return count_ == 0; }
    // False when the copy cannot be made.
    bool add(const std::string& name) {
        char* copy = duplicateString(name.c_str());
        if (!copy) return false;
        names_[count_++] = copy;
        return true;
    }
    const char* const* items() const { return names_; }
    const char* at(int index) const { return names_[index]; }
    int count() const { return count_; }

private:
    char* names_[MaxListedFiles + 1] = {};  // the last entry stays null: the end mark
    int count_ = 0;
};

// The name as DOS shows it, cut at its first full stop.
std::string baseName(const pc::FindData& found) {
    std::string name(found.name);
    const std::size_t stop = name.find('.');
    if (stop != std::string::npos) name.resize(stop);
    return name;
}

// Whether the name's extension, after its last full stop, is one of `extensions`.
bool hasExtension(const std::string& name, const char* const* extensions) {
    const std::size_t stop = name.rfind('.');
    if (stop == std::string::npos) return false;
    const std::string extension = name.substr(stop + 1);
    const auto sameLetter = [](char a, char b) {
        return kamUpper(static_cast<unsigned char>(a)) == kamUpper(static_cast<unsigned char>(b));
    };
    for (; *extensions != nullptr; ++extensions) {
        if (extension.size() == std::strlen(*extensions) &&
            std::equal(extension.begin(), extension.end(), *extensions, sameLetter)) {
            return true;
        }
    }
    return false;
}

// Offers the listed names and returns `directory` followed by the chosen one.
char* offer(const NameList& list, const char* directory) {
    if (list.empty()) {
        reportError("%s", "Nelze najít žádný soubor požadovaného typu"_kam);
        return nullptr;
    }
    const int choice = AppGlobals.output ? AppGlobals.output->menu(list.items(), 1) : 0;
    if (choice < 1 || choice > list.count()) return nullptr;

    const std::size_t directoryLength = std::strlen(directory);
    const char* chosen = list.at(choice - 1);
    char* result = new (std::nothrow) char[directoryLength + std::strlen(chosen) + 1];
    if (!result) {
        reportError("%s", outOfMemoryText);
        return nullptr;
    }
    std::memcpy(result, directory, directoryLength);
    std::strcpy(result + directoryLength, chosen);
    return result;
}

// A list that lacks names it should hold is no choice to offer.
char* shortOfMemory(pc::FindData& search) {
    pc::dosFindClose(search);
    reportError("%s", outOfMemoryText);
    return nullptr;
}

// The length of the pattern's extension with its full stop, which the caller will add.
std::size_t extensionLength(const char* pattern) {
    const char* stop = std::strrchr(pattern, '.');
    return stop ? std::strlen(stop) : 0;
}

}  // namespace

char* chooseFile(const char* directory, const char* pattern) {
    const std::size_t directoryLength = std::strlen(directory);
    const std::string searchPath = std::string(directory) + pattern;
    if (searchPath.size() > MaxPathLength) {
        reportError("Cesta %s je delší než 79 znaků, nelze v ní hledat soubory."_kam,
                    searchPath.c_str());
        return nullptr;
    }
    const std::size_t nameRoom = MaxPathLength - directoryLength - extensionLength(pattern);

    NameList list;
    pc::FindData found;
    for (bool more = pc::dosFindFirst(searchPath.c_str(), 0, found); more && !list.full();
         more = pc::dosFindNext(found)) {
        const std::string name = baseName(found);
        // History files stay out of every list; a name whose path could not be opened
        // with its extension is of no use either.
        if (name.empty() || name[0] == '$' || name.size() > nameRoom) continue;
        if (!list.add(name)) return shortOfMemory(found);
    }
    pc::dosFindClose(found);
    return offer(list, directory);
}

const char* saveDirectory() {
    const Settings* settings = AppGlobals.settings;
    return settings && settings->saveDir ? settings->saveDir : ".\\";
}

const char* fileNameOf(const char* path) {
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '\\' || *c == '/' || *c == ':') name = c + 1;
    }
    return name;
}

char* chooseFileOfKinds(const char* directory, const char* const* extensions) {
    const std::string searchPath = std::string(directory) + "*.*";
    if (searchPath.size() > MaxPathLength) {
        reportError("Cesta %s je delší než 79 znaků, nelze v ní hledat soubory."_kam,
                    searchPath.c_str());
        return nullptr;
    }
    const std::size_t nameRoom = MaxPathLength - std::strlen(directory);

    NameList list;
    pc::FindData found;
    for (bool more = pc::dosFindFirst(searchPath.c_str(), 0, found); more && !list.full();
         more = pc::dosFindNext(found)) {
        const std::string name(found.name);
        if (name.empty() || name[0] == '$' || name.size() > nameRoom) continue;
        if (!hasExtension(name, extensions)) continue;
        if (!list.add(name)) return shortOfMemory(found);
    }
    pc::dosFindClose(found);
    return offer(list, directory);
}

}  // namespace kavin

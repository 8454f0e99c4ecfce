#include "app/file_selection.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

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

// The order in which a reader looks for names: by name, and names alike by extension.
bool listedBefore(const std::string& first, const std::string& second) {
    const std::size_t firstStop = std::min(first.rfind('.'), first.size());
    const std::size_t secondStop = std::min(second.rfind('.'), second.size());
    const int byName = compareForReader(first.substr(0, firstStop).c_str(), second.substr(0, secondStop).c_str());
    if (byName != 0) return byName < 0;
    return compareForReader(first.c_str() + firstStop, second.c_str() + secondStop) < 0;
}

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
    // In the order a reader looks for them: by name, and names alike by extension.
    void sort() {
        std::sort(names_, names_ + count_, [](const char* a, const char* b) { return listedBefore(a, b); });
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

// Offers the listed names, sorted, and returns `directory` followed by the chosen one.
// The directory gives them in the byte order of their names, capitals before small
// letters and accented letters after Z, which no reader would look for them in.
char* offer(NameList& list, const char* directory) {
    if (list.empty()) {
        reportError("%s", "Nelze najít žádný soubor požadovaného typu"_kam);
        return nullptr;
    }
    list.sort();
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

namespace {

// The most names of each kind that a browsing menu lists.
constexpr std::size_t MostBrowsedNames = 100;

const char* const HomeItem = "<domovský adresář>"_kam;
const char* const HomeSpoken = "domovský adresář"_kam;
const char* const SaveItem = "<adresář pro ukládání>"_kam;
const char* const SaveSpoken = "adresář pro ukládání"_kam;
const char* const ParentItem = "[..]";
const char* const ParentSpoken = "nadřazený adresář"_kam;
const char* const DirectorySpoken = "adresář "_kam;

bool endsWithSeparator(const std::string& path) {
    return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

// The whole path of a directory, ending in a backslash; empty when it names none.
std::string wholeDirectory(const char* directory) {
    if (directory == nullptr || *directory == '\0') return {};
    std::string whole = pc::dosTrueName(directory);
    if (whole.empty()) return {};
    if (!endsWithSeparator(whole)) whole += '\\';
    if (whole.size() == 3) return whole;  // the root is always there
    // The directory's own entry in the one above it.
    pc::FindData found;
    const std::string entry = whole.substr(0, whole.size() - 1);
    const bool there = pc::dosFindFirst(entry.c_str(), pc::attribute::Directory, found) &&
                       (found.attributes & pc::attribute::Directory) != 0;
    pc::dosFindClose(found);
    return there ? whole : std::string{};
}

// The directory above a whole one, or empty for the root.
std::string parentOf(const std::string& whole) {
    if (whole.size() <= 3) return {};
    const std::size_t separator = whole.find_last_of('\\', whole.size() - 2);
    return separator == std::string::npos ? std::string{} : whole.substr(0, separator + 1);
}

// The last name of a whole directory.
std::string lastNameOf(const std::string& whole) {
    const std::string parent = parentOf(whole);
    return parent.empty() ? std::string{} : whole.substr(parent.size(), whole.size() - parent.size() - 1);
}

// One item of a browsing menu and what choosing it does.
struct BrowseItem {
    enum class Kind { Directory, File };
    Kind kind;
    std::string shown;
    std::string spoken;  // empty: said as shown
    std::string target;  // the whole directory, or the file's path
};

// The directories in `whole` and its files of the kinds asked for, each group in the
// order in which a reader looks for them.
void listDirectory(const std::string& whole, const char* const* extensions,
                   std::vector<std::string>& directories, std::vector<std::string>& files) {
    pc::FindData found;
    const std::string pattern = whole + "*.*";
    for (bool more = pc::dosFindFirst(pattern.c_str(), pc::attribute::Directory, found); more;
         more = pc::dosFindNext(found)) {
        const std::string name(found.name);
        // History files and the program's own temporaries stay out of every list.
        if (name.empty() || name[0] == '$' || name == "." || name == "..") continue;
        if (found.attributes & pc::attribute::Directory) {
            if (directories.size() < MostBrowsedNames) directories.push_back(name);
        } else if (hasExtension(name, extensions) && files.size() < MostBrowsedNames) {
            files.push_back(name);
        }
    }
    pc::dosFindClose(found);
    std::sort(directories.begin(), directories.end(), listedBefore);
    std::sort(files.begin(), files.end(), listedBefore);
}

// The menu of directory `whole`, and the item to be offered first: the first file, else
// the directory the user came up from, else the first directory in it.
std::vector<BrowseItem> browseItems(const std::string& whole, const std::string& spelled,
                                    const char* const* extensions, const std::string& cameFrom,
                                    int& initial) {
    std::vector<BrowseItem> items;
    const std::string home = wholeDirectory(pc::dosHomeDirectory().c_str());
    const std::string save = wholeDirectory(saveDirectory());
    if (!home.empty() && home != whole) items.push_back({BrowseItem::Kind::Directory, HomeItem, HomeSpoken, home});
    if (!save.empty() && save != whole && save != home) {
        items.push_back({BrowseItem::Kind::Directory, SaveItem, SaveSpoken, save});
    }
    const std::string parent = parentOf(whole);
    if (!parent.empty()) items.push_back({BrowseItem::Kind::Directory, ParentItem, ParentSpoken, parent});
    std::vector<std::string> directories;
    std::vector<std::string> files;
    listDirectory(whole, extensions, directories, files);
    const std::size_t firstDirectory = items.size();
    std::size_t cameFromItem = 0;
    for (const std::string& name : directories) {
        if (name == cameFrom) cameFromItem = items.size() + 1;
        items.push_back({BrowseItem::Kind::Directory, "[" + name + "]", DirectorySpoken + name,
                         whole + name + "\\"});
    }
    const std::size_t firstFile = items.size();
    for (const std::string& name : files) {
        items.push_back({BrowseItem::Kind::File, name, "", spelled + name});
    }
    if (firstFile < items.size()) {
        initial = static_cast<int>(firstFile) + 1;
    } else if (cameFromItem > 0) {
        initial = static_cast<int>(cameFromItem);
    } else {
        initial = static_cast<int>(std::min(firstDirectory, items.empty() ? 0 : items.size() - 1)) + 1;
    }
    return items;
}

// Keeps the directory of a chosen file, as its files' paths were spelled, for the next menu.
void noteLastDirectory(const std::string& directory) {
    Settings* settings = AppGlobals.settings;
    if (settings == nullptr) return;
    if (settings->lastDir != nullptr && directory == settings->lastDir) return;
    char* copy = duplicateString(directory.c_str());
    if (copy == nullptr) return;
    delete[] settings->lastDir;
    settings->lastDir = copy;
}

}  // namespace

char* browseForFile(const char* const* extensions) {
    UserInterface* output = AppGlobals.output;
    if (output == nullptr) return nullptr;
    const Settings* settings = AppGlobals.settings;
    // The directory listed, whole, and as the paths of its files are spelled: the first
    // one as the settings name it, so that messages about its files name them so too.
    std::string spelled = settings && settings->lastDir ? settings->lastDir : "";
    std::string whole = wholeDirectory(spelled.c_str());
    if (whole.empty()) {
        spelled = saveDirectory();
        whole = wholeDirectory(spelled.c_str());
    }
    if (whole.empty()) {
        spelled = ".\\";
        whole = wholeDirectory(spelled.c_str());
    }
    if (!endsWithSeparator(spelled)) spelled += '\\';
    std::string cameFrom;
    for (;;) {
        int initial = 1;
        const std::vector<BrowseItem> items = browseItems(whole, spelled, extensions, cameFrom, initial);
        if (items.empty()) {
            reportError("%s", "Nelze najít žádný soubor požadovaného typu"_kam);
            return nullptr;
        }
        std::vector<const char*> shown;
        std::vector<const char*> spoken;
        for (const BrowseItem& item : items) {
            shown.push_back(item.shown.c_str());
            spoken.push_back(item.spoken.empty() ? nullptr : item.spoken.c_str());
        }
        shown.push_back(nullptr);
        spoken.push_back(nullptr);
        const int choice = output->menuWithSpokenItems(shown.data(), spoken.data(), initial);
        if (choice < 1 || choice > static_cast<int>(items.size())) return nullptr;
        const BrowseItem& item = items[static_cast<std::size_t>(choice - 1)];
        if (item.kind == BrowseItem::Kind::Directory) {
            // Going up, the menu above offers the directory that the user came from.
            cameFrom = item.target == parentOf(whole) ? lastNameOf(whole) : std::string{};
            whole = wholeDirectory(item.target.c_str());
            if (whole.empty()) return nullptr;
            spelled = whole;
            continue;
        }
        noteLastDirectory(spelled);
        char* result = duplicateString(item.target.c_str());
        if (result == nullptr) reportError("%s", outOfMemoryText);
        return result;
    }
}

}  // namespace kavin

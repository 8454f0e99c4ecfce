// The configuration file: read, queried, written back and read again. What was read must
// come back exactly, section by section and entry by entry, whatever the file held.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/report.h"
#include "config/config_file.h"
#include "fuzz/harness.h"

namespace {

// Copies a configuration file's linked lists into plain values that can be compared after the file
// object is gone. The tree taken from the first reading is the reference: a second reading of the
// same bytes and a reading of the rewritten file must both equal it. Equality covers order and
// duplicates, so a section or entry that moves, merges or disappears fails the run. The lookups
// run on the first reading only, before anything is written.
struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;
    bool operator==(const Section&) const = default;
};

// Empty text counts as trimmed, and testing for it first keeps front() and back() off an empty
// string.
bool trimmed(const std::string& text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return text.empty() || (!blank(text.front()) && !blank(text.back()));
}

std::vector<Section> treeOf(const kavin::ConfigFile& file) {
    std::vector<Section> tree;
    for (const kavin::ConfigSection* section = file.sections(); section; section = section->next) {
        Section copy{section->name, {}};
        fuzz::check(trimmed(copy.name) && copy.name.find(']') == std::string::npos,
                    "a section name is trimmed and holds no ]");
        for (const kavin::ConfigEntry* entry = section->entries; entry; entry = entry->next) {
            fuzz::check(trimmed(entry->key) && trimmed(entry->value), "keys and values are trimmed");
            // Only the key is barred from holding =, so a line such as a=b=c must be cut at its
            // first one.
            fuzz::check(std::strchr(entry->key, '=') == nullptr, "a key holds no =");
            fuzz::check(std::strchr(entry->key, '\n') == nullptr &&
                            std::strchr(entry->value, '\n') == nullptr,
                        "an entry is one line");
            copy.entries.emplace_back(entry->key, entry->value);
        }
        tree.push_back(std::move(copy));
    }
    return tree;
}

// Asks for some of the entries in every way the settings do.
void query(const kavin::ConfigFile& file, const std::vector<Section>& tree) {
    // At most 8 times 32 entries are queried, which bounds the time spent on a large input.
    constexpr std::size_t Sections = 8;
    constexpr std::size_t Entries = 32;
    for (std::size_t s = 0; s < tree.size() && s < Sections; ++s) {
        // Only the first section of a name answers.
        bool first = true;
        // With sections A, B, A the third is skipped: a lookup by name reaches the first A, which
        // may lack the third's keys.
        for (std::size_t earlier = 0; earlier < s; ++earlier) first = first && tree[earlier].name != tree[s].name;
        if (!first) continue;
        const char* section = tree[s].name.c_str();
        const kavin::ConfigEntry* entries = file.findSection(section);
        for (std::size_t e = 0; e < tree[s].entries.size() && e < Entries; ++e) {
            const char* key = tree[s].entries[e].first.c_str();
            // The caller owns the returned array. With a null default, null can only mean that the
            // key was not found. The value itself is not compared, as a repeated key may have
            // several.
            const std::unique_ptr<char[]> value(file.getString(section, key, nullptr));
            fuzz::check(value != nullptr, "a key that is there has a value");
            // The value may be any text, so no result is expected; the call only has to get
            // through it.
            file.getInteger(section, key, -1);
            fuzz::check(std::isfinite(file.getReal(section, key, 4.0f)), "a real is finite");
            const int answer = file.getYesNo(section, key, kavin::No);
            fuzz::check(answer == kavin::No || answer == kavin::Yes || answer == kavin::YesNoInvalid,
                        "yes, no or invalid");
        }
        // A section without entries gives null, although the section exists.
        fuzz::check((entries == nullptr) == tree[s].entries.empty(), "findSection gives the entries to walk");
    }
}

}  // namespace

KAVIN_FUZZ_TARGET(config_file) {
    fuzz::ProgramWorld& world = fuzz::programWorld();
    const std::string path =
        world.writeFile("kavin.cfg", {reinterpret_cast<const char*>(data), size});
    std::vector<Section> tree;
    {
        const kavin::ConfigFile file(path.c_str());
        if (!file.valid) {
            fuzz::check(world.messages.size() == 1, "a file that is not read says why, once");
            // The refused file object is still in scope here, so it must hold nothing even before
            // its destructor runs.
            fuzz::checkNothingHeld();
            return;
        }
        tree = treeOf(file);
        // Two sections with three entries between them need at least five lines; lines that gave
        // neither make up the difference.
        std::size_t lines = tree.size();
        for (const Section& section : tree) lines += section.entries.size();
        fuzz::check(lines <= file.lineNumber, "every section and entry came from a line");
        query(file, tree);
    }
    fuzz::checkNothingHeld();
    for (const std::string& message : world.messages) {
        // Strictly less, which leaves room for the terminating zero.
        fuzz::check(message.size() < kavin::MessageBufferSize, "a message fits its buffer");
    }
    // Cleared so that the last message check speaks only of the second reading, the writing and
    // the third reading.
    world.messages.clear();

    {
        kavin::WritableConfigFile file(path.c_str());
        fuzz::check(file.valid && treeOf(file) == tree, "the file reads the same twice");
        // Set by hand, since nothing here has edited the tree.
        file.modified = true;
        fuzz::check(file.writeBack(), "what was read can be written");
    }
    // The listing puts a space after each name, hence the one at the end.
    fuzz::check(world.listing() == "kavin.cfg ", "no temporary file is left beside the file");
    const kavin::ConfigFile again(path.c_str());
    fuzz::check(again.valid, "the file written back can be read");
    fuzz::check(treeOf(again) == tree, "the file written back reads as it was read");
    fuzz::check(world.messages.empty(), "writing back and reading again report nothing");
    // The last file object is still alive, so this passes only if a loaded file keeps nothing that
    // the check counts.
    fuzz::checkNothingHeld();
}

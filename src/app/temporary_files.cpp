// Claims, names and leftovers of the program's temporary files.
//
// A claim gives the run its number in a directory; the names of the files that it keeps
// there carry that number, so that every such file tells which copy it belongs to.
// Leftovers are looked for once, when a directory is claimed: while the run holds the
// directory, no copy can claim a number there, so a number that nobody holds then has no
// running copy, and the files named by it are what a killed run left behind.
#include "app/temporary_files.h"

#include <cctype>
#include <climits>
#include <string_view>

#include "app/report.h"

namespace kavin {

namespace {

// Names tried where the directory cannot be claimed, the first free one taken.
constexpr unsigned UnclaimedNames = 1000;

// A directory for the DOS calls that take one: the current one for an empty path.
std::string claimablePath(const std::string& directory) { return directory.empty() ? "." : directory; }

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

// The number that the digits at the start of `text` make (held at the largest when they
// are too many), taken off it; `count` is how many digits there were.
unsigned takeDigits(std::string_view& text, std::size_t& count) {
    unsigned value = 0;
    count = 0;
    while (count < text.size() && text[count] >= '0' && text[count] <= '9') {
        const unsigned digit = static_cast<unsigned>(text[count] - '0');
        value = value > (UINT_MAX - digit) / 10 ? UINT_MAX : value * 10 + digit;
        ++count;
    }
    text.remove_prefix(count);
    return value;
}

std::string nameFor(const std::string& path, ReplacementName naming, unsigned number) {
    const std::string directory = directoryPartOf(path);
    if (naming == ReplacementName::Document) return directory + "$KVD" + std::to_string(number) + ".TMP";
    return directory + "$" + std::to_string(number) + path.substr(directory.size());
}

}  // namespace

std::string directoryPartOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/:");
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

TemporaryFiles::~TemporaryFiles() {
    std::vector<int> closed;
    for (const Claim& claim : claims_) {
        bool done = false;
        for (const int handle : closed) done = done || handle == claim.handle;
        if (done) continue;
        pc::dosClose(claim.handle);
        closed.push_back(claim.handle);
    }
}

const TemporaryFiles::Claim* TemporaryFiles::claimOf(const std::string& directory) {
    for (const Claim& claim : claims_) {
        if (claim.directory == directory) return claim.handle >= 0 ? &claim : nullptr;
    }
    Claim claim;
    claim.directory = directory;
    claim.handle = pc::dosClaimDirectory(claimablePath(directory).c_str(), claim.number);
    // Another name of a directory already claimed gives the same claim, whose leftovers
    // are gone already; this run's own files there are not leftovers.
    bool known = false;
    for (const Claim& other : claims_) known = known || (claim.handle >= 0 && other.handle == claim.handle);
    claims_.push_back(claim);
    if (claim.handle < 0) return nullptr;
    if (!known) removeLeftovers(claims_.back());
    return &claims_.back();
}

void TemporaryFiles::removeLeftovers(const Claim& claim) {
    // Only while the directory is held does a free number stay free.
    if (!pc::dosHoldDirectory(claim.handle)) return;
    std::vector<std::string> leftovers;
    pc::FindData found;
    const std::string pattern = claim.directory + "$*.*";
    for (bool more = pc::dosFindFirst(pattern.c_str(), 0, found); more; more = pc::dosFindNext(found)) {
        const unsigned owner = temporaryOwner(found.name);
        if (owner == 0) continue;
        if (owner == claim.number || !pc::dosClaimedByOther(claim.handle, owner)) {
            leftovers.push_back(claim.directory + found.name);
        }
    }
    for (const std::string& path : leftovers) pc::dosDelete(path.c_str());
    pc::dosReleaseDirectory(claim.handle);
}

unsigned TemporaryFiles::numberIn(const std::string& directory) {
    const Claim* claim = claimOf(directory);
    return claim == nullptr ? 0 : claim->number;
}

bool TemporaryFiles::hold(const std::string& directory) {
    const Claim* claim = claimOf(directory);
    return claim != nullptr && pc::dosHoldDirectory(claim->handle);
}

void TemporaryFiles::release(const std::string& directory) {
    if (const Claim* claim = claimOf(directory)) pc::dosReleaseDirectory(claim->handle);
}

TemporaryFiles& temporaryFiles(std::optional<TemporaryFiles>& local) {
    if (AppGlobals.temporaryFiles != nullptr) return *AppGlobals.temporaryFiles;
    local.emplace();
    return *local;
}

std::string historyPrefix(unsigned number) {
    return number <= 1 ? std::string("$TMP") : "$" + std::to_string(number) + "TMP";
}

unsigned temporaryOwner(const std::string& name) {
    std::string_view rest(name);
    if (rest.empty() || rest.front() != '$') return 0;
    rest.remove_prefix(1);
    std::size_t digits = 0;
    const unsigned number = takeDigits(rest, digits);
    const unsigned owner = digits == 0 ? 1 : number;
    if (startsWithIgnoringCase(rest, "TMP")) {
        rest.remove_prefix(3);
        std::size_t documentDigits = 0;
        takeDigits(rest, documentDigits);
        return documentDigits > 0 && rest.size() == 4 && startsWithIgnoringCase(rest, ".KVD") ? owner : 0;
    }
    if (digits == 0 && startsWithIgnoringCase(rest, "KVD")) {
        rest.remove_prefix(3);
        std::size_t ownerDigits = 0;
        const unsigned documentOwner = takeDigits(rest, ownerDigits);
        return ownerDigits > 0 && rest.size() == 4 && startsWithIgnoringCase(rest, ".TMP") ? documentOwner : 0;
    }
    return rest.size() == 9 && startsWithIgnoringCase(rest, "KAVIN.CFG") ? owner : 0;
}

int createReplacement(const std::string& path, ReplacementName naming, pc::Translation translation,
                      std::string& temporary) {
    std::optional<TemporaryFiles> local;
    const unsigned number = temporaryFiles(local).numberIn(directoryPartOf(path));
    if (number != 0) {
        temporary = nameFor(path, naming, number);
        int handle = pc::dosCreateNew(temporary.c_str(), translation);
        if (handle >= 0) return handle;
        // Only a leftover of this run's own can hold its name: it goes, and the name is free.
        pc::dosDelete(temporary.c_str());
        handle = pc::dosCreateNew(temporary.c_str(), translation);
        return handle;
    }
    const std::string first = nameFor(path, naming, 1);
    for (unsigned n = 1; n <= UnclaimedNames; ++n) {
        temporary = nameFor(path, naming, n);
        const int handle = pc::dosCreateNew(temporary.c_str(), translation);
        if (handle >= 0) return handle;
    }
    temporary = first;
    return -1;
}

}  // namespace kavin

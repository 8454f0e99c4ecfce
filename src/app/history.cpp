// The history of scanned documents. Each scan joins it under the next number; only the
// document on display is in memory, every other one waits in a document file of its own,
// $TMP1.KVD, $TMP2.KVD and so on in the history directory ($2TMP1.KVD and so on for a
// second copy of the program working there at the same time). A file is written only
// when the user leaves a document whose file is missing or stale, which can only be the
// newest one: every older document was written when it was left, or read from its file.
// Only the files that this run wrote are ever read again, so a document whose file could
// not be written is told lost rather than shown from whatever lies under its name. The
// files are deleted when the application ends.
#include <cstdio>
#include <new>
#include <string>

#include "app/application.h"
#include "codepage/kamenicky.h"
#include "document/document_file.h"
#include "pc/dos.h"

namespace kavin {

namespace {

const char* HistoryDescription = "Temporary";
const char* const LostDocumentText = "Dokument %u se nepodařilo uložit do historie, je ztracen."_kam;

}  // namespace

char* Application::historyFileName(std::uint16_t n) {
    const std::size_t size = historyDir.size() + historyNamePrefix.size() + sizeof "65535";
    char* name = new (std::nothrow) char[size];
    if (name == nullptr) {
        reportError("%s", outOfMemoryText);
        return nullptr;
    }
    std::snprintf(name, size, "%s%s%u", historyDir.c_str(), historyNamePrefix.c_str(),
                  static_cast<unsigned>(n));
    return name;
}

void Application::writeNewestDocument() {
    if (historyWritten || document == nullptr) return;
    const std::unique_ptr<char[]> name(historyFileName(currentNumber));
    // A failed write has been reported; the flag stays clear.
    if (name != nullptr && saveDocument(document.get(), name.get(), HistoryDescription)) {
        historyWritten = true;
        if (historyFilesWritten_.size() <= currentNumber) historyFilesWritten_.resize(currentNumber + 1u);
        historyFilesWritten_[currentNumber] = true;
    }
}

bool Application::historyFileWritten(std::uint16_t n) const {
    return n < historyFilesWritten_.size() && historyFilesWritten_[n];
}

void Application::retireDocument() {
    if (document == nullptr) return;
    writeNewestDocument();
    replaceDocument(nullptr);
    // A document of pages goes with its page on display.
    pages_.reset();
    // Whether or not its file could be written, the newest document is gone now; its
    // number must not later be given to whatever else is on display.
    historyWritten = true;
}

void Application::joinHistory() {
    ++historyCount;
    currentNumber = historyCount;
    historyWritten = false;
}

void Application::stepHistory(int direction) {
    if (currentNumber == historyCount) writeNewestDocument();
    redrawPending = true;
    if (direction < 0 && currentNumber <= 1) {
        reportError("%s", "Toto je první dokument!"_kam);
        return;
    }
    if (direction > 0 && currentNumber >= historyCount) {
        reportError("%s", "Toto je poslední dokument!"_kam);
        return;
    }
    const auto target = static_cast<std::uint16_t>(currentNumber + direction);
    // The document on display is not written again: its file is up to date, or it came
    // from outside the history.
    replaceDocument(nullptr);
    historyWritten = true;
    if (!historyFileWritten(target)) {
        // The number is stepped to all the same, so that the next step goes on past it.
        currentNumber = target;
        reportError(LostDocumentText, static_cast<unsigned>(target));
        return;
    }
    const std::unique_ptr<char[]> name(historyFileName(target));
    if (name == nullptr) return;
    replaceDocument(loadDocument(name.get()));
    if (document != nullptr) currentNumber = target;
}

void Application::deleteHistoryFiles() {
    // The names are made without the program's heap, so that a shortage at the end
    // cannot leave a file behind.
    for (; historyCount > 0; --historyCount) {
        // A file that this run never wrote is not its own; one that cannot go is passed over.
        if (!historyFileWritten(historyCount)) continue;
        const std::string path = historyDir + historyNamePrefix + std::to_string(historyCount) + ".KVD";
        pc::dosDelete(path.c_str());
    }
}

}  // namespace kavin

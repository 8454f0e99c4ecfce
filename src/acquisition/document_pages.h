// A document of pages opened from a file: a PDF, or a TIFF that holds several pictures.
//
// The file is read once and kept open; one page at a time is on display. Drawing a page
// of a PDF takes a good part of a second, so the pages beside the one on display are
// drawn ahead on a thread of the document's own, and turning to one of them only lays out
// what is already there. The same pages serve the voice, whose recognition reads the
// whole document ahead of the reader (PageSupply). Only the pages near the one on display
// and the one being read are kept, so a document of hundreds of pages needs little more
// memory than its file.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "config/settings.h"
#include "document/page_voice.h"

namespace kavin {

class PageView;

class DocumentPages : public PageSupply {
public:
    // Reads and opens the file at `path` (a DOS path with its extension), whose pages
    // are laid out by the template. None when it gives no page; the user has been told why.
    static std::unique_ptr<DocumentPages> open(const char* path, const DocumentTemplate& documentTemplate);
    ~DocumentPages() override;
    DocumentPages(const DocumentPages&) = delete;
    DocumentPages& operator=(const DocumentPages&) = delete;

    int pageCount() const override;
    int currentPage() const override;
    // The file's name without its directory, as messages give it.
    const char* fileName() const;

    // Page `n` (from 0) laid out to be shown: what was made ahead, or made now. It is the
    // current page from now on, and its neighbours are made ahead. None when the page
    // cannot be made; the user has been told why.
    PageView* showPage(int n);
    Availability pageForReading(int n, const PageView*& page) override;
    // Between two keys: lays out the pages that the thread has drawn meanwhile, so that
    // the next turn finds them ready. Never waits.
    void poll();

private:
    struct Impl;
    explicit DocumentPages(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace kavin

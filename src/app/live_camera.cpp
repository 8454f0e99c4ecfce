// The document camera: a video magnifier inside the program.
//
// F7 (or "Kamera" in the main menu) makes the camera's picture the document, live: the
// page keys magnify it, move over it, band it and colour it as any page. The document
// that was on display is retired into the history first, and F7 again brings the
// history's current document back. Ins freezes the frame on the screen into a new page
// of the history, shown where and as the live view showed it; that page is recognised,
// read aloud, reflowed and saved as a scan is. The keys that need a still picture (r,
// the reading glide, p, F2) freeze it first and then do what they do on the page.
//
// While the live view is the document, the main loop looks at the camera between keys:
// each frame that came is held and drawn, and between frames the program waits as it
// waits for a key, so a camera that is off or between two frames costs nothing.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "acquisition/camera_source.h"
#include "acquisition/picture_source.h"
#include "app/application.h"
#include "codepage/kamenicky.h"
#include "config/settings.h"
#include "document/camera_view.h"
#include "document/document_file.h"
#include "pc/bios_calls.h"
#include "recognition/read_aloud.h"
#include "ui/key_input.h"
#include "ui/user_interface.h"

namespace kavin {

namespace {

const char* const NoCameraText = "Kamera není připojena, zkontrolujte její připojení."_kam;
const char* const NoPictureText = "Kamera nedává obraz."_kam;
const char* const StartingText = "Kamera se zapíná."_kam;

// How long the first frame may take before the camera counts as giving none (ten
// seconds), and after how long the user is told that it is coming.
constexpr std::uint32_t FirstFrameTicks = 182;
constexpr std::uint32_t StartingNoticeTicks = 3;

// The template of the camera's pages: the current one, as for a scan.
const DocumentTemplate& currentShape(std::int16_t currentTemplate) {
    return AppGlobals.settings->templates[currentTemplate];
}

bool isLetter(std::uint16_t code, char lower) {
    const auto letter = static_cast<unsigned char>(code & 0xFF);
    return code != MouseMotionKey && (code >> 8) != 0 && (letter == lower || letter == lower - 'a' + 'A');
}

// Keys that act on a still picture: reading it aloud, the reading glide, the reflow and
// saving. On the live view they freeze it first.
bool needsStillPicture(std::uint16_t code) {
    return code == key::GreyStar || code == key::F2 || isLetter(code, 'r') || isLetter(code, 'p');
}

}  // namespace

CameraView* Application::liveView() const { return dynamic_cast<CameraView*>(document.get()); }

void Application::toggleCamera() {
    if (liveView() != nullptr) {
        leaveCamera();
    } else {
        showCamera();
    }
}

void Application::showCamera() {
    redrawPending = true;
    if (!camera_ && CameraSource::cardFitted()) {
        auto* camera = new (std::nothrow) CameraSource();
        if (constructionFailed(camera)) return;
        camera_.reset(camera);
    }
    if (!camera_) {
        reportError("%s", NoCameraText);
        return;
    }
    retireDocument();
    if (!camera_->switchOn()) {
        reportError("%s", NoPictureText);
        showLastDocument();
        return;
    }
    // The first frame: a camera takes a moment to start, and a key given meanwhile
    // changes the user's mind.
    const std::uint32_t start = pc::biosTickCount();
    bool told = false;
    CameraSource::News news = camera_->news();
    while (news == CameraSource::News::None) {
        if (const std::uint16_t key = peekKey(); key != 0) {
            waitKey();
            if (key != MouseMotionKey) {
                camera_->switchOff();
                showLastDocument();
                return;
            }
        }
        const std::uint32_t waited = pc::biosTickCount() - start;
        if (waited >= FirstFrameTicks) break;
        if (waited >= StartingNoticeTicks && !told) {
            AppGlobals.output->control(0).append(StartingText).control(1);
            told = true;
        }
        news = camera_->news();
    }
    picture::Picture frame;
    if (news != CameraSource::News::Frame || !camera_->holdFrame(frame)) {
        camera_->switchOff();
        reportError("%s", NoPictureText);
        showLastDocument();
        return;
    }
    // Print or greys as the reader last chose for pictures, else as the template's scanner sees.
    const std::uint16_t chosen = chosenBitsPerPixel();
    const bool greys = chosen != 0 ? chosen == 4 : wantsGrey(currentShape(currentTemplate));
    const CameraView::Shades shades = greys ? CameraView::Shades::Greys : CameraView::Shades::Print;
    auto* view = new (std::nothrow)
        CameraView(frame.width, frame.height, CameraSource::FrameResolution, shades, currentShape(currentTemplate));
    if (constructionFailed(view)) {
        camera_->switchOff();
        showLastDocument();
        return;
    }
    // The reader finds the view as it left it; at first the whole frame is in sight at
    // its middle.
    if (liveState_.kept) {
        view->setZoom(liveState_.zoom);
        view->scrollX = std::min(liveState_.scrollX, view->maxScrollX);
        view->scrollY = std::min(liveState_.scrollY, view->maxScrollY);
        if (liveState_.cutOut < 1.0f) view->setCutOut(liveState_.cutOut);
    } else {
        view->scrollX = static_cast<std::uint16_t>(view->maxScrollX / 2);
        view->scrollY = static_cast<std::uint16_t>(view->maxScrollY / 2);
    }
    view->showFrame(frame);
    replaceDocument(view, DocumentOrigin::Camera);
}

void Application::keepLiveViewState(const CameraView& view) {
    liveState_.kept = true;
    liveState_.zoom = view.zoom;
    liveState_.scrollX = view.scrollX;
    liveState_.scrollY = view.scrollY;
    liveState_.cutOut = view.cutOut;
    if (camera_) camera_->switchOff();
}

void Application::showLastDocument() {
    redrawPending = true;
    if (historyCount == 0 || !historyFileWritten(currentNumber)) return;
    const std::unique_ptr<char[]> name(historyFileName(currentNumber));
    if (name == nullptr) return;
    replaceDocument(loadDocument(name.get()));
}

void Application::leaveCamera() {
    replaceDocument(nullptr);
    showLastDocument();
}

bool Application::freezeCamera() {
    CameraView* view = liveView();
    if (view == nullptr || !camera_) return false;
    redrawPending = true;
    camera_->greys = view->shades() == CameraView::Shades::Greys;
    const std::uint16_t zoom = view->zoom;
    const std::uint16_t scrollX = view->scrollX;
    const std::uint16_t scrollY = view->scrollY;
    const float cutOut = view->cutOut;
    const std::uint16_t lineHeight = view->lineHeight;
    // The live view goes first: its colours become the user's, which the page then takes.
    replaceDocument(nullptr);
    PageView* page = camera_->acquire(currentShape(currentTemplate));
    if (page == nullptr) {
        showLastDocument();
        return false;
    }
    page->setZoom(zoom);
    page->scrollX = std::min(scrollX, page->maxScrollX);
    page->scrollY = std::min(scrollY, page->maxScrollY);
    page->lineHeight = lineHeight;
    if (cutOut < 1.0f) page->setCutOut(cutOut);
    replaceDocument(page);
    joinHistory();
    return true;
}

void Application::followCamera() {
    CameraView* view = liveView();
    if (view == nullptr || !camera_) return;
    switch (camera_->news()) {
        case CameraSource::News::None:
            return;
        case CameraSource::News::Frame: {
            picture::Picture frame;
            if (camera_->holdFrame(frame)) view->showFrame(frame);
            return;
        }
        case CameraSource::News::Failed:
            leaveCamera();
            reportError("%s", NoPictureText);
            if (document != nullptr) document->refresh(true);
            return;
    }
}

bool Application::cameraCommand(std::uint16_t code) {
    CameraView* view = liveView();
    if (view == nullptr) return false;
    if (isLetter(code, 'g')) {
        const auto other = view->shades() == CameraView::Shades::Print ? CameraView::Shades::Greys
                                                                       : CameraView::Shades::Print;
        // The choice is the reader's for pictures too, and kept for the next run.
        if (view->setShades(other)) {
            AppGlobals.settings->pictureShades =
                other == CameraView::Shades::Greys ? PictureShades::Greys : PictureShades::Print;
            view->refresh(true);
        }
        return true;
    }
    if (!needsStillPicture(code)) return false;
    if (!freezeCamera()) return true;
    // The key then acts on the frozen page, as it would on a scan, which is on the screen
    // first. A page that came reflowed, as the reader chose, has what p asks for.
    document->refresh(true);
    redrawPending = false;
    return isLetter(code, 'p') && document->reflowView() != nullptr;
}

}  // namespace kavin

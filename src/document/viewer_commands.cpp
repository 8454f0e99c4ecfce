// The viewer's keys and its menu: moving over the magnified page, the magnification, the
// cut-out band, the colours of print and paper, and the start of the reading mode.
//
// Menu answers travel through the same dispatch as keys: a choice of the view menu is its
// number, a colour scheme its number from 8 on, a choice of the colour sub-menu 128 plus
// its number, and a cancelled menu 0.
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <optional>

#include "app/czech_text.h"
#include "codepage/kamenicky.h"
#include "display/display.h"
#include "document/acquired_page.h"
#include "document/page_view.h"
#include "ui/key_input.h"
#include "ui/user_interface.h"

namespace kavin {

namespace {

constexpr std::uint16_t ViewMenuCode = 1;

// Choices of the view menu, dispatched as codes of the same value.
constexpr std::uint16_t ReadingChoice = 1;
constexpr std::uint16_t ZoomInChoice = 2;
constexpr std::uint16_t ZoomOutChoice = 3;
constexpr std::uint16_t CutOutChoice = 4;
constexpr std::uint16_t NoCutOutChoice = 5;
constexpr std::uint16_t InversionChoice = 6;
constexpr int ColoursChoice = 7;

// Codes 8 and up, with no scan code, name colour schemes; the rest of that range is
// nobody's.
constexpr std::uint16_t FirstSchemeCode = 8;
constexpr std::uint16_t LastPlainCode = 127;
constexpr std::uint16_t ColourChoiceBase = 128;
// The view menu's item after the colour schemes, dispatched past the colour sub-menu's.
constexpr std::uint16_t SmoothingChoice = ColourChoiceBase + 16;

constexpr float LevelStep = 0.05f;
constexpr float CutOutStep = 0.05f;
constexpr float SmallestCutOut = 0.1f;
// Moves without settings (they always exist while the program runs).
constexpr std::int16_t StepWithoutSettings = 2;

const char* const ViewMenuItems[] = {
    "Čtení"_kam,        "Zvětšení"_kam, "Zmenšení"_kam, "Výsek"_kam,
    "Zrušit výsek"_kam, "Inverze"_kam,  "Barvy"_kam,
};
constexpr int ViewMenuItemCount = static_cast<int>(std::size(ViewMenuItems));
const char* const ReflowItem = "Přeformátovat"_kam;

const char* const SmoothingItem = "Vyhlazení"_kam;

const char* const ColourMenuItems[] = {
    "Červená pozadí"_kam,
    "Zelená pozadí"_kam,
    "Modrá pozadí"_kam,
    "Červená popředí"_kam,
    "Zelená popředí"_kam,
    "Modrá popředí"_kam,
    nullptr,
};

// The six components of a scheme by index: print red, green, blue, then paper red,
// green, blue. The record is packed, so its reals are copied by name, never referenced.
enum Component { PrintRed, PrintGreen, PrintBlue, PaperRed, PaperGreen, PaperBlue };
using Components = std::array<float, 6>;

Components componentsOf(const ColourScheme& scheme) {
    return {scheme.foregroundRed, scheme.foregroundGreen, scheme.foregroundBlue,
            scheme.backgroundRed, scheme.backgroundGreen, scheme.backgroundBlue};
}

void setComponents(ColourScheme& scheme, const Components& values) {
    scheme.foregroundRed = values[PrintRed];
    scheme.foregroundGreen = values[PrintGreen];
    scheme.foregroundBlue = values[PrintBlue];
    scheme.backgroundRed = values[PaperRed];
    scheme.backgroundGreen = values[PaperGreen];
    scheme.backgroundBlue = values[PaperBlue];
}

float toUnit(float value) { return std::clamp(value, 0.0f, 1.0f); }

// A page of a 16-colour picture carries an explicit palette in place of the six reals.
// Before print and paper can be adjusted or swapped, the page takes them from the
// palette's colours 15 and 0, which the display would otherwise read as garbage reals.
void useComponentColours(ColourScheme& scheme) {
    if (scheme.mode == 0) return;
    const std::uint8_t* palette = scheme.palette();
    constexpr int Print = 3 * 15;
    constexpr float DacTop = 63.0f;
    // A damaged file may hold levels above the DAC's 63; they are taken as full ones.
    const auto level = [palette](int at) { return toUnit(palette[at] / DacTop); };
    ColourScheme plain;
    setComponents(plain, {level(Print), level(Print + 1), level(Print + 2), level(0), level(1), level(2)});
    scheme = plain;
}

// What the level bar is moving right now. Its callback is a plain function, so the
// state of the adjustment lives here, for the length of one adjustLevel.
struct LevelAdjustment {
    int component = PrintRed;  // for a single component
    Components entry{};        // the page's components when the bar opened
    float entryLevel = 0.0f;   // the bar's value for those components
};
LevelAdjustment adjustment;

void storeComponent(float value) {
    if (activeColours == nullptr) return;
    Components values = componentsOf(*activeColours);
    values[static_cast<std::size_t>(adjustment.component)] = value;
    setComponents(*activeColours, values);
}

// Brightness: the mean of the six components. Moving the bar shifts all six by the same
// amount from where they started, each held within 0 to 1, so that going back restores
// them exactly.
float brightnessOf(const Components& values) {
    float sum = 0.0f;
    for (const float value : values) sum += value;
    return sum / static_cast<float>(values.size());
}

void storeBrightness(float value) {
    if (activeColours == nullptr) return;
    const float shift = value - adjustment.entryLevel;
    Components values = adjustment.entry;
    for (float& each : values) each = toUnit(each + shift);
    setComponents(*activeColours, values);
}

// Contrast: the mean distance between print and paper over red, green and blue. Moving
// the bar widens or narrows each distance by the same amount, print and paper moving
// apart or together about their middle; a distance stops at 0, where they meet.
float contrastOf(const Components& values) {
    float sum = 0.0f;
    for (int c = 0; c < 3; ++c) sum += std::fabs(values[c] - values[c + 3]);
    return sum / 3.0f;
}

void storeContrast(float value) {
    if (activeColours == nullptr) return;
    const Components& entry = adjustment.entry;
    // Where print and paper agree in a component, they part in the direction of the
    // colours as a whole: the lighter of the two grows lighter. Equal colours part as
    // dark print on light paper.
    const float printLighter = (entry[PrintRed] + entry[PrintGreen] + entry[PrintBlue]) -
                               (entry[PaperRed] + entry[PaperGreen] + entry[PaperBlue]);
    const float overall = printLighter > 0.0f ? 1.0f : -1.0f;
    Components values = entry;
    for (int c = 0; c < 3; ++c) {
        const float print = entry[c];
        const float paper = entry[c + 3];
        const float distance = std::fabs(print - paper);
        const float wanted = std::max(distance + (value - adjustment.entryLevel), 0.0f);
        const float direction = print > paper ? 1.0f : print < paper ? -1.0f : overall;
        // Each side moves by half the change, counted from where it started, so that
        // the entry level gives back the entry colours bit for bit.
        const float half = direction * (wanted - distance) / 2.0f;
        values[c] = toUnit(print + half);
        values[c + 3] = toUnit(paper - half);
    }
    setComponents(*activeColours, values);
}

// The callback of the bar: store the value in the active colours, then show them.
template <void (*Store)(float)>
void storeAndShow(float value) {
    Store(value);
    reapplyActiveColours();
}

// Lets the user move `level` on the display's bar, storing and showing every step; the
// colours keep the value the bar was left at.
template <void (*Store)(float)>
void adjustWithBar(float level) {
    if (AppGlobals.display == nullptr) return;
    AppGlobals.display->adjustLevel(level, storeAndShow<Store>, LevelStep);
    Store(level);
}

void adjustComponent(ColourScheme& scheme, int component) {
    useComponentColours(scheme);
    adjustment.component = component;
    adjustWithBar<storeComponent>(componentsOf(scheme)[static_cast<std::size_t>(component)]);
}

void adjustBrightness(ColourScheme& scheme) {
    useComponentColours(scheme);
    adjustment.entry = componentsOf(scheme);
    adjustment.entryLevel = brightnessOf(adjustment.entry);
    adjustWithBar<storeBrightness>(adjustment.entryLevel);
}

void adjustContrast(ColourScheme& scheme) {
    useComponentColours(scheme);
    adjustment.entry = componentsOf(scheme);
    adjustment.entryLevel = contrastOf(adjustment.entry);
    adjustWithBar<storeContrast>(adjustment.entryLevel);
}

void invert(ColourScheme& scheme) {
    useComponentColours(scheme);
    const Components values = componentsOf(scheme);
    setComponents(scheme, {values[PaperRed], values[PaperGreen], values[PaperBlue],
                           values[PrintRed], values[PrintGreen], values[PrintBlue]});
}

// h and "Vyhlazení": the edges of magnified pages soft, then sharp, then in blocks, in
// turn; the choice holds for every page from now on and is kept in the settings.
void nextSmoothing(PageView& page) {
    Display* display = AppGlobals.display;
    if (display == nullptr) return;
    Smoothing next = Smoothing::Off;
    switch (display->smoothing()) {
        case Smoothing::Off: next = Smoothing::Soft; break;
        case Smoothing::Soft: next = Smoothing::Sharp; break;
        case Smoothing::Sharp: next = Smoothing::Off; break;
    }
    display->setSmoothing(next);
    if (AppGlobals.settings != nullptr) AppGlobals.settings->smoothing = next;
    // All of the page anew, its window as it is.
    page.dirty |= DirtyColours;
}

// The component that a colour letter or a choice of the colour sub-menu adjusts, or -1.
int componentFor(unsigned char letter, bool shift, std::uint16_t code) {
    if ((letter == 'C' && shift) || code == ColourChoiceBase + 1) return PaperRed;
    if (letter == 'C' || code == ColourChoiceBase + 4) return PrintRed;
    if ((letter == 'M' && shift) || code == ColourChoiceBase + 3) return PaperBlue;
    if (letter == 'M' || code == ColourChoiceBase + 6) return PrintBlue;
    if ((letter == 'Z' && shift) || code == ColourChoiceBase + 2) return PaperGreen;
    if (letter == 'Z' || code == ColourChoiceBase + 5) return PrintGreen;
    return -1;
}

// The named colour schemes that the view menu offers after its own items: entries 1 on,
// up to the first without a name.
int namedSchemeCount() {
    const Settings* settings = AppGlobals.settings;
    if (settings == nullptr) return 0;
    int count = 0;
    while (count + 1 < Settings::MaxSchemes && settings->colourSchemeNames[count + 1] != nullptr &&
           settings->colourSchemeNames[count + 1][0] != '\0') {
        ++count;
    }
    return count;
}

// Shows the view menu, and the colour sub-menu from its last item, until the user picks
// something or cancels the view menu; returns the code that the choice stands for.
std::uint16_t viewMenuChoice(PageView& page) {
    UserInterface* output = AppGlobals.output;
    if (output == nullptr) return 0;
    const char* items[ViewMenuItemCount + Settings::MaxSchemes + 3] = {};
    std::copy(std::begin(ViewMenuItems), std::end(ViewMenuItems), items);
    const int schemes = namedSchemeCount();
    for (int i = 0; i < schemes; ++i) {
        items[ViewMenuItemCount + i] = AppGlobals.settings->colourSchemeNames[i + 1];
    }
    // The reflow and the smoothing come last, after the schemes, which keep their numbers.
    const int reflowChoice = ViewMenuItemCount + schemes + 1;
    const int smoothingChoice = reflowChoice + 1;
    items[reflowChoice - 1] = ReflowItem;
    items[smoothingChoice - 1] = SmoothingItem;

    int initial = 1;
    for (;;) {
        const int choice = output->menu(items, initial);
        if (choice == reflowChoice) return key::P;
        if (choice == smoothingChoice) return SmoothingChoice;
        if (choice != ColoursChoice) return static_cast<std::uint16_t>(std::max(choice, 0));
        const int colour = output->menu(ColourMenuItems, 1);
        if (colour > 0) {
            // The menus have covered the page; it must be seen while the bar runs.
            page.refresh(true);
            return static_cast<std::uint16_t>(ColourChoiceBase + colour);
        }
        initial = ColoursChoice;
    }
}

// How the keys of movement take the window over the page: by the step of the settings,
// by a whole window, or to the edge, in one of the four directions.
enum class Reach { Step, Window, Edge };
struct Movement {
    std::uint16_t code;
    Reach reach;
    int right;  // -1 left, 1 right, 0 neither
    int down;   // -1 up, 1 down, 0 neither
};
constexpr Movement Movements[] = {
    {key::Left, Reach::Step, -1, 0},       {key::Right, Reach::Step, 1, 0},
    {key::Up, Reach::Step, 0, -1},         {key::Down, Reach::Step, 0, 1},
    {key::Home, Reach::Window, -1, 0},     {key::End, Reach::Window, 1, 0},
    {key::PgUp, Reach::Window, 0, -1},     {key::PgDn, Reach::Window, 0, 1},
    {key::CtrlHome, Reach::Edge, -1, 0},   {key::CtrlEnd, Reach::Edge, 1, 0},
    {key::CtrlPgUp, Reach::Edge, 0, -1},   {key::CtrlPgDn, Reach::Edge, 0, 1},
};

// One coordinate moved `direction` by `reach`: `step` and `window` long, or to 0 or `last`.
long moved(long at, int direction, Reach reach, long step, long window, long last) {
    if (direction == 0) return at;
    switch (reach) {
        case Reach::Step: return at + direction * step;
        case Reach::Window: return at + direction * window;
        case Reach::Edge: return direction < 0 ? 0 : last;
    }
    return at;
}

// Where a key of movement or the mouse takes the window's corner; false for other codes.
bool moveFor(const PageView& page, std::uint16_t code, long& x, long& y) {
    if (code == MouseMotionKey) {
        x += mouseMotionX;
        y += mouseMotionY;
        return true;
    }
    const Settings* settings = AppGlobals.settings;
    const long stepX = settings != nullptr ? settings->stepX : StepWithoutSettings;
    const long stepY = settings != nullptr ? settings->stepY : StepWithoutSettings;
    for (const Movement& movement : Movements) {
        if (movement.code != code) continue;
        x = moved(x, movement.right, movement.reach, stepX, windowColumns, page.maxScrollX);
        y = moved(y, movement.down, movement.reach, stepY, windowRows, page.maxScrollY);
        return true;
    }
    return false;
}

// The magnification one step up or down; false for other codes.
bool zoomStepFor(std::uint16_t code, int& zoom) {
    switch (code) {
        case key::GreyPlus:
        case ZoomInChoice:
            ++zoom;
            return true;
        case key::GreyMinus:
        case ZoomOutChoice:
            --zoom;
            return true;
        default:
            return false;
    }
}

// F9 narrows the band and F10 widens it, by a twentieth of the screen; false for other codes.
bool resizeBand(PageView& page, std::uint16_t code) {
    if (code != key::F9 && code != key::F10) return false;
    float fraction = code == key::F9 ? std::max(page.cutOut - CutOutStep, SmallestCutOut)
                                     : std::min(page.cutOut + CutOutStep, 1.0f);
    // Steps of 0.05 in 32-bit reals drift below the values they stand for (fifteen steps
    // down from 1 give 0.2499998), and every truncation after would lose a row of the band
    // and a line of the line height.
    fraction = std::round(fraction * 10000.0f) / 10000.0f;
    page.setCutOut(fraction);
    // One band is one text line of the reading mode.
    page.lineHeight = static_cast<std::uint16_t>(static_cast<float>(screenRows) * 8.0f *
                                                 page.cutOut / static_cast<float>(page.zoom));
    return true;
}

// The letter o turns the band on and off, Shift+o and the menu's "Zrušit výsek" only take
// it away.
void toggleBand(PageView& page, bool cancelOnly) {
    if (page.cutOut < 1.0f || cancelOnly) {
        page.setCutOut(1.0f);
        return;
    }
    // A band one text line high; without a line height, a tenth of the screen.
    float fraction = static_cast<float>(page.lineHeight) * static_cast<float>(page.zoom) /
                     (static_cast<float>(screenRows) * 8.0f);
    if (fraction >= 1.0f) fraction = 1.0f;
    if (fraction <= SmallestCutOut) fraction = SmallestCutOut;
    page.setCutOut(fraction);
}

// The keys of letters and digits, and the menu's band, colour and smoothing choices: a
// digit's magnification, the band, the smoothing of edges and the colours of print and
// paper. False for any other code.
bool letterCommand(PageView& page, std::uint16_t code, int& zoom, bool& coloursChanged) {
    activeColours = &page.colours;
    const unsigned char letter = kamUpper(static_cast<unsigned char>(code & 0xFF));
    const bool shift = shiftHeld();
    if (letter >= '1' && letter <= '9') {
        zoom = letter - '0';
        return true;
    }
    if (letter == 'O' || code == CutOutChoice || code == NoCutOutChoice) {
        toggleBand(page, code == NoCutOutChoice || (letter == 'O' && shift));
        return true;
    }
    if (letter == 'H' || code == SmoothingChoice) {
        nextSmoothing(page);
        return true;
    }
    if (const int component = componentFor(letter, shift, code); component >= 0) {
        adjustComponent(page.colours, component);
    } else if (letter == 'K') {
        adjustContrast(page.colours);
    } else if (letter == 'S') {
        adjustBrightness(page.colours);
    } else if (letter == 'I' || code == InversionChoice) {
        invert(page.colours);
        if (AppGlobals.display != nullptr) AppGlobals.display->setColours(page.colours);
    } else {
        return false;
    }
    page.dirty |= DirtyColours;
    coloursChanged = true;
    return true;
}

}  // namespace

bool PageView::handleCommand(std::uint16_t code) {
    long newX = scrollX;
    long newY = scrollY;
    int newZoom = zoom;
    bool coloursChanged = false;

    if (code == ViewMenuCode) {
        // Whatever the menus do to the screen, the page's own colours come back with its
        // next refresh, even when the menu is cancelled.
        dirty |= DirtyColours;
        code = viewMenuChoice(*this);
    }
    // The reflow takes p, and every key while it is on.
    if (const std::optional<bool> taken = reflowCommand(code)) return *taken;

    if (code >= FirstSchemeCode && code <= LastPlainCode) {
        const int scheme = code - (FirstSchemeCode - 1);
        if (scheme > namedSchemeCount()) return false;
        colours = AppGlobals.settings->colourSchemes[scheme];
        coloursChanged = true;
    } else if (code == key::GreyStar || code == ReadingChoice) {
        readingMode(shiftHeld(), false);
        return true;
    } else if (!moveFor(*this, code, newX, newY) && !zoomStepFor(code, newZoom) &&
               !resizeBand(*this, code) && !letterCommand(*this, code, newZoom, coloursChanged)) {
        return false;
    }

    newX = std::clamp(newX, 0L, static_cast<long>(maxScrollX));
    newY = std::clamp(newY, 0L, static_cast<long>(maxScrollY));
    const bool moved = newX != scrollX || newY != scrollY;
    if (moved) {
        scrollX = static_cast<std::uint16_t>(newX);
        scrollY = static_cast<std::uint16_t>(newY);
        refresh(true);
    }
    if (newZoom >= 1 && newZoom <= MaxZoom && newZoom != zoom) {
        setZoom(static_cast<std::uint16_t>(newZoom));
    }
    if (dirty != 0) {
        refresh(true);
    } else if (!moved && drawingPutOff()) {
        // The drawing of an earlier key was put off for this one, and this one moved
        // nothing (it met an edge): it is done now, or put off once more while yet
        // another movement key waits.
        refresh(true);
    }
    if (auto* acquired = dynamic_cast<AcquiredPageView*>(this); acquired && coloursChanged) {
        acquired->keepColoursAsDefault();
    }
    return true;
}

}  // namespace kavin

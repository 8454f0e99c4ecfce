// An output interface for tests: it records every text it is asked to present, with the
// mode, and answers menus and prompts from short scripts. Installed as the program's
// current output for the life of a RecordingOutput, so that messages reach it.
#pragma once

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "app/czech_text.h"
#include "app/report.h"
#include "codepage/kamenicky.h"
#include "support/app_globals_guard.h"
#include "ui/user_interface.h"

namespace test {

class RecordingInterface : public kavin::UserInterface {
public:
    struct Presented {
        int mode;
        std::string text;  // Kamenický bytes, as the program built them
    };

    void present(int mode) override { presented.push_back({mode, textBuffer}); }

    char* inputText(const char*, std::uint16_t, const char*) override {
        if (inputs.empty()) return nullptr;
        char* answer = kavin::duplicateString(inputs.front().c_str());
        inputs.pop_front();
        return answer;
    }

    int menu(const char* const* items, int initial) override {
        std::vector<std::string> shown;
        for (; items != nullptr && *items != nullptr; ++items) shown.emplace_back(*items);
        const char* title = takeMenuTitle();
        menus.push_back({std::move(shown), initial, title != nullptr ? title : ""});
        if (menuChoices.empty()) return 0;
        const int choice = menuChoices.front();
        menuChoices.pop_front();
        return choice;
    }

    // The texts presented so far, in order.
    std::vector<std::string> texts() const {
        std::vector<std::string> result;
        for (const Presented& each : presented) result.push_back(each.text);
        return result;
    }

    // Every menu offered: its items (Kamenický bytes) and the initial choice.
    struct Menu {
        std::vector<std::string> items;
        int initial;
        std::string title;  // empty for a menu without one
    };

    std::vector<Presented> presented;
    std::vector<Menu> menus;
    std::deque<std::string> inputs;
    std::deque<int> menuChoices;
};

// Makes a RecordingInterface the current output interface for its lifetime; the
// application-wide references are put back as they were when it goes.
struct RecordingOutput {
    RecordingOutput() { kavin::AppGlobals.output = &ui; }
    RecordingOutput(const RecordingOutput&) = delete;
    RecordingOutput& operator=(const RecordingOutput&) = delete;

    // The text that showMessage presents for an error with this message.
    static std::string error(const std::string& message) {
        return std::string("CHYBA : "_kam) + message + "\n" + "Stiskněte cokoliv."_kam;
    }
    static std::string information(const std::string& message) {
        return std::string("INFORMACE : "_kam) + message + "\n" + "Stiskněte cokoliv."_kam;
    }

    RecordingInterface ui;
    AppGlobalsGuard globals;  // last, so that it is put back before the interface goes
};

// Replaces the message sink for its lifetime and records what the sink is given, for the
// tests that look at the kind and origin of a report rather than at what the user sees.
struct RecordingSink {
    struct Message {
        std::string text;
        kavin::MessageKind kind;
        std::uint16_t origin;
    };
    RecordingSink() : previous(kavin::messageSink) {
        messages().clear();
        kavin::messageSink = [](const char* text, kavin::MessageKind kind, std::uint16_t origin) {
            messages().push_back({text, kind, origin});
        };
    }
    ~RecordingSink() { kavin::messageSink = previous; }
    RecordingSink(const RecordingSink&) = delete;
    RecordingSink& operator=(const RecordingSink&) = delete;

    static std::vector<Message>& messages() {
        static std::vector<Message> recorded;
        return recorded;
    }
    kavin::MessageSink previous;
};

}  // namespace test

#include "host/speech_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codepage/kamenicky.h"

namespace {

TEST(SpokenForm, LineBreaksEndSentencesAndTheRestIsSpokenAsWritten) {
    struct Case {
        std::string kamenicky;
        std::string spoken;  // UTF-8
    };
    const Case cases[] = {
        {"1. Nastavení dokumentu. "_kam, "1. Nastavení dokumentu. "},
        {"Šipky - pohyb po slovech\nCokoli jiného - návrat\n"_kam,
         "Šipky - pohyb po slovech. Cokoli jiného - návrat. "},
        // A line that already pauses at its end gets no second full stop; CR LF is one
        // break, and blank lines add nothing to say.
        {"Konec.\r\nDalší:\n\n\rstrana"_kam, "Konec. Další:   strana"},
        {"\nAhoj"_kam, " Ahoj"},
        // A zero byte would end the engine's text; the other controls are not words.
        {std::string("a\0b\tc\x1b"
                     "d\x7f",
                     8),
         "a b c d "},
        // The spelled names of Š and Ř, which engines would split in two; other words
        // keep their case.
        {"eŠ. eŘ. Čé. Ťé. ŽET Praha"_kam, "eš. eř. Čé. Ťé. ŽET Praha"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::spokenForm(c.kamenicky), c.spoken)
            << codepage::kamenickyToUtf8(c.kamenicky);
    }
}

TEST(SpokenForm, EveryCharacterSpokenComesFromAByteOfTheProgram) {
    // "Čau" then CR LF, which becomes a pause of two characters, then a control byte.
    std::vector<std::size_t> sources;
    EXPECT_EQ(host::spokenForm("Čau\r\nsvět\x01!"_kam, &sources), "Čau. svět !");
    EXPECT_EQ(sources, (std::vector<std::size_t>{0, 1, 2, 3, 3, 5, 6, 7, 8, 9, 10}));
}

}  // namespace

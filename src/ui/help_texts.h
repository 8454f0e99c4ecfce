// The lines of help about the page's keys, which both the program's whole help and the help
// inside a message begin with. They are kept once here as a literal in UTF-8, so that each
// help text is still converted to the code page at compile time in one piece.
#pragma once

#define KAVIN_PAGE_KEY_HELP_LINES                                  \
    "Šipky - pohyb\n"                                              \
    "Control-[Home] - levý okraj\n"                                \
    "Control-[End] - pravý okraj\n"                                \
    "Control-[PgUp] - horní okraj\n"                               \
    "Control-[PgDn] - dolní okraj\n"                               \
    "[PgUp], [PgDn], [Home], [End] - pohyb po obrazovnkách\n"      \
    "šedé krát - čtení\n"                                          \
    "Šift šedé krát - čtení od začátku\n"                          \
    "1..9, šedé +- - zvětšení\n"                                   \
    "k - nastavení kontrastu\n"                                    \
    "s - nastavení světlosti\n"                                    \
    "c - červená složka popředí, se shiftem pozadí\n"              \
    "m - dtto. modrá složka\n"                                     \
    "z - dtto. zelená složka\n"                                    \
    "i - inverze\n"                                                \
    "h - vyhlazení hran\n"                                         \
    "o - výsek\n"                                                  \
    "Shift-o - zrušení výseku\n"                                   \
    "[F9],[F10] - velikost výseku\n"

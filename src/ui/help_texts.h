// The lines of help about the page's keys, which both the program's whole help and the help
// inside a message begin with, and those of the keys that the program's help adds at its
// end. They are kept once here as literals in UTF-8, so that each help text is still
// converted to the code page at compile time in one piece.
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
    "o - výsek\n"                                                  \
    "Shift-o - zrušení výseku\n"                                   \
    "[F9],[F10] - velikost výseku\n"

// The keys that KAVIN has gained beyond the help's list of keys, which the program's
// help gives below that list, after an empty line.
#define KAVIN_FURTHER_KEY_HELP_LINES                               \
    "Další klávesy:\n"                                             \
    "r - přečíst nahlas řádek textu\n"                             \
    "Šift r - číst nahlas od řádku do konce stránky\n"              \
    "Mezera při čtení nahlas - pauza, znovu mezera - dál\n"         \
    "Šipky nahoru, dolů při čtení nahlas - předchozí, další řádek\n" \
    "[Esc] při čtení nahlas - ticho\n"                              \
    "l - zopakovat řádek\n"                                         \
    "w - hláskovat slovo, Šift w pomalu\n"                          \
    "[F8], Šift [F8] - řeč rychleji, pomaleji\n"                    \
    "p - přeformátovat: text zalomený na šířku obrazovky\n"         \
    "g - obrázek jako tisk nebo v odstínech šedi\n"                 \
    "h - vyhlazení hran: měkké, ostré, žádné\n"                     \
    "[F7] - živý obraz kamery, znovu zpět do historie\n"            \
    "[Ins] u kamery - zastavit obraz jako novou stránku\n"          \
    "[F11], Alt-[Enter] - celá obrazovka nebo okno"

// Czech text for the pages of print that make_print_pages sets in the typefaces of other
// programs. There are two collections that share no sentence: one for the pages that
// recognition is developed on, one for the pages that it is measured on, so that a
// measurement never rewards a change made for the very words it reads.
#pragma once

#include <iterator>
#include <string_view>

namespace print_texts {

// Holds fixed Czech headings and sentences as compile-time constants and offers each set through
// one small descriptor of pointers and counts. A caller picks Develop or Measure, then walks the
// headings and the sentences by index, each up to its own count. The descriptor owns nothing: it
// points into the constexpr arrays, which live as long as the program, so copying it is cheap and
// leaves nothing to release. Since both sets have the same type, the code that sets pages need not
// know which one it was given.
struct Collection {
    // Points at the first element of an array whose length the pointer does not carry; valid
    // indices run from 0 to headingCount - 1, with no end marker after them.
    const std::string_view* headings;
    int headingCount;
    // Has the same type as `headings`, so an initializer that swapped the two would still compile;
    // the order of the fields matters.
    const std::string_view* sentences;
    int sentenceCount;
};

// Each entry is UTF-8, so its size() counts bytes, not letters: "Zpráva" has six letters but seven
// bytes. Decode before measuring or splitting by character.
inline constexpr std::string_view DevelopHeadings[] = {
    "Oznámení o změně jízdního řádu",
    "Pozvánka na členskou schůzi",
    "Zpráva o činnosti spolku za rok 2023",
    "Výroční zpráva obecní knihovny",
    "Informace pro nájemníky domu č. p. 1254",
    "Vyúčtování služeb spojených s bydlením",
};

// The first 19 sentences follow the subjects of the headings in order, and the last nine are
// general notices. No field records these bounds, so a caller sees one flat list. The typographic
// quotes and the en dash here lie outside ASCII; drawing::toCodePage throws on a character its
// code page lacks, so text meant for that path must keep to the code page.
inline constexpr std::string_view DevelopSentences[] = {
    "Od pondělí 4. března pojede autobus linky 312 z náměstí o deset minut dříve než dosud.",
    "Spoj ve 22:15 ze zastávky U Pošty je zrušen; náhradou pojede nový spoj ve 21:50.",
    "Cestující s platnou předplatní jízdenkou nemusí nic měnit ani doplácet.",
    "Členská schůze se koná ve čtvrtek 18. dubna od 17 hodin v sále kulturního domu.",
    "Na programu je volba výboru, schválení rozpočtu a návrh na úpravu stanov.",
    "Kdo se nemůže zúčastnit osobně, může pověřit jiného člena písemnou plnou mocí.",
    "V loňském roce jsme uspořádali 14 přednášek, 6 výletů a dva kurzy pro začátečníky.",
    "Nejvíce návštěvníků přilákala beseda o historii mlýnů na řece Svratce.",
    "Příspěvek obce ve výši 25 000 Kč jsme použili na opravu klubovny a nákup knih.",
    "Knihovna měla na konci roku 18 342 svazků a 1 127 registrovaných čtenářů.",
    "Oproti roku 2022 vzrostl počet výpůjček o 8,5 % a počet návštěv o necelou pětinu.",
    "Děti do 15 let si mohou půjčovat zdarma, dospělí platí 120 Kč ročně.",
    "Žádáme nájemníky, aby nenechávali kočárky ani jízdní kola ve společných chodbách.",
    "Ve dnech 10. až 12. června bude kvůli výměně potrubí přerušena dodávka teplé vody.",
    "Prosíme, zkontrolujte si, zda máte na schránce čitelné jméno všech členů domácnosti.",
    "Případné závady hlaste správci domu na telefonním čísle 604 218 377 (pan Krejčí).",
    "Záloha na teplo činila 1 850 Kč měsíčně, skutečné náklady však byly nižší.",
    "Přeplatek ve výši 3 412 Kč Vám vrátíme převodem na účet do konce září.",
    "Pokud s vyúčtováním nesouhlasíte, můžete podat námitku do třiceti dnů od doručení.",
    "Zelená louka za řekou se na jaře mění v pestrý koberec sasanek a blatouchů.",
    "Starý most z roku 1887 zůstane po dobu opravy uzavřen pro auta, nikoli pro chodce.",
    "Vedoucí kroužku paní Šťastná připravila pro děti soutěž „Poznej svou obec“.",
    "Vstupné je dobrovolné – výtěžek věnujeme na opravu kapličky u hřbitova.",
    "Další informace naleznete na nástěnce u obecního úřadu nebo ve zpravodaji.",
    "Upozorňujeme, že parkoviště za školou bude od 1. 7. vyhrazeno jen pro rezidenty.",
    "Čtenáři, kteří vrátí knihy po lhůtě, zaplatí upomínku 20 Kč za každý týden.",
    "Proč se vyplatí třídit odpad? Obec tím ušetří až 180 000 Kč za rok.",
    "Kontejnery na papír, plast a sklo jsou u prodejny, u hasičské zbrojnice a na hřišti.",
};

// Kept apart from DevelopHeadings by hand: the compiler does not notice an entry that stands in
// both arrays, so compare with the other set before adding one.
inline constexpr std::string_view MeasureHeadings[] = {
    "Rozhodnutí o přiznání příspěvku na péči",
    "Návod k použití elektrické konvice",
    "Sdělení zdravotní pojišťovny pojištěncům",
    "Program podzimních kurzů pro seniory",
    "Výzva k zaplacení místního poplatku",
    "Pozvánka na den otevřených dveří",
};

// The sentences run in the order of the headings, in groups of 4, 5, 5, 4, 4 and 6, which makes
// 28. An inserted sentence shifts the index of all that follow it, so a caller that picks by index
// would then set different text.
inline constexpr std::string_view MeasureSentences[] = {
    "Úřad práce Vám přiznává příspěvek na péči ve výši 4 400 Kč měsíčně od 1. ledna 2024.",
    "Příspěvek bude vyplácen vždy do 15. dne následujícího kalendářního měsíce.",
    "Změny, které mohou mít vliv na výši dávky, je nutné ohlásit do osmi dnů.",
    "Proti tomuto rozhodnutí se lze odvolat do patnácti dnů ode dne jeho oznámení.",
    "Před prvním použitím konvici dvakrát naplňte vodou, převařte ji a vylijte.",
    "Nikdy nezapínejte prázdnou konvici; nádobu plňte nejméně po značku MIN.",
    "Konvice se po dosažení bodu varu sama vypne a kontrolka zhasne.",
    "Vodní kámen odstraňte roztokem octa a vody v poměru 1 : 2, nejlépe jednou za měsíc.",
    "Záruka se nevztahuje na poškození způsobené pádem, nesprávným použitím nebo úpravami.",
    "Od 1. dubna se mění otevírací doba naší pobočky v Husově ulici č. 17.",
    "Nově máme otevřeno v pondělí a ve středu od 8:00 do 18:00, v pátek jen do 13:00.",
    "Preventivní prohlídku u praktického lékaře hradíme jednou za dva roky.",
    "Na očkování proti klíšťové encefalitidě přispíváme částkou až 500 Kč.",
    "Žádost o příspěvek podejte nejpozději do 30. listopadu na kterékoli pobočce.",
    "Kurzy začínají v úterý 3. října a končí před Vánocemi, celkem 12 lekcí po 90 minutách.",
    "Základy práce s počítačem vede ing. Jiří Novotný, angličtinu paní Věra Horáková.",
    "Cena kurzu je 650 Kč; držitelé průkazu ZTP platí polovinu, tedy 325 Kč.",
    "Přihlásit se můžete osobně v recepci, písemně nebo e-mailem (kurzy@seniori.cz).",
    "Místní poplatek ze psů za rok 2024 činí 300 Kč za prvního psa a 450 Kč za každého dalšího.",
    "Poplatek je splatný do 31. března; později lze zaplatit jen se zvýšením o 50 %.",
    "Při platbě převodem uveďte variabilní symbol 1341, jinak platbu nelze přiřadit.",
    "Osvobozeni jsou držitelé průkazu ZTP/P a osoby starší 80 let, které žijí samy.",
    "Srdečně Vás zveme do nové budovy gymnázia ve Zborovské ulici v sobotu 25. ledna.",
    "Uchazeči si mohou prohlédnout učebny fyziky, chemie a jazykovou laboratoř.",
    "Ve 14 hodin proběhne v aule krátká přednáška o přijímacím řízení a jeho termínech.",
    "Žáci třetího ročníku předvedou pokusy s kapalným dusíkem a ukázky z robotiky.",
    "Kdo nestihne sobotní termín, může přijít ve čtvrtek 30. ledna mezi 15. a 18. hodinou.",
    "Těšíme se na setkání s Vámi i s Vašimi dětmi; občerstvení bude zajištěno.",
};

// std::size takes the count from the array type, here 6 headings and 28 sentences, so an added
// entry is counted without a change here. It needs the arrays themselves, declared above; given a
// plain pointer it would not compile. The casts are needed because braces reject a narrowing from
// size_t to int unless the value is a constant that fits, and they keep the conversion explicit.
inline constexpr Collection Develop{DevelopHeadings, static_cast<int>(std::size(DevelopHeadings)),
                                    DevelopSentences, static_cast<int>(std::size(DevelopSentences))};
// Each count must come from the same array as the pointer before it. Both sets now have 6 headings
// and 28 sentences, so a count taken from the Develop arrays would go unnoticed until one set
// grew.
inline constexpr Collection Measure{MeasureHeadings, static_cast<int>(std::size(MeasureHeadings)),
                                    MeasureSentences, static_cast<int>(std::size(MeasureSentences))};

}  // namespace print_texts

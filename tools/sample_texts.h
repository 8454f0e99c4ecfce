// The text of the sample pages: make_samples draws it, and the tests of text recognition
// compare what they read on those pages with it.
#pragma once

#include <iterator>
#include <string>
#include <vector>

namespace samples {

// The letter, from the sender's heading to the signature.
inline constexpr const char* const LetterSender[] = {
    "Městská knihovna Pardubice",
    "Oddělení pro nevidomé a slabozraké čtenáře",
    "Pernštýnská 148, 530 02 Pardubice",
};

// The letter's parts are separate arrays because letterText joins them in its own order: the date
// comes between the sender and these lines, and the subject after them. A line added here reaches
// that text without further change, since the loop there runs over the whole array.
inline constexpr const char* const LetterAddress[] = {
    "Vážená paní",
    "Marie Dvořáková",
    "Na Okrouhlíku 27",
    "530 03 Pardubice",
};

// Each entry is one paragraph, with the salutation and the closing sentence as entries of their
// own, seven in all. Only a comma ends an entry: the compiler joins adjacent literals without
// adding anything, so a piece that continues on the next source line must end in a space, and a
// lost comma would run two paragraphs together.
inline constexpr const char* const LetterBody[] = {
    "Vážená paní Dvořáková,",
    "s potěšením Vám oznamujeme, že naše knihovna od listopadu rozšiřuje služby pro čtenáře, "
    "kteří špatně vidí. Ve studovně ve druhém patře jsme připravili dvě nová pracoviště s "
    "elektronickou čtecí lupou. Každé z nich má velkou obrazovku, ruční snímač a syntezátor "
    "řeči, který text přečte nahlas.",
    "Čtecí lupa zvětší tištěnou stránku až dvacetkrát a zobrazí ji v barvách, které si sami "
    "zvolíte: například žluté písmo na černém podkladu nebo bílé na modrém. Stránku můžete "
    "posouvat šipkami na klávesnici nebo myší. V režimu čtení se obraz sám plynule posouvá "
    "po řádcích rychlostí, kterou si nastavíte, a na konci řádku přejde na začátek dalšího.",
    "Pracoviště jsou k dispozici v pondělí až pátek od 9 do 18 hodin a v sobotu od 9 do 12 "
    "hodin. Doporučujeme rezervaci předem, a to telefonicky na čísle 466 799 211 nebo osobně "
    "u výpůjčního pultu v přízemí. Při první návštěvě Vám naše knihovnice ráda ukáže, jak se "
    "s lupou pracuje, a pomůže Vám nastavit zvětšení i barvy podle Vašich potřeb.",
    "Dále si Vám dovolujeme připomenout, že si u nás můžete zdarma vypůjčit zvukové knihy, "
    "knihy v Braillově písmu a časopisy ve zvětšeném písmu. Nabídku neustále doplňujeme; "
    "seznam novinek posíláme každý měsíc všem čtenářům, kteří o něj projeví zájem. Stačí "
    "nám zavolat nebo napsat na adresu uvedenou v záhlaví tohoto dopisu.",
    "Máte-li doma vlastní čtecí lupu a nevíte si s ní rady, přineste ji s sebou. Pracovníci "
    "oddělení Vám pomohou s jejím nastavením a poradí, jak upravit osvětlení stolu, aby se "
    "Vám četlo pohodlně a oči se neunavily.",
    "Těšíme se na Vaši návštěvu.",
};

// An empty entry takes a place in this array but yields no line in letterText, so the entries here
// and the lines there need not match in number.
inline constexpr const char* const LetterSignature[] = {
    "S pozdravem",
    "",
    "",
    "Ing. Jiřina Horáková",
    "vedoucí oddělení",
};
// Kept outside the arrays because letterText inserts it between the sender and the address.
inline constexpr const char* LetterDate = "V Pardubicích dne 14. října 2024";
inline constexpr const char* LetterSubject = "Věc: Nové služby pro čtenáře se zrakovým postižením";

// The newspaper: a masthead and a dateline across the page, two columns of articles, and
// an advertisement across the foot.
inline constexpr const char* NewspaperMasthead = "PARDUBICKÝ ZPRAVODAJ";
inline constexpr const char* NewspaperIssue = "Číslo 42, ročník XXXV";
inline constexpr const char* NewspaperDate = "Úterý 15. října 2024, cena 15 Kč";
// Like the masthead, the issue and the date, these lines are not part of newspaperColumnText,
// which returns the articles alone.
inline constexpr const char* const NewspaperAdvertisement[] = {
    "Optika U Zlatého oka",
    "Brýle, lupy a čtecí pomůcky. Třída Míru 12.",
    "Otevřeno denně kromě neděle.",
};

// The pointers do not own their text; they stay valid because the articles below are built from
// string literals, which live as long as the program. The vector lets articles differ in their
// number of paragraphs, but it also allocates, so the arrays of articles are const and not
// constexpr, and are filled at start-up. Initialisers of static objects in other source files
// should not count on them being ready.
struct Article {
    const char* headline;
    std::vector<const char*> paragraphs;
};

// The order of the entries is the reading order down the column. Three articles with 4, 2 and 2
// paragraphs make 3 + 8 = 11 lines in newspaperColumnText.
inline const Article LeftColumn[] = {
    {"Knihovna otevírá čtecí pracoviště",
     {"Městská knihovna v Pardubicích otevřela v pondělí ve druhém patře studovny dvě nová "
      "pracoviště pro čtenáře se slabým zrakem. Každé je vybaveno velkou obrazovkou, ručním "
      "snímačem a syntezátorem řeči.",
      "\"Čtenáři si mohou přinést vlastní noviny, dopisy nebo knihy a přečíst si je ve "
      "zvětšení, které jim vyhovuje,\" řekla vedoucí oddělení Jiřina Horáková. Lupa zvětší "
      "stránku až dvacetkrát a text lze zobrazit například žlutě na černém podkladu.",
      "Podle Horákové se o pracoviště zajímají hlavně starší lidé, kterým oční vada brání číst "
      "běžné písmo. Knihovna proto v listopadu připravuje kurz, v němž se zájemci naučí se "
      "zařízením pracovat. Přihlásit se lze u výpůjčního pultu nebo telefonicky.",
      "Pracoviště vzniklo za podpory města a krajského sdružení nevidomých. Náklady na jeho "
      "vybavení dosáhly necelých sto tisíc korun."}},
    {"Oprava mostu přes Chrudimku",
     {"Řidiči musí od pátku počítat s omezením dopravy na mostě přes Chrudimku v Bílém "
      "Předměstí. Stavebníci vymění poškozené zábradlí a opraví povrch vozovky. Doprava "
      "povede po dobu prací jedním jízdním pruhem a řídit ji budou semafory.",
      "Podle radnice by oprava měla skončit do poloviny prosince. Chodci mohou most používat "
      "bez omezení, cyklisté však musejí sesednout z kola."}},
    {"Senioři se učí s počítačem",
     {"Dům s pečovatelskou službou v Polabinách pořádá každou středu odpoledne kurz práce s "
      "počítačem. Lektoři z řad studentů učí seniory psát elektronickou poštu, telefonovat přes "
      "internet s vnoučaty nebo vyhledávat jízdní řády.",
      "\"Nejdřív jsem se bála, že to nezvládnu, ale dnes už si sama objednám léky i vstupenky "
      "do divadla,\" svěřila se osmdesátiletá účastnice kurzu. Zájemci se mohou přihlásit "
      "v kanceláři domu; kurz je zdarma a počet míst je omezen na dvanáct."}},
};

// Four articles with 2, 3, 2 and 2 paragraphs, thus 4 + 9 = 13 lines of column text.
inline const Article RightColumn[] = {
    {"Počasí o víkendu",
     {"Meteorologové předpovídají na sobotu oblačné počasí s občasným deštěm. Nejvyšší denní "
      "teploty vystoupí na dvanáct až patnáct stupňů Celsia. V neděli se od západu vyjasní "
      "a odpoledne bude většinou slunečno, ráno se však na řadě míst vytvoří mlhy.",
      "Na horách bude foukat silný jihozápadní vítr, v nárazech až šedesát kilometrů za "
      "hodinu. Turisté by proto měli zvážit výlety na hřebeny."}},
    {"Kulturní pozvánka",
     {"Východočeské divadlo uvede v sobotu v sedm hodin večer premiéru komedie Lakomec. Hra "
      "francouzského dramatika Moliéra patří k nejhranějším dílům světové literatury. Vstupenky "
      "jsou ještě k dostání v pokladně divadla.",
      "Zámek Pardubice zve na výstavu obrazů českých krajinářů devatenáctého století. Výstava "
      "potrvá do konce ledna a je přístupná denně kromě pondělí od deseti do šesti hodin.",
      "Pro rodiny s dětmi připravilo muzeum v neděli odpoledne dílnu, v níž si mohou malí "
      "návštěvníci vyrobit vlastní perníkovou chaloupku. Vstup je volný."}},
    {"Sport",
     {"Hokejisté Pardubic zvítězili v pátečním utkání nad Brnem 4:2. O výsledku rozhodla "
      "třetí třetina, v níž domácí vstřelili tři branky. Příští zápas sehrají v úterý "
      "na ledě Třince.",
      "Na dostihovém závodišti se v neděli konal podzimní mítink. Hlavní cenu získal "
      "sedmiletý valach Orlík s žokejem Janem Fialou, který trať dlouhou tři tisíce metrů "
      "zvládl bez chyby."}},
    {"Z radnice",
     {"Zastupitelé schválili na svém zasedání příspěvek na opravu varhan v kostele svatého "
      "Bartoloměje a rozpočet na zimní údržbu silnic. Příští zasedání se koná ve čtvrtek "
      "7. listopadu od šestnácti hodin ve velkém sále radnice.",
      "Sběrný dvůr v Dukle bude od listopadu otevřen i v sobotu dopoledne. Občané mohou "
      "bezplatně odevzdat objemný odpad, elektrospotřebiče a větve z ořezu stromů."}},
};

// The words of the letter in reading order, UTF-8, one line or paragraph a line.
inline std::string letterText() {
    std::string text;
    const auto add = [&text](const char* piece) {
        // Returning before the newline is added keeps blank lines out of the result, even where an
        // array holds empty entries for spacing.
        if (*piece == '\0') return;
        text += piece;
        text += '\n';
    };
    // The calls from here on fix the reading order. Sender, date, address, subject and body give 3
    // + 1 + 4 + 1 + 7 = 16 lines ahead of the signature.
    for (const char* line : LetterSender) add(line);
    add(LetterDate);
    for (const char* line : LetterAddress) add(line);
    add(LetterSubject);
    // A paragraph goes in as one long line, whatever width it is drawn at, so line ends in this
    // text say nothing about where a line ends on a page.
    for (const char* paragraph : LetterBody) add(paragraph);
    for (const char* line : LetterSignature) add(line);
    return text;
}

// The articles of one newspaper column (0 left, 1 right) in reading order, UTF-8.
inline std::string newspaperColumnText(int column) {
    std::string text;
    // Any value other than 0 selects the right column; there is no range check. The array becomes
    // a bare pointer here and loses its length.
    const Article* articles = column == 0 ? LeftColumn : RightColumn;
    // The length has to come from the array itself, under the same condition as the pointer above.
    // If the two choices differed, the loop could run to 4 over the three articles of the left
    // column and read past its end.
    const std::size_t count = column == 0 ? std::size(LeftColumn) : std::size(RightColumn);
    for (std::size_t i = 0; i < count; ++i) {
        // The headline gets a line of its own, and no blank line divides one article from the
        // next.
        text += articles[i].headline;
        text += '\n';
        for (const char* paragraph : articles[i].paragraphs) {
            text += paragraph;
            text += '\n';
        }
    }
    return text;
}

}  // namespace samples

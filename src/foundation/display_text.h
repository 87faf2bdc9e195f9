#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvra {

// Text from outside made fit to be shown to a person: bounded, and without the characters that
// make it read differently on screen from what it says. Direction controls (which turn "EVIL"
// into "LIVE"), zero-width and other invisible characters are dropped, a run of combining marks
// keeps its first few, and a text longer than the limit is cut on a character boundary, before
// a cluster it would split, and ends in "…". Only the part that is kept is looked at, so a text
// of any length costs as much as one at the limit.
class DisplayText
{
public:
    // Titles, names, labels, values, badges: what fits a line or two.
    static constexpr std::size_t lineLimit = 1000;
    // Headlines, subtitles, details and release notes.
    static constexpr std::size_t paragraphLimit = 4000;
    // Combining marks kept on one base character.
    static constexpr int marksPerCharacter = 4;

    // utf8 is read as UTF-8 (a byte that is none is shown as U+FFFD); limit counts Unicode
    // characters, the "…" included.
    static std::string clean(std::string_view utf8, std::size_t limit);

    // Whether clean() would return the text as it is; cheaper than asking it.
    static bool isClean(std::string_view utf8, std::size_t limit);

    // Whether the character is one that clean() drops.
    static bool isHidden(char32_t c);

private:
    static bool hasShownCharacter(std::string_view utf8);
};

} // namespace kelvra

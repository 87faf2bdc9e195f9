#include "display_text.h"

#include <QChar>
#include <QString>
#include <QTextBoundaryFinder>

#include <bit>
#include <cstdint>
#include <cstring>

namespace kelvra {

namespace {

constexpr std::string_view ellipsis = "\u2026";
constexpr char32_t replacement = 0xFFFD;

// One character of utf8 at pos: its value and how many bytes it takes. A byte that starts no
// well-formed sequence (overlong, surrogate, past U+10FFFF, cut short) counts as U+FFFD.
std::pair<char32_t, std::size_t> decode(std::string_view utf8, std::size_t pos)
{
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(utf8[pos + i]);
    };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    char32_t c = 0;
    char32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, lowest = 0x10000;
    } else {
        return {replacement, 1};
    }
    if (pos + length > utf8.size())
        return {replacement, 1};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return {replacement, 1};
        c = (c << 6) | (byte(i) & 0x3F);
    }
    if (c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return {replacement, 1};
    return {c, length};
}

void append(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Whether c is surely no combining mark, known without Qt's tables: the blocks most text is
// written in, which hold none.
bool isSurelyNoMark(char32_t c)
{
    return c < 0x0300 || (c >= 0x0370 && c <= 0x0482) || (c >= 0x048A && c <= 0x0590) ||
           (c >= 0x2000 && c <= 0x20CF) || (c >= 0x2100 && c <= 0x2CEE) ||
           (c >= 0x3040 && c <= 0x3098) || (c >= 0x309B && c <= 0x30FF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3);
}

bool isMark(char32_t c)
{
    return !isSurelyNoMark(c) && QChar::isMark(c);
}

// How many bytes text starts with below 0x80. Every text read is looked at here, and most are
// ASCII or start so: the high bits are gathered 32 bytes at a time and looked at once per block.
std::size_t asciiPrefix(std::string_view text)
{
    constexpr std::uint64_t high = 0x8080808080808080u;
    std::size_t pos = 0;
    for (; text.size() - pos >= 32; pos += 32) {
        std::uint64_t words[4];
        std::memcpy(words, text.data() + pos, sizeof words);
        if (((words[0] | words[1] | words[2] | words[3]) & high) != 0)
            break;
    }
    for (; text.size() - pos >= 8; pos += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + pos, sizeof word);
        if ((word & high) != 0)
            break;
    }
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80)
        ++pos;
    return pos;
}

// Where out can be cut so that no cluster of the text is split, given what would have followed
// it: the last grapheme boundary at or before its end, looked for within its last characters.
std::size_t clusterEnd(const std::string& out, std::string_view following)
{
    constexpr int window = 32;
    std::size_t start = out.size();
    for (int n = 0; n < window && start > 0;) {
        --start;
        if ((static_cast<unsigned char>(out[start]) & 0xC0) != 0x80)
            ++n;
    }
    QString text = QString::fromUtf8(out.data() + start, qsizetype(out.size() - start));
    const qsizetype junction = text.size();
    std::size_t next = std::min<std::size_t>(following.size(), 4 * window);
    while (next > 0 && next < following.size() &&
           (static_cast<unsigned char>(following[next]) & 0xC0) == 0x80)
        --next;
    text += QString::fromUtf8(following.data(), qsizetype(next));

    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(junction);
    if (finder.isAtBoundary())
        return out.size();
    const qsizetype boundary = finder.toPreviousBoundary();
    if (boundary <= 0)
        return out.size(); // one cluster longer than the window: cut it as it is
    return start + std::size_t(text.left(boundary).toUtf8().size());
}

} // namespace

bool DisplayText::hasShownCharacter(std::string_view utf8)
{
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto [c, length] = decode(utf8, pos);
        if (!isHidden(c))
            return true;
        pos += length;
    }
    return false;
}

bool DisplayText::isHidden(char32_t c)
{
    if (c < 0x061C)
        return false;                      // most characters, ruled out at once
    return c == 0x061C                     // Arabic letter mark
           || (c >= 0x200B && c <= 0x200F) // zero-width space, non-joiner, joiner; LRM, RLM
           || (c >= 0x202A && c <= 0x202E) // embeddings and overrides
           || (c >= 0x2060 && c <= 0x2064) // word joiner, invisible operators
           || (c >= 0x2066 && c <= 0x2069) // isolates
           || c == 0xFEFF;                 // zero-width no-break space
}

bool DisplayText::isClean(std::string_view utf8, std::size_t limit)
{
    // What clean() changes: a byte that is no character, a hidden character, a mark past the
    // few kept, a character past the limit. Most bytes are ASCII, which can be none of these
    // but the last: a text's ASCII start is counted at once, the rest eight at a time.
    std::size_t pos = asciiPrefix(utf8);
    std::size_t characters = pos;
    if (characters > limit)
        return false;
    int marks = 0;
    while (pos < utf8.size()) {
        // How many ASCII bytes come next, up to eight.
        std::size_t ascii = 0;
        const auto lead = static_cast<unsigned char>(utf8[pos]);
        if (utf8.size() - pos >= 8) {
            std::uint64_t eight;
            std::memcpy(&eight, utf8.data() + pos, 8);
            const std::uint64_t highBits = eight & 0x8080808080808080u;
            if (highBits == 0)
                ascii = 8;
            else if constexpr (std::endian::native == std::endian::little)
                ascii = std::size_t(std::countr_zero(highBits)) / 8;
            else
                ascii = std::size_t(std::countl_zero(highBits)) / 8;
        } else {
            ascii = lead < 0x80 ? 1 : 0;
        }
        if (ascii > 0) {
            pos += ascii;
            characters += ascii;
            marks = 0;
        } else if (lead >= 0xC2 && lead <= 0xCB && pos + 1 < utf8.size() &&
                   (static_cast<unsigned char>(utf8[pos + 1]) & 0xC0) == 0x80) {
            // U+0080 to U+02FF, the accented Latin letters among them: never hidden, no mark.
            pos += 2;
            ++characters;
            marks = 0;
        } else {
            const auto [c, length] = decode(utf8, pos);
            pos += length;
            if ((c == replacement && length == 1) || isHidden(c))
                return false;
            ++characters;
            if (isMark(c)) {
                if (++marks > marksPerCharacter)
                    return false;
            } else {
                marks = 0;
            }
        }
        if (characters > limit)
            return false;
    }
    return true;
}

std::string DisplayText::clean(std::string_view utf8, std::size_t limit)
{
    if (isClean(utf8, limit))
        return std::string(utf8);
    if (limit == 0)
        return {};

    std::string out;
    out.reserve(std::min(utf8.size(), 4 * limit));
    std::size_t characters = 0;
    int marks = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto [c, length] = decode(utf8, pos);
        const std::size_t at = pos;
        pos += length;
        if (isHidden(c))
            continue;
        if (isMark(c)) {
            if (marks >= marksPerCharacter)
                continue;
            ++marks;
        } else {
            marks = 0;
        }
        if (characters + 1 == limit && hasShownCharacter(utf8.substr(pos))) {
            // This one and the rest do not fit: the ellipsis takes the last place.
            out.resize(clusterEnd(out, utf8.substr(at)));
            out += ellipsis;
            return out;
        }
        append(out, c);
        ++characters;
    }
    return out;
}

} // namespace kelvra

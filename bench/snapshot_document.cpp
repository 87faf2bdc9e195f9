/*
 * Builds JSON documents in memory by appending text, with no JSON writer in between, so commas,
 * brackets and escapes must be kept right by hand. One document is made once and kept for the life
 * of the process; the two sized ones are made anew on each call from a shared opening and item
 * template. Nothing is random: the same arguments give the same bytes.
 */
#include "snapshot_document.h"

#include <string_view>

namespace kelvra::bench {

const std::string& document()
{
    static const std::string doc = [] {
        static const char* const places[] = {"Zürich",    "São Paulo", "Kraków", "東京",
                                             "Reykjavík", "Mumbai",    "Αθήνα",  "Montréal"};
        static const char* const sections[] = {"Status", "Locations", "Devices", "Activity"};
        std::string out;
        out.reserve(11 << 20);
        // In these raw strings a backslash stays in the document, so the reader has escapes to
        // decode.
        out +=
            R"({"owner_name":"Orlena Ünal \u00b7 \"main\"","headline":"Private, encrypted access anywhere.","metrics":[)";
        for (int i = 0; i < 200; ++i) {
            out += i ? "," : "";
            out += R"({"id":"metric-)" + std::to_string(i) + R"(","label":"Traffic )" +
                   places[i % 8] + R"(","value":")" + std::to_string(i * 7 % 1000) +
                   R"( GB","detail":)" + (i % 3 ? R"("this month \u2014 \"peak\"")" : "null") + "}";
        }
        out += R"(],"items":[)";
        for (int i = 0; i < 45000; ++i) {
            const std::string n = std::to_string(i);
            out += i ? "," : "";
            // 97 shares no factor with 4, so the 464 items outside the sections (0, 97, 194 and so
            // on) fall on all four shapes below.
            out += R"({"id":"item-)" + n + R"(","section":")" +
                   (i % 97 == 0 ? "Elsewhere" : sections[i % 4]) + R"(","title":")" +
                   places[i % 8] + " " + n + R"( \"edge\"","subtitle":"Load )" +
                   std::to_string(i % 100) + R"(% · )" + std::to_string(i % 50) + R"( ms\nvia )" +
                   places[(i + 3) % 8] + R"( and )" + places[(i + 5) % 8] +
                   R"( — IKEv2, last handshake )" + std::to_string(i % 60) +
                   R"( s ago, backup route ready")";
            switch (i % 4) {
            case 0:
                out += R"(,"meta":"","badge":null,"unread":false)";
                break;
            case 1:
                out += R"(,"meta":"Fast","badge":"New","unread":true)";
                break;
            case 2:
                out += R"(,"meta":null,"extra_info":{"tags":["a","b"],"weight":1.5})";
                break;
            default:
                out += R"(,"badge":"\u00c9t\u00e9","unread":null)";
            }
            out += "}";
        }
        out += "]}";
        return out;
    }();
    return doc;
}

namespace {

// The title goes in unescaped: it must hold no quote, backslash or control character.
std::string item(std::size_t n, const char* section, std::string_view title)
{
    std::string out =
        R"({"id":"word-)" + std::to_string(n) + R"(","section":")" + section + R"(","title":")";
    out += title;
    out += R"(","subtitle":"one word","meta":"now","unread":true})";
    return out;
}

// Ends inside the open metrics array, which each caller has to fill and close.
constexpr std::string_view head =
    R"({"owner_name":"Orlena","headline":"Private, encrypted access anywhere.","metrics":[)";

} // namespace

std::string unbrokenWordDocument(std::size_t bytes)
{
    std::string out(head);
    out += R"({"id":"m0","label":"Status","value":"Off"}],"items":[)";
    // All but the title, with 2 for the closing "]}". The frame is 232 bytes, so 1000 asked for
    // gives a title of 768; at 232 or fewer the title is one letter and the document 233 bytes.
    const std::size_t frame = out.size() + item(0, "Status", {}).size() + 2;
    out += item(0, "Status", std::string(bytes > frame ? bytes - frame : 1, 'w'));
    out += "]}";
    return out;
}

std::string longWordsDocument(std::size_t bytes, std::size_t wordBytes)
{
    static const char* const sections[] = {"Status", "Locations", "Devices", "Activity"};
    const std::string word(wordBytes, 'w');
    std::string out(head);
    out.reserve(bytes + wordBytes);
    // These twelve words are written whatever `bytes` says, so a small limit is overrun and leaves
    // no items.
    for (int i = 0; i < 4; ++i)
        out += (i ? "," : "") + std::string(R"({"id":"m)") + std::to_string(i) + R"(","label":")" +
               word + R"(","value":")" + word + R"(","detail":")" + word + R"("})";
    out += R"(],"items":[)";
    for (std::size_t n = 0;; ++n) {
        std::string next = item(n, sections[n % 4], word);
        // The 3 covers a comma and the closing "]}".
        if (out.size() + next.size() + 3 > bytes)
            break;
        out += (n ? "," : "") + next;
    }
    out += "]}";
    return out;
}

} // namespace kelvra::bench

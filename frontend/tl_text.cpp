// tl_text.cpp: reading a text statement and its options.
#include "tl_text.h"

#include "platform/font.h"
#include "platform/m_slots.h"
#include "platform/q_text.h"

#include <cstring>
#include <vector>

namespace {

// Splits on spaces and tabs. A word starting with '#' ends the line, but a '#' inside a word does
// not; e.g. "a b#c #d" gives "a" and "b#c".
std::vector<std::string_view> words_of(std::string_view s) {
    std::vector<std::string_view> t;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
        if (i >= s.size() || s[i] == '#') break;
        size_t b = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') i++;
        t.push_back(s.substr(b, i - b));
    }
    return t;
}

// R,G,B with each component 0..63.
bool colour(std::string_view s, uint8_t out[3]) {
    // The first two parts end at a comma, and the third takes the rest; e.g. "63,0,10" gives 63, 0
    // and 10, while "1,2,3,4" fails because "3,4" is not a whole number.
    for (int c = 0; c < 3; c++) {
        size_t comma = c < 2 ? s.find(',') : s.size();
        if (comma == std::string_view::npos) return false;
        int64_t v;
        if (!q_parse_whole(s.substr(0, comma), 0, 63, v)) return false;
        out[c] = (uint8_t)v;
        s.remove_prefix(c < 2 ? comma + 1 : comma);
    }
    return true;
}

// The match is exact and case-sensitive. On failure `out` is left as it was.
template <typename T>
bool choice(std::string_view s, std::initializer_list<std::pair<const char *, T>> names, T &out) {
    for (const auto &[name, v] : names)
        if (s == name) {
            out = v;
            return true;
        }
    return false;
}

// Sets one field of the look. An error names the option and its value, and lists what was
// expected.
bool option(std::string_view name, std::string_view value, WordsLook &w, std::string &why) {
    int64_t n;
    auto bad = [&](const std::string &what) {
        why = "text option " + std::string(name) + "=" + q_quote(value) + ": " + what;
        return false;
    };
    if (name == "align") {
        if (!choice<WordsAlign>(value,
                                {{"left", WORDS_LEFT},
                                 {"centre", WORDS_CENTRE},
                                 {"center", WORDS_CENTRE},
                                 {"right", WORDS_RIGHT}},
                                w.align))
            return bad("left, centre or right");
    } else if (name == "place") {
        if (!choice<WordsPlace>(
                value, {{"top", WORDS_TOP}, {"middle", WORDS_MIDDLE}, {"bottom", WORDS_BOTTOM}},
                w.place))
            return bad("top, middle or bottom");
    } else if (name == "edge") {
        if (!choice<WordsEdge>(
                value, {{"outline", WORDS_OUTLINE}, {"shadow", WORDS_SHADOW}, {"none", WORDS_NONE}},
                w.edge))
            return bad("outline, shadow or none");
    } else if (name == "scale") {
        if (!q_parse_whole(value, 1, 16, n)) return bad("a whole number 1 to 16");
        w.scale = (int32_t)n;
    } else if (name == "spacing") {
        if (!q_parse_whole(value, 0, 64, n)) return bad("a whole number 0 to 64 (font pixels)");
        w.spacing = (int32_t)n;
    } else if (name == "colour" || name == "top" || name == "bottom" || name == "edge_colour") {
        uint8_t c[3];
        if (!colour(value, c)) return bad("R,G,B with each 0 to 63");
        if (name == "colour" || name == "top") memcpy(w.top, c, 3);
        if (name == "colour" || name == "bottom") memcpy(w.bottom, c, 3);
        if (name == "edge_colour") memcpy(w.edge_colour, c, 3);
    } else {
        why = "unknown text option " + q_quote(name) +
              " (align, place, spacing, scale, colour, top, bottom, edge, edge_colour)";
        return false;
    }
    return true;
}

} // namespace

// The words lie between the first and second double quote, so they cannot contain a quote. Exactly
// four words must come before them: "text", slot, width and height. Each character of the words
// must be in the font or be '|'. Options after the closing quote are applied in order. Finally the
// words' extent plus the margin on each side must fit the picture.
bool tl_text_parse(std::string_view line, TlText &out, std::string &why) {
    const char *usage = "expected: text SLOT WIDTH HEIGHT \"WORDS\" [option=value ...]";
    size_t open = line.find('"');
    size_t close = open == std::string_view::npos ? open : line.find('"', open + 1);
    if (close == std::string_view::npos) {
        why = usage;
        return false;
    }
    std::vector<std::string_view> head = words_of(line.substr(0, open));
    if (head.size() != 4 || head[0] != "text") {
        why = usage;
        return false;
    }
    int64_t slot, w, h;
    if (!q_parse_whole(head[1], 0, PICTURE_SLOTS - 1, slot)) {
        why = "text slot " + q_quote(head[1]) + " is not a picture slot (0 to 183)";
        return false;
    }
    if (!q_parse_whole(head[2], 1, TL_TEXT_MAX_SIDE, w) ||
        !q_parse_whole(head[3], 1, TL_TEXT_MAX_SIDE, h)) {
        why = "text size " + q_quote(head[2]) + " x " + q_quote(head[3]) +
              " is not WIDTH HEIGHT, whole numbers 1 to " + std::to_string(TL_TEXT_MAX_SIDE);
        return false;
    }
    // `out` is reset only after the head checks pass, so a later failure leaves it partly filled.
    out = TlText{};
    out.slot = (int32_t)slot;
    WordsLook &look = out.look;
    look.width = (int32_t)w;
    look.height = (int32_t)h;
    look.words = line.substr(open + 1, close - open - 1);
    for (char c : look.words)
        if (c != '|' && !font_has(c)) {
            why = "text " + q_quote(look.words) + ": " + q_quote(std::string(1, c)) +
                  " is not in the font (letters, digits, space and . , ! ? - : ' / & +; | "
                  "starts a line)";
            return false;
        }
    std::string_view rest = line.substr(close + 1);
    for (std::string_view opt : words_of(rest)) {
        size_t eq = opt.find('=');
        if (eq == std::string_view::npos) {
            why = "expected option=value after the words, got " + q_quote(opt);
            return false;
        }
        if (!option(opt.substr(0, eq), opt.substr(eq + 1), look, why)) return false;
        // Options are kept as written, joined by single spaces, so tl_text_print reproduces them.
        out.options += (out.options.empty() ? "" : " ") + std::string(opt);
    }
    int32_t bw, bh, m = words_margin(look);
    words_extent(look, bw, bh);
    // The margin counts on both sides; e.g. an extent of 100 x 20 with margin 2 needs a picture of
    // at least 104 x 24.
    if (bw + 2 * m > look.width || bh + 2 * m > look.height) {
        why = "text " + q_quote(look.words) + " takes " + std::to_string(bw + 2 * m) + " x " +
              std::to_string(bh + 2 * m) + " pixels with its edge, more than its picture's " +
              std::to_string(look.width) + " x " + std::to_string(look.height) +
              " (a smaller scale, fewer letters a line, or a larger picture)";
        return false;
    }
    return true;
}

// Writes the statement back in the form tl_text_parse reads, with the options as they were
// written.
std::string tl_text_print(const TlText &t) {
    return "text " + std::to_string(t.slot) + " " + std::to_string(t.look.width) + " " +
           std::to_string(t.look.height) + " \"" + t.look.words + "\"" +
           (t.options.empty() ? "" : " " + t.options);
}

// Words longer than `max` are cut to max-3 characters plus "..."; with max 20, 25 letters become
// 17 plus "...", and 22 characters with the quotes.
std::string tl_text_shown(const TlText &t, size_t max) {
    std::string s = t.look.words;
    if (s.size() > max) s = s.substr(0, max - 3) + "...";
    return "\"" + s + "\"";
}

// tl_parse.cpp: the timeline language: times, names, statements, records and
// parameter blocks, read into a TlTimeline.
#include "tl_parse.h"

#include "engine/fx_registry.h"
#include "platform/m_slots.h"
#include "platform/q_text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>

// ---- times and names ----

bool tl_parse_tempo(std::string_view bpm, std::string_view offset, TlTempo &tempo,
                    std::string &why) {
    // The decimal is read as millionths with 1000000000 as the ceiling, so b runs from 1,000,000
    // (1 bpm) to 1,000,000,000 (1000 bpm); "120" gives 120,000,000.
    int64_t b;
    if (!q_parse_millionths(bpm, 1000000000, b) || b < 1000000) {
        why = "a tempo is 1 to 1000 beats a minute, with at most six decimals";
        return false;
    }
    // A tempo line of one word keeps offset 0. tempo is written only after both parts parse, so a
    // failed line leaves the earlier values untouched.
    int32_t off = 0;
    if (!offset.empty() && !q_parse_seconds(offset, off)) {
        why = "the offset is seconds with at most six decimals (0 to 2147.483647)";
        return false;
    }
    tempo.bpm_micro = b;
    tempo.offset_us = off;
    return true;
}

// A time without a colon is plain seconds and needs no tempo. With one it is BAR:BEAT, read
// against the tempo line that came before it in the file.
bool tl_parse_time(std::string_view s, const TlTempo &tempo, int32_t &us, std::string &why) {
    size_t colon = s.find(':');
    if (colon == std::string_view::npos) {
        if (q_parse_seconds(s, us)) return true;
        why = "is not seconds with at most six decimals (0 to 2147.483647)";
        return false;
    }
    if (!tempo.bpm_micro) {
        why = "is in bars and beats, which needs a tempo line before it";
        return false;
    }
    std::string_view bar_text = s.substr(0, colon), beat_text = s.substr(colon + 1);
    int64_t bar = 0, beat;
    // The sign check refuses "+2" or "-1" as a bar. The bar runs 0 to 9999999 and the beat's
    // millionths 0 to 3999999, so a beat stays below 4.
    bool bar_ok = !bar_text.empty() && bar_text[0] != '+' && bar_text[0] != '-' &&
                  q_parse_whole(bar_text, 0, 9999999, bar);
    if (!bar_ok || !q_parse_millionths(beat_text, 3999999, beat)) {
        why = "is not BAR:BEAT (a whole bar number, a beat 0 to below 4 with at most six "
              "decimals)";
        return false;
    }
    // Exact: millionths of a beat times microseconds a minute over millionths of bpm.
    __int128 beats = (__int128)bar * 4000000 + beat;
    // Worked at 120 bpm (den 120,000,000) for "2:1.5": beats = 2 x 4,000,000 + 1,500,000 =
    // 9,500,000 and num = 570,000,000,000,000. (2 x num + den) / (2 x den) rounds num / den =
    // 4,750,000 to the nearest microsecond, halves up, giving 4.75 s plus the offset.
    __int128 num = beats * 60000000, den = tempo.bpm_micro;
    __int128 t = tempo.offset_us + (2 * num + den) / (2 * den);
    // A slow tempo or a late bar can give a time that an int32_t of microseconds cannot hold; such
    // a time is refused rather than cut down.
    if (t > INT32_MAX) {
        why = "comes after 2147.483647 s";
        return false;
    }
    us = (int32_t)t;
    return true;
}

// Edits (insert, delete, change, swap two neighbours) that turn a into b.
static size_t edit_distance(std::string_view a, std::string_view b) {
    // d[i][j] is the distance between the first i characters of a and the first j of b; the first
    // row and column count pure inserts or deletes.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); i++) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); j++) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        for (size_t j = 1; j <= b.size(); j++) {
            size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two neighbouring characters written in the other order count as one edit, not two:
            // "twril" to "twirl" is 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// Names over 64 characters get no suggestion, which also bounds the table size. The nearest name
// wins, the earlier one in list order on a tie, and only if it is close enough; otherwise the
// result is empty.
std::string tl_suggest(std::string_view name, const std::vector<std::string> &names) {
    if (name.size() > 64) return "";
    std::string best;
    size_t best_d = SIZE_MAX;
    for (const std::string &n : names) {
        size_t d = edit_distance(name, n);
        if (d < best_d) best_d = d, best = n;
    }
    // One slip in a short name, two in a longer one.
    size_t allowed = name.size() < 5 ? 1 : 2;
    // For example "fdae" (4 characters) allows 1 edit, so "fade" at distance 1 is offered; a
    // 6-character name allows 2.
    return best_d <= allowed ? best : "";
}

// ---- parser ----

namespace {

// Words are split on spaces and tabs only. A '#' ends the line only where a word would start, so
// "a#b" stays one word. An empty or comment-only line gives no words.
std::vector<std::string_view> split(std::string_view line) {
    std::vector<std::string_view> t;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
        if (i >= line.size() || line[i] == '#') break;
        size_t b = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') i++;
        t.push_back(line.substr(b, i - b));
    }
    return t;
}

// Letters and '_' may stand anywhere, digits only after the first character, 1 to 64 characters in
// all: "x2" passes, "2x" does not.
bool valid_name(std::string_view s) {
    if (s.empty() || s.size() > 64) return false;
    for (size_t i = 0; i < s.size(); i++) {
        char c = s[i];
        bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!alpha && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

// Field names in declaration order, joined by single spaces, for the usage part of messages.
std::string field_list(const FxParamType *type) {
    std::string s;
    for (int i = 0; i < type->count; i++) s += (i ? " " : "") + std::string(type->fields[i].name);
    return s;
}

// A named params block. effect lets a record compare parameter types, index is its position in
// tl.blocks (an index because tl.blocks still grows), and line serves "defined twice" messages.
struct NamedBlock {
    const FxEntry *effect; // the effect it was declared for
    size_t index;
    int line;
};

// The statements besides records, for messages and suggestions.
const char *const STATEMENTS[] = {"length", "picture", "text",  "params", "layer",
                                  "music",  "frame",   "tempo", "fade",   "track"};

// statement() handles one line at a time. Every mistake goes into errors with its line, and
// reading goes on. Blocks are referred to by index while parsing; finish() turns those indices
// into pointers once tl.blocks stops growing.
struct Parser {
    const std::string &path;
    TlTimeline &tl;
    int line = 0;
    int length_line = 0;
    std::map<std::string, NamedBlock, std::less<>> named;
    // Parallel to tl.layers: record_block[l][r] belongs to record r of layer l, and is SIZE_MAX
    // for an effect without parameters.
    std::vector<std::vector<size_t>> record_block; // index into tl.blocks, or SIZE_MAX
    // Gives finish() a line to blame for a slot that has no built-in picture.
    int slot_line[SLOT_COUNT] = {};                // first record line naming each slot
    // Nonzero once a picture or text line has filled the slot; each slot takes one of them.
    int picture_line[PICTURE_SLOTS] = {};
    int tempo_line = 0;
    std::vector<std::pair<int, std::string>> errors; // line, message
    // drive_block[i] belongs to tl.track_set.drives[i]; add_block grows both together.
    std::vector<size_t> drive_block;                 // index into tl.blocks of each drive
    std::vector<TrackDrive> pending;                 // drives of the block being filled
    std::string_view raw;                            // the line being read, as written

    // Always returns false, so callers can write `return fail(...)` or `ok = fail(...)`. The
    // message carries the current line, which finish() sets by hand before it fails.
    bool fail(const std::string &what) {
        errors.emplace_back(line, path + ":" + std::to_string(line) + ": " + what);
        return false;
    }

    static std::string usage(const FxEntry *fx) {
        return std::string(fx->name) + " (" + fx->params->name + ": " + field_list(fx->params) +
               ")";
    }

    // Applies name=value tokens to `block`, which holds the values they change;
    // each field at most once. Every field that does not exist is named in one
    // message; each value that does not parse gets its own.
    bool fields(const FxEntry *fx, const std::vector<std::string_view> &tok, size_t first,
                TlBlock &block, uint64_t &written) {
        // Bit k of written marks field k as named. A bit already set on entry would make that
        // field count as given twice.
        const FxParamType *type = fx->params;
        bool ok = true;
        std::vector<std::string> unknown;
        // pending is cleared here, so it holds only this call's drives. add_block must follow
        // before the next fields() call, or they are lost.
        pending.clear();
        for (size_t i = first; i < tok.size(); i++) {
            size_t eq = tok[i].find('=');
            // A token without '=' is reported and skipped, and the tokens after it are still read.
            if (eq == std::string_view::npos) {
                ok = fail("expected field=value, got " + q_quote(tok[i]));
                continue;
            }
            std::string_view name = tok[i].substr(0, eq), value = tok[i].substr(eq + 1);
            const FxField *f = fx_field(type, name);
            if (!f) {
                std::vector<std::string> names;
                names.reserve(type->count);
                for (int k = 0; k < type->count; k++) names.push_back(type->fields[k].name);
                std::string near = tl_suggest(name, names);
                unknown.push_back(q_quote(name) +
                                  (near.empty() ? "" : " (did you mean `" + near + "`?)"));
                continue;
            }
            // The bit is the field's position in the type's field array; the third field, for
            // example, sets bit 4.
            uint64_t bit = uint64_t(1) << (f - type->fields);
            if (written & bit) {
                ok = fail(std::string("parameter ") + f->name + " given twice");
                continue;
            }
            written |= bit;
            // A value starting with '~' names a track. drive() runs before ok is combined, so a
            // track mistake is reported even after an earlier one.
            if (value.substr(0, 1) == "~") {
                // The block keeps its value there; the track writes it each frame.
                ok = drive(*f, value.substr(1),
                           std::string("parameter ") + f->name + " of " + fx->name) &&
                     ok;
            } else if (!fx_set_field(*f, value, &block)) {
                std::string what = std::string("parameter ") + f->name + " of " + fx->name;
                ok = fail(f->is_float ? q_decimal_error(what, value)
                                      : q_whole_error(what, value, f->min, f->max));
            }
        }
        if (unknown.size() == 1) {
            // One unknown field keeps its suggestion at the end of the message.
            std::string u = unknown[0], near;
            // With a suggestion, u ends in " (did you mean `x`?)". at + 2 skips " (" and the
            // length drops the closing ")", giving "; did you mean `x`?". Without one, at is npos
            // and substr(0, at) keeps the whole name.
            size_t at = u.find(" (did you mean ");
            if (at != std::string::npos) near = "; " + u.substr(at + 2, u.size() - at - 3);
            ok = fail("unknown parameter " + u.substr(0, at) + " of " + usage(fx) + near);
        } else if (!unknown.empty()) {
            std::string list;
            for (const std::string &u : unknown) list += (list.empty() ? "" : ", ") + u;
            ok = fail("unknown parameters " + list + " of " + usage(fx));
        }
        return ok;
    }

    // A new block, and the drives of its fields that the last fields() read.
    size_t add_block(const TlBlock &block, TlBlockInfo info) {
        // Blocks and their info stay parallel. Each pending drive is tied to this block by index,
        // because the block's address can still change as tl.blocks grows.
        tl.blocks.push_back(block);
        tl.block_info.push_back(std::move(info));
        for (const TrackDrive &d : pending) {
            tl.track_set.drives.push_back(d);
            drive_block.push_back(tl.blocks.size() - 1);
        }
        pending.clear();
        return tl.blocks.size() - 1;
    }

    // Field f of the block being filled follows track `name`.
    bool drive(const FxField &f, std::string_view name, const std::string &what) {
        // Only tracks defined on earlier lines are found, so a track line must come before its
        // first use.
        const std::vector<std::string> &names = tl.track_set.names;
        auto it = std::find(names.begin(), names.end(), name);
        if (it == names.end()) {
            std::string near = tl_suggest(name, names);
            return fail(what + ": track " + q_quote(name) +
                        " is not defined (define it before use)" +
                        (near.empty() ? "" : "; did you mean `" + near + "`?"));
        }
        int32_t track = (int32_t)(it - names.begin());
        std::string why;
        // The keys must fit the field; only then is the drive queued for the next add_block.
        if (!tl_track_fits(tl.track_set.tracks[(size_t)track], f, why))
            return fail(what + ": track " + *it + " " + why);
        pending.push_back(tl_track_drive(f, track));
        return true;
    }

    // A track line needs at least a name and one TIME VALUE pair. The keys are read from word 2
    // on, with times parsed against the tempo known so far.
    bool track(const std::vector<std::string_view> &tok) {
        if (tok.size() < 4) return fail("expected: track NAME TIME VALUE [MODE] ...");
        if (!valid_name(tok[1]))
            return fail("track name " + q_quote(tok[1]) +
                        " must be letters, digits and _ (not starting with a digit)");
        for (const TlTrack &t : tl.tracks)
            if (t.name == tok[1])
                return fail("track " + q_quote(tok[1]) + " defined twice (first on line " +
                            std::to_string(t.line) + ")");
        Track keys;
        std::string why;
        auto time_of = [this](std::string_view s, int32_t &us, std::string &w) {
            return tl_parse_time(s, tl.tempo, us, w);
        };
        if (!tl_track_keys(tok, 2, time_of, keys, why))
            return fail("track " + std::string(tok[1]) + ", " + why);
        // The words from 2 on are rejoined with single spaces for printing back. The tracks, the
        // key sets and the names grow together, so a track's index in names is its index in
        // tracks.
        std::string text;
        for (size_t i = 2; i < tok.size(); i++) text += (i > 2 ? " " : "") + std::string(tok[i]);
        tl.tracks.push_back(TlTrack{std::string(tok[1]), line, text});
        tl.track_set.tracks.push_back(std::move(keys));
        tl.track_set.names.emplace_back(tok[1]);
        return true;
    }

    // "none" gives -1, which later checks treat as no bitmap. Anything else must be a whole number
    // from 0 to SLOT_COUNT-1.
    bool slot(std::string_view s, char which, int32_t &out) {
        if (s == "none") {
            out = -1;
            return true;
        }
        int64_t n;
        if (!q_parse_whole(s, 0, SLOT_COUNT - 1, n))
            return fail(std::string("slot ") + which + " " + q_quote(s) +
                        " is not a slot (0 to 199, or none)");
        out = (int32_t)n;
        return true;
    }

    bool time(const char *what, std::string_view text, int32_t &us) {
        std::string why;
        if (!tl_parse_time(text, tl.tempo, us, why))
            return fail(std::string(what) + " " + q_quote(text) + " " + why);
        return true;
    }

    bool length(const std::vector<std::string_view> &tok) {
        if (length_line)
            return fail("length given twice (first on line " + std::to_string(length_line) + ")");
        if (tok.size() != 2) return fail("expected: length SECONDS");
        length_line = line; // a length that does not parse is not missing as well
        if (!time("length", tok[1], tl.length_us)) return false;
        tl.length_text = tok[1];
        return true;
    }

    // Shared by music and frame. The line number doubles as the "given already" mark, since it
    // stays 0 until a line is read.
    bool file_line(const std::vector<std::string_view> &tok, TlFile &f, const char *usage) {
        if (f.line)
            return fail(std::string(tok[0]) + " given twice (first on line " +
                        std::to_string(f.line) + ")");
        if (tok.size() != 2) return fail(std::string("expected: ") + usage);
        f.file = tok[1];
        f.line = line;
        return true;
    }

    bool tempo(const std::vector<std::string_view> &tok) {
        if (tempo_line)
            return fail("tempo given twice (first on line " + std::to_string(tempo_line) + ")");
        // tempo_line is set only after success, so a mistaken tempo line can be followed by
        // another without a "given twice" message.
        if (tok.size() != 2 && tok.size() != 3) return fail("expected: tempo BPM [OFFSET]");
        std::string why;
        if (!tl_parse_tempo(tok[1], tok.size() == 3 ? tok[2] : "", tl.tempo, why))
            return fail("tempo " + q_quote(tok[1]) +
                        (tok.size() == 3 ? " " + q_quote(tok[2]) : "") + ": " + why);
        tl.tempo.text =
            tok.size() == 3 ? std::string(tok[1]) + " " + std::string(tok[2]) : std::string(tok[1]);
        tempo_line = line;
        return true;
    }

    bool fade(const std::vector<std::string_view> &tok) {
        if (tl.fade.line)
            return fail("fade given twice (first on line " + std::to_string(tl.fade.line) + ")");
        if (tok.size() != 3) return fail("expected: fade IN OUT (seconds)");
        // k = 1 reads IN into in_us and k = 2 reads OUT into out_us; the first failure ends the
        // statement. Whether either exceeds the length is checked in finish(), once the length is
        // known.
        for (int k = 1; k < 3; k++)
            if (!q_parse_seconds(tok[k], k == 1 ? tl.fade.in_us : tl.fade.out_us))
                return fail(q_seconds_error(k == 1 ? "fade in" : "fade out", tok[k]));
        tl.fade.text = std::string(tok[1]) + " " + std::string(tok[2]);
        tl.fade.line = line;
        return true;
    }

    bool picture(const std::vector<std::string_view> &tok) {
        // A fourth word is accepted only when it is "dither"; any other word count is a usage
        // mistake.
        bool dither = tok.size() == 4 && tok[3] == "dither";
        if (tok.size() != 3 && !dither) return fail("expected: picture SLOT FILE [dither]");
        int64_t n;
        if (!q_parse_whole(tok[1], 0, PICTURE_SLOTS - 1, n))
            return fail("picture slot " + q_quote(tok[1]) + " is not a picture slot (0 to 183)");
        // A slot takes one picture or text line, whichever comes first.
        if (picture_line[n])
            return fail("slot " + std::to_string(n) + " has a picture already (line " +
                        std::to_string(picture_line[n]) + ")");
        picture_line[n] = line;
        tl.pictures.push_back(TlPicture{(int32_t)n, std::string(tok[2]), line, dither});
        return true;
    }

    // The raw line is passed rather than the words, so tl_text_parse sees the spacing as written.
    bool text() {
        TlText t;
        t.slot = -1;
        std::string why;
        if (!tl_text_parse(raw, t, why)) {
            // Its slot still holds words: the records reading it get no second mistake.
            if (t.slot >= 0 && !picture_line[t.slot]) picture_line[t.slot] = line;
            return fail(why);
        }
        if (picture_line[t.slot])
            return fail("slot " + std::to_string(t.slot) + " has a picture already (line " +
                        std::to_string(picture_line[t.slot]) + ")");
        picture_line[t.slot] = line;
        t.line = line;
        tl.texts.push_back(std::move(t));
        return true;
    }

    // A block may name any of its fields; the others keep their defaults.
    bool params(const std::vector<std::string_view> &tok) {
        if (tok.size() < 3) return fail("expected: params NAME EFFECT [field=value ...]");
        if (!valid_name(tok[1]))
            return fail("block name " + q_quote(tok[1]) +
                        " must be letters, digits and _ (not starting with a digit)");
        auto old = named.find(tok[1]);
        if (old != named.end())
            return fail("block " + q_quote(tok[1]) + " defined twice (first on line " +
                        std::to_string(old->second.line) + ")");
        // The effect is looked up in the registry. An effect without a parameter type cannot have
        // a block.
        const FxEntry *fx = fx_find(tok[2]);
        if (!fx) return unknown_effect(tok[2], false);
        if (!fx->params) return fail(std::string(fx->name) + " takes no parameters");
        TlBlock block{};
        fx_default_block(fx->params, &block);
        TlBlockInfo info{std::string(tok[1]), -1, 0};
        bool ok = fields(fx, tok, 3, block, info.written);
        // Defined even with a mistake in a field, so that its uses are not mistakes too.
        named.emplace(tok[1], NamedBlock{fx, add_block(block, info), line});
        return ok;
    }

    bool layer(const std::vector<std::string_view> &tok) {
        if (tok.size() != 1) return fail("expected: layer (alone on its line)");
        // Each layer line opens a new layer with its parallel lists of lines, times and blocks;
        // records go into the last one opened.
        if (tl.layers.size() >= MAX_LAYERS)
            return fail("too many layers (at most " + std::to_string(MAX_LAYERS) + ")");
        tl.layers.emplace_back();
        tl.lines.emplace_back();
        tl.times.emplace_back();
        record_block.emplace_back();
        return true;
    }

    // The block of a record: its effect's defaults, a named block as it is
    // (@NAME), or a copy of one (@NAME field=value ...), changed by the fields
    // the record names.
    bool record_params(const FxEntry *fx, const std::vector<std::string_view> &tok, size_t &block) {
        // Words 0 to 5 are EFFECT START END A B C, so a block reference or fields begin at word 6.
        size_t first = 6;
        TlBlock values{};
        TlBlockInfo info;
        if (tok.size() > 6 && tok[6].substr(0, 1) == "@") {
            std::string_view name = tok[6].substr(1);
            auto b = named.find(name);
            if (b == named.end())
                return fail("block " + q_quote(name) + " is not defined (define it before use)");
            // Blocks are matched by parameter type, not by effect: a block declared for one effect
            // serves any effect with the same type.
            if (b->second.effect->params != fx->params)
                return fail("block " + q_quote(name) + " holds " + b->second.effect->params->name +
                            ", " + fx->name + " needs " + fx->params->name);
            // @NAME alone shares the named block itself. The record gets its index, so every such
            // record sees the same values and drives.
            if (tok.size() == 7) {
                block = b->second.index;
                return true;
            }
            // With fields after @NAME, the record gets a copy that starts from the named block's
            // values. base records where the copy came from, for printing.
            values = tl.blocks[b->second.index];
            info.base = (int)b->second.index;
            first = 7;
        } else {
            fx_default_block(fx->params, &values);
        }
        // After the optional @NAME every word must be field=value; a second @ word, or one placed
        // after fields, is refused.
        for (size_t i = first; i < tok.size(); i++)
            if (tok[i].substr(0, 1) == "@")
                return fail("a record names at most one block, @BLOCK first, then field=value "
                            "parameters");
        if (!fields(fx, tok, first, values, info.written)) return false;
        // A copy keeps the tracks of the fields the record does not change.
        for (size_t d = 0; info.base >= 0 && d < drive_block.size(); d++) {
            const TrackDrive &drive = tl.track_set.drives[d];
            if (drive_block[d] != (size_t)info.base) continue;
            const FxField *f = fx->params->fields;
            while (f->offset != drive.offset) f++;
            if (!(info.written >> (f - fx->params->fields) & 1)) pending.push_back(drive);
        }
        block = add_block(values, info);
        return true;
    }

    bool record(const FxEntry *fx, const std::vector<std::string_view> &tok) {
        if (tl.layers.empty()) return fail("record before the first layer line");
        // Too few words: slots are missing, or a field stands where a slot belongs.
        size_t given = 1;
        while (given < tok.size() && given < 6 && tok[given].find('=') == std::string_view::npos &&
               tok[given].substr(0, 1) != "@")
            given++;
        if (given < 6)
            return fail("a record is `EFFECT START END A B C [field=value ...]`, with none for a "
                        "bitmap the effect does not use; this one has " +
                        std::to_string(given - 1) + " of the five words after " + fx->name);
        Stage s{0, 0, 0, fx->init, fx->render, fx->done, -1, -1, -1, nullptr, nullptr};
        // Both times are parsed even when the first fails, so each gets its own message.
        bool ok = time("start", tok[1], s.start_us);
        ok = time("end", tok[2], s.end_us) && ok;
        std::vector<Stage> &layer = tl.layers.back();
        // A layer's records must be in time order. They may touch but not overlap: a record may
        // start exactly where the previous one ends.
        if (ok && s.end_us <= s.start_us)
            ok = fail("record ends at " + q_format_seconds(s.end_us) +
                      " s, not after its start at " + q_format_seconds(s.start_us) + " s");
        else if (ok && !layer.empty() && s.start_us < layer.back().end_us)
            ok = fail("record starts at " + q_format_seconds(s.start_us) +
                      " s, before the previous record of its layer ends (" +
                      q_format_seconds(layer.back().end_us) + " s)");
        // All three slots are parsed before any is judged. The needs and palette checks run only
        // when all three are valid.
        bool slots_ok = slot(tok[3], 'A', s.slot_a);
        slots_ok = slot(tok[4], 'B', s.slot_b) && slots_ok;
        slots_ok = slot(tok[5], 'C', s.slot_c) && slots_ok;
        ok = ok && slots_ok;
        const int32_t slots[3] = {s.slot_a, s.slot_b, s.slot_c};
        for (int k = 0; k < 3 && slots_ok; k++) {
            // Bit k of fx_needs and of fx->palette stands for bitmap A, B or C. A slot_catalogue
            // depth of 18 is reported as direct colour, which a palette bitmap cannot be.
            if ((fx_needs(fx) & (1u << k)) && slots[k] == -1)
                ok = fail(std::string(fx->name) + " needs bitmap " + "ABC"[k] + ", not none");
            else if ((fx->palette & (1u << k)) && slots[k] != -1 &&
                     slot_catalogue[slots[k]].depth == 18)
                ok = fail(std::string(fx->name) + " needs a palette bitmap in " + "ABC"[k] +
                          "; slot " + std::to_string(slots[k]) + " is direct colour");
            if (slots[k] != -1 && !slot_line[slots[k]]) slot_line[slots[k]] = line;
        }
        size_t block = SIZE_MAX;
        if (!fx->params) {
            if (tok.size() > 6) ok = fail(std::string(fx->name) + " takes no parameters");
        } else {
            ok = record_params(fx, tok, block) && ok;
        }
        // A record with any mistake is not stored, so the layer, tl.lines, tl.times and
        // record_block keep the same lengths.
        if (!ok) return false;
        layer.push_back(s);
        tl.lines.back().push_back(line);
        tl.times.back().push_back(std::string(tok[1]) + " " + std::string(tok[2]));
        record_block.back().push_back(block);
        return true;
    }

    bool unknown_effect(std::string_view name, bool statement) {
        std::vector<std::string> names;
        // Statement keywords are offered only when the word stood where a statement begins; after
        // params only effect names fit.
        if (statement) names.assign(std::begin(STATEMENTS), std::end(STATEMENTS));
        for (int i = 0; i < fx_registry_count; i++) names.push_back(fx_registry[i]->name);
        std::string near = tl_suggest(name, names);
        return fail("unknown effect " + q_quote(name) +
                    (statement ? " (statements are length, picture, text, params, layer, "
                                 "music, frame, tempo, fade, track or a record)"
                               : "") +
                    (near.empty() ? "" : "; did you mean `" + near + "`?"));
    }

    bool statement(const std::vector<std::string_view> &tok) {
        // Keywords are tried before effect names, so an effect with a keyword's name could never
        // be reached as a record.
        if (tok[0] == "length") return length(tok);
        if (tok[0] == "picture") return picture(tok);
        if (tok[0] == "params") return params(tok);
        if (tok[0] == "layer") return layer(tok);
        if (tok[0] == "music") return file_line(tok, tl.music, "music FILE");
        if (tok[0] == "frame") return file_line(tok, tl.frame, "frame FILE (or none)");
        if (tok[0] == "tempo") return tempo(tok);
        if (tok[0] == "fade") return fade(tok);
        if (tok[0] == "track") return track(tok);
        if (tok[0] == "text") return text();
        if (const FxEntry *fx = fx_find(tok[0])) return record(fx, tok);
        return unknown_effect(tok[0], true);
    }

    // Runs once after the last line, unless reading stopped at the error limit. Its messages carry
    // the line they concern, set by hand, and tl_parse sorts them into place.
    void finish() {
        if (!length_line) fail("the timeline has no length line");
        if (length_line && tl.fade.line &&
            (tl.fade.in_us > tl.length_us || tl.fade.out_us > tl.length_us)) {
            line = tl.fade.line;
            fail("a fade is at most the show's length (" + q_format_seconds(tl.length_us) +
                 " s) each way");
        }
        for (int n = 0; n < PICTURE_SLOTS; n++) {
            // Only slots below PICTURE_SLOTS are checked. A slot that records name, with neither a
            // picture or text line nor a built-in file, is reported at the first record naming it.
            if (slot_line[n] && !picture_line[n] && !slot_catalogue[n].file) {
                line = slot_line[n];
                fail("slot " + std::to_string(n) +
                     " has no built-in picture; give it one with a picture line");
            }
        }
        // tl.blocks no longer grows, so pointers into it hold from here on while tl is unchanged.
        // Each layer then gets its closing marker, with start -1.
        for (size_t l = 0; l < tl.layers.size(); l++) {
            for (size_t r = 0; r < tl.layers[l].size(); r++)
                if (record_block[l][r] != SIZE_MAX)
                    tl.layers[l][r].params = &tl.blocks[record_block[l][r]];
            tl.layers[l].push_back(
                Stage{-1, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr});
        }
        for (size_t i = 0; i < tl.track_set.drives.size(); i++)
            tl.track_set.drives[i].block = &tl.blocks[drive_block[i]];
    }
};

} // namespace

// Every part of out is reset first, so a second read does not mix with an earlier one. Returns
// true only with no mistakes; otherwise error holds up to TL_MAX_ERRORS messages in line order,
// one per line.
bool tl_parse(std::string_view text, const std::string &path, TlTimeline &out, std::string &error) {
    out.path = path;
    out.length_us = 0;
    out.layers.clear();
    out.lines.clear();
    out.pictures.clear();
    out.blocks.clear();
    out.block_info.clear();
    out.music = {};
    out.frame = {};
    out.tempo = {};
    out.fade = {};
    out.tracks.clear();
    out.texts.clear();
    out.track_set = {};
    out.length_text.clear();
    out.times.clear();
    // The positional initializer follows Parser's member order: path, tl, line, length_line, then
    // empty maps, lists and tables.
    Parser p{path, out, 0, 0, {}, {}, {}, {}, 0, {}, {}, {}, {}};
    // A byte-order mark some editors write at the start of a UTF-8 file.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    size_t pos = 0;
    // Reading stops once more than TL_MAX_ERRORS mistakes are recorded; the one extra tells the
    // code below that mistakes were cut off.
    while (pos < text.size() && p.errors.size() <= TL_MAX_ERRORS) {
        size_t nl = text.find('\n', pos);
        // Without a final newline, the last piece runs to the end of the text.
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? nl : nl - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        p.line++;
        // A CR before the newline (Windows line ends) is dropped so it never ends up in a word.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::vector<std::string_view> tok = split(line);
        p.raw = line;
        if (!tok.empty()) p.statement(tok);
    }
    if (p.line == 0) p.line = 1;
    bool stopped = p.errors.size() > TL_MAX_ERRORS;
    if (!stopped) p.finish();
    if (p.errors.empty()) return true;
    // finish() adds messages for earlier lines after later ones. The stable sort puts all of them
    // in line order and keeps those on one line in the order found.
    std::stable_sort(p.errors.begin(), p.errors.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    error.clear();
    for (size_t i = 0; i < p.errors.size() && i < TL_MAX_ERRORS; i++)
        error += (i ? "\n" : "") + p.errors[i].second;
    // p.line is the last line read, where reading stopped.
    if (stopped)
        error += "\n" + path + ":" + std::to_string(p.line) +
                 ": more mistakes follow; stopped after " + std::to_string(TL_MAX_ERRORS);
    return false;
}

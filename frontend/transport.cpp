// transport.cpp: the editing keys of a live show and the frame a clock
// reading shows, on top of exact seeking.
#include "transport.h"

#include "engine/fx_registry.h"
#include "overlay.h"
#include "seek.h"
#include "engine/show.h"
#include "engine/stage.h"
#include "engine/timeline.h"
#include "engine/track.h"
#include "platform/q_text.h"
#include "platform/q_num.h"

#include <SDL.h>
#include <cstring>

namespace {

// A layer a number key stands for: 0-9, minus for 10; -1 for other keys.
int layer_of_key(int32_t sym) {
    // SDLK_0 to SDLK_9 are consecutive codes, so key 3 gives layer 3.
    if (sym >= SDLK_0 && sym <= SDLK_9) return sym - SDLK_0;
    return sym == SDLK_MINUS ? 10 : -1;
}

// `shown_t` and `drawn` are set before the hook runs, so the hook and later steps see the frame
// being drawn.
void draw(Transport &tr, int32_t t) {
    tr.shown_t = t;
    tr.drawn = true;
    tr.draw(t);
}

// One frame of the fixed grid back or ahead of the frame shown.
void step(Transport &tr, int dir) {
    // Ahead counts the grid frames before shown_t + 1, back the frames before shown_t less one;
    // `show_time_at` turns that index back into a show time.
    int64_t k = dir > 0 ? seek_frames_before(q_add(tr.shown_t, 1), tr.fps)
                        : seek_frames_before(tr.shown_t, tr.fps) - 1;
    if (k < 0) k = 0;
    int32_t t = show_time_at(k, tr.fps);
    // A step that would land at or past the show's length does nothing.
    if (t >= show_length_us) return;
    tr_jump(tr, t);
}

} // namespace

// Example: with a show of 5000000 µs, 7000000 clamps to 4999999; an empty show clamps everything
// to 0.
int32_t tr_clamp(int64_t t) {
    if (t < 0) return 0;
    if (t >= show_length_us) return show_length_us > 0 ? show_length_us - 1 : 0;
    return (int32_t)t;
}

// The seek comes first so the frame drawn is the exact state at t; `moved` comes last so the clock
// and sound restart from the frame on screen.
void tr_jump(Transport &tr, int64_t to) {
    int32_t t = tr_clamp(to);
    seek_to(t);
    draw(tr, t);
    tr.moved(t);
}

void tr_set_paused(Transport &tr, bool paused) {
    // Setting the state it already has calls no hooks.
    if (paused == tr.paused) return;
    tr.paused = paused;
    if (paused) {
        tr.pause_sound(true);
        // Paused before any frame: show the one at the start.
        if (!tr.drawn) tr_jump(tr, tr.shown_t);
    } else {
        // The clock is moved to the shown frame before the sound resumes, so the two restart
        // together from it.
        tr.moved(tr.shown_t);
        tr.pause_sound(false);
    }
}

bool tr_key(Transport &tr, int32_t sym, bool shift) {
    int layer = layer_of_key(sym);
    if (layer >= 0) {
        // Shift on the soloed layer clears the solo to -1; without Shift the layer's bit in
        // `muted` flips, so minus toggles bit 10.
        if (shift)
            tr.solo = tr.solo == layer ? -1 : layer;
        else
            tr.muted ^= 1ull << layer;
        if (tr.paused) tr_jump(tr, tr.shown_t); // the frame shown with the new choice
        return true;
    }
    switch (sym) {
    case SDLK_p:
        tr_set_paused(tr, !tr.paused);
        break;
    case SDLK_LEFT:
        // Widened to int64 so a seek before 0 or past the end reaches `tr_clamp` without wrapping.
        tr_jump(tr, (int64_t)tr.shown_t - 1000000);
        break;
    case SDLK_RIGHT:
        tr_jump(tr, (int64_t)tr.shown_t + 1000000);
        break;
    case SDLK_PAGEUP:
        tr_jump(tr, (int64_t)tr.shown_t - 10000000);
        break;
    case SDLK_PAGEDOWN:
        tr_jump(tr, (int64_t)tr.shown_t + 10000000);
        break;
    case SDLK_HOME:
        tr_jump(tr, 0);
        break;
    case SDLK_COMMA:
        // Frame steps act only while paused.
        if (tr.paused) step(tr, -1);
        break;
    case SDLK_PERIOD:
        if (tr.paused) step(tr, 1);
        break;
    case SDLK_LEFTBRACKET:
        // The marks are taken in any order; `tr_play` uses the loop only when loop_b is after
        // loop_a.
        tr.loop_a = tr.shown_t;
        break;
    case SDLK_RIGHTBRACKET:
        tr.loop_b = tr.shown_t;
        break;
    case SDLK_l:
        tr.looping = !tr.looping;
        break;
    case SDLK_TAB:
        tr.panel = !tr.panel;
        break;
    default:
        return false;
    }
    return true;
}

bool tr_play(Transport &tr, int32_t t) {
    // Example: a = 2 s and b = 5 s with looping on; t = 5.01 s jumps back to 2 s.
    bool loop_ready = tr.looping && tr.loop_a >= 0 && tr.loop_b > tr.loop_a;
    if (loop_ready && t >= tr.loop_b) {
        tr_jump(tr, tr.loop_a);
    } else if (t >= show_length_us) {
        if (!loop_ready) return false;
        tr_jump(tr, tr.loop_a);
    } else {
        draw(tr, t);
    }
    return true;
}

uint64_t tr_hidden(const Transport &tr) {
    // A solo hides every other layer and ignores `muted`: solo 2 gives every bit set except bit 2.
    if (tr.solo >= 0) return ~(1ull << tr.solo);
    return tr.muted;
}

void tr_panel(const Transport &tr, OverlayInfo &in) {
    in.panel = tr.panel;
    in.t = tr.shown_t;
    in.length_us = show_length_us;
    in.paused = tr.paused;
    in.looping = tr.looping;
    in.loop_a = tr.loop_a;
    in.loop_b = tr.loop_b;
    in.layers.clear();
    in.driven.clear();
    uint64_t hidden = tr_hidden(tr);
    // Stageline ends with a null entry.
    for (int l = 0; Stageline[l]; l++) {
        const Stage *r = Stageline[l];
        OverlayLayer ly{};
        ly.muted = tr.muted >> l & 1;
        ly.soloed = tr.solo == l;
        ly.hidden = hidden >> l & 1;
        // A stage whose init_us is -1 gets only its mute, solo and hidden flags.
        if (r->init_us != -1) {
            const FxEntry *e = fx_find_ops(r->init, r->render, r->done);
            ly.effect = e ? e->name : "?";
            ly.slot_a = r->slot_a, ly.slot_b = r->slot_b, ly.slot_c = r->slot_c;
            ly.start_us = r->start_us, ly.end_us = r->end_us;
            // The record's index is its offset from the layer's first record; both levels of
            // `lines` are bounds-checked before it is used.
            const size_t index = (size_t)(r - timeline_layer(l));
            if (tr.lines && (size_t)l < tr.lines->size() && index < (*tr.lines)[(size_t)l].size())
                ly.line = (*tr.lines)[(size_t)l][index];
            int32_t span = q_sub(r->end_us, r->start_us);
            // Example: start 2 s, end 6 s, shown 3 s gives 0.25; before the start or with no span
            // the value is -1.
            ly.progress = tr.shown_t < r->start_us || span <= 0
                              ? -1.0f
                              : (float)((double)(tr.shown_t - r->start_us) / span);
            // What the record reads now: the values the last frame wrote.
            for (const TrackDrive *d : track_drives_of(track_installed(), r->params)) {
                const FxField *f = nullptr;
                // The drive's field is found in the effect's table by its offset; a drive with no
                // matching field is left out.
                for (int k = 0; e && e->params && k < e->params->count; k++)
                    if (e->params->fields[k].offset == d->offset) f = &e->params->fields[k];
                if (!f) continue;
                const char *at = (const char *)r->params + d->offset;
                float fv;
                int32_t iv;
                // The same 4 bytes are copied both as a float and as an int, and `is_float` picks
                // which one is printed, e.g. "2 x_start=40 (sway)".
                memcpy(&fv, at, 4);
                memcpy(&iv, at, 4);
                in.driven.push_back(std::to_string(l) + " " + f->name + "=" +
                                    (d->is_float ? q_format_decimal(fv) : std::to_string(iv)) +
                                    " (" + track_installed()->names[(size_t)d->track] + ")");
            }
        }
        in.layers.push_back(ly);
    }
}

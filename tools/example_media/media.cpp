// media.cpp: the garden example's pictures and frame picture, and the music of
// the garden and pulse examples, both at 120 beats a minute.
#include "media.h"

#include "canvas.h"
#include "lettering.h"
#include "noise.h"
#include "png_file.h"
#include "synth.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr float TAU = 6.2831853f;

// ---- pictures ----

// A meadow seen from above: flowing greens with golden flecks, tiling seamlessly.
Picture meadow() {
    Canvas c(128, 128);
    const Gradient g{{0.0f, rgb(0x021008)},
                     {0.35f, rgb(0x0A4020)},
                     {0.6f, rgb(0x2A8A3A)},
                     {0.8f, rgb(0x9AD05A)},
                     {1.0f, rgb(0xF0F0A0)}};
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++) {
            float fx = (float)x / 16, fy = (float)y / 16;
            float warp = tile_fbm(fx, fy, 8, 3, 11) * 4;
            float n = tile_fbm(fx + warp, fy + warp * 0.5f, 8, 4, 12);
            float fleck = tile_noise(fx * 4, fy * 4, 32, 13);
            V3 col = gradient(g, clamp01(n * 1.4f - 0.2f));
            c.at(x, y) = col + rgb(0xFFC040) * smooth(0.78f, 0.9f, fleck);
        }
    return quantize(c);
}

// Stained glass: cells of violet, rose and blue glass between dark leading.
Picture glass() {
    Canvas c(128, 128);
    const V3 panes[5] = {rgb(0x6020A0), rgb(0xC03080), rgb(0x2040C0), rgb(0xE08040), rgb(0x30A0B0)};
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++) {
            Cell k = tile_cells((float)x / 16, (float)y / 16, 8, 21);
            float lead = smooth(0.04f, 0.12f, k.f2 - k.f1);
            float shine = 0.55f + 0.45f * (1 - clamp01(k.f1 * 1.4f));
            c.at(x, y) = panes[k.id % 5] * (shine * lead);
        }
    return quantize(c);
}

// A flower seen from the front: rings of petals around a golden heart, on black.
Picture bloom() {
    Canvas c(256, 256);
    const Gradient petal{{0.0f, rgb(0xFFF0A0)},
                         {0.2f, rgb(0xFF9030)},
                         {0.5f, rgb(0xE02060)},
                         {0.8f, rgb(0x701090)},
                         {1.0f, rgb(0x100420)}};
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            // The flower spans about 110 px, so that the warps show all of it in a frame.
            float dx = ((float)x + 0.5f - 128) / 60, dy = ((float)y + 0.5f - 128) / 60;
            float r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx);
            // Two rings of petals, the inner one turned half a petal.
            float outer = 0.62f + 0.28f * std::fabs(std::cos(a * 4));
            float inner = 0.34f + 0.16f * std::fabs(std::cos(a * 4 + TAU / 16));
            float in_outer = smooth(outer + 0.02f, outer - 0.02f, r);
            float in_inner = smooth(inner + 0.02f, inner - 0.02f, r);
            float vein = 0.8f + 0.2f * std::cos(a * 48) * smooth(0.1f, 0.3f, r);
            V3 col = gradient(petal, clamp01(r / outer)) * (in_outer * vein);
            col = mix(col, gradient(petal, clamp01(r / inner * 0.4f)), in_inner);
            c.at(x, y) = col + rgb(0xFFFFC0) * smooth(0.12f, 0.0f, r);
        }
    return quantize(c);
}

// The frame around the band: dusk over hedges, the band's place kept dark.
Canvas frame() {
    Canvas c(320, 200);
    const Gradient sky{{0.0f, rgb(0x080420)}, {0.5f, rgb(0x301850)}, {1.0f, rgb(0x804060)}};
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            float hedge = tile_fbm((float)x / 20, (float)y / 20, 16, 4, 31);
            V3 col = y < 100 ? gradient(sky, (float)y / 36) : rgb(0x041008) * 2.0f;
            if (y >= 150) col = mix(col, rgb(0x0C3018) * (0.5f + hedge), smooth(150, 170, y));
            c.at(x, y) = col;
        }
    Rng r(32);
    for (int k = 0; k < 60; k++) { // stars over the top edge
        int x = r.below(320), y = r.below(30);
        c.add(x, y, V3{1, 1, 0.9f} * r.range(0.3f, 1));
    }
    Look look;
    look.top = rgb(0xFFE0B0);
    look.bottom = rgb(0xFF8060);
    look.glow = rgb(0x602080);
    look.glow_px = 3;
    letter(c, "QUORVANE", 160, 8, 3, look);
    // The band (rows 36 to 163) is covered by the frame buffer; its edges get a thin line.
    for (int x = 0; x < 320; x++) {
        c.at(x, 35) = c.at(x, 164) = rgb(0x80C080);
        for (int y = 36; y < 164; y++) c.at(x, y) = {0, 0, 0};
    }
    return c;
}

// ---- PNG files ----

bool write_picture(const std::string &path, const Picture &p) {
    return png_file_write(path.c_str(), p.w, p.h, p.px.data(), p.pal.data());
}

bool write_rgb(const std::string &path, const Canvas &c) {
    std::vector<uint8_t> rgb;
    for (const V3 &v : c.p)
        for (float ch : {v.r, v.g, v.b}) rgb.push_back((uint8_t)std::lround(clamp01(ch) * 255));
    return png_file_write(path.c_str(), c.w, c.h, rgb.data());
}

// ---- music ----

constexpr double STEP = 0.125; // a sixteenth at 120 beats a minute; a bar is 2 s

using Chord = std::vector<int>; // element 0 is the bass root (MIDI)
const Chord Am{45, 57, 60, 64}, F{41, 57, 60, 65}, C{48, 55, 60, 64}, G{43, 55, 59, 62},
    Dm{38, 57, 62, 65}, E{40, 56, 59, 64};

void pad(Mix &m, const Chord &c, double t, double len, float vel, float open) {
    for (size_t k = 1; k < c.size(); k++) synth_note(m, INST_PAD, {t, len, (float)c[k], vel}, open);
}

// Pulse: 15 bars of a driving groove for the bars-and-beats example: two bars
// of kick and pad, the groove from bar 2, a break with a riser in bars 8 and 9,
// the drop on bar 10, and a last chord in bar 14.
void pulse_piece(Mix &m) {
    const Chord prog[4] = {Am, F, C, G};
    static const int acid[16] = {0, 0, 12, 0, 0, 7, 0, 12, 0, 0, 12, 3, 0, 7, 10, 12};
    for (int bar = 0; bar < 15; bar++) {
        const Chord &c = prog[bar % 4];
        double t0 = bar * 2.0;
        bool brk = bar == 8 || bar == 9, last = bar == 14;
        if (bar == 0 || bar == 2 || bar == 10 || last) synth_drum(m, DRUM_CRASH, t0, 0.6f);
        if (last) {
            synth_drum(m, DRUM_KICK, t0, 1.0f);
            pad(m, Am, t0, 1.8, 0.14f, 0.6f);
            synth_note(m, INST_SUB, {t0, 1.8, 33, 0.6f});
            continue;
        }
        pad(m, c, t0, 1.9, brk ? 0.14f : 0.09f, brk ? 0.3f + 0.2f * (bar - 8) : 0.5f);
        for (int s = 0; s < 16; s++) {
            double t = t0 + s * STEP;
            if (!brk && s % 4 == 0) synth_drum(m, DRUM_KICK, t, 0.95f);
            if (bar >= 2 && !brk) {
                if (s % 4 == 2) synth_drum(m, DRUM_OPENHAT, t, 0.25f);
                synth_drum(m, DRUM_HAT, t, s % 2 ? 0.12f : 0.2f);
                if (s == 4 || s == 12) synth_drum(m, DRUM_CLAP, t, 0.5f);
                float sweep = 0.25f + 0.06f * (float)(bar % 8);
                synth_note(m, INST_ACID, {t, STEP * 0.7, (float)(c[0] + acid[s]), 0.45f},
                           std::min(1.0f, sweep + (s % 3 == 0 ? 0.2f : 0.0f)));
            }
            if (bar >= 10 && s % 2 == 0) {
                static const int order[8] = {1, 2, 3, 2, 1, 3, 2, 3};
                synth_note(m, INST_PLUCK, {t, STEP, (float)(c[order[s / 2]] + 12), 0.14f});
            }
        }
        if (brk) synth_note(m, INST_BASS, {t0, 1.8, (float)c[0], 0.4f});
    }
    synth_riser(m, 16.0, 20.0, 0.45f);
}

// Garden: 16 bars at half time: bells over slow chords, a soft kick from bar
// 4, a bell melody from bar 8.
void garden_piece(Mix &m) {
    const Chord prog[4] = {F, C, Dm, E};
    static const int tune[16] = {2, -1, 1, 2, 0, -1, 1, -1, 1, -1, 2, 1, 0, -1, -1, -1};
    for (int bar = 0; bar < 16; bar++) {
        const Chord &c = prog[(bar / 2) % 4];
        double t0 = bar * 2.0;
        if (bar % 2 == 0) {
            pad(m, c, t0, 3.8, 0.12f, 0.3f);
            synth_note(m, INST_SUB, {t0, 3.8, (float)c[0], 0.45f});
        }
        if (bar % 4 == 0) synth_drum(m, DRUM_CRASH, t0, bar ? 0.35f : 0.2f);
        for (int s = 0; s < 16; s += 2) {
            static const int order[8] = {1, 2, 3, 2, 1, 3, 2, 3};
            synth_note(m, INST_BELL,
                       {t0 + s * STEP, STEP * 2, (float)(c[order[s / 2]] + 12), 0.11f});
        }
        if (bar >= 4 && bar < 15) {
            synth_drum(m, DRUM_KICK, t0, 0.7f);
            synth_drum(m, DRUM_SNARE, t0 + 1.0, 0.35f);
            synth_drum(m, DRUM_KICK, t0 + 1.5 + STEP, 0.4f);
            for (int s = 2; s < 16; s += 4) synth_drum(m, DRUM_HAT, t0 + s * STEP, 0.18f);
        }
        if (bar >= 8 && bar < 15) // the melody walks the chord's notes, with rests (-1)
            for (int k = 0; k < 8; k++) {
                int n = tune[(bar % 2) * 8 + k];
                if (n >= 0)
                    synth_note(m, INST_LEAD,
                               {t0 + k * 2 * STEP, STEP * 3, (float)(c[1 + n] + 12), 0.22f});
            }
    }
    synth_drum(m, DRUM_CRASH, 30.0, 0.3f);
}

bool write_music(const std::string &path, void (*piece)(Mix &), double seconds) {
    Mix m(0.0, seconds);
    piece(m);
    std::vector<float> x = synth_master(m);
    float top = 1e-9f;
    for (float v : x) top = std::max(top, std::fabs(v));
    // Peaks are rounded off a little below full scale; the last half second fades out.
    std::vector<short> pcm(x.size());
    const double fade = 0.5 * m.rate;
    for (size_t i = 0; i < x.size(); i++) {
        double v = std::tanh(x[i] / top * 1.2) / std::tanh(1.2) * 0.9;
        double left = (double)(x.size() - i);
        if (left < fade) v *= left / fade;
        pcm[i] = (short)std::lround(v * 32767);
    }
    SF_INFO info{};
    info.samplerate = m.rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        fprintf(stderr, "cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    bool ok = sf_writef_short(f, pcm.data(), (sf_count_t)pcm.size()) == (sf_count_t)pcm.size();
    if (!ok) fprintf(stderr, "cannot write %s: %s\n", path.c_str(), sf_strerror(f));
    return sf_close(f) == 0 && ok;
}

} // namespace

bool media_write(const char *dir) {
    std::string d = dir;
    if (mkdir(d.c_str(), 0777) != 0 && errno != EEXIST) {
        fprintf(stderr, "cannot create %s: %s\n", dir, strerror(errno));
        return false;
    }
    Canvas fr = frame();
    return write_picture(d + "/garden_meadow.png", meadow()) &&
           write_picture(d + "/garden_glass.png", glass()) &&
           write_picture(d + "/garden_bloom.png", bloom()) &&
           write_rgb(d + "/garden_frame.png", fr) &&
           write_music(d + "/garden.wav", garden_piece, 33.0) &&
           write_music(d + "/pulse.wav", pulse_piece, 31.0);
}

// music.cpp: the soundtrack, composed on a step grid and played by synth.cpp.
//
// A minor throughout. Sections follow the show: a free-timed countdown intro
// (0-24 s), the credits groove (25-45 s), the main theme with the long scroller
// and the rotozoomer (45-71 s), a half-time bell section with the particles
// (71-97 s), the acid part with the ripples and balls (97-135 s), an ambient
// flight (135-155 s), a finale that speeds up from 120 to about 170 beats a
// minute (155-180 s) and a closing chord (180-185 s). Bars start on odd seconds
// so every section from 25 s on begins on a downbeat.
#include "music.h"

#include "synth.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using Chord = std::vector<int>; // pad voicing; element 0 is the bass root (MIDI)

const Chord Am{45, 57, 60, 64}, F{41, 57, 60, 65}, C{48, 55, 60, 64}, G{43, 55, 59, 62},
    E{40, 56, 59, 64}, Dm{38, 57, 62, 65}, Em{40, 55, 59, 64}, Fmaj7{41, 57, 60, 64},
    Em7{40, 55, 59, 62}, Dm7{38, 57, 60, 65}, Cmaj7{36, 55, 59, 64}, Amaj{45, 57, 61, 64};

struct Step {
    int at, len, pitch;
};

// Main theme, 8 bars over Am F C G Am F C E.
const Step theme_a[] = {
    {0, 2, 69},   {2, 2, 72},   {4, 4, 76},   {8, 2, 74},   {10, 2, 72},  {12, 4, 74}, {16, 2, 72},
    {18, 2, 69},  {20, 4, 77},  {24, 4, 76},  {28, 4, 72},  {32, 2, 67},  {34, 2, 72}, {36, 4, 76},
    {40, 4, 79},  {44, 2, 76},  {46, 2, 74},  {48, 6, 74},  {54, 2, 71},  {56, 4, 67}, {60, 2, 71},
    {62, 2, 74},  {64, 2, 76},  {66, 4, 81},  {70, 2, 79},  {72, 4, 76},  {76, 4, 72}, {80, 2, 77},
    {82, 2, 76},  {84, 4, 72},  {88, 4, 69},  {92, 4, 72},  {96, 2, 76},  {98, 2, 79}, {100, 6, 84},
    {106, 2, 83}, {108, 4, 79}, {112, 4, 83}, {116, 2, 81}, {118, 2, 80}, {120, 8, 76}};
const Chord prog_a[8] = {Am, F, C, G, Am, F, C, E};

// Second theme, 8 bars over F G Em Am.
const Step theme_b[] = {{0, 4, 72},   {4, 2, 77},   {6, 2, 76},   {8, 4, 72},    {12, 4, 69},
                        {16, 4, 71},  {20, 2, 74},  {22, 2, 79},  {24, 6, 74},   {30, 2, 71},
                        {32, 4, 71},  {36, 2, 76},  {38, 2, 79},  {40, 4, 83},   {44, 4, 79},
                        {48, 6, 81},  {54, 2, 79},  {56, 4, 76},  {60, 4, 72},   {64, 2, 77},
                        {66, 2, 76},  {68, 2, 77},  {70, 2, 81},  {72, 8, 84},   {80, 2, 83},
                        {82, 2, 81},  {84, 4, 79},  {88, 4, 74},  {92, 4, 71},   {96, 4, 76},
                        {100, 4, 79}, {104, 4, 83}, {108, 4, 88}, {112, 12, 81}, {124, 4, 76}};
const Chord prog_b[4] = {F, G, Em, Am};

// Slow bell melody of the flight, 8 bars over Fmaj7 Em7 Dm7 Cmaj7.
const Step theme_flight[] = {{0, 8, 76},   {8, 4, 72},   {12, 4, 69}, {16, 8, 71},  {24, 8, 67},
                             {32, 8, 69},  {40, 4, 72},  {44, 4, 74}, {48, 16, 72}, {64, 8, 81},
                             {72, 4, 79},  {76, 4, 76},  {80, 8, 79}, {88, 8, 74},  {96, 8, 77},
                             {104, 8, 76}, {112, 16, 72}};
const Chord prog_flight[4] = {Fmaj7, Em7, Dm7, Cmaj7};

// Step grid of a section: step -> seconds.
struct Grid {
    std::function<double(double)> at;
};

Grid steady(double t0) {
    return {[t0](double s) { return t0 + s * 0.125; }};
}

// Steps that shorten geometrically so that `steps` steps starting at 0.125 s
// fill exactly `seconds`.
Grid accelerating(double t0, int steps, double seconds) {
    double lo = 0.9, hi = 1.0;
    for (int i = 0; i < 100; i++) {
        double r = (lo + hi) / 2, sum = 0.125 * (1 - std::pow(r, steps)) / (1 - r);
        (sum > seconds ? hi : lo) = r;
    }
    double r = (lo + hi) / 2;
    return {[t0, r](double s) { return t0 + 0.125 * (1 - std::pow(r, s)) / (1 - r); }};
}

struct Player {
    Mix &m;
    Grid g;
    void note(Instrument inst, double step, double len, int pitch, float vel, float param = 0.5f) {
        double t = g.at(step);
        synth_note(m, inst, {t, g.at(step + len) - t, (float)pitch, vel}, param);
    }
    void drum(Drum d, double step, float vel, float pitch = 45) {
        synth_drum(m, d, g.at(step), vel, pitch);
    }
    void melody(const Step *s, size_t n, double bar0, int transpose, Instrument inst, float vel,
                int from_bar = 0, int to_bar = 99) {
        for (size_t i = 0; i < n; i++) {
            int bar = s[i].at / 16;
            if (bar < from_bar || bar >= to_bar) continue;
            note(inst, bar0 * 16 + s[i].at, s[i].len * 0.9, s[i].pitch + transpose, vel);
        }
    }
    void pad(const Chord &c, double step, double len, float vel, float open = 0.5f) {
        for (size_t k = 1; k < c.size(); k++) note(INST_PAD, step, len, c[k], vel, open);
    }
    void arp(const Chord &c, double bar, float vel, Instrument inst = INST_PLUCK, int up = 12) {
        static const int order[16] = {1, 2, 3, 4, 5, 6, 4, 3, 2, 3, 4, 5, 6, 5, 4, 3};
        for (int s = 0; s < 16; s++) {
            int k = order[s], n = (int)c.size() - 1;
            int pitch = c[1 + (k - 1) % n] + up * ((k - 1) / n);
            note(inst, bar * 16 + s, 0.8, pitch, vel * (s % 4 == 0 ? 1.0f : 0.75f),
                 0.3f + 0.05f * (float)(s % 4));
        }
    }
    void four_floor(double bar, float kick, float hat16, bool clap, bool open) {
        for (int s = 0; s < 16; s++) {
            if (s % 4 == 0) drum(DRUM_KICK, bar * 16 + s, kick);
            if (hat16 > 0)
                drum(DRUM_HAT, bar * 16 + s,
                     hat16 * (s % 2 ? 0.6f : 1.0f) * (s % 4 == 2 ? 1.4f : 1.0f));
            if (clap && (s == 4 || s == 12)) {
                drum(DRUM_SNARE, bar * 16 + s, 0.55f);
                drum(DRUM_CLAP, bar * 16 + s, 0.45f);
            }
            if (open && s % 4 == 2) drum(DRUM_OPENHAT, bar * 16 + s, 0.3f);
        }
    }
    void roll(double from, double to, float v0, float v1) {
        for (double s = from; s < to; s += (s - from < (to - from) / 2 ? 1.0 : 0.5))
            drum(DRUM_SNARE, s, v0 + (v1 - v0) * (float)((s - from) / (to - from)));
    }
    void fill(double bar) { // toms down the last two beats
        const int pitches[8] = {57, 57, 52, 52, 48, 48, 45, 45};
        for (int k = 0; k < 8; k++) drum(DRUM_TOM, bar * 16 + 8 + k, 0.6f, (float)pitches[k]);
    }
};

void intro(Mix &m) {
    Player p{m, steady(0)};
    auto sec = [](double t) { return t / 0.125; }; // seconds -> steps on this grid
    // A clock ticking under slow chords; each number of the countdown rings higher.
    for (int t = 0; t < 24; t++) {
        p.drum(DRUM_HAT, sec(t), 0.35f);
        p.drum(DRUM_HAT, sec(t + 0.5), 0.15f);
    }
    p.note(INST_SUB, 0, sec(19.5), 33, 0.45f);
    const Chord chords[4] = {Am, F, C, G};
    const double starts[5] = {0, 5, 10, 15, 19.5};
    for (int k = 0; k < 4; k++)
        p.pad(chords[k], sec(starts[k]), sec(starts[k + 1] - starts[k] - 0.3), 0.16f,
              0.2f + 0.15f * k);
    const int rings[3] = {76, 79, 83};
    for (int k = 0; k < 3; k++) {
        double s = sec(5.0 * (k + 1));
        p.note(INST_BELL, s, 2, rings[k], 0.5f);
        p.note(INST_BEEP, s, 1, rings[k] + 12, 0.25f);
        p.drum(DRUM_KICK, s, 0.5f);
    }
    // The mark at 19.5 s: impact, then a pulse building to the drop at 25 s.
    double q = sec(19.5);
    p.drum(DRUM_KICK, q, 1.0f);
    p.drum(DRUM_CRASH, q, 0.8f);
    p.pad(Am, q, sec(4.0), 0.22f, 0.7f);
    p.note(INST_SUB, q, sec(4.2), 33, 0.5f);
    for (int k : {69, 72, 76}) p.note(INST_BELL, q, 4, k, 0.35f);
    for (double s = q + 4; s < sec(24); s += 2)
        p.note(INST_BASS, s, 1.5, 45 + ((int)(s - q) % 8 == 4 ? 12 : 0), 0.5f);
    synth_riser(m, 21.0, 24.0, 0.5f);
    p.roll(sec(22), sec(24), 0.15f, 0.6f);
}

void credits(Mix &m) { // 25-45 s, 10 bars
    Player p{m, steady(25)};
    const Chord prog[4] = {Am, F, C, G};
    static const int bass[8] = {0, 0, 12, 0, 0, 12, 0, 12};
    for (int bar = 0; bar < 10; bar++) {
        const Chord &c = prog[bar % 4];
        p.four_floor(bar, 0.9f, bar >= 4 ? 0.22f : 0, bar >= 2, false);
        if (bar < 4)
            for (int s : {2, 6, 10, 14}) p.drum(DRUM_HAT, bar * 16 + s, 0.35f);
        for (int k = 0; k < 8; k++) p.note(INST_BASS, bar * 16 + k * 2, 1.5, c[0] + bass[k], 0.55f);
        p.pad(c, bar * 16, 15, 0.09f, 0.3f);
        if (bar >= 4) p.arp(c, bar, 0.16f);
    }
    p.fill(9);
    // A chime for each credit picture: 25, 30, 35, 40 s.
    const int chime[4] = {76, 79, 81, 84};
    for (int k = 0; k < 4; k++) {
        p.drum(DRUM_CRASH, k * 40, 0.45f);
        p.note(INST_BELL, k * 40, 4, chime[k], 0.35f);
    }
}

void main_theme(Mix &m) { // 45-71 s, 13 bars, the last one breaks at 70 s
    Player p{m, steady(45)};
    static const int bs[7] = {0, 3, 6, 8, 10, 11, 14}, bo[7] = {0, 0, 12, 0, 0, 7, 12};
    for (int bar = 0; bar < 13; bar++) {
        const Chord &c = prog_a[bar % 8];
        bool last = bar == 12;
        if (!last) p.four_floor(bar, 0.95f, 0.25f, true, bar >= 4);
        for (int k = 0; k < 7 && !(last && bs[k] >= 8); k++)
            p.note(INST_BASS, bar * 16 + bs[k], 1.6, c[0] + bo[k], 0.6f);
        p.pad(c, bar * 16, last ? 7 : 15, 0.1f, 0.5f);
        if (!last) p.arp(c, bar, 0.12f);
        if (bar % 4 == 0) p.drum(DRUM_CRASH, bar * 16, 0.5f);
    }
    p.melody(theme_a, std::size(theme_a), 0, 0, INST_LEAD, 0.4f);
    p.melody(theme_a, std::size(theme_a), 8, 12, INST_LEAD, 0.3f, 0, 4);
    p.melody(theme_a, std::size(theme_a), 8, 0, INST_PLUCK, 0.25f, 0, 4);
    // 69-71 s: the first half of the bar plays, then the swarm's clear.
    p.drum(DRUM_KICK, 12 * 16, 0.9f);
    p.drum(DRUM_CRASH, 12 * 16, 0.5f);
    p.roll(12 * 16 + 4, 12 * 16 + 8, 0.2f, 0.5f);
    synth_riser(m, 69.0, 71.0, 0.35f);
}

void particles(Mix &m) { // 71-97 s, 13 bars, half time with bells
    Player p{m, steady(71)};
    const Chord prog[4] = {Am, Dm, F, E};
    for (int bar = 0; bar < 13; bar++) {
        const Chord &c = prog[(bar / 2) % 4];
        bool last = bar == 12;
        if (!last) {
            p.drum(DRUM_KICK, bar * 16, 0.85f);
            p.drum(DRUM_KICK, bar * 16 + 10, 0.6f);
            p.drum(DRUM_SNARE, bar * 16 + 8, 0.5f);
            for (int s = 2; s < 16; s += 4) p.drum(DRUM_HAT, bar * 16 + s, 0.3f);
            if (bar >= 4)
                for (int s = 0; s < 16; s++) p.drum(DRUM_HAT, bar * 16 + s, 0.1f);
        }
        if (bar % 2 == 0) {
            p.note(INST_SUB, bar * 16, 30, c[0], 0.5f);
            p.pad(c, bar * 16, 31, 0.11f, 0.35f);
        }
        // A bell arpeggio over two octaves, echoing.
        if (!last)
            for (int s = 0; s < 16; s += 2) {
                static const int order[8] = {1, 2, 3, 5, 6, 7, 6, 3};
                int k = order[s / 2], n = (int)c.size() - 1;
                p.note(INST_BELL, bar * 16 + s, 1, c[1 + (k - 1) % n] + 12 * ((k - 1) / n) + 12,
                       0.16f);
            }
    }
    // The theme's first half, softly on the lead, in the middle of the section.
    p.melody(theme_a, std::size(theme_a), 4, 0, INST_LEAD, 0.22f, 0, 4);
    p.roll(12 * 16, 12 * 16 + 16, 0.15f, 0.7f);
    synth_riser(m, 93.0, 97.0, 0.5f);
}

void acid(Mix &m) { // 97-135 s, 19 bars
    Player p{m, steady(97)};
    static const int off[16] = {0, 0, 12, 0, 0, 7, 0, 12, 0, 0, 12, 3, 0, 7, 10, 12};
    static const bool accent[16] = {1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0};
    for (int bar = 0; bar < 19; bar++) {
        const Chord &c = prog_b[bar % 4];
        bool last = bar == 18, hot = bar >= 12;
        if (!last) p.four_floor(bar, 1.0f, 0.22f, true, hot);
        if (bar % 4 == 0 || bar == 12) p.drum(DRUM_CRASH, bar * 16, 0.5f);
        float sweep = 0.3f + 0.35f * (float)(1 - std::cos(bar * 0.6));
        for (int s = 0; s < 16 && !last; s++)
            p.note(INST_ACID, bar * 16 + s, 0.7, c[0] + off[s], accent[s] ? 0.55f : 0.4f,
                   std::min(1.0f, sweep + (accent[s] ? 0.25f : 0.0f)));
        p.pad(c, bar * 16, 15, hot ? 0.1f : 0.08f, 0.6f);
        if (hot && !last) p.arp(c, bar, 0.1f, INST_PLUCK, 24);
    }
    p.melody(theme_b, std::size(theme_b), 4, 0, INST_LEAD, 0.38f);
    p.melody(theme_a, std::size(theme_a), 12, 12, INST_LEAD, 0.3f, 0, 6);
    p.melody(theme_a, std::size(theme_a), 12, 0, INST_BELL, 0.2f, 0, 6);
    // 133-135 s: the beat drops out into the flight.
    p.pad(Am, 18 * 16, 16, 0.15f, 0.2f);
    synth_riser(m, 132.0, 135.0, 0.4f);
}

void flight(Mix &m) { // 135-155 s, 10 bars
    Player p{m, steady(135)};
    for (int bar = 0; bar < 10; bar++) {
        const Chord &c = bar >= 8 ? (bar == 8 ? Fmaj7 : E) : prog_flight[bar % 4];
        p.pad(c, bar * 16, 15.5, 0.2f, 0.15f + 0.05f * (float)(bar % 4));
        p.note(INST_SUB, bar * 16, 15, c[0], 0.45f);
        p.drum(DRUM_KICK, bar * 16, 0.45f);
        p.drum(DRUM_KICK, bar * 16 + 3, 0.25f);
        // light on water: high, sparse, echoing bells
        for (int s : {6, 11, 14})
            p.note(INST_BELL, bar * 16 + s, 1, c[1 + (bar + s) % 3] + 24, 0.1f);
    }
    p.drum(DRUM_CRASH, 0, 0.6f);
    p.melody(theme_flight, std::size(theme_flight), 0, 0, INST_BELL, 0.34f);
    p.roll(9 * 16, 10 * 16, 0.1f, 0.6f);
    synth_riser(m, 151.0, 155.0, 0.5f);
}

void finale(Mix &m) { // 155-180 s, 15 bars, speeding up
    const int bars = 15;
    Player p{m, accelerating(155, bars * 16, 25.0)};
    const Chord prog[4] = {Am, F, G, E};
    for (int bar = 0; bar < bars; bar++) {
        const Chord &c = prog[bar % 4];
        bool last = bar == bars - 1;
        p.four_floor(bar, 1.0f, 0.25f, !last, true);
        if (bar % 4 == 0) p.drum(DRUM_CRASH, bar * 16, 0.55f);
        for (int s = 0; s < 16; s++)
            p.note(s % 2 ? INST_BASS : INST_ACID, bar * 16 + s, 0.7, c[0] + (s % 2 ? 12 : 0), 0.45f,
                   0.3f + 0.7f * (float)bar / bars);
        p.pad(c, bar * 16, 15, 0.1f, 0.4f + 0.04f * (float)bar);
        p.arp(c, bar, 0.12f, INST_PLUCK, 12);
    }
    p.melody(theme_a, std::size(theme_a), 0, 0, INST_LEAD, 0.38f);
    p.melody(theme_a, std::size(theme_a), 8, 12, INST_LEAD, 0.32f, 0, 6);
    p.roll((bars - 1) * 16, bars * 16, 0.2f, 0.8f);
}

void closing(Mix &m) { // 180 s: the last chord rings out
    Player p{m, steady(180)};
    p.drum(DRUM_KICK, 0, 1.0f);
    p.drum(DRUM_CRASH, 0, 0.9f);
    p.pad(Amaj, 0, 24, 0.22f, 0.8f);
    p.note(INST_SUB, 0, 20, 33, 0.55f);
    for (int k : {69, 73, 76, 81}) p.note(INST_BELL, 0, 8, k, 0.3f);
    p.note(INST_LEAD, 0, 12, 81, 0.35f);
}

// The parts of the piece, each with the stretch it sounds in (up to the end of
// the longest release after it).
struct Part {
    void (*play)(Mix &);
    double from, to;
};
const Part parts[MUSIC_PARTS] = {{intro, 0, 33},       {credits, 25, 53},  {main_theme, 45, 79},
                                 {particles, 71, 105}, {acid, 97, 143},    {flight, 135, 163},
                                 {finale, 155, 186},   {closing, 180, 186}};

} // namespace

int8_t music_byte(int q) {
    int s = (4 * std::abs(q) + 2) / 3;
    return (int8_t)(q < 0 ? -s : s);
}

Mix music_part(int k) {
    const Part &p = parts[k];
    Mix m(p.from, std::min(p.to, MUSIC_SECONDS));
    p.play(m);
    return synth_downsample(m);
}

std::vector<int8_t> music_master(const std::vector<Mix> &done) {
    Mix whole(0.0, MUSIC_SECONDS, MUSIC_RATE);
    for (const Mix &p : done) mix_add(whole, p);
    std::vector<float> x = synth_master(whole);
    const double rate = MUSIC_RATE;
    // Compression: the level follows the peaks quickly and lets go slowly; above
    // a third of the loudest peak, loudness grows at a third of the rate. The
    // quiet parts come up out of the 8-bit floor while the loud ones keep their punch.
    double top = 1e-9;
    for (float v : x) top = std::max(top, (double)std::fabs(v));
    const double thresh = top / 3, att = 1 - std::exp(-1 / (0.003 * rate)),
                 rel = 1 - std::exp(-1 / (0.3 * rate));
    double env = 0, top2 = 1e-9;
    std::vector<double> y(x.size());
    for (size_t i = 0; i < x.size(); i++) {
        double a = std::fabs(x[i]);
        env += (a - env) * (a > env ? att : rel);
        double gain = env > thresh ? std::pow(thresh / env, 2.0 / 3.0) : 1.0;
        y[i] = x[i] * gain;
        top2 = std::max(top2, std::fabs(y[i]));
    }
    // The compressor evens the sections out; the arrangement's own level is
    // put back after it, so the piece builds: the grooves sit lower, the acid
    // part above them and the finale climbs to the top. Changes take a quarter
    // second, on the sections' downbeats.
    struct Level {
        double from, gain;
    };
    static const Level levels[] = {{0, 0.8},   {25, 0.7},   {45, 0.76}, {71, 0.72},
                                   {97, 0.82}, {135, 0.74}, {155, 0.9}, {180, 1.0}};
    auto level_at = [&](double t) {
        double g = levels[0].gain;
        for (size_t k = 1; k < std::size(levels); k++) {
            double a = levels[k].from;
            if (t <= a) break;
            double w = std::min(1.0, (t - a) / 0.25);
            g = g + (levels[k].gain - g) * w;
        }
        return g;
    };
    top2 = 1e-9;
    for (size_t i = 0; i < y.size(); i++) {
        double t = (double)i / rate;
        // within the finale, a steady climb from 0.9 to 1.0 as it speeds up
        double climb = t > 155.0 && t < 180.0 ? 0.1 * (t - 155.0) / 25.0 : 0.0;
        y[i] *= level_at(t) + climb;
        top2 = std::max(top2, std::fabs(y[i]));
    }
    // Peaks that got past the compressor are rounded off; the loudest lands a
    // little below the top level, leaving room for the shaped rounding error.
    const double peak = 93.5, drive = 1.3;
    for (double &v : y) v = std::tanh(v / top2 * drive) / std::tanh(drive) * peak;
    // Fade to silence before the show's last frame at 185 s.
    for (size_t i = 0; i < y.size(); i++) {
        double t = (double)i / rate;
        if (t > 183.0) y[i] *= t > 185.0 ? 0.0 : 0.5 + 0.5 * std::cos(M_PI * (t - 183.0) / 2.0);
    }
    // Rounding to the 192 levels the player has (written so that its scaling
    // gives them back exactly), with the error fed back so
    // that its noise leans away from 1-5 kHz, where the ear hears it most, into
    // the low end the bass covers: the noise transfer is 1 + 0.6 z^-1. Silence
    // stays silent rather than hissing.
    std::vector<int8_t> pcm(y.size());
    double err = 0;
    for (size_t i = 0; i < y.size(); i++) {
        if (std::fabs(y[i]) < 0.25) {
            pcm[i] = 0;
            err = 0;
            continue;
        }
        double want = y[i] + 0.6 * err;
        int q = std::clamp((int)std::lround(want), -96, 95);
        err = q - want;
        pcm[i] = music_byte(q);
    }
    return pcm;
}

std::vector<int8_t> music_render() {
    std::vector<Mix> done;
    done.reserve(MUSIC_PARTS);
    for (int k = 0; k < MUSIC_PARTS; k++) done.push_back(music_part(k));
    return music_master(done);
}

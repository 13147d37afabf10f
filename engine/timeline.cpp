// timeline.cpp: the built-in show, 200 records in 11 layers, and its blocks.
#include "timeline.h"

#include "fx_registry.h"

#include "fx3d/plane3d.h"
#include "fx3d/swarm.h"
#include "mix/copy.h"
#include "mix/fade.h"
#include "mix/paladjust.h"
#include "platform/m_slots.h"
#include "warp/bgzoom.h"
#include "warp/rotozoom.h"

#include <algorithm>
#include <cstring>
#include <vector>

// One cursor per layer and a null after the last; timeline_install sets them and show_schedule
// moves them forward.
Stage *Stageline[MAX_LAYERS + 1];
// Starts at the built-in show's length; timeline_install replaces it with the installed show's.
int32_t show_length_us = SHOW_LENGTH_US;

// ---- parameter blocks, named by what they do ----

// The background: bg_flow most of the show, bright at the opening, dimmer
// while the 3D plane flies (135 s to 155 s).
static BgZoomParams bg_flow = {4.0f, -0.1f, 8.1f, 4.0f, 20.0f, 0.6f, 0.6f};
// These four share their first five values with each other; they differ only in the last two, and
// from bg_flow also in the second and third.
static BgZoomParams bg_opening = {4.0f, -1.8f, 9.8f, 4.0f, 20.0f, 1.0f, 1.0f};
static BgZoomParams bg_dimming = {4.0f, -1.8f, 9.8f, 4.0f, 20.0f, 0.6f, 0.45f};
static BgZoomParams bg_dim = {4.0f, -1.8f, 9.8f, 4.0f, 20.0f, 0.45f, 0.45f};
static BgZoomParams bg_brightening = {4.0f, -1.8f, 9.8f, 4.0f, 20.0f, 0.45f, 0.6f};

// Shared by both rotozoom records of layer 2 (50 s to 70 s and 120 s to 135 s).
static RotozoomParams roto_swing = {0.0f, 32.0f, 5.0f, 0.0f, 720.0f, 1.0f};

// Used by many paladjust records in layers 1 and 5; a block shared like this is written once by
// --print-timeline, under the name builtin_block_names gives it.
static PalAdjustParams fade_in = {0.0f, 1.0f};
static PalAdjustParams fade_out = {1.0f, 0.0f};
// Each used once, on slot 105 in layer 1: fade_in_part from 120 s to 122 s and fade_out_part from
// 131 s to 135 s.
static PalAdjustParams fade_in_part = {0.0f, 0.8f};
static PalAdjustParams fade_out_part = {0.8f, 0.0f};

// Used by the one fademask record of layer 2, which combines PLANE into FRAME for the whole
// flight, 135 s to 155 s.
static FadeMaskParams plane_mask = {13.0f, 223.0f, 45.0f, 24.0f};

// Credits: hold shows B, fade crossfades B into A; the scrollers run a tall
// picture through the frame while a 0.25 Hz wave blends it in and out.
// clang-format off
static CopyParams credit_hold =       {0, 0, 127, 127,    16, 0, 159, 127, 0, 0, 0, 0,       0, 0, 0, 0, 0, 0};
// credit_fade differs from credit_hold only in its fourteenth value, 1 instead of 0.
static CopyParams credit_fade =       {0, 0, 127, 127,    16, 0, 159, 127, 0, 0, 0, 0,       0, 1, 0, 0, 0, 0};
// end_scroll and end_scroll_settle both run on slots 126 and 125 in layer 8, the settle record
// taking over at 65 s.
static CopyParams end_scroll =        {0, 0, 159, 1728,   0, 0, 159, 127,  0, 864, 0, 0,     -1, 0, 2, 0.25f, 0, 0};
static CopyParams end_scroll_settle = {0, 864, 159, 1728, 0, 0, 159, 127,  0, 86.4f, 0, 0,   0, 1, 0, 0, 0, 0};
static CopyParams scroll_down =       {0, 704, 127, 831,  0, 0, 159, 127,  0, -704, 0, 0,    -1, 0, 2, 0.25f, 0, 0};
static CopyParams tall_scroll =       {0, 0, 159, 1055,   16, 0, 159, 127, 0, 1056, 0, 0,    -1, 0, 2, 0.25f, 0, 0};
static CopyParams diagonal_scroll =   {175, 511, 335, 639, 0, 0, 159, 127, -319, -639, 0, 0, -1, 0, 2, 0.25f, 0, 0};
static CopyParams short_scroll =      {0, 0, 159, 511,    16, 0, 159, 127, 0, 512, 0, 0,     -1, 0, 2, 0.25f, 0, 0};

// Used by layer 8's copyadd of slot 126 from 67 s to 85 s.
static CopyParams end_roll =   {0, 950, 159, 1728, 0, 0, 159, 127, 0, 777.6f, 0, 0, 0, 0, 0, 0, 0, 0};
// frame_add and frame_copy hold equal values but are separate objects, so each has its own address
// in the records and its own name in builtin_block_names.
static CopyParams frame_add =  {0, 0, 159, 127,    0, 0, 159, 127, 0, 0, 0, 0,      0, 0, 0, 0, 0, 0};
static CopyParams frame_copy = {0, 0, 159, 127,    0, 0, 159, 127, 0, 0, 0, 0,      0, 0, 0, 0, 0, 0};

// The closing flash and the lettering strip at the bottom of the frame.
static CopyParams flash_in =     {0, 0, 159, 127, 0, 0, 159, 127,   0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
// flash_in and flash_out both run on slot 154 in layer 9, from 178 s to 180 s and from 180 s to
// 185 s.
static CopyParams flash_out =    {0, 0, 159, 127, 0, 0, 159, 127,   0, 0, 0, 0, 1, -1, 0, 0, 0, 0};
// Layer 10 uses strip_rise to 150 s and strip_bright after; strip_bright's thirteenth value (0.3)
// equals strip_rise's fourteenth, so the two meet where one ends.
static CopyParams strip_rise =   {0, 56, 159, 71, 0, 111, 159, 127, 0, 0, 0, 0, 0, 0.3f, 0, 0, 0, 0};
static CopyParams strip_bright = {0, 56, 159, 71, 0, 111, 159, 127, 0, 0, 0, 0, 0.3f, 0.7f, 0, 0, 0, 0};

// The camera keys of the 3D plane's flight, one record each.
static Plane3dParams flight_1 = {4288.5083f, 3423.8762f, -7471.815f, -88, 360, -324};
static Plane3dParams flight_2 = {3213.5876f, 3183.5618f, -5742.848f, -160, 360, -324};
static Plane3dParams flight_3 = {2348.4092f, 2838.0125f, -4381.034f, -280, 360, -324};
static Plane3dParams flight_4 = {1745.406f, 2262.1084f, -3589.0613f, -408, 360, -324};
static Plane3dParams flight_5 = {1745.406f, 2262.1084f, -3589.0613f, -464, 280, -24};
static Plane3dParams flight_6 = {1458.641f, 1604.4375f, -2966.3752f, -528, 200, 120};
static Plane3dParams flight_7 = {1227.9578f, 638.5422f, -2051.8623f, -528, 192, 120};
static Plane3dParams flight_8 = {1227.9578f, 638.5422f, -2051.8623f, -600, 192, 468};
static Plane3dParams flight_9 = {1227.9578f, 638.5422f, -2051.8623f, -432, 48, 468};
static Plane3dParams flight_10 = {2000.0f, 2000.0f, -12408.0f, -144, 48, 468};
// clang-format on

static SwarmParams swarm_small = {48.0f, 24.0f, 0.3f, 0.25f, 0.999f, 0.8f, 256};
static SwarmParams swarm_large = {64.0f, 32.0f, 0.5f, 0.3f, 0.999f, 0.8f, 1536};

// The names --print-timeline gives the blocks.
#define NAMED(block)                                                                               \
    { &block, #block }
// Pairs each block's address with its variable name (#block); timeline_builtin_block_name searches
// by address, and a block left out of this table gets no name.
static const TimelineBlockName builtin_block_names[] = {
    NAMED(bg_flow),        NAMED(bg_opening),      NAMED(bg_dimming),        NAMED(bg_dim),
    NAMED(bg_brightening), NAMED(roto_swing),      NAMED(fade_in),           NAMED(fade_out),
    NAMED(fade_in_part),   NAMED(fade_out_part),   NAMED(plane_mask),        NAMED(credit_hold),
    NAMED(credit_fade),    NAMED(end_scroll),      NAMED(end_scroll_settle), NAMED(scroll_down),
    NAMED(tall_scroll),    NAMED(diagonal_scroll), NAMED(short_scroll),      NAMED(end_roll),
    NAMED(frame_add),      NAMED(frame_copy),      NAMED(flash_in),          NAMED(flash_out),
    NAMED(strip_rise),     NAMED(strip_bright),    NAMED(flight_1),          NAMED(flight_2),
    NAMED(flight_3),       NAMED(flight_4),        NAMED(flight_5),          NAMED(flight_6),
    NAMED(flight_7),       NAMED(flight_8),        NAMED(flight_9),          NAMED(flight_10),
    NAMED(swarm_small),    NAMED(swarm_large),
};
#undef NAMED

// ---- records ----

// One record as written below: times in milliseconds, its block or none.
struct Row {
    // Milliseconds, multiplied by 1000 in build_builtin; the largest here, 1,999,000, becomes
    // 1,999,000,000 us, still below INT32_MAX (2,147,483,647).
    int32_t start_ms, end_ms;
    // Only its three operations are copied into the record.
    const FxEntry *fx;
    // Slots a, b and c as the effect receives them; NONE where the effect uses no bitmap there.
    int32_t a, b, c;
    // Null for effects given no parameter block.
    void *block;
};

// Short names of the work slots the rows use.
constexpr int32_t NONE = -1;
// Short names so the rows below fit on one line each; they are the same numbers as the SLOT_
// constants.
constexpr int32_t FRAME = SLOT_FRAME_BUFFER, WARP = SLOT_WARP_TARGET;
constexpr int32_t PARTICLES = SLOT_PARTICLE_WORK, PLANE = SLOT_PLANE_TARGET;
constexpr int32_t WATER = SLOT_WATER_MAP;

// clang-format off
static const Row layer0[] = {
    {0,      5000,   &fx_bgzoom, 109, 128, FRAME, &bg_opening},
    {5000,   10000,  &fx_bgzoom, 128, 129, FRAME, &bg_opening},
    {10000,  15000,  &fx_bgzoom, 129, 130, FRAME, &bg_opening},
    {15000,  19500,  &fx_bgzoom, 130, 131, FRAME, &bg_opening},
    {19500,  24000,  &fx_bgzoom, 131, 109, FRAME, &bg_opening},
    {24000,  28500,  &fx_bgzoom, 109, 8,   FRAME, &bg_flow},
    {28500,  33000,  &fx_bgzoom, 8,   9,   FRAME, &bg_flow},
    {33000,  37500,  &fx_bgzoom, 9,   10,  FRAME, &bg_flow},
    {37500,  41500,  &fx_bgzoom, 10,  11,  FRAME, &bg_flow},
    {41500,  45500,  &fx_bgzoom, 11,  12,  FRAME, &bg_flow},
    {45500,  49500,  &fx_bgzoom, 12,  13,  FRAME, &bg_flow},
    {49500,  53500,  &fx_bgzoom, 13,  105, FRAME, &bg_flow},
    {53500,  57500,  &fx_bgzoom, 105, 14,  FRAME, &bg_flow},
    {57500,  61000,  &fx_bgzoom, 14,  107, FRAME, &bg_flow},
    {61000,  64500,  &fx_bgzoom, 107, 15,  FRAME, &bg_flow},
    {64500,  68000,  &fx_bgzoom, 15,  105, FRAME, &bg_flow},
    {68000,  71500,  &fx_bgzoom, 105, 19,  FRAME, &bg_flow},
    {71500,  75000,  &fx_bgzoom, 19,  20,  FRAME, &bg_flow},
    {75000,  78000,  &fx_bgzoom, 20,  21,  FRAME, &bg_flow},
    {78000,  81000,  &fx_bgzoom, 21,  22,  FRAME, &bg_flow},
    {81000,  84000,  &fx_bgzoom, 22,  23,  FRAME, &bg_flow},
    {84000,  87000,  &fx_bgzoom, 23,  24,  FRAME, &bg_flow},
    {87000,  90000,  &fx_bgzoom, 24,  25,  FRAME, &bg_flow},
    {90000,  92500,  &fx_bgzoom, 25,  26,  FRAME, &bg_flow},
    {92500,  95000,  &fx_bgzoom, 26,  1,   FRAME, &bg_flow},
    {95000,  97500,  &fx_bgzoom, 1,   28,  FRAME, &bg_flow},
    {97500,  100000, &fx_bgzoom, 28,  29,  FRAME, &bg_flow},
    {100000, 102500, &fx_bgzoom, 29,  30,  FRAME, &bg_flow},
    {102500, 105000, &fx_bgzoom, 30,  31,  FRAME, &bg_flow},
    {105000, 107500, &fx_bgzoom, 31,  32,  FRAME, &bg_flow},
    {107500, 110000, &fx_bgzoom, 32,  33,  FRAME, &bg_flow},
    {110000, 112500, &fx_bgzoom, 33,  34,  FRAME, &bg_flow},
    {112500, 115000, &fx_bgzoom, 34,  35,  FRAME, &bg_flow},
    {115000, 117000, &fx_bgzoom, 35,  36,  FRAME, &bg_flow},
    {117000, 119000, &fx_bgzoom, 36,  37,  FRAME, &bg_flow},
    {119000, 121000, &fx_bgzoom, 37,  108, FRAME, &bg_flow},
    {121000, 123000, &fx_bgzoom, 108, 107, FRAME, &bg_flow},
    {123000, 125000, &fx_bgzoom, 107, 106, FRAME, &bg_flow},
    {125000, 127000, &fx_bgzoom, 106, 105, FRAME, &bg_flow},
    {127000, 129000, &fx_bgzoom, 105, 107, FRAME, &bg_flow},
    {129000, 131000, &fx_bgzoom, 107, 108, FRAME, &bg_flow},
    {131000, 133000, &fx_bgzoom, 108, 105, FRAME, &bg_flow},
    {133000, 135000, &fx_bgzoom, 105, 106, FRAME, &bg_flow},
    {135000, 136800, &fx_bgzoom, 106, 21,  FRAME, &bg_dimming},
    {136800, 138500, &fx_bgzoom, 21,  31,  FRAME, &bg_dim},
    {138500, 140300, &fx_bgzoom, 31,  41,  FRAME, &bg_dim},
    {140300, 142000, &fx_bgzoom, 41,  38,  FRAME, &bg_dim},
    {142000, 143800, &fx_bgzoom, 38,  39,  FRAME, &bg_dim},
    {143800, 145500, &fx_bgzoom, 39,  40,  FRAME, &bg_dim},
    {145500, 147300, &fx_bgzoom, 40,  1,   FRAME, &bg_dim},
    {147300, 149000, &fx_bgzoom, 1,   2,   FRAME, &bg_dim},
    {149000, 150800, &fx_bgzoom, 2,   3,   FRAME, &bg_dim},
    {150800, 152500, &fx_bgzoom, 3,   4,   FRAME, &bg_dim},
    {152500, 154000, &fx_bgzoom, 4,   33,  FRAME, &bg_dim},
    {154000, 155500, &fx_bgzoom, 33,  43,  FRAME, &bg_brightening},
    {155500, 157000, &fx_bgzoom, 43,  6,   FRAME, &bg_flow},
    {157000, 158500, &fx_bgzoom, 6,   14,  FRAME, &bg_flow},
    {158500, 160000, &fx_bgzoom, 14,  24,  FRAME, &bg_flow},
    {160000, 161500, &fx_bgzoom, 24,  34,  FRAME, &bg_flow},
    {161500, 163000, &fx_bgzoom, 34,  5,   FRAME, &bg_flow},
    {163000, 164500, &fx_bgzoom, 5,   15,  FRAME, &bg_flow},
    {164500, 166000, &fx_bgzoom, 15,  25,  FRAME, &bg_flow},
    {166000, 167500, &fx_bgzoom, 25,  35,  FRAME, &bg_flow},
    {167500, 168900, &fx_bgzoom, 35,  6,   FRAME, &bg_flow},
    {168900, 170200, &fx_bgzoom, 6,   16,  FRAME, &bg_flow},
    {170200, 171400, &fx_bgzoom, 16,  26,  FRAME, &bg_flow},
    {171400, 172500, &fx_bgzoom, 26,  36,  FRAME, &bg_flow},
    {172500, 173500, &fx_bgzoom, 36,  7,   FRAME, &bg_flow},
    {173500, 174400, &fx_bgzoom, 7,   17,  FRAME, &bg_flow},
    {174400, 175200, &fx_bgzoom, 17,  2,   FRAME, &bg_flow},
    {175200, 175900, &fx_bgzoom, 2,   37,  FRAME, &bg_flow},
    {175900, 176500, &fx_bgzoom, 37,  8,   FRAME, &bg_flow},
    {176500, 177000, &fx_bgzoom, 8,   18,  FRAME, &bg_flow},
    {177000, 177500, &fx_bgzoom, 18,  28,  FRAME, &bg_flow},
    {177500, 178000, &fx_bgzoom, 28,  38,  FRAME, &bg_flow},
    {178000, 178500, &fx_bgzoom, 38,  9,   FRAME, &bg_flow},
    {178500, 179000, &fx_bgzoom, 9,   19,  FRAME, &bg_flow},
    {179000, 179500, &fx_bgzoom, 19,  29,  FRAME, &bg_flow},
    {179500, 180000, &fx_bgzoom, 29,  109, FRAME, &bg_flow},
};

// Every built-in record gets init_us 0, so it is initialised as soon as the cursor reaches it: the
// fade_out at 4000 is initialised at 3000, when the fade_in before it ends, and draws from 4000.
static const Row layer1[] = {
    {0,      3000,   &fx_paladjust, 73,        NONE,      NONE,      &fade_in},
    {4000,   4994,   &fx_paladjust, 73,        NONE,      NONE,      &fade_out},
    {5000,   5994,   &fx_paladjust, 87,        NONE,      NONE,      &fade_in},
    {9000,   9994,   &fx_paladjust, 87,        NONE,      NONE,      &fade_out},
    {9994,   11000,  &fx_paladjust, 91,        NONE,      NONE,      &fade_in},
    {13994,  14994,  &fx_paladjust, 91,        NONE,      NONE,      &fade_out},
    {14994,  16000,  &fx_paladjust, 92,        NONE,      NONE,      &fade_in},
    {18994,  20000,  &fx_paladjust, 92,        NONE,      NONE,      &fade_out},
    {25000,  26000,  &fx_paladjust, 87,        NONE,      NONE,      &fade_in},
    {31000,  32000,  &fx_paladjust, 87,        NONE,      NONE,      &fade_out},
    {32000,  33000,  &fx_paladjust, 96,        NONE,      NONE,      &fade_in},
    {38000,  39000,  &fx_paladjust, 96,        NONE,      NONE,      &fade_out},
    {39000,  40000,  &fx_paladjust, 102,       NONE,      NONE,      &fade_in},
    {46000,  47000,  &fx_paladjust, 102,       NONE,      NONE,      &fade_out},
    {50000,  53000,  &fx_paladjust, 107,       NONE,      NONE,      &fade_in},
    {65000,  70000,  &fx_paladjust, 107,       NONE,      NONE,      &fade_out},
    {70000,  71000,  &fx_clear,     PARTICLES, PARTICLES, PARTICLES, nullptr},
    {71000,  90000,  &fx_swarm,     NONE,      NONE,      PARTICLES, &swarm_small},
    {97000,  98000,  &fx_paladjust, 91,        NONE,      NONE,      &fade_in},
    {99000,  100000, &fx_paladjust, 91,        NONE,      NONE,      &fade_out},
    {104000, 105000, &fx_paladjust, 74,        NONE,      NONE,      &fade_in},
    {106000, 107000, &fx_paladjust, 74,        NONE,      NONE,      &fade_out},
    {110000, 111000, &fx_paladjust, 92,        NONE,      NONE,      &fade_in},
    {112000, 113000, &fx_paladjust, 92,        NONE,      NONE,      &fade_out},
    {115000, 116000, &fx_paladjust, 105,       NONE,      NONE,      &fade_in},
    {116000, 117000, &fx_paladjust, 106,       NONE,      NONE,      &fade_in},
    {117000, 118000, &fx_paladjust, 107,       NONE,      NONE,      &fade_in},
    {118000, 119000, &fx_paladjust, 108,       NONE,      NONE,      &fade_in},
    {120000, 122000, &fx_paladjust, 105,       NONE,      NONE,      &fade_in_part},
    {131000, 135000, &fx_paladjust, 105,       NONE,      NONE,      &fade_out_part},
    {135000, 137000, &fx_plane3d,   WATER,     NONE,      PLANE,     &flight_1},
    {137000, 139000, &fx_plane3d,   WATER,     NONE,      PLANE,     &flight_2},
    {139000, 141000, &fx_plane3d,   WATER,     NONE,      PLANE,     &flight_3},
    {141000, 143000, &fx_plane3d,   WATER,     NONE,      PLANE,     &flight_4},
    {143000, 145000, &fx_plane3d,   WATER,     NONE,      PLANE,     &flight_5},
    {145000, 147000, &fx_plane3d,   WATER,     NONE,      PLANE,     &flight_6},
    {147000, 149000, &fx_plane3d,   WATER,     NONE,      PLANE,     &flight_7},
    {149000, 151000, &fx_plane3d,   WATER,     NONE,      PLANE,     &flight_8},
    {151000, 153000, &fx_plane3d,   WATER,     NONE,      PLANE,     &flight_9},
    {153000, 155000, &fx_plane3d,   WATER,     NONE,      PLANE,     &flight_10},
    {160000, 161000, &fx_paladjust, 91,        NONE,      NONE,      &fade_in},
    {165000, 166000, &fx_paladjust, 91,        NONE,      NONE,      &fade_out},
    {166000, 167000, &fx_paladjust, 74,        NONE,      NONE,      &fade_in},
    {172000, 173000, &fx_paladjust, 74,        NONE,      NONE,      &fade_out},
    {173000, 174000, &fx_paladjust, 92,        NONE,      NONE,      &fade_in},
    {179000, 180000, &fx_paladjust, 92,        NONE,      NONE,      &fade_out},
};

// Warps go into WARP, and layer 3 adds WARP onto FRAME afterwards in the same frame, because
// show_schedule runs layers in increasing number.
static const Row layer2[] = {
    {0,      5000,   &fx_twirl,    73,    NONE,      WARP,  nullptr},
    {5000,   10000,  &fx_twirl,    87,    NONE,      WARP,  nullptr},
    {10000,  15000,  &fx_twirl,    91,    NONE,      WARP,  nullptr},
    {15000,  20000,  &fx_twirl,    92,    NONE,      WARP,  nullptr},
    {25000,  32000,  &fx_wave,     87,    NONE,      WARP,  nullptr},
    {32000,  39000,  &fx_wave,     96,    NONE,      WARP,  nullptr},
    {39000,  47000,  &fx_wave,     102,   NONE,      WARP,  nullptr},
    {50000,  70000,  &fx_rotozoom, 107,   NONE,      WARP,  &roto_swing},
    {71000,  95000,  &fx_addclamp, FRAME, PARTICLES, FRAME, nullptr},
    {97000,  100000, &fx_ripple,   91,    NONE,      WARP,  nullptr},
    {104000, 107000, &fx_ripple,   74,    NONE,      WARP,  nullptr},
    {110000, 113000, &fx_ripple,   92,    NONE,      WARP,  nullptr},
    {120000, 135000, &fx_rotozoom, 105,   NONE,      WARP,  &roto_swing},
    {135000, 155000, &fx_fademask, PLANE, FRAME,     FRAME, &plane_mask},
    {160000, 166000, &fx_wave,     91,    NONE,      WARP,  nullptr},
    {166000, 173000, &fx_wave,     74,    NONE,      WARP,  nullptr},
    {173000, 180000, &fx_wave,     92,    NONE,      WARP,  nullptr},
};

// From 71 s to 95 s this blur of PARTICLES runs after layer 2 has already added PARTICLES onto
// FRAME, so a frame adds the particles as they were before this blur.
static const Row layer3[] = {
    {0,      20000,  &fx_addclamp, FRAME,     WARP,      FRAME,     nullptr},
    {25000,  40000,  &fx_addclamp, FRAME,     WARP,      FRAME,     nullptr},
    {50000,  70000,  &fx_addclamp, FRAME,     WARP,      FRAME,     nullptr},
    {71000,  95000,  &fx_blur,     PARTICLES, PARTICLES, PARTICLES, nullptr},
    {97000,  113000, &fx_addclamp, FRAME,     WARP,      FRAME,     nullptr},
    {120000, 135000, &fx_subwrap,  FRAME,     WARP,      FRAME,     nullptr},
    {156000, 180000, &fx_addclamp, FRAME,     WARP,      FRAME,     nullptr},
};

// Runs after layer 3, so these blurs act on FRAME with the warp already added.
static const Row layer4[] = {
    {50000,  70000,  &fx_blur,  FRAME, FRAME, FRAME, nullptr},
    {120000, 135000, &fx_blur,  FRAME, FRAME, FRAME, nullptr},
    {155000, 180000, &fx_swarm, NONE,  NONE,  FRAME, &swarm_large},
};

// Layers 5 to 7 repeat the fade, ripple and add chain on picture 102 from 165 s, while layers 1 to
// 3 run their own records at that time; a layer runs one record at a time, so overlaps need their
// own layers.
static const Row layer5[] = {
    {165000, 182000, &fx_paladjust, 102, NONE, NONE, &fade_in},
};
// Ends at 180 s, two seconds before the layer 5 fade that feeds it.
static const Row layer6[] = {
    {165000, 180000, &fx_ripple, 102, NONE, WARP, nullptr},
};
// Adds layer 6's WARP onto FRAME after layer 3 has added its own, so both warps land in one frame.
static const Row layer7[] = {
    {165000, 180000, &fx_addclamp, FRAME, WARP, FRAME, nullptr},
};

// Records abut end to end; the last runs to 1,999,000 ms, past the end of the show, so it is still
// current when the show ends and its handle is released by the next install.
static const Row layer8[] = {
    {25000,  26000,   &fx_xscroll, 114, 109,  FRAME, &credit_fade},
    {26000,  27000,   &fx_xscroll, 114, 114,  FRAME, &credit_hold},
    {27000,  27500,   &fx_xscroll, 116, 114,  FRAME, &credit_fade},
    {27500,  28000,   &fx_xscroll, 116, 116,  FRAME, &credit_hold},
    {28000,  28250,   &fx_xscroll, 115, 116,  FRAME, &credit_fade},
    {28250,  28500,   &fx_xscroll, 117, 115,  FRAME, &credit_fade},
    {28500,  29000,   &fx_xscroll, 114, 117,  FRAME, &credit_fade},
    {29000,  30000,   &fx_xscroll, 109, 114,  FRAME, &credit_fade},
    {30000,  31000,   &fx_xscroll, 122, 109,  FRAME, &credit_fade},
    {31000,  32000,   &fx_xscroll, 122, 122,  FRAME, &credit_hold},
    {32000,  32500,   &fx_xscroll, 124, 122,  FRAME, &credit_fade},
    {32500,  33000,   &fx_xscroll, 124, 124,  FRAME, &credit_hold},
    {33000,  33250,   &fx_xscroll, 122, 124,  FRAME, &credit_fade},
    {33250,  33500,   &fx_xscroll, 123, 122,  FRAME, &credit_fade},
    {33500,  34000,   &fx_xscroll, 124, 123,  FRAME, &credit_fade},
    {34000,  35000,   &fx_xscroll, 109, 124,  FRAME, &credit_fade},
    {35000,  36000,   &fx_xscroll, 118, 109,  FRAME, &credit_fade},
    {36000,  37000,   &fx_xscroll, 118, 118,  FRAME, &credit_hold},
    {37000,  37500,   &fx_xscroll, 120, 118,  FRAME, &credit_fade},
    {37500,  38000,   &fx_xscroll, 120, 120,  FRAME, &credit_hold},
    {38000,  38250,   &fx_xscroll, 121, 120,  FRAME, &credit_fade},
    {38250,  38500,   &fx_xscroll, 119, 121,  FRAME, &credit_fade},
    {38500,  39000,   &fx_xscroll, 118, 119,  FRAME, &credit_fade},
    {39000,  40000,   &fx_xscroll, 109, 118,  FRAME, &credit_fade},
    {40000,  41000,   &fx_xscroll, 110, 109,  FRAME, &credit_fade},
    {41000,  42000,   &fx_xscroll, 110, 110,  FRAME, &credit_hold},
    {42000,  42500,   &fx_xscroll, 113, 110,  FRAME, &credit_fade},
    {42500,  43000,   &fx_xscroll, 113, 113,  FRAME, &credit_hold},
    {43000,  43250,   &fx_xscroll, 112, 113,  FRAME, &credit_fade},
    {43250,  43500,   &fx_xscroll, 111, 112,  FRAME, &credit_fade},
    {43500,  44000,   &fx_xscroll, 110, 111,  FRAME, &credit_fade},
    {44000,  45000,   &fx_xscroll, 109, 110,  FRAME, &credit_fade},
    {45000,  65000,   &fx_xscroll, 126, 125,  FRAME, &end_scroll},
    {65000,  67000,   &fx_xscroll, 126, 125,  FRAME, &end_scroll_settle},
    {67000,  85000,   &fx_copyadd, 126, 126,  FRAME, &end_roll},
    {101000, 135000,  &fx_xscroll, 152, 151,  FRAME, &scroll_down},
    {180000, 1999000, &fx_copycon, 156, NONE, FRAME, &frame_copy},
};

// Gaps between records leave this layer idle; its cursor only moves when a record's end is
// reached.
static const Row layer9[] = {
    {90000,  107000, &fx_xscroll,   135, 133,  FRAME, &tall_scroll},
    {107000, 120000, &fx_xscroll,   158, 157,  FRAME, &diagonal_scroll},
    {155000, 170000, &fx_xscroll,   139, 138,  FRAME, &short_scroll},
    {178000, 180000, &fx_copytrans, 154, NONE, FRAME, &flash_in},
    {180000, 185000, &fx_copytrans, 154, NONE, FRAME, &flash_out},
};

// Like layer 8, its last record outlasts the show and is never moved past while it plays.
static const Row layer10[] = {
    {0,      150000,  &fx_copytrans, 127, 127, FRAME, &strip_rise},
    {150000, 180000,  &fx_copytrans, 127, 127, FRAME, &strip_bright},
    {180000, 1999000, &fx_copyadd,   168, 168, FRAME, &frame_add},
};
// clang-format on

struct LayerRows {
    // Points at one of the arrays above.
    const Row *rows;
    // Number of rows, end marker not included.
    int count;
};
// The count comes from the array's size, so adding a row needs no other change here.
#define LAYER(l)                                                                                   \
    { l, (int)(sizeof(l) / sizeof(l[0])) }
// Indexed by layer number; the eleven entries must match BUILTIN_LAYERS.
static const LayerRows builtin_rows[BUILTIN_LAYERS] = {
    LAYER(layer0), LAYER(layer1), LAYER(layer2), LAYER(layer3), LAYER(layer4),  LAYER(layer5),
    LAYER(layer6), LAYER(layer7), LAYER(layer8), LAYER(layer9), LAYER(layer10),
};
#undef LAYER

// The built-in records, built once from the rows above (end markers included).
static std::vector<Stage> builtin_records[BUILTIN_LAYERS];

// Builds every layer at once, so a non-empty layer 0 (it always gets at least its end marker)
// means all are built and later calls return at once.
static void build_builtin() {
    if (!builtin_records[0].empty()) return;
    for (int l = 0; l < BUILTIN_LAYERS; l++) {
        for (int i = 0; i < builtin_rows[l].count; i++) {
            const Row &r = builtin_rows[l].rows[i];
            const FxEntry *fx = r.fx;
            // Milliseconds become microseconds: 180,000 gives 180,000,000; init_us is 0 and the
            // handle null.
            builtin_records[l].push_back(Stage{0, r.start_ms * 1000, r.end_ms * 1000, fx->init,
                                               fx->render, fx->done, r.a, r.b, r.c, r.block,
                                               nullptr});
        }
        // Each layer ends with a record whose init_us is -1, the marker the scheduler and
        // timeline_install stop at.
        builtin_records[l].push_back(
            Stage{-1, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr});
    }
}

// A linear search by address; null for a block not in builtin_block_names, such as one made at run
// time.
const char *timeline_builtin_block_name(const void *block) {
    for (const TimelineBlockName &n : builtin_block_names)
        if (n.block == block) return n.name;
    return nullptr;
}

// The vectors are filled only once, so the pointer stays valid; n must be 0..BUILTIN_LAYERS-1.
const Stage *timeline_builtin_layer(int n) {
    build_builtin();
    return builtin_records[n].data();
}

// Read from the rows, so it needs no build; the end marker is not counted.
int timeline_builtin_count(int n) {
    return builtin_rows[n].count;
}

// Room for any parameter block.
using BlockBytes = char[FX_MAX_PARAM_BYTES];

// Live copies of the installed layers; the scheduler writes into these.
// Never destroyed: the records still current when a show ends are never
// finished, and keep their handles until the next show is installed.
static std::vector<std::vector<Stage>> &live_layers = *new std::vector<std::vector<Stage>>;

// Finishes the records of the last show that still hold a handle, so that
// their states are released before the records go.
static void release_live_layers() {
    // End markers are skipped because their operations are null.
    for (std::vector<Stage> &layer : live_layers)
        for (Stage &s : layer)
            if (s.init_us != -1 && s.handle) {
                // done releases the state; the handle is cleared so a second release never calls
                // done for it again.
                s.done(s.handle);
                s.handle = nullptr;
            }
}

// Copies each layer, end marker included, into live_layers and points the cursors at their starts;
// the source layers are never written by the scheduler.
void timeline_install(Stage *const *layers, int count, int32_t length_us) {
    // Stageline has room for MAX_LAYERS cursors and the null after them, so a larger show stops
    // the program.
    if (count > MAX_LAYERS) m_fatalf("Too many layers (%d, at most %d)", count, MAX_LAYERS);
    // Must come before assign, which destroys the old records and with them the only copies of
    // their handles.
    release_live_layers();
    live_layers.assign((size_t)count, {});
    for (int l = 0; l < count; l++) {
        const Stage *s = layers[l];
        // The test is on the record just copied and s moves on after it, so the end marker is
        // copied too: for [A, end], A is copied and tested, then end is copied and ends the loop.
        do {
            live_layers[l].push_back(*s);
            // A copy starts uninitialised even if its source held a handle.
            live_layers[l].back().handle = nullptr;
        } while ((s++)->init_us != -1);
    }
    // Taken only after every push_back, and the inner vectors are not resized until the next
    // install, so the cursors stay valid.
    for (int l = 0; l < count; l++) Stageline[l] = live_layers[l].data();
    // Clears every remaining entry through index MAX_LAYERS, so cursors left by a larger earlier
    // show cannot be walked.
    for (int l = count; l <= MAX_LAYERS; l++) Stageline[l] = nullptr;
    show_length_us = length_us;
    track_install(nullptr); // a timeline file installs its own after this
}

// The number of layers of the last install.
int timeline_layer_count() {
    return (int)live_layers.size();
}

// The layer's first record, not its cursor; n must be below timeline_layer_count().
const Stage *timeline_layer(int n) {
    return live_layers[(size_t)n].data();
}

// The first time record s of a layer can do anything: the cursor reaches it
// no earlier than the end of the record before, and then it is initialised,
// draws or ends at its own times.
static int32_t first_act(const Stage *layer, const Stage *s) {
    // Init 0, start 5,000,000, end 10,000,000 after a record ending at 3,000,000 give own 0 and a
    // result of 3,000,000.
    int32_t own = std::min({s->init_us, s->start_us, s->end_us});
    // A layer's first record has no record before it, so its own earliest time stands.
    return s == layer ? own : std::max(own, s[-1].end_us);
}

// Times, operations and slots must match exactly; handles are ignored, since they belong to a
// running show.
static bool same_record(const Stage &a, const Stage &b) {
    if (a.init_us != b.init_us || a.start_us != b.start_us || a.end_us != b.end_us ||
        a.init != b.init || a.render != b.render || a.done != b.done || a.slot_a != b.slot_a ||
        a.slot_b != b.slot_b || a.slot_c != b.slot_c)
        return false;
    // Equal block pointers, or two non-null blocks whose contents same_block compares; one null
    // and one not is a difference.
    return a.params == b.params || (a.params && b.params);
}

// The blocks of two records alike in all else: equal in every field, the
// driven fields driven alike. `first` becomes the first frame from `from`
// (while the record can act) at which a driven field reads another value.
static bool same_block(const Stage &a, const Stage &b, const TrackSet *ta, const TrackSet *tb,
                       int fps, int32_t from, int32_t &first) {
    // The track drives writing into each record's block.
    const std::vector<const TrackDrive *> da = track_drives_of(ta, a.params),
                                          db = track_drives_of(tb, b.params);
    // One block with nothing driving it cannot differ between the two.
    if (a.params == b.params && da.empty() && db.empty()) return true;
    // Without an entry and its parameter type the size is unknown, so the blocks count as
    // different; drive counts must also agree.
    const FxEntry *e = fx_find_ops(a.init, a.render, a.done);
    if (!e || !e->params || da.size() != db.size()) return false;
    // Copies into buffers large enough for any block, so driven fields can be zeroed without
    // touching the records.
    BlockBytes x, y;
    memcpy(x, a.params, e->params->size);
    memcpy(y, b.params, e->params->size);
    for (size_t i = 0; i < da.size(); i++) {
        // Drives are paired by index, so they must drive the same fields in the same order.
        if (da[i]->offset != db[i]->offset) return false;
        // The values the tracks write are compared below, not those of the last frame.
        memset(x + da[i]->offset, 0, 4);
        memset(y + db[i]->offset, 0, 4);
    }
    // Only the fields no track drives are compared here.
    if (memcmp(x, y, e->params->size) != 0) return false;
    // first falls to the earliest frame from the record's first action to max(end, start) at which
    // any paired driven field reads a different value.
    for (size_t i = 0; i < da.size(); i++)
        first = std::min(first, track_first_difference(*ta, *da[i], *tb, *db[i], from,
                                                       std::max(a.end_us, a.start_us), fps));
    return true;
}

int32_t timeline_first_change(const Stage *const *a, int na, const Stage *const *b, int nb,
                              const bool *changed, const TrackSet *ta, const TrackSet *tb,
                              int fps) {
    // A lone end marker, given for a layer one side does not have, so that side reads as already
    // ended.
    static const Stage empty = {-1, -1, -1, nullptr, nullptr, nullptr,
                                -1, -1, -1, nullptr, nullptr};
    // Stays INT32_MAX when no record, slot or driven field differs.
    int32_t first = INT32_MAX;
    // The first use of a changed slot in a layer.
    auto uses = [&](const Stage *layer) {
        // Stops at the first record of the layer using a changed slot; changed is indexed by slot
        // number.
        for (const Stage *s = layer; s->init_us != -1; s++)
            for (int32_t n : {s->slot_a, s->slot_b, s->slot_c})
                if (n >= 0 && n < SLOT_COUNT && changed[n]) {
                    first = std::min(first, first_act(layer, s));
                    return;
                }
    };
    // Layers are compared in pairs up to the larger count, the missing side read as ended.
    for (int l = 0; l < std::max(na, nb); l++) {
        const Stage *la = l < na ? a[l] : &empty, *lb = l < nb ? b[l] : &empty;
        uses(la);
        uses(lb);
        const Stage *x = la, *y = lb;
        // Walks both layers in step until both reach their end markers; equal records are passed
        // over, the first unequal pair gives the earlier of their first actions, and the layer is
        // left.
        for (; x->init_us != -1 || y->init_us != -1; x++, y++) {
            if (x->init_us != -1 && y->init_us != -1 && same_record(*x, *y) &&
                same_block(*x, *y, ta, tb, fps, first_act(la, x), first))
                continue;
            // A side already on its end marker adds nothing; only the record still present counts.
            if (x->init_us != -1) first = std::min(first, first_act(la, x));
            if (y->init_us != -1) first = std::min(first, first_act(lb, y));
            break;
        }
    }
    return first;
}

// timeline_install copies the records, so builtin_records are never written by the scheduler and
// can be installed again.
void timeline_builtin() {
    build_builtin();
    Stage *layers[BUILTIN_LAYERS];
    for (int l = 0; l < BUILTIN_LAYERS; l++) layers[l] = builtin_records[l].data();
    timeline_install(layers, BUILTIN_LAYERS, SHOW_LENGTH_US);
}

// timeline.cpp: the built-in show, 200 records in 11 layers, and its blocks.
#include "timeline.h"

#include "fx_registry.h"

#include "fx3d/plane3d.h"
#include "fx3d/swarm.h"
#include "mix/copy.h"
#include "mix/fade.h"
#include "mix/paladjust.h"
#include "warp/bgzoom.h"
#include "warp/rotozoom.h"

#include <cstring>
#include <vector>

// One cursor per layer into the installed copies; entry MAX_LAYERS is spare, so a null ends the
// list even with 64 layers.
Stage *Stageline[MAX_LAYERS + 1];
// Replaced by timeline_install and only ever shortened by the length option in show_main.
int32_t show_length_us = SHOW_LENGTH_US;

// ---- parameter blocks (block k of an effect is element k - 1) ----

static BgZoomParams BgZoomBlocks[5] = {
    {4.0f, -0.1f, 8.1f, 4.0f, 20.0f, 0.6f, 0.6f},  {4.0f, -1.8f, 9.8f, 4.0f, 20.0f, 1.0f, 1.0f},
    {4.0f, -1.8f, 9.8f, 4.0f, 20.0f, 0.6f, 0.45f}, {4.0f, -1.8f, 9.8f, 4.0f, 20.0f, 0.45f, 0.45f},
    {4.0f, -1.8f, 9.8f, 4.0f, 20.0f, 0.45f, 0.6f},
};

// Blocks are not const because records carry them as void *params. This single block is shared by
// both rotozoom records of layer 2; zoom and angle each take a middle value, a swing and a cycle
// count.
static RotozoomParams RotozoomBlocks[1] = {{0.0f, 32.0f, 5.0f, 0.0f, 720.0f, 1.0f}};

// Levels run 0 to 1 in block 1 and 1 to 0 in block 2, which layer 1 mostly uses in pairs on one
// slot; blocks 3 and 4 do the same, up to 0.8 and back down.
static PalAdjustParams PalAdjustBlocks[4] = {
    {0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.8f}, {0.8f, 0.0f}};

// Used only by the layer 2 fade mask from 135 s to 155 s.
static FadeMaskParams FadeMaskBlocks[1] = {{13.0f, 223.0f, 45.0f, 24.0f}};

// clang-format off
static CopyParams XScrollBlocks[8] = {
    {0, 0, 127, 127,    16, 0, 159, 127, 0, 0, 0, 0,        0, 0, 0, 0, 0, 0},
    {0, 0, 127, 127,    16, 0, 159, 127, 0, 0, 0, 0,        0, 1, 0, 0, 0, 0},
    {0, 0, 159, 1728,   0, 0, 159, 127,  0, 864, 0, 0,      -1, 0, 2, 0.25f, 0, 0},
    {0, 864, 159, 1728, 0, 0, 159, 127,  0, 86.4f, 0, 0,    0, 1, 0, 0, 0, 0},
    {0, 704, 127, 831,  0, 0, 159, 127,  0, -704, 0, 0,     -1, 0, 2, 0.25f, 0, 0},
    {0, 0, 159, 1055,   16, 0, 159, 127, 0, 1056, 0, 0,     -1, 0, 2, 0.25f, 0, 0},
    {175, 511, 335, 639, 0, 0, 159, 127, -319, -639, 0, 0,  -1, 0, 2, 0.25f, 0, 0},
    {0, 0, 159, 511,    16, 0, 159, 127, 0, 512, 0, 0,      -1, 0, 2, 0.25f, 0, 0},
};

// Block 1 serves the layer 8 record from 67 s to 85 s, block 2 the layer 10 record from 180 s on;
// both copy into the full destination 0,0 to 159,127.
static CopyParams CopyAddBlocks[2] = {
    {0, 950, 159, 1728, 0, 0, 159, 127, 0, 777.6f, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 159, 127,    0, 0, 159, 127, 0, 0, 0, 0,      0, 0, 0, 0, 0, 0},
};

// One full-frame block, for the layer 8 record that runs from 180 s.
static CopyParams CopyConBlocks[1] = {
    {0, 0, 159, 127, 0, 0, 159, 127, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Blocks 1 and 2 differ only in mix weight, base 0 and slope 1 against base 1 and slope -1, and
// serve the two layer 9 records around 180 s; blocks 3 and 4 copy source rows 56 to 71 to
// destination rows 111 to 127 for layer 10.
static CopyParams CopyTransBlocks[4] = {
    {0, 0, 159, 127,  0, 0, 159, 127,   0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
    {0, 0, 159, 127,  0, 0, 159, 127,   0, 0, 0, 0, 1, -1, 0, 0, 0, 0},
    {0, 56, 159, 71,  0, 111, 159, 127, 0, 0, 0, 0, 0, 0.3f, 0, 0, 0, 0},
    {0, 56, 159, 71,  0, 111, 159, 127, 0, 0, 0, 0, 0.3f, 0.7f, 0, 0, 0, 0},
};

// Ten blocks for the ten consecutive 2-second plane records of layer 1, 135 s to 155 s, the k-th
// record taking block k.
static Plane3dParams Plane3dBlocks[10] = {
    {4288.5083f, 3423.8762f, -7471.815f, -88, 360, -324},
    {3213.5876f, 3183.5618f, -5742.848f, -160, 360, -324},
    {2348.4092f, 2838.0125f, -4381.034f, -280, 360, -324},
    {1745.406f, 2262.1084f, -3589.0613f, -408, 360, -324},
    {1745.406f, 2262.1084f, -3589.0613f, -464, 280, -24},
    {1458.641f, 1604.4375f, -2966.3752f, -528, 200, 120},
    {1227.9578f, 638.5422f, -2051.8623f, -528, 192, 120},
    {1227.9578f, 638.5422f, -2051.8623f, -600, 192, 468},
    {1227.9578f, 638.5422f, -2051.8623f, -432, 48, 468},
    {2000.0f, 2000.0f, -12408.0f, -144, 48, 468},
};

// Block 1, with 256 points, serves layer 1 from 71 s to 90 s; block 2, with 1536, serves layer 4
// from 155 s to 180 s.
static SwarmParams SwarmBlocks[2] = {
    {48.0f, 24.0f, 0.3f, 0.25f, 0.999f, 0.8f, 256},
    {64.0f, 32.0f, 0.5f, 0.3f, 0.999f, 0.8f, 1536},
};
// clang-format on

// ---- records ----

// One record as written below: times in milliseconds, block numbers from 1 (0 = none).
struct Row {
    // Milliseconds here become microseconds in build_builtin; the largest value, 1999000, gives
    // 1999000000, still inside int32_t.
    int32_t start_ms, end_ms;
    // The effect whose init, render and done the record calls, and whose params size steps through
    // its blocks.
    const FxEntry *fx;
    // Slot numbers handed to get_slot as written, -1 included.
    int32_t a, b, c;
    // Block number into the effect's built-in blocks, from 1; 0 gives the record null params.
    int block;
};

// The built-in blocks of each effect, numbered from 1 in memory order.
struct BuiltinBlocks {
    const FxEntry *fx;
    // First element of the effect's block array, untyped so one table holds every parameter type.
    void *first;
};
// Effects missing here, such as twirl, wave, ripple, blur and clear, appear in the rows only with
// block 0.
static const BuiltinBlocks builtin_blocks[] = {
    {&fx_bgzoom, BgZoomBlocks},       {&fx_rotozoom, RotozoomBlocks},
    {&fx_paladjust, PalAdjustBlocks}, {&fx_fademask, FadeMaskBlocks},
    {&fx_xscroll, XScrollBlocks},     {&fx_copyadd, CopyAddBlocks},
    {&fx_copycon, CopyConBlocks},     {&fx_copytrans, CopyTransBlocks},
    {&fx_plane3d, Plane3dBlocks},     {&fx_swarm, SwarmBlocks},
};

// Finds the effect's array and steps block - 1 elements of fx->params->size bytes: with a size of
// 24, block 3 starts 48 bytes in, at element 2. Block 0, or an effect with no entry, gives null.
static void *block_of(const FxEntry *fx, int block) {
    if (block == 0) return nullptr;
    for (const BuiltinBlocks &b : builtin_blocks)
        if (b.fx == fx) return (char *)b.first + (size_t)(block - 1) * fx->params->size;
    return nullptr;
}

// clang-format off
static const Row layer0[] = {
    {0, 5000, &fx_bgzoom, 109, 128, 196, 2},       {5000, 10000, &fx_bgzoom, 128, 129, 196, 2},
    {10000, 15000, &fx_bgzoom, 129, 130, 196, 2},  {15000, 19500, &fx_bgzoom, 130, 131, 196, 2},
    {19500, 24000, &fx_bgzoom, 131, 109, 196, 2},  {24000, 28500, &fx_bgzoom, 109, 8, 196, 1},
    {28500, 33000, &fx_bgzoom, 8, 9, 196, 1},      {33000, 37500, &fx_bgzoom, 9, 10, 196, 1},
    {37500, 41500, &fx_bgzoom, 10, 11, 196, 1},    {41500, 45500, &fx_bgzoom, 11, 12, 196, 1},
    {45500, 49500, &fx_bgzoom, 12, 13, 196, 1},    {49500, 53500, &fx_bgzoom, 13, 105, 196, 1},
    {53500, 57500, &fx_bgzoom, 105, 14, 196, 1},   {57500, 61000, &fx_bgzoom, 14, 107, 196, 1},
    {61000, 64500, &fx_bgzoom, 107, 15, 196, 1},   {64500, 68000, &fx_bgzoom, 15, 105, 196, 1},
    {68000, 71500, &fx_bgzoom, 105, 19, 196, 1},   {71500, 75000, &fx_bgzoom, 19, 20, 196, 1},
    {75000, 78000, &fx_bgzoom, 20, 21, 196, 1},    {78000, 81000, &fx_bgzoom, 21, 22, 196, 1},
    {81000, 84000, &fx_bgzoom, 22, 23, 196, 1},    {84000, 87000, &fx_bgzoom, 23, 24, 196, 1},
    {87000, 90000, &fx_bgzoom, 24, 25, 196, 1},    {90000, 92500, &fx_bgzoom, 25, 26, 196, 1},
    {92500, 95000, &fx_bgzoom, 26, 1, 196, 1},     {95000, 97500, &fx_bgzoom, 1, 28, 196, 1},
    {97500, 100000, &fx_bgzoom, 28, 29, 196, 1},   {100000, 102500, &fx_bgzoom, 29, 30, 196, 1},
    {102500, 105000, &fx_bgzoom, 30, 31, 196, 1},  {105000, 107500, &fx_bgzoom, 31, 32, 196, 1},
    {107500, 110000, &fx_bgzoom, 32, 33, 196, 1},  {110000, 112500, &fx_bgzoom, 33, 34, 196, 1},
    {112500, 115000, &fx_bgzoom, 34, 35, 196, 1},  {115000, 117000, &fx_bgzoom, 35, 36, 196, 1},
    {117000, 119000, &fx_bgzoom, 36, 37, 196, 1},  {119000, 121000, &fx_bgzoom, 37, 108, 196, 1},
    {121000, 123000, &fx_bgzoom, 108, 107, 196, 1}, {123000, 125000, &fx_bgzoom, 107, 106, 196, 1},
    {125000, 127000, &fx_bgzoom, 106, 105, 196, 1}, {127000, 129000, &fx_bgzoom, 105, 107, 196, 1},
    {129000, 131000, &fx_bgzoom, 107, 108, 196, 1}, {131000, 133000, &fx_bgzoom, 108, 105, 196, 1},
    {133000, 135000, &fx_bgzoom, 105, 106, 196, 1}, {135000, 136800, &fx_bgzoom, 106, 21, 196, 3},
    {136800, 138500, &fx_bgzoom, 21, 31, 196, 4},  {138500, 140300, &fx_bgzoom, 31, 41, 196, 4},
    {140300, 142000, &fx_bgzoom, 41, 38, 196, 4},  {142000, 143800, &fx_bgzoom, 38, 39, 196, 4},
    {143800, 145500, &fx_bgzoom, 39, 40, 196, 4},  {145500, 147300, &fx_bgzoom, 40, 1, 196, 4},
    {147300, 149000, &fx_bgzoom, 1, 2, 196, 4},    {149000, 150800, &fx_bgzoom, 2, 3, 196, 4},
    {150800, 152500, &fx_bgzoom, 3, 4, 196, 4},    {152500, 154000, &fx_bgzoom, 4, 33, 196, 4},
    {154000, 155500, &fx_bgzoom, 33, 43, 196, 5},  {155500, 157000, &fx_bgzoom, 43, 6, 196, 1},
    {157000, 158500, &fx_bgzoom, 6, 14, 196, 1},   {158500, 160000, &fx_bgzoom, 14, 24, 196, 1},
    {160000, 161500, &fx_bgzoom, 24, 34, 196, 1},  {161500, 163000, &fx_bgzoom, 34, 5, 196, 1},
    {163000, 164500, &fx_bgzoom, 5, 15, 196, 1},   {164500, 166000, &fx_bgzoom, 15, 25, 196, 1},
    {166000, 167500, &fx_bgzoom, 25, 35, 196, 1},  {167500, 168900, &fx_bgzoom, 35, 6, 196, 1},
    {168900, 170200, &fx_bgzoom, 6, 16, 196, 1},   {170200, 171400, &fx_bgzoom, 16, 26, 196, 1},
    {171400, 172500, &fx_bgzoom, 26, 36, 196, 1},  {172500, 173500, &fx_bgzoom, 36, 7, 196, 1},
    {173500, 174400, &fx_bgzoom, 7, 17, 196, 1},   {174400, 175200, &fx_bgzoom, 17, 2, 196, 1},
    {175200, 175900, &fx_bgzoom, 2, 37, 196, 1},   {175900, 176500, &fx_bgzoom, 37, 8, 196, 1},
    {176500, 177000, &fx_bgzoom, 8, 18, 196, 1},   {177000, 177500, &fx_bgzoom, 18, 28, 196, 1},
    {177500, 178000, &fx_bgzoom, 28, 38, 196, 1},  {178000, 178500, &fx_bgzoom, 38, 9, 196, 1},
    {178500, 179000, &fx_bgzoom, 9, 19, 196, 1},   {179000, 179500, &fx_bgzoom, 19, 29, 196, 1},
    {179500, 180000, &fx_bgzoom, 29, 109, 196, 1},
};

// Rows of a layer must run in time order, since the scheduler only moves a cursor forward. Gaps
// are allowed: between the 3000 ms end of one record and the 4000 ms start of the next, the next
// is current and initialised but not yet rendered.
static const Row layer1[] = {
    {0, 3000, &fx_paladjust, 73, -1, -1, 1},        {4000, 4994, &fx_paladjust, 73, -1, -1, 2},
    {5000, 5994, &fx_paladjust, 87, -1, -1, 1},     {9000, 9994, &fx_paladjust, 87, -1, -1, 2},
    {9994, 11000, &fx_paladjust, 91, -1, -1, 1},    {13994, 14994, &fx_paladjust, 91, -1, -1, 2},
    {14994, 16000, &fx_paladjust, 92, -1, -1, 1},   {18994, 20000, &fx_paladjust, 92, -1, -1, 2},
    {25000, 26000, &fx_paladjust, 87, -1, -1, 1},   {31000, 32000, &fx_paladjust, 87, -1, -1, 2},
    {32000, 33000, &fx_paladjust, 96, -1, -1, 1},   {38000, 39000, &fx_paladjust, 96, -1, -1, 2},
    {39000, 40000, &fx_paladjust, 102, -1, -1, 1},  {46000, 47000, &fx_paladjust, 102, -1, -1, 2},
    {50000, 53000, &fx_paladjust, 107, -1, -1, 1},  {65000, 70000, &fx_paladjust, 107, -1, -1, 2},
    {70000, 71000, &fx_clear, 198, 198, 198, 0},    {71000, 90000, &fx_swarm, -1, -1, 198, 1},
    {97000, 98000, &fx_paladjust, 91, -1, -1, 1},   {99000, 100000, &fx_paladjust, 91, -1, -1, 2},
    {104000, 105000, &fx_paladjust, 74, -1, -1, 1}, {106000, 107000, &fx_paladjust, 74, -1, -1, 2},
    {110000, 111000, &fx_paladjust, 92, -1, -1, 1}, {112000, 113000, &fx_paladjust, 92, -1, -1, 2},
    {115000, 116000, &fx_paladjust, 105, -1, -1, 1}, {116000, 117000, &fx_paladjust, 106, -1, -1, 1},
    {117000, 118000, &fx_paladjust, 107, -1, -1, 1}, {118000, 119000, &fx_paladjust, 108, -1, -1, 1},
    {120000, 122000, &fx_paladjust, 105, -1, -1, 3}, {131000, 135000, &fx_paladjust, 105, -1, -1, 4},
    {135000, 137000, &fx_plane3d, 167, -1, 188, 1}, {137000, 139000, &fx_plane3d, 167, -1, 188, 2},
    {139000, 141000, &fx_plane3d, 167, -1, 188, 3}, {141000, 143000, &fx_plane3d, 167, -1, 188, 4},
    {143000, 145000, &fx_plane3d, 167, -1, 188, 5}, {145000, 147000, &fx_plane3d, 167, -1, 188, 6},
    {147000, 149000, &fx_plane3d, 167, -1, 188, 7}, {149000, 151000, &fx_plane3d, 167, -1, 188, 8},
    {151000, 153000, &fx_plane3d, 167, -1, 188, 9}, {153000, 155000, &fx_plane3d, 167, -1, 188, 10},
    {160000, 161000, &fx_paladjust, 91, -1, -1, 1}, {165000, 166000, &fx_paladjust, 91, -1, -1, 2},
    {166000, 167000, &fx_paladjust, 74, -1, -1, 1}, {172000, 173000, &fx_paladjust, 74, -1, -1, 2},
    {173000, 174000, &fx_paladjust, 92, -1, -1, 1}, {179000, 180000, &fx_paladjust, 92, -1, -1, 2},
};

static const Row layer2[] = {
    {0, 5000, &fx_twirl, 73, -1, 197, 0},          {5000, 10000, &fx_twirl, 87, -1, 197, 0},
    {10000, 15000, &fx_twirl, 91, -1, 197, 0},     {15000, 20000, &fx_twirl, 92, -1, 197, 0},
    {25000, 32000, &fx_wave, 87, -1, 197, 0},      {32000, 39000, &fx_wave, 96, -1, 197, 0},
    {39000, 47000, &fx_wave, 102, -1, 197, 0},     {50000, 70000, &fx_rotozoom, 107, -1, 197, 1},
    {71000, 95000, &fx_addclamp, 196, 198, 196, 0}, {97000, 100000, &fx_ripple, 91, -1, 197, 0},
    {104000, 107000, &fx_ripple, 74, -1, 197, 0},  {110000, 113000, &fx_ripple, 92, -1, 197, 0},
    {120000, 135000, &fx_rotozoom, 105, -1, 197, 1}, {135000, 155000, &fx_fademask, 188, 196, 196, 1},
    {160000, 166000, &fx_wave, 91, -1, 197, 0},    {166000, 173000, &fx_wave, 74, -1, 197, 0},
    {173000, 180000, &fx_wave, 92, -1, 197, 0},
};

// Each frame the scheduler runs layers in index order, so within a frame this layer renders after
// layers 0 to 2 and before the later ones.
static const Row layer3[] = {
    {0, 20000, &fx_addclamp, 196, 197, 196, 0},     {25000, 40000, &fx_addclamp, 196, 197, 196, 0},
    {50000, 70000, &fx_addclamp, 196, 197, 196, 0}, {71000, 95000, &fx_blur, 198, 198, 198, 0},
    {97000, 113000, &fx_addclamp, 196, 197, 196, 0}, {120000, 135000, &fx_subwrap, 196, 197, 196, 0},
    {156000, 180000, &fx_addclamp, 196, 197, 196, 0},
};

// Between these records lie gaps of many seconds, during which the next record already holds its
// handle without rendering.
static const Row layer4[] = {
    {50000, 70000, &fx_blur, 196, 196, 196, 0},
    {120000, 135000, &fx_blur, 196, 196, 196, 0},
    {155000, 180000, &fx_swarm, -1, -1, 196, 2},
};

// Runs to 182000 ms, past the 180000 ms at which most rows of the other layers stop.
static const Row layer5[] = {{165000, 182000, &fx_paladjust, 102, -1, -1, 1}};
static const Row layer6[] = {{165000, 180000, &fx_ripple, 102, -1, 197, 0}};
static const Row layer7[] = {{165000, 180000, &fx_addclamp, 196, 197, 196, 0}};

// The last record ends at 1999000 ms; as the scheduler finishes a record only once a frame reaches
// its end, a record still current when the show stops keeps its handle until release_live_layers.
static const Row layer8[] = {
    {25000, 26000, &fx_xscroll, 114, 109, 196, 2},   {26000, 27000, &fx_xscroll, 114, 114, 196, 1},
    {27000, 27500, &fx_xscroll, 116, 114, 196, 2},   {27500, 28000, &fx_xscroll, 116, 116, 196, 1},
    {28000, 28250, &fx_xscroll, 115, 116, 196, 2},   {28250, 28500, &fx_xscroll, 117, 115, 196, 2},
    {28500, 29000, &fx_xscroll, 114, 117, 196, 2},   {29000, 30000, &fx_xscroll, 109, 114, 196, 2},
    {30000, 31000, &fx_xscroll, 122, 109, 196, 2},   {31000, 32000, &fx_xscroll, 122, 122, 196, 1},
    {32000, 32500, &fx_xscroll, 124, 122, 196, 2},   {32500, 33000, &fx_xscroll, 124, 124, 196, 1},
    {33000, 33250, &fx_xscroll, 122, 124, 196, 2},   {33250, 33500, &fx_xscroll, 123, 122, 196, 2},
    {33500, 34000, &fx_xscroll, 124, 123, 196, 2},   {34000, 35000, &fx_xscroll, 109, 124, 196, 2},
    {35000, 36000, &fx_xscroll, 118, 109, 196, 2},   {36000, 37000, &fx_xscroll, 118, 118, 196, 1},
    {37000, 37500, &fx_xscroll, 120, 118, 196, 2},   {37500, 38000, &fx_xscroll, 120, 120, 196, 1},
    {38000, 38250, &fx_xscroll, 121, 120, 196, 2},   {38250, 38500, &fx_xscroll, 119, 121, 196, 2},
    {38500, 39000, &fx_xscroll, 118, 119, 196, 2},   {39000, 40000, &fx_xscroll, 109, 118, 196, 2},
    {40000, 41000, &fx_xscroll, 110, 109, 196, 2},   {41000, 42000, &fx_xscroll, 110, 110, 196, 1},
    {42000, 42500, &fx_xscroll, 113, 110, 196, 2},   {42500, 43000, &fx_xscroll, 113, 113, 196, 1},
    {43000, 43250, &fx_xscroll, 112, 113, 196, 2},   {43250, 43500, &fx_xscroll, 111, 112, 196, 2},
    {43500, 44000, &fx_xscroll, 110, 111, 196, 2},   {44000, 45000, &fx_xscroll, 109, 110, 196, 2},
    {45000, 65000, &fx_xscroll, 126, 125, 196, 3},   {65000, 67000, &fx_xscroll, 126, 125, 196, 4},
    {67000, 85000, &fx_copyadd, 126, 126, 196, 1},   {101000, 135000, &fx_xscroll, 152, 151, 196, 5},
    {180000, 1999000, &fx_copycon, 156, -1, 196, 1},
};

// Its xscroll records take blocks 6 to 8, following on from layer 8's 1 to 5, so one effect's
// block numbers span layers.
static const Row layer9[] = {
    {90000, 107000, &fx_xscroll, 135, 133, 196, 6},
    {107000, 120000, &fx_xscroll, 158, 157, 196, 7},
    {155000, 170000, &fx_xscroll, 139, 138, 196, 8},
    {178000, 180000, &fx_copytrans, 154, -1, 196, 1},
    {180000, 185000, &fx_copytrans, 154, -1, 196, 2},
};

// The first record covers show time 0 to 150 s in one piece.
static const Row layer10[] = {
    {0, 150000, &fx_copytrans, 127, 127, 196, 3},
    {150000, 180000, &fx_copytrans, 127, 127, 196, 4},
    {180000, 1999000, &fx_copyadd, 168, 168, 196, 2},
};
// clang-format on

struct LayerRows {
    const Row *rows;
    // Rows in the array; the end marker is added later and not counted here.
    int count;
};
// Counts from the array size, so rows can be added without updating a number.
#define LAYER(l)                                                                                   \
    { l, (int)(sizeof(l) / sizeof(l[0])) }
// The index is the layer number, in the order Stageline will hold the layers.
static const LayerRows builtin_rows[BUILTIN_LAYERS] = {
    LAYER(layer0), LAYER(layer1), LAYER(layer2), LAYER(layer3), LAYER(layer4),  LAYER(layer5),
    LAYER(layer6), LAYER(layer7), LAYER(layer8), LAYER(layer9), LAYER(layer10),
};
#undef LAYER

// The built-in records, built once from the rows above (end markers included).
static std::vector<Stage> builtin_records[BUILTIN_LAYERS];

// Builds every layer on the first call only; testing layer 0 works because each built layer holds
// at least its end marker. Rows become records with init_us 0, times multiplied by 1000 and a null
// handle, then a record with init_us -1 ends the layer.
static void build_builtin() {
    if (!builtin_records[0].empty()) return;
    for (int l = 0; l < BUILTIN_LAYERS; l++) {
        for (int i = 0; i < builtin_rows[l].count; i++) {
            const Row &r = builtin_rows[l].rows[i];
            const FxEntry *fx = r.fx;
            // A row {5000, 10000, ...} becomes start_us 5000000 and end_us 10000000.
            builtin_records[l].push_back(Stage{0, r.start_ms * 1000, r.end_ms * 1000, fx->init,
                                               fx->render, fx->done, r.a, r.b, r.c,
                                               block_of(fx, r.block), nullptr});
        }
        builtin_records[l].push_back(
            Stage{-1, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr});
    }
}

// Layer n's built records, end marker included; n must be below BUILTIN_LAYERS. These templates
// keep null handles, as installs run on copies.
const Stage *timeline_builtin_layer(int n) {
    build_builtin();
    return builtin_records[n].data();
}

// Rows in layer n without the end marker; needs no build.
int timeline_builtin_count(int n) {
    return builtin_rows[n].count;
}

// Live copies of the installed layers; the scheduler writes into these.
// Never destroyed: the records still current when a show ends are never
// finished, and keep their handles until the next show is installed.
static std::vector<std::vector<Stage>> &live_layers = *new std::vector<std::vector<Stage>>;

// Finishes the records of the last show that still hold a handle, so that
// their states are released before the records go.
static void release_live_layers() {
    // Records behind a cursor were already finished and cleared by the scheduler, so those
    // finished here are the ones still holding a handle.
    for (std::vector<Stage> &layer : live_layers)
        for (Stage &s : layer)
            if (s.init_us != -1 && s.handle) {
                s.done(s.handle);
                s.handle = nullptr;
            }
}

// More than MAX_LAYERS is fatal. Old handles are released first, then each layer is copied up to
// and including its end marker with handles cleared, so the caller's arrays are never written;
// each layer given must end with an init_us -1 record.
void timeline_install(Stage *const *layers, int count, int32_t length_us) {
    if (count > MAX_LAYERS) m_fatalf("Too many layers (%d, at most %d)", count, MAX_LAYERS);
    release_live_layers();
    live_layers.assign((size_t)count, {});
    for (int l = 0; l < count; l++) {
        const Stage *s = layers[l];
        // The do/while tests the record just copied, so the end marker is copied as well.
        do {
            live_layers[l].push_back(*s);
            live_layers[l].back().handle = nullptr;
        } while ((s++)->init_us != -1);
    }
    // These data pointers stay valid because the vectors are not resized until the next install,
    // which releases handles before reassigning.
    for (int l = 0; l < count; l++) Stageline[l] = live_layers[l].data();
    // Clearing through index MAX_LAYERS leaves a null after the last layer.
    for (int l = count; l <= MAX_LAYERS; l++) Stageline[l] = nullptr;
    show_length_us = length_us;
}

// Installs fresh copies of the built-in layers with the compiled length; each call restarts from
// records with null handles, since the templates are never written.
void timeline_builtin() {
    build_builtin();
    Stage *layers[BUILTIN_LAYERS];
    for (int l = 0; l < BUILTIN_LAYERS; l++) layers[l] = builtin_records[l].data();
    timeline_install(layers, BUILTIN_LAYERS, SHOW_LENGTH_US);
}

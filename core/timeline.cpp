// timeline.cpp: the built-in show, 200 records in 11 layers, and its blocks.
#include "timeline.h"

#include "fx3d/fx3d.h"
#include "mix/mix.h"
#include "params.h"
#include "warp/warp.h"

#include <cstring>
#include <vector>

Stage *Stageline[MAX_LAYERS + 1];
int32_t show_length_us = SHOW_LENGTH_US;

void *fx_token_init(void *, Bitmap *, Bitmap *, int32_t) {
    return (void *)1;
}
void *fx_params_init(void *params, Bitmap *, Bitmap *, int32_t) {
    return params;
}
void fx_nop_done(void *) {}

// ---- parameter blocks (block k of an effect is element k - 1) ----

static BgZoomParams BgZoomBlocks[5] = {
    {4.0f, -0.1f, 8.1f, 4.0f, 20.0f, 0.6f, 0.6f},  {4.0f, -1.8f, 9.8f, 4.0f, 20.0f, 1.0f, 1.0f},
    {4.0f, -1.8f, 9.8f, 4.0f, 20.0f, 0.6f, 0.45f}, {4.0f, -1.8f, 9.8f, 4.0f, 20.0f, 0.45f, 0.45f},
    {4.0f, -1.8f, 9.8f, 4.0f, 20.0f, 0.45f, 0.6f},
};

static RotozoomParams RotozoomBlocks[1] = {{0.0f, 32.0f, 5.0f, 0.0f, 720.0f, 1.0f}};

static PalAdjustParams PalAdjustBlocks[4] = {
    {0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.8f}, {0.8f, 0.0f}};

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

static CopyParams CopyAddBlocks[2] = {
    {0, 950, 159, 1728, 0, 0, 159, 127, 0, 777.6f, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 159, 127,    0, 0, 159, 127, 0, 0, 0, 0,      0, 0, 0, 0, 0, 0},
};

static CopyParams CopyConBlocks[1] = {
    {0, 0, 159, 127, 0, 0, 159, 127, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

static CopyParams CopyTransBlocks[4] = {
    {0, 0, 159, 127,  0, 0, 159, 127,   0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
    {0, 0, 159, 127,  0, 0, 159, 127,   0, 0, 0, 0, 1, -1, 0, 0, 0, 0},
    {0, 56, 159, 71,  0, 111, 159, 127, 0, 0, 0, 0, 0, 0.3f, 0, 0, 0, 0},
    {0, 56, 159, 71,  0, 111, 159, 127, 0, 0, 0, 0, 0.3f, 0.7f, 0, 0, 0, 0},
};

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

static SwarmParams SwarmBlocks[2] = {
    {48.0f, 24.0f, 0.3f, 0.25f, 0.999f, 0.8f, 256},
    {64.0f, 32.0f, 0.5f, 0.3f, 0.999f, 0.8f, 1536},
};
// clang-format on

// ---- records ----

enum Fx {
    BGZOOM,
    ROTOZOOM,
    TWIRL,
    WAVE,
    RIPPLE,
    ADDCLAMP,
    SUBWRAP,
    BLUR,
    FADEMASK,
    PALADJUST,
    XSCROLL,
    COPYADD,
    COPYCON,
    COPYTRANS,
    CLEAR,
    PLANE3D,
    SWARM
};

struct FxOps {
    fx_init_fn init;
    fx_render_fn render;
    fx_done_fn done;
};

#define OPS(n)                                                                                     \
    { fx_##n##_init, fx_##n##_render, fx_##n##_done }
static const FxOps fx_ops[] = {
    OPS(bgzoom),  OPS(rotozoom),  OPS(twirl),    OPS(wave),      OPS(ripple),  OPS(addclamp),
    OPS(subwrap), OPS(blur),      OPS(fademask), OPS(paladjust), OPS(xscroll), OPS(copyadd),
    OPS(copycon), OPS(copytrans), OPS(clear),    OPS(plane3d),   OPS(swarm),
};
#undef OPS

// One record as written below: times in milliseconds, block numbers from 1 (0 = none).
struct Row {
    int32_t start_ms, end_ms;
    Fx fx;
    int32_t a, b, c;
    int block;
};

static void *block_of(Fx fx, int block) {
    if (block == 0) return nullptr;
    int k = block - 1;
    switch (fx) {
    case BGZOOM:
        return &BgZoomBlocks[k];
    case ROTOZOOM:
        return &RotozoomBlocks[k];
    case PALADJUST:
        return &PalAdjustBlocks[k];
    case FADEMASK:
        return &FadeMaskBlocks[k];
    case XSCROLL:
        return &XScrollBlocks[k];
    case COPYADD:
        return &CopyAddBlocks[k];
    case COPYCON:
        return &CopyConBlocks[k];
    case COPYTRANS:
        return &CopyTransBlocks[k];
    case PLANE3D:
        return &Plane3dBlocks[k];
    case SWARM:
        return &SwarmBlocks[k];
    default:
        return nullptr;
    }
}

// clang-format off
static const Row layer0[] = {
    {0, 5000, BGZOOM, 109, 128, 196, 2},       {5000, 10000, BGZOOM, 128, 129, 196, 2},
    {10000, 15000, BGZOOM, 129, 130, 196, 2},  {15000, 19500, BGZOOM, 130, 131, 196, 2},
    {19500, 24000, BGZOOM, 131, 109, 196, 2},  {24000, 28500, BGZOOM, 109, 8, 196, 1},
    {28500, 33000, BGZOOM, 8, 9, 196, 1},      {33000, 37500, BGZOOM, 9, 10, 196, 1},
    {37500, 41500, BGZOOM, 10, 11, 196, 1},    {41500, 45500, BGZOOM, 11, 12, 196, 1},
    {45500, 49500, BGZOOM, 12, 13, 196, 1},    {49500, 53500, BGZOOM, 13, 105, 196, 1},
    {53500, 57500, BGZOOM, 105, 14, 196, 1},   {57500, 61000, BGZOOM, 14, 107, 196, 1},
    {61000, 64500, BGZOOM, 107, 15, 196, 1},   {64500, 68000, BGZOOM, 15, 105, 196, 1},
    {68000, 71500, BGZOOM, 105, 19, 196, 1},   {71500, 75000, BGZOOM, 19, 20, 196, 1},
    {75000, 78000, BGZOOM, 20, 21, 196, 1},    {78000, 81000, BGZOOM, 21, 22, 196, 1},
    {81000, 84000, BGZOOM, 22, 23, 196, 1},    {84000, 87000, BGZOOM, 23, 24, 196, 1},
    {87000, 90000, BGZOOM, 24, 25, 196, 1},    {90000, 92500, BGZOOM, 25, 26, 196, 1},
    {92500, 95000, BGZOOM, 26, 1, 196, 1},     {95000, 97500, BGZOOM, 1, 28, 196, 1},
    {97500, 100000, BGZOOM, 28, 29, 196, 1},   {100000, 102500, BGZOOM, 29, 30, 196, 1},
    {102500, 105000, BGZOOM, 30, 31, 196, 1},  {105000, 107500, BGZOOM, 31, 32, 196, 1},
    {107500, 110000, BGZOOM, 32, 33, 196, 1},  {110000, 112500, BGZOOM, 33, 34, 196, 1},
    {112500, 115000, BGZOOM, 34, 35, 196, 1},  {115000, 117000, BGZOOM, 35, 36, 196, 1},
    {117000, 119000, BGZOOM, 36, 37, 196, 1},  {119000, 121000, BGZOOM, 37, 108, 196, 1},
    {121000, 123000, BGZOOM, 108, 107, 196, 1}, {123000, 125000, BGZOOM, 107, 106, 196, 1},
    {125000, 127000, BGZOOM, 106, 105, 196, 1}, {127000, 129000, BGZOOM, 105, 107, 196, 1},
    {129000, 131000, BGZOOM, 107, 108, 196, 1}, {131000, 133000, BGZOOM, 108, 105, 196, 1},
    {133000, 135000, BGZOOM, 105, 106, 196, 1}, {135000, 136800, BGZOOM, 106, 21, 196, 3},
    {136800, 138500, BGZOOM, 21, 31, 196, 4},  {138500, 140300, BGZOOM, 31, 41, 196, 4},
    {140300, 142000, BGZOOM, 41, 38, 196, 4},  {142000, 143800, BGZOOM, 38, 39, 196, 4},
    {143800, 145500, BGZOOM, 39, 40, 196, 4},  {145500, 147300, BGZOOM, 40, 1, 196, 4},
    {147300, 149000, BGZOOM, 1, 2, 196, 4},    {149000, 150800, BGZOOM, 2, 3, 196, 4},
    {150800, 152500, BGZOOM, 3, 4, 196, 4},    {152500, 154000, BGZOOM, 4, 33, 196, 4},
    {154000, 155500, BGZOOM, 33, 43, 196, 5},  {155500, 157000, BGZOOM, 43, 6, 196, 1},
    {157000, 158500, BGZOOM, 6, 14, 196, 1},   {158500, 160000, BGZOOM, 14, 24, 196, 1},
    {160000, 161500, BGZOOM, 24, 34, 196, 1},  {161500, 163000, BGZOOM, 34, 5, 196, 1},
    {163000, 164500, BGZOOM, 5, 15, 196, 1},   {164500, 166000, BGZOOM, 15, 25, 196, 1},
    {166000, 167500, BGZOOM, 25, 35, 196, 1},  {167500, 168900, BGZOOM, 35, 6, 196, 1},
    {168900, 170200, BGZOOM, 6, 16, 196, 1},   {170200, 171400, BGZOOM, 16, 26, 196, 1},
    {171400, 172500, BGZOOM, 26, 36, 196, 1},  {172500, 173500, BGZOOM, 36, 7, 196, 1},
    {173500, 174400, BGZOOM, 7, 17, 196, 1},   {174400, 175200, BGZOOM, 17, 2, 196, 1},
    {175200, 175900, BGZOOM, 2, 37, 196, 1},   {175900, 176500, BGZOOM, 37, 8, 196, 1},
    {176500, 177000, BGZOOM, 8, 18, 196, 1},   {177000, 177500, BGZOOM, 18, 28, 196, 1},
    {177500, 178000, BGZOOM, 28, 38, 196, 1},  {178000, 178500, BGZOOM, 38, 9, 196, 1},
    {178500, 179000, BGZOOM, 9, 19, 196, 1},   {179000, 179500, BGZOOM, 19, 29, 196, 1},
    {179500, 180000, BGZOOM, 29, 109, 196, 1},
};

static const Row layer1[] = {
    {0, 3000, PALADJUST, 73, -1, -1, 1},        {4000, 4994, PALADJUST, 73, -1, -1, 2},
    {5000, 5994, PALADJUST, 87, -1, -1, 1},     {9000, 9994, PALADJUST, 87, -1, -1, 2},
    {9994, 11000, PALADJUST, 91, -1, -1, 1},    {13994, 14994, PALADJUST, 91, -1, -1, 2},
    {14994, 16000, PALADJUST, 92, -1, -1, 1},   {18994, 20000, PALADJUST, 92, -1, -1, 2},
    {25000, 26000, PALADJUST, 87, -1, -1, 1},   {31000, 32000, PALADJUST, 87, -1, -1, 2},
    {32000, 33000, PALADJUST, 96, -1, -1, 1},   {38000, 39000, PALADJUST, 96, -1, -1, 2},
    {39000, 40000, PALADJUST, 102, -1, -1, 1},  {46000, 47000, PALADJUST, 102, -1, -1, 2},
    {50000, 53000, PALADJUST, 107, -1, -1, 1},  {65000, 70000, PALADJUST, 107, -1, -1, 2},
    {70000, 71000, CLEAR, 198, 198, 198, 0},    {71000, 90000, SWARM, -1, -1, 198, 1},
    {97000, 98000, PALADJUST, 91, -1, -1, 1},   {99000, 100000, PALADJUST, 91, -1, -1, 2},
    {104000, 105000, PALADJUST, 74, -1, -1, 1}, {106000, 107000, PALADJUST, 74, -1, -1, 2},
    {110000, 111000, PALADJUST, 92, -1, -1, 1}, {112000, 113000, PALADJUST, 92, -1, -1, 2},
    {115000, 116000, PALADJUST, 105, -1, -1, 1}, {116000, 117000, PALADJUST, 106, -1, -1, 1},
    {117000, 118000, PALADJUST, 107, -1, -1, 1}, {118000, 119000, PALADJUST, 108, -1, -1, 1},
    {120000, 122000, PALADJUST, 105, -1, -1, 3}, {131000, 135000, PALADJUST, 105, -1, -1, 4},
    {135000, 137000, PLANE3D, 167, -1, 188, 1}, {137000, 139000, PLANE3D, 167, -1, 188, 2},
    {139000, 141000, PLANE3D, 167, -1, 188, 3}, {141000, 143000, PLANE3D, 167, -1, 188, 4},
    {143000, 145000, PLANE3D, 167, -1, 188, 5}, {145000, 147000, PLANE3D, 167, -1, 188, 6},
    {147000, 149000, PLANE3D, 167, -1, 188, 7}, {149000, 151000, PLANE3D, 167, -1, 188, 8},
    {151000, 153000, PLANE3D, 167, -1, 188, 9}, {153000, 155000, PLANE3D, 167, -1, 188, 10},
    {160000, 161000, PALADJUST, 91, -1, -1, 1}, {165000, 166000, PALADJUST, 91, -1, -1, 2},
    {166000, 167000, PALADJUST, 74, -1, -1, 1}, {172000, 173000, PALADJUST, 74, -1, -1, 2},
    {173000, 174000, PALADJUST, 92, -1, -1, 1}, {179000, 180000, PALADJUST, 92, -1, -1, 2},
};

static const Row layer2[] = {
    {0, 5000, TWIRL, 73, -1, 197, 0},          {5000, 10000, TWIRL, 87, -1, 197, 0},
    {10000, 15000, TWIRL, 91, -1, 197, 0},     {15000, 20000, TWIRL, 92, -1, 197, 0},
    {25000, 32000, WAVE, 87, -1, 197, 0},      {32000, 39000, WAVE, 96, -1, 197, 0},
    {39000, 47000, WAVE, 102, -1, 197, 0},     {50000, 70000, ROTOZOOM, 107, -1, 197, 1},
    {71000, 95000, ADDCLAMP, 196, 198, 196, 0}, {97000, 100000, RIPPLE, 91, -1, 197, 0},
    {104000, 107000, RIPPLE, 74, -1, 197, 0},  {110000, 113000, RIPPLE, 92, -1, 197, 0},
    {120000, 135000, ROTOZOOM, 105, -1, 197, 1}, {135000, 155000, FADEMASK, 188, 196, 196, 1},
    {160000, 166000, WAVE, 91, -1, 197, 0},    {166000, 173000, WAVE, 74, -1, 197, 0},
    {173000, 180000, WAVE, 92, -1, 197, 0},
};

static const Row layer3[] = {
    {0, 20000, ADDCLAMP, 196, 197, 196, 0},     {25000, 40000, ADDCLAMP, 196, 197, 196, 0},
    {50000, 70000, ADDCLAMP, 196, 197, 196, 0}, {71000, 95000, BLUR, 198, 198, 198, 0},
    {97000, 113000, ADDCLAMP, 196, 197, 196, 0}, {120000, 135000, SUBWRAP, 196, 197, 196, 0},
    {156000, 180000, ADDCLAMP, 196, 197, 196, 0},
};

static const Row layer4[] = {
    {50000, 70000, BLUR, 196, 196, 196, 0},
    {120000, 135000, BLUR, 196, 196, 196, 0},
    {155000, 180000, SWARM, -1, -1, 196, 2},
};

static const Row layer5[] = {{165000, 182000, PALADJUST, 102, -1, -1, 1}};
static const Row layer6[] = {{165000, 180000, RIPPLE, 102, -1, 197, 0}};
static const Row layer7[] = {{165000, 180000, ADDCLAMP, 196, 197, 196, 0}};

static const Row layer8[] = {
    {25000, 26000, XSCROLL, 114, 109, 196, 2},   {26000, 27000, XSCROLL, 114, 114, 196, 1},
    {27000, 27500, XSCROLL, 116, 114, 196, 2},   {27500, 28000, XSCROLL, 116, 116, 196, 1},
    {28000, 28250, XSCROLL, 115, 116, 196, 2},   {28250, 28500, XSCROLL, 117, 115, 196, 2},
    {28500, 29000, XSCROLL, 114, 117, 196, 2},   {29000, 30000, XSCROLL, 109, 114, 196, 2},
    {30000, 31000, XSCROLL, 122, 109, 196, 2},   {31000, 32000, XSCROLL, 122, 122, 196, 1},
    {32000, 32500, XSCROLL, 124, 122, 196, 2},   {32500, 33000, XSCROLL, 124, 124, 196, 1},
    {33000, 33250, XSCROLL, 122, 124, 196, 2},   {33250, 33500, XSCROLL, 123, 122, 196, 2},
    {33500, 34000, XSCROLL, 124, 123, 196, 2},   {34000, 35000, XSCROLL, 109, 124, 196, 2},
    {35000, 36000, XSCROLL, 118, 109, 196, 2},   {36000, 37000, XSCROLL, 118, 118, 196, 1},
    {37000, 37500, XSCROLL, 120, 118, 196, 2},   {37500, 38000, XSCROLL, 120, 120, 196, 1},
    {38000, 38250, XSCROLL, 121, 120, 196, 2},   {38250, 38500, XSCROLL, 119, 121, 196, 2},
    {38500, 39000, XSCROLL, 118, 119, 196, 2},   {39000, 40000, XSCROLL, 109, 118, 196, 2},
    {40000, 41000, XSCROLL, 110, 109, 196, 2},   {41000, 42000, XSCROLL, 110, 110, 196, 1},
    {42000, 42500, XSCROLL, 113, 110, 196, 2},   {42500, 43000, XSCROLL, 113, 113, 196, 1},
    {43000, 43250, XSCROLL, 112, 113, 196, 2},   {43250, 43500, XSCROLL, 111, 112, 196, 2},
    {43500, 44000, XSCROLL, 110, 111, 196, 2},   {44000, 45000, XSCROLL, 109, 110, 196, 2},
    {45000, 65000, XSCROLL, 126, 125, 196, 3},   {65000, 67000, XSCROLL, 126, 125, 196, 4},
    {67000, 85000, COPYADD, 126, 126, 196, 1},   {101000, 135000, XSCROLL, 152, 151, 196, 5},
    {180000, 1999000, COPYCON, 156, -1, 196, 1},
};

static const Row layer9[] = {
    {90000, 107000, XSCROLL, 135, 133, 196, 6},
    {107000, 120000, XSCROLL, 158, 157, 196, 7},
    {155000, 170000, XSCROLL, 139, 138, 196, 8},
    {178000, 180000, COPYTRANS, 154, -1, 196, 1},
    {180000, 185000, COPYTRANS, 154, -1, 196, 2},
};

static const Row layer10[] = {
    {0, 150000, COPYTRANS, 127, 127, 196, 3},
    {150000, 180000, COPYTRANS, 127, 127, 196, 4},
    {180000, 1999000, COPYADD, 168, 168, 196, 2},
};
// clang-format on

struct LayerRows {
    const Row *rows;
    int count;
};
#define LAYER(l)                                                                                   \
    { l, (int)(sizeof(l) / sizeof(l[0])) }
static const LayerRows builtin_rows[BUILTIN_LAYERS] = {
    LAYER(layer0), LAYER(layer1), LAYER(layer2), LAYER(layer3), LAYER(layer4),  LAYER(layer5),
    LAYER(layer6), LAYER(layer7), LAYER(layer8), LAYER(layer9), LAYER(layer10),
};
#undef LAYER

// The built-in records, built once from the rows above (end markers included).
static std::vector<Stage> builtin_records[BUILTIN_LAYERS];

static void build_builtin() {
    if (!builtin_records[0].empty()) return;
    for (int l = 0; l < BUILTIN_LAYERS; l++) {
        for (int i = 0; i < builtin_rows[l].count; i++) {
            const Row &r = builtin_rows[l].rows[i];
            const FxOps &ops = fx_ops[r.fx];
            builtin_records[l].push_back(Stage{0, r.start_ms * 1000, r.end_ms * 1000, ops.init,
                                               ops.render, ops.done, r.a, r.b, r.c,
                                               block_of(r.fx, r.block), nullptr});
        }
        builtin_records[l].push_back(
            Stage{-1, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr});
    }
}

const Stage *timeline_builtin_layer(int n) {
    build_builtin();
    return builtin_records[n].data();
}

int timeline_builtin_count(int n) {
    return builtin_rows[n].count;
}

// Live copies of the installed layers; the scheduler writes into these.
static std::vector<std::vector<Stage>> live_layers;

void timeline_install(Stage *const *layers, int count, int32_t length_us) {
    if (count > MAX_LAYERS) m_fatalf("Too many layers (%d, at most %d)", count, MAX_LAYERS);
    live_layers.assign((size_t)count, {});
    for (int l = 0; l < count; l++) {
        const Stage *s = layers[l];
        do {
            live_layers[l].push_back(*s);
            live_layers[l].back().handle = nullptr;
        } while ((s++)->init_us != -1);
    }
    for (int l = 0; l < count; l++) Stageline[l] = live_layers[l].data();
    for (int l = count; l <= MAX_LAYERS; l++) Stageline[l] = nullptr;
    show_length_us = length_us;
}

void timeline_builtin() {
    build_builtin();
    Stage *layers[BUILTIN_LAYERS];
    for (int l = 0; l < BUILTIN_LAYERS; l++) layers[l] = builtin_records[l].data();
    timeline_install(layers, BUILTIN_LAYERS, SHOW_LENGTH_US);
}

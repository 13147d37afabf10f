// params.h: the parameter blocks that timeline records hand to their effects.
//
// Each block is a plain run of 32-bit floats and ints; several records may
// share one. The built-in blocks live beside the built-in timeline.
#pragma once
#include <cstdint>

struct BgZoomParams {
    float zoom_a_start, zoom_a_end, zoom_b_start, zoom_b_end, wobble, bright_start, bright_end;
};

struct RotozoomParams {
    float zoom_mid, zoom_swing, zoom_cycles, angle_mid, angle_swing, angle_cycles;
};

struct ZoomParams {
    float zoom_start, zoom_end;
};

struct FadeMaskParams {
    float rate_left_start, rate_left_end, rate_right_start, rate_right_end;
};

struct PalAdjustParams {
    float level_start, level_end;
};

// Rectangles, moves and mix weight of the copy family (crossfade scrollers,
// Copyadd, CopyCon, Copytrans). Corners are inclusive.
struct CopyParams {
    int32_t src_x0, src_y0, src_x1, src_y1;
    int32_t dst_x0, dst_y0, dst_x1, dst_y1;
    float src_move_x, src_move_y, dst_move_x, dst_move_y;
    float mix_base, mix_slope, wave1_amp, wave1_freq, wave2_amp, wave2_freq;
};

struct Plane3dParams {
    float pos_x, pos_y, pos_z, angle_x, angle_y, angle_z;
};

struct SwarmParams {
    float amp_x, amp_y, freq_x, freq_y, damping, falloff;
    int32_t count;
};

static_assert(sizeof(BgZoomParams) == 28 && sizeof(RotozoomParams) == 24 &&
              sizeof(CopyParams) == 72 && sizeof(SwarmParams) == 28);

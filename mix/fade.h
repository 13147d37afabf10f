// fade.h: the parameter block of the fade mask and the shade mask.
//
// Entries fx_fademask and fx_shademask, operations in mix/mix.h. The mask
// level (0..255) ramps across each row between a left and a right edge
// level; each edge level follows a sine wave of the progress at its rate.
#pragma once

struct FadeMaskParams {
    float rate_left_start, rate_left_end, rate_right_start, rate_right_end;
};

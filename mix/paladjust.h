// paladjust.h: the parameter block of the palette adjust.
//
// Entry fx_paladjust, operations in mix/mix.h.
#pragma once

struct PalAdjustParams {
    float level_start, level_end;
};

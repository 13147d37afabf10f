// plane3d.h: state of the 3D plane effect (fx_plane3d_* in fx3d/fx3d.h).
//
// The effect flies a camera over a 6000 x 6000 square textured with a water
// map (bitmap A, 256 x 256, depth 8) that it sparkles, stamps with eight
// wandering spots and smooths in place every frame, and draws the square into
// the target (bitmap C). Each record moves the camera from the key the
// previous record ended on (plane3d_last_key) to the key in its
// Plane3dParams. Rain (fx3d/rain.h) shares the spots and the random generator
// (fx3d/water_random.h).
#pragma once
#include "t3d.h"
#include "tface.h"
#include "water_random.h"

#include <cstdint>

struct Plane3dParams {
    float pos_x, pos_y, pos_z;       // camera key position at the end of the record
    float angle_x, angle_y, angle_z; // camera key angles, 1/4096 turns
};

// A camera key: where one record's flight ends and the next one's begins.
struct Plane3dKey {
    tVector pos;
    int32_t ax, ay, az;
};

// The key the last finished record ended on, which the next record starts
// from (zero at show start). Shared by every 3D plane record: the flight
// goes on from record to record, whatever layer they are in.
extern Plane3dKey plane3d_last_key;
void plane3d_reset();

// The handle: one record's flight, a flat block.
struct Plane3dState {
    Plane3dKey from;   // taken from plane3d_last_key when the record becomes current
    Plane3dParams to;  // the record's own key
    Plane3dKey camera; // of the last frame drawn
};

// The square: four corners 6000 units apart in the plane z = 0, two faces
// spanning the texture once (their texture and palette are set per frame).
extern const tVertex PLANE3D_CORNERS[4];
extern const tFace PLANE3D_FACES[2];

// One in-place smoothing pass over a w x h map of signed bytes, shared with
// rain: row 0 is cleared, each row 1 .. h - 2 becomes the floored quarter-sum
// of itself and the row below shifted by half a pixel (content drifts up by
// half a row), then row h - 1 is cleared. The byte past the map reads as 0.
// Needs h >= 1.
void water_smooth(uint8_t *map, int32_t w, int32_t h);

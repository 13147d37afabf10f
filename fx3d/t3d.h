// t3d.h: sine tables, rotation matrices and objects of the 3D plane.
//
//   tInitSinus();                               // once before anything else
//   tObject *o = GetObject(2, 4, 0, 0, 0);      // fill o->vertices and o->faces
//   tInitMatrix(ax, ay, az, o->matrix);         // per frame: camera angles
//   tCalcObject(o, camera);                     // -> o->transformed
//   FreeObject(o);
//
// Angles count in 1/4096 of a turn; only their low 12 bits are used. The
// tables are built with 3.14 for pi, so they cover slightly less than a
// turn; the show depends on those exact values. View space: x right, y down,
// z away from the viewer.
#pragma once
#include <cstdint>

// One textured triangle of an object (drawn by tDrawFace, fx3d/tface.h).
struct tFace {
    int32_t ia, ib, ic;     // vertex indices
    const uint8_t *texture; // 256 x 256 texels
    const uint8_t *palette; // kept for the caller, not read here
    int32_t ua, va;         // texel at vertex ia
    int32_t dub, dvb;       // texel at ib minus texel at ia
    int32_t duc, dvc;       // texel at ic minus texel at ia
};

struct tVector {
    float x, y, z;
};

struct tVertex {
    float x, y, z;
    int32_t near; // transformed vertices only: 1 when z < 8.0
};

struct tObject {
    tVertex *vertices; // model space, filled by the caller
    int32_t nbVertices;
    tVertex *transformed; // view space, written by tCalcObject
    float x, y, z;        // world position of the origin
    int32_t nbFaces;
    tFace *faces; // filled by the caller
    float matrix[3][3];
};

extern float tSin[4096];
extern float tCos[4096];

// Fills tSin and tCos (zero until the first call; every call gives the same values).
void tInitSinus();
// Camera orientation from three angles; out is read column by column by tCalcObject.
void tInitMatrix(int32_t a, int32_t b, int32_t c, float out[3][3]);
// A new object with uninitialised vertex and face arrays and the matrix of angles (0, 0, 0).
tObject *GetObject(int32_t nbFaces, int32_t nbVertices, float x, float y, float z);
// Releases the arrays and the object itself; null does nothing.
void FreeObject(tObject *o);
// transformed[i] = matrix applied to (object position + vertices[i] - camera).
void tCalcObject(tObject *o, const tVector &camera);

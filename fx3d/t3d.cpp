// t3d.cpp: sine tables, rotation matrices and object transformation.
#include "t3d.h"

#include "platform/m_mem.h"

#include <cmath>

// Entry i holds the value for angle i/4096 of a turn, as filled in by tInitSinus.
float tSin[4096];
float tCos[4096];

void tInitSinus() {
    // The angle runs in degrees in a float; 3.14 stands in for pi on purpose.
    float deg = 0.0f;
    for (int i = 0; i < 4096; i++) {
        float f = deg * 0.0055555557f;
        double theta = (double)f * 3.14;
        tCos[i] = (float)cos(theta);
        tSin[i] = (float)sin(theta);
        deg += 0.087890625f;
    }
}

void tInitMatrix(int32_t a, int32_t b, int32_t c, float m[3][3]) {
    // Masking with 4095 wraps any angle into the tables, negative ones included: -1 reads entry
    // 4095.
    float sa = tSin[a & 4095], ca = tCos[a & 4095];
    float sb = tSin[b & 4095], cb = tCos[b & 4095];
    float sc = tSin[c & 4095], cc = tCos[c & 4095];
    // Products are grouped exactly as below; regrouping changes the low bits.
    m[0][0] = cc * cb;
    m[0][1] = (sb * sa) * cc + sc * ca;
    m[0][2] = sc * sa - (sb * ca) * cc;
    m[1][0] = (-cb) * sc;
    m[1][1] = cc * ca - (sb * sa) * sc;
    m[1][2] = (sb * ca) * sc + cc * sa;
    m[2][0] = sb;
    m[2][1] = (-sa) * cb;
    m[2][2] = cb * ca;
}

tObject *GetObject(int32_t nbFaces, int32_t nbVertices, float x, float y, float z) {
    // Negative counts allocate empty arrays but are stored unchanged, so tCalcObject runs no
    // iterations for them.
    size_t nv = nbVertices > 0 ? (size_t)nbVertices : 0;
    size_t nf = nbFaces > 0 ? (size_t)nbFaces : 0;
    tObject *o = (tObject *)m_alloc(sizeof(tObject));
    o->vertices = (tVertex *)m_alloc(nv * sizeof(tVertex));
    o->transformed = (tVertex *)m_alloc(nv * sizeof(tVertex));
    o->faces = (tFace *)m_alloc(nf * sizeof(tFace));
    o->nbVertices = nbVertices;
    o->nbFaces = nbFaces;
    o->x = x;
    o->y = y;
    o->z = z;
    // Angles (0, 0, 0) give the identity matrix, because every sine is 0 and every cosine is 1.
    tInitMatrix(0, 0, 0, o->matrix);
    return o;
}

void FreeObject(tObject *o) {
    if (!o) return;
    m_free(o->vertices);
    m_free(o->transformed);
    m_free(o->faces);
    m_free(o);
}

void tCalcObject(tObject *o, const tVector &cam) {
    const float(*m)[3] = o->matrix;
    for (int32_t i = 0; i < o->nbVertices; i++) {
        const tVertex &v = o->vertices[i];
        float dx = (o->x + v.x) - cam.x;
        float dy = (o->y + v.y) - cam.y;
        float dz = (o->z + v.z) - cam.z;
        tVertex &t = o->transformed[i];
        // Each output coordinate takes one column of the matrix against (dx, dy, dz). near marks
        // the same z < 8 plane that tClipEdge clips at.
        t.x = (dy * m[1][0] + dx * m[0][0]) + dz * m[2][0];
        t.y = (dy * m[1][1] + dx * m[0][1]) + dz * m[2][1];
        t.z = (dy * m[1][2] + dx * m[0][2]) + dz * m[2][2];
        t.near = t.z < 8.0f ? 1 : 0;
    }
}

// tface.h: the perspective-textured triangle rasteriser of the 3D plane.
//
//   tWin win = {width + 1, height, width / 2, height / 2, pitch, pixels};
//   tDrawFace(&obj->faces[i], obj->transformed, &win);
//
// A face is clipped at the near plane z = 8, projected with focal length 256
// about (xcenter, ycenter), culled unless it winds clockwise on screen, and
// filled row by row with texels of a 256 x 256 texture, one byte a pixel at
// pixels + y * pitch + x. A face whose vertices all lie nearer than z = 128 is
// not drawn at all. The window must have 1 to 1024 rows (the outline buffers) and xlimit >= 1.
#pragma once
#include "t3d.h"

#include <cstdint>

struct tWin {
    int32_t xlimit; // outline columns are clamped to 0 .. xlimit - 1
    int32_t height; // rows 0 .. height - 1 are drawn
    int32_t xcenter;
    int32_t ycenter;
    int32_t pitch;
    uint8_t *pixels;
};

struct tPoint {
    int32_t x, y;
};

constexpr int T_MAX_ROWS = 1024;

// Scratch of the face being drawn: its clipped screen polygon, the per-row
// span ends (first column, column just past the end) and its row range.
extern tPoint points[6];
extern int32_t nbPoints;
extern int32_t tLeftOutLine[T_MAX_ROWS];
extern int32_t tRightOutLine[T_MAX_ROWS];
extern int32_t miny, maxy;

void tDrawFace(const tFace *face, const tVertex *transformed, const tWin *win);
// Appends the visible part of the edge p-q, projected, to points.
void tClipEdge(const tVertex &p, const tVertex &q, const tWin *win);
// Walks the screen edge (x0, y0)-(x1, y1) into the left or right outline.
void tScanEdge(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const tWin *win);

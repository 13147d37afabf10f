// tface.cpp: near-plane clipping, projection, outline scan and span fill.
#include "tface.h"

#include "platform/m_mem.h"
#include "platform/q_num.h"

tPoint points[6];
int32_t nbPoints;
int32_t tLeftOutLine[T_MAX_ROWS];
int32_t tRightOutLine[T_MAX_ROWS];
int32_t miny, maxy;

static void add_point(int32_t x, int32_t y) {
    points[nbPoints].x = x;
    points[nbPoints].y = y;
    nbPoints++;
}

static void add_projected(const tVertex &v, const tWin *win) {
    float r = 1.0f / v.z;
    add_point(q_trunc((v.x * 256.0f) * r + (float)win->xcenter),
              q_trunc((v.y * 256.0f) * r + (float)win->ycenter));
}

void tClipEdge(const tVertex &p, const tVertex &q, const tWin *win) {
    // Ties make p the farther vertex.
    bool p_far = !(p.z < q.z);
    const tVertex &f = p_far ? p : q;
    const tVertex &n = p_far ? q : p;
    if (f.z < 8.0f) return;
    if (n.z < 8.0f) {
        // On the near plane the projection is a plain scale by 256 / 8.
        float t = (8.0f - f.z) / (n.z - f.z);
        int32_t ix = q_trunc(((t * (n.x - f.x)) + f.x) * 32.0f + (float)win->xcenter);
        int32_t iy = q_trunc(((t * (n.y - f.y)) + f.y) * 32.0f + (float)win->ycenter);
        if (p_far) add_projected(p, win);
        add_point(ix, iy);
    } else {
        add_projected(p, win);
    }
}

static inline int32_t clamp_x(int32_t v, const tWin *win) {
    if (v < 0) return 0;
    if (v >= win->xlimit) return win->xlimit - 1;
    return v;
}

void tScanEdge(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const tWin *win) {
    // Edges running down the screen close spans on the right; the rest open them.
    int32_t *outline, xt, yt, xb, yb;
    if (y0 < y1) {
        outline = tRightOutLine;
        xt = x0, yt = y0, xb = x1, yb = y1;
    } else {
        outline = tLeftOutLine;
        xt = x1, yt = y1, xb = x0, yb = y0;
    }
    int32_t h = win->height;
    if (yb < 1) return;
    if (yt >= h - 1) return;
    if (yb >= h) {
        xb = q_trunc((float)xb -
                     ((float)q_add(q_sub(yb, h), 1) * (float)q_sub(xt, xb)) / (float)q_sub(yt, yb));
        yb = h - 1;
    }
    if (yt < 0) {
        xt = q_trunc((float)xt - ((float)q_sub(xb, xt) * (float)yt) / (float)q_sub(yb, yt));
        yt = 0;
    }
    if (yt == yb) {
        // A flat edge only seeds its row; it does not widen the face's row range.
        outline[yb] = clamp_x(xt < xb ? xt : xb, win);
        return;
    }
    if (yt < miny) miny = yt;
    if (yb > maxy) maxy = yb;
    float slope = (float)q_sub(xb, xt) / (float)(yb - yt);
    float x = (float)xt;
    for (int32_t y = yt; y < yb; y++) {
        outline[y] = clamp_x(q_trunc(x), win);
        x = x + slope;
    }
    outline[yb] = clamp_x(xb, win);
}

// Texture coordinate in 8.8 fixed point from the weights of vertices b and c.
static inline int32_t tex_coord(float beta, float gamma, int32_t db, int32_t dc, int32_t a) {
    return q_trunc(((beta * (float)db + gamma * (float)dc) + (float)a) * 256.0f);
}

void tDrawFace(const tFace *face, const tVertex *v, const tWin *win) {
    if (win->height < 1 || win->height > T_MAX_ROWS || win->xlimit < 1)
        m_fatalerror("tDrawFace window needs 1 to 1024 rows and xlimit >= 1");
    const tVertex &pa = v[face->ia], &pb = v[face->ib], &pc = v[face->ic];
    if (pa.z < 128.0f && pb.z < 128.0f && pc.z < 128.0f) return;

    miny = 4096;
    maxy = 0;
    nbPoints = 0;
    tClipEdge(pa, pb, win);
    tClipEdge(pb, pc, win);
    tClipEdge(pc, pa, win);
    if (nbPoints == 0) return;

    // Screen-space winding; only clockwise faces (y grows downwards) are drawn.
    float cross =
        ((float)q_sub(points[2].y, points[0].y) * (float)q_sub(points[1].x, points[0].x)) -
        ((float)q_sub(points[2].x, points[0].x) * (float)q_sub(points[1].y, points[0].y));
    if (!(cross > 0.0f)) return;

    for (int32_t i = 0; i < nbPoints - 1; i++)
        tScanEdge(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, win);
    tScanEdge(points[nbPoints - 1].x, points[nbPoints - 1].y, points[0].x, points[0].y, win);

    // Plane of the face: for a ray (S, U, 256) the weights of b and c are
    // Nb / D and Nc / D, each linear in S along a row.
    float e1x = pb.x - pa.x, e1y = pb.y - pa.y, e1z = pb.z - pa.z;
    float e2x = pc.x - pa.x, e2y = pc.y - pa.y, e2z = pc.z - pa.z;
    float p1 = e2z * e1y - e2y * e1z;
    float q1 = e2z * e1x - e2x * e1z;
    float r1 = (e2y * e1x - e2x * e1y) * 256.0f;
    float p2 = e2y * pa.z - e2z * pa.y;
    float q2 = e2x * pa.z - e2z * pa.x;
    float r2 = (e2x * pa.y - e2y * pa.x) * 256.0f;
    float p3 = e1z * pa.y - e1y * pa.z;
    float q3 = e1z * pa.x - e1x * pa.z;
    float r3 = (e1y * pa.x - e1x * pa.y) * 256.0f;

    if (maxy < miny) return;
    const uint8_t *tex = face->texture;
    for (int32_t y = miny; y <= maxy; y++) {
        int32_t xl = tLeftOutLine[y], xr = tRightOutLine[y];
        if (!(xl < xr)) continue;
        int32_t n = xr - xl;
        // The ray is taken one row below the row's own projection.
        float s = (float)q_sub(xl, win->xcenter);
        float u = (float)q_add(q_sub(y, win->ycenter), 1);
        float d = (p1 * s + r1) - u * q1;
        float nb = (p2 * s + r2) - u * q2;
        float nc = (p3 * s + r3) - u * q3;
        // Near the horizon d reaches 0: q_trunc turns the infinities and NaNs
        // that follow into the int limits or 0.
        float k = 1.0f / d;
        float beta = k * nb, gamma = k * nc;
        int32_t ul = tex_coord(beta, gamma, face->dub, face->duc, face->ua);
        int32_t vl = tex_coord(beta, gamma, face->dvb, face->dvc, face->va);
        float m = (float)n;
        float k2 = 1.0f / (d + p1 * m);
        float beta2 = k2 * (nb + p2 * m), gamma2 = k2 * (nc + p3 * m);
        int32_t ur = tex_coord(beta2, gamma2, face->dub, face->duc, face->ua);
        int32_t vr = tex_coord(beta2, gamma2, face->dvb, face->dvc, face->va);
        // Wide 64-bit quotients: the wrapped differences may be INT32_MIN.
        int32_t du = (int32_t)((int64_t)q_sub(ur, ul) / n);
        int32_t dv = (int32_t)((int64_t)q_sub(vr, vl) / n);

        uint8_t *dst = win->pixels + (ptrdiff_t)y * win->pitch + xl;
        uint32_t uu = (uint32_t)ul, vv = (uint32_t)vl;
        for (int32_t i = 0; i < n; i++) {
            dst[i] = tex[(vv & 0xFF00u) + ((uu >> 8) & 0xFFu)];
            uu += (uint32_t)du;
            vv += (uint32_t)dv;
        }
    }
}

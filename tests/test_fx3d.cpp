// Tests of the 3D tables and objects, the face rasteriser, the 3D plane, the
// particle swarm and rain.
#include "engine/timeline.h"
#include "fx3d/fx3d.h"
#include "fx3d/plane3d.h"
#include "fx3d/rain.h"
#include "fx3d/swarm.h"
#include "fx3d/t3d.h"
#include "fx3d/tface.h"
#include "qv_test.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

// ---- 3D maths ----

TEST(T3d, TablesKeepTheShortTurn) {
    tInitSinus();
    EXPECT_EQ(tSin[0], 0.0f);
    EXPECT_EQ(tCos[0], 1.0f);
    // 90 degrees lands exactly on 0.5 x 3.14 in double precision.
    EXPECT_EQ(tCos[1024], (float)std::cos(1.57));
    EXPECT_NEAR(tCos[1024], 0.000796f, 1e-6f);
    EXPECT_NEAR(tCos[2048], -0.9999987f, 1e-7f);
    EXPECT_NEAR(tSin[4095], -0.00472f, 1e-5f);
}

static bool same_matrix(const float a[3][3], const float b[3][3]) {
    return memcmp(a, b, sizeof(float) * 9) == 0;
}

TEST(T3d, MatrixFollowsTheTableAndWrapsAngles) {
    tInitSinus();
    const int a = 300, b = 1000, c = -77;
    float m[3][3], n[3][3];
    tInitMatrix(a, b, c, m);
    float sa = tSin[a], ca = tCos[a], sb = tSin[b], cb = tCos[b];
    float sc = tSin[c + 4096], cc = tCos[c + 4096];
    const float want[3][3] = {
        {cc * cb, (sb * sa) * cc + sc * ca, sc * sa - (sb * ca) * cc},
        {(-cb) * sc, cc * ca - (sb * sa) * sc, (sb * ca) * sc + cc * sa},
        {sb, (-sa) * cb, cb * ca},
    };
    EXPECT_TRUE(same_matrix(m, want));

    const int same[][3] = {{a + 4096, b - 4096, c}, {a, b + 8192, c + 4096}, {a, b, 4096 - 77}};
    for (const auto &s : same) {
        tInitMatrix(s[0], s[1], s[2], n);
        EXPECT_TRUE(same_matrix(m, n)) << s[0] << " " << s[1] << " " << s[2];
    }
}

TEST(T3d, ObjectsTransformRelativeToTheCamera) {
    // Before the tables exist the starting matrix is all zero.
    float saved_sin[4096], saved_cos[4096];
    memcpy(saved_sin, tSin, sizeof tSin);
    memcpy(saved_cos, tCos, sizeof tCos);
    memset(tSin, 0, sizeof tSin);
    memset(tCos, 0, sizeof tCos);
    tObject *o = GetObject(0, 1, 5, 6, 7);
    o->vertices[0] = {100, 200, 300, 0};
    tCalcObject(o, {1, 2, 3});
    EXPECT_EQ(o->transformed[0].x, 0.0f);
    EXPECT_EQ(o->transformed[0].z, 0.0f);
    EXPECT_EQ(o->transformed[0].near, 1);
    FreeObject(o);
    memcpy(tSin, saved_sin, sizeof tSin);
    memcpy(tCos, saved_cos, sizeof tCos);

    tInitSinus();
    o = GetObject(0, 3, 10, 20, 30);
    const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) EXPECT_EQ(o->matrix[r][c], identity[r][c]);
    EXPECT_TRUE(std::signbit(o->matrix[1][0])); // (-Cb) x Sc is -0
    o->vertices[0] = {0, 0, -22, 0};            // view depth exactly 8: not near
    o->vertices[1] = {0, 0, -23, 0};            // 7: near
    o->vertices[2] = {101, 0, 100, 0};          // dx = 1 for the rotation below
    tCalcObject(o, {110, 20, 0});
    EXPECT_EQ(o->transformed[0].z, 8.0f);
    EXPECT_EQ(o->transformed[0].near, 0);
    EXPECT_EQ(o->transformed[1].near, 1);
    EXPECT_EQ(o->transformed[0].x, -100.0f);

    // A quarter turn about z carries +x onto +y.
    tInitMatrix(0, 0, 1024, o->matrix);
    tCalcObject(o, {110, 20, 0});
    EXPECT_NEAR(o->transformed[2].x, 0.0f, 1e-3f);
    EXPECT_NEAR(o->transformed[2].y, 1.0f, 1e-6f);
    EXPECT_EQ(o->transformed[2].z, 130.0f);
    o->nbVertices = 0;
    o->transformed[0].x = 42.0f;
    tCalcObject(o, {0, 0, 0});
    EXPECT_EQ(o->transformed[0].x, 42.0f);
    FreeObject(o);
    FreeObject(nullptr);
}

// ---- face rasteriser ----

// A byte canvas with a window onto its top-left corner.
namespace {
struct Canvas {
    static constexpr int PITCH = 64, ROWS = 32;
    std::vector<uint8_t> px = std::vector<uint8_t>(PITCH * ROWS, 0xEE);
    tWin win;
    Canvas(int width, int height, int xc, int yc) : win{width + 1, height, xc, yc, PITCH, nullptr} {
        win.pixels = px.data();
    }
    uint8_t at(int x, int y) const { return px[y * PITCH + x]; }
    int drawn() const {
        int n = 0;
        for (uint8_t b : px) n += b != 0xEE;
        return n;
    }
};
} // namespace

// Texel (row, column) holds its 16-texel block: high nibble row / 16, low nibble column / 16.
static std::vector<uint8_t> block_texture() {
    std::vector<uint8_t> t(65536);
    for (int r = 0; r < 256; r++)
        for (int c = 0; c < 256; c++) t[r * 256 + c] = (uint8_t)((r & 0xF0) | (c >> 4));
    return t;
}

static tFace face_of(const std::vector<uint8_t> &tex, int dub, int dvb, int duc, int dvc) {
    return tFace{0, 1, 2, tex.data(), nullptr, 0, 0, dub, dvb, duc, dvc};
}

TEST(TFace, CullsByScreenWinding) {
    auto tex = block_texture();
    tFace f = face_of(tex, 0, 0, 0, 0);
    // At depth 256 with the centre at (0, 0) a vertex projects to its own x, y.
    const tVertex o = {0, 0, 256, 0}, r = {10, 0, 256, 0}, d = {0, 10, 256, 0};
    const tVertex on_line = {20, 0, 256, 0};
    struct Case {
        tVertex a, b, c;
        bool drawn;
    } cases[] = {{o, r, d, true}, {o, d, r, false}, {o, r, on_line, false}};
    for (const Case &k : cases) {
        Canvas cv(16, 16, 0, 0);
        tVertex v[3] = {k.a, k.b, k.c};
        tDrawFace(&f, v, &cv.win);
        EXPECT_EQ(cv.drawn() > 0, k.drawn);
    }
}

TEST(TFace, FillsSpansOneRowBelowInPerspective) {
    auto tex = block_texture();
    // 256 texels across 16 pixels: one texture block a pixel, exact in floats.
    tFace f = face_of(tex, 256, 0, 0, 256);
    tVertex v[3] = {{0, 0, 256, 0}, {16, 0, 256, 0}, {0, 16, 256, 0}};
    Canvas cv(32, 32, 0, 0);
    tDrawFace(&f, v, &cv.win);
    for (int y = 0; y < 17; y++)
        for (int x = 0; x < 20; x++) {
            // Row y's span is [0, 16 - y); its texture row is the one of row y + 1.
            int want = x < 16 - y ? (((y + 1) & 15) << 4 | x) : 0xEE;
            ASSERT_EQ(cv.at(x, y), want) << x << "," << y;
        }
    EXPECT_EQ(miny, 0);
    EXPECT_EQ(maxy, 16);

    // xlimit = width + 1 lets a span end just past the last column, no further.
    Canvas narrow(8, 32, 0, 0);
    tDrawFace(&f, v, &narrow.win);
    EXPECT_EQ(narrow.at(7, 0), 0x17);
    EXPECT_EQ(narrow.at(8, 0), 0xEE);
}

TEST(TFace, RejectsFacesNearerThan128) {
    auto tex = block_texture();
    tFace f = face_of(tex, 0, 0, 0, 0);
    tVertex near3[3] = {{0, 0, 100, 0}, {10, 0, 100, 0}, {0, 10, 127.9f, 0}};
    Canvas cv(16, 16, 0, 0);
    nbPoints = 99;
    tDrawFace(&f, near3, &cv.win);
    EXPECT_EQ(cv.drawn(), 0);
    EXPECT_EQ(nbPoints, 99);
    near3[2].z = 128.0f;
    tDrawFace(&f, near3, &cv.win);
    EXPECT_GT(cv.drawn(), 0);
}

TEST(TFace, ClipsAtTheNearPlane) {
    auto tex = block_texture();
    tFace f = face_of(tex, 0, 0, 0, 0);
    struct Case {
        tVertex v[3];
        std::vector<tPoint> want;
    } cases[] = {
        // one vertex behind: four points
        {{{0, 0, 256, 0}, {64, 0, 16, 0}, {0, 64, 0, 0}},
         {{0, 0}, {1024, 0}, {1024, 1024}, {0, 1984}}},
        // two behind: three points
        {{{0, 0, 256, 0}, {64, 0, 0, 0}, {0, 64, 0, 0}}, {{0, 0}, {1984, 0}, {0, 1984}}},
        // exactly on the near plane counts as visible
        {{{0, 0, 256, 0}, {8, 0, 8, 0}, {0, 64, 256, 0}}, {{0, 0}, {256, 0}, {0, 64}}},
    };
    for (const Case &k : cases) {
        Canvas cv(16, 16, 0, 0);
        tDrawFace(&f, k.v, &cv.win);
        ASSERT_EQ(nbPoints, (int)k.want.size());
        for (int i = 0; i < nbPoints; i++) {
            EXPECT_EQ(points[i].x, k.want[i].x) << i;
            EXPECT_EQ(points[i].y, k.want[i].y) << i;
        }
    }
}

TEST(TFace, ScanEdgeDirectionClippingAndFlatEdges) {
    tWin w = {100, 10, 0, 0, 0, nullptr};
    // Downwards into the right outline, clipped at the top and the bottom onto x = 10 + y.
    miny = 4096, maxy = 0;
    tScanEdge(0, -10, 20, 10, &w);
    for (int y = 0; y <= 9; y++) EXPECT_EQ(tRightOutLine[y], 10 + y) << y;
    EXPECT_EQ(miny, 0);
    EXPECT_EQ(maxy, 9);

    // Upwards into the left outline, clamped at 0.
    w.xlimit = 11;
    miny = 4096, maxy = 0;
    tScanEdge(-4, 6, 2, 3, &w);
    EXPECT_EQ(tLeftOutLine[3], 2);
    EXPECT_EQ(tLeftOutLine[4], 0);
    EXPECT_EQ(tLeftOutLine[6], 0);
    EXPECT_EQ(miny, 3);
    EXPECT_EQ(maxy, 6);

    // A flat edge writes its smaller x and leaves the row range alone.
    miny = 4096, maxy = 0;
    tScanEdge(9, 5, 4, 5, &w);
    EXPECT_EQ(tLeftOutLine[5], 4);
    EXPECT_EQ(miny, 4096);
    EXPECT_EQ(maxy, 0);

    // Edges ending at row 0 or starting at row height - 1 add nothing.
    tRightOutLine[0] = tRightOutLine[9] = -7;
    tScanEdge(3, -5, 5, 0, &w);
    tScanEdge(3, 9, 5, 20, &w);
    EXPECT_EQ(tRightOutLine[0], -7);
    EXPECT_EQ(tRightOutLine[9], -7);
}

TEST(TFace, HorizonRowSaturatesTextureCoordinates) {
    // A ceiling at y = -16 reaches the row above the centre only at infinity,
    // so that row's ray runs parallel to it: D = +0 and both weights are +inf.
    std::vector<uint8_t> tex(65536);
    for (int i = 0; i < 65536; i++) tex[i] = (uint8_t)(i * 7 + 3);
    tFace f = face_of(tex, 1, -1, 1, -1);
    tVertex v[3] = {{0, -16, 256, 0}, {2048, -16, 8192, 0}, {-2048, -16, 8192, 0}};
    Canvas cv(16, 16, 8, 8);
    tDrawFace(&f, v, &cv.win);
    // u -> INT32_MAX (column 255), v -> INT32_MIN (row 0) across the whole row.
    for (int x = 0; x < 16; x++) EXPECT_EQ(cv.at(x, 7), tex[255]) << x;
    EXPECT_EQ(cv.at(16, 7), 0xEE);
}

TEST(TFace, WindowMustFitTheOutlines) {
    auto tex = block_texture();
    tFace f = face_of(tex, 0, 0, 0, 0);
    tVertex v[3] = {{0, 0, 256, 0}, {10, 0, 256, 0}, {0, 10, 256, 0}};
    for (tWin w : {tWin{10, 1025, 0, 0, 10, nullptr}, tWin{10, 0, 0, 0, 10, nullptr},
                   tWin{0, 10, 0, 0, 10, nullptr}})
        EXPECT_FATAL(tDrawFace(&f, v, &w), "tDrawFace window needs 1 to 1024 rows and xlimit >= 1");
}

// ---- random generator ----

TEST(Lfsr16, StepsAndFullPeriod) {
    EXPECT_EQ(lfsr16_step(47), 94);
    EXPECT_EQ(lfsr16_step(0x8000), 1);
    EXPECT_EQ(lfsr16_step(0x2000), 0x4001);
    EXPECT_EQ(lfsr16_step(0x1000), 0x2001);
    EXPECT_EQ(lfsr16_step(0x0400), 0x0801);
    EXPECT_EQ(lfsr16_step(0xA000), 0x4000); // two taps cancel
    int s = 1, n = 0;
    do {
        s = lfsr16_step(s);
        n++;
        ASSERT_NE(s, 0);
    } while (s != 1 && n < 70000);
    EXPECT_EQ(n, 65535);
}

// ---- 3D plane ----

static std::vector<int32_t> lfsr_run(int32_t s, int n) {
    std::vector<int32_t> out;
    for (int i = 0; i < n; i++) out.push_back(s = lfsr16_step(s));
    return out;
}

// True when this frame's sparkles miss columns x0 .. x0 + n - 1 of row y.
static bool no_sparkle_in(int y, int x0, int n) {
    for (int32_t p : lfsr_run(water_random.noise_pos, (water_random.noise_pos & 0xFF) + 200))
        if (p >= y * 256 + x0 && p < y * 256 + x0 + n) return false;
    return true;
}

// The smoothing as a plain one-sweep loop, reading 0 past the map.
static void smooth_reference(std::vector<uint8_t> &m, int w, int h) {
    m.push_back(0);
    for (int k = 0; k < w; k++) m[k] = 0;
    for (int r = 1; r <= h - 2; r++) {
        int prev = 0;
        for (int k = 0; k < w; k++) {
            int s = (int8_t)m[r * w + k] + (int8_t)m[(r + 1) * w + k + 1];
            m[r * w + k] = (uint8_t)((s + prev) >> 2);
            prev = s;
        }
    }
    for (int k = 0; k < w; k++) m[(h - 1) * w + k] = 0;
    m.pop_back();
}

TEST(WaterSmooth, BlockedPassMatchesTheSweep) {
    const int sizes[][2] = {{256, 256}, {160, 128}, {33, 5}, {31, 3}, {64, 3},
                            {1, 2},     {300, 4},   {0, 3},  {5, 1}};
    uint32_t seed = 12345;
    for (const auto &sz : sizes) {
        int w = sz[0], h = sz[1];
        std::vector<uint8_t> m(w * h);
        m.reserve(1); // a real map is never a null pointer, even when empty
        for (uint8_t &b : m) b = (uint8_t)((seed = seed * 1103515245u + 12345u) >> 24);
        std::vector<uint8_t> want = m;
        smooth_reference(want, w, h);
        water_smooth(m.data(), w, h);
        EXPECT_EQ(m, want) << w << " x " << h;
    }
}

struct Plane3dFixture : ::testing::Test {
    TestBitmap water{256, 256, 8};
    TestBitmap target{160, 128, 8};
    Plane3dParams key{0, 0, 0, 0, 0, 0};
    void *h = nullptr; // the record's state, finished in TearDown
    void SetUp() override {
        water_random_reset();
        plane3d_reset();
    }
    void TearDown() override {
        if (h) fx_plane3d_done(h);
        plane3d_reset();
    }
    const Plane3dKey &camera() const { return ((const Plane3dState *)h)->camera; }
    void park_beams(int32_t x, int32_t y_offset) {
        for (BeamState &b : water_random.beams) b = {100, x, y_offset, 0, 0};
    }
};

TEST_F(Plane3dFixture, InitSeedsSpotsAndChecksTheMap) {
    uint32_t *pal = (uint32_t *)water->palette;
    pal[0] = 0x01020300, pal[1] = 0x0A0B0C00;
    h = fx_plane3d_init(&key, water, nullptr, 2000000);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(pal[0], 0x0A0B0C00u);
    // From water_random.rand_state 47: s1..s5 = 94, 188, 376, 752, 1504; the row comes from s0.
    const BeamState &b = water_random.beams[0];
    EXPECT_EQ(b.countdown, 94 & 0xBF);
    EXPECT_EQ(b.x, 188);
    EXPECT_EQ(b.y_offset, 256);
    EXPECT_EQ(b.dx, -8);
    EXPECT_EQ(b.dy_offset, -2048);
    EXPECT_EQ(water_random.beams[1].y_offset, ((1504 >> 5) & 0xFF) * 256);
    EXPECT_EQ(water_random.rand_state, lfsr_run(47, 40).back());
    EXPECT_EQ(PLANE3D_FACES[1].ic, 3);
    EXPECT_EQ(PLANE3D_FACES[1].dvc, 255);
    EXPECT_EQ(PLANE3D_CORNERS[2].x, 3000.0f);
    fx_plane3d_done(h);
    h = nullptr;

    TestBitmap small(128, 128, 8);
    uint32_t *spal = (uint32_t *)small->palette;
    spal[1] = 0x05050500;
    EXPECT_FATAL(fx_plane3d_init(&key, small, nullptr, 1), "water check bitmaps");
    EXPECT_EQ(spal[0], 0x05050500u); // the entry copy comes before the check
    TestBitmap deep(256, 256, 18);
    EXPECT_FATAL(fx_plane3d_init(&key, deep, nullptr, 1), "3D plane water map must be 8bit");
}

TEST_F(Plane3dFixture, TargetSizesOutsideTheOutlinesAreFatal) {
    h = fx_plane3d_init(&key, water, nullptr, 1000);
    TestBitmap tall(160, 1025, 8), flat(160, 0, 8);
    EXPECT_FATAL(fx_plane3d_render(h, water, nullptr, tall, 0, 1000),
                 "3D plane target taller than 1024 rows");
    EXPECT_FATAL(fx_plane3d_render(h, water, nullptr, flat, 0, 1000), "3D plane target too small");
}

TEST_F(Plane3dFixture, SparkleCountIsFixedBeforeTheLoop) {
    h = fx_plane3d_init(&key, water, nullptr, 1000);
    for (int32_t start : {0x00FF, 0x0100, 0x1234}) {
        water_random.noise_pos = start;
        water_random.noise_val = 76;
        int n = (start & 0xFF) + 200;
        auto pos = lfsr_run(start, n);
        auto val = lfsr_run(76, n);
        fx_plane3d_render(h, water, nullptr, target, 0, 1000);
        EXPECT_EQ(water_random.noise_pos, pos.back());
        EXPECT_EQ(water_random.noise_val, val.back());
    }
}

TEST_F(Plane3dFixture, SpotsStampModulo65536AndSmooth) {
    h = fx_plane3d_init(&key, water, nullptr, 1000);
    // Positions 0, 65536 and -65536 are the same spot.
    for (int32_t x : {0, 65536, -65536}) {
        memset(water->pixels, 0, 65536);
        park_beams(x, 0);
        // Bytes the checked results depend on must escape this frame's sparkles.
        ASSERT_TRUE(no_sparkle_in(1, 0, 5) && no_sparkle_in(2, 0, 6) &&
                    no_sparkle_in(254, 252, 4) && no_sparkle_in(255, 253, 3));
        fx_plane3d_render(h, water, nullptr, target, 0, 1000);
        const uint8_t *m = water->pixels;
        // Row 1 held 255 (-1) at columns 0..2: the floored quarter spreads it one column right.
        EXPECT_EQ(m[256], 255);
        EXPECT_EQ(m[258], 255);
        EXPECT_EQ(m[259], 255);
        EXPECT_EQ(m[260], 0);
        // The stamps above the spot wrapped to 65278..65280: row 254's tail, read
        // with 0 for the byte past the map.
        EXPECT_EQ(m[65277], 0);
        EXPECT_EQ(m[65278], 255);
        EXPECT_EQ(m[65279], 255);
        for (int j = 0; j < 256; j++) {
            ASSERT_EQ(m[j], 0);
            ASSERT_EQ(m[65280 + j], 0);
        }
        EXPECT_EQ(water_random.beams[0].x, x);
    }
    // Positive values shrink: a lone 3 becomes 0, a lone 4 becomes 1 and 1 to its right.
    memset(water->pixels, 0, 65536);
    park_beams(0, 200 * 256);
    water->pixels[100 * 256 + 50] = 3;
    water->pixels[120 * 256 + 50] = 4;
    ASSERT_TRUE(no_sparkle_in(100, 49, 3) && no_sparkle_in(101, 49, 3) &&
                no_sparkle_in(120, 49, 4) && no_sparkle_in(121, 49, 4));
    fx_plane3d_render(h, water, nullptr, target, 0, 1000);
    EXPECT_EQ(water->pixels[100 * 256 + 50], 0);
    EXPECT_EQ(water->pixels[120 * 256 + 50], 1);
    EXPECT_EQ(water->pixels[120 * 256 + 51], 1);
}

TEST_F(Plane3dFixture, SpotCountdownPicksANewVelocityOnlyAtZero) {
    h = fx_plane3d_init(&key, water, nullptr, 1000);
    park_beams(0, 0);
    water_random.beams[0].countdown = 0;
    water_random.beams[1].countdown = 1;
    water_random.rand_state = 0x1234;
    auto t = lfsr_run(0x1234, 3);
    fx_plane3d_render(h, water, nullptr, target, 0, 1000);
    EXPECT_EQ(water_random.beams[0].countdown, -1);
    EXPECT_EQ(water_random.beams[0].dx, 0);
    EXPECT_EQ(water_random.beams[1].countdown, (t[0] & 0x1F) + 7);
    EXPECT_EQ(water_random.beams[1].dx, (t[1] & 0xF) - 8);
    EXPECT_EQ(water_random.beams[1].dy_offset, ((t[2] & 0xF) - 8) * 256);
    EXPECT_EQ(water_random.beams[1].x, water_random.beams[1].dx); // moved by the new velocity
    EXPECT_EQ(water_random.rand_state, t[2]);
    fx_plane3d_render(h, water, nullptr, target, 0, 1000);
    EXPECT_EQ(water_random.beams[0].countdown, -2);
}

// A synthetic water map: smooth bands of positive indices.
static void fill_water(Bitmap *b) {
    for (int r = 0; r < 256; r++)
        for (int c = 0; c < 256; c++)
            b->pixels[r * 256 + c] = (uint8_t)(1 + ((r / 16 + c / 16) & 7) * 15);
}

static int nonzero(Bitmap *b) {
    int n = 0;
    for (int i = 0; i < b->width * b->height; i++) n += b->pixels[i] != 0;
    return n;
}

TEST_F(Plane3dFixture, FlightStartsInThePlaneAndRisesOverTheSquare) {
    fill_water(water);
    uint32_t *pal = (uint32_t *)water->palette;
    for (int i = 0; i < 256; i++) pal[i] = (uint32_t)(i / 4) * 0x01010100u;
    const Stage *layer1 = timeline_builtin_layer(1);
    std::vector<int> counts;
    for (int rec = 0; rec < 10; rec++) {
        const Stage &s = layer1[30 + rec];
        ASSERT_EQ(s.init, fx_plane3d_init);
        int32_t dur = s.end_us - s.start_us;
        h = fx_plane3d_init(s.params, water, nullptr, dur);
        for (int32_t t : {0, 20000, 40000, 1000000, 1999000}) {
            memset(target->pixels, 0x55, 160 * 128);
            fx_plane3d_render(h, water, nullptr, target, t, dur);
            counts.push_back(nonzero(target));
            if (rec == 0 && t == 0) {
                EXPECT_EQ(camera().pos.x, 0.0f);
                EXPECT_EQ(camera().ax, 0);
            }
        }
        EXPECT_EQ(memcmp(target->palette, water->palette, 1024), 0);
        fx_plane3d_done(h);
        h = nullptr;
    }
    // The camera starts in the plane of the square; 20 ms later every vertex
    // is still nearer than 128, 40 ms later the square is there.
    EXPECT_EQ(counts[0], 0);
    EXPECT_EQ(counts[1], 0);
    EXPECT_GT(counts[2], 0);
    // Later in the flight the square fills most of the frame.
    for (size_t i = 3; i < counts.size(); i++) EXPECT_GT(counts[i], 160 * 128 / 2) << i;
    EXPECT_EQ(plane3d_last_key.ax, -144);
    EXPECT_EQ(plane3d_last_key.pos.z, -12408.0f);
}

TEST_F(Plane3dFixture, ZeroDurationMakesANaNCameraThatDrawsNothing) {
    Plane3dParams k = {100, 200, -3000, 10, 20, 30};
    h = fx_plane3d_init(&k, water, nullptr, 0);
    memset(target->pixels, 0x55, 160 * 128);
    fx_plane3d_render(h, water, nullptr, target, 0, 0);
    EXPECT_TRUE(std::isnan(camera().pos.z));
    EXPECT_EQ(camera().ax, 0);
    EXPECT_EQ(camera().az, 0);
    EXPECT_EQ(nonzero(target), 0);
}

TEST_F(Plane3dFixture, DeepTargetIsPreparedAsWords) {
    h = fx_plane3d_init(&key, water, nullptr, 1000);
    TestBitmap deep(10, 7, 18);
    memset(deep->pixels, 0x11, 10 * 7 * 4);
    fx_plane3d_render(h, water, nullptr, deep, 0, 1000);
    for (int i = 0; i < 280; i++) ASSERT_EQ(deep->pixels[i], 0);
    // A byte target clears whole words only: 10 x 7 = 70 pixels leave 2 behind.
    TestBitmap odd(10, 7, 8);
    memset(odd->pixels, 0x11, 70);
    fx_plane3d_render(h, water, nullptr, odd, 0, 1000);
    EXPECT_EQ(odd->pixels[67], 0);
    EXPECT_EQ(odd->pixels[68], 0x11);
    EXPECT_EQ(odd->pixels[69], 0x11);
}

// ---- particle swarm ----

struct SwarmFixture : ::testing::Test {
    TestBitmap target{160, 128, 18};
    SwarmParams still{48, 24, 0.3f, 0.25f, 0.0f, 0.8f, 1}; // damping 0: particles stay put
    std::unique_ptr<SwarmState> st{new SwarmState{}};
    Particle *particles = st->particles;
    void place(float x, float y, int colour) { particles[0] = {x, y, 0, 0, colour}; }
    void render(const SwarmParams &p, Bitmap *c) {
        st->p = p;
        fx_swarm_render(st.get(), nullptr, nullptr, c, 0, 0);
    }
    uint32_t at(int x, int y) const { return target.words()[y * 160 + x]; }
};

TEST_F(SwarmFixture, InitBuildsTwoCloudsOfSameFans) {
    SwarmParams p{48, 24, 0.3f, 0.25f, 0.999f, 0.8f, 257};
    SwarmState *own = (SwarmState *)fx_swarm_init(&p, nullptr, nullptr, 0);
    EXPECT_EQ(own->p.count, 257);
    Particle *particles = own->particles;
    for (int i = 0; i < 128; i++) {
        const Particle &a = particles[i], &b = particles[128 + i];
        ASSERT_EQ(a.x, 100.0f);
        ASSERT_EQ(a.y, 20.0f);
        ASSERT_EQ(b.x, 210.0f);
        ASSERT_EQ(b.y, 60.0f);
        ASSERT_EQ(a.vx, b.vx);
        ASSERT_EQ(a.vy, b.vy);
        ASSERT_EQ(a.colour, b.colour);
    }
    EXPECT_EQ(particles[0].vx, -1.0f);
    EXPECT_EQ(particles[31].vx, 0.9375f);
    EXPECT_EQ(particles[32].vy, -0.9375f);
    EXPECT_EQ(particles[7].colour, 1);
    EXPECT_EQ(particles[256].x, 0.0f); // odd count: the last one starts at rest at 0
    fx_swarm_done(own);
}

TEST_F(SwarmFixture, AttractorStartsAtTheTopOfItsCosine) {
    // A particle exactly on the attractor feels no pull (and no NaN).
    SwarmParams p = still;
    p.damping = 1.0f;
    place(160.0f, 88.0f, 0);
    render(p, target);
    EXPECT_EQ(particles[0].x, 160.0f);
    EXPECT_EQ(particles[0].y, 88.0f);
    EXPECT_EQ(particles[0].vy, 0.0f);
    // One at the path's centre is pulled down towards row 88.
    place(160.0f, 64.0f, 0);
    render(p, target);
    EXPECT_GT(particles[0].vy, 0.0f);
}

TEST_F(SwarmFixture, StampAddsWithSaturationInside) {
    place(20.0f, 10.0f, 0);
    uint32_t *w = target.words();
    w[11 * 160 + 11] = 0x3F3F3F3F;
    w[10 * 160 + 10] = 0x3C3C3C3C;
    render(still, target);
    EXPECT_EQ(at(11, 11), 0x3F3F3F3Fu);
    EXPECT_EQ(at(10, 10), 0x3C3F3F3Cu); // +8, +8 on red and green only
    EXPECT_EQ(at(11, 10), 0x04101004u);
    EXPECT_EQ(at(12, 12), 0x00080800u);
    EXPECT_EQ(at(9, 10), 0u);
    EXPECT_EQ(at(13, 11), 0u);
    EXPECT_EQ(at(11, 13), 0u);
    // Colour 3's bottom middle differs from its top middle.
    memset(target->pixels, 0, 160 * 128 * 4);
    place(20.0f, 10.0f, 3);
    render(still, target);
    EXPECT_EQ(at(11, 10), 0x00001000u);
    EXPECT_EQ(at(11, 12), 0x04041004u);
}

TEST_F(SwarmFixture, ParticlesOutsideAreNotDrawn) {
    struct Case {
        float x, y;
        bool drawn;
    } cases[] = {{-1.5f, 10, false}, {10, -0.5f, true}, {10, -1.0f, false}, {313, 10, true},
                 {314, 10, false},   {10, 125, true},   {10, 126, false},   {65536 + 10, 10, true}};
    for (const Case &k : cases) {
        memset(target->pixels, 0, 160 * 128 * 4);
        place(k.x, k.y, 1);
        render(still, target);
        bool any = false;
        for (int i = 0; i < 160 * 128; i++) any |= target.words()[i] != 0;
        EXPECT_EQ(any, k.drawn) << k.x << "," << k.y;
    }
    // A byte target is left alone while the particles still move.
    TestBitmap bytes(160, 128, 8);
    SwarmParams p = still;
    p.damping = 1.0f;
    place(0, 0, 0);
    render(p, bytes);
    EXPECT_NE(particles[0].x, 0.0f);
    EXPECT_EQ(nonzero(bytes), 0);
}

TEST_F(SwarmFixture, CountAboveTheTableIsFatal) {
    SwarmParams p = still;
    p.count = 4097;
    EXPECT_FATAL(fx_swarm_init(&p, nullptr, nullptr, 0), "swarm count above 4096 particles");
    EXPECT_FATAL(render(p, target), "swarm count above 4096 particles");
    p.count = 4096;
    void *full = fx_swarm_init(&p, nullptr, nullptr, 0);
    fx_swarm_render(full, nullptr, nullptr, target, 0, 0);
    fx_swarm_done(full);
}

// ---- rain ----

struct RainFixture : ::testing::Test {
    static constexpr int W = 160, H = 128, END = W * (H - 4);
    TestBitmap map{W, H, 8};
    TestBitmap dest{W, H, 18};
    void SetUp() override { water_random_reset(); }
    // Parks the squares beyond the write limit, still.
    void park_beams() {
        for (BeamState &b : water_random.beams) b = {100, 65000, 0, 0, 0};
    }
    std::set<int32_t> drop_positions() const {
        auto p = lfsr_run(water_random.rain_pos, 100);
        std::set<int32_t> s;
        for (int32_t q : p)
            if (q < END) s.insert(q);
        return s;
    }
    uint8_t &m(int x, int y) { return map->pixels[y * W + x]; }
};

TEST_F(RainFixture, InitHalvesThePaletteAndSeedsSquares) {
    uint32_t *pal = (uint32_t *)map->palette;
    pal[0] = 0x3F3F3F3F, pal[1] = 0x07050301;
    EXPECT_EQ(fx_rain_init(nullptr, map, nullptr, 0), FX_NO_STATE);
    EXPECT_EQ(pal[0], 0x1F1F1F1Fu);
    EXPECT_EQ(pal[1], 0x03020100u);
    // From 47: s1..s5 = 94, 188, 376, 752, 1504; rows come from s3 in units of W.
    EXPECT_EQ(water_random.beams[0].countdown, 94 & 0xBF);
    EXPECT_EQ(water_random.beams[0].x, 188);
    EXPECT_EQ(water_random.beams[0].y_offset, (376 & 0x7F) * W);
    EXPECT_EQ(water_random.beams[0].dx, -8);
    EXPECT_EQ(water_random.beams[0].dy_offset, -8 * W);
    EXPECT_EQ(water_random.rand_state, lfsr_run(47, 40).back());
    TestBitmap deep(W, H, 18);
    EXPECT_FATAL(fx_rain_init(nullptr, deep, nullptr, 0), "rain source1 must be 8bit!!");
}

TEST_F(RainFixture, ChecksComeInOrder) {
    TestBitmap other(W, H - 1, 18), deep(W, H, 18), bytes(W, H, 8), none(W, 0, 8), none18(W, 0, 18);
    EXPECT_FATAL(fx_rain_render(nullptr, deep, nullptr, other, 0, 0),
                 "rain all pics must have same size!!");
    EXPECT_FATAL(fx_rain_render(nullptr, deep, nullptr, bytes, 0, 0),
                 "rain dest pic1 must be 18bit!!");
    EXPECT_FATAL(fx_rain_render(nullptr, deep, nullptr, dest, 0, 0), "rain source1 must be 8bit!!");
    EXPECT_FATAL(fx_rain_render(nullptr, none, nullptr, none18, 0, 0), "rain map too small");
}

TEST_F(RainFixture, SmoothsUpwardsAndAddsThePalette) {
    park_beams();
    uint32_t *pal = (uint32_t *)map->palette;
    for (int i = 0; i < 256; i++) pal[i] = (uint32_t)(i & 63) * 0x01010100u;
    // The bottom four rows receive no drops, so they show the smoothing alone.
    m(5, H - 2) = 255;   // -1 spreads to the right
    m(20, H - 1) = 8;    // drifts up by half a row
    m(W - 1, H - 2) = 8; // the last step reads 0 past the map
    m(40, H - 3) = 3;    // small positives vanish
    m(0, 0) = 9;         // row 0 is cleared first
    fx_rain_render(nullptr, map, nullptr, dest, 0, 0);
    EXPECT_EQ(m(4, H - 2), 0);
    EXPECT_EQ(m(5, H - 2), 255);
    EXPECT_EQ(m(6, H - 2), 255);
    EXPECT_EQ(m(7, H - 2), 0);
    EXPECT_EQ(m(19, H - 2), 2);
    EXPECT_EQ(m(20, H - 2), 2);
    EXPECT_EQ(m(W - 1, H - 2), 2);
    EXPECT_EQ(m(40, H - 3), 0);
    for (int x = 0; x < W; x++) {
        ASSERT_EQ(m(x, 0), 0);
        ASSERT_EQ(m(x, H - 1), 0);
    }
    // Black destination: exactly the palette colours, index 0 in entry 1's colour.
    EXPECT_EQ(pal[0], pal[1]);
    const uint32_t *d = dest.words();
    for (int k = 0; k < W * H; k++) ASSERT_EQ(d[k], pal[map->pixels[k]]) << k;
    EXPECT_EQ(d[5 + (H - 2) * W], 63u * 0x01010100u);
    // Adding again saturates at 63.
    fx_rain_render(nullptr, map, nullptr, dest, 0, 0);
    EXPECT_EQ(d[5 + (H - 2) * W], 63u * 0x01010100u);
}

TEST_F(RainFixture, SquaresBeyondTheLimitKeepMovingAndWrap) {
    park_beams();
    water_random.beams[0] = {100, 65530, 0, 7, 0}; // next frame at 65537 & 0xFFFF = 1
    water_random.rain_pos = 413;                   // two frames of drops that miss the top rows
    auto clear = [&] {
        for (int32_t p : drop_positions())
            if (p < 5 * W + 16) return false;
        return true;
    };
    ASSERT_TRUE(clear());
    fx_rain_render(nullptr, map, nullptr, dest, 0, 0);
    EXPECT_EQ(m(2, 1), 0);
    EXPECT_EQ(water_random.beams[0].x, 65537);
    ASSERT_TRUE(clear());
    fx_rain_render(nullptr, map, nullptr, dest, 0, 0);
    // The 4 x 4 square at columns 1..4 of rows 0..3, after smoothing.
    EXPECT_EQ(m(2, 1), 255);
    EXPECT_EQ(m(4, 2), 255);
    EXPECT_EQ(m(6, 2), 0);
}

TEST_F(RainFixture, CountdownPicksAtZeroOnly) {
    park_beams();
    water_random.beams[0].countdown = 0;
    water_random.beams[1].countdown = 1;
    water_random.rand_state = 0x0777;
    auto t = lfsr_run(0x0777, 3);
    fx_rain_render(nullptr, map, nullptr, dest, 0, 0);
    EXPECT_EQ(water_random.beams[0].countdown, -1);
    EXPECT_EQ(water_random.beams[1].countdown, (t[0] & 0x1F) + 7);
    EXPECT_EQ(water_random.beams[1].dx, (t[1] & 0xF) - 8);
    EXPECT_EQ(water_random.beams[1].dy_offset, W * ((t[2] & 0xF) - 8));
    EXPECT_EQ(water_random.rand_state, t[2]);
}

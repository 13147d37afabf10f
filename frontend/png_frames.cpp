// png_frames.cpp: PNG encoding of the screen, and the worker threads of --png.
#include "png_frames.h"

#include "out_files.h"

#include "platform/g_screen.h"
#include "platform/px_kernels.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <libdeflate.h>
#include <mutex>
#include <thread>

namespace {

constexpr int PIXELS = SCREEN_W * SCREEN_H;
constexpr int PNG_LEVEL = 1;
constexpr size_t RAW_BYTES = (size_t)SCREEN_H * (1 + SCREEN_W * 3); // RGB rows, filter bytes

// What one thread needs to encode: its compressor, the colour table and the
// filtered rows.
struct Encoder {
    libdeflate_compressor *deflate = libdeflate_alloc_compressor(PNG_LEVEL);
    // Per 5-6-5 colour: (screen stamp << 8) | palette index.
    std::vector<uint32_t> seen = std::vector<uint32_t>(65536, 0);
    uint32_t stamp = 0;
    std::vector<uint8_t> raw = std::vector<uint8_t>(RAW_BYTES);
    std::vector<uint8_t> packed;
    Encoder() {
        if (!deflate) throw std::bad_alloc();
        packed.resize(libdeflate_zlib_compress_bound(deflate, RAW_BYTES));
    }
    ~Encoder() { libdeflate_free_compressor(deflate); }
    Encoder(const Encoder &) = delete;
    Encoder &operator=(const Encoder &) = delete;
};

// The palette of the screen in order of first appearance and each row as
// filter byte 0 and indices; false (and raw half made) at the 257th colour.
bool palette_rows(Encoder &e, const uint16_t *screen, uint16_t *palette, int &colours) {
    if (++e.stamp == 1u << 24) { // the stamps wrapped: forget them all
        std::fill(e.seen.begin(), e.seen.end(), 0);
        e.stamp = 1;
    }
    const uint32_t mark = e.stamp << 8;
    int n = 0;
    uint8_t *out = e.raw.data();
    for (int y = 0; y < SCREEN_H; y++) {
        *out++ = 0;
        for (int x = 0; x < SCREEN_W; x++) {
            const uint16_t c = *screen++;
            uint32_t v = e.seen[c];
            if ((v & ~0xFFu) != mark) {
                if (n == 256) return false;
                v = mark | (uint32_t)n;
                e.seen[c] = v;
                palette[n++] = c;
            }
            *out++ = (uint8_t)v;
        }
    }
    colours = n;
    return true;
}

void put32(std::vector<uint8_t> &out, uint32_t v) {
    const uint8_t b[4] = {(uint8_t)(v >> 24), (uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v};
    out.insert(out.end(), b, b + 4);
}

// Appends one chunk: length, type, data, CRC of type and data.
void put_chunk(std::vector<uint8_t> &out, const char *type, const uint8_t *data, size_t n) {
    put32(out, (uint32_t)n);
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (n) out.insert(out.end(), data, data + n);
    put32(out, libdeflate_crc32(0, out.data() + start, n + 4));
}

// The 24-bit RGB byte order of the PNG rows: red first.
const PxFormat &rgb_bytes() {
    static const PxFormat f = px_format(3, 0, 8, 16, 0, 0, 0);
    return f;
}

void encode(Encoder &e, const uint16_t *screen, std::vector<uint8_t> &out) {
    uint16_t palette[256];
    int colours = 0;
    const bool indexed = palette_rows(e, screen, palette, colours);
    const int row_bytes = indexed ? SCREEN_W : SCREEN_W * 3;
    if (!indexed) {
        const PxFormat &f = rgb_bytes();
        for (int y = 0; y < SCREEN_H; y++) {
            uint8_t *row = e.raw.data() + (size_t)y * (1 + row_bytes);
            row[0] = 0;
            px_widen565(screen + y * SCREEN_W, SCREEN_W, f, 1, row + 1);
        }
    }
    const size_t raw_size = (size_t)SCREEN_H * (1 + row_bytes);
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.assign(signature, signature + 8);
    uint8_t header[13] = {0,
                          0,
                          SCREEN_W >> 8,
                          SCREEN_W & 255,
                          0,
                          0,
                          SCREEN_H >> 8,
                          SCREEN_H & 255,
                          8,
                          (uint8_t)(indexed ? 3 : 2),
                          0,
                          0,
                          0};
    put_chunk(out, "IHDR", header, sizeof header);
    if (indexed) {
        uint8_t plte[256 * 3];
        px_widen565(palette, colours, rgb_bytes(), 1, plte);
        put_chunk(out, "PLTE", plte, (size_t)colours * 3);
    }
    const size_t n = libdeflate_zlib_compress(e.deflate, e.raw.data(), raw_size, e.packed.data(),
                                              e.packed.size());
    put_chunk(out, "IDAT", e.packed.data(), n);
    put_chunk(out, "IEND", nullptr, 0);
}

// The workers: a ring of slots filled in frame order by the render, encoded
// by whichever worker is free, written strictly in frame order. A worker that
// finishes a frame writes every encoded frame that is next in order unless
// another worker is writing already; it never waits for the frames before its
// own, so one worker held up (the machine busy with other work) does not stop
// the others encoding.
struct Slot {
    std::string path;
    std::vector<uint16_t> screen = std::vector<uint16_t>(PIXELS);
    std::vector<uint8_t> png;
    bool queued = false;  // filled by the render, not yet written
    bool encoded = false; // png holds its file
};

struct Pool {
    std::mutex m;
    std::condition_variable cv;
    std::vector<Slot> slots;
    std::vector<std::thread> workers;
    int64_t added = 0, taken = 0, written = 0;
    bool writing = false; // a worker is writing files
    bool stopping = false;
    std::string error; // the first file that could not be written
};

// Never destroyed: a fatal error elsewhere may end the program while the
// workers wait.
Pool *pool = nullptr;

Slot &slot_of(Pool *p, int64_t k) {
    return p->slots[(size_t)(k % (int64_t)p->slots.size())];
}

// Writes the encoded frames that are next in order, the lock held on entry
// and on return. A failed file stops the rest.
void write_ready(Pool *p, std::unique_lock<std::mutex> &lock) {
    if (p->writing) return; // that worker takes these too
    p->writing = true;
    while (p->written < p->taken && slot_of(p, p->written).encoded) {
        Slot &w = slot_of(p, p->written);
        const bool skip = !p->error.empty();
        lock.unlock();
        std::string error;
        // Into the series' hidden folder: the frames take their names only
        // when the run succeeds.
        if (!skip) out_series_write(w.path, w.png.data(), w.png.size(), error);
        lock.lock();
        if (!error.empty()) p->error = error;
        w.encoded = false;
        w.queued = false;
        p->written++;
        p->cv.notify_all();
    }
    p->writing = false;
}

void work(Pool *p) {
    Encoder e;
    std::unique_lock<std::mutex> lock(p->m);
    for (;;) {
        p->cv.wait(lock, [&] { return p->taken < p->added || p->stopping; });
        if (p->taken == p->added) return;
        Slot &s = slot_of(p, p->taken++);
        lock.unlock();
        encode(e, s.screen.data(), s.png);
        lock.lock();
        s.encoded = true;
        write_ready(p, lock);
    }
}

} // namespace

void png_encode_screen(const uint16_t *screen, std::vector<uint8_t> &out) {
    thread_local Encoder e;
    encode(e, screen, out);
}

void png_frames_start(int threads) {
    png_frames_finish();
    if (threads <= 0) threads = (int)std::max(1u, std::thread::hardware_concurrency());
    if (!pool) pool = new Pool;
    Pool &p = *pool;
    p.added = p.taken = p.written = 0;
    p.writing = p.stopping = false;
    p.error.clear();
    // Room for the render to run ahead while a worker waits for a core.
    p.slots = std::vector<Slot>((size_t)threads * 8);
    for (int i = 0; i < threads; i++) p.workers.emplace_back(work, pool);
}

void png_frames_add(const std::string &path, const uint16_t *screen) {
    Pool &p = *pool;
    std::unique_lock<std::mutex> lock(p.m);
    Slot &s = p.slots[(size_t)(p.added % (int64_t)p.slots.size())];
    p.cv.wait(lock, [&] { return !s.queued; });
    s.path = path;
    memcpy(s.screen.data(), screen, PIXELS * sizeof *screen);
    s.queued = true;
    p.added++;
    p.cv.notify_all();
}

bool png_frames_error(std::string &message) {
    if (!pool) return false;
    std::lock_guard<std::mutex> lock(pool->m);
    message = pool->error;
    return !message.empty();
}

void png_frames_finish() {
    if (!pool || pool->workers.empty()) return;
    Pool &p = *pool;
    {
        std::unique_lock<std::mutex> lock(p.m);
        p.stopping = true;
        p.cv.notify_all();
    }
    for (std::thread &t : p.workers) t.join();
    p.workers.clear();
}

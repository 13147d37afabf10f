// qv_test.h: shared test helpers.
//
// m_fatalerror throws FatalError in tests, so the exact message can be checked:
//   EXPECT_FATAL(fx_blur_render(...), "Simpleblur wrong bitmapsize");
#pragma once
#include "platform/m_mem.h"
#include "platform/m_slots.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

// Inherits runtime_error's constructors, so what() gives back the message it was built with;
// EXPECT_FATAL catches only this type, and any other exception leaves the macro and fails the test
// itself.
struct FatalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reaching the line after stmt means nothing was thrown, which counts as a failure. Both sides
// become std::string, so a char pointer message is compared by text, not by address. The
// do/while(0) makes the macro one statement that is safe in an unbraced if.
#define EXPECT_FATAL(stmt, msg)                                                                    \
    do {                                                                                           \
        try {                                                                                      \
            stmt;                                                                                  \
            ADD_FAILURE() << "no fatal error, expected: " << (msg);                                \
        } catch (const FatalError &e) {                                                            \
            EXPECT_EQ(std::string(e.what()), std::string(msg));                                    \
        }                                                                                          \
    } while (0)

// A bitmap that frees itself (tests only).
struct TestBitmap {
    Bitmap *b;
    // The bitmap lives exactly as long as the scope, so it is freed even when an ASSERT returns
    // early.
    TestBitmap(int w, int h, int depth) : b(m_allocbitmap(w, h, depth)) {}
    ~TestBitmap() { m_freebitmap(b); }
    // A copy would free the same bitmap a second time.
    TestBitmap(const TestBitmap &) = delete;
    TestBitmap &operator=(const TestBitmap &) = delete;
    Bitmap *operator->() const { return b; }
    // Lets a TestBitmap be passed straight to functions that take a Bitmap pointer.
    operator Bitmap *() const { return b; }
    uint32_t *words() const { return (uint32_t *)b->pixels; }
};

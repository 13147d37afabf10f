// test_main.cc: runs the tests with fatal errors turned into exceptions.
#include "qv_test.h"

static void throw_fatal(const char *message) {
    throw FatalError(message);
}

int main(int argc, char **argv) {
    m_fatal_hook = throw_fatal;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

/*
 * Runs the binary without arguments and expects exit status 0.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(Velmora, BinaryRuns) { EXPECT_EQ(std::system(VELMORA_BINARY " > /dev/null"), 0); }

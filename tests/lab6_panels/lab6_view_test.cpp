#include <gtest/gtest.h>
TEST(Lab6View, Placeholder) {}

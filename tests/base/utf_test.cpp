#include <gtest/gtest.h>

#include "base/utf.h"

using namespace base;

TEST(Utf, CountsUtf16Units) {
  EXPECT_EQ(utf16Length(""), 0u);
  EXPECT_EQ(utf16Length("abc"), 3u);
  EXPECT_EQ(utf16Length("Привет"), 6u);
  EXPECT_EQ(utf16Length("a😀b"), 4u);  // outside the BMP counts two
}

TEST(Utf, CutsOnCodePointBoundaries) {
  EXPECT_EQ(utf16Prefix("Привет", 3), "При");
  EXPECT_EQ(utf16Prefix("a😀b", 2), "a");  // half a surrogate pair is not kept
  EXPECT_EQ(utf16Prefix("a😀b", 3), "a😀");
  EXPECT_EQ(utf16Prefix("abc", 10), "abc");
}

TEST(Utf, RoundTripsAndReplacesBrokenBytes) {
  const std::string s = "Ω ≈ 4,7 кОм 😀";
  EXPECT_EQ(toUtf8(toUtf16(s)), s);
  EXPECT_EQ(toUtf8(toUtf16("a\xC3")), "a\xEF\xBF\xBD");
  EXPECT_EQ(toUtf8(toUtf16("\xFF")), "\xEF\xBF\xBD");
}

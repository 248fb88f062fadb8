/*
 * Checks the sandbox's interface texts in Russian and English, by exact wording for a few and by
 * rule across the stands.
 */
#include <gtest/gtest.h>

#include "sandbox/texts/sandbox_texts.h"

using sandbox::Stand;

TEST(SandboxL10n, ChooserAndArguments) {
  SandboxL10n ru(Lang::ru), en(Lang::en);
  EXPECT_EQ(en.sbMhz(72), "72 MHz");
  EXPECT_EQ(ru.sbMhz(72), "72 МГц");
  // 36 and 0 also give the 8 MHz text: the number picks a label and is not simply printed.
  for (int v : {8, 36, 0}) {
    EXPECT_EQ(en.sbMhz(v), "8 MHz (HSI)");
    EXPECT_EQ(ru.sbMhz(v), "8 МГц (HSI)");
  }
  EXPECT_EQ(en.sbIrqs(1000000), "interrupts: 1000000");
  EXPECT_EQ(en.sbSeconds("0.000"), "0.000 s");
  EXPECT_EQ(ru.sbSeconds("0.000"), "0.000 с");
  EXPECT_EQ(en.sbErrAt(7), "line 7");
  EXPECT_EQ(ru.sbErrAt(7), "строка 7");
  EXPECT_EQ(ru.sbLagging(), "медленнее реального времени");
  EXPECT_EQ(en.sbLagging(), "slower than real time");
  EXPECT_EQ(ru.sbCrLf(), en.sbCrLf());
  EXPECT_EQ(en.sbCrLf().size(), 6u);
  EXPECT_EQ(ru.sbBusOff(), en.sbBusOff());
}

TEST(SandboxL10n, EveryStandHasNameAndHint) {
  SandboxL10n ru(Lang::ru), en(Lang::en);
  // The cast relies on Stand's values running from 0 to kStandCount - 1.
  for (int i = 0; i < sandbox::kStandCount; ++i) {
    auto st = static_cast<Stand>(i);
    EXPECT_FALSE(ru.standName(st).empty());
    EXPECT_FALSE(en.standHint(st).empty());
    EXPECT_NE(ru.standHint(st), en.standHint(st));
  }
  // These names must be the same in both languages, unlike the hints, which must differ.
  for (Stand st : {Stand::uart, Stand::bt, Stand::can, Stand::modbus, Stand::lcd1602, Stand::mpu6050})
    EXPECT_EQ(ru.standName(st), en.standName(st));
  EXPECT_EQ(en.standName(Stand::irNec), "NEC IR remote");
  EXPECT_EQ(ru.standName(Stand::shift), "595 + 4 разряда");
}

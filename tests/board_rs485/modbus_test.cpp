/*
 * Checks the Modbus functions on plain byte vectors, with no board or program involved. CRC and
 * framing come first, since the later tests build their requests and expected answers with
 * modbusFrame. The slave logic is then fed whole frames together with register tables, which it
 * may change in place, and the log texts and type defaults close the set.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/modbus.h"
#include "board/periph_rs485.h"

using namespace sandbox;

namespace {

using Bytes = std::vector<int>;

// Returns a new table on each call, so it serves both as the starting state and as the untouched
// reference afterwards. 456 is 0x01C8, sent as bytes 1 and 200; 257 is 0x0101, sent as 1 and 1.
std::vector<int64_t> sensorHolding() { return {245, 456, 10, 1, 0, 0, 0, 257}; }

}  // namespace

TEST(ModbusCrc, PublishedCheckValueAndRequestFrames) {
  Bytes digits;
  for (char c : std::string("123456789")) digits.push_back(c);
  EXPECT_EQ(modbusCrc(digits), 0x4B37);  // the catalogue's check value of CRC-16/MODBUS
  // With no bytes to process, the CRC stays at its initial value.
  EXPECT_EQ(modbusCrc({}), 0xFFFF);
  EXPECT_EQ(modbusCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x02}), 0x0BC4);
  // The CRC 0x0BC4 goes out low byte first, so the frame ends in C4 0B.
  EXPECT_EQ(modbusFrame({0x01, 0x03, 0x00, 0x00, 0x00, 0x02}), (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B}));
  EXPECT_EQ(modbusFrame({0x01, 0x83, 0x02}), (Bytes{0x01, 0x83, 0x02, 0xC0, 0xF1}));
  // Only the low 8 bits of a value count.
  EXPECT_EQ(modbusCrc({0x101, 0x203}), modbusCrc({0x01, 0x03}));

  EXPECT_TRUE(modbusCrcOk({0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B}));
  // Swapping the CRC bytes must fail, and so must dropping the last one, where 02 C4 would be
  // taken for the CRC.
  EXPECT_FALSE(modbusCrcOk({0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0x0B, 0xC4}));
  EXPECT_FALSE(modbusCrcOk({0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4}));
  // Three bytes are never a frame, even when the last two are the CRC of the first.
  Bytes three = modbusFrame({0x07});
  // The size is asserted so that the next check really concerns a one-byte body with a correct
  // CRC.
  ASSERT_EQ(three.size(), 3u);
  EXPECT_FALSE(modbusCrcOk(three));
  EXPECT_FALSE(modbusCrcOk({}));
}

TEST(ModbusAnswer, ReadsWritesAndExceptions) {
  struct Case {
    const char *what;
    Bytes request;  // without CRC
    bool input;     // the relay block's empty input table (otherwise the sensor's four)
    Bytes answer;   // without CRC
  };
  // The cases also fix the order of the checks. Function 17 with a two-byte body gives code 1, so
  // the function is judged before the length; a count of 126 gives code 3 although it runs past
  // the table too, so the value is judged before the address. Function 16 needs a byte count of
  // twice the register count: for two registers 4, and a body of 7 + 4 = 11 bytes. An exception
  // repeats the function plus 0x80, so 16 becomes 0x90.
  const std::vector<Case> cases = {
      {"read 0..7", {1, 3, 0, 0, 0, 8}, false,
       {1, 3, 16, 0, 245, 1, 200, 0, 10, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1}},
      {"read 0..8 runs past the table", {1, 3, 0, 0, 0, 9}, false, {1, 0x83, 2}},
      {"count 0", {1, 3, 0, 0, 0, 0}, false, {1, 0x83, 3}},
      {"count 126", {1, 3, 0, 0, 0, 126}, false, {1, 0x83, 3}},
      {"a body of 7 bytes", {1, 3, 0, 0, 0, 1, 0}, false, {1, 0x83, 3}},
      {"register 8", {1, 3, 0, 8, 0, 1}, false, {1, 0x83, 2}},
      {"input registers", {1, 4, 0, 0, 0, 4}, false, {1, 4, 8, 0, 245, 1, 200, 0, 0, 1, 1}},
      {"input registers of the relay block", {2, 4, 0, 0, 0, 1}, true, {2, 0x84, 2}},
      {"function 6 to register 8", {1, 6, 0, 8, 0, 1}, false, {1, 0x86, 2}},
      {"function 6 with 7 bytes", {1, 6, 0, 1, 0, 1, 0}, false, {1, 0x86, 3}},
      {"function 16, count 2, byte count 3", {1, 16, 0, 1, 0, 2, 3, 0, 1, 0}, false, {1, 0x90, 3}},
      {"function 16, a short body", {1, 16, 0, 1, 0, 1}, false, {1, 0x90, 3}},
      {"function 16, a byte missing", {1, 16, 0, 1, 0, 2, 4, 0, 1, 0}, false, {1, 0x90, 3}},
      {"function 16 past the table", {1, 16, 0, 7, 0, 2, 4, 0, 1, 0, 2}, false, {1, 0x90, 2}},
      {"function 5", {1, 5, 0, 0, 0xFF, 0}, false, {1, 0x85, 1}},
      {"function 1", {1, 1, 0, 0, 0, 8}, false, {1, 0x81, 1}},
      {"function 0", {1, 0, 0, 0, 0, 0}, false, {1, 0x80, 1}},
      {"function 17", {1, 17}, false, {1, 0x91, 1}},
      {"the address is copied whatever it is", {0x55, 3, 0, 1, 0, 1}, false, {0x55, 3, 2, 1, 200}},
  };
  for (const Case &c : cases) {
    // Both tables are rebuilt for each case, so a stray write cannot affect the next one.
    std::vector<int64_t> holding = sensorHolding();
    std::vector<int64_t> input = c.input ? std::vector<int64_t>{} : std::vector<int64_t>{245, 456, 0, 257};
    EXPECT_EQ(modbusAnswer(modbusFrame(c.request), holding, input), modbusFrame(c.answer)) << c.what;
    // Also rules out a partial write: in the case that runs past the table, register 7 exists but
    // must keep its 257.
    EXPECT_EQ(holding, sensorHolding()) << c.what << ": nothing written";
  }
}

TEST(ModbusAnswer, WritesHoldingRegisters) {
  std::vector<int64_t> holding(8, 0), input;
  Bytes req = modbusFrame({2, 6, 0, 0, 0, 5});
  EXPECT_EQ(modbusAnswer(req, holding, input), req);  // an echo
  EXPECT_EQ(holding[0], 5);

  // The data bytes are high byte first: 0x03E9 is 1001, 0x07D1 is 2001 and 0x0BB9 is 3001.
  Bytes multi = modbusFrame({2, 16, 0, 1, 0, 3, 6, 0x03, 0xE9, 0x07, 0xD1, 0x0B, 0xB9});
  // The answer to function 16 repeats only the start and the count, not the values.
  EXPECT_EQ(modbusAnswer(multi, holding, input), modbusFrame({2, 16, 0, 1, 0, 3}));
  // Register 0 still holds the 5 of the single write, so the block starts at register 1 and stops
  // after three.
  EXPECT_EQ(holding, (std::vector<int64_t>{5, 1001, 2001, 3001, 0, 0, 0, 0}));

  // A negative register travels as its 16-bit two's complement: −12.5 °C is 0xFF83.
  std::vector<int64_t> cold = {-125, 456};
  EXPECT_EQ(modbusAnswer(modbusFrame({1, 3, 0, 0, 0, 1}), cold, input), modbusFrame({1, 3, 2, 0xFF, 0x83}));
}

TEST(ModbusDescribe, EnglishAndRussianLines) {
  struct Case {
    Bytes frame;
    // Direction has to be given because functions 03 and 04 lay out their bytes differently: a
    // request carries start and count, an answer a byte count and values.
    bool request;
    std::string ru, en;
  };
  // The text is built from whatever bytes exist, without requiring a valid CRC. Bytes missing from
  // a short frame read as zero, so {2, 6, 0, 1} becomes a write of 0x0000 to 0x0001. In the answer
  // that claims 8 bytes, the count still says 4 registers, but only the complete pair ABCD is
  // listed and the lone 0x12 is dropped. Exception codes without a text of their own show the
  // number instead.
  const std::vector<Case> cases = {
      {{1, 3}, true, "2 байт — не кадр", "2 bytes — not a frame"},
      {{}, false, "0 байт — не кадр", "0 bytes — not a frame"},
      {modbusFrame({1, 3, 0, 0, 0, 2}), true, "03: читать 2 рег. с 0x0000", "03: read 2 regs from 0x0000"},
      {modbusFrame({1, 4, 0x01, 0xAB, 0, 4}), true, "04: читать 4 рег. с 0x01AB", "04: read 4 regs from 0x01AB"},
      {{1, 3, 0, 16}, true, "03: читать 0 рег. с 0x0010", "03: read 0 regs from 0x0010"},
      {modbusFrame({1, 3, 4, 0x00, 0xF5, 0x01, 0xC8}), false, "03: 2 рег.: 00F5 01C8", "03: 2 regs: 00F5 01C8"},
      // A byte count larger than the frame lists what is there.
      {{1, 3, 8, 0xAB, 0xCD, 0x12}, false, "03: 4 рег.: ABCD", "03: 4 regs: ABCD"},
      {modbusFrame({1, 0x83, 2}), false, "исключение 02: неверный адрес (функция 3)",
       "exception 02: illegal data address (function 3)"},
      {modbusFrame({2, 0x86, 1}), false, "исключение 01: неверная функция (функция 6)",
       "exception 01: illegal function (function 6)"},
      {modbusFrame({2, 0x90, 3}), false, "исключение 03: неверное значение (функция 16)",
       "exception 03: illegal data value (function 16)"},
      {modbusFrame({2, 0x90, 17}), false, "исключение 17: код 17 (функция 16)", "exception 17: code 17 (function 16)"},
      {modbusFrame({2, 6, 0, 0, 0, 5}), true, "06: запись 0x0000 = 0x0005", "06: write 0x0000 = 0x0005"},
      {{2, 6, 0, 1}, false, "06: запись 0x0001 = 0x0000", "06: write 0x0001 = 0x0000"},
      {modbusFrame({2, 16, 0, 1, 0, 3}), false, "16: запись 3 рег. с 0x0001", "16: write 3 regs from 0x0001"},
      {modbusFrame({1, 5, 0, 0, 0xFF, 0}), true, "функция 5", "function 5"},
  };
  for (const Case &c : cases) {
    // The Russian text comes first in the returned pair.
    auto [ru, en] = modbusDescribe(c.frame, c.request);
    EXPECT_EQ(ru, c.ru);
    EXPECT_EQ(en, c.en);
  }
}

TEST(ModbusTypes, SlavesStatusNamesAndLogHex) {
  // The second argument sets the size of the input table only; the holding table has 8 zeroed
  // registers without being asked for.
  MbSlave sensor(1, 4), relays(2, 0);
  EXPECT_EQ(sensor.holding, std::vector<int64_t>(8, 0));
  EXPECT_EQ(sensor.input.size(), 4u);
  EXPECT_TRUE(relays.input.empty());
  EXPECT_EQ(relays.requests, 0);
  EXPECT_EQ(mbStatusName(MbStatus::ok), "MbStatus.ok");
  EXPECT_EQ(mbStatusName(MbStatus::broken), "MbStatus.broken");
  EXPECT_EQ(mbStatusName(MbStatus::collision), "MbStatus.collision");
  MbEntry e;
  // 0x100 prints as 00, since only the low 8 bits of a value are shown.
  e.bytes = {0x01, 0x03, 0x0B, 0xC4, 0x100};
  EXPECT_EQ(e.hex(), "01 03 0B C4 00");
  EXPECT_EQ(MbEntry{}.hex(), "");
}

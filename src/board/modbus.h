#pragma once
// Modbus RTU as the RS-485 bench's slaves speak it: the two slave devices, the answer
// to a request, the CRC and a one-line bilingual description of a frame. Everything
// here is pure: byte lists and register tables in, new lists or texts out.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sandbox {

// Outcome of one logged frame.
enum class MbStatus { ok, crc, exception, foreign, lost, collision, broken };

// "MbStatus.ok", "MbStatus.crc", …
std::string_view mbStatusName(MbStatus s);

struct MbSlave {
  int address = 0;
  std::vector<int64_t> holding;  // eight holding registers
  std::vector<int64_t> input;    // the input registers (count given at creation)
  int64_t requests = 0;          // requests addressed to this slave, broadcasts included
  int failure = 0;               // when set, every answer is this exception code instead (4: the device failed)

  MbSlave(int address, int inputCount);
};

// CRC-16/MODBUS over the low 8 bits of each value.
int modbusCrc(const std::vector<int> &bytes);
// The bytes followed by their CRC, low byte first.
std::vector<int> modbusFrame(const std::vector<int> &bytes);
// False for 3 bytes or fewer; otherwise whether the last two bytes hold the CRC of the rest.
bool modbusCrcOk(const std::vector<int> &frame);
// The answer frame (with CRC) to a whole request frame; performs the writes on `holding`.
std::vector<int> modbusAnswer(const std::vector<int> &frame, std::vector<int64_t> &holding,
                              const std::vector<int64_t> &input);
// (Russian, English) description of a whole frame, request or answer.
std::pair<std::string, std::string> modbusDescribe(const std::vector<int> &frame, bool isRequest);

}  // namespace sandbox

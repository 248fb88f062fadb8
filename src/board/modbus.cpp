/*
 * Builds, checks, answers and describes Modbus RTU frames kept as lists of ints, one byte to an
 * element. modbusAnswer branches on the function code, tests the request's shape first and its
 * register range second, and touches a table only after both, so a refused write changes nothing.
 * Its replies, exceptions included, pass through modbusFrame, which appends the CRC. It drops the
 * request's CRC without checking it; modbusCrcOk is the separate test for that.
 */
#include "board/modbus.h"

#include "base/numtext.h"

namespace sandbox {

namespace {

// An index past the end reads as 0, so a short frame can be parsed without a length test before
// each access.
int at(const std::vector<int> &v, size_t i) { return i < v.size() ? v[i] & 0xFF : 0; }
// High byte first: 0x01, 0x02 gives 258. The CRC is the one field with the opposite order.
int word(const std::vector<int> &v, size_t i) { return at(v, i) * 256 + at(v, i + 1); }

// The mask limits the value to four hex digits, which keeps the padding count 4 - d.size() from
// wrapping below zero.
std::string hex4(int v) {
  std::string d = base::hexDigits(static_cast<uint64_t>(v & 0xFFFF), true);
  return std::string(4 - d.size(), '0') + d;
}

// A refusal echoes the function code with bit 7 set: function 3 comes back as 0x83, then the
// reason.
std::vector<int> exception(int addr, int fn, int code) { return modbusFrame({addr, (fn | 0x80) & 0xFF, code}); }

}  // namespace

std::string_view mbStatusName(MbStatus s) {
  switch (s) {
    case MbStatus::ok: return "MbStatus.ok";
    case MbStatus::crc: return "MbStatus.crc";
    case MbStatus::exception: return "MbStatus.exception";
    case MbStatus::foreign: return "MbStatus.foreign";
    case MbStatus::lost: return "MbStatus.lost";
    case MbStatus::collision: return "MbStatus.collision";
    case MbStatus::broken: return "MbStatus.broken";
  }
  return "MbStatus.ok";
}

MbSlave::MbSlave(int a, int inputCount)
    : address(a), holding(8, 0), input(static_cast<size_t>(inputCount > 0 ? inputCount : 0), 0) {}

int modbusCrc(const std::vector<int> &bytes) {
  unsigned crc = 0xFFFF;
  for (int b : bytes) {
    crc ^= static_cast<unsigned>(b) & 0xFF;
    // Bits leave from the low end, so the polynomial appears in its reflected form, 0xA001. Only
    // right shifts are used, so the value stays within 16 bits; an empty list returns 0xFFFF.
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return static_cast<int>(crc);
}

std::vector<int> modbusFrame(const std::vector<int> &bytes) {
  std::vector<int> out = bytes;
  int c = modbusCrc(bytes);
  out.push_back(c & 0xFF);
  out.push_back(c >> 8);
  return out;
}

bool modbusCrcOk(const std::vector<int> &frame) {
  size_t n = frame.size();
  if (n <= 3) return false;
  std::vector<int> body(frame.begin(), frame.end() - 2);
  return modbusCrc(body) == (frame[n - 1] & 0xFF) * 256 + (frame[n - 2] & 0xFF);
}

std::vector<int> modbusAnswer(const std::vector<int> &frame, std::vector<int64_t> &holding,
                              const std::vector<int64_t> &input) {
  // The size test keeps end() - 2 from pointing before the start of a very short frame; the body
  // is then empty.
  std::vector<int> body(frame.begin(), frame.size() > 2 ? frame.end() - 2 : frame.begin());
  const int addr = at(frame, 0), fn = at(frame, 1);
  switch (fn) {
    case 3:
    case 4: {
      if (body.size() != 6) return exception(addr, fn, 3);
      int start = word(body, 2), count = word(body, 4);
      // 125 registers make 250 data bytes, so the count still fits the reply's single length byte.
      if (count < 1 || count > 125) return exception(addr, fn, 3);
      const std::vector<int64_t> &table = fn == 3 ? holding : input;
      // Start 6 with count 2 just fits eight registers; start 7 with count 2 gets code 2.
      if (static_cast<size_t>(start + count) > table.size()) return exception(addr, fn, 2);
      std::vector<int> out{addr, fn, 2 * count};
      for (int i = 0; i < count; ++i) {
        int64_t v = table[static_cast<size_t>(start + i)];
        out.push_back(static_cast<int>((v >> 8) & 0xFF));  // two's complement on the wire
        out.push_back(static_cast<int>(v & 0xFF));
      }
      return modbusFrame(out);
    }
    case 6: {
      if (body.size() != 6) return exception(addr, fn, 3);
      int reg = word(body, 2);
      if (static_cast<size_t>(reg) >= holding.size()) return exception(addr, fn, 2);
      // Stored unsigned: 0xFFFF on the wire becomes 65535, not -1.
      holding[static_cast<size_t>(reg)] = word(body, 4);
      return modbusFrame(body);
    }
    case 16: {
      if (body.size() < 7) return exception(addr, fn, 3);
      int start = word(body, 2), count = word(body, 4), byteCount = at(body, 6);
      // The three lengths must agree: two registers need a byte count of 4 and a body of 11 bytes.
      if (count < 1 || count > 123 || byteCount != 2 * count || body.size() != static_cast<size_t>(byteCount) + 7)
        return exception(addr, fn, 3);
      if (static_cast<size_t>(start + count) > holding.size()) return exception(addr, fn, 2);
      for (int i = 0; i < count; ++i) holding[static_cast<size_t>(start + i)] = word(body, 7 + 2 * static_cast<size_t>(i));
      // The reply repeats address, function, start and count, but not the data.
      return modbusFrame(std::vector<int>(body.begin(), body.begin() + 6));
    }
    default:
      return exception(addr, fn, 1);
  }
}

std::pair<std::string, std::string> modbusDescribe(const std::vector<int> &frame, bool isRequest) {
  const size_t n = frame.size();
  if (n < 4) return {base::itos(static_cast<int64_t>(n)) + " байт — не кадр", base::itos(static_cast<int64_t>(n)) + " bytes — not a frame"};
  const int fn = at(frame, 1);
  if (fn & 0x80) {
    int c = at(frame, 2);
    std::string cs = (c < 10 ? "0" : "") + base::itos(c);
    std::string ru, en;
    switch (c) {
      case 1: ru = "неверная функция", en = "illegal function"; break;
      case 2: ru = "неверный адрес", en = "illegal data address"; break;
      case 3: ru = "неверное значение", en = "illegal data value"; break;
      default: ru = "код " + base::itos(c), en = "code " + base::itos(c); break;
    }
    std::string f = base::itos(fn & 0x7F);
    return {"исключение " + cs + ": " + ru + " (функция " + f + ")", "exception " + cs + ": " + en + " (function " + f + ")"};
  }
  if (fn == 3 || fn == 4) {
    std::string p = fn == 3 ? "03" : "04";
    if (isRequest) {
      std::string count = base::itos(n >= 6 ? word(frame, 4) : 0), start = "0x" + hex4(word(frame, 2));
      return {p + ": читать " + count + " рег. с " + start, p + ": read " + count + " regs from " + start};
    }
    int b = at(frame, 2);
    std::string list;
    // Register i has its low byte at index 4 + 2i; requiring it to exist ends the list early when
    // the byte count promises more than the frame holds.
    for (int i = 0; i < b / 2 && static_cast<size_t>(4 + 2 * i) < n; ++i) {
      if (i) list += ' ';
      list += hex4(word(frame, static_cast<size_t>(3 + 2 * i)));
    }
    std::string k = base::itos(b / 2);
    return {p + ": " + k + " рег.: " + list, p + ": " + k + " regs: " + list};
  }
  if (fn == 6) {
    std::string reg = "0x" + hex4(word(frame, 2)), val = "0x" + hex4(n >= 6 ? word(frame, 4) : 0);
    return {"06: запись " + reg + " = " + val, "06: write " + reg + " = " + val};
  }
  if (fn == 16) {
    std::string count = base::itos(n >= 6 ? word(frame, 4) : 0), start = "0x" + hex4(word(frame, 2));
    return {"16: запись " + count + " рег. с " + start, "16: write " + count + " regs from " + start};
  }
  return {"функция " + base::itos(fn), "function " + base::itos(fn)};
}

}  // namespace sandbox

/*
 * Plays a Bluetooth serial module attached to USART2. Bytes sampled from the board's transmit wire
 * reach onByte, which builds either chat lines or AT commands depending on whether a phone is
 * connected. Replies and phone text go back through send, which lays them on the module's own wire
 * in time order. Visible changes bump rev.
 */
#include "board/periph_hc05.h"

#include <algorithm>

#include "base/numtext.h"
#include "board/board.h"

namespace sandbox {

Hc05Device::Hc05Device(Board &b) : board(b) {
  atLine.reserve(kAtMax + 1);
  incoming.reserve(kLineMax + 1);
  if (UsartPeriph *u = usartOf(board, 2)) {
    rx.wire = &u->wire;
    u->installRx(&wire);
  }
  // The callback captures this, so the object must stay at its address while rx can call it. A
  // byte with a framing error arrives as '?'.
  rx.sink = [this](int byte, bool fe, int64_t) {
    if (UsartPeriph *u = usartOf(board, 2)) u->checkFormat("HC-05", "the HC-05");
    onByte(fe ? '?' : byte);
  };
}

Hc05Device *hc05Of(const Board &board) { return dynamic_cast<Hc05Device *>(board.periph(Periph::hc05)); }

void Hc05Device::addChat(PhoneMsg m) {
  chat.push_back(std::move(m));
  if (chat.size() > kChatKeep) chat.erase(chat.begin());
}

void Hc05Device::phoneSend(std::string_view text) {
  if (!connected) return;
  addChat({true, std::string(text)});
  ++rev;
  std::string bytes(text);
  bytes += "\r\n";
  send(bytes);
}

// Setting the same value again does nothing. A real change records its tick for lineLevel and
// drops the half-received chat line.
void Hc05Device::setConnected(bool value) {
  if (value == connected) return;
  connected = value;
  stateT_ = board.time;
  incoming.clear();
  ++rev;
  // STATE follows at once: PA1 reads it.
  if (board.capture && board.pinIn(0, 1)) board.captureEdges(0, 1, {{board.time, value}});
}

void Hc05Device::onByte(int ch) {
  ch &= 0xFF;
  if (connected) {
    if (ch == '\n') {
      flushIncoming();
    } else if (ch != '\r') {
      incoming += static_cast<char>(ch);
      // A line without LF is cut once it holds 201 bytes, and the rest starts a new one.
      if (incoming.size() > kLineMax) flushIncoming();
    }
    ++rev;
    return;
  }
  // A command runs on LF; CR and outer blanks are dropped, and an empty line gets no reply.
  if (ch == '\n') {
    std::string text = decodeUtf8Lossy(atLine);
    atLine.clear();
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    size_t a = 0, z = text.size();
    while (a < z && blank(text[a])) ++a;
    while (z > a && blank(text[z - 1])) --z;
    text = text.substr(a, z - a);
    if (!text.empty()) command(text);
    return;
  }
  atLine += static_cast<char>(ch);
  if (atLine.size() > kAtMax) atLine.clear();
}

void Hc05Device::flushIncoming() {
  // Decoding waits for the whole line, so a character whose bytes arrive one by one isn't split.
  std::string line = decodeUtf8Lossy(incoming);
  incoming.clear();
  addChat({false, std::move(line)});
}

void Hc05Device::command(const std::string &line) {
  // Matching ignores ASCII case, but the name is cut from the original line: "at+name=Bot" stores
  // "Bot".
  std::string up = line;
  for (char &c : up)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  auto begins = [&](std::string_view p) { return up.compare(0, p.size(), p) == 0; };
  std::string reply;
  if (up == "AT") {
    reply = "OK";
  } else if (begins("AT+NAME=")) {
    name = line.substr(8);
    // The form with '=' must be tested first, or the next branch would keep '=' in the name.
    reply = "OK";
  } else if (begins("AT+NAME") && up.size() > 7 && up.back() != '?') {
    name = line.substr(7);
    reply = "OK";
  } else if (up == "AT+NAME?") {
    reply = "+NAME:" + name + "\r\nOK";
  } else if (up == "AT+UART?") {
    reply = "+UART:" + base::itos(baud) + ",0,0\r\nOK";
  } else if (up == "AT+VERSION?") {
    reply = "+VERSION:sandbox-model\r\nOK";
  } else {
    reply = "ERROR:(0)";
  }
  std::string shown = reply;
  for (size_t p; (p = shown.find("\r\n")) != std::string::npos;) shown.replace(p, 2, " ");
  atLog.push_back(line + " → " + shown);
  if (atLog.size() > kAtLogKeep) atLog.erase(atLog.begin());
  ++rev;
  send(reply + "\r\n");
}

void Hc05Device::send(std::string_view bytes) {
  // New bytes queue behind those still being sent. Each takes ten bit times, so "OK" with CR LF
  // lasts 300000 ticks.
  int64_t t = std::max(board.time, wire.end);
  for (unsigned char c : bytes) {
    wire.add(t, kBitTicks, c);
    t += 10 * kBitTicks;
  }
  wire.bound(board.time);
}

void Hc05Device::advance(int64_t t) {
  rx.bitTicks = kBitTicks;
  rx.advance(t);
}

void Hc05Device::reset() {
  connected = false;
  // The lowest tick makes lineLevel report the disconnected state for any time.
  stateT_ = INT64_MIN;
  name = "HC-05";
  wire.reset();
  rx.reset();
  chat.clear();
  atLine.clear();
  incoming.clear();
  atLog.clear();
  ++rev;
}

std::optional<bool> Hc05Device::inputLevel(int port, int pin, int64_t t) {
  if (port == 0 && pin == 3) return wire.level(t);
  if (port == 0 && pin == 1) return connected;
  return std::nullopt;
}

}  // namespace sandbox

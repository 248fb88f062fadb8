#include "sci/sci_base.h"

#include <gmpxx.h>

#include "base/utf.h"

namespace {

constexpr int kMaxNest = 250;

mpz_class fromI128(__int128 v) {
  bool neg = v < 0;
  unsigned __int128 u = neg ? static_cast<unsigned __int128>(-(v + 1)) + 1 : static_cast<unsigned __int128>(v);
  uint64_t parts[2] = {static_cast<uint64_t>(u), static_cast<uint64_t>(u >> 64)};
  mpz_class z;
  mpz_import(z.get_mpz_t(), 2, -1, sizeof(uint64_t), 0, 0, parts);
  if (neg) z = -z;
  return z;
}

// Low 64 bits of a non-negative value.
uint64_t toU64(const mpz_class &z) {
  uint64_t parts[4] = {0, 0, 0, 0};
  mpz_class low = z & ((mpz_class(1) << 64) - 1);
  size_t count = 0;
  mpz_export(parts, &count, -1, sizeof(uint64_t), 0, 0, low.get_mpz_t());
  return parts[0];
}

bool isAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool isAsciiAlnum(char16_t c) { return isAsciiLetter(c) || (c >= u'0' && c <= u'9'); }

class BaseParser {
 public:
  BaseParser(std::u16string text, SciBaseCalc &calc)
      : s_(std::move(text)), calc_(calc), mask_((mpz_class(1) << calc.bits) - 1) {}

  mpz_class parse() {
    ws();
    if (atEnd()) fail("пусто", 0);
    mpz_class v = orL();
    ws();
    if (!atEnd()) leftover();
    return v;
  }

 private:
  struct Nest {
    explicit Nest(BaseParser &p) : p(p) {
      if (++p.nest_ > kMaxNest) p.fail("слишком глубокая вложенность", p.pos_);
    }
    ~Nest() { --p.nest_; }
    BaseParser &p;
  };

  [[noreturn]] void fail(const std::string &msg, size_t at) { throw SciError(msg, static_cast<int>(at)); }
  [[noreturn]] void leftover() {
    size_t len = (pos_ + 1 < s_.size() && s_[pos_] >= 0xD800 && s_[pos_] < 0xDC00) ? 2 : 1;
    fail("лишнее «" + base::toUtf8(std::u16string_view(s_).substr(pos_, len)) + "»", pos_);
  }

  bool atEnd() const { return pos_ >= s_.size(); }
  char16_t peek(size_t off = 0) const { return pos_ + off < s_.size() ? s_[pos_ + off] : 0; }
  void ws() {
    while (pos_ < s_.size() && s_[pos_] == u' ') ++pos_;
  }
  bool eat(std::u16string_view sym) {
    ws();
    if (std::u16string_view(s_).substr(pos_, sym.size()) != sym) return false;
    pos_ += sym.size();
    return true;
  }
  bool peekWord(std::string_view w) {
    ws();
    if (pos_ + w.size() > s_.size()) return false;
    for (size_t i = 0; i < w.size(); ++i) {
      char16_t c = s_[pos_ + i];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
      if (c != static_cast<char16_t>(w[i])) return false;
    }
    return pos_ + w.size() >= s_.size() || !isAsciiAlnum(s_[pos_ + w.size()]);
  }
  bool word(std::string_view w) {
    if (!peekWord(w)) return false;
    pos_ += w.size();
    return true;
  }

  int bits() const { return calc_.bits; }
  mpz_class wrap(const mpz_class &v) const { return v & mask_; }
  mpz_class reading(const mpz_class &w) const {
    if (calc_.signed_ && mpz_tstbit(w.get_mpz_t(), static_cast<mp_bitcnt_t>(bits() - 1)))
      return w - (mpz_class(1) << bits());
    return w;
  }
  mpz_class valueOf(const mpz_class &v) const { return reading(wrap(v)); }
  mpz_class arith(const mpz_class &v) {
    mpz_class w = wrap(v);
    if (reading(w) != v) calc_.overflow = true;
    return w;
  }

  mpz_class orL() {
    mpz_class a = xorL();
    for (;;) {
      if (word("or") || eat(u"|")) a = (a | xorL()) & mask_;
      else return a;
    }
  }

  mpz_class xorL() {
    mpz_class a = andL();
    for (;;) {
      if (word("xor")) a = (a ^ andL()) & mask_;
      else if (word("xnor")) a = ~(a ^ andL()) & mask_;
      else return a;
    }
  }

  mpz_class andL() {
    mpz_class a = shiftL();
    for (;;) {
      if (word("and") || eat(u"&")) a = (a & shiftL()) & mask_;
      else if (word("nand")) a = ~(a & shiftL()) & mask_;
      else return a;
    }
  }

  unsigned long count(const mpz_class &v) {
    mpz_class r = valueOf(v);
    if (sgn(r) < 0) fail("сдвиг на отрицательное", pos_);
    // Anything at or above 2^64 shifts everything out, as does the width itself.
    if (mpz_sizeinbase(r.get_mpz_t(), 2) > 63) return 1ul << 62;
    return static_cast<unsigned long>(toU64(r));
  }

  mpz_class shiftL() {
    mpz_class a = addL();
    for (;;) {
      if (eat(u"<<")) {
        unsigned long n = count(addL());
        if (n >= static_cast<unsigned long>(bits())) a = 0;
        else a = (a << n) & mask_;
      } else if (eat(u">>")) {
        unsigned long n = count(addL());
        mpz_class r = reading(a);
        if (n < static_cast<unsigned long>(bits())) {
          mpz_fdiv_q_2exp(r.get_mpz_t(), r.get_mpz_t(), n);
        } else {
          r = sgn(r) < 0 ? -1 : 0;
        }
        a = r & mask_;
      } else if (word("rol") || word("ror")) {
        bool left = s_[pos_ - 1] == u'l' || s_[pos_ - 1] == u'L';
        unsigned long n = count(addL()) % static_cast<unsigned long>(bits());
        mpz_class c = a & mask_;
        unsigned long back = static_cast<unsigned long>(bits()) - n;
        if (left) a = ((c << n) | (c >> back)) & mask_;
        else a = ((c >> n) | (c << back)) & mask_;
      } else {
        return a;
      }
    }
  }

  mpz_class addL() {
    mpz_class a = mulL();
    for (;;) {
      ws();
      char16_t c = peek();
      if (c != u'+' && c != u'-') return a;
      ++pos_;
      mpz_class x = reading(a), y = reading(mulL());
      mpz_class r = c == u'+' ? mpz_class(x + y) : mpz_class(x - y);
      a = wrap(r);
      if (reading(a) != r) calc_.overflow = true;
    }
  }

  mpz_class mulL() {
    mpz_class a = unary();
    for (;;) {
      ws();
      if (eat(u"*")) {
        mpz_class r = reading(a) * reading(unary());
        a = wrap(r);
        if (reading(a) != r) calc_.overflow = true;
      } else if (eat(u"/")) {
        mpz_class y = reading(unary());
        if (sgn(y) == 0) fail("деление на ноль", pos_);
        mpz_class r;
        mpz_tdiv_q(r.get_mpz_t(), reading(a).get_mpz_t(), y.get_mpz_t());
        a = wrap(r);
        if (reading(a) != r) calc_.overflow = true;
      } else if (word("mod")) {
        mpz_class y = reading(unary());
        if (sgn(y) == 0) fail("mod 0", pos_);
        mpz_class r;
        mpz_tdiv_r(r.get_mpz_t(), reading(a).get_mpz_t(), y.get_mpz_t());
        a = wrap(r);
      } else {
        return a;
      }
    }
  }

  mpz_class unary() {
    Nest guard(*this);
    if (word("not") || eat(u"~")) return wrap(~unary());
    if (eat(u"-")) {
      ws();
      if (isAsciiAlnum(peek()) && !peekWord("not") && !peekWord("ans")) return arith(-literal());
      return arith(-valueOf(unary()));
    }
    if (eat(u"+")) return unary();
    return primary();
  }

  mpz_class primary() {
    ws();
    if (atEnd()) fail("не хватает числа", pos_);
    if (peek() == u'(') {
      ++pos_;
      mpz_class v = orL();
      ws();
      if (peek() == u')') ++pos_;
      else if (!atEnd()) fail("нет «)»", pos_);
      return v;
    }
    if (word("ans")) return wrap(fromI128(static_cast<__int128>(calc_.ans)));
    return wrap(literal());
  }

  mpz_class literal() {
    ws();
    size_t start = pos_;
    std::string run;
    while (!atEnd()) {
      char16_t c = peek();
      if (!(isAsciiAlnum(c) || c == u'_' || c == u'.' || c == u',')) break;
      if (c != u'_') run += static_cast<char>(c);
      ++pos_;
    }
    if (pos_ == start) leftover();
    if (run.find_first_of(".,") != std::string::npos) fail("только целые", start);
    int radix = sciBaseRadix(calc_.base);
    std::string digits = run;
    if (run.size() >= 3 && run[0] == '0') {
      char p = static_cast<char>(run[1] | 0x20);
      int pr = p == 'x' ? 16 : p == 'o' ? 8 : (p == 'b' && calc_.base != SciBase::hex) ? 2 : 0;
      if (pr) {
        radix = pr;
        digits = run.substr(2);
      }
    }
    bool ok = !digits.empty();
    for (char c : digits) {
      int d = (c >= '0' && c <= '9') ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'z' ? (c | 0x20) - 'a' + 10 : 99;
      if (d >= radix) ok = false;
    }
    if (!ok) {
      if (radix == 10 && run.find_first_of("abcdefABCDEF") != std::string::npos) fail("A–F — только в HEX", start);
      fail(std::string("не ") + sciBaseLabel(calc_.base) + "-число «" + run + "»", start);
    }
    mpz_class v(digits, radix);
    if (v > mask_) calc_.overflow = true;
    return v;
  }

  std::u16string s_;
  SciBaseCalc &calc_;
  mpz_class mask_;
  size_t pos_ = 0;
  int nest_ = 0;
};

}  // namespace

const char *sciBaseLabel(SciBase b) {
  switch (b) {
    case SciBase::dec: return "DEC";
    case SciBase::hex: return "HEX";
    case SciBase::bin: return "BIN";
    case SciBase::oct: return "OCT";
  }
  return "DEC";
}

int sciBaseRadix(SciBase b) {
  switch (b) {
    case SciBase::dec: return 10;
    case SciBase::hex: return 16;
    case SciBase::bin: return 2;
    case SciBase::oct: return 8;
  }
  return 10;
}

uint64_t SciBaseCalc::mask() const { return bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1; }

uint64_t SciBaseCalc::wrap(__int128 v) const { return static_cast<uint64_t>(static_cast<unsigned __int128>(v)) & mask(); }

__int128 SciBaseCalc::valueOf(__int128 v) const {
  uint64_t w = wrap(v);
  if (signed_ && ((w >> (bits - 1)) & 1)) return static_cast<__int128>(w) - (static_cast<__int128>(1) << bits);
  return static_cast<__int128>(w);
}

uint64_t SciBaseCalc::eval(std::string_view text) {
  overflow = false;
  std::u16string in = base::toUtf16(text), t;
  t.reserve(in.size());
  for (char16_t c : in) {
    switch (c) {
      case u'×': case u'·': t += u'*'; break;
      case u'÷': t += u'/'; break;
      case u'−': t += u'-'; break;
      case u'≪': t += u"<<"; break;
      case u'≫': t += u">>"; break;
      default: t += c;
    }
  }
  mpz_class v = BaseParser(std::move(t), *this).parse();
  return toU64(v);
}

std::string SciBaseCalc::format(__int128 v, SciBase b) const {
  uint64_t w = wrap(v);
  auto group = [](const std::string &s) {
    std::string out;
    size_t first = s.size() % 4;
    if (first) out = s.substr(0, first);
    for (size_t i = first; i < s.size(); i += 4) {
      if (!out.empty()) out += ' ';
      out += s.substr(i, 4);
    }
    return out;
  };
  switch (b) {
    case SciBase::dec: {
      __int128 r = valueOf(w);
      mpz_class z = fromI128(r);
      std::string s = mpz_class(abs(z)).get_str(10);
      return (r < 0 ? "−" : "") + s;
    }
    case SciBase::hex: {
      std::string s = fromI128(w).get_str(16);
      for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      size_t width = static_cast<size_t>(bits / 4);
      if (s.size() < width) s.insert(0, width - s.size(), '0');
      return group(s);
    }
    case SciBase::bin: {
      std::string s = fromI128(w).get_str(2);
      size_t width = static_cast<size_t>(bits);
      if (s.size() < width) s.insert(0, width - s.size(), '0');
      return group(s);
    }
    case SciBase::oct: return fromI128(w).get_str(8);
  }
  return "";
}

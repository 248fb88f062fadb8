#include "sci/view/sci_natural.h"

#include <algorithm>

#include "base/utf.h"

namespace {

using Pieces = std::vector<NatPiece>;
using U = std::u16string;
using UV = std::u16string_view;

std::string u8(UV s) { return base::toUtf8(s); }

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool isLetter(char16_t c) { return isAsciiLetter(c) || c == u'µ' || c == u'μ'; }

NatPiece run(UV s) {
  NatPiece p;
  p.kind = NatPiece::Kind::run;
  p.text = u8(s);
  return p;
}

void append(Pieces &to, Pieces from) {
  for (auto &p : from) to.push_back(std::move(p));
}

struct Atom {
  Pieces span;
  U text;
  bool operand = false;
  U op;  // empty: none
  int next = 0;
};

class Nat {
 public:
  explicit Nat(bool comma) : comma_(comma) {}

  Pieces build(UV text) {
    std::vector<Atom> list;
    int n = static_cast<int>(text.size());
    int i = 0;
    while (i < n) {
      Atom a = atom(text, i);
      if (a.op == u"^" && !list.empty() && a.next < n) {
        Atom e = exponent(text, a.next);
        Atom &last = list.back();
        last.span.push_back(sup(e.text));
        last.text = last.text + u"^(" + e.text + u")";
        last.operand = true;
        last.op.clear();
        i = e.next;
        continue;
      }
      if (a.op == u"/" && !list.empty() && list.back().operand && a.next < n) {
        Atom d = atom(text, a.next);
        if (d.operand) {
          U den = d.text;
          int j = d.next;
          if (j + 1 < n && text[j] == u'^') {
            Atom e = exponent(text, j + 1);
            den = u"(" + den + u")^(" + e.text + u")";
            j = e.next;
          }
          Atom &num = list.back();
          Pieces f{frac(num.text, den)};
          num.span = std::move(f);
          num.text = u"(" + num.text + u")/(" + den + u")";
          num.operand = true;
          i = j;
          continue;
        }
      }
      i = a.next;
      list.push_back(std::move(a));
    }
    Pieces out;
    for (auto &a : list) append(out, std::move(a.span));
    return out;
  }

  Atom atom(UV t, int i) {
    int n = static_cast<int>(t.size());
    char16_t c = t[i];
    Atom a;
    a.next = i + 1;
    // Calls with a special form.
    static const UV prefixes[] = {u"root(", u"log(", u"d/dx(", u"∫(", u"Σ(", u"Π(", u"√(", u"∛("};
    for (UV p : prefixes) {
      if (t.substr(i).substr(0, p.size()) != p) continue;
      int k = i + static_cast<int>(p.size()) - 1;
      int m = sci_nat::match(t, k);
      int end = m < 0 ? n : m;
      U inner(t.substr(k + 1, end - k - 1));
      auto args = sci_nat::split(inner, comma_);
      int next = m < 0 ? n : m + 1;
      Atom r;
      r.next = next;
      r.text = U(t.substr(i, next - i));
      r.operand = true;
      if (p == u"root(") {
        if (args.size() != 2) break;  // a plain name and its group
        r.span.push_back(root(args[0], true, args[1]));
        return r;
      }
      if (p == u"log(") {
        if (args.size() != 2) break;
        r.span.push_back(run(u"log"));
        r.span.push_back(sub(args[0]));
        append(r.span, paren(args[1]));
        return r;
      }
      if (p == u"√(") {
        r.span.push_back(root(u"", false, inner));
        return r;
      }
      if (p == u"∛(") {
        r.span.push_back(root(u"3", true, inner));
        return r;
      }
      if (p == u"d/dx(") {
        r.span.push_back(frac(u"d", u"dx"));
        append(r.span, paren(args[0]));
        if (args.size() >= 2) r.span.push_back(sub(u"X=" + args[1]));
        return r;
      }
      // ∫ Σ Π
      U sym(1, p[0]);
      U lower = args.size() >= 2 ? args[1] : U();
      U upper = args.size() >= 3 ? args[2] : U();
      if (sym != u"∫") lower = u"X=" + lower;
      r.span.push_back(limits(sym, lower, upper));
      if (sym == u"∫") {
        append(r.span, build(args[0]));
        r.span.push_back(run(u" dX"));
      } else {
        append(r.span, paren(args[0]));
      }
      return r;
    }
    if (c == u'(') return group(t, i);
    if ((c == u'√' || c == u'∛') && i + 1 < n) {
      Atom inner = atom(t, i + 1);
      a.span.push_back(root(c == u'∛' ? u"3" : u"", c == u'∛', inner.text));
      a.text = U(t.substr(i, inner.next - i));
      a.operand = true;
      a.next = inner.next;
      return a;
    }
    if (c == u'^' || c == u'/') {
      a.span.push_back(run(U(1, c)));
      a.op = U(1, c);
      return a;
    }
    if (t.substr(i).substr(0, 5) == u" mod ") {
      a.span.push_back(run(u" mod "));
      a.op = u"mod";
      a.next = i + 5;
      return a;
    }
    // Typed "||" is the parallel operator the keypad's "∥" gives; the engine reads both alike.
    if (c == u'|' && i + 1 < n && t[i + 1] == u'|') {
      a.span.push_back(run(u"∥"));
      a.op = u"∥";
      a.next = i + 2;
      return a;
    }
    if (auto shown = opShown(c); !shown.empty()) {
      a.span.push_back(run(shown));
      a.op = U(1, c);
      return a;
    }
    if (isDigit(c) || c == u'.' || c == u',') return number(t, i);
    if (!isLetter(c)) {
      a.span.push_back(run(U(1, c)));
      a.text = U(1, c);
      a.operand = UV(u"²³⁻¹°′″").find(c) == UV::npos;
      return a;
    }
    // A name, with its call when it has one.
    int j = i;
    while (j < n && (isLetter(t[j]) || t[j] == u'#')) ++j;
    U name(t.substr(i, j - i));
    a.span.push_back(run(name == u"pi" ? U(u"π") : name));
    a.operand = true;
    a.next = j;
    if (name.size() >= 2 && j < n && t[j] == u'(') {
      Atom g = group(t, j);
      append(a.span, std::move(g.span));
      a.next = g.next;
    }
    a.text = U(t.substr(i, a.next - i));
    return a;
  }

 private:
  // The exponent after a "^", read as the engine reads it: signs belong to their operand
  // (2^-3, 2^-sin(30); a signed group keeps its parentheses), postfix marks to the exponent
  // (2^3! is 2^6, 2^3² is 2^9), and a further "^" raises the exponent itself (2^3^2 is 2^9).
  Atom exponent(UV t, int i) {
    int n = static_cast<int>(t.size());
    Atom e;
    if (!isSign(t[i])) {
      e = atom(t, i);
    } else {
      int j = i;
      while (j < n && isSign(t[j])) ++j;
      e.next = j < n ? atom(t, j).next : n;
      e.text = U(t.substr(i, e.next - i));
      e.operand = true;
    }
    const int j = sci_nat::postfixEnd(t, e.next);
    const bool raised = j + 1 < n && t[j] == u'^';
    if (j == e.next && !raised) return e;
    // A group followed by more keeps its parentheses: 2^(1+2)! is not 2^(1+2!).
    U text(t.substr(i, j - i));
    e.next = j;
    if (raised) {
      Atom up = exponent(t, j + 1);
      text += u"^(" + up.text + u")";
      e.next = up.next;
    }
    e.text = std::move(text);
    return e;
  }
  static bool isSign(char16_t c) { return c == u'+' || c == u'-' || c == u'−'; }

  static U opShown(char16_t c) {
    switch (c) {
      case u'+': return u"+";
      case u'-':
      case u'−': return u"−";
      case u'*':
      case u'×':
      case u'·': return u"·";
      case u'÷': return u"÷";
      case u'∥': return u"∥";
      case u'=': return u" = ";
      case u';': return u"; ";
      case u'!': return u"!";
      case u'%': return u"%";
      default: return U();
    }
  }

  Atom group(UV t, int i) {
    int n = static_cast<int>(t.size());
    int m = sci_nat::match(t, i);
    int end = m < 0 ? n : m;
    Atom a;
    a.text = U(t.substr(i + 1, end - i - 1));
    a.span.push_back(run(u"("));
    append(a.span, build(a.text));
    if (m >= 0) a.span.push_back(run(u")"));
    a.operand = true;
    a.next = m < 0 ? n : m + 1;
    return a;
  }

  Atom number(UV t, int i) {
    int n = static_cast<int>(t.size());
    int j = i;
    if (t[i] == u'0' && i + 1 < n && (t[i + 1] == u'x' || t[i + 1] == u'X' || t[i + 1] == u'b' || t[i + 1] == u'B')) {
      j = i + 2;
      while (j < n && (isDigit(t[j]) || isAsciiLetter(t[j]))) ++j;
    } else {
      while (j < n && (isDigit(t[j]) || t[j] == u'.' || t[j] == u',' || t[j] == u'°' || t[j] == u'′' || t[j] == u'″')) ++j;
      static const UV prefixes = u"pnuµmkKMGT";
      if (j < n && prefixes.find(t[j]) != UV::npos && (j + 1 >= n || !isLetter(t[j + 1]))) {
        ++j;
        while (j < n && isDigit(t[j])) ++j;
      } else if (j < n - 1 && (t[j] == u'e' || t[j] == u'E')) {
        if (isDigit(t[j + 1])) {
          j += 1;
          while (j < n && isDigit(t[j])) ++j;
        } else if ((t[j + 1] == u'+' || t[j + 1] == u'-') && j + 2 < n && isDigit(t[j + 2])) {
          j += 2;
          while (j < n && isDigit(t[j])) ++j;
        }
      }
    }
    Atom a;
    a.text = U(t.substr(i, j - i));
    a.span.push_back(run(a.text));
    a.operand = true;
    a.next = j;
    return a;
  }

  NatPiece frac(UV num, UV den) {
    NatPiece p;
    p.kind = NatPiece::Kind::frac;
    p.a = build(num);
    p.b = build(den);
    return p;
  }
  NatPiece sup(UV s) {
    NatPiece p;
    p.kind = NatPiece::Kind::sup;
    p.a = build(s);
    return p;
  }
  NatPiece sub(UV s) {
    NatPiece p;
    p.kind = NatPiece::Kind::sub;
    p.a = build(s);
    return p;
  }
  NatPiece root(UV index, bool hasIndex, UV radicand) {
    NatPiece p;
    p.kind = NatPiece::Kind::root;
    p.text = "√";
    p.hasIndex = hasIndex;
    if (hasIndex) p.b = build(index);
    p.a = build(radicand);
    return p;
  }
  NatPiece limits(UV sym, UV lower, UV upper) {
    NatPiece p;
    p.kind = NatPiece::Kind::limits;
    p.text = u8(sym);
    p.a = build(lower);
    p.b = build(upper);
    return p;
  }
  Pieces paren(UV s) {
    Pieces out{run(u"(")};
    append(out, build(s));
    out.push_back(run(u")"));
    return out;
  }

  bool comma_;
};

void dumpInto(std::string &out, const Pieces &ps) {
  for (const auto &p : ps) {
    switch (p.kind) {
      case NatPiece::Kind::run: out += p.text; break;
      case NatPiece::Kind::frac:
        out += "frac{";
        dumpInto(out, p.a);
        out += "|";
        dumpInto(out, p.b);
        out += "}";
        break;
      case NatPiece::Kind::sup:
        out += "sup{";
        dumpInto(out, p.a);
        out += "}";
        break;
      case NatPiece::Kind::sub:
        out += "sub{";
        dumpInto(out, p.a);
        out += "}";
        break;
      case NatPiece::Kind::root:
        out += "root{";
        if (p.hasIndex) {
          dumpInto(out, p.b);
          out += "|";
        }
        dumpInto(out, p.a);
        out += "}";
        break;
      case NatPiece::Kind::limits:
        out += "lim{" + p.text + "|";
        dumpInto(out, p.a);
        out += "|";
        dumpInto(out, p.b);
        out += "}";
        break;
    }
  }
}

}  // namespace

std::string NatPiece::dump(const std::vector<NatPiece> &pieces) {
  std::string out;
  dumpInto(out, pieces);
  return out;
}

namespace sci_nat {

int match(std::u16string_view t, int i) {
  int depth = 0;
  for (int j = i; j < static_cast<int>(t.size()); ++j) {
    if (t[j] == u'(') ++depth;
    else if (t[j] == u')' && --depth == 0) return j;
  }
  return -1;
}

std::vector<std::u16string> split(std::u16string_view inner, bool comma) {
  std::vector<std::u16string> out;
  std::u16string cur;
  int depth = 0;
  for (char16_t c : inner) {
    if (c == u'(') ++depth;
    else if (c == u')') --depth;
    if (depth == 0 && (c == u';' || (c == u',' && !comma))) {
      out.push_back(cur);
      cur.clear();
      continue;
    }
    cur += c;
  }
  out.push_back(cur);
  return out;
}

int postfixEnd(std::u16string_view t, int i) {
  int n = static_cast<int>(t.size());
  while (i < n) {
    if (t[i] == u'⁻' && i + 1 < n && t[i + 1] == u'¹') i += 2;
    else if (t[i] == u'!' || t[i] == u'%' || t[i] == u'²' || t[i] == u'³') ++i;
    else break;
  }
  return i;
}

int exponentEnd(std::u16string_view t, int i) {
  int n = static_cast<int>(t.size());
  auto groupEnd = [&](int k) {
    int m = match(t, k);
    return m < 0 ? n : m + 1;
  };
  // Signs go with their operand, as in the textbook form: 2^--3, 2^-(1+x), 2^-sin(30).
  int j = i;
  while (j < n && (t[j] == u'-' || t[j] == u'−' || t[j] == u'+')) ++j;
  if (j < n && t[j] == u'(') return postfixEnd(t, groupEnd(j));
  int start = j;
  while (j < n && (isDigit(t[j]) || isAsciiLetter(t[j]) || t[j] == u'.' || t[j] == u',' || t[j] == u'π')) ++j;
  bool name = j - start >= 2 && std::all_of(t.begin() + start, t.begin() + j, isAsciiLetter);
  if (name && j < n && t[j] == u'(') return postfixEnd(t, groupEnd(j));
  return postfixEnd(t, j);
}

bool needsNatural(std::string_view text, bool comma) {
  for (std::string_view s : {"/", "√", "∛", "root(", "∫", "Σ", "Π", "^"})
    if (text.find(s) != std::string_view::npos) return true;
  // log( followed, without parentheses, by a separator the engine reads as one.
  for (size_t p = text.find("log("); p != std::string_view::npos; p = text.find("log(", p + 1)) {
    for (size_t j = p + 4; j < text.size(); ++j) {
      char c = text[j];
      if (c == '(' || c == ')') break;
      if (c == ';' || (c == ',' && !comma)) return true;
    }
  }
  return false;
}

std::vector<NatPiece> build(std::string_view text, bool comma) {
  auto u = base::toUtf16(text);
  return Nat(comma).build(u);
}

std::vector<InputRun> inputRuns(std::string_view text) {
  std::vector<InputRun> out;
  auto u = base::toUtf16(text);
  if (u.find(u'^') == std::u16string::npos) {
    out.push_back({std::string(text), InputRun::Style::plain});
    return out;
  }
  std::u16string cur;
  auto flush = [&] {
    if (!cur.empty()) out.push_back({base::toUtf8(cur), InputRun::Style::plain});
    cur.clear();
  };
  int n = static_cast<int>(u.size());
  for (int i = 0; i < n;) {
    if (u[i] != u'^') {
      cur += u[i++];
      continue;
    }
    flush();
    out.push_back({"^", InputRun::Style::caret});
    int end = exponentEnd(u, i + 1);
    for (int j = i + 1; j < end; ++j) out.push_back({base::toUtf8(std::u16string(1, u[j])), InputRun::Style::raised});
    i = std::max(end, i + 1);
  }
  flush();
  return out;
}

}  // namespace sci_nat

bool sciNeedsNatural(std::string_view text, bool comma) { return sci_nat::needsNatural(text, comma); }

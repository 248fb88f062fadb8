#include "sci/sci_pad.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/numtext.h"

using Json = nlohmann::ordered_json;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Finite values as numbers, infinities as "inf"/"-inf" and NaN as "nan", so that
// every value reads back as itself.
Json encode(double v) {
  if (std::isfinite(v)) return v;
  if (std::isnan(v)) return "nan";
  return v > 0 ? "inf" : "-inf";
}

// A number, "inf", "-inf" or "nan"; nothing for anything else.
std::optional<double> decodeKnown(const Json &j) {
  if (j.is_number()) return j.get<double>();
  if (j.is_string()) {
    const auto &s = j.get_ref<const std::string &>();
    if (s == "inf") return std::numeric_limits<double>::infinity();
    if (s == "-inf") return -std::numeric_limits<double>::infinity();
    if (s == "nan") return kNaN;
  }
  return std::nullopt;
}

double decode(const Json &j) { return decodeKnown(j).value_or(kNaN); }

[[noreturn]] void bad() { throw SciError("sci.pad: строка повреждена", 0); }

std::string trimWs(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  size_t b = 0, e = s.size();
  while (b < e && ws(s[b])) ++b;
  while (e > b && ws(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// Removes trailing zeros after a point, and the point when nothing follows it.
std::string trimZeros(std::string s) {
  if (s.find('.') == std::string::npos) return s;
  size_t end = s.size();
  while (end > 0 && s[end - 1] == '0') --end;
  if (end == s.size()) return s;
  if (end > 0 && s[end - 1] == '.') --end;
  s.resize(end);
  return s;
}

// d.ddd (n digits) with its sign, and the exponent.
std::pair<std::string, int> expNotation(double x, int n) {
  auto d = sci_calc::sigDigits(x, n);
  std::string m = (x < 0 ? "-" : "") + d.digits.substr(0, 1);
  if (n > 1) m += "." + d.digits.substr(1);
  return {m, d.exp};
}

double lineValue(const std::vector<SciPadLine> &lines, long i) {
  if (i < 0 || i >= static_cast<long>(lines.size())) return 0;
  return lines[static_cast<size_t>(i)].v.value_or(0);
}

}  // namespace

const char *sciFseName(SciFse f) {
  switch (f) {
    case SciFse::float_: return "float";
    case SciFse::fix: return "fix";
    case SciFse::sci: return "sci";
    case SciFse::eng: return "eng";
  }
  return "float";
}

std::string sciFse(SciFse fse, int d, bool comma, double x) {
  if (std::isnan(x)) return "—";
  if (std::isinf(x)) return x > 0 ? "∞" : "−∞";
  std::string t;
  switch (fse) {
    case SciFse::float_: {
      d = std::clamp(d, 1, 12);
      if (x == 0) {
        t = "0";
        break;
      }
      auto [m, e] = expNotation(x, d);
      if (e >= d || e < -9) {
        t = trimZeros(m) + "×10" + sciSup(e);
      } else {
        t = trimZeros(base::fixed(sci_calc::roundSig(x, d), std::min(d - e - 1, 20)));
      }
      break;
    }
    case SciFse::fix:
      if (std::fabs(x) >= 1e15) return sciFse(SciFse::sci, 0, comma, x);
      t = base::fixed(x, std::clamp(d, 0, 9));
      if (!t.empty() && t[0] == '-' && t.find_first_of("123456789") == std::string::npos) t.erase(0, 1);
      break;
    case SciFse::sci: {
      int n = d <= 0 ? 10 : std::clamp(d, 1, 9);
      auto [m, e] = expNotation(x, n);
      t = m + "×10" + sciSup(e);
      break;
    }
    case SciFse::eng: {
      if (x == 0) {
        t = "0";
        break;
      }
      int e = sci_calc::sigDigits(x, 12).exp;
      int k = static_cast<int>(base::floorDiv(e, 3)) * 3;
      double m = sci_calc::roundSig(x / std::pow(10.0, k), 12);
      if (std::fabs(m) >= 1000) {
        k += 3;
        m = sci_calc::roundSig(x / std::pow(10.0, k), 12);
      }
      t = trimZeros(sci_calc::shortText(m));
      if (k != 0) t += "×10" + sciSup(k);
      break;
    }
  }
  std::string out;
  for (char c : t) {
    if (c == '-') out += "−";
    else if (c == '.' && comma) out += ',';
    else out += c;
  }
  return out;
}

std::string sciCloseParens(std::string_view text) {
  int open = 0;
  for (char c : text) {
    if (c == '(') ++open;
    else if (c == ')' && open > 0) --open;
  }
  return std::string(text) + std::string(static_cast<size_t>(open), ')');
}

bool sciHasX(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
      ++i;
      continue;
    }
    if (c == 'x' || c == 'X') return true;
  }
  return false;
}

// ---- Lines ----

Json SciPadLine::toJson() const {
  Json o = Json::object();
  o["e"] = e;
  if (v) o["v"] = encode(*v);
  if (x) o["x"] = *x;
  if (l) o["l"] = *l;
  if (p) o["p"] = Json::array({p->name1, encode(p->value1), p->name2, encode(p->value2)});
  return o;
}

SciPadLine SciPadLine::fromJson(const Json &o) {
  if (!o.is_object()) bad();
  SciPadLine line;
  auto e = o.find("e");
  if (e == o.end() || !e->is_string()) bad();
  line.e = e->get<std::string>();
  auto v = o.find("v");
  if (v != o.end() && !v->is_null()) line.v = decode(*v);
  for (auto [key, field] : {std::pair{"x", &line.x}, std::pair{"l", &line.l}}) {
    auto it = o.find(key);
    if (it == o.end()) continue;
    if (!it->is_string()) bad();
    *field = it->get<std::string>();
  }
  auto p = o.find("p");
  if (p != o.end() && !p->is_null()) {
    if (!p->is_array()) bad();
    if (p->size() == 4) {
      if (!(*p)[0].is_string() || !(*p)[2].is_string()) bad();
      line.p = SciPair{(*p)[0].get<std::string>(), (*p)[2].get<std::string>(), decode((*p)[1]), decode((*p)[3])};
    }
  }
  return line;
}

// ---- The pad ----

void SciPad::add(SciPadLine line) {
  lines.push_back(std::move(line));
  if (lines.size() > kMaxLines) lines.erase(lines.begin(), lines.end() - kMaxLines);
}

void SciPad::remove(size_t i) {
  if (i < lines.size()) lines.erase(lines.begin() + static_cast<long>(i));
}

void SciPad::digits(int n) {
  switch (fse) {
    case SciFse::float_: fd = std::clamp(n, 1, 12); break;
    case SciFse::fix: xd = std::clamp(n, 0, 9); break;
    case SciFse::sci: sd = std::clamp(n, 0, 9); break;
    case SciFse::eng: break;
  }
}

std::string SciPad::fseLabel() const {
  switch (fse) {
    case SciFse::float_: return "FLO " + std::to_string(fd);
    case SciFse::fix: return "FIX " + std::to_string(xd);
    case SciFse::sci: return "SCI " + std::to_string(sd);
    case SciFse::eng: return "ENG";
  }
  return "";
}

std::string SciPad::format(double v, bool comma) const {
  int n = fse == SciFse::float_ ? fd : fse == SciFse::fix ? xd : fse == SciFse::sci ? sd : 0;
  return sciFse(fse, n, comma, v);
}

SciPadLine SciPad::eval(SciCalc &calc, std::string_view text, bool solve) {
  std::string t = sciCloseParens(trimWs(text));
  SciPadLine line;
  line.e = t;
  if (!solve && t.find('=') == std::string::npos) {
    line.v = calc.eval(t, false);
    line.p = calc.pair;
    return line;
  }
  if (!sciHasX(t)) throw SciError("SOLVE: в выражении нужна X", 0);
  double x = calc.solve(t, calc.var("X"));
  calc.vars["X"] = x;
  line.v = x;
  line.l = "X";
  return line;
}

std::optional<std::string> SciPad::enter(SciCalc &calc, std::string_view text, std::optional<size_t> index,
                                         bool solve) {
  if (trimWs(text).empty()) return std::nullopt;
  double ans = calc.ans, pre = calc.preAns;
  if (index) {
    calc.ans = lineValue(lines, static_cast<long>(*index) - 1);
    calc.preAns = lineValue(lines, static_cast<long>(*index) - 2);
  }
  SciPadLine line;
  try {
    line = eval(calc, text, solve);
  } catch (const SciError &e) {
    calc.ans = ans;
    calc.preAns = pre;
    return e.message;
  }
  calc.ans = ans;
  calc.preAns = pre;
  calc.pushAns(line.v.value_or(0));
  if (index && *index < lines.size()) lines[*index] = std::move(line);
  else add(std::move(line));
  return std::nullopt;
}

bool SciPad::matchesAngleFn(std::string_view e) {
  for (std::string_view w : {"sin", "cos", "tan", "Pol", "Rec", "pol", "rec"})
    if (e.find(w) != std::string_view::npos) return true;
  return false;
}

bool SciPad::matchesRandom(std::string_view e) {
  for (std::string_view w : {"Ran#", "RanInt", "ranint"})
    if (e.find(w) != std::string_view::npos) return true;
  return false;
}

int SciPad::recalcAngle(SciCalc &calc) {
  double ans = calc.ans, pre = calc.preAns;
  std::vector<bool> changed(lines.size(), false);
  for (size_t i = 0; i < lines.size(); ++i) {
    const SciPadLine &old = lines[i];
    if (matchesRandom(old.e)) continue;
    bool dep = old.e.find("Ans") != std::string::npos &&
               ((i >= 1 && changed[i - 1]) || (i >= 2 && changed[i - 2]));
    if (!matchesAngleFn(old.e) && !dep) continue;
    calc.ans = lineValue(lines, static_cast<long>(i) - 1);
    calc.preAns = lineValue(lines, static_cast<long>(i) - 2);
    SciPadLine fresh;
    try {
      fresh = eval(calc, old.e, old.l == "X");
    } catch (const SciError &e) {
      fresh = SciPadLine{};
      fresh.e = old.e;
      fresh.x = e.message;
    }
    if (fresh.v != old.v || fresh.x != old.x) {
      lines[i] = std::move(fresh);
      changed[i] = true;
    }
  }
  calc.ans = ans;
  calc.preAns = pre;
  int n = static_cast<int>(std::count(changed.begin(), changed.end(), true));
  if (n > 0 && !lines.empty()) {
    if (lines.back().v) calc.ans = *lines.back().v;
    if (lines.size() >= 2 && lines[lines.size() - 2].v) calc.preAns = *lines[lines.size() - 2].v;
  }
  return n;
}

Json SciPad::toJson(const SciCalc &calc) const {
  Json o = Json::object();
  o["v"] = 1;
  Json arr = Json::array();
  for (const auto &l : lines) arr.push_back(l.toJson());
  o["lines"] = std::move(arr);
  o["fse"] = sciFseName(fse);
  o["fd"] = fd;
  o["xd"] = xd;
  o["sd"] = sd;
  o["ang"] = angleModeName(calc.angle);
  o["ans"] = encode(calc.ans);
  o["pre"] = encode(calc.preAns);
  return o;
}

SciPad SciPad::fromJson(const Json &o, SciCalc &calc) {
  SciPad pad;
  // Lines first; one malformed line is dropped alone.
  auto lt = o.find("lines");
  if (lt != o.end() && !lt->is_null()) {
    if (!lt->is_array()) return pad;
    for (const auto &el : *lt) {
      try {
        pad.add(SciPadLine::fromJson(el));
      } catch (const SciError &) {
      }
    }
  }
  auto f = o.find("fse");
  pad.fse = SciFse::float_;
  if (f != o.end() && f->is_string())
    for (SciFse k : {SciFse::float_, SciFse::fix, SciFse::sci, SciFse::eng})
      if (f->get<std::string>() == sciFseName(k)) pad.fse = k;
  // A digit count of the wrong type ends the reading; the lines read so far stay.
  struct Count {
    const char *key;
    int *field;
    int lo, hi;
  };
  for (Count c : {Count{"fd", &pad.fd, 1, 12}, Count{"xd", &pad.xd, 0, 9}, Count{"sd", &pad.sd, 0, 9}}) {
    auto it = o.find(c.key);
    if (it == o.end() || it->is_null()) continue;
    if (!it->is_number()) return pad;
    double v = std::trunc(it->get<double>());
    *c.field = static_cast<int>(std::clamp(std::isnan(v) ? 0.0 : v, double(c.lo), double(c.hi)));
  }
  auto a = o.find("ang");
  if (a != o.end() && a->is_string())
    if (auto m = angleModeFromName(a->get<std::string>())) calc.angle = *m;
  for (auto [key, field] : {std::pair{"ans", &calc.ans}, std::pair{"pre", &calc.preAns}}) {
    auto it = o.find(key);
    if (it == o.end()) continue;
    if (auto v = decodeKnown(*it)) *field = *v;
  }
  return pad;
}

// ---- Store ----

void SciPadStore::save(const SciPad &pad, const SciCalc &calc) {
  if (auto *s = usable()) s->setString("sci.pad", pad.toJson(calc).dump(-1, ' ', false, Json::error_handler_t::replace));
}

SciPadLoad SciPadStore::load(SciCalc &calc) {
  SciPadLoad out;
  auto *s = usable();
  if (!s) return out;
  auto text = s->getString("sci.pad");
  if (!text) return out;
  Json j = Json::parse(*text, nullptr, false);
  if (j.is_discarded()) return out;
  if (!j.is_object()) {
    out.failed = true;
    return out;
  }
  out.pad = SciPad::fromJson(j, calc);
  return out;
}

void SciPadStore::saveMode(std::string_view name) {
  if (auto *s = usable()) s->setString("sci.mode", name);
}

std::optional<std::string> SciPadStore::loadMode() {
  auto *s = usable();
  if (!s) return std::nullopt;
  return s->getString("sci.mode");
}

void SciPadStore::saveHistOpen(bool open) {
  if (auto *s = usable()) s->setBool("sci.histOpen", open);
}

bool SciPadStore::loadHistOpen() {
  auto *s = usable();
  return s ? s->getBool("sci.histOpen", false) : false;
}

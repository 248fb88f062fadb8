#pragma once
// Replays a key-help example through the calculator controller, the way a user
// would press it, and reads back what the calculator shows.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/numtext.h"
#include "base/prefs.h"
#include "sci/view/sci_calc_view.h"

namespace replay {

inline std::vector<std::string> tokens(const std::string &keys) {
  std::vector<std::string> out;
  std::istringstream in(keys);
  std::string t;
  while (in >> t) out.push_back(t);
  return out;
}

inline bool startsWith(const std::string &s, const std::string &p) { return s.rfind(p, 0) == 0; }

// Key labels as written in the help and the text the key sends.
inline const std::map<std::string, std::string> &keyTokens() {
  static const std::map<std::string, std::string> m = {
      {"=", "="},       {"◀", "◀"},       {"▶", "▶"},       {"▲", "▲"},      {"▼", "▼"},       {"↵", "NEWL"},
      {"DEL", "DEL"},   {"AC", "AC"},     {"x²", "x2"},     {"x³", "x3"},    {"xⁿ", "xn"},     {"x⁻¹", "inv"},
      {"x!", "fact!"},  {"√", "sqrt"},    {"∛", "cbrt"},    {"10ˣ", "10x"},  {"eˣ", "ex"},     {"×10ˣ", "EE"},
      {"−", "-"},       {"+", "+"},       {"×", "×"},       {"÷", "÷"},      {"nCr", "nCr"},   {"nPr", "nPr"},
      {"sin", "sin"},   {"cos", "cos"},   {"tan", "tan"},   {"hyp", "hyp"},  {"°′″", "°′″"},   {"S⇔D", "S⇔D"},
      {"FACT", "FACT"}, {"ENG", "ENG"},   {"←ENG", "←ENG"}, {"M+", "M+"},    {"M−", "M-"},     {"SOLVE", "SOLVE"},
      {"ALPHA", "ALPHA"}, {"AND", "AND"}, {"OR", "OR"},     {"XOR", "XOR"},  {"NOT", "NOT"},   {"NAND", "NAND"},
      {"XNOR", "XNOR"}, {"<<", "<<"},     {">>", ">>"},     {"ROL", "ROL"},  {"ROR", "ROR"},   {"π", "π"},
      {"Ans", "Ans"},   {"PreAns", "PreAns"}, {"DEG", "DEG"}, {"(", "("},      {")", ")"},
      {"mod", "mod"},   {"asin", "asin"}, {"acos", "acos"}, {"atan", "atan"}, {"log", "log"}, {"ln", "ln"},
      {"abs", "abs"},   {"ceil", "ceil"}, {"floor", "floor"}, {"round", "round"}};
  return m;
}

inline bool isVarLetter(const std::string &t) {
  return t.size() == 1 && std::string("ABCDEFXYM").find(t[0]) != std::string::npos;
}

inline bool padOnly(const std::vector<std::string> &toks) {
  for (const auto &t : toks)
    if (t == "▲" || t == "▼" || t == "↵" || t == "FSE") return true;
  return false;
}

inline void pressShifted(SciCalcViewState &s, const std::string &shiftLabel) {
  K shiftKey;
  for (const auto &rows : {s.fnRows(false), s.digitRows(false)})
    for (const auto &row : rows)
      for (const auto &k : row) {
        if (k.key == "SHIFT") shiftKey = k;
      }
  s.tap(shiftKey);
  for (const auto &rows : {s.fnRows(false), s.digitRows(false)})
    for (const auto &row : rows)
      for (const auto &k : row)
        if (k.shiftLabel && *k.shiftLabel == shiftLabel) return s.tap(k);
  ADD_FAILURE() << "no key with the SHIFT legend " << shiftLabel;
}

inline void pickRow(SciCalcViewState &s, const std::string &title, bool byLead = false) {
  auto rows = s.sheetRows();
  for (size_t i = 0; i < rows.size(); ++i)
    if ((byLead ? rows[i].lead : rows[i].title) == title) return s.sheetPick(i);
  std::string all;
  for (auto &r : rows) all += " [" + (byLead ? r.lead : r.title) + "]";
  ADD_FAILURE() << "no sheet row " << title << " among" << all;
}

// equalsTyped: a bare "=" is part of an equation typed for SOLVE.
inline void playKeys(SciCalcViewState &s, const std::vector<std::string> &toks, bool equalsTyped = false) {
  for (size_t i = 0; i < toks.size(); ++i) {
    const std::string &t = toks[i];
    if (t.back() == ':' || (t.back() == ',' && t.size() > 1 && std::isupper(static_cast<unsigned char>(t[0])))) continue;
    if (t == "SHIFT") {
      ASSERT_LT(i + 1, toks.size());
      pressShifted(s, toks[++i]);
    } else if (t == "STO" || t == "RCL") {
      s.key(t);
      ASSERT_LT(i + 1, toks.size());
      s.var(toks[++i]);
    } else if (t == "DRG▸") {
      s.key("DRG▸");
      ASSERT_LT(i + 3, toks.size());
      pickRow(s, toks[i + 1] + " → " + toks[i + 3]);
      i += 3;
    } else if (t == "CONV") {
      s.key("CONV");
      std::string rest;
      for (size_t j = i + 1; j < toks.size(); ++j) rest += (rest.empty() ? "" : " ") + toks[j];
      pickRow(s, rest);
      return;
    } else if (t == "CONST") {
      s.key("CONST");
      ASSERT_LT(i + 1, toks.size());
      pickRow(s, toks[++i], true);
    } else if (t == "FSE") {
      s.key("FSE");
      ASSERT_LT(i + 1, toks.size());
      std::string f = toks[++i];
      SciFse fse = f == "Fix" ? SciFse::fix : f == "Sci" ? SciFse::sci : f == "Eng" ? SciFse::eng : SciFse::float_;
      s.setFse(fse);
      if (fse != SciFse::eng) s.setDigits(static_cast<int>(base::parseInt(toks[++i]).value_or(0)));
      s.closeSheet();
    } else if (t == "=" && equalsTyped) {
      s.ins("=");
    } else if (isVarLetter(t) && s.mode != SciCalcViewState::Mode::base) {
      s.var(t);
    } else if (auto it = keyTokens().find(t); it != keyTokens().end()) {
      s.key(it->second);
    } else {
      s.ins(t);  // typed text
    }
  }
}

// What the calculator shows as the example's result.
inline std::string shown(SciCalcViewState &s, const SciHelpEx &ex) {
  using Mode = SciCalcViewState::Mode;
  if (s.mode == Mode::eqn) {
    auto p = s.eqnPanel();
    if (p.message) return *p.message;
    std::string out;
    for (const auto &[n, v] : p.results) out += (out.empty() ? "" : ", ") + n + " = " + v;
    return out;
  }
  if (s.mode == Mode::base) {
    auto d = s.baseDisplay();
    for (const auto &l : d.lines)
      if (l.current) return l.text;
    return "";
  }
  if (s.mode == Mode::pad) {
    auto d = s.padDisplay(false);
    if (d.rows.empty()) return "(empty pad)";
    size_t i = s.selLine ? *s.selLine : d.rows.size() - 1;
    std::string a = d.rows[i].answer.text + d.rows[i].answer.natural;
    return startsWith(a, "= ") ? a.substr(2) : a;
  }
  if (ex.kind == SciHelpKind::pair) return s.hist.empty() ? "" : s.hist.front().result;
  if (ex.kind == SciHelpKind::drg || ex.kind == SciHelpKind::conv) return s.line();
  auto d = s.display();
  std::string r = d.result.text + d.result.natural;
  return startsWith(r, "= ") ? r.substr(2) : r;
}

// Plays an example from a fresh calculator; returns what it shows.
inline std::string play(const SciHelpEx &ex, bool ru, SciCalcViewState &s) {
  using Mode = SciCalcViewState::Mode;
  if (ex.kind != SciHelpKind::drg) s.calc.angle = ex.angle;
  const std::optional<std::string> &keys = ru ? ex.keys : (ex.keysEn ? ex.keysEn : ex.keys);
  if (keys) {
    auto toks = tokens(sciHelpLocal(*keys, ru));
    if (padOnly(toks) || ex.kind == SciHelpKind::fse) s.selectMode(Mode::pad);
    if (ex.kind == SciHelpKind::base) {
      s.useExample(ex);
      s.key("AC");
    }
    playKeys(s, toks, ex.kind == SciHelpKind::solve);
    return shown(s, ex);
  }
  for (const auto &step : ex.setup) {
    std::string st = sciHelpLocal(step, ru);
    if (startsWith(st, "STO ") || startsWith(st, "RCL ")) {
      s.key(st.substr(0, 3));
      s.var(st.substr(4));
    } else if (st == "M+" || st == "M-") {
      s.key(st);
    } else {
      s.ins(st);
      s.key("=");
    }
  }
  s.useExample(ex);
  switch (ex.kind) {
    case SciHelpKind::eqn: break;
    case SciHelpKind::frac: s.key("="); s.key("S⇔D"); break;
    case SciHelpKind::dms: s.key("="); s.key("°′″"); break;
    case SciHelpKind::fact: s.key("="); s.key("FACT"); break;
    case SciHelpKind::eng: s.key("="); s.key(ex.n < 0 ? "←ENG" : "ENG"); break;
    case SciHelpKind::solve: s.key("SOLVE"); break;
    default: s.key("="); break;
  }
  return shown(s, ex);
}

// "a…b" with the example's decimal notation.
inline std::pair<double, double> range(const std::string &text) {
  auto p = text.find("…");
  auto num = [](std::string t) {
    for (auto &c : t)
      if (c == ',') c = '.';
    return base::parseDouble(t).value_or(-1e300);
  };
  return {num(text.substr(0, p)), num(text.substr(p + std::string("…").size()))};
}

}  // namespace replay

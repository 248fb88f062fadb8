#pragma once
// The scientific calculator's view state without widgets: it takes key presses and
// typed text and gives everything the view draws for the four modes (calculation,
// pad, base-N, equations), its sheets and its keypad. A Qt view stays a thin
// painter of these structures and calls back the operations below.
//
// A view's round trip: on start restore(); on every event call the operation
// (tap(key) for keypad keys, var(name) for variable chips, ins(text) for prefix
// chips, typed() for the field's own edits, enterKey()/escapeKey()/arrowKey(),
// selectMode(), toggleHistory(), the sheet and pad operations); whenever `rev`
// changed, rebuild from layout(width), display()/padDisplay()/baseDisplay()/
// eqnPanel(), history(), fnRows()/digitRows() with keyFace()/sciKeyColors(),
// chips() and, while `sheet` is set, sheetHead()/sheetRows() (or the pad's
// format and line-menu data). After a narrow frame call measure() with the laid
// out sizes. `clipboard`/`notice`, `scrollRequests` and `focusRequests` are
// requests for the view to carry out.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/prefs.h"
#include "l10n/l10n.h"
#include "sci/sci_base.h"
#include "sci/sci_calc.h"
#include "sci/sci_pad.h"
#include "sci/view/sci_help.h"
#include "sci/view/sci_keypad.h"
#include "sci/view/sci_natural.h"

namespace sci_calc_view {

struct Hist {
  std::string expr;
  std::string result;
  std::string plain;
  bool operator==(const Hist &) const = default;
};

}  // namespace sci_calc_view

// The input line: the text and its selection, in UTF-16 units. A selection of -1
// means the field has no caret yet (edits then go to the end).
class SciInputController {
 public:
  std::u16string text;
  int base = -1;
  int extent = -1;

  std::string utf8() const;
  bool valid() const { return base >= 0 && extent >= 0; }
  int start() const { return valid() ? std::min(base, extent) : len(); }
  int end() const { return valid() ? std::max(base, extent) : len(); }
  int len() const { return static_cast<int>(text.size()); }
  // Replaces the text and puts the caret at its end.
  void setText(std::string_view t);
  void select(int b, int e);
};

// Colour roles; the view maps them to its scheme.
enum class SciInk { normal, muted, accent, error, shift, alpha };

struct SciFlag {
  std::string text;
  SciInk ink = SciInk::accent;
  std::string tip;       // tappable flags only
  std::string tapKey;    // the key a tap sends ("DEG", "FSE"), empty when not tappable
  bool shrink = false;   // may shrink (STO/RCL prompt)
  double size = 12;
};

struct SciResultLine {
  enum class Style { blank, note, solve, message, pair, value, fraction };
  Style style = Style::blank;
  std::string text;     // the whole line; for a fraction the prefix
  std::string natural;  // fraction: "a/b" (with a leading "−" in text) drawn built up
  SciInk ink = SciInk::normal;
  double size = 30;
};

struct SciFormChip {
  std::string label;
  std::string value;
};

struct SciCompDisplay {
  std::vector<SciFlag> flags;
  std::optional<std::string> copyText;
  // The line above the input: the newest history entry, or the line in textbook form.
  bool prevFromHistory = false;
  std::string prevExpr;  // drawn in the natural display
  std::string prevTail;  // "  = 5" or "  ⇒ X = 2"
  double prevSize = 13;
  SciInk prevInk = SciInk::muted;
  double prevHeight = 36;
  std::string hint;
  SciResultLine result;
  double resultHeight = 40;
  std::vector<SciFormChip> forms;
  double formsHeight = 26;
};

struct SciHistoryPanel {
  std::string title;
  std::optional<std::string> count;
  bool open = false;
  std::string emptyHint;  // shown when open and empty
  struct Row {
    std::string expr;    // natural display
    std::string result;  // "= 5" or "X = 2"
  };
  std::vector<Row> rows;  // newest first
  double padTop = 10;     // 6 when compact
  double padBottom = 8;   // 4 when compact
};

struct SciPadRowView {
  size_t index = 0;
  std::string number;  // "1"
  std::string expr;    // natural display, or the input field when selected
  bool selected = false;
  bool hasValue = false;
  SciResultLine answer;  // the answer row (for the selected line: its preview)
};

struct SciPadDisplay {
  std::vector<SciFlag> flags;
  std::optional<std::string> copyText;
  double listHeight = 236;
  std::vector<SciPadRowView> rows;  // oldest first
  bool newSelected = true;          // the new line holds the input field
  std::string newKept;              // a past line selected: the kept text, or sciPadNewLine
  bool newKeptItalic = false;
  bool showHint = false;
  std::string padHint;
  std::string hint;
  SciResultLine preview;  // preview row of the input field
};

struct SciBaseLineView {
  std::string label;
  std::string text;
  bool current = false;
  SciInk ink = SciInk::normal;
  double size = 14;
};

struct SciBaseDisplay {
  std::vector<SciFlag> flags;
  std::optional<std::string> copyText;
  std::string hint;
  std::string message;
  SciInk messageInk = SciInk::muted;
  double messageHeight = 20;
  std::array<SciBaseLineView, 4> lines;
};

struct SciEqnField {
  std::string label;
  std::string text;
  bool bad = false;  // shows "?" under it
};

struct SciEqnPanel {
  std::vector<std::string> chips;
  int type = 0;
  std::vector<std::string> templateLines;
  int perRow = 3;
  std::vector<SciEqnField> fields;
  std::string hint;
  std::string header;
  std::vector<std::pair<std::string, std::string>> results;  // name, value text
  std::optional<std::string> message;
};

enum class SciSheet { none, constants, conv, drg, fse, clearAsk, lineMenu, help };

struct SciSheetRow {
  std::string lead;  // the constants' symbol
  std::string title;
  std::string subtitle;
  bool enabled = true;
};

struct SciSheetHead {
  std::string title;
  std::string note;
};

enum class SciLineAction { insertAnswer, insertExpr, edit, copy, remove };
struct SciLineMenuEntry {
  SciLineAction action;
  std::string label;
  bool danger = false;
};

// The column's layout for a given width.
struct SciLayout {
  bool wide = false;
  double maxContentWidth = 520;  // centred
  double gapBelowBar = 8;
  double gapBelowDisplay = 6;
  double gapAboveKeypad = 4;
  double gapAboveHistory = 16;
  bool history = true;   // every mode but pad and eqn
  bool keypad = true;    // every mode but eqn
  bool chipsRow = true;  // base mode shows its controls instead
  bool measure = false;  // narrow, bounded and not eqn: measure after the frame
  double closingGap = 8;
  // The keypad blocks side by side (wide): shares of the width and the gap.
  int fnShare = 20;
  int digitShare = kSciDigitShare;
  double blockGap = 12;  // 4 between the stacked blocks when narrow
  double fnRowHeight = 37;
  double digitRowHeight = 46;
};

struct SciChipsRow {
  std::vector<SciChip> prefixes;  // empty when hidden
  std::vector<SciChip> variables;  // empty when hidden
};

class SciCalcViewState {
 public:
  using Mode = sci_calc_view::Mode;
  using Show = sci_calc_view::Show;
  using Hist = sci_calc_view::Hist;

  // store: the preference store (may be null: nothing is kept).
  SciCalcViewState(bool ru, base::PrefStore *store, std::optional<double> maxHeight = std::nullopt);

  // ---- host values ----
  bool ru() const { return ru_; }
  L10n t() const { return L10n(ru_ ? Lang::ru : Lang::en); }
  // The host built the view again: the language may have changed.
  void setRu(bool ru);
  std::optional<double> maxHeight;
  bool dark = false;
  bool shown = true;  // false once the view has gone: late results are dropped

  // ---- fields ----
  SciInputController controller;
  SciCalc calc;
  SciBaseCalc baseCalc;
  std::vector<Hist> hist;
  Mode mode = Mode::comp;
  bool shift = false;
  bool histOpen = false;
  double scale = 1.0;
  double padHeight = 236;
  bool compact = false;
  bool alpha = false;
  bool hyp = false;
  std::optional<std::string> memOp;
  Show show = Show::dec;
  std::optional<int> engShift;
  std::optional<std::string> resultLabel;
  std::optional<std::string> note;
  bool resultShown = false;
  int eqnType = 0;
  std::array<SciInputController, 12> coef;
  SciPad pad;
  SciPadStore store;
  std::optional<size_t> selLine;
  std::string newText;
  std::optional<size_t> showLine;

  // Requests for the view, counted so that it can tell new ones apart.
  int rev = 0;              // every change that rebuilds
  int scrollRequests = 0;   // scrollToSel
  int focusRequests = 0;    // give the input line the focus
  std::optional<std::string> clipboard;  // the last text copied
  std::optional<std::string> notice;     // one-second notice ("Copied: …")

  // ---- lifecycle ----
  void restore();
  void save();
  void selectMode(Mode m);
  // Fits the narrow keypad; the sizes are those of the laid-out boxes.
  void measure(double columnHeight, double columnWidth, double keypadHeight);
  bool wideAt(double width) const { return width >= 700; }

  // ---- keys and editing ----
  void tap(const K &key);
  void key(std::string_view text);
  void ins(std::string_view text, int back = 0);
  void backspace();
  void move(int d);
  void clear();
  void cycleAngle();
  void dmsKey();
  void engKey(int step);
  void toggle(Show form);
  std::string sep() const { return ru_ ? ";" : ","; }
  std::optional<double> current();
  std::string plainOut(double x) const;
  void setLine(std::string_view text);
  void resetView();
  void tpl(std::string_view name, int n);
  std::string line() const { return controller.utf8(); }
  // Typing in the field itself (physical keyboard): the new text and selection.
  void typed(std::string_view text, int selBase, int selExtent);
  // Text typed or pasted while an answer may be shown: ins, except that in base-N letters
  // that begin an operator word ("and", "a" in HEX) wait beside the answer.
  void typeOverAnswer(std::string_view text);
  void enterKey() { equals(); ++focusRequests; }
  void escapeKey() { clear(); }
  void arrowKey(int d) {
    if (mode == Mode::pad) key(d < 0 ? "▲" : "▼");
  }

  // ---- calculation display ----
  struct Preview {
    std::optional<std::string> error;
    std::optional<double> value;
  };
  Preview tryEval(std::string_view text);
  void equals();
  std::string pairText(const SciPair &p) const;
  void addHist(Hist h);
  SciCompDisplay display();
  SciHistoryPanel history() const;
  void toggleHistory();
  void tapHistory(size_t i);
  void copy(std::string_view text);

  // ---- pad ----
  SciPadDisplay padDisplay(bool wide);
  std::string lineText(const SciPadLine &line) const;
  std::optional<SciResultLine> special(double value) const;
  void padEquals(bool solve = false);
  void padClearAll();
  void padClearAnswer(bool yes);
  void padDeleteLine(size_t i);
  void selectLine(std::optional<size_t> i);
  void padMove(int d);
  void markShowLine();
  void insertAnswer(double x);
  void tapPadLine(size_t i);
  void tapPadAnswer(size_t i);
  void lineMenu(size_t i);
  std::vector<SciLineMenuEntry> lineMenuEntries() const;
  void lineMenuPick(SciLineAction a);
  void fseSheet();
  void setFse(SciFse f);
  void setDigits(int n);
  std::vector<std::pair<std::string, int>> fseDigitChips() const;  // label, value
  std::vector<std::string> fseSample() const;

  // ---- base ----
  Preview tryBase(std::string_view text);
  SciBaseDisplay baseDisplay();
  void setBase(SciBase b);
  void setBits(int bits);
  void setSigned(bool s);
  void equalsBase();

  // ---- equations ----
  SciEqnPanel eqnPanel();
  void setEqnType(int type);
  void setCoef(size_t k, std::string_view text);
  void solve();

  // ---- constants, conversions, angles, variables, memory ----
  void constSheet();
  void convSheet();
  void drgSheet();
  void var(std::string_view name);
  void memAdd(int sign);
  static std::string unitEn(std::string_view ru);
  SciSheet sheet = SciSheet::none;
  SciSheetHead sheetHead() const;
  std::vector<SciSheetRow> sheetRows() const;
  void sheetPick(size_t row);
  void closeSheet();

  // ---- help ----
  void openHelp() { sheet = SciSheet::help; rebuild(); }
  void useExample(const SciHelpEx &ex);
  void scrollToSel() { ++scrollRequests; }

  // The textbook form of an expression, read with this view's argument separator.
  std::vector<NatPiece> natural(std::string_view text) const { return sci_nat::build(text, ru_); }

  // ---- keypad ----
  SciKeypadCtx keypadCtx(bool wide) const;
  KeyRows fnRows(bool wide) const { return sciFnRows(keypadCtx(wide)); }
  KeyRows digitRows(bool wide) const { return sciDigitRows(keypadCtx(wide)); }
  SciKeyFace keyFace(const K &k, bool wide) const;
  std::optional<std::string> keyTip(const K &k, bool shifted) const;
  SciChipsRow chips(bool wide) const;
  std::string angleLabel() const;
  std::string segLabel(Mode m) const;
  std::optional<std::string> segTip(Mode m) const;
  // Decides the layout for the width; in the wide layout the keys stand at full size.
  SciLayout layout(double width);

  // Taps on display parts that copy their text.
  void tapForm(size_t i);       // a chip of the forms row
  void tapBaseLine(size_t i);   // DEC, HEX, BIN, OCT
  void tapEqnRow(size_t i);     // a root or unknown
  void copyResult(const std::optional<std::string> &copyText) {
    if (copyText) copy(*copyText);
  }
  // The help sheet's sections for a query; from the base-N mode its section comes first.
  std::vector<SciHelpSection> helpSections(std::string_view query) const;

 private:
  void rebuild() { ++rev; }
  void settleWord(bool final);
  std::string fmt(double x) const { return sciFormat(x, ru_); }
  std::vector<SciFlag> compFlags(bool withAns) const;
  SciResultLine formLine(double v, std::string_view prefix, bool finished) const;

  bool ru_;
  // The base-N answer that typed letters follow until they spell an operator word or not.
  std::optional<std::u16string> wordAfter_;
  // Sheet snapshots.
  double sheetValue_ = 0;
  std::optional<size_t> menuLine_;
  struct Drg {
    bool hasSource = false;
    int from = 0, to = 0;  // source range in the line
    std::vector<std::pair<AngleMode, AngleMode>> pairs;
  } drg_;
};

#pragma once
// The calculation pad: numbered lines with their answers, answer formats, the
// recalculation after an angle change, and its storage under "sci.pad".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/prefs.h"
#include "sci/sci_calc.h"

enum class SciFse { float_, fix, sci, eng };
// "float", "fix", "sci", "eng"
const char *sciFseName(SciFse f);

struct SciPadLine {
  std::string e;
  std::optional<double> v;
  std::optional<std::string> x;
  std::optional<std::string> l;
  std::optional<SciPair> p;

  nlohmann::ordered_json toJson() const;
  // Throws SciError (position 0) on a value of the wrong type.
  static SciPadLine fromJson(const nlohmann::ordered_json &o);
};

class SciPad {
 public:
  static constexpr size_t kMaxLines = 200;

  std::vector<SciPadLine> lines;
  SciFse fse = SciFse::float_;
  int fd = 12;
  int xd = 2;
  int sd = 3;

  void add(SciPadLine line);
  void clear() { lines.clear(); }
  void remove(size_t i);
  void digits(int n);
  std::string fseLabel() const;
  std::string format(double v, bool comma) const;

  // An error message, or nothing on success. index is the edited line.
  std::optional<std::string> enter(SciCalc &calc, std::string_view text, std::optional<size_t> index = std::nullopt,
                                   bool solve = false);
  // Throws SciError.
  SciPadLine eval(SciCalc &calc, std::string_view text, bool solve);
  // The number of lines whose result changed.
  int recalcAngle(SciCalc &calc);

  nlohmann::ordered_json toJson(const SciCalc &calc) const;
  static SciPad fromJson(const nlohmann::ordered_json &o, SciCalc &calc);

  static bool matchesAngleFn(std::string_view e);
  static bool matchesRandom(std::string_view e);
};

// What a load found: nothing stored (or unreadable text), a pad, or a stored value
// that is JSON but no object (the restore then applies nothing).
struct SciPadLoad {
  bool failed = false;
  std::optional<SciPad> pad;
};

// The calculator's only access to the preference store. A missing or closed store
// makes saves do nothing and loads give nothing.
class SciPadStore {
 public:
  explicit SciPadStore(base::PrefStore *store) : store_(store) {}

  void save(const SciPad &pad, const SciCalc &calc);
  SciPadLoad load(SciCalc &calc);
  void saveMode(std::string_view name);
  std::optional<std::string> loadMode();
  void saveHistOpen(bool open);
  bool loadHistOpen();

 private:
  base::PrefStore *usable() const { return store_ && store_->isOpen() ? store_ : nullptr; }
  base::PrefStore *store_;
};

std::string sciCloseParens(std::string_view text);
bool sciHasX(std::string_view text);
std::string sciFse(SciFse fse, int digits, bool comma, double x);

#include <iostream>
#include <optional>

#include "cli.h"
#include "sci/sci_base.h"
#include "sci/sci_calc.h"
#include "sci/sci_pad.h"

namespace {

constexpr const char *kUsage =
    "usage: sci [--deg|--rad|--grad] EXPR | sci --base 8|16|32|64 --signed|--unsigned EXPR";

int printError(const SciError &e) {
  std::cout << "error @" << e.position << ": " << cli::escape(e.message) << "\n";
  return cli::rejected;
}

std::string trim(const std::string &s) {
  size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// One line as the calculation mode's "=" evaluates it, shown as the English display does.
int calcLine(AngleMode angle, const std::string &expr) {
  SciCalc calc(false);
  calc.angle = angle;
  std::string line = sciCloseParens(trim(expr));
  try {
    if (line.find('=') != std::string::npos) {
      if (!sciHasX(line)) throw SciError("SOLVE: в выражении нужна X", 0);
      double x = calc.solve(line, calc.var("X"));
      std::cout << "X = " << sciFormat(x) << "\n";
      return cli::ok;
    }
    double v = calc.eval(line, false);
    if (calc.pair)
      std::cout << calc.pair->name1 << " = " << sciFormat(calc.pair->value1) << ", " << calc.pair->name2 << " = "
                << sciFormat(calc.pair->value2) << "\n";
    else
      std::cout << sciFormat(v) << "\n";
    return cli::ok;
  } catch (const SciError &e) {
    return printError(e);
  }
}

int baseLine(int bits, bool isSigned, const std::string &expr) {
  SciBaseCalc calc;
  calc.bits = bits;
  calc.signed_ = isSigned;
  try {
    uint64_t v = calc.eval(sciCloseParens(expr));
    for (SciBase b : {SciBase::dec, SciBase::hex, SciBase::bin, SciBase::oct})
      std::cout << sciBaseLabel(b) << " " << calc.format(v, b) << "\n";
    if (calc.overflow) std::cout << "overflow\n";
    return cli::ok;
  } catch (const SciError &e) {
    return printError(e);
  }
}

int run(const std::vector<std::string> &args) {
  std::optional<AngleMode> angle;
  std::optional<int> bits;
  std::optional<bool> isSigned;
  std::vector<std::string> positional;
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    if (options && a == "--") {
      options = false;
    } else if (options && a.size() > 1 && a[0] == '-') {
      if (a == "--deg" || a == "--rad" || a == "--grad") {
        if (angle) return cli::usageError(kUsage);
        angle = a == "--deg" ? AngleMode::deg : a == "--rad" ? AngleMode::rad : AngleMode::grad;
      } else if (a == "--base" && i + 1 < args.size() && !bits) {
        const std::string &b = args[++i];
        if (b != "8" && b != "16" && b != "32" && b != "64") return cli::usageError(kUsage);
        bits = std::stoi(b);
      } else if ((a == "--signed" || a == "--unsigned") && !isSigned) {
        isSigned = a == "--signed";
      } else {
        return cli::usageError(kUsage);
      }
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 1) return cli::usageError(kUsage);
  if (bits || isSigned) {
    if (!bits || !isSigned || angle) return cli::usageError(kUsage);
    return baseLine(*bits, *isSigned, positional[0]);
  }
  return calcLine(angle.value_or(AngleMode::deg), positional[0]);
}

cli::Register reg("sci", "evaluates one line of the scientific calculator (calculation or base-N form)", run);

}  // namespace

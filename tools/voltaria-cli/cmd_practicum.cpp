#include <iostream>
#include <utility>

#include "base/numtext.h"
#include "cli.h"
#include "practicum/host.h"
#include "practicum/lab_links.h"
#include "practicum/task.h"
#include "sandbox/session/stand_frame.h"

namespace {

using namespace practicum;

constexpr const char *kUsage =
    "usage: practicum list | start [--lang ru|en] TASK | check [--set PATH=VALUE]... [--value TEXT]... "
    "[--code FILE]... TASK | links --section LABEL | --sub KEY | --example ID";

int list() {
  const auto &all = practicumTasks();
  for (size_t i = 0; i < all.size(); ++i) {
    const PracticumTask &t = all[i];
    std::cout << i + 1 << '\t' << t.id << '\t' << sandbox::standName(t.stand) << '\t' << kindName(t.kind()) << '\t'
              << t.section << '\t' << (t.exampleId ? *t.exampleId : std::string("-")) << '\n';
  }
  return cli::ok;
}

const PracticumTask *taskArg(const std::vector<std::string> &positional, int &rc) {
  if (positional.size() != 1) {
    rc = cli::usageError(kUsage);
    return nullptr;
  }
  const PracticumTask *t = findTask(positional[0]);
  if (!t) rc = cli::usageError("unknown task: " + positional[0]);
  return t;
}

int start(const std::vector<std::string> &args) {
  bool ru = true, options = true;
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    if (options && a == "--") {
      options = false;
    } else if (options && a == "--lang") {
      if (i + 1 >= args.size() || (args[i + 1] != "ru" && args[i + 1] != "en")) return cli::usageError(kUsage);
      ru = args[++i] == "ru";
    } else if (options && a.rfind("--", 0) == 0) {
      return cli::usageError("unknown option: " + a);
    } else {
      positional.push_back(a);
    }
  }
  int rc = cli::ok;
  const PracticumTask *t = taskArg(positional, rc);
  if (!t) return rc;
  std::cout << t->example().code(ru);
  return cli::ok;
}

int check(const std::vector<std::string> &args) {
  std::vector<std::pair<std::string, std::string>> sets;
  std::vector<std::string> values, files, positional;
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    auto value = [&]() -> const std::string * { return i + 1 < args.size() ? &args[++i] : nullptr; };
    if (options && a == "--") {
      options = false;
    } else if (options && (a == "--set" || a == "--value" || a == "--code")) {
      const std::string *v = value();
      if (!v) return cli::usageError(kUsage);
      if (a == "--value") {
        values.push_back(*v);
      } else if (a == "--code") {
        files.push_back(*v);
      } else {
        const size_t eq = v->find('=');
        if (eq == std::string::npos) return cli::usageError("bad --set: " + *v);
        sets.emplace_back(v->substr(0, eq), v->substr(eq + 1));
      }
    } else if (options && a.rfind("--", 0) == 0) {
      return cli::usageError("unknown option: " + a);
    } else {
      positional.push_back(a);
    }
  }
  int rc = cli::ok;
  const PracticumTask *t = taskArg(positional, rc);
  if (!t) return rc;
  if (values.size() > t->fields.size()) return cli::usageError("more values than answer boxes");
  std::vector<std::string> programs;
  for (const std::string &f : files) {
    // The kind is checked before opening: a FIFO would block the open.
    auto text = cli::readSource(f, rc);
    if (!text) return rc;
    programs.push_back(std::move(*text));
  }
  // The task opens on a fresh session of its stand, as the sandbox opens it.
  sandbox::frame::Options opt;
  opt.stand = t->stand;
  std::string error;
  auto session = sandbox::frame::prepare(opt, error);
  if (!session) return cli::usageError(error);
  openTask(*session, *t);
  for (const auto &[path, value] : sets)
    if (auto err = sandbox::frame::set(*session, path, value)) return cli::usageError(*err);
  if (programs.empty()) programs.push_back(session->code());
  for (const std::string &code : programs) {
    session->edit(code);
    const PrVerdict v = runCheck(*t, prCtx(*session), values);
    std::cout << "verdict: " << (v.ok ? "ok" : "fail") << '\n'
              << "ru: " << cli::escape(v.ru) << '\n'
              << "en: " << cli::escape(v.en) << '\n';
  }
  return cli::ok;
}

int links(const std::vector<std::string> &args) {
  if (args.size() != 2) return cli::usageError(kUsage);
  const std::string &what = args[0], &key = args[1];
  std::vector<std::string> out;
  if (what == "--section") {
    for (const auto &e : labLinksForSection(key)) out.push_back(e.id);
  } else if (what == "--sub") {
    for (const auto &e : labLinksForSub(key)) out.push_back(e.id);
  } else if (what == "--example") {
    out = labSectionsForExample(key);
  } else {
    return cli::usageError(kUsage);
  }
  for (const std::string &s : out) std::cout << s << '\n';
  return cli::ok;
}

int run(const std::vector<std::string> &args) {
  if (args.empty()) return cli::usageError(kUsage);
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "list") return rest.empty() ? list() : cli::usageError(kUsage);
  if (args[0] == "start") return start(rest);
  if (args[0] == "check") return check(rest);
  if (args[0] == "links") return links(rest);
  return cli::usageError(kUsage);
}

cli::Register reg("practicum", "the practicum's tasks: list, start, check, links", run);

}  // namespace

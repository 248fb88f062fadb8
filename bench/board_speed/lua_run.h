#pragma once
// Runs a Lua 5.4 script in the lua5.4 program; the script prints "<seconds> <result>",
// timed by its own clock so that the interpreter's start is left out.
#include <cstdio>
#include <string>

inline bool runLua(const std::string &script, double &secs, long long &result) {
  const std::string cmd = "lua5.4 -e \"" + script + "\" 2>/dev/null";
  FILE *f = popen(cmd.c_str(), "r");
  if (!f) return false;
  secs = 0;
  result = 0;
  const int got = std::fscanf(f, "%lf %lld", &secs, &result);
  pclose(f);
  return got == 2 && secs > 0;
}

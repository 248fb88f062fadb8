// Start-up to the first painted frame: the program (runner and data/app.so) and an empty
// Qt window, each started several times offscreen with the start-up trace on. Prints the
// median time from launch to the first frame and to the end of each traced step.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Each launch runs the program as a child with its stderr on a pipe, reads the trace until the
// child closes it, and turns the time stamps into offsets from the launch. measure repeats this in
// a temporary home directory and prints medians, and main does so for the empty window first, then
// for the program. The offsets hold only if parent and child read the same monotonic clock.
extern char **environ;

namespace {

double nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// One launch: each traced step's end in ms after the launch, and "exit".
std::map<std::string, double> launch(const std::string &program, const std::string &home) {
  std::map<std::string, double> steps;
  int fds[2];
  if (pipe(fds) != 0) return steps;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "VOLTARIA_STARTUP_TRACE=1",
                                  "XDG_CONFIG_HOME=" + home, "XDG_RUNTIME_DIR=" + home, "HOME=" + home};
  for (char **e = environ; *e; ++e) {
    const std::string v(*e);
    // rfind with position 0 returns 0 exactly when the prefix matches, so a variable is copied
    // only if none of the three match; this keeps the overrides above from appearing twice.
    if (v.rfind("QT_QPA_PLATFORM=", 0) && v.rfind("XDG_", 0) && v.rfind("HOME=", 0)) env.push_back(v);
  }
  std::vector<char *> envp;
  // These pointers refer into env's strings, so env must not change from here until the spawn.
  for (std::string &v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string prog = program;
  char *argv[] = {prog.data(), nullptr};
  pid_t pid = 0;
  const double t0 = nowMs();
  const int rc = posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&fa);
  // The parent must drop its own write end, or the read loop below would never see end of file.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return steps;
  }
  std::string out;
  char buf[4096];
  // Draining the pipe before waitpid matters: a child blocked on a full pipe would never exit.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  steps["exit"] = nowMs() - t0;
  size_t at = 0;
  while ((at = out.find("startup ", at)) != std::string::npos) {
    const size_t end = out.find('\n', at);
    const std::string line = out.substr(at + 8, end == std::string::npos ? std::string::npos : end - at - 8);
    const size_t sp = line.find(' ');
    // With t0 = 5000, the line "startup main 5012" gives steps["main"] = 12.
    if (sp != std::string::npos) steps[line.substr(0, sp)] = std::atof(line.c_str() + sp + 1) - t0;
    at = end == std::string::npos ? out.size() : end;
  }
  return steps;
}

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  // For an even count this takes the upper middle value: 10, 20, 30, 40 gives 30.
  return v[v.size() / 2];
}

void measure(const char *name, const std::string &program, int runs) {
  const std::string home = (std::filesystem::temp_directory_path() / ("voltaria-startup-" + std::to_string(getpid())))
                               .string();
  std::filesystem::create_directories(home);
  std::map<std::string, std::vector<double>> all;
  launch(program, home);  // the first launch warms the file cache
  for (int i = 0; i < runs; ++i)
    for (const auto &[step, ms] : launch(program, home)) all[step].push_back(ms);
  std::filesystem::remove_all(home);
  // A missing "first-frame" step gets an empty entry here, which median reports as -1.
  std::printf("%s: first frame %.0f ms (median of %d)\n", name, median(all["first-frame"]), runs);
  std::vector<std::pair<double, std::string>> order;
  for (const auto &[step, v] : all) order.emplace_back(median(v), step);
  // Sorting by median first lists the steps in the order they were reached.
  std::sort(order.begin(), order.end());
  for (const auto &[ms, step] : order) std::printf("  %-12s %7.1f ms\n", step.c_str(), ms);
}

}  // namespace

int main(int argc, char **argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  measure("empty Qt window", VOLTARIA_EMPTY_WINDOW, runs);
  measure("Voltaria", VOLTARIA_PROGRAM, runs);
  return 0;
}

#pragma once
// Settings of the lab-5 stands: the `lab5` branch of Lab4Cfg.

namespace sandbox {

struct Lab5Cfg {
  // Back to the defaults of every field.
  void defaults() { *this = Lab5Cfg{}; }
};

}  // namespace sandbox

#pragma once
// Settings of the lab-7 stands: the `lab7` branch of Lab4Cfg.

namespace sandbox {

struct Lab7Cfg {
  // Back to the defaults of every field.
  void defaults() { *this = Lab7Cfg{}; }
};

}  // namespace sandbox

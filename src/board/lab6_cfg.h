#pragma once
// Settings of the lab-6 stands: the `lab6` branch of Lab4Cfg.

namespace sandbox {

struct Lab6Cfg {
  // Back to the defaults of every field.
  void defaults() { *this = Lab6Cfg{}; }
};

}  // namespace sandbox

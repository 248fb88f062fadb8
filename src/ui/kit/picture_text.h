#pragma once
// The smallest text a scaled picture shows on the screen. A painter that scales its picture
// says so for the time it paints, and the picture's font helpers raise their sizes to keep
// text at that size however small the picture is drawn.
#include <algorithm>

namespace kit {

inline constexpr double kMinPictureTextPx = 9;

inline double &pictureTextScale() {
  thread_local double k = 0;
  return k;
}

// While one lives, pictureTextSize knows that the picture is drawn k times its units.
class PictureTextScale {
 public:
  explicit PictureTextScale(double k) : prev_(pictureTextScale()) { pictureTextScale() = k; }
  ~PictureTextScale() { pictureTextScale() = prev_; }
  PictureTextScale(const PictureTextScale &) = delete;
  PictureTextScale &operator=(const PictureTextScale &) = delete;

 private:
  double prev_;
};

// A text size in the picture's units, raised so that it shows at kMinPictureTextPx or more.
inline double pictureTextSize(double size) {
  const double k = pictureTextScale();
  return k > 0 ? std::max(size, kMinPictureTextPx / k) : size;
}

}  // namespace kit

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sci/sci_calc.h"

namespace {

double solveIn(AngleMode angle, const char *text, double x0) {
  SciCalc c;
  c.angle = angle;
  return c.solve(text, x0);
}

TEST(SciSolve, Roots) {
  struct Case {
    AngleMode angle;
    const char *text;
    double x0;
    double want;
    double tol;
  };
  const Case cases[] = {
      {AngleMode::deg, "X^2−4", 1, 2, 0},
      {AngleMode::deg, "X^2−4", -1, -2, 0},
      {AngleMode::deg, "X^2=4", 1, 2, 0},
      {AngleMode::rad, "cos(X)=X", 0, 0.7390851332151606416553, 1e-15},
      {AngleMode::deg, "X^3−2X−5", 2, 2.094551481542326591482, 1e-15},
      {AngleMode::deg, "e^X=3", 0, 1.098612288668109691395, 1e-15},
      {AngleMode::deg, "1/X", 1, 0, 0},
      {AngleMode::deg, "X^3", 0, 0, 0},
      {AngleMode::deg, "X^2", 1, 0, 0},
      {AngleMode::deg, "X²+2X−3=2X+6", 1, 3, 0},
      {AngleMode::deg, "√X−2", 9, 4, 0},
      // Newton runs off; the bracket around the start finds the sign change.
      {AngleMode::deg, "atan(X)−10", 0, std::tan(10 * 3.141592653589793 / 180), 1e-12},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    double got = solveIn(c.angle, c.text, c.x0);
    if (c.tol == 0)
      EXPECT_EQ(got, c.want);
    else
      EXPECT_NEAR(got, c.want, c.tol * std::max(1.0, std::fabs(c.want)));
  }
}

TEST(SciSolve, Failures) {
  SciCalc c;
  try {
    c.solve("X=1=2", 0);
    ADD_FAILURE();
  } catch (const SciError &e) {
    EXPECT_EQ(e.message, "SOLVE: одно «=»");
    EXPECT_EQ(e.position, 1);
  }
  try {
    c.solve("π=X=2", 0);
    ADD_FAILURE();
  } catch (const SciError &e) {
    EXPECT_EQ(e.position, 1) << "UTF-16 index of the first = in the text as passed";
  }
  EXPECT_EQ(SciCalc::splitEq("a=b").second, "b");
  EXPECT_FALSE(SciCalc::splitEq("ab").second);
  for (double x0 : {0.0, 5.0, -3.0}) {
    try {
      c.solve("X^2+1", x0);
      ADD_FAILURE();
    } catch (const SciError &e) {
      EXPECT_EQ(e.message, "SOLVE: корень не найден");
      EXPECT_EQ(e.position, 0);
    }
  }
  EXPECT_THROW(c.solve("Ran#+X", 0), SciError);
  // SOLVE changes neither the variables nor the answers.
  c.vars["X"] = 7;
  c.ans = 3;
  c.solve("X−A−1", 0);
  EXPECT_EQ(c.var("X"), 7);
  EXPECT_EQ(c.ans, 3);
}

std::vector<SciComplex> R(std::initializer_list<double> v) {
  std::vector<SciComplex> out;
  for (double x : v) out.push_back({x, 0});
  return out;
}

TEST(SciSolve, Quadratic) {
  EXPECT_EQ(sciQuadratic(1, -3, 2), R({2, 1}));
  EXPECT_EQ(sciQuadratic(1, 2, 1), R({-1, -1}));
  EXPECT_EQ(sciQuadratic(1, 0, 1), (std::vector<SciComplex>{{0, 1}, {0, -1}}));
  EXPECT_EQ(sciQuadratic(1, 2, 5), (std::vector<SciComplex>{{-1, 2}, {-1, -2}}));
  EXPECT_EQ(sciQuadratic(0, 2, -4), R({2}));
  EXPECT_EQ(sciQuadratic(1, 0, 0), R({0, 0}));
  EXPECT_EQ(sciQuadratic(1, -2, -3), R({3, -1}));
  try {
    sciQuadratic(0, 0, 1);
    ADD_FAILURE();
  } catch (const SciError &e) {
    EXPECT_EQ(e.message, "решений нет");
  }
  try {
    sciQuadratic(0, 0, 0);
    ADD_FAILURE();
  } catch (const SciError &e) {
    EXPECT_EQ(e.message, "любое x — тождество");
  }
}

TEST(SciSolve, Cubic) {
  EXPECT_EQ(sciCubic(1, -6, 11, -6), R({3, 2, 1}));
  EXPECT_EQ(sciCubic(2, -4, -22, 24), R({4, 1, -3}));
  EXPECT_EQ(sciCubic(1, 0, -1, 0), R({1, 0, -1}));
  EXPECT_EQ(sciCubic(1, -3, 3, -1), R({1, 1, 1}));
  EXPECT_EQ(sciCubic(0, 1, -3, 2), R({2, 1}));
  auto r = sciCubic(1, 0, 0, -1);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0], (SciComplex{1, 0}));
  EXPECT_EQ(r[1].re, -0.5);
  EXPECT_NEAR(r[1].im, 0.8660254037844386, 1e-15);
  EXPECT_EQ(r[2].re, -0.5);
  EXPECT_NEAR(r[2].im, -0.8660254037844386, 1e-15);
  EXPECT_THROW(sciCubic(0, 0, 0, 1), SciError);
}

TEST(SciSolve, Linear) {
  EXPECT_EQ(sciLinear({{1, 1}, {1, -1}}, {3, 1}), (std::vector<double>{2, 1}));
  EXPECT_FALSE(sciLinear({{1, 2}, {2, 4}}, {3, 6}));
  EXPECT_EQ(sciLinear({{0, 1}, {1, 0}}, {1, 2}), (std::vector<double>{2, 1}));
  EXPECT_EQ(sciLinear({{1, 1, 1}, {0, 2, 5}, {2, 5, -1}}, {6, -4, 27}), (std::vector<double>{5, 3, -2}));
  EXPECT_FALSE(sciLinear({{1e13, 0, 0}, {0, 1e-3, 0}, {0, 0, 1}}, {1, 1, 1}));
  std::vector<std::vector<double>> rows{{2, 1}, {1, 3}};
  std::vector<double> rhs{3, 5};
  auto x = sciLinear(rows, rhs);
  ASSERT_TRUE(x);
  EXPECT_NEAR((*x)[0], 0.8, 1e-15);
  EXPECT_NEAR((*x)[1], 1.4, 1e-15);
  EXPECT_EQ(rows[0][0], 2) << "inputs stay unchanged";
}

}  // namespace

#pragma once
// Which rows of a panel keep their widgets when its rows change: the longest run of keys
// common to the old and the new rows, in order. A row whose key is unchanged keeps its
// widgets and only takes the new values, so a line that appears above the others does not
// make every row below it anew.
#include <QWidget>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace kit {

// For each new key, the index of the old key it keeps, or -1 for a row made anew.
inline std::vector<int> matchRows(const std::vector<std::string> &old, const std::vector<std::string> &now) {
  const size_t n = old.size(), m = now.size();
  // common[i][j]: the longest common run of old[i..] and now[j..].
  std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      common[i][j] = old[i] == now[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
  std::vector<int> from(m, -1);
  for (size_t i = 0, j = 0; i < n && j < m;) {
    if (old[i] == now[j]) {
      from[j] = int(i);
      ++i;
      ++j;
    } else if (common[i + 1][j] >= common[i][j + 1]) {
      ++i;
    } else {
      ++j;
    }
  }
  return from;
}

// The kept rows' old entries (widgets, updaters, any state a row keeps) at their new places, as
// matchRows gives them in was; a default entry where a row is made anew.
template <class T>
std::vector<T> carried(const std::vector<int> &was, std::vector<T> &old) {
  std::vector<T> out(was.size());
  for (size_t j = 0; j < was.size(); ++j)
    if (was[j] >= 0) out[j] = std::move(old[size_t(was[j])]);
  return out;
}

// The old rows' widgets no new row keeps, hidden and deleted later, not now: the control whose
// press led here may still be on the stack.
inline void dropUnkept(const std::vector<int> &was, const std::vector<QWidget *> &old) {
  std::vector<bool> kept(old.size(), false);
  for (int k : was)
    if (k >= 0) kept[size_t(k)] = true;
  for (size_t k = 0; k < old.size(); ++k)
    if (old[k] && !kept[k]) {
      old[k]->hide();
      old[k]->deleteLater();
    }
}

}  // namespace kit

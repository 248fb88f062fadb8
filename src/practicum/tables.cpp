#include "practicum/tables.h"

namespace practicum {

// The catalogue: the tables one after another, in the practicum's order.
const std::vector<PracticumTask> &practicumTasks() {
  static const std::vector<PracticumTask> all = [] {
    std::vector<PracticumTask> v;
    for (auto table : {ownSwitchTasks, ampMore, ownMosTasks, mosMore, ownScopeTasks, analogTasks, ledTasks,
                       oldStandTasks, btTasks, lab3Tasks, lab4Tasks, timDmaTasks, practicumLab5Tasks,
                       practicumLab6Tasks, practicumLab7Tasks})
      for (PracticumTask &t : table()) v.push_back(std::move(t));
    return v;
  }();
  return all;
}

}  // namespace practicum

#pragma once
// The task tables the catalogue is made of, in its order. A table not built yet is empty.
#include <vector>

#include "practicum/task.h"

namespace practicum {

std::vector<PracticumTask> ownSwitchTasks();  // the first ten of the practicum's own table
std::vector<PracticumTask> ampMore();
std::vector<PracticumTask> ownMosTasks();  // "pr_rds", "pr_lin_edge"
std::vector<PracticumTask> mosMore();
std::vector<PracticumTask> ownScopeTasks();  // "pr_sc_freq" … "pr_uart"
std::vector<PracticumTask> analogTasks();
std::vector<PracticumTask> ledTasks();
std::vector<PracticumTask> oldStandTasks();
std::vector<PracticumTask> btTasks();
std::vector<PracticumTask> lab3Tasks();
std::vector<PracticumTask> lab4Tasks();
std::vector<PracticumTask> timDmaTasks();
std::vector<PracticumTask> practicumLab5Tasks();
std::vector<PracticumTask> practicumLab6Tasks();
std::vector<PracticumTask> practicumLab7Tasks();

}  // namespace practicum

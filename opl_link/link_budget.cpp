/*
 * Starts each tick's writes once the wire is free, and reports lateness.
 */
#include "opl_link/link_budget.h"

#include <algorithm>

double LinkBudget::send(double due, size_t writes, bool& behind) {
    behind = freeAt_ > due;
    const double start = std::max(due, freeAt_);
    freeAt_ = start + secondsFor(writes);
    return start;
}

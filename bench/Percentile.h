// SPDX-License-Identifier: GPL-3.0-or-later
// The p-th fraction (0 ... 1) of a sample, the nearest rank; 0 for no sample.
#pragma once

#include <algorithm>
#include <vector>

inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5))];
}

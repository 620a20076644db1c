#include "trackerlib/AssignmentSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace CortiqTracker {

namespace {
// The single-precision machine epsilon: costs below it in magnitude are zeros.
constexpr float zeroTolerance = 1.1920929e-7f;
} // namespace

bool AssignmentSolver::IsZero(std::size_t r, std::size_t c) const {
    return std::fabs(cost[r * cols + c]) < zeroTolerance;
}

std::vector<std::int32_t> AssignmentSolver::Solve(const std::vector<std::vector<float>>& matrix) {
    rows = matrix.size();
    cols = rows ? matrix[0].size() : 0;
    size = rows * cols;
    assignment.assign(rows, -1);
    if (size == 0)
        return assignment;
    cost.resize(size);
    for (std::size_t r = 0; r < rows; ++r)
        std::copy(matrix[r].begin(), matrix[r].begin() + cols, cost.begin() + r * cols);
    starInRow.assign(rows, -1);
    starInCol.assign(cols, -1);
    primeInRow.assign(rows, -1);
    primedRows.clear();
    rowCovered.assign(rows, 0);
    colCovered.assign(cols, 0);
    uncoveredStep.resize(cols);

    words = (rows + 63) / 64;
    zeroBits.assign(cols * words, 0);
    coveredRowBits.assign(words, 0);
    ReduceAndStar();
    bool stuck = false;
    while (!stuck && !Covered()) {
        std::size_t r = 0, c = 0;
        while (!stuck && !PrimeSearch(r, c))
            stuck = !AdjustBySmallest();
        if (!stuck)
            Augment(r, c);
    }
    for (std::size_t r = 0; r < rows; ++r)
        assignment[r] = starInRow[r];
    return assignment;
}

// The zeros of a line are listed, and the line's first star placed, as soon as
// it is reduced: the scan orders stay those of a reduction of the whole matrix
// followed by the star search.
void AssignmentSolver::ReduceAndStar() {
    if (rows > cols) {
        k = cols;
        for (std::size_t c = 0; c < cols; ++c) {
            float least = cost[c];
            for (std::size_t r = 1; r < rows; ++r)
                least = std::min(least, cost[r * cols + c]);
            bool starred = false;
            for (std::size_t r = 0; r < rows; ++r) {
                cost[r * cols + c] -= least;
                if (!IsZero(r, c))
                    continue;
                zeroBits[c * words + r / 64] |= std::uint64_t(1) << (r % 64);
                if (!starred && !rowCovered[r]) {
                    Star(r, c);
                    colCovered[c] = 1;
                    rowCovered[r] = 1;
                    starred = true;
                }
            }
        }
        std::fill(rowCovered.begin(), rowCovered.end(), 0);
    } else {
        k = rows;
        for (std::size_t r = 0; r < rows; ++r) {
            float* const row = &cost[r * cols];
            // The comparisons of min_element, in its order, without its index.
            float least = row[0];
            for (std::size_t c = 1; c < cols; ++c)
                least = row[c] < least ? row[c] : least;
            for (std::size_t c = 0; c < cols; ++c)
                row[c] -= least;
            bool starred = false;
            for (std::size_t c = 0; c < cols; ++c) {
                if (!(std::fabs(row[c]) < zeroTolerance))
                    continue;
                zeroBits[c * words + r / 64] |= std::uint64_t(1) << (r % 64);
                if (!starred && !colCovered[c]) {
                    Star(r, c);
                    colCovered[c] = 1;
                    starred = true;
                }
            }
        }
    }
}

bool AssignmentSolver::Covered() const {
    return static_cast<std::size_t>(std::count(colCovered.begin(), colCovered.end(), 1)) == k;
}

bool AssignmentSolver::PrimeSearch(std::size_t& primeRow, std::size_t& primeCol) {
    bool changed = true;
    while (changed) {
        changed = false;
        for (std::size_t c = 0; c < cols; ++c) {
            if (colCovered[c])
                continue;
            std::size_t r = rows;
            const std::uint64_t* const zeros = &zeroBits[c * words];
            if (words == 1) {
                // Up to 64 rows, the usual case: one word, no loop.
                if (const std::uint64_t open = zeros[0] & ~coveredRowBits[0])
                    r = static_cast<std::size_t>(__builtin_ctzll(open));
            } else {
                for (std::size_t w = 0; w < words; ++w)
                    if (const std::uint64_t open = zeros[w] & ~coveredRowBits[w]) {
                        r = w * 64 + static_cast<std::size_t>(__builtin_ctzll(open));
                        break;
                    }
            }
            if (r < rows) {
                primeInRow[r] = static_cast<std::int32_t>(c);
                primedRows.push_back(r);
                const std::int32_t star = starInRow[r];
                if (star < 0) {
                    primeRow = r;
                    primeCol = c;
                    return true;
                }
                rowCovered[r] = 1;
                coveredRowBits[r / 64] |= std::uint64_t(1) << (r % 64);
                colCovered[static_cast<std::size_t>(star)] = 0;
                changed = true;
            }
        }
    }
    return false;
}

void AssignmentSolver::Star(std::size_t r, std::size_t c) {
    starInRow[r] = static_cast<std::int32_t>(c);
    starInCol[c] = static_cast<std::int32_t>(r);
}

// The path alternates primes and stars: each star of the path gives way to the
// prime of its row, read from the stars as they were before the path.
void AssignmentSolver::Augment(std::size_t r0, std::size_t c0) {
    path.clear();
    path.emplace_back(r0, c0);
    for (std::size_t c = c0; starInCol[c] >= 0;) {
        const auto r = static_cast<std::size_t>(starInCol[c]);
        c = static_cast<std::size_t>(primeInRow[r]);
        path.emplace_back(r, c);
    }
    for (const auto& [r, c] : path)
        Star(r, c);
    for (const std::size_t r : primedRows)
        primeInRow[r] = -1;
    primedRows.clear();
    std::fill(rowCovered.begin(), rowCovered.end(), 0);
    std::fill(coveredRowBits.begin(), coveredRowBits.end(), 0);
    for (std::size_t c = 0; c < cols; ++c)
        colCovered[c] = starInCol[c] >= 0;
}

// False when nothing is left uncovered or the smallest value is not finite,
// which a matrix of finite costs never gives: the stars found so far stand.
// Each element sees the same float operations in the same order as adding m
// to the covered rows first and then subtracting it from the uncovered
// columns; the zero lists are rebuilt in the same sweep.
bool AssignmentSolver::AdjustBySmallest() {
    // Locals, so that the stores below are not taken to change the sizes.
    const std::size_t n = cols;
    const std::size_t w = words;
    float* const values = cost.data();
    const char* const coveredRows = rowCovered.data();
    uncoveredCols.clear();
    for (std::size_t c = 0; c < n; ++c)
        if (!colCovered[c])
            uncoveredCols.push_back(static_cast<std::uint32_t>(c));
    const std::uint32_t* const open = uncoveredCols.data();
    const std::size_t openCount = uncoveredCols.size();
    float least = std::numeric_limits<float>::max();
    for (std::size_t r = 0; r < rows; ++r) {
        if (coveredRows[r])
            continue;
        const float* row = values + r * n;
        for (std::size_t i = 0; i < openCount; ++i)
            if (row[open[i]] < least)
                least = row[open[i]];
    }
    if (!(least < std::numeric_limits<float>::max()))
        return false;
    // m times 1 or 0 is exact, and x - 0 is x: an uncovered row keeps its
    // values, and so its zeros, in the covered columns, and the branch-free
    // form of a covered row gives the values of the two loops. No value is
    // ever negative and m is no zero (the prime search took every uncovered
    // zero), so a covered row's values in the covered columns, grown by m,
    // hold no zero: its zeros are looked for in the uncovered columns only.
    float* const step = uncoveredStep.data();
    for (std::size_t c = 0; c < n; ++c)
        step[c] = colCovered[c] ? 0.0f : least;
    std::uint64_t* const bits = zeroBits.data();
    const std::uint64_t* const coveredBits = coveredRowBits.data();
    if (w == 1) {
        const std::uint64_t uncoveredRows = ~coveredBits[0];
        for (std::size_t c = 0; c < n; ++c)
            bits[c] = colCovered[c] ? bits[c] & uncoveredRows : 0;
    } else {
        for (std::size_t c = 0; c < n; ++c)
            for (std::size_t i = 0; i < w; ++i)
                bits[c * w + i] = colCovered[c] ? bits[c * w + i] & ~coveredBits[i] : 0;
    }
    for (std::size_t r = 0; r < rows; ++r) {
        float* const row = values + r * n;
        const std::uint64_t bit = std::uint64_t(1) << (r % 64);
        std::uint64_t* const column = bits + r / 64;
        if (coveredRows[r]) {
            for (std::size_t c = 0; c < n; ++c)
                row[c] = (row[c] + least) - step[c];
            for (std::size_t i = 0; i < openCount; ++i)
                if (std::fabs(row[open[i]]) < zeroTolerance)
                    column[open[i] * w] |= bit;
        } else {
            for (std::size_t i = 0; i < openCount; ++i) {
                const std::size_t c = open[i];
                row[c] -= least;
                if (std::fabs(row[c]) < zeroTolerance)
                    column[c * w] |= bit;
            }
        }
    }
    return true;
}

} // namespace CortiqTracker

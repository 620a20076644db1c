#include "AssignmentSolver.h"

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

    ReduceAndStar();
    FindZeros();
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

void AssignmentSolver::ReduceAndStar() {
    if (rows > cols) {
        k = cols;
        for (std::size_t c = 0; c < cols; ++c) {
            float least = cost[c];
            for (std::size_t r = 1; r < rows; ++r)
                least = std::min(least, cost[r * cols + c]);
            for (std::size_t r = 0; r < rows; ++r)
                cost[r * cols + c] -= least;
        }
        for (std::size_t c = 0; c < cols; ++c)
            for (std::size_t r = 0; r < rows; ++r)
                if (!rowCovered[r] && IsZero(r, c)) {
                    Star(r, c);
                    colCovered[c] = 1;
                    rowCovered[r] = 1;
                    break;
                }
        std::fill(rowCovered.begin(), rowCovered.end(), 0);
    } else {
        k = rows;
        for (std::size_t r = 0; r < rows; ++r) {
            float* row = &cost[r * cols];
            const float least = *std::min_element(row, row + cols);
            for (std::size_t c = 0; c < cols; ++c)
                row[c] -= least;
        }
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t c = 0; c < cols; ++c)
                if (!colCovered[c] && IsZero(r, c)) {
                    Star(r, c);
                    colCovered[c] = 1;
                    break;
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
            for (const std::size_t r : zeroRows[c]) {
                if (rowCovered[r])
                    continue;
                primeInRow[r] = static_cast<std::int32_t>(c);
                primedRows.push_back(r);
                const std::int32_t star = starInRow[r];
                if (star < 0) {
                    primeRow = r;
                    primeCol = c;
                    return true;
                }
                rowCovered[r] = 1;
                colCovered[static_cast<std::size_t>(star)] = 0;
                changed = true;
                break;
            }
        }
    }
    return false;
}

void AssignmentSolver::FindZeros() {
    zeroRows.resize(cols);
    for (auto& zeros : zeroRows)
        zeros.clear();
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c)
            if (IsZero(r, c))
                zeroRows[c].push_back(static_cast<std::uint32_t>(r));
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
    for (std::size_t c = 0; c < cols; ++c)
        colCovered[c] = starInCol[c] >= 0;
}

// False when nothing is left uncovered or the smallest value is not finite,
// which a matrix of finite costs never gives: the stars found so far stand.
bool AssignmentSolver::AdjustBySmallest() {
    float least = std::numeric_limits<float>::max();
    for (std::size_t r = 0; r < rows; ++r) {
        if (rowCovered[r])
            continue;
        for (std::size_t c = 0; c < cols; ++c)
            if (!colCovered[c] && cost[r * cols + c] < least)
                least = cost[r * cols + c];
    }
    if (!(least < std::numeric_limits<float>::max()))
        return false;
    for (std::size_t r = 0; r < rows; ++r)
        if (rowCovered[r])
            for (std::size_t c = 0; c < cols; ++c)
                cost[r * cols + c] += least;
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c)
            if (!colCovered[c])
                cost[r * cols + c] -= least;
    FindZeros();
    return true;
}

} // namespace CortiqTracker

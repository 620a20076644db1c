// The solver as first written, step by step with full flag matrices: the
// reference that every faster form must match assignment for assignment.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace SolverTest {

// Finds a cheapest pairing of rows and columns by the Hungarian method, on matrices stored row
// after row. Stars mark the chosen zeros, at most one in a row and one in a column; primes mark
// candidates during a search. Solve sets up all the state anew, so one instance can take matrices
// of different sizes in turn.
class LiteralSolver {
public:
    // Repeated subtraction of floats leaves residues, so zero is a narrow band here. Costs closer
    // together than this count as ties.
    static constexpr float zeroTolerance = 1.1920929e-7f;

    bool IsZero(std::size_t r, std::size_t c) const { return std::fabs(cost[r * cols + c]) < zeroTolerance; }

    // Returns cols when the row has no star, so callers must compare before using the result as a
    // column.
    std::size_t StarInRow(std::size_t r) const {
        for (std::size_t c = 0; c < cols; ++c)
            if (starred[r * cols + c])
                return c;
        return cols;
    }

    std::vector<std::int32_t> Solve(const std::vector<std::vector<float>>& matrix) {
        rows = matrix.size();
        cols = rows ? matrix[0].size() : 0;
        size = rows * cols;
        // Set before the early return, so three rows without columns still give {-1, -1, -1}.
        assignment.assign(rows, -1);
        if (size == 0)
            return assignment;
        cost.resize(size);
        for (std::size_t r = 0; r < rows; ++r)
            std::copy(matrix[r].begin(), matrix[r].begin() + cols, cost.begin() + r * cols);
        starred.assign(size, 0);
        primed.assign(size, 0);
        scratch.assign(size, 0);
        rowCovered.assign(rows, 0);
        colCovered.assign(cols, 0);

        ReduceAndStar();
        bool stuck = false;
        // Each Augment adds one star, so at most k rounds are needed. When a search runs dry,
        // AdjustBySmallest makes a new zero and the search goes on with its primes and covers
        // kept.
        while (!stuck && !Covered()) {
            std::size_t r = 0, c = 0;
            while (!stuck && !PrimeSearch(r, c))
                stuck = !AdjustBySmallest();
            if (!stuck)
                Augment(r, c);
        }
        for (std::size_t r = 0; r < rows; ++r) {
            const std::size_t c = StarInRow(r);
            if (c < cols)
                assignment[r] = static_cast<std::int32_t>(c);
        }
        return assignment;
    }

    // Subtracts the minimum along the shorter side, whose lines are all used in a full pairing, so
    // each such pairing loses the same amount and their ranking holds. The first stars follow scan
    // order: a 2 x 2 matrix of equal costs becomes all zeros and gets its diagonal starred.
    void ReduceAndStar() {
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
                        starred[r * cols + c] = 1;
                        colCovered[c] = 1;
                        rowCovered[r] = 1;
                        break;
                    }
            // Row covers only kept two stars out of one row here; the search must start with just
            // the starred columns covered.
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
                        starred[r * cols + c] = 1;
                        colCovered[c] = 1;
                        break;
                    }
        }
    }

    // Counts stars only right after ReduceAndStar or Augment, when the covered columns are exactly
    // the starred ones. A search shifts the covers.
    bool Covered() const { return static_cast<std::size_t>(std::count(colCovered.begin(), colCovered.end(), 1)) == k; }

    // Primes uncovered zeros until one lies in a row without a star, and returns its place.
    // Otherwise the row is covered and its star's column opened. That column may lie to the left
    // of c, so another sweep is needed. The order of the sweeps decides ties and must stay as it
    // is.
    bool PrimeSearch(std::size_t& primeRow, std::size_t& primeCol) {
        bool changed = true;
        while (changed) {
            changed = false;
            for (std::size_t c = 0; c < cols; ++c) {
                if (colCovered[c])
                    continue;
                for (std::size_t r = 0; r < rows; ++r) {
                    if (rowCovered[r] || !IsZero(r, c))
                        continue;
                    primed[r * cols + c] = 1;
                    const std::size_t star = StarInRow(r);
                    if (star == cols) {
                        primeRow = r;
                        primeCol = c;
                        return true;
                    }
                    rowCovered[r] = 1;
                    colCovered[star] = 0;
                    changed = true;
                    break;
                }
            }
        }
        return false;
    }

    // Flips the chain of alternating primes and stars from the found zero, gaining one star. For
    // {{1, 2}, {1, 3}} the star is at (0, 0), the prime at (0, 1) and the search ends at (1, 0):
    // that zero is starred, (0, 0) loses its star and (0, 1) gains one, for a total of 3 instead
    // of 4. Writing to a copy keeps the new stars from being followed as old ones.
    void Augment(std::size_t r0, std::size_t c0) {
        scratch = starred;
        scratch[r0 * cols + c0] = 1;
        std::size_t c = c0;
        for (;;) {
            std::size_t r = 0;
            while (r < rows && !starred[r * cols + c])
                ++r;
            if (r == rows)
                break;
            scratch[r * cols + c] = 0;
            // A prime is found here: the column of this star was opened only because its row had
            // been primed.
            std::size_t next = 0;
            while (next < cols && !primed[r * cols + next])
                ++next;
            scratch[r * cols + next] = 1;
            c = next;
        }
        starred.swap(scratch);
        std::fill(primed.begin(), primed.end(), 0);
        std::fill(rowCovered.begin(), rowCovered.end(), 0);
        std::fill(colCovered.begin(), colCovered.end(), 0);
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t col = 0; col < cols; ++col)
                if (starred[r * cols + col])
                    colCovered[col] = 1;
    }

    // False when nothing is left uncovered or the smallest value is not finite,
    // which a matrix of finite costs never gives: the stars found so far stand.
    bool AdjustBySmallest() {
        float least = std::numeric_limits<float>::max();
        for (std::size_t r = 0; r < rows; ++r) {
            if (rowCovered[r])
                continue;
            for (std::size_t c = 0; c < cols; ++c)
                if (!colCovered[c] && cost[r * cols + c] < least)
                    least = cost[r * cols + c];
        }
        // A NaN never compares as smaller, so it cannot become least. If no value was taken, least
        // still holds its starting maximum.
        if (!(least < std::numeric_limits<float>::max()))
            return false;
        // Uncovered cells lose least, cells covered both ways gain it, and the rest get back what
        // they had up to rounding, so stars and primes remain zeros. Adding before subtracting
        // fixes that rounding, which the tolerance can turn into a different tie.
        for (std::size_t r = 0; r < rows; ++r)
            if (rowCovered[r])
                for (std::size_t c = 0; c < cols; ++c)
                    cost[r * cols + c] += least;
        for (std::size_t c = 0; c < cols; ++c)
            if (!colCovered[c])
                for (std::size_t r = 0; r < rows; ++r)
                    cost[r * cols + c] -= least;
        return true;
    }

private:
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::size_t size = 0;
    // Number of stars that make a full pairing, the smaller of rows and cols.
    std::size_t k = 0;
    std::vector<float> cost;
    std::vector<char> starred;
    std::vector<char> primed;
    std::vector<char> scratch;
    std::vector<char> rowCovered;
    std::vector<char> colCovered;
    std::vector<std::int32_t> assignment;
};

} // namespace SolverTest

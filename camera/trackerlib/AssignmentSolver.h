// Minimum-cost assignment on a rectangular matrix: Munkres' form of the
// Hungarian method with fixed scan orders, so ties always break alike.
#pragma once

#include <cstdint>
#include <vector>

namespace CortiqTracker {

class AssignmentSolver {
public:
    // One entry per row: its column, or -1. Rows are the outer vectors, all of
    // the first row's length.
    std::vector<std::int32_t> Solve(const std::vector<std::vector<float>>& matrix);

private:
    bool IsZero(std::size_t r, std::size_t c) const;
    void Star(std::size_t r, std::size_t c);
    void ReduceAndStar();
    bool Covered() const;
    // True with (r, c) set when a prime in a row without a star was found.
    bool PrimeSearch(std::size_t& r, std::size_t& c);
    void Augment(std::size_t r0, std::size_t c0);
    bool AdjustBySmallest();

    std::size_t rows = 0;
    std::size_t cols = 0;
    std::size_t size = 0;
    std::size_t k = 0;
    std::vector<float> cost;
    // A row and a column hold at most one star each, and a row at most one
    // prime between two augmentations, so the three matrices of flags are kept
    // as the column of each row's star and prime and the row of each column's
    // star (-1 for none).
    std::vector<std::int32_t> starInRow;
    std::vector<std::int32_t> starInCol;
    std::vector<std::int32_t> primeInRow;
    std::vector<std::size_t> primedRows;
    std::vector<std::pair<std::size_t, std::size_t>> path;
    // Each column's zeros and the covered rows as bit sets of rows (words of
    // 64 rows), so the first zero of a column in an uncovered row is a few
    // word operations; the zeros are rebuilt whenever costs change.
    std::size_t words = 0;
    std::vector<std::uint64_t> zeroBits;
    std::vector<std::uint64_t> coveredRowBits;
    std::vector<std::uint32_t> uncoveredCols;
    std::vector<float> uncoveredStep;
    std::vector<char> rowCovered;
    std::vector<char> colCovered;
    std::vector<std::int32_t> assignment;
};

} // namespace CortiqTracker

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
    // Index of the first star of row r, or cols when there is none.
    std::size_t StarInRow(std::size_t r) const;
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
    std::vector<char> starred;
    std::vector<char> primed;
    std::vector<char> scratch;
    std::vector<char> rowCovered;
    std::vector<char> colCovered;
    std::vector<std::int32_t> assignment;
};

} // namespace CortiqTracker

/*
 * Checks the assignment solver from three sides. Small fixed matrices pin down ties and empty
 * shapes, random rectangular ones are compared with scipy by total cost, and a large random set is
 * compared with the step-by-step solver column for column. Only the last can catch a change in how
 * ties are broken on larger inputs, since several assignments may share the best total.
 */
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "NetworkNamespace.h"
#include "TempFolder.h"
#include "trackerlib/AssignmentSolver.h"
#include "trackerlib/tests/LiteralSolver.h"

using CortiqTracker::AssignmentSolver;

namespace {

using Matrix = std::vector<std::vector<float>>;

// Sums the original costs in double and passes over rows left at -1, as happens when there are
// more rows than columns.
double total(const Matrix& m, const std::vector<std::int32_t>& assignment) {
    double sum = 0;
    for (std::size_t r = 0; r < assignment.size(); ++r)
        if (assignment[r] >= 0)
            sum += m[r][static_cast<std::size_t>(assignment[r])];
    return sum;
}

// scipy's optimal totals, one per matrix, from a file of "rows cols values...".
const char* const scipyScript = R"(
import sys
import numpy as np
from scipy.optimize import linear_sum_assignment
for line in open(sys.argv[1]):
    v = line.split()
    r, c = int(v[0]), int(v[1])
    m = np.array([float(x) for x in v[2:]], dtype=np.float64).reshape(r, c)
    rows, cols = linear_sum_assignment(m)
    print(repr(float(m[rows, cols].sum())))
)";

} // namespace

TEST(AssignmentSolver, FixedCasesBreakTiesByScanOrder) {
    struct Case {
        const char* name;
        Matrix matrix;
        std::vector<std::int32_t> expected;
    };
    // In the last case 1e-8 counts as zero beside 0. Row 0 could therefore take either column, but
    // row 1 needs column 0 to avoid the cost of 5, so row 0 ends on column 1.
    const Case cases[] = {
        {"1 x 1 takes its only column", {{7.5f}}, {0}},
        {"2 x 1 gives the column to the cheaper row", {{0.3f}, {0.2f}}, {-1, 0}},
        {"1 x 2 with equal costs takes the first column", {{0.5f, 0.5f}}, {0}},
        {"2 x 2 all 3.0 pairs the diagonal", {{3.0f, 3.0f}, {3.0f, 3.0f}}, {0, 1}},
        {"3 x 3 all 3.0 pairs the diagonal", Matrix(3, std::vector<float>(3, 3.0f)), {0, 1, 2}},
        {"3 rows without columns", {{}, {}, {}}, {-1, -1, -1}},
        {"no rows", {}, {}},
        {"costs within the zero tolerance tie", {{1e-8f, 0.0f}, {0.0f, 5.0f}}, {1, 0}},
    };
    AssignmentSolver solver;
    for (const auto& c : cases)
        EXPECT_EQ(solver.Solve(c.matrix), c.expected) << c.name;
}

TEST(AssignmentSolver, LeavesTheInputUnchanged) {
    const Matrix matrix = {{4, 1, 3}, {2, 0, 5}, {3, 2, 2}};
    Matrix copy = matrix;
    AssignmentSolver solver;
    // The pairing costs 1 + 2 + 2 = 5, while the diagonal would cost 4 + 0 + 2 = 6.
    EXPECT_EQ(solver.Solve(copy), (std::vector<std::int32_t>{1, 0, 2}));
    EXPECT_EQ(copy, matrix);
}

TEST(AssignmentSolver, TotalsMatchScipyOnRandomRectangularMatrices) {
    std::mt19937 random(20240517);
    std::vector<Matrix> matrices;
    std::vector<std::pair<int, int>> shapes = {{1, 1}, {1, 5},   {5, 1},   {2, 2},   {7, 3},
                                               {3, 7}, {60, 40}, {40, 60}, {25, 25}, {50, 50}};
    for (int i = 0; i < 40; ++i)
        shapes.emplace_back(1 + static_cast<int>(random() % 60), 1 + static_cast<int>(random() % 40));
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        // Every other matrix draws from a few values only, so ties are everywhere.
        std::uniform_int_distribution<int> coarse(0, 4);
        std::uniform_real_distribution<float> fine(0.0f, 3.0f);
        Matrix m(shapes[i].first, std::vector<float>(shapes[i].second));
        for (auto& row : m)
            for (auto& v : row)
                v = i % 2 ? coarse(random) * 0.5f : fine(random);
        matrices.push_back(std::move(m));
    }
    OrlanTest::TempFolder folder("solver");
    std::ostringstream text;
    // Nine significant digits are enough to bring any float back exactly, so scipy works on the
    // same costs.
    text.precision(9);
    for (const auto& m : matrices) {
        text << m.size() << ' ' << m[0].size();
        for (const auto& row : m)
            for (float v : row)
                text << ' ' << v;
        text << '\n';
    }
    const std::string input = folder.write("matrices.txt", text.str());
    const std::string script = folder.write("totals.py", scipyScript);
    // The output is parsed as a plain list of numbers, so only standard output is asked for.
    const auto result =
        OrlanTest::runCommand({"/usr/bin/python3", script, input}, OrlanTest::CommandOutput::StandardOutputOnly);
    ASSERT_EQ(result.status, 0) << "needs python3-scipy: " << result.output;
    std::istringstream totals(result.output);

    AssignmentSolver solver;
    for (const auto& m : matrices) {
        double expected = 0;
        ASSERT_TRUE(totals >> expected);
        const auto assignment = solver.Solve(m);
        std::set<std::int32_t> columns;
        for (const auto c : assignment) {
            if (c >= 0) {
                EXPECT_TRUE(columns.insert(c).second) << "a column is used twice";
            }
        }
        // Every line of the shorter side must be matched: a 7 x 3 matrix uses 3 columns and leaves
        // 4 rows at -1.
        EXPECT_EQ(columns.size(), std::min(m.size(), m[0].size()));
        // Totals are compared and not columns, because ties allow several best pairings. The
        // tolerance grows with the total: for 10 it is 0.0011.
        EXPECT_NEAR(total(m, assignment), expected, 1e-4 * (1 + expected)) << m.size() << " x " << m[0].size();
    }
}

TEST(AssignmentSolver, SameAssignmentsAsTheStepByStepForm) {
    std::mt19937 random(99);
    // Both solvers are kept across all 3000 matrices while the sizes go up and down, so state left
    // over from an earlier matrix would show as a difference.
    AssignmentSolver solver;
    SolverTest::LiteralSolver literal;
    for (int i = 0; i < 3000; ++i) {
        const int rows = 1 + static_cast<int>(random() % (i < 2000 ? 12 : 60));
        const int cols = 1 + static_cast<int>(random() % (i < 2000 ? 12 : 60));
        // Few distinct values, exact ties, impossible pairs at 3.0 and values near the zero tolerance.
        const int kind = i % 4;
        // Kind 0 has four levels and so many exact ties. Kind 3 steps by 1e-7, just under the zero
        // tolerance of about 1.19e-7: neighbouring levels tie, but those two steps apart do not.
        // In every kind about three cells in ten are set to 3.0.
        std::uniform_int_distribution<int> level(0, kind == 0 ? 3 : 40);
        std::bernoulli_distribution impossible(0.3);
        Matrix m(rows, std::vector<float>(cols));
        for (auto& row : m)
            for (auto& v : row)
                v = impossible(random) ? 3.0f : kind == 3 ? level(random) * 1e-7f : level(random) * 0.05f;
        ASSERT_EQ(solver.Solve(m), literal.Solve(m)) << "matrix " << i << ": " << rows << " x " << cols;
    }
}

// The assignment solver against dlib's max_cost_assignment (same process) and
// scipy's linear_sum_assignment (a child that times only its solver calls),
// on the same random matrices with ties; every matrix's total cost must be the
// same from all three. Then the detection area's look-up against the same grid
// built with covered_by and read from a plain array: like with like, each
// query's answer checked equal. The exact covered_by per query is shown too,
// with how often the grid's approximation differs from it.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <dlib/optimization/max_cost_assignment.h>

#include "NetworkNamespace.h"
#include "TempFolder.h"
#include "trackerlib/AssignmentSolver.h"
#include "trackerlib/DetectionArea.h"

namespace {

using Matrix = std::vector<std::vector<float>>;
using Clock = std::chrono::steady_clock;

// Reads the file main writes: for each shape a line with rows, columns, count and repeat, then one
// line per matrix. It answers with one line per shape: rows, columns, microseconds per solve and
// the cost of each matrix. Parsing and the cost sums lie outside the timed part. A change to
// either format has to be made in main too.
const char* const scipyScript = R"(
import sys, time
import numpy as np
from scipy.optimize import linear_sum_assignment
lines = open(sys.argv[1]).read().split("\n")
i = 0
while i < len(lines) and lines[i]:
    rows, cols, count, repeat = map(int, lines[i].split()); i += 1
    matrices = []
    for _ in range(count):
        matrices.append(np.array([float(x) for x in lines[i].split()], dtype=np.float32).reshape(rows, cols)); i += 1
    start = time.perf_counter()
    for _ in range(repeat):
        for m in matrices:
            linear_sum_assignment(m)
    elapsed = time.perf_counter() - start
    costs = []
    for m in matrices:
        r, c = linear_sum_assignment(m)
        costs.append("%.4f" % float(m[r, c].astype(np.float64).sum()))
    print("%d %d %.3f %s" % (rows, cols, elapsed * 1e6 / (repeat * count), " ".join(costs)))
)";

// Costs as the tracker makes them: 1 - similarity in [0, 3], with many ties.
Matrix randomMatrix(std::mt19937& random, int rows, int cols) {
    // 61 levels of 0.05 cover 0 to 3, and about a third of the cells end up at 3. A 50 x 50 matrix
    // has 2500 cells for those 61 values, so ties are certain.
    std::uniform_int_distribution<int> level(0, 60);
    std::bernoulli_distribution impossible(0.3);
    Matrix m(rows, std::vector<float>(cols));
    for (auto& row : m)
        for (auto& v : row)
            v = impossible(random) ? 3.0f : level(random) * 0.05f;
    return m;
}

// dlib maximises integer benefits on a square matrix: costs negated, scaled
// and padded with zeros, which changes no optimal pairing.
dlib::matrix<long> dlibMatrix(const Matrix& m) {
    // Needs at least one row. A 30 x 50 matrix becomes 50 x 50 with 20 rows of zeros.
    const long n = static_cast<long>(std::max(m.size(), m[0].size()));
    dlib::matrix<long> benefits(n, n);
    benefits = 0;
    // A cost of 0.05 becomes -5000. Adding 0.5 before the cut to long rounds to the nearest
    // integer, which works because the costs are not negative.
    for (std::size_t r = 0; r < m.size(); ++r)
        for (std::size_t c = 0; c < m[0].size(); ++c)
            benefits(static_cast<long>(r), static_cast<long>(c)) = -static_cast<long>(m[r][c] * 100000.0f + 0.5f);
    return benefits;
}

// An assignment's total cost, a row's column -1 for none.
double totalCost(const Matrix& m, const std::vector<long>& columns) {
    double total = 0;
    for (std::size_t r = 0; r < m.size(); ++r)
        if (columns[r] >= 0 && columns[r] < static_cast<long>(m[0].size()))
            total += m[r][static_cast<std::size_t>(columns[r])];
    return total;
}

// Reads the clock just before and after the whole loop, so the loop and the call to f are part of
// the figure. calls must be above 0.
template <class F> double microsecondsPerCall(F&& f, int calls) {
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i)
        f(i);
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls;
}

} // namespace

// assignment_bench [ROWSxCOLS]: with a shape, that shape's timed solves alone, ours and dlib's, without scipy and
// the area, for instruction counts under callgrind.
int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    const std::vector<std::pair<int, int>> shapes = {{5, 5}, {20, 20}, {50, 50}, {100, 100}, {30, 50}, {50, 30}};
    const int count = 20;
    // The fixed seed makes runs with the same standard library use the same matrices. The area
    // queries below draw from this generator too, so a change in shapes or count changes them as
    // well.
    std::mt19937 random(7);
    std::vector<std::vector<Matrix>> sets;
    std::vector<int> repeats;
    const OrlanTest::TempFolder folder("assignment-bench");
    const std::string input = folder.file("matrices.txt");
    const std::string script = folder.write("scipy_assignment.py", scipyScript);
    {
        // The inner block closes the file, and so flushes it, before the child process reads it.
        std::ofstream out(input);
        for (const auto& [rows, cols] : shapes) {
            sets.emplace_back();
            for (int i = 0; i < count; ++i)
                sets.back().push_back(randomMatrix(random, rows, cols));
            // Gives the shapes about the same number of cells to work through: 1600 repeats for 5
            // x 5, 26 for 30 x 50 and 4 for 100 x 100. The lower bound of 1 keeps larger shapes
            // from getting none.
            repeats.push_back(std::max(1, 40000 / (rows * cols)));
            out << rows << ' ' << cols << ' ' << count << ' ' << repeats.back() << '\n';
            for (const auto& m : sets.back()) {
                for (const auto& row : m)
                    for (float v : row)
                        out << v << ' ';
                out << '\n';
            }
        }
    }
    CortiqTracker::AssignmentSolver solver;
    // Comes after all matrices have been made, so a single shape is timed on the same matrices as
    // in the full run.
    if (!only.empty()) {
        for (std::size_t s = 0; s < shapes.size(); ++s) {
            if (only != std::to_string(shapes[s].first) + "x" + std::to_string(shapes[s].second))
                continue;
            const auto& set = sets[s];
            std::vector<dlib::matrix<long>> benefits;
            // Converted ahead of the timing, so dlib's figure holds its solve alone.
            for (const auto& m : set)
                benefits.push_back(dlibMatrix(m));
            const int calls = repeats[s] * count;
            long sink = 0;
            // The results are summed and the sum is used in the printf below, so the solves cannot
            // be dropped as unused work.
            const double ours = microsecondsPerCall([&](int i) { sink += solver.Solve(set[i % count])[0]; }, calls);
            const double theirs =
                microsecondsPerCall([&](int i) { sink += dlib::max_cost_assignment(benefits[i % count])[0]; }, calls);
            std::printf("%s: %d solves, us per solve ours %.2f, dlib %.2f%s\n", only.c_str(), calls, ours, theirs,
                        sink == -1 ? " " : "");
            return 0;
        }
        // The argument has to match a listed shape exactly, such as 20x20.
        std::cerr << "no shape " << only << "\n";
        return 1;
    }
    std::vector<double> scipy;
    std::vector<std::vector<double>> scipyCosts;
    // Takes standard output alone, so warnings on the error stream cannot end up among the
    // numbers.
    std::istringstream child(
        OrlanTest::runCommand({"/usr/bin/python3", script, input}, OrlanTest::CommandOutput::StandardOutputOnly)
            .output);
    int rows, cols;
    double us;
    while (child >> rows >> cols >> us) {
        scipy.push_back(us);
        scipyCosts.emplace_back(count);
        // A missing cost becomes -1. No real total is negative, so the comparison below reports
        // that matrix as different instead of passing it.
        for (double& cost : scipyCosts.back())
            if (!(child >> cost))
                cost = -1;
    }
    // Results are matched to shapes by their order, so a run that ended early cannot be used.
    if (scipy.size() != shapes.size()) {
        std::cerr << "scipy (python3-scipy) did not run\n";
        return 1;
    }

    std::printf("Assignment, us per solve       ours       dlib      scipy  ours/dlib ours/scipy  same cost\n");
    bool agreed = true;
    for (std::size_t s = 0; s < shapes.size(); ++s) {
        const auto& set = sets[s];
        std::vector<dlib::matrix<long>> benefits;
        for (const auto& m : set)
            benefits.push_back(dlibMatrix(m));
        // Every matrix's optimum, from each solver: ties may pick other pairs, never another total.
        int same = 0;
        for (int i = 0; i < count; ++i) {
            const std::vector<std::int32_t> mine = solver.Solve(set[i]);
            // All totals come from the float matrix: ours and dlib's are summed here from the
            // chosen columns, not taken from dlib's scaled integers.
            const double ourCost = totalCost(set[i], std::vector<long>(mine.begin(), mine.end()));
            const double dlibCost = totalCost(set[i], dlib::max_cost_assignment(benefits[i]));
            // The costs are multiples of 0.05, so two different totals lie about 0.05 apart. 1e-3
            // tells them apart and still absorbs float error and the four decimals scipy's costs
            // are printed with.
            const bool equal = std::fabs(ourCost - dlibCost) < 1e-3 && std::fabs(ourCost - scipyCosts[s][i]) < 1e-3;
            if (!equal)
                std::printf("  %d x %d matrix %d: cost ours %.4f, dlib %.4f, scipy %.4f\n", shapes[s].first,
                            shapes[s].second, i, ourCost, dlibCost, scipyCosts[s][i]);
            same += equal;
        }
        // One matrix with a different total makes the whole run fail, though the remaining shapes
        // are still measured.
        agreed = agreed && same == count;
        const int calls = repeats[s] * count;
        long sink = 0;
        const double ours = microsecondsPerCall([&](int i) { sink += solver.Solve(set[i % count])[0]; }, calls);
        const double theirs =
            microsecondsPerCall([&](int i) { sink += dlib::max_cost_assignment(benefits[i % count])[0]; }, calls);
        // The ratios are our time over theirs, so below 1 means ours is faster.
        std::printf("%4d x %-4d                %9.2f  %9.2f  %9.2f  %9.2f  %9.2f  %5d/%d%s\n", shapes[s].first,
                    shapes[s].second, ours, theirs, scipy[s], ours / theirs, ours / scipy[s], same, count,
                    sink == -1 ? " " : "");
    }

    // Three polygons: the grid is built once, then each test is a look-up.
    namespace bg = boost::geometry;
    using Point = bg::model::d2::point_xy<double>;
    using Polygon = bg::model::polygon<Point>;
    const std::vector<std::vector<ntAreaPoint>> polygons = {
        {{0.1, 0.1}, {0.4, 0.05}, {0.45, 0.4}, {0.2, 0.5}},
        {{0.5, 0.5}, {0.9, 0.55}, {0.95, 0.95}, {0.6, 0.9}, {0.55, 0.7}},
        {{0.1, 0.6}, {0.3, 0.95}, {0.05, 0.9}}};
    std::vector<std::int32_t> counts;
    std::vector<ntAreaPoint> points;
    std::vector<Polygon> direct;
    for (const auto& polygon : polygons) {
        // SetDetectionArea takes the polygons flattened: counts holds 4, 5 and 3, and points holds
        // the 12 corners one after another.
        counts.push_back(static_cast<std::int32_t>(polygon.size()));
        points.insert(points.end(), polygon.begin(), polygon.end());
        Polygon p;
        for (const auto& pt : polygon)
            bg::append(p.outer(), Point(pt.x, pt.y));
        // Boost's polygon is closed and clockwise by default: the first corner is repeated to
        // close the ring, and correct() fixes the direction. covered_by needs both for a right
        // answer.
        bg::append(p.outer(), Point(polygon[0].x, polygon[0].y));
        bg::correct(p);
        direct.push_back(p);
    }
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Point> queries;
    for (int i = 0; i < 10000; ++i)
        queries.emplace_back(unit(random), unit(random));
    CortiqTracker::DetectionArea area;
    const double set = microsecondsPerCall(
        [&](int) {
            // Builds the area 20 times for the timing; the last build is the one the queries below
            // use.
            area.SetDetectionArea(static_cast<std::uint32_t>(counts.size()), counts.data(), points.data(), true,
                                  nullptr);
        },
        20);
    // The same grid as SetDetectionArea builds (cell centres at c / 100, r / 100, covered_by any polygon), in a
    // plain array, read with the same rounding of the same point.
    std::vector<char> mask(100 * 100);
    for (int c = 0; c < 100; ++c)
        for (int r = 0; r < 100; ++r)
            for (const auto& p : direct)
                if (bg::covered_by(Point(c / 100.0, r / 100.0), p)) {
                    // Column first, then row. The look-up below has to use the same order.
                    mask[static_cast<std::size_t>(c * 100 + r)] = 1;
                    // One polygon that covers the cell is enough; the break leaves the polygon
                    // loop and the next row follows.
                    break;
                }
    const auto cell = [](double v) {
        // Rounds to the nearest cell after limiting to 0.99: 0.456 gives 46 and 0.997 gives 99.
        // Without the limit 0.997 would round to 100, past the last cell.
        return static_cast<std::size_t>(std::lround((!(v < 0.99) ? 0.99 : v <= 0 ? 0.0 : v) * 100));
    };
    // Answers are kept per query and compared after the timing, so the comparison is in none of
    // the figures.
    std::vector<char> ourAnswers(queries.size()), gridAnswers(queries.size()), exactAnswers(queries.size());
    const double grid = microsecondsPerCall(
        [&](int) {
            for (std::size_t i = 0; i < queries.size(); ++i)
                ourAnswers[i] = area.ContainsPoint(queries[i].x(), queries[i].x(), queries[i].y(), queries[i].y());
        },
        20);
    const double array = microsecondsPerCall(
        [&](int) {
            for (std::size_t i = 0; i < queries.size(); ++i)
                gridAnswers[i] = mask[cell(queries[i].x()) * 100 + cell(queries[i].y())];
        },
        20);
    const double exact = microsecondsPerCall(
        [&](int) {
            for (std::size_t i = 0; i < queries.size(); ++i) {
                // Cleared each time, because the 20 rounds write to the same slots and a miss
                // writes nothing.
                exactAnswers[i] = 0;
                for (const auto& p : direct)
                    if (bg::covered_by(queries[i], p)) {
                        exactAnswers[i] = 1;
                        break;
                    }
            }
        },
        20);
    std::size_t gridDiffers = 0, exactDiffers = 0;
    for (std::size_t i = 0; i < queries.size(); ++i) {
        gridDiffers += ourAnswers[i] != gridAnswers[i];
        // Differences from the exact test are expected near polygon edges, since rounding moves a
        // point by up to 0.005 on each axis, or up to 0.01 beyond 0.99.
        exactDiffers += ourAnswers[i] != exactAnswers[i];
    }
    std::printf("\nDetection area, 3 polygons              us\n");
    std::printf("SetDetectionArea (100 x 100 grid)  %9.1f\n", set);
    // The figure covers all 10,000 queries: 100 us would be 10 ns for each.
    std::printf("10,000 ContainsPoint               %9.1f\n", grid);
    std::printf("10,000 grid array look-ups         %9.1f   answers differing from ours: %zu\n", array, gridDiffers);
    std::printf("ContainsPoint / array look-up      %9.3f\n", grid / array);
    std::printf("10,000 exact covered_by (info)     %9.1f   answers differing (the grid's approximation): %zu\n", exact,
                exactDiffers);
    std::printf("assignment costs agree on every matrix: %s; grid answers agree: %s\n", agreed ? "yes" : "NO",
                gridDiffers == 0 ? "yes" : "NO");
    // The exit code depends on equal costs and equal grid answers. Times and the differences from
    // the exact test do not affect it.
    return agreed && gridDiffers == 0 ? 0 : 1;
}

// The assignment solver against dlib's max_cost_assignment (same process) and
// scipy's linear_sum_assignment (a child that times only its solver calls),
// on the same random matrices with ties; then the detection area's grid
// against a direct covered_by per query.
#include <chrono>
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

#include "trackerlib/AssignmentSolver.h"
#include "trackerlib/DetectionArea.h"

namespace {

using Matrix = std::vector<std::vector<float>>;
using Clock = std::chrono::steady_clock;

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
    print("%d %d %.3f" % (rows, cols, (time.perf_counter() - start) * 1e6 / (repeat * count)))
)";

// Costs as the tracker makes them: 1 - similarity in [0, 3], with many ties.
Matrix randomMatrix(std::mt19937& random, int rows, int cols) {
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
    const long n = static_cast<long>(std::max(m.size(), m[0].size()));
    dlib::matrix<long> benefits(n, n);
    benefits = 0;
    for (std::size_t r = 0; r < m.size(); ++r)
        for (std::size_t c = 0; c < m[0].size(); ++c)
            benefits(static_cast<long>(r), static_cast<long>(c)) = -static_cast<long>(m[r][c] * 100000.0f + 0.5f);
    return benefits;
}

template <class F> double microsecondsPerCall(F&& f, int calls) {
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i)
        f(i);
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls;
}

} // namespace

int main() {
    const std::vector<std::pair<int, int>> shapes = {{5, 5}, {20, 20}, {50, 50}, {100, 100}, {30, 50}, {50, 30}};
    const int count = 20;
    std::mt19937 random(7);
    std::vector<std::vector<Matrix>> sets;
    std::vector<int> repeats;
    const std::string input = "/tmp/assignment_bench_matrices.txt";
    const std::string script = "/tmp/assignment_bench_scipy.py";
    {
        std::ofstream out(input);
        for (const auto& [rows, cols] : shapes) {
            sets.emplace_back();
            for (int i = 0; i < count; ++i)
                sets.back().push_back(randomMatrix(random, rows, cols));
            repeats.push_back(std::max(1, 40000 / (rows * cols)));
            out << rows << ' ' << cols << ' ' << count << ' ' << repeats.back() << '\n';
            for (const auto& m : sets.back()) {
                for (const auto& row : m)
                    for (float v : row)
                        out << v << ' ';
                out << '\n';
            }
        }
        std::ofstream(script) << scipyScript;
    }
    std::vector<double> scipy;
    if (FILE* child = popen(("/usr/bin/python3 " + script + " " + input).c_str(), "r")) {
        int rows, cols;
        double us;
        while (std::fscanf(child, "%d %d %lf", &rows, &cols, &us) == 3)
            scipy.push_back(us);
        pclose(child);
    }
    std::remove(input.c_str());
    std::remove(script.c_str());
    if (scipy.size() != shapes.size()) {
        std::cerr << "scipy (python3-scipy) did not run\n";
        return 1;
    }

    std::printf("Assignment, us per solve       ours       dlib      scipy  ours/dlib ours/scipy\n");
    CortiqTracker::AssignmentSolver solver;
    for (std::size_t s = 0; s < shapes.size(); ++s) {
        const auto& set = sets[s];
        std::vector<dlib::matrix<long>> benefits;
        for (const auto& m : set)
            benefits.push_back(dlibMatrix(m));
        const int calls = repeats[s] * count;
        long sink = 0;
        const double ours = microsecondsPerCall([&](int i) { sink += solver.Solve(set[i % count])[0]; }, calls);
        const double theirs =
            microsecondsPerCall([&](int i) { sink += dlib::max_cost_assignment(benefits[i % count])[0]; }, calls);
        std::printf("%4d x %-4d                %9.2f  %9.2f  %9.2f  %9.2f  %9.2f%s\n", shapes[s].first,
                    shapes[s].second, ours, theirs, scipy[s], ours / theirs, ours / scipy[s], sink == -1 ? " " : "");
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
        counts.push_back(static_cast<std::int32_t>(polygon.size()));
        points.insert(points.end(), polygon.begin(), polygon.end());
        Polygon p;
        for (const auto& pt : polygon)
            bg::append(p.outer(), Point(pt.x, pt.y));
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
            area.SetDetectionArea(static_cast<std::uint32_t>(counts.size()), counts.data(), points.data(), true,
                                  nullptr);
        },
        20);
    int inside = 0;
    const double grid = microsecondsPerCall(
        [&](int) {
            for (const auto& q : queries)
                inside += area.ContainsPoint(q.x(), q.x(), q.y(), q.y());
        },
        20);
    const double exact = microsecondsPerCall(
        [&](int) {
            for (const auto& q : queries)
                for (const auto& p : direct)
                    if (bg::covered_by(q, p)) {
                        ++inside;
                        break;
                    }
        },
        20);
    std::printf("\nDetection area, 3 polygons              us\n");
    std::printf("SetDetectionArea (100 x 100 grid)  %9.1f\n", set);
    std::printf("10,000 ContainsPoint               %9.1f\n", grid);
    std::printf("10,000 direct covered_by           %9.1f\n", exact);
    std::printf("ContainsPoint / covered_by         %9.3f%s\n", grid / exact, inside < 0 ? " " : "");
    return 0;
}

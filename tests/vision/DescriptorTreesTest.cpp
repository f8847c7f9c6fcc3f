/*
 * Tests the two-nearest-neighbour search over rows of 128 float values. Build takes the rows to
 * search and drops an earlier build; Search then returns up to two row indexes with their
 * distances, nearest first, using working memory that the caller passes in. Random rows and noisy
 * copies of them serve as data and queries, and an exhaustive search gives the true answer to
 * measure the approximate one against. The last test shares one built object between threads,
 * which works because each brings its own working memory.
 */
#include "vision/DescriptorTrees.h"

#include "tests/support/PropertySeeds.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <thread>

namespace {

// SIFT-like rows: 128 whole numbers 0..255, most of them small.
cv::Mat descriptors(int rows, std::mt19937& rng)
{
    cv::Mat out(rows, 128, CV_32F);
    // The rate is one over the mean, so values average about 30; flooring and the cap at 255 below
    // turn them into whole numbers in byte range.
    std::exponential_distribution<float> value(1.0f / 30.0f);
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < 128; ++k)
            out.at<float>(r, k) = std::min(255.0f, std::floor(value(rng)));
    return out;
}

// Each row of base moved by a little noise, as the same feature seen again.
cv::Mat seenAgain(const cv::Mat& base, float noise, std::mt19937& rng)
{
    // The clone leaves base untouched, so row r of the result can still be matched with row r of
    // base.
    cv::Mat out = base.clone();
    std::normal_distribution<float> jitter(0.0f, noise);
    for (int r = 0; r < out.rows; ++r)
        for (int k = 0; k < out.cols; ++k)
            out.at<float>(r, k) = std::clamp(std::round(out.at<float>(r, k) + jitter(rng)), 0.0f, 255.0f);
    return out;
}

struct Exact {
    int nearest = -1;
    double distance[2] = {1e300, 1e300};
};

// Compares the query with each row in turn. A new nearest first pushes the old one to second
// place; with fewer than two rows the missing distance stays at 1e300.
Exact exactTwoNearest(const cv::Mat& data, const float* query)
{
    Exact e;
    for (int r = 0; r < data.rows; ++r) {
        // The cv::Mat constructor takes a non-const pointer, hence the cast; the header wraps the
        // query without copying it, and norm only reads it.
        const double d = cv::norm(cv::Mat(1, data.cols, CV_32F, const_cast<float*>(query)), data.row(r));
        if (d < e.distance[0]) {
            e.distance[1] = e.distance[0];
            e.distance[0] = d;
            e.nearest = r;
        } else if (d < e.distance[1]) {
            e.distance[1] = d;
        }
    }
    return e;
}

struct Unbuildable {
    const char* name;
    cv::Mat data;
};

TEST(DescriptorTrees, NothingToSearchWithoutFloatRows)
{
    const Unbuildable cases[] = {
        {"empty", cv::Mat()},
        {"bytes", cv::Mat(10, 128, CV_8U, cv::Scalar(3))},
        {"doubles", cv::Mat(10, 128, CV_64F, cv::Scalar(3))},
    };
    std::mt19937 rng(1);
    const cv::Mat query = descriptors(1, rng);
    for (const Unbuildable& c : cases) {
        DescriptorTrees trees;
        trees.Build(descriptors(20, rng)); // an earlier build is dropped
        trees.Build(c.data);
        EXPECT_TRUE(trees.Empty()) << c.name;
        DescriptorTrees::Scratch scratch;
        EXPECT_EQ(trees.Search(query.ptr<float>(0), scratch).count, 0) << c.name;
    }
}

TEST(DescriptorTrees, FewRowsGiveAsManyNeighbours)
{
    std::mt19937 rng(2);
    const cv::Mat data = descriptors(2, rng);
    DescriptorTrees one;
    // The query below is row 1, which this object does not hold: row 0 is the one possible answer,
    // and no second is made up.
    one.Build(data.row(0));
    DescriptorTrees::Scratch scratch;
    const DescriptorTrees::Neighbours single = one.Search(data.ptr<float>(1), scratch);
    ASSERT_EQ(single.count, 1);
    EXPECT_EQ(single.index[0], 0);

    DescriptorTrees two;
    two.Build(data);
    // The same scratch is used again with another object that holds a different number of rows.
    const DescriptorTrees::Neighbours both = two.Search(data.ptr<float>(1), scratch);
    ASSERT_EQ(both.count, 2);
    EXPECT_EQ(both.index[0], 1);
    EXPECT_EQ(both.index[1], 0);
}

// Distances are Euclidean, not squared: the ratio test of the matcher
// compares them as OpenCV's matchers report them.
TEST(DescriptorTrees, EveryRowFindsItselfFirstAndReportsEuclideanDistances)
{
    std::mt19937 rng(3);
    const cv::Mat data = descriptors(500, rng);
    DescriptorTrees trees;
    trees.Build(data);
    DescriptorTrees::Scratch scratch;
    for (int r = 0; r < data.rows; ++r) {
        const DescriptorTrees::Neighbours n = trees.Search(data.ptr<float>(r), scratch);
        ASSERT_EQ(n.count, 2);
        ASSERT_EQ(n.index[0], r);
        EXPECT_EQ(n.distance[0], 0.0f);
        // A row may not take both places, or the ratio test would compare it with itself.
        ASSERT_NE(n.index[1], r);
        EXPECT_NEAR(n.distance[1], cv::norm(data.row(r), data.row(n.index[1])), 1e-2);
    }
}

// The search is approximate, but a feature that stands out (its nearest row
// much closer than the second, the pairs the matcher keeps) is found.
TEST(DescriptorTrees, FindsTheNearestOfDistinctFeatures)
{
    const testsupport::SeedBatch batch = testsupport::seedBatch(1);
    std::printf("seed %u (MM_PROPERTY_SEED replays)\n", batch.base);
    std::mt19937 rng(batch.seed(0));
    const cv::Mat data = descriptors(2000, rng);
    // Noise of 6 on 128 values puts a copy roughly 6 * sqrt(128) = 68 from its row, while
    // unrelated rows lie around 480 apart.
    const cv::Mat queries = seenAgain(data, 6.0f, rng);
    DescriptorTrees trees;
    trees.Build(data);
    DescriptorTrees::Scratch scratch;
    int distinct = 0;
    int found = 0;
    for (int q = 0; q < queries.rows; ++q) {
        const Exact e = exactTwoNearest(data, queries.ptr<float>(q));
        // Distances 100 and 150 give a ratio of 0.67 and are left out; 100 and 200 give 0.5 and
        // count.
        if (e.distance[0] >= 0.6 * e.distance[1])
            continue;
        ++distinct;
        const DescriptorTrees::Neighbours n = trees.Search(queries.ptr<float>(q), scratch);
        // count is tested first, as index[0] names no neighbour when there is none.
        found += n.count > 0 && n.index[0] == e.nearest;
    }
    // The rate below would prove little on a handful of queries, so more than 1000 of the 2000
    // must remain. If all remain, at least 1941 must be found.
    ASSERT_GT(distinct, 1000);
    EXPECT_GT(found, 0.97 * distinct) << found << " of " << distinct;
}

// A built object answers several threads at once, each with its own
// scratch, exactly as it answers one; a second build chooses the same trees.
TEST(DescriptorTrees, ThreadsAndRebuildsSeeTheSameTrees)
{
    std::mt19937 rng(4);
    const cv::Mat data = descriptors(1500, rng);
    const cv::Mat queries = seenAgain(data, 20.0f, rng);
    DescriptorTrees trees;
    trees.Build(data);
    std::vector<DescriptorTrees::Neighbours> alone(static_cast<size_t>(queries.rows));
    DescriptorTrees::Scratch scratch;
    for (int q = 0; q < queries.rows; ++q)
        alone[static_cast<size_t>(q)] = trees.Search(queries.ptr<float>(q), scratch);

    DescriptorTrees again;
    again.Build(data);
    // Sized before the threads start, so that no write moves the storage under another thread.
    std::vector<DescriptorTrees::Neighbours> together(alone.size());
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            DescriptorTrees::Scratch own;
            // Thread 1 takes queries 1, 4, 7 and so on. No two threads write the same element, so
            // no lock is needed.
            for (int q = t; q < queries.rows; q += 3)
                together[static_cast<size_t>(q)] = again.Search(queries.ptr<float>(q), own);
        });
    for (std::thread& t : threads)
        t.join();
    for (size_t q = 0; q < alone.size(); ++q) {
        ASSERT_EQ(together[q].count, alone[q].count) << q;
        for (int i = 0; i < alone[q].count; ++i) {
            ASSERT_EQ(together[q].index[i], alone[q].index[i]) << q;
            ASSERT_EQ(together[q].distance[i], alone[q].distance[i]) << q;
        }
    }
}

} // namespace

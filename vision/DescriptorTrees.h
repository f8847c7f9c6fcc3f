#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <vector>

// Approximate two nearest neighbours (Euclidean) among the rows of a float
// descriptor matrix, by the search the stitching module's best-of-two-nearest
// matcher runs through FLANN: four randomised k-d trees (each node splits at
// the mean of one of the five most varying dimensions of up to 100 of its
// points, one point per leaf), searched best bin first until 32 leaves were
// checked. Written out here because through FLANN, building a frame's trees
// and answering both directions took almost half as long as SIFT on the
// frame; the same search without FLANN's per-query allocations and heap takes
// well under half of that.
//
// Thread: Build writes; Search only reads the trees, so any number of threads
// may search one built object at once, each with its own Scratch. The random
// choices come from a generator seeded in Build, so a build is repeatable.
class DescriptorTrees {
public:
    static constexpr int kTrees = 4;
    static constexpr int kChecks = 32;

    struct Neighbours {
        int index[2] = {-1, -1};
        float distance[2] = {0.0f, 0.0f}; // Euclidean, not squared, as OpenCV's matchers report it
        int count = 0;
    };

    // Per searching thread: the branch queue and the marks of checked rows.
    struct Scratch {
        struct Branch {
            std::uint32_t key; // the distance's bits
            int node;
        };
        std::array<std::vector<Branch>, 33> buckets; // the branch queue, by distance

        std::vector<std::uint32_t> checked;
        std::uint32_t query = 0;
    };

    // Takes a copy of descriptors (CV_32F, one descriptor a row); an empty or
    // non-float matrix leaves no trees.
    void Build(const cv::Mat& descriptors);
    bool Empty() const { return rows_ == 0; }
    int Rows() const { return rows_; }

    Neighbours Search(const float* query, Scratch& scratch) const;

private:
    struct Node {
        int child1 = -1; // -1: a leaf holding row `feature`
        int child2 = -1;
        int feature = 0;
        float value = 0.0f;
    };
    int Divide(std::vector<int>& rows, int begin, int count, cv::RNG& rng);
    float SquaredDistance(const float* a, const float* b, float enough) const;

    cv::Mat data_;
    int rows_ = 0;
    int cols_ = 0;
    std::vector<Node> nodes_;
    std::vector<int> roots_;
    std::vector<float> mean_; // scratch of Build
    std::vector<float> variance_;
};

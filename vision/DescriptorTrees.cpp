#include "vision/DescriptorTrees.h"

#include <opencv2/core/hal/intrin.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

constexpr int kSampledRows = 100; // rows a node's mean and variance are taken from
constexpr int kCandidateFeatures = 5; // the split picks one of this many most varying dimensions

// Branches still to visit. Most branches a query passes are never taken (the
// search stops after kChecks leaves), so a branch is queued by appending it
// and the nearest is found by a scan when needed: a heap pays for ordering
// all of them with a mispredicted jump at nearly every step.
struct BranchQueue {
    std::vector<float>& distance;
    std::vector<int>& node;
    int size = 0;

    bool empty() const { return size == 0; }
    void push(int id, float reach)
    {
        if (size == static_cast<int>(distance.size())) {
            distance.resize(2 * distance.size() + 64);
            node.resize(distance.size());
        }
        distance[static_cast<size_t>(size)] = reach;
        node[static_cast<size_t>(size)] = id;
        ++size;
    }
    // Takes the nearest branch out (the first of equals); the last one fills
    // its place. One pass keeps each lane's lowest distance and where it was.
    void pop(int& id, float& reach)
    {
        const float* d = distance.data();
        int i = 0;
        cv::v_float32x4 lowest = cv::v_setall_f32(std::numeric_limits<float>::max());
        cv::v_int32x4 where = cv::v_setzero_s32();
        cv::v_int32x4 at4(0, 1, 2, 3);
        const cv::v_int32x4 four = cv::v_setall_s32(4);
        for (; i + 4 <= size; i += 4) {
            const cv::v_float32x4 v = cv::v_load(d + i);
            const cv::v_float32x4 lower = v < lowest;
            lowest = cv::v_select(lower, v, lowest);
            where = cv::v_select(cv::v_reinterpret_as_s32(lower), at4, where);
            at4 = at4 + four;
        }
        float lanes[4];
        int lanesAt[4];
        cv::v_store(lanes, lowest);
        cv::v_store(lanesAt, where);
        float m = std::numeric_limits<float>::max();
        int at = -1;
        for (int lane = 0; lane < 4; ++lane)
            if (lanes[lane] < m || (lanes[lane] == m && lanesAt[lane] < at)) {
                m = lanes[lane];
                at = lanesAt[lane];
            }
        for (; i < size; ++i)
            if (d[i] < m) {
                m = d[i];
                at = i;
            }
        id = node[static_cast<size_t>(at)];
        reach = m;
        --size;
        distance[static_cast<size_t>(at)] = distance[static_cast<size_t>(size)];
        node[static_cast<size_t>(at)] = node[static_cast<size_t>(size)];
    }
};

} // namespace

void DescriptorTrees::Build(const cv::Mat& descriptors)
{
    nodes_.clear();
    roots_.clear();
    rows_ = 0;
    cols_ = 0;
    data_.release();
    if (descriptors.empty() || descriptors.type() != CV_32FC1)
        return;
    data_ = descriptors.clone();
    rows_ = data_.rows;
    cols_ = data_.cols;
    nodes_.reserve(static_cast<size_t>(kTrees) * (2 * rows_));
    mean_.resize(static_cast<size_t>(cols_));
    variance_.resize(static_cast<size_t>(cols_));
    cv::RNG rng(0x5eed);
    std::vector<int> rows(static_cast<size_t>(rows_));
    for (int t = 0; t < kTrees; ++t) {
        std::iota(rows.begin(), rows.end(), 0);
        // The sampled rows of every node are then a random subset.
        for (int i = rows_ - 1; i > 0; --i)
            std::swap(rows[static_cast<size_t>(i)], rows[static_cast<size_t>(rng.uniform(0, i + 1))]);
        roots_.push_back(Divide(rows, 0, rows_, rng));
    }
}

int DescriptorTrees::Divide(std::vector<int>& rows, int begin, int count, cv::RNG& rng)
{
    const int id = static_cast<int>(nodes_.size());
    nodes_.emplace_back();
    if (count == 1) {
        nodes_[static_cast<size_t>(id)].feature = rows[static_cast<size_t>(begin)];
        return id;
    }
    int* ind = rows.data() + begin;
    // Mean and variance of each dimension over the first sampled rows.
    const int sampled = std::min(count, kSampledRows);
    float* mean = mean_.data();
    float* variance = variance_.data();
    std::fill(mean, mean + cols_, 0.0f);
    std::fill(variance, variance + cols_, 0.0f);
    for (int j = 0; j < sampled; ++j) {
        const float* v = data_.ptr<float>(ind[j]);
        for (int k = 0; k < cols_; ++k)
            mean[k] += v[k];
    }
    const float inverse = 1.0f / static_cast<float>(sampled);
    for (int k = 0; k < cols_; ++k)
        mean[k] *= inverse;
    for (int j = 0; j < sampled; ++j) {
        const float* v = data_.ptr<float>(ind[j]);
        for (int k = 0; k < cols_; ++k) {
            const float d = v[k] - mean[k];
            variance[k] += d * d;
        }
    }
    // One of the most varying dimensions, at random.
    int top[kCandidateFeatures];
    int topCount = 0;
    float fifth = -1.0f; // the smallest variance among the chosen, once there are five
    for (int k = 0; k < cols_; ++k) {
        const float v = variance[k];
        if (topCount == kCandidateFeatures && v <= fifth)
            continue;
        int j = topCount < kCandidateFeatures ? topCount++ : topCount - 1;
        while (j > 0 && v > variance[top[j - 1]]) {
            top[j] = top[j - 1];
            --j;
        }
        top[j] = k;
        if (topCount == kCandidateFeatures)
            fifth = variance[top[kCandidateFeatures - 1]];
    }
    const int feature = top[rng.uniform(0, topCount)];
    const float value = mean[feature];

    // Rows below the value first, then equal ones, then greater ones.
    auto at = [&](int i) { return data_.ptr<float>(ind[i])[feature]; };
    int left = 0;
    int right = count - 1;
    for (;;) {
        while (left <= right && at(left) < value)
            ++left;
        while (left <= right && at(right) >= value)
            --right;
        if (left > right)
            break;
        std::swap(ind[left], ind[right]);
        ++left;
        --right;
    }
    const int below = left;
    right = count - 1;
    for (;;) {
        while (left <= right && at(left) <= value)
            ++left;
        while (left <= right && at(right) > value)
            --right;
        if (left > right)
            break;
        std::swap(ind[left], ind[right]);
        ++left;
        --right;
    }
    const int notAbove = left;
    // Keep the tree balanced where equal values allow it; all equal splits in the middle.
    int split;
    if (below > count / 2)
        split = below;
    else if (notAbove < count / 2)
        split = notAbove;
    else
        split = count / 2;
    if (below == count || notAbove == 0)
        split = count / 2;

    const int child1 = Divide(rows, begin, split, rng);
    const int child2 = Divide(rows, begin + split, count - split, rng);
    Node& node = nodes_[static_cast<size_t>(id)];
    node.child1 = child1;
    node.child2 = child2;
    node.feature = feature;
    node.value = value;
    return id;
}

float DescriptorTrees::SquaredDistance(const float* a, const float* b) const
{
    int k = 0;
    cv::v_float32x4 s0 = cv::v_setzero_f32();
    cv::v_float32x4 s1 = cv::v_setzero_f32();
    for (; k + 8 <= cols_; k += 8) {
        const cv::v_float32x4 d0 = cv::v_load(a + k) - cv::v_load(b + k);
        const cv::v_float32x4 d1 = cv::v_load(a + k + 4) - cv::v_load(b + k + 4);
        s0 = s0 + d0 * d0;
        s1 = s1 + d1 * d1;
    }
    float sum = cv::v_reduce_sum(s0 + s1);
    for (; k < cols_; ++k)
        sum += (a[k] - b[k]) * (a[k] - b[k]);
    return sum;
}

DescriptorTrees::Neighbours DescriptorTrees::Search(const float* query, Scratch& scratch) const
{
    Neighbours result;
    if (rows_ == 0)
        return result;
    if (scratch.checked.size() != static_cast<size_t>(rows_)) {
        scratch.checked.assign(static_cast<size_t>(rows_), 0);
        scratch.query = 0;
    }
    if (++scratch.query == 0) { // the marks wrapped: start them afresh
        std::fill(scratch.checked.begin(), scratch.checked.end(), 0);
        scratch.query = 1;
    }
    BranchQueue queue{scratch.distance, scratch.node};

    // Squared distances of the two nearest so far.
    float best[2] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    int checks = 0;
    auto full = [&] { return result.count == 2; };
    auto worst = [&] { return best[1]; };
    auto add = [&](int row, float d) {
        if (d >= best[1])
            return;
        if (d < best[0]) {
            best[1] = best[0];
            result.index[1] = result.index[0];
            best[0] = d;
            result.index[0] = row;
        } else {
            best[1] = d;
            result.index[1] = row;
        }
        result.count = std::min(result.count + 1, 2);
    };
    // Down to a leaf, queueing the far side of every split on the way.
    auto descend = [&](int id, float reach) {
        for (;;) {
            const Node& node = nodes_[static_cast<size_t>(id)];
            if (node.child1 < 0) {
                if (checks >= kChecks && full())
                    return;
                std::uint32_t& mark = scratch.checked[static_cast<size_t>(node.feature)];
                if (mark == scratch.query)
                    return;
                mark = scratch.query;
                ++checks;
                add(node.feature, SquaredDistance(data_.ptr<float>(node.feature), query));
                return;
            }
            const float diff = query[node.feature] - node.value;
            const int nearSide = diff < 0 ? node.child1 : node.child2;
            const int farSide = diff < 0 ? node.child2 : node.child1;
            const float farReach = reach + diff * diff;
            if (farReach < worst() || !full())
                queue.push(farSide, farReach);
            id = nearSide;
        }
    };
    for (int root : roots_)
        descend(root, 0.0f);
    while (!queue.empty() && (checks < kChecks || !full())) {
        int id;
        float reach;
        queue.pop(id, reach);
        descend(id, reach);
    }
    for (int i = 0; i < result.count; ++i)
        result.distance[i] = std::sqrt(best[i]);
    return result;
}

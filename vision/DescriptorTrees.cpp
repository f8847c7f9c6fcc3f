#include "vision/DescriptorTrees.h"

#include <opencv2/core/hal/intrin.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

namespace {

constexpr int kSampledRows = 100; // rows a node's mean and variance are taken from
constexpr int kCandidateFeatures = 5; // the split picks one of this many most varying dimensions

// Branches still to visit, nearest first. A branch is queued with the
// distance of the branch it hangs from plus a square, so no branch queued
// after a pop is nearer than the one popped: the keys only grow, which lets a
// radix queue stand in for a heap. Bucket b holds keys whose bits first differ
// from the last key taken at bit b - 1 (bucket 0: equal to it); pushing costs
// one bit scan, and a pop spreads at most one bucket over the lower ones.
// Non-negative floats order as their bit patterns do.
struct BranchQueue {
    using Branch = DescriptorTrees::Scratch::Branch;
    std::array<std::vector<Branch>, 33>& buckets;
    // Each bucket's entries and count, kept here rather than in the vectors
    // so a push is a store and an increment.
    Branch* at[33];
    int count[33] = {};
    int capacity[33];
    std::uint64_t filled = 0; // bit b: bucket b holds entries
    std::uint32_t last = 0;
    int size = 0;

    explicit BranchQueue(std::array<std::vector<Branch>, 33>& storage)
        : buckets(storage)
    {
        for (size_t b = 0; b < 33; ++b) {
            at[b] = buckets[b].data();
            capacity[b] = static_cast<int>(buckets[b].size());
        }
    }
    static std::uint32_t bits(float key)
    {
        std::uint32_t b;
        std::memcpy(&b, &key, sizeof b);
        return b;
    }
    int bucketOf(std::uint32_t key) const { return key == last ? 0 : 32 - __builtin_clz(key ^ last); }
    bool empty() const { return size == 0; }
    void add(int b, std::uint32_t key, int id)
    {
        if (count[b] == capacity[b]) {
            buckets[static_cast<size_t>(b)].resize(2 * static_cast<size_t>(count[b]) + 64);
            at[b] = buckets[static_cast<size_t>(b)].data();
            capacity[b] = static_cast<int>(buckets[static_cast<size_t>(b)].size());
        }
        at[b][count[b]].key = key;
        at[b][count[b]].node = id;
        ++count[b];
        filled |= std::uint64_t(1) << b;
    }
    void push(int id, float reach)
    {
        const std::uint32_t key = bits(reach);
        add(bucketOf(key), key, id);
        ++size;
    }
    void pop(int& id, float& reach)
    {
        if (count[0] == 0) {
            const int b = __builtin_ctzll(filled);
            const Branch* from = at[b];
            const int n = count[b];
            std::uint32_t lowest = from[0].key;
            for (int i = 1; i < n; ++i)
                lowest = std::min(lowest, from[i].key);
            last = lowest;
            count[b] = 0;
            filled &= ~(std::uint64_t(1) << b);
            // Every entry lands in a lower bucket, so none is written where it is read.
            for (int i = 0; i < n; ++i)
                add(bucketOf(from[i].key), from[i].key, from[i].node);
        }
        if (--count[0] == 0)
            filled &= ~std::uint64_t(1);
        --size;
        id = at[0][count[0]].node;
        const std::uint32_t key = at[0][count[0]].key;
        std::memcpy(&reach, &key, sizeof reach);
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
    // Mean and spread (the variance times the sample count) of each
    // dimension over the first sampled rows, in one pass over them.
    const int sampled = std::min(count, kSampledRows);
    float* sum = mean_.data();
    float* spread = variance_.data();
    std::fill(sum, sum + cols_, 0.0f);
    std::fill(spread, spread + cols_, 0.0f);
    for (int j = 0; j < sampled; ++j) {
        const float* v = data_.ptr<float>(ind[j]);
        for (int k = 0; k < cols_; ++k) {
            sum[k] += v[k];
            spread[k] += v[k] * v[k];
        }
    }
    const float inverse = 1.0f / static_cast<float>(sampled);
    for (int k = 0; k < cols_; ++k)
        spread[k] -= sum[k] * sum[k] * inverse;
    // One of the five most spread dimensions, at random. After the first
    // few, a dimension seldom beats the fifth, so four are compared at once.
    int top[kCandidateFeatures];
    int topCount = 0;
    float fifth = -std::numeric_limits<float>::max();
    auto consider = [&](int k) {
        const float v = spread[k];
        if (topCount == kCandidateFeatures && v <= fifth)
            return;
        int j = topCount < kCandidateFeatures ? topCount++ : topCount - 1;
        while (j > 0 && v > spread[top[j - 1]]) {
            top[j] = top[j - 1];
            --j;
        }
        top[j] = k;
        if (topCount == kCandidateFeatures)
            fifth = spread[top[kCandidateFeatures - 1]];
    };
    int k = 0;
    for (; k < std::min(cols_, kCandidateFeatures); ++k)
        consider(k);
    for (; k + 4 <= cols_; k += 4) {
        if (cv::v_check_any(cv::v_load(spread + k) > cv::v_setall_f32(fifth)))
            for (int i = k; i < k + 4; ++i)
                consider(i);
    }
    for (; k < cols_; ++k)
        consider(k);
    const int feature = top[rng.uniform(0, topCount)];
    const float value = sum[feature] * inverse;

    // Rows below the value first, then equal ones, then greater ones.
    auto at = [&](int i) { return data_.ptr<float>(ind[i])[feature]; };
    // Rows from `left` on that pass `first` go before those that do not; returns where those start.
    auto partition = [&](int left, auto first) {
        int right = count - 1;
        for (;;) {
            while (left <= right && first(at(left)))
                ++left;
            while (left <= right && !first(at(right)))
                --right;
            if (left > right)
                return left;
            std::swap(ind[left], ind[right]);
            ++left;
            --right;
        }
    };
    const int below = partition(0, [value](float v) { return v < value; });
    const int notAbove = partition(below, [value](float v) { return v <= value; });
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

// The squared distance, or any value at least `enough` once the sum has
// reached it: such a row cannot be one of the two nearest, so the rest of it
// is not needed.
float DescriptorTrees::SquaredDistance(const float* a, const float* b, float enough) const
{
    int k = 0;
    cv::v_float32x4 s0 = cv::v_setzero_f32();
    cv::v_float32x4 s1 = cv::v_setzero_f32();
    for (; k + 32 <= cols_;) {
        for (int end = k + 32; k < end; k += 8) {
            const cv::v_float32x4 d0 = cv::v_load(a + k) - cv::v_load(b + k);
            const cv::v_float32x4 d1 = cv::v_load(a + k + 4) - cv::v_load(b + k + 4);
            s0 = s0 + d0 * d0;
            s1 = s1 + d1 * d1;
        }
        if (k < cols_ && cv::v_reduce_sum(s0 + s1) >= enough)
            return enough;
    }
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
    BranchQueue queue(scratch.buckets);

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
                add(node.feature, SquaredDistance(data_.ptr<float>(node.feature), query, best[1]));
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

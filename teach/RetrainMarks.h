#pragma once

#include <array>

// Cameras whose regions must be trained again before the editor hands them back
// to detection: a template was added or deleted, or the camera's regions were
// saved. Template operations set a mark; saving the regions trains every marked
// camera and clears its mark. GUI thread only.
class RetrainMarks {
public:
    static constexpr int kCameras = 8;

    void Mark(int camera)
    {
        if (Valid(camera))
            marked_[static_cast<size_t>(camera)] = true;
    }
    void Clear(int camera)
    {
        if (Valid(camera))
            marked_[static_cast<size_t>(camera)] = false;
    }
    bool Marked(int camera) const { return Valid(camera) && marked_[static_cast<size_t>(camera)]; }
    bool Any() const
    {
        for (bool m : marked_)
            if (m)
                return true;
        return false;
    }

private:
    static bool Valid(int camera) { return camera >= 0 && camera < kCameras; }
    std::array<bool, kCameras> marked_{};
};

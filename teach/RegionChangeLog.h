#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class RegionParamSet;

// What changed between one camera's active region set and its edit set, as the
// operation record sentences the editor writes when the operator saves:
// "Detection <name> of camera <n> " followed by one Added, Deleted or Changed
// sentence per region that differs, region by region in every detection.
//
// Parameters are shown as the tuning controls show them: spot regions split P1
// into its minimum (bits 0-7) and maximum grey (bits 8-15), temperature regions
// split each parameter into two 16-bit halves. For a "Position" region P1 is the
// least match, P2 the search speed and P3 the positioning accuracy.
//
// Pure logic over two sets; GUI thread (the sets are the GUI thread's).
class RegionChangeLog {
public:
    using TextLookup = std::function<QString(int row)>;

    struct Changes {
        QStringList records;
        // A "Position" or "Angle correction" region was added, deleted or changed:
        // target location and alignment have to be taught again.
        bool locateChanged = false;
    };

    // text: a text-table row in the display language. machineType: parameter 189
    // (0 standard, 1 two-colour, 2 turntable); it decides the detection names.
    RegionChangeLog(TextLookup text, int machineType);

    Changes Compare(const RegionParamSet& active, const RegionParamSet& edit) const;

    // "Prod", "Mold" or "Left prod" .. "Right mold"; the number from 1 for detections
    // the machine does not have.
    QString DetectionName(int detect) const;
    // The function as the function button names it.
    QString FunctionName(int function) const;
    // The function with its parameters, as an Added or Deleted sentence ends.
    QString FunctionDescription(int function, int p1, int p2, int p3) const;

private:
    QString ShapeName(int kind) const;
    // The "Defect detection, Changing ..." part; empty when no value changed.
    QString ValueChanges(
        int function, int oldP1, int oldP2, int oldP3, int newP1, int newP2, int newP3) const;

    TextLookup text_;
    int machineType_;
};

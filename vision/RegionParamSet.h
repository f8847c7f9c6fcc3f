#pragma once

#include "vision/ROIInterface.h"

#include <QSqlDatabase>
#include <QString>

#include <array>
#include <memory>
#include <vector>

// Region function codes, as stored in the function column of a region row.
enum RegionFunction {
    kFunctionDefect = 0,
    kFunctionSpot = 1,
    kFunctionIgnoreArea = 2,
    kFunctionPosition = 3,
    kFunctionBlackArea = 4,
    kFunctionWhiteArea = 5,
    kFunctionSimilarity = 6,
    kFunctionWhiteNumber = 7,
    kFunctionTemperature = 9,
    kFunctionAngleCorrection = 10,
};

// A "Defect" region's P2 is its "Sensitivity" (0..255). This bit of it, which an
// older installation never sets (its slider ends at 255), adds the structure check:
// the region also compares its edges and texture with the templates'. A new
// region gets it.
constexpr int kDefectStructureBit = 1 << 16;
inline bool DefectChecksStructure(int p2)
{
    return (p2 & kDefectStructureBit) != 0;
}
inline int DefectSensitivity(int p2)
{
    return p2 & ~kDefectStructureBit;
}

// One camera's detection regions: for each of 8 detections up to 50 regions, each
// with a shape, a function code, three parameters and a stored shape kind, plus
// the output choice per region index (only detection 0 uses it) and eight
// reserved values per detection that are only carried along.
//
// Stored in PARAM.db as table "cammer<camera>": one row 'detect<d>' per detection
// ("count r0 .. r7") and one row 'ROI<d>-<i>' per region
// ("P1 P2 P3 function kind output " followed by the shape's text form).
//
// GUI thread only. The caller hands in its own connection (the "dbIn" one of the
// GUI thread); a set never keeps it.
class RegionParamSet {
public:
    static constexpr int kDetections = 8;
    static constexpr int kMaxRegions = 50;
    static constexpr int kReservedValues = 8;
    static constexpr int kOutputChoices = 9; // "N1", "N2", "N4" .. "N10"
    using RegionValues = std::array<std::array<int, kMaxRegions>, kDetections>;

    explicit RegionParamSet(int camera = 0);
    ~RegionParamSet();
    RegionParamSet(const RegionParamSet&) = delete;
    RegionParamSet& operator=(const RegionParamSet&) = delete;

    // "cammer<camera>", the table of a camera (0-based index).
    static QString TableName(int camera);
    // The statement that creates an empty region table; also used for the factory PARAM.db.
    static QString CreateTableStatement(int camera);

    // Replaces the whole set with the stored one. Creates a missing table and the
    // missing 'detect<d>' rows. Returns false when a stored row was damaged (a
    // region count above 50, a polygon with more points than it can hold): such a
    // detection loads without regions, such a region as the default rectangle, each
    // with a log line; the caller then shows "Camera parameter file error!".
    bool LoadRegionTable(QSqlDatabase db, int imageWidth, int imageHeight);
    // Writes the set in one transaction: all rows or none. False on failure.
    bool SaveRegionTable(QSqlDatabase db) const;

    // Deep copy: values copied, shapes cloned through their JSON form.
    void CopyFrom(const RegionParamSet& other);
    bool IsEqual(const RegionParamSet& other) const;

    int RegionCount(int detect) const;
    ROIInterface* Shape(int detect, int region) const;
    // Appends a region; false when the detection already has kMaxRegions.
    bool AppendRegion(int detect, std::unique_ptr<ROIInterface> shape, int p1, int p2, int p3, int function);
    // Removes a region; later regions move up (for detection 0 their output choices too).
    void RemoveRegion(int detect, int region);
    void ClearDetection(int detect);
    // Makes detection `to` a copy of detection `from`: regions, clones of the shapes,
    // parameters, functions and kinds.
    void CopyDetection(int from, int to);

    // The limit a region's label shows beside its value: P2 for similarity,
    // "P2--P3" for spots, the low halves for temperature, P3 otherwise; a defect
    // region shows the system's alarm area unless every parameter is displayed.
    QString LimitText(int detect, int region, bool allParameters, int systemAlarmArea) const;

    int camera = 0;
    std::array<std::array<int, kReservedValues>, kDetections> reserved{};
    RegionValues p1{};
    RegionValues p2{};
    RegionValues p3{};
    RegionValues function{};
    RegionValues kind{};
    std::array<int, kMaxRegions> outputChoice{};

private:
    static bool ValidIndex(int detect, int region);
    QString RegionRowValue(int detect, int region) const;

    std::array<std::vector<std::unique_ptr<ROIInterface>>, kDetections> shapes_;
};

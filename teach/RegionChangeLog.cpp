/*
 * Turns the differences between two region parameter sets into readable log sentences, and tells
 * whether a locating function was involved. Compare walks the detections and pairs regions by
 * index. It words each added, deleted or changed region with the naming and description methods,
 * and leaves the value differences of an unchanged function to ValueChanges. Sentences come from a
 * text table by row number, so the row constants and the order of the arguments must fit that
 * table. The methods are const and work only from their arguments, the lookup and the machine
 * type.
 */
#include "teach/RegionChangeLog.h"

#include <QCoreApplication>

#include "vision/ROIInterface.h"
#include "vision/RegionParamSet.h"

#include <algorithm>
#include <cstdint>

namespace {

// Text table rows.
constexpr int kTextSpotDet = 15;
constexpr int kTextIgnoreArea = 17;
constexpr int kTextPosition = 21;
constexpr int kTextDefect = 25;
constexpr int kTextDetectionOfCamera = 73; // %1 camera, %2 detection name
constexpr int kTextRectangle = 74;
constexpr int kTextCircle = 75;
constexpr int kTextPolygon = 76;
constexpr int kTextSpotDescription = 77;
constexpr int kTextDefectDescription = 78;
constexpr int kTextPositionDescription = 79;
constexpr int kTextAdded = 80;
constexpr int kTextDeleted = 81;
constexpr int kTextFunctionFrom = 82;
constexpr int kTextFunctionTo = 83;
constexpr int kTextFunctionIs = 84;
constexpr int kTextMinGreyChanged = 85;
constexpr int kTextMaxGreyChanged = 86;
constexpr int kTextMinAreaChanged = 87;
constexpr int kTextMaxAreaChanged = 88;
constexpr int kTextSpotChanges = 89;
constexpr int kTextAccuracyChanged = 90;
constexpr int kTextLeastMatchChanged = 91;
constexpr int kTextSpeedChanged = 92;
constexpr int kTextPositionChanges = 93;
constexpr int kTextSensitivityChanged = 94;
constexpr int kTextAreaChanged = 95;
constexpr int kTextMinSizeChanged = 96;
constexpr int kTextDefectChanges = 97;
constexpr int kTextPositionModified = 98;
constexpr int kTextChanged = 99;
constexpr int kTextProd = 263;
constexpr int kTextMold = 264;
constexpr int kTextLeftProd = 372; // then left mold, right prod, right mold
constexpr int kTextBlackArea = 392;
constexpr int kTextWhiteArea = 393;
constexpr int kTextSimilarity = 398;
constexpr int kTextWhiteNumber = 521;
constexpr int kTextTemperatureAlarm = 570;
constexpr int kTextAngleCorrection = 583;
constexpr int kTextTemperatureDescription = 618;
constexpr int kTextTemperatureChanges = 619;
constexpr int kTextLowAlarmChanged = 620;
constexpr int kTextHighAlarmChanged = 621;
constexpr int kTextEmissivityChanged = 622;
constexpr int kTextTemperatureTypeChanged = 623;
constexpr int kTextReflectionChanged = 624;
constexpr int kTextCompensationChanged = 625;

// The angle correction description has no row of its own in the table.
const char* const kAngleCorrectionDescription = QT_TRANSLATE_NOOP("RegionChangeLog", "角度矫正");

// The two grey limits share p1: the minimum in the lowest byte, the maximum in the next. For
// example 51240 (0xC828) holds minimum 40 and maximum 200; higher bits are ignored.
int minGrey(int p1)
{
    return p1 & 0xFF;
}
int maxGrey(int p1)
{
    return (p1 >> 8) & 0xFF;
}
// The helpers from here on split one int into two 16-bit halves, each read as signed or unsigned.
// For 0x0003FFF6 the low half is -10 signed but 65526 unsigned, and the high half is 3 either way,
// so describing and comparing a value must use the same helper.
int lowSigned(int value)
{
    return static_cast<int16_t>(static_cast<uint32_t>(value) & 0xFFFFu);
}
int lowUnsigned(int value)
{
    return static_cast<int>(static_cast<uint32_t>(value) & 0xFFFFu);
}
// The shift is done on the unsigned value, so no sign bits are dragged in; the cast to int16_t
// alone decides the sign. 0xFFFF0000 gives -1 here and 65535 from highUnsigned.
int highSigned(int value)
{
    return static_cast<int16_t>((static_cast<uint32_t>(value) >> 16) & 0xFFFFu);
}
int highUnsigned(int value)
{
    return static_cast<int>((static_cast<uint32_t>(value) >> 16) & 0xFFFFu);
}

// The functions that make Compare set locateChanged when a region using them is added, deleted or
// changed.
bool locates(int function)
{
    return function == kFunctionPosition || function == kFunctionAngleCorrection;
}

} // namespace

// The lookup is called without a check wherever text is needed, so it must be callable for as long
// as this object is used.
RegionChangeLog::RegionChangeLog(TextLookup text, int machineType)
    : text_(std::move(text))
    , machineType_(machineType)
{ }

// Machine types 1 and 2 name detections 0 to 3 from four consecutive rows, so detection 2 reads
// row 374. Other types name only 0 and 1. Whatever is left becomes a number counted from one:
// detection 5 is shown as "6".
QString RegionChangeLog::DetectionName(int detect) const
{
    if (machineType_ == 1 || machineType_ == 2) {
        if (detect >= 0 && detect < 4)
            return text_(kTextLeftProd + detect);
    } else if (detect == 0 || detect == 1) {
        return text_(detect == 0 ? kTextProd : kTextMold);
    }
    return QString::number(detect + 1);
}

QString RegionChangeLog::FunctionName(int function) const
{
    switch (function) {
    case kFunctionDefect:
        return text_(kTextDefect);
    case kFunctionSpot:
        return text_(kTextSpotDet);
    case kFunctionIgnoreArea:
        return text_(kTextIgnoreArea);
    case kFunctionPosition:
        return text_(kTextPosition);
    case kFunctionBlackArea:
        return text_(kTextBlackArea);
    case kFunctionWhiteArea:
        return text_(kTextWhiteArea);
    case kFunctionSimilarity:
        return text_(kTextSimilarity);
    case kFunctionWhiteNumber:
        return text_(kTextWhiteNumber);
    case kFunctionTemperature:
        return text_(kTextTemperatureAlarm);
    case kFunctionAngleCorrection:
        return text_(kTextAngleCorrection);
    default:
        // An unknown function still gets a readable record, showing its bare number.
        return QString::number(function);
    }
}

// Each chained arg call fills the lowest placeholder still open, so the order of the calls is the
// numbering in the table's sentence, not the order of p1 to p3.
QString RegionChangeLog::FunctionDescription(int function, int p1, int p2, int p3) const
{
    switch (function) {
    case kFunctionDefect:
        return text_(kTextDefectDescription).arg(DefectSensitivity(p2)).arg(p1).arg(p3);
    case kFunctionSpot:
        return text_(kTextSpotDescription).arg(minGrey(p1)).arg(maxGrey(p1)).arg(p2).arg(p3);
    case kFunctionIgnoreArea:
        return text_(kTextIgnoreArea);
    case kFunctionPosition:
        return text_(kTextPositionDescription).arg(p2).arg(p3).arg(p1);
    case kFunctionTemperature:
        // Three parameters carry six values. The low halves of p2, p3 and p1 are the low alarm,
        // high alarm and emissivity; their high halves are the temperature type, reflection and
        // compensation. ValueChanges unpacks them the same way.
        return text_(kTextTemperatureDescription)
            .arg(lowSigned(p2))
            .arg(lowSigned(p3))
            .arg(lowUnsigned(p1))
            .arg(highUnsigned(p2))
            .arg(highSigned(p3))
            .arg(highSigned(p1));
    case kFunctionAngleCorrection:
        // The context must equal the one in the QT_TRANSLATE_NOOP marking, otherwise no
        // translation is found and the source text is returned.
        return QCoreApplication::translate("RegionChangeLog", kAngleCorrectionDescription);
    default:
        // Functions without a sentence of their own are described by their name.
        return FunctionName(function);
    }
}

QString RegionChangeLog::ShapeName(int kind) const
{
    switch (kind) {
    case ROIInterface::kCircle:
        return text_(kTextCircle);
    case ROIInterface::kPolygon:
        return text_(kTextPolygon);
    // Any kind other than circle and polygon is named a rectangle.
    default:
        return text_(kTextRectangle);
    }
}

// Returns an empty string when no described value differs, or when the function has no sentence
// for its values. The caller must pass parameters that belong to the same function on both sides.
QString RegionChangeLog::ValueChanges(
    int function, int oldP1, int oldP2, int oldP3, int newP1, int newP2, int newP3) const
{
    bool any = false;
    // Gives an empty piece for equal values, which blanks that placeholder, and otherwise records
    // in `any` that the sentence is worth returning. The pieces may be evaluated in any order,
    // since the flag is only ever set to true.
    auto change = [&](int row, int from, int to) {
        if (from == to)
            return QString();
        any = true;
        return text_(row).arg(from).arg(to);
    };
    QString line;
    switch (function) {
    case kFunctionDefect:
        // Sensitivity is compared after conversion, so different p2 values that convert to the
        // same number produce no piece. The pieces go in through one multi-argument arg call,
        // which does not search inserted text for placeholders.
        line = text_(kTextDefectChanges)
                   .arg(change(kTextSensitivityChanged, DefectSensitivity(oldP2), DefectSensitivity(newP2)),
                       change(kTextAreaChanged, oldP3, newP3), change(kTextMinSizeChanged, oldP1, newP1));
        break;
    case kFunctionSpot:
        line = text_(kTextSpotChanges)
                   .arg(change(kTextMinGreyChanged, minGrey(oldP1), minGrey(newP1)),
                       change(kTextMaxGreyChanged, maxGrey(oldP1), maxGrey(newP1)),
                       change(kTextMinAreaChanged, oldP2, newP2), change(kTextMaxAreaChanged, oldP3, newP3));
        break;
    case kFunctionPosition:
        line = text_(kTextPositionChanges)
                   .arg(change(kTextAccuracyChanged, oldP3, newP3),
                       change(kTextLeastMatchChanged, oldP1, newP1), change(kTextSpeedChanged, oldP2, newP2));
        break;
    case kFunctionTemperature:
        line = text_(kTextTemperatureChanges)
                   .arg(change(kTextLowAlarmChanged, lowSigned(oldP2), lowSigned(newP2)),
                       change(kTextHighAlarmChanged, lowSigned(oldP3), lowSigned(newP3)),
                       change(kTextEmissivityChanged, lowUnsigned(oldP1), lowUnsigned(newP1)),
                       change(kTextTemperatureTypeChanged, highUnsigned(oldP2), highUnsigned(newP2)),
                       change(kTextReflectionChanged, highSigned(oldP3), highSigned(newP3)),
                       change(kTextCompensationChanged, highSigned(oldP1), highSigned(newP1)));
        break;
    default:
        break;
    }
    return any ? line : QString();
}

// Regions are matched by position, not identity. If the first of three differing regions A, B, C
// is removed, the log reports regions 1 and 2 as changed and 3 as deleted. Shapes are dereferenced
// unchecked, so both sets must hold one for each index below their region count.
RegionChangeLog::Changes RegionChangeLog::Compare(
    const RegionParamSet& active, const RegionParamSet& edit) const
{
    Changes changes;
    const QString camera = QString::number(edit.camera + 1);
    for (int d = 0; d < RegionParamSet::kDetections; ++d) {
        const int activeCount = active.RegionCount(d);
        const int editCount = edit.RegionCount(d);
        const QString prefix = text_(kTextDetectionOfCamera).arg(camera, DetectionName(d));
        for (int i = 0; i < std::max(activeCount, editCount); ++i) {
            const QString number = QString::number(i + 1);
            // Past the end of the active set only the edit set has data, so this case must be
            // settled before both sides are read; the next case mirrors it for deletions.
            if (i >= activeCount) {
                const int f = edit.function[d][i];
                changes.locateChanged |= locates(f);
                changes.records << prefix
                        + text_(kTextAdded)
                              .arg(ShapeName(edit.Shape(d, i)->ShapeKind()), number,
                                  FunctionDescription(f, edit.p1[d][i], edit.p2[d][i], edit.p3[d][i]));
                continue;
            }
            if (i >= editCount) {
                const int f = active.function[d][i];
                changes.locateChanged |= locates(f);
                changes.records << prefix
                        + text_(kTextDeleted)
                              .arg(ShapeName(active.Shape(d, i)->ShapeKind()), number,
                                  FunctionDescription(f, active.p1[d][i], active.p2[d][i], active.p3[d][i]));
                continue;
            }
            const ROIInterface& oldShape = *active.Shape(d, i);
            const ROIInterface& newShape = *edit.Shape(d, i);
            const int oldFunction = active.function[d][i];
            const int newFunction = edit.function[d][i];
            const bool moved = !newShape.IsSameAs(oldShape);
            // The output choice is stored per region without a detection index, so it counts for
            // detection 0 only. A difference in it or in `kind` alone still yields a record,
            // though without any value text.
            const bool same = !moved && oldFunction == newFunction && active.p1[d][i] == edit.p1[d][i]
                && active.p2[d][i] == edit.p2[d][i] && active.p3[d][i] == edit.p3[d][i]
                && active.kind[d][i] == edit.kind[d][i]
                && (d != 0 || active.outputChoice[i] == edit.outputChoice[i]);
            if (same)
                continue;
            // Both functions are tested, so switching a region away from locating sets the flag
            // just as switching to it does.
            changes.locateChanged |= locates(oldFunction) || locates(newFunction);
            QString function;
            QString values;
            // After a switch p1 to p3 mean different things on each side, so the values are not
            // compared and their placeholder stays empty.
            if (oldFunction != newFunction) {
                function = text_(kTextFunctionFrom) + FunctionName(oldFunction) + text_(kTextFunctionTo)
                    + FunctionName(newFunction);
            } else {
                function = text_(kTextFunctionIs) + FunctionName(newFunction);
                values = ValueChanges(newFunction, active.p1[d][i], active.p2[d][i], active.p3[d][i],
                    edit.p1[d][i], edit.p2[d][i], edit.p3[d][i]);
            }
            changes.records << prefix
                    + text_(kTextChanged)
                          .arg(ShapeName(newShape.ShapeKind()), number, function, values,
                              moved ? text_(kTextPositionModified) : QString());
        }
    }
    return changes;
}

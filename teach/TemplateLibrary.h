#pragma once

#include <QFileInfoList>
#include <QString>

#include <opencv2/core/mat.hpp>

#include <functional>
#include <vector>

class CameraDetectionState;
class OperationRecord;
class OperatorPrompt;
class RetrainMarks;
class SystemParams;
struct EditorState;

// The region editor's template and picture browsing over one camera's
// CameraDetectionState: stepping through the valid templates, the recent NG
// frames and the recorded OK/NG pictures, their status texts, and adding and
// deleting templates with the operator's confirmation and the operation record.
// Adding and deleting change templates in memory and under ./cammer<c><d>/;
// deleting marks the camera for retraining, adding leaves that to the caller
// (a template added during an alarm is trained at once instead).
//
// GUI thread only, like the detection states it works on.
class TemplateLibrary {
public:
    using TextLookup = std::function<QString(int row)>;

    struct Services {
        const SystemParams* params = nullptr; // the live block ("Temp number", 135)
        OperatorPrompt* prompt = nullptr;
        OperationRecord* record = nullptr;
        RetrainMarks* marks = nullptr;
        TextLookup text; // text entry in the display language
    };

    enum class Outcome {
        Done,
        Refused, // a rule forbids it; the operator was told why
        Declined, // the operator answered no
        Failed, // the frame does not fit, the slot is empty (logged) or the file
                // cannot be written or removed (the operator is told, recorded)
    };

    explicit TemplateLibrary(const Services& services);

    // --- templates ------------------------------------------------------------
    // The previous or next valid template slot, cyclically; `shown` when it is the only one.
    static int PreviousTemplate(const CameraDetectionState& state, int detect, int shown);
    static int NextTemplate(const CameraDetectionState& state, int detect, int shown);
    // `index` when it is a valid template, else `shown`.
    static int JumpToTemplate(const CameraDetectionState& state, int detect, int index, int shown);
    // Puts the template into the display buffer and, on colour cameras, its
    // single-channel conversion (grey channel: parameter 183) for the tuning preview.
    static void ShowTemplate(CameraDetectionState& state, int detect, int index, bool greyChannel);
    // "模板数 <shown + 1> / <valid templates>   <file time>".
    static QString TemplateStatus(const CameraDetectionState& state, int detect, int shown);
    // Last change of ./cammer<c+1><d+1>/template<n>.bmp as "yyyy-MM-dd hh.mm.ss";
    // empty when there is no such file.
    static QString GetTempTIme(int c, int d, int n);

    // Deletes the shown template after asking; template 0 only gets the warning.
    // On Done `shown` becomes the next valid template.
    Outcome DeleteCurrent(CameraDetectionState& state, int detect, int& shown);
    // After asking (every template of every camera given goes): every camera
    // keeps only template 0; one record for all.
    Outcome DeleteAll(const std::vector<CameraDetectionState*>& states);
    // Adds a frame (the located live frame or a recent NG frame) as a template of
    // `detect` after asking: the first free slot while fewer than "Temp number" are
    // valid, else the slot of the oldest file other than template 0. slot gets the
    // slot written. Refused while "Temp number" is 1 or less.
    Outcome AddTemplate(CameraDetectionState& state, int detect, const cv::Mat& frame, int* slot = nullptr);

    // --- recent NG frames -------------------------------------------------------
    // Slots of the three-frame ring in use.
    static int NgFrameCount(const CameraDetectionState& state, int detect);
    // Steps cyclically through the used slots (step -1 or +1); 0 when none is used.
    static int StepNgFrame(const CameraDetectionState& state, int detect, int shown, int step);

    // --- OK and NG picture records ----------------------------------------------
    // "./alarmimage/camera<c+1>/detect<d+1>/OK" or ".../NG".
    static QString RecordDirectory(int camera, int detect, bool ng);
    // The "*.jpg" files there, newest first.
    static QFileInfoList RecordPictures(int camera, int detect, bool ng);
    // Steps cyclically through `count` pictures; 0 when there are none.
    static int StepRecordPicture(int count, int shown, int step);
    // Lists the pictures of the editor's camera, detection and record kind (NG for
    // the NG records source, OK otherwise), clamps its picture index, loads the
    // picture and its name without ".jpg" into the editor state and returns the
    // status text ("OK记录共0张图片" and the like when there is none).
    static QString LoadPic(EditorState& editor);

private:
    QString text(int row) const;

    Services services_;
};

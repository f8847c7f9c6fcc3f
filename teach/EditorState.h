#pragma once

#include <QImage>
#include <QString>

// What the region editor has chosen, shared by the editor panel (which changes
// it) and the camera views (which paint and edit by it). GUI thread only.
struct EditorState {
    enum ImageSource { kOutside = -1, kTemplate = 0, kLive = 1, kRecentNg = 2, kOkRecords = 3, kNgRecords = 4 };
    enum DrawMode { kNoDrawing = 0, kDrawRectangle = 1, kDrawPolygon = 2, kDrawCircle = 4 };

    int imageSource = kOutside;
    int editCamera = 0; // equal to the camera count: all cameras
    int editDetect = 0; // 0..7
    int drawMode = kNoDrawing;
    bool handDrawing = false; // polygon drawn by moving, not by clicks
    bool copyAreaRequested = false; // the next press duplicates a region there
    bool templatesPage = true; // operation page: templates, else areas
    bool showHide = false;
    bool refreshRequested = false; // edit sets are copied again at the next template choice

    // The picture of the OK or NG records being browsed (sources 3 and 4), a
    // picture of camera recordCamera's (-1: none): only that camera's view shows it.
    QImage recordPicture;
    int recordCamera = -1;
    int recordIndex = 0;
    QString recordName;

    bool editing() const { return imageSource == kTemplate; }
};

#pragma once

#include <QWidget>

class QButtonGroup;
class QGridLayout;
class QListWidget;
class QPushButton;
class QVBoxLayout;

// The image picker of the region settings: image type, camera and detection
// as button groups, and the pictures of that choice in a list. Choosing by
// program clicks the button, so the same signals follow.
class ImagePickForm : public QWidget {
    Q_OBJECT
public:
    // machineType: 0 standard (two detections), 1 and 2 four detections.
    ImagePickForm(int cameraCount, int machineType, QWidget* parent = nullptr);

    int source() const { return source_; }
    int camera() const { return camera_; }
    int detect() const { return detect_; }
    QListWidget* imageList() const { return list_; }

    // Marks a choice without emitting: the editor already made it.
    void markSource(int id);
    void markCamera(int id);
    void markDetect(int id);

    void selectSource(int id);
    void selectCamera(int id);
    void selectDetect(int id);
    // Lists the pictures of the current choice again (after a save or a new template).
    void refreshList();

signals:
    void sourceChange(int source);
    void cameraChange(int camera);
    void detectChange(int detect);
    void imageChange(int index);

private:
    QButtonGroup* addGroup(QVBoxLayout* column, const QString& objectName, const QString& title,
        const QStringList& names, const QStringList& labels, int firstId);
    void choose(QButtonGroup* group, int id);

    int cameraCount_;
    int source_ = 0;
    int camera_ = 0;
    int detect_ = 0;
    QButtonGroup* sources_ = nullptr;
    QButtonGroup* cameras_ = nullptr;
    QButtonGroup* detects_ = nullptr;
    QListWidget* list_ = nullptr;
};

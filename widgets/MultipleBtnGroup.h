#pragma once

#include <QWidget>

class QButtonGroup;
class QPushButton;

// The camera choice of a camera tile's title: "相机1" ... "相机n" (ids 0 to n-1)
// and, with several cameras, "所有相机" (id -1). GUI thread only.
class MultipleBtnGroup : public QWidget {
    Q_OBJECT
public:
    explicit MultipleBtnGroup(int count, QWidget* parent = nullptr);

    QButtonGroup* btnGroup() const { return group_; }
    QPushButton* button(int id) const;
    void setButtonEnabled(int index, bool enabled);

private:
    QButtonGroup* group_;
};

#pragma once

#include "widgets/DialogFrame.h"

#include <QStringList>
#include <QVector>

#include <functional>

class CameraOrderTable;
class ComboBox;
class OperationRecord;
class QLabel;
class QPushButton;

// The camera order screen: for each running camera, the display position it
// takes from the next start on. Confirm refuses a position chosen twice, saves
// the order to SN.db and then runs the power-off question of the dialog that
// opened it, so the new order can take effect. The decisions are
// confirmCameraOrder()'s (cameras/CameraOrder.h); this screen shows and asks.
//
// cameraSerials: the running cameras' serial numbers in display order (empty
// for simulated cameras). askPowerOff runs the system parameter dialog's
// power-off question. GUI thread only.
class WidgetChangeCamera : public CComp_DialogFrame {
    Q_OBJECT
public:
    WidgetChangeCamera(const QStringList& cameraSerials, CameraOrderTable& table, OperationRecord& record,
        int language, std::function<void()> askPowerOff, QWidget* parent = nullptr);

    int cameraCount() const { return static_cast<int>(cameraSerials_.size()); }
    // For each camera, the position (from 0) chosen for it.
    QVector<int> positionChoice() const { return positions_; }
    ComboBox* positionCombo(int camera) const { return combos_.value(camera); }
    QLabel* cameraLabel(int camera) const { return labels_.value(camera); }
    QPushButton* confirmButton() const { return confirm_; }

public slots:
    void SlotConfirm();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void warn(const QString& text);

    QStringList cameraSerials_;
    CameraOrderTable& table_;
    OperationRecord& record_;
    int language_;
    std::function<void()> askPowerOff_;
    QVector<int> positions_;
    QVector<ComboBox*> combos_;
    QVector<QLabel*> labels_;
    QPushButton* confirm_;
};

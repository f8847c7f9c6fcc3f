#pragma once

#include <QStackedWidget>
#include <QWidget>

class QPushButton;

// The main menu column: the logo and six buttons, icon above text.
class Main_MenuBtnWidget : public QWidget {
    Q_OBJECT
public:
    explicit Main_MenuBtnWidget(QWidget* parent = nullptr);

    QPushButton* button(const QString& objectName) const;

signals:
    void systemParameters();
    void regionSettings();
    void statistics();
    void temperatureChart();
    void cavitySnapshot();
    void productSnapshot();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* logo_;
};

// The menu column beside the camera grid, 100 px wide: the main menu (page 0)
// or the region editor (page 1).
class MenuBtnWidget : public QStackedWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 100;

    MenuBtnWidget(Main_MenuBtnWidget* mainMenu, QWidget* editor, QWidget* parent = nullptr);

    void showEditor(bool shown) { setCurrentIndex(shown ? 1 : 0); }
    // The editor panel is made once the controller it drives exists.
    void setEditor(QWidget* editor);
};

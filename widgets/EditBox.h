#pragma once

#include "widgets/InputRules.h"

#include <QColor>
#include <QWidget>

class EditParam;
class FitLabel;
class QPushButton;

// A labelled number box for fingers: label, "- 5", "- 1", the number field,
// "+ 1", "+ 5" (steps in stored units, shown divided by the divisor). Touching
// the field opens a numeric pad; the value always stays within minimum..maximum
// (0 too when zero is allowed). GUI thread only.
class EditBox : public QWidget {
    Q_OBJECT
public:
    EditBox(int minimum, int maximum, QWidget* parent, const QString& label, const QString& unit,
        int format = EditBoxValue::Plain, int divisor = 1);

    void setRange(int minimum, int maximum);
    void setZeroAllowed(bool allowed) { value_.setZeroAllowed(allowed); }
    int minimum() const { return value_.minimum(); }
    int maximum() const { return value_.maximum(); }

    EditParam* field() const { return field_; }
    // -5, -1, +1 or +5.
    QPushButton* stepButton(int units) const;
    FitLabel* label() const { return label_; }

    // Pad keys of the field.
    void typeDigit(int digit, bool fresh);
    void eraseDigit();
    // The field lost focus: it shows the committed value again.
    void finishTyping();

signals:
    void valueChanged(int value);

public slots:
    void AddOne() { step(1); }
    void SubOne() { step(-1); }
    void AddFive() { step(5); }
    void SubFive() { step(-5); }
    int value() const { return value_.value(); }
    void setInputValue(int value);
    void setValue(int value);
    void keyBoardValue(int key);
    void CheckRange();
    void setText(QString text);
    int getType() const { return value_.format(); }
    void setSampleShow();
    void setLabelColor(QColor color);

private:
    void step(int units);
    void refresh();
    void changed();

    EditBoxValue value_;
    FitLabel* label_;
    EditParam* field_;
    QPushButton* steps_[4];
};

#pragma once

#include <QLineEdit>
#include <QPointer>

class EditBox;
class QIntValidator;
class QLabel;

// A line edit for fingers: touching it opens an on-screen pad (a numeric pad of
// its own, or the shared alphanumeric keyboard for type bit 2), placed next to
// the field inside the widget the type bits name. A physical keyboard works too.
// GUI thread only.
class Edit : public QLineEdit {
    Q_OBJECT
public:
    enum TypeBit {
        IntegerValidator = 1,
        Keyboard = 2, // the alphanumeric keyboard instead of a numeric pad
        PlaceInParent = 8, // the pad is shown in the field's grandparent
        PlaceInGrandparent = 16, // ... in the parent of the grandparent
    };

    explicit Edit(int type, QWidget* parent = nullptr);
    ~Edit() override;

    int type() const { return type_; }
    // The range SlotRange keeps an integer text in; -1 at either end: none.
    void setRange(int minimum, int maximum);
    int rangeMinimum() const { return minimum_; }
    int rangeMaximum() const { return maximum_; }
    QIntValidator* integerValidator() const { return validator_; }
    // Digits of a physical keyboard go into the text (the password box).
    void setDirectTyping(bool on) { directTyping_ = on; }
    bool directTyping() const { return directTyping_; }
    // True while a numeric pad of this field is open.
    bool padAttached() const { return padAttached_; }

    // The field's font; set through the field's own style sheet, so a dialog's
    // style sheet cannot shrink it.
    void setTouchFont(const QFont& font);

    // A pad key: the key's first character replaces the text when fresh, else it
    // is appended.
    virtual void insertKey(const QString& text, bool fresh);
    // The pad's backspace; an emptied field sets `fresh`.
    virtual void eraseKey(bool& fresh);

    // Opens the pad of this field as a touch does (the field must be the focused input).
    void openPad();

signals:
    void sig_Dot();
    void sig_keyPress(int keyNum);
    void focusOut();

public slots:
    void SlotRange(QString text);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* padContainer(QPoint& fieldOffset) const;

    int type_;
    int minimum_ = -1;
    int maximum_ = -1;
    QIntValidator* validator_ = nullptr;
    bool padAttached_ = false;
    bool directTyping_ = false;
};

// The number field inside an `EditBox`: pad keys type into the box's value.
// An optional unit label sits inside the field at the right.
class EditParam : public Edit {
    Q_OBJECT
public:
    EditParam(int type, const QString& label, EditBox* box);

    void insertKey(const QString& text, bool fresh) override;
    void eraseKey(bool& fresh) override;
    QLabel* unitLabel() const { return label_; }

public slots:
    void ChangeLabelP(QString text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void placeLabel();

    QPointer<EditBox> box_;
    QLabel* label_ = nullptr;
};

#pragma once

#include "widgets/Edit.h"

#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QPushButton;

// The on-screen pads. None takes the keyboard focus, so pressing a key never
// takes the focus from the field being edited. GUI thread only.

// The numeric pad of one field, opened when the field is touched. The first key
// after opening replaces the field's content ("fresh"); later keys append.
class NumberKeyPad : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 427;
    static constexpr int kHeight = 230;
    enum { kBackspace = 10, kConfirm = 11 };

    explicit NumberKeyPad(Edit* edit, QWidget* parent = nullptr);
    ~NumberKeyPad() override;

    Edit* edit() const { return edit_; }
    bool isFresh() const { return fresh_; }
    void setFresh(bool fresh) { fresh_ = fresh; }
    QPushButton* key(int id) const;

public slots:
    void setContent(int id);
    void eraseContent();
    void HideUpdate();
    void eraseAll();

private:
    QPointer<Edit> edit_;
    QButtonGroup* group_;
    bool fresh_ = true;
};

// The shared numeric pad: keys go to the focused input.
class NumberInput : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 427;
    static constexpr int kHeight = 230;
    enum { kBackspace = 10, kConfirm = 11 };

    explicit NumberInput(QWidget* parent = nullptr);
    ~NumberInput() override;

    bool isFresh() const { return fresh_; }
    QPushButton* key(int id) const;

signals:
    // The operator confirmed the entry.
    void chkpassword();

public slots:
    void setContent(int id);
    void eraseContent();
    void HideUpdate();
    void eraseAll();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QButtonGroup* group_;
    bool fresh_ = true;
};

// The shared alphanumeric keyboard: a digit row and three rows of letters or
// punctuation; keys are appended to the focused input.
class NumCharInput : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 785;
    static constexpr int kHeight = 295;
    static constexpr int kCharacterKeys = 37;
    enum { kSymbols = 100, kCapitals, kBackspace, kConfirm };

    explicit NumCharInput(QWidget* parent = nullptr);
    ~NumCharInput() override;

    bool symbols() const { return symbols_; }
    bool capitals() const { return capitals_; }
    // A key by id: 0..36 the character keys in reading order, then the functions.
    QPushButton* key(int id) const;

public slots:
    void setContent(int id);
    void eraseContent();
    void HideUpdate();
    void SlotChgChar_Punc();
    void SlotCap();

private:
    void relabel();

    QButtonGroup* group_;
    bool symbols_ = false;
    bool capitals_ = false;
};

// The pads shared by the whole process and the field being edited. The shared
// pads are made on first use and made again if their parent took them along;
// the main window adopts them (setHome). GUI thread only.
class TouchKeypads {
public:
    Edit* focusedInput() const { return focused_; }
    void setFocusedInput(Edit* edit) { focused_ = edit; }

    NumberInput* numberInput();
    NumCharInput* keyboard();
    // Without creating them.
    NumberInput* numberInputIfMade() const { return numberInput_; }
    NumCharInput* keyboardIfMade() const { return keyboard_; }

    NumberKeyPad* currentPad() const { return currentPad_; }
    void setCurrentPad(NumberKeyPad* pad) { currentPad_ = pad; }
    // Hides and deletes the current numeric pad (later: it may be in its own key's click).
    void closeCurrentPad();
    void hideShared();
    // A tap on a pad gives the focus to the nearest focusable widget around
    // it (a scroll area, say), which would end the edit at the first key. While
    // `edit` holds the focus, a tap on `pad` gives it back to `edit` instead.
    static void holdFocusOnTap(QWidget* pad, Edit* edit);
    // Forgets `edit` as the focus holder of every pad (it lost the focus or goes).
    void releaseFocusHold(const Edit* edit);

    // Where the shared pads live when not shown next to a field.
    void setHome(QWidget* home);
    // Deletes every pad; the next use makes them again.
    void destroyAll();

private:
    QPointer<Edit> focused_;
    QPointer<NumberInput> numberInput_;
    QPointer<NumCharInput> keyboard_;
    QPointer<NumberKeyPad> currentPad_;
    QPointer<QWidget> home_;
};

TouchKeypads& touchKeypads();

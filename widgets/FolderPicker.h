#pragma once

#include <QDialog>
#include <QString>
#include <QVector>

class Edit;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// The touch panel's folder chooser for the exports: instead of the desktop's
// file dialog (English, 19-pixel rows, no on-screen keyboard) a list of
// folders a finger high, in the display language, confined to the places it
// is given (the USB stick, the set export folder): the operator goes down
// into a folder with a tap and back with "up", never above the place, makes a
// new folder by the on-screen keyboard, and takes the folder shown with OK.
// GUI thread only.
class FolderPicker : public QDialog {
    Q_OBJECT
public:
    struct Place {
        QString name; // on its button
        QString path; // an existing folder
    };

    explicit FolderPicker(const QVector<Place>& places, QWidget* parent = nullptr);

    // Runs the picker; the chosen folder, or empty when the operator cancelled
    // or no place exists.
    static QString choose(const QVector<Place>& places, QWidget* parent);

    // A name the operator may give a new folder: one plain path component.
    static bool isPlainFolderName(const QString& name);

    QString currentFolder() const { return current_; }
    QString chosenFolder() const { return chosen_; }
    // The sub-folders shown, in order.
    QStringList shownFolders() const;

    QListWidget* folderList() const { return list_; }
    QPushButton* placeButton(int index) const { return placeButtons_.value(index); }
    QPushButton* upButton() const { return up_; }
    Edit* newFolderName() const { return newName_; }
    QPushButton* newFolderButton() const { return makeFolder_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* pathLabel() const { return path_; }
    // A line over the list (no USB stick was found, ...).
    void setNote(const QString& text);
    QLabel* noteLabel() const { return note_; }

public slots:
    void openPlace(int index);
    void goUp();
    void openFolder(const QString& name);
    void makeFolder();
    void acceptFolder();

private:
    void showFolder(const QString& folder);

    QVector<Place> places_;
    int place_ = -1;
    QString current_;
    QString chosen_;
    QVector<QPushButton*> placeButtons_;
    QLabel* path_;
    QLabel* note_;
    QListWidget* list_;
    QPushButton* up_;
    Edit* newName_;
    QPushButton* makeFolder_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

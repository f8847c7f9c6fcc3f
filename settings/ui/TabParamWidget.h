#pragma once

#include "settings/ui/SystemParamDialogContext.h"

#include <QHash>
#include <QStringList>
#include <QWidget>

class CheckBox;
class ColumnsLayout;
class ComboBox;
class EditBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SystemParams;

// A page of the system parameter dialog: load fills the controls from the edit
// copy, store writes them back. The controls sit in titled sections laid out in
// columns on a body that scrolls where the panel is too small for the page. The
// number boxes are children of the body itself, so their keypads open inside it.
// GUI thread only.
class TabParamWidget : public QWidget {
    Q_OBJECT
public:
    virtual void load() { }
    virtual void store() { }

    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* body() const { return body_; }

    // The look of a named picture button: its icon at the left on blue. The
    // camera page pads it more.
    enum class ButtonPadding { Advanced, Camera };
    static void styleIconButton(
        QPushButton* button, const QString& objectName, const QString& icon, ButtonPadding padding);

protected:
    TabParamWidget(const SystemParamDialogContext& context, QWidget* parent);

    const SystemParamDialogContext& context() const { return context_; }
    SystemParams& edit() const;

    // The page's own layout: widgets above the scrolling body go here first.
    QVBoxLayout* pageLayout() const { return pageLayout_; }
    ColumnsLayout* columns() const { return columns_; }

    // A section in `column` of the body, under a title (none when empty).
    QVBoxLayout* addSection(const QString& title, int column);
    EditBox* addBox(QVBoxLayout* section, const QString& label, int minimum, int maximum,
        const QString& unit = QString(), int divisor = 1);
    // Check boxes of a section share a grid of up to `columns` columns.
    ColumnsLayout* addCheckGrid(QVBoxLayout* section);
    CheckBox* addCheck(ColumnsLayout* grid, const QString& text, int columns = 2);
    // A label and a combo box on one line; the label is the combo's buddy.
    ComboBox* addCombo(QVBoxLayout* section, const QString& label, const QStringList& items);
    // A button, after a label (its buddy) when one is given.
    QPushButton* addButton(QVBoxLayout* section, const QString& text, const QString& label = QString());
    QLabel* sectionLabel(const QString& text);

private:
    struct ComboGrid {
        QGridLayout* grid = nullptr;
        int count = 0;
    };

    SystemParamDialogContext context_;
    QHash<QVBoxLayout*, ComboGrid> comboGrids_;
    QVBoxLayout* pageLayout_;
    QScrollArea* scroll_;
    QWidget* body_;
    ColumnsLayout* columns_;
};

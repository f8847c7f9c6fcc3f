/*
 * Builds the shared style sheet of the IO dialogs by appending widget rules to the frame dialogs'
 * common sheet. The additions come last because, at equal specificity, the later rule wins in a Qt
 * style sheet.
 */
#include "io/ui/IoDialogLook.h"

#include "widgets/DialogFrame.h"

QString ioDialogStyleSheet()
{
    // The label colour follows the dynamic property "open"; Qt does not re-evaluate such a
    // selector by itself, so a box whose property changes must be re-polished.
    return CComp_DialogFrame::commonStyleSheet()
        + QStringLiteral(
            "QComboBox{color: white;background-color: #616161;border: 1px solid #959595;font-size: 20px;"
            "padding-left: 4px;}"
            "QComboBox QAbstractItemView{color: white;background-color: #616161;"
            "selection-background-color: #2687F2;font-size: 20px;}"
            "QCheckBox{font-size: 20px;spacing: 6px;}"
            "QCheckBox[open=\"true\"]{color: yellow;}"
            "QCheckBox[open=\"false\"]{color: grey;}"
            "QCheckBox::indicator{width: 30px;height: 30px;}"
            "QCheckBox::indicator:unchecked{image: url(:/Unchecked.png);}"
            "QCheckBox::indicator:checked{image: url(:/Checked.png);}"
            "QScrollArea{background-color: transparent;}"
            // Wide enough for a finger to drag.
            "QScrollBar:vertical{width: 24px;background-color: #333333;}"
            "QScrollBar:horizontal{height: 24px;background-color: #333333;}"
            "QScrollBar::handle{background-color: #959595;min-width: 40px;min-height: 40px;}");
}

#include "widgets/ComboBox.h"

#include <QListView>

namespace {

// The list that drops down: light text on the panel's dark colours, rows a
// finger can hit. On the view itself, so an owner's style sheet for the box
// (white text, say) never leaves white items on the default near-white list.
const char* const kListStyle = "QListView{background-color: #353D45;color: white;font: 22px 'SimHei';"
                               "border: 1px solid #707070;outline: 0px;}"
                               "QListView::item{min-height: 56px;padding-left: 10px;color: white;}"
                               "QListView::item:selected{background-color: #2687F2;color: white;}";

} // namespace

ComboBox::ComboBox(QWidget* parent)
    : QComboBox(parent)
{
    auto* list = new QListView(this); // a plain list: the style sheet sets its rows' height
    list->setStyleSheet(QString::fromLatin1(kListStyle));
    setView(list);
}

void ComboBox::mousePressEvent(QMouseEvent* event)
{
    emit clicked();
    QComboBox::mousePressEvent(event);
}

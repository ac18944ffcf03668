#include "WidgetAlerts.h"

#include <QMessageBox>
#include <QPushButton>

int WidgetAlerts::ask(const AlertRequest& request) {
    QMessageBox box(m_parent);
    box.setIcon(QMessageBox::NoIcon);
    box.setText(request.message);
    box.setInformativeText(request.informativeText);
    QList<QPushButton*> buttons;
    for (const QString& title : request.buttons)
        buttons << box.addButton(title, QMessageBox::AcceptRole);
    if (!buttons.isEmpty()) {
        box.setDefaultButton(buttons.first());
        box.setEscapeButton(buttons.last());
    }
    box.exec();
    return int(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
}

#ifndef RICHMESSAGEBOX_H
#define RICHMESSAGEBOX_H

#include <QMessageBox>
#include <QString>

class QWidget;

// The rich text shown for a plain message: HTML-escaped, line breaks kept, the support
// address turned into a link.
QString richMessageText(const QString &text);

// Shows a plain-text message as rich text in a modal box with one OK button.
void showRichMessageBox(
    QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text);

#endif // RICHMESSAGEBOX_H

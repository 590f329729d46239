#ifndef MESSAGEBAR_H
#define MESSAGEBAR_H

#include <QFrame>

class QLabel;
class QToolButton;

// A bar that keeps an error in view, with its complete text, until the next load hides it or
// the user closes it. Its background is mixed from the palette, so it reads under light and
// dark palettes alike.
class MessageBar : public QFrame
{
    Q_OBJECT

public:
    explicit MessageBar(QWidget *parent = nullptr);

    void showError(const QString &text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *iconLabel = nullptr;
    QLabel *textLabel = nullptr;
    QToolButton *closeButton = nullptr;
};

#endif // MESSAGEBAR_H

/*
 * Lays out an error icon, selectable text and a close button in one framed row and tints the
 * background itself. The constructor leaves the bar hidden; showError sets the text and shows it.
 * The close button only hides it, so text() still returns the last message.
 */
#include "MessageBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

MessageBar::MessageBar(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);

    iconLabel = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    iconLabel->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(iconSize));
    iconLabel->setAlignment(Qt::AlignTop);

    textLabel = new QLabel(this);
    textLabel->setObjectName(QStringLiteral("messageBarText"));
    // With automatic detection, a message that looks like HTML would be rendered as markup instead
    // of shown literally.
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setWordWrap(true);
    textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    closeButton = new QToolButton(this);
    closeButton->setObjectName(QStringLiteral("messageBarCloseButton"));
    closeButton->setText(QStringLiteral("\u2715"));
    closeButton->setToolTip(tr("Close"));
    closeButton->setAutoRaise(true);
    connect(closeButton, &QToolButton::clicked, this, &QWidget::hide);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 4, 4);
    layout->addWidget(iconLabel, 0);
    layout->addWidget(textLabel, 1);
    layout->addWidget(closeButton, 0, Qt::AlignTop);

    // An explicit hide keeps the bar out of sight when its parent is shown, until showError calls
    // show.
    hide();
}

void MessageBar::showError(const QString &text)
{
    textLabel->setText(text);
    show();
}

QString MessageBar::text() const
{
    return textLabel->text();
}

// A quarter of an error red over the window colour, painted at each paint, so that the bar
// follows a palette change; the text keeps the window's own text colour.
void MessageBar::paintEvent(QPaintEvent *event)
{
    const QColor kErrorRed(218, 68, 83);
    const QColor window = palette().color(QPalette::Window);
    // Integer arithmetic per channel: a window red of 240 gives (720 + 218) / 4 = 234.
    const auto mix = [](int a, int b) {
        return (3 * a + b) / 4;
    };
    QPainter painter(this);
    painter.fillRect(rect(),
        QColor(mix(window.red(), kErrorRed.red()), mix(window.green(), kErrorRed.green()),
            mix(window.blue(), kErrorRed.blue())));
    // QFrame paints this widget with its own painter, so this one ends first; the frame then lands
    // on top of the fill.
    painter.end();
    QFrame::paintEvent(event);
}

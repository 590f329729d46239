/*
 * Turns a plain message into the HTML that a message box shows as rich text; escaping comes first,
 * so the only live markup is the breaks and the link put in afterwards.
 */
#include "RichMessageBox.h"

#include "VexadictConfig.h"

#include <QRegularExpression>

namespace {

const QString kHomepageUrl = QStringLiteral(VEXADICT_SUPPORT_URL);

// The support address as an anchor whose text is the address without its scheme.
QString homepageLink()
{
    QString shown = kHomepageUrl;
    shown.remove(QRegularExpression(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://")));
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(kHomepageUrl, shown);
}

// Built from kHomepageUrl at start-up, so it must stay below it: within a file, such constants are
// initialised in the order they are defined.
const QString kHomepageLink = homepageLink();

} // namespace

QString richMessageText(const QString &text)
{
    QString html = text.toHtmlEscaped();
    html.replace(QStringLiteral("\n\n"), QStringLiteral("<br><br>"));
    html.replace(QStringLiteral("\n"), QStringLiteral("<br>"));
    html.replace(kHomepageUrl, kHomepageLink);
    return html;
}

void showRichMessageBox(
    QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(icon, title, richMessageText(text), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::RichText);
    box.exec();
}

#ifndef DETAILFILL_H
#define DETAILFILL_H

#include <QObject>
#include <QPointer>
#include <QString>

class QPlainTextEdit;
class QTextDocument;
class QTimer;

// Puts a long text into a plain-text panel without stalling the window: the panel takes the
// first slice at once and the rest a slice at a time from the event loop. Each slice but the
// last ends after a line end, so that a caret or mark at the end of a line stays where it is
// when the next slice comes. Whatever needs the whole text first completes the fill: select
// all, copy, moving to the document's end, the context menu (with its Copy and Select All), and
// a position beyond the part shown (fillTo). Any other change of the panel's text ends the fill.
class DetailFill : public QObject
{
    Q_OBJECT

public:
    // A few milliseconds of work for the panel, and a first screen of any text.
    static constexpr qsizetype kSliceLength = qsizetype(1) << 20;

    explicit DetailFill(QPlainTextEdit *panel);

    void setSliceLength(qsizetype characters);
    // Sets the panel's text to head followed by rest; head and the first slice of rest at once.
    void show(const QString &head, QString rest);
    // Ends the fill where it stands.
    void stop();
    bool isFilling() const;
    // Completes the text up to the document position, at least.
    void fillTo(qsizetype position);
    void finish();

signals:
    // The whole text is in the panel.
    void filled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onSliceTimer();
    void onContentsChange();
    qsizetype lineEndAfter(qsizetype offset) const;
    void appendUpTo(qsizetype end);

    QPlainTextEdit *panel = nullptr;
    QPointer<QTextDocument> document;
    QTimer *sliceTimer = nullptr;
    qsizetype sliceLength = kSliceLength;
    // The tail and how much of it the panel holds, after headLength characters of its own.
    QString tail;
    qsizetype headLength = 0;
    qsizetype done = 0;
    bool appending = false;
};

#endif // DETAILFILL_H

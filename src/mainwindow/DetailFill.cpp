/*
 * Fills a plain-text panel in slices: show() sets the head and the first slice, then a single-shot
 * timer of zero interval appends one slice per turn of the event loop until done reaches the
 * tail's size. done counts characters of the tail alone, and headLength converts document
 * positions to tail offsets. The appending flag marks the fill's own edits, so that
 * onContentsChange() stops the fill on other ones.
 */
#include "DetailFill.h"

#include "WaitCursor.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <limits>
#include <utility>

namespace {

bool needsWholeText(const QEvent *event)
{
    if (event->type() == QEvent::ContextMenu)
        return true;
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    // A read-only panel scrolls to its end on End.
    const bool end = key->key() == Qt::Key_End && key->modifiers() == Qt::NoModifier;
    return end || key->matches(QKeySequence::SelectAll) || key->matches(QKeySequence::Copy)
        || key->matches(QKeySequence::MoveToEndOfDocument)
        || key->matches(QKeySequence::SelectEndOfDocument);
}

} // namespace

DetailFill::DetailFill(QPlainTextEdit *panel)
    : QObject(panel), panel(panel), document(panel->document()), sliceTimer(new QTimer(this))
{
    // The panel is read-only; an undo stack would keep a step for every slice.
    panel->setUndoRedoEnabled(false);
    sliceTimer->setSingleShot(true);
    sliceTimer->setInterval(0);
    connect(sliceTimer, &QTimer::timeout, this, &DetailFill::onSliceTimer);
    connect(document, &QTextDocument::contentsChange, this, &DetailFill::onContentsChange);
    panel->installEventFilter(this);
    // Key presses arrive at the panel, but a context menu opened with the mouse arrives at its
    // viewport, so both are watched.
    panel->viewport()->installEventFilter(this);
}

void DetailFill::setSliceLength(qsizetype characters)
{
    sliceLength = qMax<qsizetype>(characters, 1);
}

void DetailFill::show(const QString &head, QString rest)
{
    stop();
    tail = std::move(rest);
    headLength = head.size();
    done = lineEndAfter(sliceLength);
    QString shown = head;
    shown += QStringView(tail).first(done);
    {
        // setPlainText() emits contentsChange before it returns; without the flag,
        // onContentsChange() would call stop() and drop the tail just stored.
        const QScopedValueRollback<bool> own(appending, true);
        panel->setPlainText(shown);
    }
    if (isFilling())
        sliceTimer->start();
    else
        tail = QString();
}

void DetailFill::stop()
{
    sliceTimer->stop();
    tail = QString();
    headLength = 0;
    done = 0;
}

bool DetailFill::isFilling() const
{
    return done < tail.size();
}

void DetailFill::fillTo(qsizetype position)
{
    // With a head of 50 and 1,000 characters done, position 1,050 returns at once, while 1,200
    // fills to the end of the line that holds tail offset 1,150.
    if (!isFilling() || headLength + done >= position)
        return;
    const WaitCursor wait;
    appendUpTo(lineEndAfter(position - headLength));
}

void DetailFill::finish()
{
    fillTo(std::numeric_limits<qsizetype>::max());
}

bool DetailFill::eventFilter(QObject *watched, QEvent *event)
{
    if (isFilling() && needsWholeText(event))
        finish();
    return QObject::eventFilter(watched, event);
}

void DetailFill::onSliceTimer()
{
    if (!isFilling())
        return;
    appendUpTo(lineEndAfter(done + sliceLength));
    if (isFilling())
        sliceTimer->start();
}

void DetailFill::onContentsChange()
{
    if (!appending)
        stop();
}

// The end of the line that holds offset of the tail, past its line end; the tail's end when
// no line end follows.
qsizetype DetailFill::lineEndAfter(qsizetype offset) const
{
    if (offset >= tail.size())
        return tail.size();
    // In "ab\ncd\nef", offset 4 finds the line feed at 5 and gives 6. Line separators don't count,
    // so a slice does not end inside a block of grouped lines.
    const qsizetype lineEnd = tail.indexOf(QLatin1Char('\n'), qMax<qsizetype>(offset, 0));
    return lineEnd < 0 ? tail.size() : lineEnd + 1;
}

void DetailFill::appendUpTo(qsizetype end)
{
    // Once the panel has been given another document, the rest of the tail no longer belongs in
    // it.
    if (document != panel->document()) {
        stop();
        return;
    }
    {
        const QScopedValueRollback<bool> own(appending, true);
        QTextCursor cursor(document);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringView(tail).sliced(done, end - done).toString());
    }
    done = end;
    // The state is reset before the signal, so that a slot may call show() without its new fill
    // being overwritten here.
    if (!isFilling()) {
        tail = QString();
        done = 0;
        emit filled();
    }
}

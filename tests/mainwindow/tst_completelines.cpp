// The complete value list as the detail panel lists it, made from the adapter's code units
// and from a text already converted.
#include "CompleteLines.h"

#include <QtTest>

#include <string>

// Turns value lists into display lines with CompleteLines::fromAdapterText and, in two of the
// three tests, with CompleteLines::fromEntries as well, then compares the joined text and the
// longest line length. Short lists are checked against literal results and long ones by their
// block structure. Texts longer than kPieceLength are checked against expectedLines, a simple
// second implementation. The metatype declaration lets the test tables carry char32_t strings as
// cells.
Q_DECLARE_METATYPE(std::u32string)

namespace {

const QChar kLineSeparator = QChar::LineSeparator;

// An adapter text of count entries "0", "1", ... in brackets.
std::u32string numbered(int count)
{
    // A count of 3 gives "[0, 1, 2]"; a count of 0 gives "[]".
    std::u32string text = U"[";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += U", ";
        // The digits are plain ASCII, so widening each UTF-16 unit by itself yields a whole
        // character.
        for (const QChar c : QString::number(i))
            text += char32_t(c.unicode());
    }
    return text + U"]";
}

// The lines as the panel lists them, made the plain way: split at ", ", indented, joined.
CompleteLines expectedLines(const QString &entries)
{
    // An empty text still splits into one empty entry, so the result is a single line holding only
    // the indent.
    const QStringList split = entries.split(QStringLiteral(", "));
    // The limit itself is not grouped: 2000 entries keep a line feed after each line, 2001 go into
    // blocks.
    const bool grouped = split.size() > 2000;
    CompleteLines lines;
    for (int i = 0; i < split.size(); ++i) {
        // In a grouped list a line feed comes only before entries 100, 200 and so on; entries 1 to
        // 99 follow a line separator. That makes 100 lines to a block.
        if (i > 0)
            lines.text += grouped && i % 100 != 0 ? kLineSeparator : QChar(u'\n');
        lines.text += QStringLiteral("  ") + split.at(i);
        // The 2 is the indent. The separators at line ends are not counted.
        lines.longest = qMax(lines.longest, 2 + split.at(i).size());
    }
    return lines;
}

std::u32string toUnits(const QString &text)
{
    // toUcs4 joins a surrogate pair into one unit, so the adapter form of a text can be shorter
    // than its QString form.
    const QList<uint> units = text.toUcs4();
    return std::u32string(units.cbegin(), units.cend());
}

} // namespace

class TestCompleteLines : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void blocksOfLongLists_data();
    void blocksOfLongLists();
    void acrossPieces_data();
    void acrossPieces();
};

void TestCompleteLines::lines_data()
{
    QTest::addColumn<std::u32string>("adapterText");
    QTest::addColumn<QString>("entries"); // the same text converted, without brackets
    QTest::addColumn<QString>("lines");
    QTest::addColumn<int>("longest");

    // The longest line is "  22": two blanks of indent plus two digits make 4.
    QTest::newRow("bracketed") << std::u32string(U"[1, 22, 3]") << QStringLiteral("1, 22, 3")
                               << QStringLiteral("  1\n  22\n  3") << 4;
    QTest::newRow("without brackets")
        << std::u32string(U"1, 2") << QStringLiteral("1, 2") << QStringLiteral("  1\n  2") << 3;
    // Brackets come off only as a pair; here the opening one stays and counts, so "  [1" is 4
    // long.
    QTest::newRow("one bracket only stays")
        << std::u32string(U"[1, 2") << QStringLiteral("[1, 2") << QStringLiteral("  [1\n  2") << 4;
    // The separator before the closing bracket leaves an empty last entry, which becomes a line of
    // two blanks.
    QTest::newRow("empty entries stay")
        << std::u32string(U"[a, , b, ]") << QStringLiteral("a, , b, ")
        << QStringLiteral("  a\n  \n  b\n  ") << 3;
    QTest::newRow("comma without blank stays inside")
        << std::u32string(U"[a,b, c]") << QStringLiteral("a,b, c") << QStringLiteral("  a,b\n  c")
        << 5;
    QTest::newRow("blank before comma stays inside")
        << std::u32string(U"[a ,b]") << QStringLiteral("a ,b") << QStringLiteral("  a ,b") << 6;
    QTest::newRow("empty text") << std::u32string() << QString() << QStringLiteral("  ") << 2;
    QTest::newRow("empty brackets")
        << std::u32string(U"[]") << QString() << QStringLiteral("  ") << 2;
    // Beyond the basic plane a character takes two UTF-16 units, and the longest line counts
    // units, as the panel's text does.
    QTest::newRow("beyond the basic plane")
        << std::u32string(U"[\U0001F600\U0001F600, x]") << QStringLiteral("\U0001F600\U0001F600, x")
        << QStringLiteral("  \U0001F600\U0001F600\n  x") << 6;
    // A lone surrogate and 0x110000, the first value past the Unicode range, each become one
    // replacement character, so the longest line is 2 + 1.
    QTest::newRow("surrogate and out-of-range units")
        << std::u32string{U'[', char32_t(0xD800), U',', U' ', char32_t(0x110000), U']'}
        << QStringLiteral("\uFFFD, \uFFFD") << QStringLiteral("  \uFFFD\n  \uFFFD") << 3;
    // The line feed belongs to the entry and does not start a new line for the count: "a\nb" has 3
    // units, plus 2 for the indent.
    QTest::newRow("line feed inside an entry")
        << std::u32string(U"[a\nb, c]") << QStringLiteral("a\nb, c")
        << QStringLiteral("  a\nb\n  c") << 5;
}

void TestCompleteLines::lines()
{
    QFETCH(std::u32string, adapterText);
    QFETCH(QString, entries);
    QFETCH(QString, lines);
    QFETCH(int, longest);
    const CompleteLines fromAdapter = CompleteLines::fromAdapterText(adapterText);
    QCOMPARE(fromAdapter.text, lines);
    QCOMPARE(fromAdapter.longest, longest);
    const CompleteLines fromEntries = CompleteLines::fromEntries(entries);
    QCOMPARE(fromEntries.text, lines);
    QCOMPARE(fromEntries.longest, longest);
}

void TestCompleteLines::blocksOfLongLists_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("blocks"); // line feeds + 1
    QTest::newRow("2000 lines, one block each") << 2000 << 2000;
    // Line feeds come before entries 100 to 2000, 20 in all, so there are 21 blocks and the last
    // holds a single line.
    QTest::newRow("2001 lines in blocks of 100") << 2001 << 21;
    QTest::newRow("25000 lines in blocks of 100") << 25000 << 250;
}

// Long lists go in blocks of a hundred lines joined by line separators; the text reads the same
// with every line end a line feed.
void TestCompleteLines::blocksOfLongLists()
{
    QFETCH(int, count);
    QFETCH(int, blocks);
    const CompleteLines lines = CompleteLines::fromAdapterText(numbered(count));
    QCOMPARE(lines.text.count(QLatin1Char('\n')) + 1, blocks);
    QStringList expected;
    for (int i = 0; i < count; ++i)
        expected << QStringLiteral("  %1").arg(i);
    QString asLineFeeds = lines.text;
    asLineFeeds.replace(kLineSeparator, QLatin1Char('\n'));
    QCOMPARE(asLineFeeds, expected.join(QLatin1Char('\n')));
    // Ungrouped lists have as many blocks as lines and contain no separators to count.
    if (blocks < count) {
        // Each block but the last holds exactly a hundred lines.
        const QStringList blockTexts = lines.text.split(QLatin1Char('\n'));
        for (int i = 0; i + 1 < blockTexts.size(); ++i)
            QCOMPARE(blockTexts.at(i).count(kLineSeparator), 99);
    }
    // The last number has the most digits: for 2001 lines it is "2000", giving 2 + 4 = 6.
    QCOMPARE(lines.longest, 2 + qsizetype(QString::number(count - 1).size()));
}

void TestCompleteLines::acrossPieces_data()
{
    QTest::addColumn<QString>("entries");
    const int kPiece = int(CompleteLines::kPieceLength);
    const QString a(kPiece, QLatin1Char('a'));
    // The offsets in these rows count from the start of the entries. Here ", " takes up units
    // kPiece - 2 and kPiece - 1, the last two of the first piece; the next rows move it on by one
    // unit each.
    QTest::newRow("separator ends a piece") << a.left(kPiece - 2) + QStringLiteral(", b, c");
    QTest::newRow("separator across two pieces") << a.left(kPiece - 1) + QStringLiteral(", b, c");
    QTest::newRow("separator starts a piece") << a + QStringLiteral(", b, c");
    QTest::newRow("comma ends a piece, no blank") << a.left(kPiece - 1) + QStringLiteral(",b, c");
    QTest::newRow("line longer than two pieces")
        << QStringLiteral("x, ") + a + a + a.left(7) + QStringLiteral(", y");
    QStringList many;
    // The numbers grow from one digit to nine, so the borders meet the separators at varying
    // offsets. The largest, 59999 * 7919 = 475132081, still fits an int.
    for (int i = 0; i < 60000; ++i)
        many << QString::number(i * 7919);
    QTest::newRow("many lines in blocks over many pieces") << many.join(QStringLiteral(", "));
    QString faces;
    // Each round adds 6 UTF-16 units but only 4 code points, so the entries come to about two
    // pieces while the adapter text is about a third shorter. The borders therefore fall at
    // different characters in the two forms.
    for (int i = 0; i < kPiece / 3; ++i)
        faces += QStringLiteral("\U0001F600\U0001F600, ");
    QTest::newRow("characters beyond the basic plane over pieces") << faces + QStringLiteral("z");
}

// A text of several pieces gives the lines the plain way gives, whatever falls on the borders
// between pieces.
void TestCompleteLines::acrossPieces()
{
    QFETCH(QString, entries);
    const CompleteLines expected = expectedLines(entries);
    const CompleteLines fromAdapter
        = CompleteLines::fromAdapterText(U"[" + toUnits(entries) + U"]");
    // The sizes are compared first because QCOMPARE reports both numbers, while the QVERIFY on the
    // texts keeps very long strings out of the failure message.
    QCOMPARE(fromAdapter.text.size(), expected.text.size());
    QVERIFY(fromAdapter.text == expected.text);
    QCOMPARE(fromAdapter.longest, expected.longest);
    const CompleteLines fromEntries = CompleteLines::fromEntries(entries);
    QVERIFY(fromEntries.text == expected.text);
    QCOMPARE(fromEntries.longest, expected.longest);
}

QTEST_GUILESS_MAIN(TestCompleteLines)
#include "tst_completelines.moc"

#ifndef COLUMNWIDTHMETER_H
#define COLUMNWIDTHMETER_H

#include "DocumentTextWidths.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <QtMath>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct DictNode;

// Shaping a text exactly costs microseconds, too much for a million labels. Each label of the
// simple scripts gets an upper bound instead: the sum of its characters' cached advances plus
// the widening kerning of each pair of neighbours, measured once per pair; kerning is what
// lets shaping make such a text wider than its characters. The labels with the largest bounds
// are kept and shaped in falling order of their bounds until the next bound is no wider than
// the widest shaped label, which is then the exact widest. Only when every kept bound lies
// above it does the largest bound left out stand in for the labels not kept: a width that
// still covers them all. Texts outside the simple scripts, where neither the sum nor the
// pairs are reliable, are always shaped. Type labels repeat a lot, so each distinct one is
// shaped once.
class ColumnWidthMeter
{
public:
    explicit ColumnWidthMeter(const QFontMetricsF &metrics) : metrics(metrics) { }

    void addKey(const QString &label, int offset)
    {
        const KnownText &known = knownKey(label);
        if (known.shaped) {
            shapedKeyWidth = qMax(shapedKeyWidth, known.width + offset);
            return;
        }
        const Candidate candidate{known.width + offset, &label, offset};
        if (candidates.size() < kCandidateCount) {
            candidates.push_back(candidate);
            std::push_heap(candidates.begin(), candidates.end(), std::greater<>());
            return;
        }
        if (candidate.bound > candidates.front().bound) {
            std::pop_heap(candidates.begin(), candidates.end(), std::greater<>());
            leftOutBound = qMax(leftOutBound, candidates.back().bound);
            candidates.back() = candidate;
            std::push_heap(candidates.begin(), candidates.end(), std::greater<>());
        } else {
            leftOutBound = qMax(leftOutBound, candidate.bound);
        }
    }

    void addType(const QString &typeLabel)
    {
        KnownText &known = knownTexts(typeTexts, typeLabel);
        if (!known.matches(typeLabel)) {
            auto it = typeAdvances.constFind(typeLabel);
            if (it == typeAdvances.constEnd())
                it = typeAdvances.insert(typeLabel, advance(typeLabel));
            known = KnownText{typeLabel.constData(), typeLabel.size(), it.value(), true};
        }
        typeWidth = qMax(typeWidth, known.width);
    }

    int widestKey()
    {
        std::sort_heap(candidates.begin(), candidates.end(), std::greater<>());
        int width = shapedKeyWidth;
        for (const Candidate &candidate : candidates) {
            if (candidate.bound <= width)
                return width; // no label left, kept or not, can be wider
            width = qMax(width, advance(*candidate.label) + candidate.offset);
        }
        return qMax(width, leftOutBound);
    }

    int widestType() const { return typeWidth; }

    // Rounded up: a text a fraction of a pixel wider than its column is elided.
    int advance(const QString &text) const { return qCeil(metrics.horizontalAdvance(text)); }

private:
    struct Candidate
    {
        int bound;
        const QString *label;
        int offset;
        bool operator>(const Candidate &other) const { return bound > other.bound; }
    };
    // What is known of one text, found again by the address of its characters: a document's
    // texts are mostly shared copies of a few, and reading the characters of every label is
    // what a walk over a million nodes spends most of its time on.
    struct KnownText
    {
        const QChar *data = nullptr;
        qsizetype size = -1;
        int width = 0; // the bound, or the exact advance when shaped
        bool shaped = false;
        bool matches(const QString &text) const
        {
            return data == text.constData() && size == text.size();
        }
    };
    static constexpr std::size_t kKnownTextCount = 4096;
    using KnownTexts = std::vector<KnownText>;

    static KnownText &knownTexts(KnownTexts &texts, const QString &text)
    {
        const auto address = reinterpret_cast<std::uintptr_t>(text.constData());
        return texts[(address >> 4 ^ address >> 16) & (kKnownTextCount - 1)];
    }

    const KnownText &knownKey(const QString &label)
    {
        KnownText &known = knownTexts(keyTexts, label);
        if (!known.matches(label)) {
            const std::optional<int> bound = boundedAdvance(label);
            known = KnownText{
                label.constData(), label.size(), bound ? *bound : advance(label), !bound};
        }
        return known;
    }

    static constexpr std::size_t kCandidateCount = 256;
    static constexpr char16_t kSimpleScriptsEnd = 0x300;
    static constexpr char16_t kPairTableEnd = 0x80;

    // The bound of a text of printable characters of the simple scripts; none for other
    // texts. Advances are whole 64ths of a pixel, so the sums are exact. A character after an
    // ASCII one adds its advance and their pair's widening in one step from a table.
    std::optional<int> boundedAdvance(const QString &text)
    {
        const QChar *ch = text.constData();
        const QChar *const end = ch + text.size();
        if (ch == end)
            return 0;
        char16_t previous = ch->unicode();
        if (!isSimple(previous))
            return std::nullopt;
        qreal sum = charAdvance(previous);
        for (++ch; ch != end; ++ch) {
            const char16_t code = ch->unicode();
            if (!isSimple(code))
                return std::nullopt;
            if ((previous | code) < kPairTableEnd) {
                qreal &step = pairSteps[previous * kPairTableEnd + code];
                if (step < 0)
                    step = charAdvance(code) + measuredWidening(previous, code);
                sum += step;
            } else {
                sum += charAdvance(code) + otherWidening(previous, code);
            }
            previous = code;
        }
        return qCeil(sum);
    }

    // Printable and of the simple scripts: control characters, such as tabs, take a width
    // that depends on where they are.
    static bool isSimple(char16_t code)
    {
        return code >= 0x20 && code < kSimpleScriptsEnd && (code < 0x7f || code >= 0xa0);
    }

    qreal charAdvance(char16_t code)
    {
        qreal &cached = charAdvances[code];
        if (cached < 0)
            cached = metrics.horizontalAdvance(QChar(code));
        return cached;
    }

    // How much wider the pair is than its two characters, or 0 when kerning narrows it.
    qreal measuredWidening(char16_t first, char16_t second) const
    {
        const QChar pair[] = {QChar(first), QChar(second)};
        const qreal kerning = metrics.horizontalAdvance(QString(pair, 2)) - charAdvances[first]
            - charAdvances[second];
        return qMax<qreal>(0, kerning);
    }

    // The same for pairs beyond the table of ASCII pairs.
    qreal otherWidening(char16_t first, char16_t second)
    {
        const quint32 key = quint32(first) << 16 | second;
        auto it = otherPairWidenings.constFind(key);
        if (it == otherPairWidenings.constEnd())
            it = otherPairWidenings.insert(key, measuredWidening(first, second));
        return it.value();
    }

    const QFontMetricsF &metrics;
    std::vector<Candidate> candidates;
    int shapedKeyWidth = 0;
    int leftOutBound = 0;
    KnownTexts keyTexts = KnownTexts(kKnownTextCount);
    KnownTexts typeTexts = KnownTexts(kKnownTextCount);
    QHash<QString, int> typeAdvances;
    std::array<qreal, kSimpleScriptsEnd> charAdvances = unknown<kSimpleScriptsEnd>();
    std::vector<qreal> pairSteps = std::vector<qreal>(kPairTableEnd * kPairTableEnd, -1);
    QHash<quint32, qreal> otherPairWidenings;
    int typeWidth = 0;

    template <std::size_t size> static std::array<qreal, size> unknown()
    {
        std::array<qreal, size> values;
        values.fill(-1);
        return values;
    }
};

// Adds the key and type label of top and of every node below it, each key indented by its
// depth below top. Gives up, returning false, once cancelled holds.
bool accumulateColumnWidths(ColumnWidthMeter &meter, const DictNode *top, int indentation,
    const std::atomic<bool> *cancelled = nullptr);

// Measures the labels of every node below root in font. Safe to run off the window's thread,
// which is where a document of millions of nodes should be measured; empty once cancelled
// holds.
std::optional<DocumentTextWidths> measureDocumentTextWidths(const DictNode &root, const QFont &font,
    int indentation, const std::atomic<bool> *cancelled = nullptr);

#endif // COLUMNWIDTHMETER_H

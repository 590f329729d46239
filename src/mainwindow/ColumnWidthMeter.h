#ifndef COLUMNWIDTHMETER_H
#define COLUMNWIDTHMETER_H

#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <QtMath>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

struct DictNode;

// Shaping a text exactly costs microseconds, too much for a million labels. Labels are ranked
// by the sum of their cached character advances instead, and only the widest few are shaped;
// texts outside the simple scripts, where that sum is unreliable, are always shaped. Type
// labels repeat a lot, so each distinct one is shaped once.
class ColumnWidthMeter
{
public:
    explicit ColumnWidthMeter(const QFontMetricsF &metrics) : metrics(metrics) { }

    void addKey(const QString &label, int offset)
    {
        const int estimate = estimatedAdvance(label) + offset;
        if (candidates.size() < kCandidateCount) {
            candidates.push_back({estimate, &label, offset});
            std::push_heap(candidates.begin(), candidates.end(), std::greater<>());
        } else if (estimate > candidates.front().estimate) {
            std::pop_heap(candidates.begin(), candidates.end(), std::greater<>());
            candidates.back() = {estimate, &label, offset};
            std::push_heap(candidates.begin(), candidates.end(), std::greater<>());
        }
    }

    void addType(const QString &typeLabel)
    {
        auto it = typeAdvances.constFind(typeLabel);
        if (it == typeAdvances.constEnd())
            it = typeAdvances.insert(typeLabel, advance(typeLabel));
        typeWidth = qMax(typeWidth, it.value());
    }

    int widestKey() const
    {
        int width = 0;
        for (const Candidate &candidate : candidates)
            width = qMax(width, advance(*candidate.label) + candidate.offset);
        return width;
    }

    int widestType() const { return typeWidth; }

    // Rounded up: a text a fraction of a pixel wider than its column is elided.
    int advance(const QString &text) const { return qCeil(metrics.horizontalAdvance(text)); }

private:
    struct Candidate
    {
        int estimate;
        const QString *label;
        int offset;
        bool operator>(const Candidate &other) const { return estimate > other.estimate; }
    };
    static constexpr std::size_t kCandidateCount = 64;

    int estimatedAdvance(const QString &text)
    {
        qreal sum = 0;
        for (const QChar ch : text) {
            const char16_t code = ch.unicode();
            if (code >= 0x300)
                return advance(text);
            qreal &cached = charAdvances[code];
            if (cached < 0)
                cached = metrics.horizontalAdvance(ch);
            sum += cached;
        }
        return qCeil(sum);
    }

    const QFontMetricsF &metrics;
    std::vector<Candidate> candidates;
    QHash<QString, int> typeAdvances;
    std::array<qreal, 0x300> charAdvances = makeUnknownAdvances();
    int typeWidth = 0;

    static std::array<qreal, 0x300> makeUnknownAdvances()
    {
        std::array<qreal, 0x300> advances;
        advances.fill(-1);
        return advances;
    }
};

// Adds the key and type label of top and of every node below it, each key indented by its
// depth below top.
void accumulateColumnWidths(ColumnWidthMeter &meter, const DictNode *top, int indentation);

#endif // COLUMNWIDTHMETER_H

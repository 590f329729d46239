#ifndef DICTNODE_H
#define DICTNODE_H

#include "VxAdapterApi.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

enum class DictPathSegmentKind : std::int32_t {
    Key = 0,
    Index = 1,
};

// One step of a key path: a dictionary key or an array index.
struct DictPathSegment
{
    DictPathSegmentKind kind = DictPathSegmentKind::Key;
    QString key; // empty for an Index step
    qint32 index = 0; // 0 for a Key step

    friend bool operator==(const DictPathSegment &a, const DictPathSegment &b)
    {
        return a.kind == b.kind && a.index == b.index && a.key == b.key;
    }
    friend bool operator!=(const DictPathSegment &a, const DictPathSegment &b) { return !(a == b); }
};

using DictPath = QList<DictPathSegment>;

// What only an iconic node carries, kept out of the common node: a large document is mostly
// other nodes.
struct DictIconicFields
{
    QString objectClass;
    bool isImage = false;
    qint32 objectCount = 1; // objects in the bundle
    QStringList detailLines;
    qint32 detailEntryCount = 0;
};

// The texts and values of a node that a node made on its own holds itself.
struct DictNodeTexts
{
    QString label;
    QString typeLabel;
    QString valueSummary;
    QVariantList values;
};

// One node of a parsed document. Built once by the adapter client and never changed.
//
// A node keeps only its own step of the key path and a link to its parent; the whole path is
// rebuilt on demand. A copy of the path in every node would make memory grow with the square
// of the depth.
//
// The texts and values are references: a node made on its own (DictNode()) refers to texts it
// holds itself, while the nodes of a document the client builds refer to texts their pool holds
// once for all nodes that show the same text (keys, type labels, the summaries and values of
// flags and codes). A document of a million nodes has only a few thousand different texts in
// most of its nodes, and a reference costs a third of a text.
struct DictNode
{
    DictNode() : DictNode(std::make_unique<DictNodeTexts>()) { }
    DictNode(QString &label, QString &typeLabel, QString &valueSummary, QVariantList &values)
        : label(label), typeLabel(typeLabel), valueSummary(valueSummary), values(values)
    { }
    DictNode(DictNode &&) = default;

    QString &label;
    QString &typeLabel;
    QString &valueSummary;
    QVariantList &values; // Control nodes: the delivered values (QString, qint64 or double)
    DictNodeKind kind = DictNodeKind::Unknown;
    DictPathSegmentKind segmentKind = DictPathSegmentKind::Key; // the step from the parent
    qint32 segmentIndex = 0; // for an Index step
    qint32 depth = 0; // steps from the root: 0 for the root, the length of path()
    const DictNode *parent = nullptr; // null for the root
    qint32 indexInParent = 0; // position among the parent's children
    qint32 totalCount = 0; // Control nodes: the tuple's real length
    bool truncated = false; // Control nodes: values holds fewer than totalCount
    // Iconic nodes only; other nodes answer the defaults below.
    std::unique_ptr<DictIconicFields> iconic;
    void *handle = nullptr; // belongs to the adapter's reader
    // A document the client builds keeps its nodes in a DictNodePool that its root owns, and
    // these pointers then own nothing: a node lives exactly as long as the document's root.
    std::vector<std::shared_ptr<DictNode>> children;

    QString objectClass() const { return iconic ? iconic->objectClass : QString(); }
    bool isImage() const { return iconic && iconic->isImage; }
    qint32 objectCount() const { return iconic ? iconic->objectCount : 1; }
    QStringList detailLines() const { return iconic ? iconic->detailLines : QStringList(); }
    qint32 detailEntryCount() const { return iconic ? iconic->detailEntryCount : 0; }

    // The step from the parent to this node; a Key step's key is the node's label.
    DictPathSegment segment() const
    {
        const bool isIndex = segmentKind == DictPathSegmentKind::Index;
        return DictPathSegment{
            segmentKind, isIndex ? QString() : label, isIndex ? segmentIndex : 0};
    }

    // The steps from the top level down to this node; empty for the root.
    DictPath path() const
    {
        DictPath steps(depth);
        const DictNode *node = this;
        for (qsizetype i = depth - 1; i >= 0 && node; --i, node = node->parent)
            steps[i] = node->segment();
        return steps;
    }

private:
    explicit DictNode(std::unique_ptr<DictNodeTexts> texts)
        : label(texts->label),
          typeLabel(texts->typeLabel),
          valueSummary(texts->valueSummary),
          values(texts->values),
          ownTexts(std::move(texts))
    { }

    std::unique_ptr<DictNodeTexts> ownTexts; // null when the texts belong to a pool
};

#endif // DICTNODE_H

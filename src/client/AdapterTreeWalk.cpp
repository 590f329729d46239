#include "AdapterTreeWalk.h"

#include "DictNodePool.h"
#include "SingleValueMemo.h"
#include "TextMemo.h"
#include "Utf8TextMemo.h"

#include <QSemaphore>
#include <QThread>

#include <dlfcn.h>

#include <algorithm>
#include <deque>

namespace {

// Lists are sized from the adapter's counts up front, but a count far beyond any real document
// must not claim its memory before a single entry has arrived.
constexpr qint32 kLargestReservation = 1 << 22;

qsizetype reservation(qint32 count)
{
    return qBound(0, count, kLargestReservation);
}

DictNodeKind kindFromCode(qint32 code)
{
    switch (code) {
    case qint32(DictNodeKind::Container):
    case qint32(DictNodeKind::Control):
    case qint32(DictNodeKind::Iconic):
        return DictNodeKind(code);
    default:
        return DictNodeKind::Unknown;
    }
}

void *recordHandle(const VxNodeRecord &record)
{
    return record.handle;
}

void *recordHandle(const VxNodeValueRecord &record)
{
    return record.node.handle;
}

// A node's children are built by several walkers from this many of them on, in ranges of about
// an eighth of what each walker would take, so that the ranges' sizes even out.
constexpr qint32 kParallelChildren = 1024;
constexpr qint32 kRangesPerWalker = 8;
constexpr qint32 kSmallestRange = 64;
constexpr qint32 kLargestRange = 4096;
constexpr int kMaxWalkers = 6;
// Children are asked for this many at a time.
constexpr qint32 kChildBatch = 512;
// The count is published, and the cancel flag read, once per this many nodes.
constexpr qint64 kReportEvery = 1024;

} // namespace

bool AdapterWalkFunctions::resolve(void *library)
{
    int missing = 0;
#define VX_WALK_RESOLVE(name)                                                                      \
    name = reinterpret_cast<decltype(name)>(dlsym(library, #name));                                \
    missing += name ? 0 : 1;
    VX_NODE_FUNCTIONS(VX_WALK_RESOLVE)
#undef VX_WALK_RESOLVE
    const auto optional = [library](auto &function, const char *name) {
        function
            = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
    };
    optional(vx_node_child_records, "vx_node_child_records");
    optional(vx_node_value_records, "vx_node_value_records");
    optional(vx_node_child_value_records, "vx_node_child_value_records");
    optional(vx_record_buffer_create, "vx_record_buffer_create");
    optional(vx_record_buffer_destroy, "vx_record_buffer_destroy");
    optional(vx_node_child_value_records_in_buffer, "vx_node_child_value_records_in_buffer");
    optional(vx_node_value_records_in_buffer, "vx_node_value_records_in_buffer");
    if (!vx_node_child_records || !vx_node_value_records) {
        vx_node_child_records = nullptr;
        vx_node_value_records = nullptr;
    }
    if (!vx_node_child_records || !vx_node_child_value_records || !vx_record_buffer_create
        || !vx_record_buffer_destroy || !vx_node_child_value_records_in_buffer
        || !vx_node_value_records_in_buffer) {
        vx_record_buffer_create = nullptr;
        vx_record_buffer_destroy = nullptr;
        vx_node_child_value_records_in_buffer = nullptr;
        vx_node_value_records_in_buffer = nullptr;
    }
    if (!vx_node_child_records)
        vx_node_child_value_records = nullptr;
    return missing == 0;
}

// One thread's part of a walk: the pool its nodes go to, its memos and record buffers. The
// first walker builds the document's root and everything outside the parallel parts; the others
// build ranges of children only.
class AdapterTreeWalk::Walker
{
public:
    Walker(AdapterTreeWalk &walk, bool first) : walk(walk), f(walk.m_functions), first(first)
    {
        if (f.concurrent())
            buffer = f.vx_record_buffer_create();
    }
    ~Walker()
    {
        if (buffer)
            f.vx_record_buffer_destroy(buffer);
    }
    Walker(const Walker &) = delete;
    Walker &operator=(const Walker &) = delete;

    // Nodes from now on go to pool.
    void start(DictNodePool &nodes)
    {
        pool = &nodes;
        texts.start(nodes);
        utf8Texts.start(nodes);
        singleValues.start(nodes);
        built = 0;
        untilReport = kReportEvery;
    }
    bool hasBuffer() const { return buffer; }
    qint64 nodesBuilt() const { return built; }

    DictNode *buildNode(void *node, const DictNode *parent, const DictPathSegment &segment);
    // Adds the childCount children of result, each with its subtree, by several walkers where
    // they are many.
    void addChildren(DictNode &result, void *node, qint32 childCount, int depth);
    // Adds the children of result from begin to end, each with its subtree. With slotted, each
    // child goes to its place in result.children, which holds a place for every child; without,
    // the children are appended.
    void addBatchedChildren(
        DictNode &result, void *node, qint32 begin, qint32 end, int depth, bool slotted);
    // While several walkers walk, each calls the per-node functions one at a time with the
    // others, and asks for records in its own buffer.
    bool shared = false;
    // The pool a walker other than the first made for the current document, if any.
    std::unique_ptr<DictNodePool> ownPool;

private:
    // What a child record tells, taken before the next call into the adapter may reuse it.
    struct BatchedChild
    {
        void *handle = nullptr;
        QString *label = nullptr;
        QString *typeLabel = nullptr;
        QString *valueSummary = nullptr;
        DictNodeKind kind = DictNodeKind::Unknown;
        DictPathSegment segment;
        qint32 position = 0; // among the parent's children
        qint32 childCount = 0;
        qint32 valueCount = 0;
        qint32 totalCount = 0;
        bool truncated = false;
        QVariantList *values = nullptr; // the single value, when the record brought it
    };

    std::unique_lock<std::recursive_mutex> perNodeLock()
    {
        return shared ? std::unique_lock<std::recursive_mutex>(walk.m_perNodeMutex)
                      : std::unique_lock<std::recursive_mutex>();
    }
    DictNode *makeNode(void *node);
    void addPerNodeChildren(DictNode &result, void *node, qint32 begin, qint32 end, bool slotted);
    QVariantList &batchedValues(void *node, qint32 valueCount);
    QVariantList &controlValues(void *node, qint32 valueCount);
    QVariantList &singleValue(const VxValueRecord &value);
    BatchedChild takeRecord(const VxNodeRecord &record, std::size_t place);
    BatchedChild takeRecord(const VxNodeValueRecord &record, std::size_t place);
    // Fills the records of node's children from first on into this level's buffer and takes
    // them into batch; returns how many the adapter filled, negative as the adapter does.
    qint32 takeChildRecords(void *node, qint32 first, qint32 count, int depth,
        std::size_t levelPlace, std::vector<BatchedChild> &batch);
    qint32 valueRecords(void *node, qint32 first, qint32 count, VxValueRecord *records);
    void fillIconic(DictNode &result, void *node);
    DictPathSegment childSegment(void *child);
    void placeNode(
        DictNode &result, const DictNode *parent, qint32 position, const DictPathSegment &segment);
    void countNode();

    AdapterTreeWalk &walk;
    const AdapterWalkFunctions &f;
    const bool first;
    void *buffer = nullptr; // the adapter's record buffer, for walkers other than the first
    DictNodePool *pool = nullptr;
    TextMemo texts;
    Utf8TextMemo utf8Texts;
    SingleValueMemo singleValues;
    qint64 built = 0;
    qint64 untilReport = kReportEvery;
    // Record buffers of the batched walk, one per level being walked, and the one of the child
    // records with values, which are taken at once, before anything else is asked.
    std::vector<std::vector<VxNodeRecord>> childRecordBuffers;
    std::vector<VxNodeValueRecord> childValueRecordBuffer;
    std::vector<VxValueRecord> valueRecordBuffer;
    // What the records of a level tell, one buffer per level being walked; a deque, whose
    // buffers stay where they are while deeper levels are added.
    std::deque<std::vector<BatchedChild>> batchBuffers;
};

// Kept to the recursion alone, with the per-node work in makeNode(), so that a document
// nested ten thousand levels deep fits the stack.
DictNode *AdapterTreeWalk::Walker::buildNode(
    void *node, const DictNode *parent, const DictPathSegment &segment)
{
    DictNode *result = makeNode(node);
    placeNode(*result, parent, parent ? qint32(parent->children.size()) : 0, segment);
    qint32 childCount = 0;
    {
        const auto lock = perNodeLock();
        childCount = f.vx_node_child_count(node);
    }
    if (f.batched()) {
        addChildren(*result, node, childCount, result->depth);
        return result;
    }
    result->children.reserve(reservation(childCount));
    addPerNodeChildren(*result, node, 0, childCount, false);
    return result;
}

void AdapterTreeWalk::Walker::addChildren(
    DictNode &result, void *node, qint32 childCount, int depth)
{
    // Only the first walker shares out work, and only while it walks alone.
    if (first && !shared && walk.m_walkers.size() > 1 && childCount >= kParallelChildren
        && childCount <= kLargestReservation)
        walk.buildInParallel(*this, result, node, childCount, depth);
    else
        addBatchedChildren(result, node, 0, childCount, depth, false);
}

void AdapterTreeWalk::Walker::addPerNodeChildren(
    DictNode &result, void *node, qint32 begin, qint32 end, bool slotted)
{
    for (qint32 i = begin; i < end && !walk.cancelled(); ++i) {
        void *child = nullptr;
        {
            const auto lock = perNodeLock();
            child = f.vx_node_child_at(node, i);
        }
        // A null handle would only be passed back into the adapter; there is nothing to walk.
        if (!child)
            continue;
        DictNode *built = buildNode(child, &result, childSegment(child));
        if (slotted) {
            built->indexInParent = i;
            result.children[std::size_t(i)] = DictNodePool::child(built);
        } else {
            result.children.push_back(DictNodePool::child(built));
        }
    }
}

// The batched walk: records for up to a buffer's worth of children at a time, whose texts are
// taken before anything else is asked of the adapter, since the next call may reuse them.
// Values, the few iconic fields and the grandchildren are asked per child afterwards.
Q_NEVER_INLINE void AdapterTreeWalk::Walker::addBatchedChildren(
    DictNode &result, void *node, qint32 begin, qint32 end, int depth, bool slotted)
{
    if (childRecordBuffers.size() <= std::size_t(depth)) {
        childRecordBuffers.resize(std::size_t(depth) + 1);
        batchBuffers.resize(std::size_t(depth) + 1);
    }
    if (!slotted)
        result.children.reserve(reservation(end - begin));
    // Records of one array tend to repeat each other child by child: a child's place is its
    // depth, its position, and its parent's position unless the parent is an entry of an array,
    // whose entries are alike.
    const std::size_t parentPlace
        = result.segmentKind == DictPathSegmentKind::Index ? 0 : std::size_t(result.indexInParent);
    const std::size_t levelPlace = (std::size_t(depth) * 131 + parentPlace) * 64;
    for (qint32 first = begin; first < end && !walk.cancelled(); first += kChildBatch) {
        // The buffers of deeper levels may grow below, which moves this level's buffer, so
        // what the records tell is taken first; a child is made once its values are there.
        std::vector<BatchedChild> &batch = batchBuffers[std::size_t(depth)];
        batch.clear();
        const qint32 asked = qMin(kChildBatch, end - first);
        const qint32 filled = takeChildRecords(node, first, asked, depth, levelPlace, batch);
        if (filled < 0) {
            // This node's children are walked node by node.
            addPerNodeChildren(result, node, first, end, slotted);
            return;
        }
        const bool lastBatch = filled < asked;
        for (const BatchedChild &taken : batch) {
            if (walk.cancelled())
                return;
            const bool control = taken.kind == DictNodeKind::Control;
            QVariantList &values = !control ? pool->noValues()
                : taken.values              ? *taken.values
                                            : batchedValues(taken.handle, taken.valueCount);
            DictNode *child
                = pool->make(*taken.label, *taken.typeLabel, *taken.valueSummary, values);
            placeNode(*child, &result, slotted ? taken.position : qint32(result.children.size()),
                taken.segment);
            child->kind = taken.kind;
            child->handle = taken.handle;
            if (control) {
                child->totalCount = taken.totalCount;
                child->truncated = taken.truncated;
            }
            if (slotted)
                result.children[std::size_t(taken.position)] = DictNodePool::child(child);
            else
                result.children.push_back(DictNodePool::child(child));
            if (child->kind == DictNodeKind::Iconic)
                fillIconic(*child, child->handle);
            if (taken.childCount > 0)
                addChildren(*child, child->handle, taken.childCount, depth + 1);
        }
        if (lastBatch)
            return; // the adapter has no more children than these
    }
}

qint32 AdapterTreeWalk::Walker::takeChildRecords(void *node, qint32 first, qint32 count, int depth,
    std::size_t levelPlace, std::vector<BatchedChild> &batch)
{
    const auto take = [&](auto &records, auto fill) {
        records.resize(std::size_t(count));
        const qint32 filled = qMin(fill(node, first, count, records.data()), count);
        for (qint32 i = 0; i < filled; ++i) {
            const auto &record = records[std::size_t(i)];
            if (!recordHandle(record))
                continue;
            batch.push_back(takeRecord(record, levelPlace + std::size_t(qMin(first + i, 63))));
            batch.back().position = first + i;
        }
        return filled;
    };
    if (shared) {
        return take(childValueRecordBuffer,
            [this](void *parent, qint32 from, qint32 most, VxNodeValueRecord *records) {
                return f.vx_node_child_value_records_in_buffer(buffer, parent, from, most, records);
            });
    }
    if (f.vx_node_child_value_records)
        return take(childValueRecordBuffer, f.vx_node_child_value_records);
    return take(childRecordBuffers[std::size_t(depth)], f.vx_node_child_records);
}

// A leaf's single value comes with its record. A text value that is its own summary, at the
// same bytes, is the summary's text.
AdapterTreeWalk::Walker::BatchedChild AdapterTreeWalk::Walker::takeRecord(
    const VxNodeValueRecord &record, std::size_t place)
{
    BatchedChild taken = takeRecord(record.node, place);
    const VxValueRecord &value = record.value;
    if (taken.kind != DictNodeKind::Control || taken.valueCount != 1 || value.type < 0)
        return taken; // asked with vx_node_value_records, if at all
    const bool isSummary = value.type == qint32(VxValueType::String) && value.text
        && value.text == record.node.valueSummary
        && value.textLength == record.node.valueSummaryLength;
    taken.values = isSummary ? &singleValues.take(*taken.valueSummary) : &singleValue(value);
    return taken;
}

AdapterTreeWalk::Walker::BatchedChild AdapterTreeWalk::Walker::takeRecord(
    const VxNodeRecord &record, std::size_t place)
{
    // Labels and type labels have places of their own.
    BatchedChild taken;
    taken.handle = record.handle;
    taken.label = &utf8Texts.take(record.label, record.labelLength, 2 * place);
    taken.kind = kindFromCode(record.kind);
    taken.typeLabel = &utf8Texts.take(record.typeLabel, record.typeLabelLength, 2 * place + 1);
    taken.valueSummary = &utf8Texts.take(record.valueSummary, record.valueSummaryLength);
    if (record.segmentKind != 0) {
        taken.segment.kind = DictPathSegmentKind::Index;
        taken.segment.index = record.pathIndex;
    }
    taken.childCount = record.childCount;
    taken.valueCount = record.valueCount;
    taken.totalCount = record.totalCount;
    taken.truncated = record.truncated != 0;
    return taken;
}

qint32 AdapterTreeWalk::Walker::valueRecords(
    void *node, qint32 first, qint32 count, VxValueRecord *records)
{
    if (shared)
        return f.vx_node_value_records_in_buffer(buffer, node, first, count, records);
    return f.vx_node_value_records(node, first, count, records);
}

QVariantList &AdapterTreeWalk::Walker::batchedValues(void *node, qint32 valueCount)
{
    if (valueCount <= 0)
        return pool->noValues();
    QVariantList *values = nullptr;
    constexpr qint32 kBatch = 1024;
    for (qint32 first = 0; first < valueCount; first += kBatch) {
        valueRecordBuffer.resize(std::size_t(qMin(kBatch, valueCount - first)));
        const qint32 filled = qMin(
            valueRecords(node, first, qint32(valueRecordBuffer.size()), valueRecordBuffer.data()),
            qint32(valueRecordBuffer.size()));
        // Asked value by value instead, from the start, as the per-node walk does.
        if (filled < 0)
            return controlValues(node, valueCount);
        if (valueCount == 1 && filled == 1)
            return singleValue(valueRecordBuffer.front());
        if (!values) {
            values = &pool->keep(QVariantList());
            values->reserve(reservation(valueCount));
        }
        for (qint32 i = 0; i < filled; ++i) {
            const VxValueRecord &value = valueRecordBuffer[std::size_t(i)];
            switch (value.type) {
            case qint32(VxValueType::Integer):
                values->append(QVariant(qint64(value.intValue)));
                break;
            case qint32(VxValueType::Real):
                values->append(QVariant(value.realValue));
                break;
            case qint32(VxValueType::String):
                values->append(QVariant(utf8Texts.take(value.text, value.textLength)));
                break;
            default:
                break; // a type the program does not know takes no place in the values
            }
        }
        if (filled < qint32(valueRecordBuffer.size()))
            break;
    }
    return values ? *values : pool->noValues();
}

QVariantList &AdapterTreeWalk::Walker::singleValue(const VxValueRecord &value)
{
    switch (value.type) {
    case qint32(VxValueType::Integer):
        return singleValues.take(qint64(value.intValue));
    case qint32(VxValueType::Real):
        return singleValues.take(value.realValue);
    case qint32(VxValueType::String):
        return singleValues.take(utf8Texts.take(value.text, value.textLength));
    default:
        return pool->noValues(); // a type the program does not know takes no place in the values
    }
}

// The per-node walk's calls for one node, in the order the contract's walk makes them.
Q_NEVER_INLINE DictNode *AdapterTreeWalk::Walker::makeNode(void *node)
{
    const auto lock = perNodeLock();
    QString &label = texts.take(f.vx_node_label(node));
    const DictNodeKind kind = kindFromCode(f.vx_node_kind(node));
    QString &typeLabel = texts.take(f.vx_node_type_label(node));
    QString &valueSummary = texts.take(f.vx_node_value_summary(node));
    if (kind != DictNodeKind::Control) {
        DictNode *result = pool->make(label, typeLabel, valueSummary, pool->noValues());
        result->kind = kind;
        result->handle = node;
        if (kind == DictNodeKind::Iconic)
            fillIconic(*result, node);
        return result;
    }
    const qint32 totalCount = f.vx_node_total_count(node);
    const bool truncated = f.vx_node_truncated(node) != 0;
    QVariantList &values = controlValues(node, f.vx_node_value_count(node));
    DictNode *result = pool->make(label, typeLabel, valueSummary, values);
    result->kind = kind;
    result->handle = node;
    result->totalCount = totalCount;
    result->truncated = truncated;
    return result;
}

QVariantList &AdapterTreeWalk::Walker::controlValues(void *node, qint32 valueCount)
{
    if (valueCount <= 0)
        return pool->noValues();
    const auto lock = perNodeLock();
    if (valueCount == 1) {
        switch (f.vx_node_value_type_at(node, 0)) {
        case qint32(VxValueType::Integer):
            return singleValues.take(qint64(f.vx_node_value_int_at(node, 0)));
        case qint32(VxValueType::Real):
            return singleValues.take(f.vx_node_value_real_at(node, 0));
        case qint32(VxValueType::String):
            return singleValues.take(texts.take(f.vx_node_value_string_at(node, 0)));
        default:
            return pool->noValues();
        }
    }
    QVariantList &values = pool->keep(QVariantList());
    values.reserve(reservation(valueCount));
    for (qint32 i = 0; i < valueCount; ++i) {
        switch (f.vx_node_value_type_at(node, i)) {
        case qint32(VxValueType::Integer):
            values.append(QVariant(qint64(f.vx_node_value_int_at(node, i))));
            break;
        case qint32(VxValueType::Real):
            values.append(QVariant(f.vx_node_value_real_at(node, i)));
            break;
        case qint32(VxValueType::String):
            values.append(QVariant(texts.take(f.vx_node_value_string_at(node, i))));
            break;
        default:
            break; // a type the program does not know takes no place in the values
        }
    }
    return values;
}

void AdapterTreeWalk::Walker::fillIconic(DictNode &result, void *node)
{
    const auto lock = perNodeLock();
    auto fields = std::make_unique<DictIconicFields>();
    fields->objectClass = texts.take(f.vx_node_object_class(node));
    fields->isImage = f.vx_node_is_image(node) != 0;
    fields->objectCount = f.vx_node_object_count(node);
    fields->detailEntryCount = f.vx_node_detail_entry_count(node);
    const qint32 lineCount = f.vx_node_detail_line_count(node);
    fields->detailLines.reserve(reservation(lineCount));
    for (qint32 i = 0; i < lineCount; ++i)
        fields->detailLines.append(texts.take(f.vx_node_detail_line_at(node, i)));
    result.iconic = std::move(fields);
}

// The key of a Key step is asked of the adapter as the contract's walk does, but kept only as
// the node's label, which is the same text.
Q_NEVER_INLINE DictPathSegment AdapterTreeWalk::Walker::childSegment(void *child)
{
    const auto lock = perNodeLock();
    DictPathSegment segment;
    if (f.vx_node_path_segment_kind(child) != 0) {
        segment.kind = DictPathSegmentKind::Index;
        segment.index = f.vx_node_path_index(child);
    } else {
        segment.key = texts.take(f.vx_node_label(child));
    }
    return segment;
}

void AdapterTreeWalk::Walker::placeNode(
    DictNode &result, const DictNode *parent, qint32 position, const DictPathSegment &segment)
{
    countNode();
    result.parent = parent;
    result.indexInParent = position;
    result.depth = parent ? parent->depth + 1 : 0;
    result.segmentKind = segment.kind;
    result.segmentIndex = segment.index;
}

void AdapterTreeWalk::Walker::countNode()
{
    ++built;
    if (--untilReport > 0)
        return;
    untilReport = kReportEvery;
    const qint64 nodes = walk.m_nodes.fetch_add(kReportEvery, std::memory_order_relaxed);
    if (walk.m_progress) {
        walk.m_progress->nodes.store(nodes + kReportEvery, std::memory_order_relaxed);
        if (walk.m_progress->cancelled.load(std::memory_order_relaxed))
            walk.m_cancelled.store(true, std::memory_order_relaxed);
    }
}

AdapterTreeWalk::AdapterTreeWalk(const AdapterWalkFunctions &functions) : m_functions(functions)
{
    m_walkers.push_back(std::make_unique<Walker>(*this, true));
    if (m_walkers.front()->hasBuffer()) {
        const int count = std::clamp(QThread::idealThreadCount(), 1, kMaxWalkers);
        for (int i = 1; i < count; ++i) {
            auto walker = std::make_unique<Walker>(*this, false);
            if (walker->hasBuffer())
                m_walkers.push_back(std::move(walker));
        }
        m_threads.setMaxThreadCount(int(m_walkers.size()) - 1);
    }
}

AdapterTreeWalk::~AdapterTreeWalk()
{
    m_threads.waitForDone();
}

std::shared_ptr<DictNode> AdapterTreeWalk::build(void *root, ParseProgress *progress)
{
    m_progress = progress;
    m_nodes = 0;
    m_cancelled = progress && progress->cancelled.load();
    if (!root || cancelled())
        return nullptr;
    auto nodes = std::make_unique<DictNodePool>();
    Walker &walker = *m_walkers.front();
    walker.start(*nodes);
    DictNode *tree = walker.buildNode(root, nullptr, DictPathSegment());
    qint64 built = walker.nodesBuilt();
    // The walkers that took part hold pools of their own.
    for (const std::unique_ptr<Walker> &each : m_walkers) {
        if (each->ownPool) {
            built += each->nodesBuilt();
            each->ownPool->finish();
            nodes->adopt(std::move(each->ownPool));
        }
    }
    nodes->finish();
    m_progress = nullptr;
    if (m_cancelled.load() || (progress && progress->cancelled.load()))
        return nullptr;
    if (progress)
        progress->nodes.store(built);
    return DictNodePool::root(std::move(nodes), tree);
}

void AdapterTreeWalk::buildInParallel(
    Walker &caller, DictNode &result, void *node, qint32 childCount, int depth)
{
    const auto walkers = qint32(m_walkers.size());
    const qint32 range
        = std::clamp(childCount / (walkers * kRangesPerWalker), kSmallestRange, kLargestRange);
    result.children.resize(std::size_t(childCount));
    std::atomic<qint32> next{0};
    const auto work = [&](Walker &walker) {
        for (qint32 begin = next.fetch_add(range); begin < childCount && !cancelled();
             begin = next.fetch_add(range))
            walker.addBatchedChildren(
                result, node, begin, std::min(childCount, begin + range), depth, true);
    };
    QSemaphore finished;
    int started = 0;
    for (qint32 i = 1; i < walkers; ++i) {
        Walker &helper = *m_walkers[std::size_t(i)];
        if (!helper.ownPool) {
            helper.ownPool = std::make_unique<DictNodePool>();
            helper.start(*helper.ownPool);
        }
        helper.shared = true;
        if (!m_threads.tryStart([&work, &helper, &finished] {
                work(helper);
                finished.release();
            }))
            break;
        ++started;
    }
    caller.shared = true;
    work(caller);
    finished.acquire(started);
    caller.shared = false;
    // Children the adapter did not hand out leave no gap.
    const auto gap = std::remove(result.children.begin(), result.children.end(), nullptr);
    if (gap != result.children.end()) {
        result.children.erase(gap, result.children.end());
        for (std::size_t i = 0; i < result.children.size(); ++i)
            result.children[i]->indexInParent = qint32(i);
    }
}

#ifndef ADAPTERTREEWALK_H
#define ADAPTERTREEWALK_H

#include "DictNode.h"
#include "ParseProgress.h"

#include <QThreadPool>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// The adapter functions a walk calls; the optional ones are null when the library lacks them.
struct AdapterWalkFunctions
{
#define VX_WALK_MEMBER(name) decltype(&::name) name = nullptr;
    VX_NODE_FUNCTIONS(VX_WALK_MEMBER)
#undef VX_WALK_MEMBER
    // The batched walk, used when the library exports both.
    decltype(&::vx_node_child_records) vx_node_child_records = nullptr;
    decltype(&::vx_node_value_records) vx_node_value_records = nullptr;
    // Used in place of vx_node_child_records when the library exports it besides those two.
    decltype(&::vx_node_child_value_records) vx_node_child_value_records = nullptr;
    // The batched walk from several threads at once, used when the library exports all four
    // besides the three above.
    decltype(&::vx_record_buffer_create) vx_record_buffer_create = nullptr;
    decltype(&::vx_record_buffer_destroy) vx_record_buffer_destroy = nullptr;
    decltype(&::vx_node_child_value_records_in_buffer) vx_node_child_value_records_in_buffer
        = nullptr;
    decltype(&::vx_node_value_records_in_buffer) vx_node_value_records_in_buffer = nullptr;

    // Resolves the functions in library; false when a function of VX_NODE_FUNCTIONS is missing.
    bool resolve(void *library);
    bool batched() const
    {
        return vx_node_child_records && vx_node_value_records;
    }
    bool concurrent() const
    {
        return vx_node_child_value_records_in_buffer;
    }
};

// Turns a parsed document into a DictNode tree, with the batched calls where the adapter has
// them. Where the adapter lets several threads walk one document, the children of a node with
// many of them are built by a few threads, each from ranges of the children into a node pool and
// text memos of its own, which the document's root then holds.
//
// One walk serves one document at a time; its threads stay for the next document.
class AdapterTreeWalk
{
public:
    explicit AdapterTreeWalk(const AdapterWalkFunctions &functions);
    ~AdapterTreeWalk();
    AdapterTreeWalk(const AdapterTreeWalk &) = delete;
    AdapterTreeWalk &operator=(const AdapterTreeWalk &) = delete;

    // The tree below the adapter's root; null once progress, which may be null, is cancelled.
    std::shared_ptr<DictNode> build(void *root, ParseProgress *progress);

private:
    class Walker;
    friend class Walker;

    // Builds the children of result, a node with childCount of them, on every walker.
    void buildInParallel(
        Walker &caller, DictNode &result, void *node, qint32 childCount, int depth);
    bool cancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

    const AdapterWalkFunctions &m_functions;
    std::vector<std::unique_ptr<Walker>> m_walkers; // the first one is the calling thread's
    QThreadPool m_threads;
    ParseProgress *m_progress = nullptr;
    std::atomic<qint64> m_nodes{0};
    std::atomic<bool> m_cancelled{false};
    // The per-node functions are called by one walker at a time while several walk.
    std::recursive_mutex m_perNodeMutex;
};

#endif // ADAPTERTREEWALK_H

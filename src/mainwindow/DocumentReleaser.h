#ifndef DOCUMENTRELEASER_H
#define DOCUMENTRELEASER_H

#include "DictNode.h"

#include <memory>
#include <mutex>
#include <thread>

// Frees documents on a thread of their own: the nodes of a million-node document take a good
// part of a second to free, which on the window's thread would freeze the window each time a
// document is replaced or closed.
//
// A document held by nobody else is freed whole, root included, on the other thread: the root
// of a document the client builds owns the pool of all its nodes. A document that someone else
// still holds is merely let go of.
class DocumentReleaser
{
public:
    DocumentReleaser() = default;
    // Waits until every document handed over is freed.
    ~DocumentReleaser();
    DocumentReleaser(const DocumentReleaser &) = delete;
    DocumentReleaser &operator=(const DocumentReleaser &) = delete;

    void release(std::shared_ptr<DictNode> document);
    // Returns once every document handed over before the call is freed; callable from any
    // thread.
    void waitUntilFreed();

private:
    std::mutex mutex;
    // The newest freeing thread; each one first waits for the one before it.
    std::thread freeing;
};

#endif // DOCUMENTRELEASER_H

#ifndef OPENFORMATS_DOCUMENT_H
#define OPENFORMATS_DOCUMENT_H

class Node;

// One parsed file. It owns every node reachable from its root.
class Document
{
public:
    virtual ~Document() = default;
    virtual const Node *root() const = 0;
};

#endif // OPENFORMATS_DOCUMENT_H

#ifndef FINDMATCH_H
#define FINDMATCH_H

struct DictNode;

// One node that matched the find pattern; its row is made when the hit is shown. The node
// belongs to the document and is valid only until the document is replaced.
struct FindMatch
{
    const DictNode *node = nullptr;
    bool keyMatched = false;
    bool valueMatched = false;
};

#endif // FINDMATCH_H

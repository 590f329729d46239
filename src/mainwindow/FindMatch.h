#ifndef FINDMATCH_H
#define FINDMATCH_H

class QTreeWidgetItem;

// One row that matched the find pattern. The item belongs to the tree and is valid only until
// the tree is rebuilt.
struct FindMatch
{
    QTreeWidgetItem *item = nullptr;
    bool keyMatched = false;
    bool valueMatched = false;
};

#endif // FINDMATCH_H

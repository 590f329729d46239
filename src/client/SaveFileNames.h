#ifndef SAVEFILENAMES_H
#define SAVEFILENAMES_H

#include <QString>
#include <QStringList>

// A name typed without a suffix gets the first suffix of the filter chosen in the dialog
// ("PNG Image (*.png)" gives ".png"); a name with a suffix, or a filter without one, leaves
// the name as it is.
QString nameWithFilterSuffix(const QString &path, const QString &selectedFilter);

// The name a save dialog starts with: in the open file's folder, the file's base name and the
// node's label joined by "_" (the label left out when empty), and the suffix. Characters that
// cannot or should not stand in a file name become "_".
QString madeSaveName(const QString &openFile, const QString &nodeLabel, const QString &suffix);

// The entries of a dialog filter ("A (*.a);;B (*.b)") whose patterns name one of the
// suffixes; the whole filter when the list is empty or no entry would be left.
QString filterForSuffixes(const QString &filter, const QStringList &suffixes);

// The suffix of a filter's first pattern, with its dot; empty when it has none.
QString firstFilterSuffix(const QString &filter);

#endif // SAVEFILENAMES_H

#ifndef INSTALLATIONHINT_H
#define INSTALLATIONHINT_H

#include <QString>

// Where the stand-in HALCON installation that ships with the program lies, seen from the
// folder of the executable: lib/vexadict/halcon-standin of an installed tree, or
// halcon-standin of the build tree. Empty when neither holds its libhalcon.so.
QString shippedStandinRoot(const QString &programDir);

// The paragraphs added to a failed discovery's message: the values of HALCONROOT and
// HALCONARCH, what they must name, and how to start with the shipped stand-in.
QString installationHint(
    const QString &programDir, const QString &halconRoot, const QString &halconArch);

#endif // INSTALLATIONHINT_H

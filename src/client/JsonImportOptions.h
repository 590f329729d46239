#ifndef JSONIMPORTOPTIONS_H
#define JSONIMPORTOPTIONS_H

#include <QString>

// How HALCON's dictionary reader should map JSON literals and arrays. A default-constructed
// record holds HALCON's own defaults; they are passed to the reader only when
// overrideDefaults is set.
struct JsonImportOptions
{
    bool overrideDefaults = false;
    QString jsonValueTrue = QStringLiteral("1");
    QString jsonValueFalse = QStringLiteral("0");
    QString jsonValueNull = QStringLiteral("HNULL");
    QString convertJsonArraysTo = QStringLiteral("dict"); // "dict", "tuple" or "tuple_if_possible"
};

#endif // JSONIMPORTOPTIONS_H

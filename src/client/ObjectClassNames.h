#ifndef OBJECTCLASSNAMES_H
#define OBJECTCLASSNAMES_H

#include <QString>

// The class names an adapter reports for iconic objects (DictNode::objectClass). A bundle of
// objects of more than one class reports kMixedClass.
inline const QString kMixedClass = QStringLiteral("mixed");
inline const QString kRegionClass = QStringLiteral("region");
inline const QString kContourClass = QStringLiteral("xld_cont");
inline const QString kPolygonClass = QStringLiteral("xld_poly");
inline const QString kParallelClass = QStringLiteral("xld_parallel");

#endif // OBJECTCLASSNAMES_H

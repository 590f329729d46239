#ifndef DOCUMENTTEXTWIDTHS_H
#define DOCUMENTTEXTWIDTHS_H

// The widest key, indented by its depth below the top level, and the widest type label of a
// document, in pixels: what the Key and Type columns are sized from.
struct DocumentTextWidths
{
    int widestKey = 0;
    int widestType = 0;
};

#endif // DOCUMENTTEXTWIDTHS_H

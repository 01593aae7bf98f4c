// How `quillon course make` reads the names of lecture files and folders: their order and
// the titles made from them.
//
// Static functions, no state of their own beyond a collator set up once; call them from one
// thread at a time (the maker's).
#pragma once

#include <QString>

class SourceNames
{
public:
    // Natural order ("2 Intro" before "10 Wrap-up"): a name is read as runs of digits and runs
    // of other characters. Digit runs of any script (ASCII, Persian, Arabic-Indic, ...) compare
    // by their value and come before other text; other runs compare by the Unicode collation,
    // without case; names equal so far compare by their UTF-16 code units. A strict total
    // order, so any sort gives the same result whatever order the folder lists the names in.
    static bool Less(const QString& a, const QString& b);

    // A title from a file or folder name: no suffix (files), leading numbers of any script and
    // separators dropped ("03 - Loops.mp4" -> "Loops", "۰۳ - مقدمه.mp4" -> "مقدمه"); the name
    // itself when nothing would be left.
    static QString Title(const QString& name, bool file);
};
